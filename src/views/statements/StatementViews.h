#pragma once

#include "data/Money.h"
#include "services/reports/ReportRange.h"
#include "views/Table.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolmo {
class Database;
struct FormStatement;
}

namespace tolmo::views {

// The router of the screens of this area: the builder for the sub-key of an "fs" view key ("b"), or an
// empty one for a key the area does not know.
Builder statementBuilder(const QString &sub);
// The year-end screens (the closing checklist), asked by the router first.
Builder yearEndBuilder(const QString &sub);
Table closingChecklistView(const Context &ctx);
// The question before the year's closing: what it posts, then what the
// checklists of the year still show as open, each with its months.
QString yearClosingQuestion(const Database &db, const QString &user, int year);
// The second book of a year ("fs.bk:2025") and its trial balance ("fs.bkt").
Table booksView(const Context &ctx);
Table bookTrialBalanceView(const Context &ctx);
// One document of the annual package or of the statistical report; `key`
// is the screen that gives it, empty for one the company prepares itself.
struct PackageItem {
    QString title;
    QString key;
    QString note;
};
// What the annual package holds for a company of that category (ЗСч,
// чл. 19): a micro enterprise files an abridged balance sheet and income
// statement, a small one adds the notes, the others the cash flow and the
// changes in equity too; a category not given gets the whole package. A
// joint-stock company is reminded of its statutory reserve.
QList<PackageItem> annualPackageItems(const QString &category = QString(), const QString &legalForm = QString());
QList<PackageItem> statisticsItems();
// What the year's profit owes the fund „Резервен“ (ТЗ, чл. 246, ал. 2): a
// tenth of the profit, until the fund holds a tenth of the capital; in words
// with the figures it comes from.
QString reserveFundNote(const Database &db, const QString &user, int year);
bool yearHasPostedDocuments(const Database &db, int year);
// Lays a table out as a PDF file; the window has the means.
using PdfWriter = std::function<bool(const Table &table, const QString &company, const QString &path)>;
// The statements of the year as files in `folder`: the annual package as
// PDF for the format "pdf", else the statistical report as XLSX. All of them
// or none: on a failure the list is empty and `error` says why.
QStringList writeStatements(const Database &db, const QString &user, int year, const QString &folder,
                            const QString &format, QString *error, const PdfWriter &pdf);
// "fs.gfo" and "fs.nsi", with an optional year.
Table annualPackageView(const Context &ctx);
Table statisticsView(const Context &ctx);
// The statement forms and their companions, asked first by the router.
Builder formsBuilder(const QString &sub);

// The range of a statement screen: the window's chosen dates, each falling
// back on its own to the current period's month.
ReportRange statementRange(const Context &ctx);

Table balanceSheetView(const Context &ctx, bool secondBook);
Table incomeStatementView(const Context &ctx, bool secondBook);
Table cashFlowView(const Context &ctx);
Table equityView(const Context &ctx);
Table assetScheduleView(const Context &ctx);
Table ratiosView(const Context &ctx);
// "fs.map:BS": the account map of one statement form (BS when the form is
// unknown); "fs.nt": the notes to the statements.
Table formMapView(const Context &ctx);
Table notesView(const Context &ctx);
// One section of the notes: every line the accounts feed, with the accounts
// beneath it and their balances (`balance`) or turnovers.
void lineBreakdown(const Database &db, Table &table, const QString &title, const FormStatement &statement,
                   bool balance, const QHash<QString, QString> &names);

// The rows of a statement form, in full or by sections and groups down to
// `shortLevel`.
void statementRows(Table &table, const FormStatement &statement, bool shortForm, int shortLevel);
// The warning of accounts that feed no row; nothing when there are none.
void unmappedChip(Table &table, const FormStatement &statement);
QString unmappedWarning(const QStringList &accounts);
// The warning of a balance sheet whose assets differ from its equity and
// liabilities; empty when they agree.
QString balanceDifferenceWarning(const FormStatement &balanceSheet);
// From 2026 on the labels that speak of leva speak of euro.
QString euroWording(const QString &label, const ReportRange &range);
// A ratio's value as the screen writes it.
QString ratioText(const std::optional<Decimal> &value, const QString &unit);

} // namespace tolmo::views

#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"
#include "services/reports/ReportRange.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace tolmo {
class Database;

namespace statements {
class LedgerMemo;
}

// One row of a filled statement form.
struct FormLine {
    QString code;
    QString label;
    QString kind; // "header", "line", "detail" or "total"
    int level = 0;
    QString parent;
    bool ifrsOnly = false;
    Money amount;   // the current column
    Money previous; // the previous column
    // The accounts that gave the row a non-zero amount in the current
    // column, by code; empty for rows fed only by roll-up or a formula.
    QStringList accounts;
};

// A statement form filled for a range and the range before it.
struct FormStatement {
    QString form;
    ReportRange range;
    ReportRange previousRange;
    QList<FormLine> lines;
    // Accounts with an amount in the current column that no map row takes.
    QStringList unmapped;
    // What the statement had to decide on its own, for the screen to say
    // (a depreciation shared out evenly, say).
    QStringList notes;
    // False when the books hold nothing of the previous range (the first
    // year in the program): its column is not known, rather than 0.
    bool previousKnown = true;

    Money amount(const QString &code) const;
    Money previous(const QString &code) const;
};

struct CashFlowLine {
    QString code;
    QString label;
    QString kind;
    int level = 0;
    Money receipts;
    Money payments;
    Money previousReceipts;
    Money previousPayments;
};

// The cash flow statement by the direct method. Lines 61570 and 61580 carry
// the cash at the start and at the end of each range in their receipts.
struct CashFlow {
    ReportRange range;
    ReportRange previousRange;
    QList<CashFlowLine> lines;
    // The accounts whose cash movements only the catch-all row took.
    QStringList unmapped;
    // What payments of invoices for non-current assets took out of the
    // lines of the payables they went through, in each range.
    Money assetPayments;
    Money previousAssetPayments;

    const CashFlowLine *line(const QString &code) const;
};

struct EquityRow {
    QString code;
    QString label;
    bool total = false;
    bool detail = false;
    QList<Money> values; // ten columns and their sum
};

struct EquityStatement {
    ReportRange range;
    QStringList columns;
    QList<EquityRow> rows;
};

struct AssetScheduleRow {
    QString code;
    QString label;
    QString kind; // "header", "line" or "total"
    int level = 0;
    QList<Money> values; // fifteen columns
};

// One row of the account map as the user sees it: which accounts feed which
// line of a form, and by what measure. An empty prefix takes what no other
// row of the form takes.
struct FormMapEntry {
    qint64 id = 0;
    QString form;
    QString prefix;
    QString measure;
    QString lineCode;
    QString lineLabel; // empty when the code is no line of the form
    bool builtin = false;
};

struct RatioRow {
    QString group;
    QString name;
    QString formula;
    std::optional<Decimal> current;
    std::optional<Decimal> previous;
    QString unit; // empty, "%" or "дни"
};

// A ratio's value as the screens write it: "—" without one, whole days, or
// two decimals with the unit.
QString ratioValueText(const std::optional<Decimal> &value, const QString &unit);

// The statement forms of the annual accounts: their short or full shape, the
// map from accounts to their rows, and the statements filled from the
// ledger. Built for one call; figures are read afresh on every call.
class StatementForms {
public:
    // `secondBook`: the statements of the second book, on the other basis.
    StatementForms(const Database &db, QString user, bool secondBook = false);
    ~StatementForms();

    // Whether the basis in force is the international standards (МСС).
    bool ifrs() const;
    // True when the statements show only sections and groups.
    bool shortForm() const;
    // The shape is one switch for the whole company, so changing it is
    // guarded like the other statement work and written to the audit trail.
    IdResult setShortForm(bool on) const;
    // Deletes one row of the account map (built-in rows too); an id that does
    // not exist deletes nothing and still succeeds.
    IdResult removeMap(qint64 id) const;
    // The lines a map row may point to, as (code, label); for "EQ" its ten
    // columns. Deep lines carry their parent's label before their own, so a
    // "в т. ч." line says what it is part of.
    QList<QPair<QString, QString>> targets(const QString &form) const;
    // The form's map rows by prefix, measure and line code.
    QList<FormMapEntry> map(const QString &form) const;
    IdResult addMap(const QString &form, const QString &prefix, const QString &measure, const QString &lineCode) const;
    // Every row of the form, the user's own included, gives way to the defaults.
    IdResult resetMap(const QString &form) const;
    // The accounts among `codes` whose turnover the form's map puts on the
    // line (by its longest matching prefix): the profit tax's accounts are
    // those of "14200" of the income statement.
    QStringList accountsOnLine(const QString &form, const QString &lineCode, const QStringList &codes) const;

    // The period of the comparative column: the whole previous year, or the
    // same days a year earlier (both ends move back a year, so a range across
    // a year end compares with the one a year before it).
    static ReportRange previousOf(const ReportRange &range, bool wholeYear);
    static QStringList forms();
    static QString formName(const QString &form);
    static QStringList measures(const QString &form);
    static QString measureName(const QString &measure);

    // Balances at the range's end beside those at the end of the previous year.
    FormStatement balanceSheet(const ReportRange &range) const;
    // Turnovers of the range beside the same days a year earlier, the
    // closing entries left out and the profit tax on its own row.
    FormStatement incomeStatement(const ReportRange &range) const;
    // Profit (positive) or loss of a column of an income statement.
    static Money netResult(const FormStatement &statement, bool previous);
    // "Нетни приходи от продажби" of the calendar year's income statement;
    // for a year before the books began, of the statement filed for it as
    // entered.
    Money netSales(int year) const;

    CashFlow cashFlow(const ReportRange &range) const;
    // The sixteen rows of the indirect method, form "CFI".
    FormStatement cashFlowIndirect(const ReportRange &range) const;
    EquityStatement equity(const ReportRange &range) const;
    // `notes` (when given) receives what the user should know to read it.
    QList<AssetScheduleRow> nonCurrentAssets(const ReportRange &range, QStringList *notes = nullptr) const;
    static QStringList assetScheduleColumns();
    // The titles of the equity statement's ten components and their total.
    static QStringList equityColumns();
    QList<RatioRow> ratios(const ReportRange &range) const;

    // While one lives, the statements of its StatementForms share what they
    // read of the ledger: each range and book is read once, so a package of
    // statements costs little more than its biggest one. Every statement
    // opens one for its own call; nothing outlives the outermost.
    class SharedReads {
    public:
        explicit SharedReads(const StatementForms &forms);
        ~SharedReads();
        SharedReads(const SharedReads &) = delete;
        SharedReads &operator=(const SharedReads &) = delete;
        statements::LedgerMemo &memo() const { return *forms.memo; }

    private:
        const StatementForms &forms;
    };

private:
    const Database &db;
    QString user;
    bool secondBook = false;
    // The ledger amounts of one outermost call, shared by the statements it
    // fills; gone when that call returns.
    mutable std::shared_ptr<statements::LedgerMemo> memo;
    mutable int depth = 0;
};

} // namespace tolmo

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "views/Table.h"
#include "views/forms/FormValues.h"

#include <optional>

namespace tolmo {
class Database;
}

// The descriptor of every form kind: what the generic form dialog shows for
// a form key, read at that moment from the open company.
namespace tolmo::forms {

// What a descriptor reads besides the company file: the state of the
// window's controller at the moment the dialog opens.
struct FormContext {
    const Database &db;
    QString user;        // the signed-in user's full name; empty when nobody
    QString companyName;
    QDate period;        // first day of the current period
    QDate today;
    bool highContrast = false;
    int zoom = 100;
    // The controller holds the outgoing-mail password of this session.
    bool mailPasswordHeld = false;
};

// The forms of one area, each area in its own file: the kinds it builds and
// the descriptor of one of them (a failed read throws DbError).
struct AreaForms {
    QStringList kinds;
    QVariantMap (*describe)(const FormContext &ctx, const FormKey &key) = nullptr;
};
// Accounts, partners, units, objects, policy, opening balances, templates,
// corrections, notes, series, posting rules, dimensions, the account map
// (masterdata/LedgerSetupForms.cpp).
const AreaForms &ledgerSetupForms();
// Trade documents, price lists, payment terms, interest, approvals
// (sales/SalesForms.cpp).
const AreaForms &salesForms();
// Cash desks, bank accounts, budget payments, payment orders (bank/BankForms.cpp).
const AreaForms &bankForms();
// The register card of a fixed asset (assets/AssetForms.cpp).
const AreaForms &assetForms();
// The correction of the second book (statements/StatementsForms.cpp).
const AreaForms &statementsForms();
// VAT deals, the special VAT regimes and company taxes (taxes/TaxForms.cpp).
const AreaForms &taxForms();
// Report definitions, schedules, projects, allocation (reports/ReportForms.cpp).
const AreaForms &reportForms();
// The outgoing-mail settings and a document sent by mail (mail/MailForms.cpp).
const AreaForms &mailForms();
// Employees, personnel files, agreements, absences, pay elements and
// entries, kinds of insured persons, the accident-insurance rate
// (payroll/PayrollForms.cpp).
const AreaForms &payrollForms();
// The data of the payroll declarations and the annual tax (payroll/DeclarationForms.cpp).
const AreaForms &declarationForms();
// The backup schedule, sealed backups and their opening (admin/BackupForms.cpp).
const AreaForms &backupForms();
// The register of processing, the retention period and the erasure of a
// person's data (admin/PrivacyForms.cpp).
const AreaForms &privacyForms();
// Users, the sign-in policy and authenticator-app codes (admin/AdminForms.cpp).
const AreaForms &adminForms();
// Items, warehouses and the stock operations (stock/StockForms.cpp).
const AreaForms &stockForms();
// Recipes and the steps of production orders (stock/ProductionForms.cpp).
const AreaForms &productionForms();
// The SAF-T settings, account and unit mappings, related parties (exchange/SaftForms.cpp).
const AreaForms &saftForms();
// Loans, leases and deposits with their documents (deferrals/DeferralForms.cpp).
const AreaForms &deferralForms();
// Currencies, rates, the second report currency and the difference
// accounts (currency/CurrencyForms.cpp).
const AreaForms &currencyForms();
// Attached files, retention categories and the watched folder
// (attachments/AttachmentForms.cpp).
const AreaForms &attachmentForms();
// Document rules and reminders (automation/AutomationForms.cpp).
const AreaForms &automationForms();

// Every kind the form dialog knows, in the order of their areas.
const QStringList &formKinds();
// True for the kinds whose forms this version of the program has.
bool formKindBuilt(const QString &kind);

// The descriptor of the key; the empty map for a kind that is none of the
// catalogue's. A failed read throws DbError.
QVariantMap formFor(const FormContext &ctx, const QString &key);

// The builders of the kinds of the company, the legal parameters, the
// submitter and the roles (company/CompanyForms.cpp), and of the sign-in, the
// accessibility and the column choice (SessionForms.cpp).
QVariantMap companyForm(const FormContext &ctx, const QString &argument);
QVariantMap legalForm(const FormContext &ctx, const QString &argument);
QVariantMap submitterForm(const FormContext &ctx);
QVariantMap roleForm(const FormContext &ctx, const QString &argument);
QVariantMap loginForm(const FormContext &ctx);
QVariantMap accessForm(const FormContext &ctx);
QVariantMap columnsForm(const FormContext &ctx, const QString &viewKey);
// The table of a view as its column chooser sees it; nothing when no area
// knows the key. Shared by the chooser and its submission.
std::optional<views::Table> viewTable(const FormContext &ctx, const QString &viewKey);

} // namespace tolmo::forms

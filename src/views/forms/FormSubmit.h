#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariantMap>

#include "services/common/IdResult.h"
#include "views/forms/FormValues.h"

#include <functional>
#include <optional>

namespace tolmo {
class Database;
struct ReportSchedule;
}

namespace tolmo::forms {

// What a form's submission and an area's window command work with: the open
// company, the signed-in user, the few values of the session they need and
// the window's ways to report and to refresh. The window builds one for each
// call; nothing in it outlives the call.
struct SubmitContext {
    Database &db;
    QString user;         // the signed-in user's full name
    QString companyName;
    QDate period;         // first day of the current period
    QString companiesDir; // the folder of the company files
    // The outgoing-mail password of this session, only in memory: a send
    // keeps the one the server took and forgets the one it refused.
    QString &mailPassword;
    // A toast; an error one when `error`.
    std::function<void(const QString &text, bool error)> report;
    // After a change the window shows: rights, figures and tables reload.
    std::function<void()> refresh;
    // Opens another company file of the companies folder in the window.
    std::function<bool(const QString &path)> openCompany;
    // The PDF of a document and the name of its file; empty when none can be
    // made. Laying out a PDF needs Qt Gui, which the window has.
    std::function<QByteArray(qint64 id, QString *fileName)> documentPdf;
    // One employee's payslip of a month as PDF, with its file name; empty
    // when it cannot be made.
    std::function<QByteArray(int year, int month, qint64 employeeId, QString *fileName)> payslipPdf;
    // A scheduled report sent now by mail, written as its format says (a PDF
    // needs the window's Qt Gui).
    std::function<IdResult(const ReportSchedule &schedule, const QString &password)> mailReport;

    void notify(const QString &text) const
    {
        if (report)
            report(text, false);
    }
    void notifyError(const QString &text) const
    {
        if (report)
            report(text, true);
    }
};

// The submissions of the form dialog's kinds. Each area's kinds live in
// their own file; each answers nothing for a kind it does not know.
QVariantMap submitForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

// After a change the window shows: rights, figures and tables reload, then
// the confirmation toast.
QVariantMap finishResult(const SubmitContext &ctx, const IdResult &result, const QString &message);
// The same, and on success the view the window goes to next.
QVariantMap resultWithGo(const SubmitContext &ctx, const IdResult &result, const QString &message, const QString &go);

// The company, its legal parameters, the submitter and the roles
// (company/CompanySubmit.cpp).
std::optional<QVariantMap> submitCompanyForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// The nomenclatures tab (masterdata/LedgerSetupSubmit.cpp).
std::optional<QVariantMap> submitLedgerSetupForm(const SubmitContext &ctx, const FormKey &key,
                                                 const QVariantMap &values);
std::optional<QVariantMap> submitSalesForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitBankForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitStatementsForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// The SAF-T settings, account and unit mappings and the related-party mark (exchange/SaftSubmit.cpp).
std::optional<QVariantMap> submitSaftForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitTaxForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitReportForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// The register card of a fixed asset (assets/AssetSubmit.cpp).
std::optional<QVariantMap> submitAssetForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// Loans, leases and deposits (deferrals/DeferralSubmit.cpp).
std::optional<QVariantMap> submitDeferralForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// Currencies and rates (currency/CurrencySubmit.cpp).
std::optional<QVariantMap> submitCurrencyForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitStockForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// Recipes and production orders (stock/ProductionSubmit.cpp).
std::optional<QVariantMap> submitProductionForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// The outgoing-mail settings and a document sent by mail (mail/MailSubmit.cpp).
std::optional<QVariantMap> submitAutomationForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitMailForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// The personnel records and the inputs of the payroll (payroll/PayrollSubmit.cpp).
std::optional<QVariantMap> submitPayrollForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// The data of the payroll declarations and the annual tax (payroll/DeclarationSubmit.cpp).
std::optional<QVariantMap> submitDeclarationForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// The backup schedule, sealed backups and their opening (admin/BackupForms.cpp).
std::optional<QVariantMap> submitBackupForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// The personal-data register, retention and erasure (admin/PrivacySubmit.cpp).
std::optional<QVariantMap> submitPrivacyForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
// Users, the sign-in policy and authenticator-app codes (admin/AdminSubmit.cpp).
// Attached files, retention categories and the watched folder
// (attachments/AttachmentSubmit.cpp).
std::optional<QVariantMap> submitAttachmentForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitAdminForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms

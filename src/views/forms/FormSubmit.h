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

// The submission of a form dialog's kind: the column choice here, every
// other kind by the area that registered it in the FormRegistry.
QVariantMap submitForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

// After a change the window shows: rights, figures and tables reload, then
// the confirmation toast.
QVariantMap finishResult(const SubmitContext &ctx, const IdResult &result, const QString &message);
// The same, and on success the view the window goes to next.
QVariantMap resultWithGo(const SubmitContext &ctx, const IdResult &result, const QString &message, const QString &go);

} // namespace tolmo::forms

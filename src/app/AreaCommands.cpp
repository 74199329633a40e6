// The context the areas' form submissions and window commands run in, and
// the window's invokables that hand their work to the areas' views.
#include "AppController.h"
#include "DocumentActions.h"
#include "Guard.h"
#include "ReportMailer.h"

#include "data/Database.h"
#include "services/statements/ClosingService.h"
#include "views/bank/BankFileCommands.h"
#include "views/statements/StatementViews.h"
#include "views/vat/VatCommands.h"

#include <QDateTime>

using namespace tolmo;

forms::SubmitContext AppController::submitContext()
{
    forms::SubmitContext ctx{*m_db, m_userName, m_companyName, periodStart, companiesDir, mailPassword};
    ctx.report = [this](const QString &text, bool error) {
        if (error)
            notifyError(text);
        else
            notify(text);
    };
    ctx.refresh = [this] { documentsModified(); };
    ctx.openCompany = [this](const QString &path) { return switchCompany(path); };
    ctx.documentPdf = [](qint64 id, QString *fileName) {
        const DocumentActions actions;
        const QByteArray pdf = actions.pdfBytes(id);
        if (fileName)
            *fileName = actions.pdfFileName(id);
        return pdf;
    };
    ctx.payslipPdf = [this](int year, int month, qint64 employeeId, QString *fileName) {
        return m_db ? DocumentActions::payslipPdf(*m_db, year, month, employeeId, fileName) : QByteArray();
    };
    ctx.mailReport = [this](const ReportSchedule &schedule, const QString &password) {
        return mailScheduledReport(*m_db, m_userName, schedule, password, QDateTime::currentDateTime(), m_companyName);
    };
    return ctx;
}

bool AppController::exportNapFiles(const QString &folder)
{
    return guarded(*this, false, [&] { return m_db && views::exportNapFiles(submitContext(), folder); });
}

bool AppController::checkVat()
{
    return guarded(*this, false, [&] { return m_db && views::checkVat(submitContext()); });
}

qint64 AppController::importCamt(const QUrl &file)
{
    return guarded(*this, qint64(0), [&]() -> qint64 { return m_db ? views::importCamt(submitContext(), file) : 0; });
}

int AppController::pendingPaymentOrders()
{
    return guarded(*this, 0, [&] { return m_db ? views::pendingPaymentOrders(submitContext()) : 0; });
}

QString AppController::yearCloseQuestion()
{
    return guarded(*this, QString(), [&] {
        return m_db ? views::yearClosingQuestion(*m_db, m_userName, periodStart.year()) : QString();
    });
}

qint64 AppController::yearClosingDocument()
{
    return guarded(*this, qint64(0), [&]() -> qint64 {
        return m_db ? ClosingService(*m_db, m_userName).completedClosing(periodStart.year()) : 0;
    });
}

bool AppController::exportSepa(const QUrl &file)
{
    return guarded(*this, false, [&] { return m_db && views::exportSepa(submitContext(), file); });
}

QUrl AppController::suggestedSepaUrl() const
{
    return views::suggestedSepaUrl();
}

QUrl AppController::samplesFolder() const
{
    return views::samplesFolder();
}

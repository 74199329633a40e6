// The annual income certificates: one PDF for the employees of a year,
// written where the user chose, and the window's export of it.
#include "IncomeCertificatePdf.h"

#include "AppController.h"
#include "DocumentActions.h"
#include "Guard.h"
#include "TablePdf.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "views/payroll/IncomeCertificates.h"

#include <QDir>

#include <functional>

namespace {

// The personal papers of payroll: refused without the right to enter
// personnel data, written as one PDF, recorded in the audit log. `html`
// makes the text and gives the number of papers in it.
int writePayrollPapers(const tolmo::Database &db, const QString &user, const QString &path, QString *refusal,
                       const std::function<QString(int *)> &html, const QString &title, const QString &audit,
                       qint64 employeeId = 0)
{
    if (refusal)
        refusal->clear();
    if (const QString denied = tolmo::access::denied(db, user, QStringLiteral("hr.enter")); !denied.isEmpty()) {
        if (refusal)
            *refusal = denied;
        return 0;
    }
    int count = 0;
    const QString text = html(&count);
    if (count == 0)
        return 0;
    if (!tolmo::views::writeHtmlPdf(text, title, path, false))
        return -1;
    tolmo::Transaction tx(db);
    tolmo::writeAudit(db, user, QStringLiteral("%1: %2 бр. в %3").arg(audit).arg(count).arg(QDir::toNativeSeparators(path)),
                      employeeId > 0 ? QStringLiteral("employee") : QString(), employeeId > 0 ? employeeId : 0);
    tx.commit();
    return count;
}

} // namespace

int writeIncomeCertificates(const tolmo::Database &db, const QString &user, int year, const QDate &issueDate,
                            const QString &path, qint64 employeeId, QString *refusal)
{
    const QString title = QStringLiteral("Служебни бележки за %1 г.").arg(year);
    return writePayrollPapers(
        db, user, path, refusal,
        [&](int *count) { return tolmo::views::incomeCertificatesHtml(db, year, issueDate, employeeId, count); }, title, title,
        employeeId);
}

int writeCivilPaymentAccounts(const tolmo::Database &db, const QString &user, int year, int month, const QDate &issueDate,
                              const QString &path, QString *refusal)
{
    const QString title =
        QStringLiteral("Сметки за изплатени суми за %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    return writePayrollPapers(
        db, user, path, refusal,
        [&](int *count) { return tolmo::views::civilPaymentAccountsHtml(db, year, month, issueDate, count); }, title, title);
}

bool DocumentActions::exportCivilPaymentAccounts(const QString &argument, const QUrl &folder)
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    return guarded(*app, false, [&] {
        const QStringList parts = argument.split(QLatin1Char('-'));
        const int year = parts.value(0).toInt();
        const int month = parts.value(1).toInt();
        if (year < 1900 || month < 1 || month > 12) {
            app->notifyError(QStringLiteral("Изберете месеца на ведомостта."));
            return false;
        }
        const QString period = QStringLiteral("%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
        const QString path = QDir(folder.toLocalFile()).filePath(QStringLiteral("Сметки за изплатени суми %1.pdf").arg(period));
        QString refusal;
        const int count = writeCivilPaymentAccounts(*db, app->userName(), year, month, QDate::currentDate(), path, &refusal);
        if (!refusal.isEmpty()) {
            app->notifyError(refusal);
            return false;
        }
        if (count == 0) {
            app->notifyError(QStringLiteral("В осчетоводената ведомост за %1 няма плащания по граждански договори.")
                                 .arg(QString(period).replace(QLatin1Char('-'), QLatin1Char('.'))));
            return false;
        }
        if (count < 0) {
            app->notifyError(QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(path)));
            return false;
        }
        app->notify(QStringLiteral("Сметките за изплатени суми са записани: %1 · %2").arg(count).arg(QDir::toNativeSeparators(path)));
        if (m_opener)
            m_opener(path);
        return true;
    });
}

bool DocumentActions::exportIncomeCertificates(const QString &argument, const QUrl &folder)
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    return guarded(*app, false, [&] {
        const QString path = QDir(folder.toLocalFile()).filePath(QStringLiteral("Служебни бележки %1.pdf").arg(argument));
        QString refusal;
        const int count = writeIncomeCertificates(*db, app->userName(), argument.toInt(), QDate::currentDate(), path, 0, &refusal);
        if (!refusal.isEmpty()) {
            app->notifyError(refusal);
            return false;
        }
        if (count == 0) {
            app->notifyError(QStringLiteral("През %1 г. няма изплатени доходи по трудови правоотношения.").arg(argument));
            return false;
        }
        if (count < 0) {
            app->notifyError(QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(path)));
            return false;
        }
        app->notify(QStringLiteral("Служебните бележки са записани: %1 · %2").arg(count).arg(QDir::toNativeSeparators(path)));
        if (m_opener)
            m_opener(path);
        return true;
    });
}

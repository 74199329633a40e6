// The payroll papers started from the window: the payslips of the month as
// one PDF in the private temporary folder, and the file with which the bank
// pays the salaries.
#include "DocumentActions.h"

#include "AppController.h"
#include "Guard.h"
#include "PrivateTemp.h"
#include "TablePdf.h"

#include "data/Database.h"
#include "services/bank/SalaryFile.h"
#include "views/payroll/PayrollViews.h"
#include "views/payroll/Payslips.h"
#include "services/common/CountText.h"
#include "services/common/FileWriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

QByteArray DocumentActions::payslipPdf(const tolmo::Database &db, int year, int month, qint64 employeeId,
                                       QString *fileName)
{
    int count = 0;
    const QString html = tolmo::views::payslipsHtml(db, year, month, employeeId, &count);
    if (count != 1)
        return QByteArray();
    const QString folder = privateTempFolder(QStringLiteral("payslips"));
    if (folder.isEmpty())
        return QByteArray();
    const QString label = QStringLiteral("%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    const QString path = QDir(folder).filePath(QStringLiteral("Фиш %1 %2.pdf").arg(label).arg(employeeId));
    if (!tolmo::views::writeHtmlPdf(html, QStringLiteral("Фиш за заплата %1").arg(label), path, false))
        return QByteArray();
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    QFile::remove(path);
    if (fileName)
        *fileName = QStringLiteral("Фиш %1.pdf").arg(label);
    return bytes;
}

int DocumentActions::payslips()
{
    AppController *app = AppController::instance();
    if (!app)
        return 0;
    const QDate period = app->periodStart.isValid() ? app->periodStart : QDate::currentDate();
    // A payslip shows a person's pay: it needs the right to see personnel.
    return prepareLetters(QStringLiteral("hr.view"),
                          QStringLiteral("Фишове %1.pdf").arg(period.toString(QStringLiteral("MM-yyyy"))),
                          QStringLiteral("Фишове за заплати ") + period.toString(QStringLiteral("MM.yyyy")),
                          QStringLiteral("Няма ведомост за месеца."),
                          [period](const tolmo::Database &db, int *count) {
                              return tolmo::views::payslipsHtml(db, period.year(), period.month(), 0, count);
                          },
                          [](int count) {
                              return QStringLiteral("%1 %2").arg(
                                  tolmo::forCount(count, QStringLiteral("Подготвен е"), QStringLiteral("Подготвени са")),
                                  tolmo::countText(count, QStringLiteral("фиш"), QStringLiteral("фиша")));
                          });
}

QUrl DocumentActions::suggestedSalaryFileUrl() const
{
    AppController *app = AppController::instance();
    const QString month = app && app->periodStart.isValid() ? app->periodStart.toString(QStringLiteral("yyyy-MM")) : QString();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(QDir(documents).filePath(QStringLiteral("заплати-%1.xml").arg(month)));
}

bool DocumentActions::exportSalaryFile(const QUrl &file)
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    return guarded(*app, false, [&] {
        const QString path = tolmo::chosenFilePath(file);
        const QDate period = app->periodStart.isValid() ? app->periodStart : QDate::currentDate();
        const tolmo::SalaryFileResult written =
            tolmo::SalaryFileService(*db, app->userName()).write(period.year(), period.month(), path);
        if (!written.ok()) {
            app->notifyError(written.error);
            return false;
        }
        QString text = QStringLiteral("Файлът за банката е записан: %1 · %2")
                           .arg(tolmo::countText(written.transfers, QStringLiteral("превод"),
                                                           QStringLiteral("превода")),
                                QDir::toNativeSeparators(path));
        // A net pay of nothing or less is no transfer: the people are named so
        // that they are paid or settled otherwise.
        if (!written.leftOut.isEmpty())
            text += QStringLiteral(". Без превод (сума за получаване 0,00 или по-малко): %1.")
                        .arg(written.leftOut.join(QStringLiteral(", ")));
        // What was paid before the file, an advance, came off the transfers.
        if (!written.paidBefore.isEmpty())
            text += (written.leftOut.isEmpty() ? QStringLiteral(". Приспаднато: ") : QStringLiteral(" Приспаднато: "))
                + written.paidBefore.join(QStringLiteral("; ")) + QLatin1Char('.');
        if (!written.equalised.isEmpty())
            text += (written.leftOut.isEmpty() && written.paidBefore.isEmpty() ? QStringLiteral(". Изравняване: ")
                                                                                 : QStringLiteral(" Изравняване: "))
                + written.equalised.join(QStringLiteral("; ")) + QLatin1Char('.');
        if (!written.cleaned.isEmpty())
            text += (written.leftOut.isEmpty() && written.paidBefore.isEmpty() && written.equalised.isEmpty() ? QStringLiteral(". ")
                                                                                                              : QStringLiteral(" "))
                + tolmo::sepaCleanedNote(written.cleaned);
        app->notify(text);
        return true;
    });
}

// The letters of the window: balance confirmations and payment reminders to
// customers and the payslips of the month, each kind written as one PDF in
// the private temporary folder and opened for printing or sending.
#include "DocumentActions.h"

#include "AppController.h"
#include "Guard.h"
#include "PrivateTemp.h"
#include "TablePdf.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "views/sales/PartnerLetters.h"
#include "services/common/CountText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

int DocumentActions::prepareLetters(const QString &right, const QString &fileName, const QString &title,
                                    const QString &nothing, const LetterHtml &letters,
                                    const std::function<QString(int)> &preparedText)
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return 0;
    return guarded(*app, 0, [&]() -> int {
        const QString refusal = tolmo::access::denied(*db, app->userName(), right);
        if (!refusal.isEmpty()) {
            app->notifyError(refusal);
            return 0;
        }
        int count = 0;
        const QString html = letters(*db, &count);
        if (count == 0) {
            app->notify(nothing);
            return 0;
        }
        const QString folder = privateTempFolder(QStringLiteral("letters"));
        const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(fileName);
        if (path.isEmpty() || !tolmo::views::writeHtmlPdf(html, title, path, false) || QFileInfo(path).size() == 0) {
            app->notifyError(QStringLiteral("Писмата не могат да бъдат подготвени."));
            return 0;
        }
        // Letters written are letters prepared, whether or not a program
        // opens them: the count is the answer either way.
        const QString prepared =
            preparedText ? preparedText(count)
                         : QStringLiteral("%1 %2").arg(
                               tolmo::forCount(count, QStringLiteral("Подготвено е"), QStringLiteral("Подготвени са")),
                               tolmo::countText(count, QStringLiteral("писмо"), QStringLiteral("писма")));
        if (app->openOrOffer(path, prepared + QLatin1Char('.'), m_opener))
            app->notify(prepared + QStringLiteral(" за печат или изпращане."));
        return count;
    });
}

int DocumentActions::balanceConfirmations()
{
    AppController *app = AppController::instance();
    // The balances at the end of the period shown.
    const QDate start = app && app->periodStart.isValid() ? app->periodStart : QDate::currentDate();
    const QDate date = QDate(start.year(), start.month(), 1).addMonths(1).addDays(-1);
    // The letters show the receivables of every customer: they need the
    // right to see sales.
    return prepareLetters(QStringLiteral("sales.view"), QStringLiteral("Потвърждение на салда.pdf"),
                          QStringLiteral("Потвърждение на салда"),
                          QStringLiteral("Няма клиенти със салдо към края на периода."),
                          [date](const tolmo::Database &db, int *count) {
                              return tolmo::views::balanceConfirmationsHtml(db, date, count);
                          });
}

int DocumentActions::paymentReminders()
{
    return prepareLetters(QStringLiteral("sales.view"), QStringLiteral("Напомняне за плащане.pdf"),
                          QStringLiteral("Напомняне за плащане"), QStringLiteral("Няма просрочени фактури от клиенти."),
                          [](const tolmo::Database &db, int *count) {
                              return tolmo::views::paymentRemindersHtml(db, QDate::currentDate(), count);
                          });
}

// The imports the window starts with a chosen file: journal entries, the
// chart of accounts, opening balances and the company logo.
#include "AppController.h"
#include "Forms.h"

#include "data/Database.h"
#include "services/company/LogoService.h"
#include "services/documents/EntryImport.h"
#include "services/formats/TableFile.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "views/forms/FormBuilders.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <exception>

using namespace tolmo;

namespace {

const QString unreadable = QStringLiteral("Файлът не може да бъде прочетен.");

QString pathOf(const QUrl &file)
{
    if (file.isLocalFile())
        return file.toLocalFile();
    return forms::localFilePath(file.toString());
}

QString failureText(const std::exception &error)
{
    const QString detail = QString::fromUtf8(error.what());
    const QString sentence = QStringLiteral("Фирменият файл не отговори на заявката");
    return detail.isEmpty() ? sentence + QLatin1Char('.') : sentence + QStringLiteral(" (") + detail + QStringLiteral(").");
}

// Runs one import with the open company; false and no toast without one, an
// error toast for anything the company file throws.
template <typename Result, typename Work>
Result withCompany(Result failed, Work work)
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    if (!db)
        return failed;
    try {
        return work(*app, *db);
    } catch (const std::exception &error) {
        app->notifyError(failureText(error));
        return failed;
    }
}

} // namespace

qint64 Forms::importEntries(const QUrl &file, bool bgn)
{
    return withCompany<qint64>(0, [&](AppController &app, Database &db) -> qint64 {
        const TableText table = readTable(pathOf(file));
        if (!table.error.isEmpty()) {
            app.notifyError(table.error);
            return 0;
        }
        const EntryImportResult result = EntryImport(db, app.userName()).importCsv(table.text, bgn);
        if (!result.error.isEmpty()) {
            app.notifyError(result.error);
            return 0;
        }
        app.documentsModified();
        app.notify(QStringLiteral("Импортирани %1 документа с %2 статии като чернови%3.")
                       .arg(result.documents)
                       .arg(result.entries)
                       .arg(bgn ? QStringLiteral(", сумите са преизчислени от лева") : QString()));
        return result.documentIds.isEmpty() ? 0 : result.documentIds.constFirst();
    });
}

bool Forms::importChart(const QUrl &file)
{
    return withCompany(false, [&](AppController &app, Database &db) {
        const TableText table = readTable(pathOf(file));
        if (!table.error.isEmpty()) {
            app.notifyError(table.error);
            return false;
        }
        const ChartImportResult result = ChartService(db, app.userName()).importCsv(table.text);
        if (result.errors.size() == 1) {
            app.notifyError(result.errors.constFirst());
            return false;
        }
        if (result.errors.size() > 1) {
            app.notifyError(QStringLiteral("%1 и още %2. Нищо не е записано.")
                                .arg(result.errors.constFirst())
                                .arg(result.errors.size() - 1));
            return false;
        }
        app.documentsModified();
        app.notify(QStringLiteral("Сметкоплан: добавени %1, променени %2 сметки.").arg(result.added).arg(result.updated));
        return true;
    });
}

bool Forms::importOpeningBalances(const QUrl &file, bool bgn)
{
    return withCompany(false, [&](AppController &app, Database &db) {
        const TableText table = readTable(pathOf(file));
        if (!table.error.isEmpty()) {
            app.notifyError(table.error);
            return false;
        }
        const int year = app.periodStart.isValid() ? app.periodStart.year() : QDate::currentDate().year();
        const IdResult result = OpeningBalanceService(db, app.userName()).importCsv(year, table.text, bgn);
        if (!result.ok()) {
            app.notifyError(result.error);
            return false;
        }
        app.documentsModified();
        app.notify(QStringLiteral("Импортирани са %1 реда начални салда%2.")
                       .arg(result.id)
                       .arg(bgn ? QStringLiteral(", преизчислени от лева") : QString()));
        return true;
    });
}

bool Forms::importLogo(const QUrl &file)
{
    AppController *app = AppController::instance();
    if (!app)
        return false;
    Database *db = app->database();
    QFile in(pathOf(file));
    if (!db || in.fileName().isEmpty() || !in.open(QIODevice::ReadOnly)) {
        app->notifyError(unreadable);
        return false;
    }
    // Measured before it is read: a huge file is never loaded for nothing.
    if (in.size() > 2 * 1024 * 1024) {
        app->notifyError(QStringLiteral("Логото е по-голямо от 512 KB. Намалете изображението."));
        return false;
    }
    return withCompany(false, [&](AppController &controller, Database &company) {
        const IdResult stored = LogoService(company, controller.userName()).set(in.readAll());
        if (!stored.ok()) {
            controller.notifyError(stored.error);
            return false;
        }
        controller.documentsModified();
        controller.notify(QStringLiteral("Логото е записано и ще се печата на фактурите."));
        return true;
    });
}

// The monthly SAF-T file started from the window: the folder the user chose,
// the file written whole under its own name, and a toast either way.
#include "DocumentActions.h"

#include "AppController.h"
#include "data/Database.h"
#include "services/exchange/SaftService.h"

#include <QDir>

bool DocumentActions::exportSaftFile(const QString &argument, const QUrl &folder)
{
    AppController *app = AppController::instance();
    if (!app || !app->database())
        return false;
    const int year = argument.section(QLatin1Char('-'), 0, 0).toInt();
    const int month = argument.section(QLatin1Char('-'), 1, 1).toInt();
    if (year < 1 || month < 1 || month > 12) {
        app->notifyError(QStringLiteral("Невалиден месец на файла SAF-T."));
        return false;
    }
    const QString target = folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
    const tolmo::SaftService service(*app->database(), app->userName(), QStringLiteral("Brinmark"), QStringLiteral("1.0.1"));
    QString path;
    tolmo::SaftStats stats;
    const tolmo::IdResult saved = service.saveMonthly(year, month, target, &path, &stats);
    if (!saved.ok()) {
        app->notifyError(saved.error);
        return false;
    }
    QString text = QStringLiteral("Файлът SAF-T е записан: %1 · %2 документа")
                       .arg(QDir::toNativeSeparators(path))
                       .arg(stats.transactions);
    if (!stats.unwritable.isEmpty()) {
        // The file is whole, but without what XML cannot carry: say where.
        const QStringList named = stats.unwritable.mid(0, 3);
        text += QStringLiteral(". Пропуснати са знаци, които файлът не може да носи: %1").arg(named.join(QStringLiteral("; ")));
        if (stats.unwritable.size() > named.size())
            text += QStringLiteral(" и още %1").arg(stats.unwritable.size() - named.size());
    }
    app->notify(text);
    Q_EMIT app->dataChanged();
    return true;
}

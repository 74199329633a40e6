// A supplier's e-invoice file taken in as a purchase draft.
#include "DocumentActions.h"

#include "AppController.h"

#include "data/Database.h"
#include "services/common/PlainFile.h"
#include "services/einvoice/EInvoiceService.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 maxUblSize = 20971520; // 20 MiB

} // namespace

qint64 DocumentActions::importUbl(const QUrl &file)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return 0;
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QFile in(path);
    // One byte past the limit tells a file that is too large, also where
    // the size is not known beforehand (a pipe or a device).
    if (!file.isLocalFile() || !QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly)) {
        app->notifyError(tolmo::unopenedImportFile(path));
        return 0;
    }
    const QByteArray bytes = in.read(maxUblSize + 1);
    if (in.error() != QFileDevice::NoError) {
        app->notifyError(tolmo::unopenedImportFile(path));
        return 0;
    }
    if (bytes.size() > maxUblSize) {
        app->notifyError(QStringLiteral("Файлът „%1“ е по-голям от 20 MB и не е внесен.").arg(QFileInfo(path).fileName()));
        return 0;
    }
    // The texts of the attached files are read beside the window, as those
    // of the files the user attaches: a company kept in memory has no file
    // that reading could open.
    const bool textsBeside = !db->path.isEmpty() && db->path != QLatin1String(":memory:");
    const tolmo::EInvoiceImportResult result =
        tolmo::EInvoiceService(*db, app->userName()).import(bytes, QFileInfo(path).fileName(), textsBeside);
    if (!result.error.isEmpty()) {
        app->notifyError(tolmo::fileNotImported(path, result.error));
        return 0;
    }
    app->readAttachmentTexts(result.textsToRead);
    app->documentsModified();
    QString text = result.posted
        ? QStringLiteral("Известието от доставчика е внесено и осчетоводено към фактурата, която коригира.")
        : QStringLiteral("Електронната фактура е внесена като чернова. Проверете я и я осчетоводете.");
    if (!result.note.isEmpty())
        text += QLatin1Char(' ') + result.note;
    app->notify(text);
    return result.id;
}

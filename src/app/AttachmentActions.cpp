// The window's commands on attached files: attaching chosen files, a new
// version, and opening one (offered for saving when nothing opens it) or
// saving one.
#include "DocumentActions.h"

#include "AppController.h"
#include "PrivateTemp.h"
#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "services/common/FileWriteFailure.h"
#include "services/common/PlainFile.h"
#include "services/common/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The chosen file read whole, measured first so that a huge one is never
// loaded for nothing, and read within the limit, since what it holds may
// grow past its size while it is read; an empty optional with the toast
// when it cannot be.
std::optional<QByteArray> chosenFileBytes(AppController &app, const QString &path)
{
    QFile in(path);
    const QString name = QFileInfo(path).fileName();
    const QString unreadable = QStringLiteral("Файлът %1 не може да бъде отворен.").arg(QDir::toNativeSeparators(path));
    if (!QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly)) {
        app.notifyError(unreadable);
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    if (in.size() <= tolmo::AttachmentService::maxFileSize)
        bytes = tolmo::readWithin(in, tolmo::AttachmentService::maxFileSize);
    if (!bytes)
        app.notifyError(in.error() != QFileDevice::NoError
                            ? unreadable
                            : QStringLiteral("Файлът „%1“ е по-голям от 50 MB.").arg(name));
    return bytes;
}

// A company held in memory has no file that a reading beside the window
// could open: its files are read at once.
tolmo::AttachmentService::TextReading textReadingFor(const tolmo::Database &db)
{
    return db.path.isEmpty() || db.path == QLatin1String(":memory:") ? tolmo::AttachmentService::TextReading::Now
                                                                      : tolmo::AttachmentService::TextReading::Beside;
}

// The hash and name of an attachment just added, for the reading of its
// text beside the window.
QPair<QString, QString> contentOf(const tolmo::AttachmentService &service, qint64 id)
{
    const std::optional<tolmo::Attachment> a = service.attachment(id);
    return a ? QPair<QString, QString>{a->sha256, a->fileName} : QPair<QString, QString>{};
}

} // namespace

int DocumentActions::attachFiles(const QList<QUrl> &files, const QString &target)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return 0;
    const bool inbox = target == QLatin1String("inbox");
    const QString entity = inbox ? QString() : target.section(QLatin1Char(':'), 0, 0);
    const qint64 entityId = inbox ? 0 : target.section(QLatin1Char(':'), 1, 1).toLongLong();
    int attached = 0;
    // The files are listed at once; their text for search comes when its
    // reading beside the window ends.
    const tolmo::AttachmentService::TextReading reading = textReadingFor(*db);
    QList<QPair<QString, QString>> toRead;
    try {
        const tolmo::AttachmentService service(*db, app->userName());
        for (const QUrl &file : files) {
            const QString path = tolmo::chosenFilePath(file);
            const std::optional<QByteArray> bytes = chosenFileBytes(*app, path);
            if (!bytes)
                continue;
            const tolmo::IdResult added = service.add(path, *bytes, entity, entityId, 0, QString(), reading);
            if (!added.ok()) {
                app->notifyError(added.error);
                continue;
            }
            ++attached;
            if (reading == tolmo::AttachmentService::TextReading::Beside)
                toRead.append(contentOf(service, added.id));
        }
    } catch (const std::exception &e) {
        app->notifyError(QStringLiteral("Фирменият файл не отговори на заявката (%1).").arg(QString::fromUtf8(e.what())));
    }
    app->readAttachmentTexts(toRead);
    if (attached > 0) {
        // The list of files on the screen shows the new ones at once.
        app->documentsModified();
        app->notify(attached == 1 ? QStringLiteral("Файлът е прикачен.")
                                  : QStringLiteral("Прикачени са %1 файла.").arg(attached));
    }
    return attached;
}

bool DocumentActions::attachVersion(const QUrl &file, qint64 id)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    const QString path = tolmo::chosenFilePath(file);
    const std::optional<QByteArray> bytes = chosenFileBytes(*app, path);
    if (!bytes)
        return false;
    const tolmo::AttachmentService::TextReading reading = textReadingFor(*db);
    try {
        const tolmo::AttachmentService service(*db, app->userName());
        const tolmo::IdResult added = service.add(path, *bytes, QString(), 0, id, QString(), reading);
        if (!added.ok()) {
            app->notifyError(added.error);
            return false;
        }
        if (reading == tolmo::AttachmentService::TextReading::Beside)
            app->readAttachmentTexts({contentOf(service, added.id)});
    } catch (const std::exception &e) {
        app->notifyError(QStringLiteral("Фирменият файл не отговори на заявката (%1).").arg(QString::fromUtf8(e.what())));
        return false;
    }
    app->documentsModified();
    app->notify(QStringLiteral("Новата версия е записана. Старата остава в историята на файла."));
    return true;
}

QString DocumentActions::openAttachment(qint64 id)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return QString();
    try {
        const tolmo::AttachmentService service(*db, app->userName());
        const std::optional<tolmo::Attachment> a = service.attachment(id);
        QString error;
        const std::optional<QByteArray> bytes = service.contentToRead(id, &error);
        if (!a || !bytes) {
            // The right to read says it in its own words; what is gone says
            // whether it was destroyed or is missing beside the company file.
            if (a && a->destroyed())
                error = QStringLiteral("Файлът е унищожен след изтичане на срока за съхранение.");
            else if (!a || service.content(id) == std::nullopt)
                error = QStringLiteral("Съдържанието на файла не е в хранилището до фирмения файл.");
            app->notifyError(error);
            return QString();
        }
        if (!tolmo::AttachmentService::opensWithDesktop(a->fileName)) {
            app->notify(QStringLiteral("„%1“ може да съдържа програма и не се отваря оттук. Запишете го и го "
                                       "проверете, преди да го отворите.")
                            .arg(a->fileName));
            return tolmo::safeFileName(a->fileName, QStringLiteral("file"));
        }
        // A folder of its own for each opening: the desktop's program may
        // still hold an earlier copy, and a name is never reused.
        const QString folder = privateTempFolder(QStringLiteral("attachments")).isEmpty()
                                   ? QString()
                                   : privateTempFolder(QStringLiteral("attachments/%1").arg(id));
        const QString target = tolmo::safeFilePath(folder, a->fileName, QStringLiteral("file"));
        QSaveFile out(target);
        if (folder.isEmpty() || target.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size()
            || !out.commit()) {
            app->notifyError(QStringLiteral("Файлът не може да бъде записан в %1.")
                                 .arg(QDir::toNativeSeparators(target.isEmpty() ? folder : target)));
            return QString();
        }
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        app->openOrOffer(target, QString(), m_opener);
    } catch (const std::exception &e) {
        app->notifyError(QStringLiteral("Фирменият файл не отговори на заявката (%1).").arg(QString::fromUtf8(e.what())));
    }
    return QString();
}

bool DocumentActions::saveAttachment(qint64 id, const QUrl &file)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    try {
        QString error;
        const std::optional<QByteArray> bytes = tolmo::AttachmentService(*db, app->userName()).contentToRead(id, &error);
        if (!bytes) {
            app->notifyError(error);
            return false;
        }
        return app->saveChosenFile(file, *bytes);
    } catch (const std::exception &e) {
        app->notifyError(QStringLiteral("Фирменият файл не отговори на заявката (%1).").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

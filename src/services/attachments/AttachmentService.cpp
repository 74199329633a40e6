#include "services/attachments/AttachmentService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LocalFolders.h"
#include "services/common/PlainFile.h"
#include "services/attachments/AttachmentStore.h"
#include "services/admin/GdprService.h"
#include "services/admin/IntegrityService.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlQuery>

#include <algorithm>
#include <new>
#include <optional>

namespace tolmo {

namespace {

const QString processedFolder = QStringLiteral("Обработени");
const QString watchSource = QStringLiteral("наблюдавана папка");

// Moves a taken file into "Обработени", under a free name where one exists.
// A failure leaves the file in place: the next scan finds it attached and
// tries the move again.
void moveProcessed(const QDir &folder, const QFileInfo &file)
{
    // A link in place of the folder of processed files would carry the
    // user's files somewhere else.
    if (QFileInfo(folder.filePath(processedFolder)).isSymLink())
        return;
    if (!folder.exists(processedFolder) && !folder.mkdir(processedFolder))
        return;
    QString target = folder.filePath(processedFolder + QLatin1Char('/') + file.fileName());
    for (int n = 2; QFile::exists(target) && n <= 999; ++n) {
        const QString suffix = file.suffix();
        const QString base = suffix.isEmpty() ? file.fileName() : file.completeBaseName();
        target = folder.filePath(suffix.isEmpty()
                                     ? QStringLiteral("%1/%2 (%3)").arg(processedFolder, base, QString::number(n))
                                     : QStringLiteral("%1/%2 (%3).%4")
                                           .arg(processedFolder, base, QString::number(n), suffix));
    }
    QFile::rename(file.absoluteFilePath(), target);
}

struct WatchedState {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const WatchedState &other) const { return size == other.size && modified == other.modified; }
};

// What the last scan saw of each waiting file, for the test of a settled
// file. Held only under watchScanLock.
QHash<QString, WatchedState> &watchedStates()
{
    static QHash<QString, WatchedState> states;
    return states;
}

// Scans run beside the window as well as on it: one at a time, so that no
// two take the same file.
QMutex &watchScanLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

AttachmentService::AttachmentService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

IdResult AttachmentService::addToInbox(const QString &name, const QByteArray &content, const QString &source) const
{
    return add(name, content, QString(), 0, 0, source);
}

QString AttachmentService::watchFolder() const
{
    // Only a folder this computer's user chose for this file: a company file
    // made elsewhere must not name a folder here whose files are moved away.
    const QString stored =
        db.scalar(QStringLiteral("SELECT COALESCE(value, '') FROM settings WHERE key = 'attachments.watch_folder'"))
            .toString();
    return localfolders::chosenHere(db, QStringLiteral("watch"), stored) ? stored : QString();
}

IdResult AttachmentService::setWatchFolder(const QString &folder) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString path = folder.trimmed();
        if (!path.isEmpty() && !QFileInfo(path).isDir())
            return IdResult::failure(QStringLiteral("Папката „%1“ не съществува.").arg(path));
        if (!path.isEmpty()) {
            if (const QString unsafe = localfolders::refusal(path, db.path); !unsafe.isEmpty())
                return IdResult::failure(unsafe);
        }
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('attachments.watch_folder', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {path});
        writeAudit(db, user,
                   path.isEmpty() ? QStringLiteral("Наблюдаваната папка е изключена")
                                  : QStringLiteral("Наблюдавана папка: %1").arg(QDir::toNativeSeparators(path)),
                   QStringLiteral("settings"));
        tx.commit();
        localfolders::choose(db, QStringLiteral("watch"), path);
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult AttachmentService::scanWatchFolder(QStringList *left) const
{
    const QMutexLocker locker(&watchScanLock());
    try {
        const QString path = watchFolder();
        if (path.isEmpty())
            return IdResult::failure(QStringLiteral("Не е зададена наблюдавана папка."));
        const QDir folder(path);
        if (!QFileInfo(path).isDir())
            return IdResult::failure(
                QStringLiteral("Наблюдаваната папка „%1“ не съществува.").arg(QDir::toNativeSeparators(path)));
        // Checked again at each scan: company files may have been put there.
        if (const QString unsafe = localfolders::refusal(path, db.path); !unsafe.isEmpty())
            return IdResult::failure(unsafe);
        const QString ownFile = QFileInfo(db.path).canonicalFilePath();

        // Links are left alone: the folder is for files put there, and a
        // link could bring in any file the user may read.
        QFileInfoList files = folder.entryInfoList(
            QDir::Files | QDir::Readable | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Time);
        std::reverse(files.begin(), files.end()); // oldest first
        QStringList messages;
        qint64 count = 0;
        const QDateTime now = QDateTime::currentDateTime();
        QHash<QString, WatchedState> &seen = watchedStates();
        QHash<QString, WatchedState> seenNow;
        // Files are taken in batches: their contents go into the store in
        // one transaction, their records into the company in one, and only
        // then are they moved, so a failure leaves a batch's files waiting.
        constexpr int batchSize = 100;
        std::optional<AttachmentStore::Batch> storeBatch;
        std::optional<Transaction> recordBatch;
        QList<QFileInfo> taken;
        qint64 pending = 0;
        const auto finishBatch = [&] {
            if (storeBatch && !storeBatch->commit())
                throw DbError(QStringLiteral("Хранилището за прикачени файлове не може да бъде записано."));
            if (recordBatch)
                recordBatch->commit();
            storeBatch.reset();
            recordBatch.reset();
            for (const QFileInfo &done : taken)
                moveProcessed(folder, done);
            taken.clear();
            count += pending;
            pending = 0;
        };
        for (const QFileInfo &file : files) {
            if (taken.size() >= batchSize)
                finishBatch();
            if (file.fileName().startsWith(QLatin1Char('.')) || file.size() == 0)
                continue;
            // A company file, its side files or copies are books, not scans.
            if (localfolders::isCompanyFile(file.fileName()) || file.canonicalFilePath() == ownFile)
                continue;
            // A scanner or a copy may still be writing: a file is taken only
            // once it has not changed since the last scan, or not for a few
            // seconds, so that a growing file never becomes a cut one.
            const WatchedState state{file.size(), file.lastModified()};
            seenNow.insert(file.absoluteFilePath(), state);
            const bool settled = file.lastModified().msecsTo(now) >= settleMs
                                 || seen.value(file.absoluteFilePath()) == state;
            if (!settled)
                continue;
            const QString tooLarge = QStringLiteral("„%1“ е по-голям от 50 MB").arg(file.fileName());
            if (file.size() > maxFileSize) {
                messages.append(tooLarge);
                continue;
            }
            // One file that memory cannot hold now waits in the folder by
            // itself; the batch goes on without it.
            try {
                // Read within the limit whatever the listing said: the file
                // may have grown since, to any size a disk holds.
                const std::optional<QByteArray> read = readPlainFile(file.absoluteFilePath(), maxFileSize);
                if (!read) {
                    if (QFileInfo(file.absoluteFilePath()).size() > maxFileSize)
                        messages.append(tooLarge);
                    continue;
                }
                // Changed while it was read: a later scan takes it whole.
                if (read->size() != state.size || QFileInfo(file.absoluteFilePath()).lastModified() != state.modified)
                    continue;
                const QByteArray &content = *read;
                const QString sha = AttachmentStore::sha256(content);
                const bool known = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM attachments WHERE sha256 = ? "
                                                            "AND destroyed_at IS NULL)"),
                                             {sha})
                                       .toBool();
                if (!known) {
                    if (!storeBatch) {
                        storeBatch.emplace(AttachmentStore(db));
                        recordBatch.emplace(db);
                    }
                    const IdResult added = addToInbox(file.fileName(), content, watchSource);
                    if (!added.ok()) {
                        messages.append(added.error);
                        continue;
                    }
                    ++pending;
                }
            } catch (const std::bad_alloc &) {
                messages.append(
                    QStringLiteral("„%1“ не може да бъде прочетен: няма достатъчно свободна памет").arg(file.fileName()));
                continue;
            }
            taken.append(file);
        }
        finishBatch();
        seen = seenNow;
        if (left)
            *left = messages;
        if (count == 0 && !messages.isEmpty())
            return IdResult::failure(messages.first());
        return IdResult::success(count);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString AttachmentService::reasonsText(const QStringList &reasons)
{
    QStringList parts;
    for (QString reason : reasons) {
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        parts << reason;
    }
    return parts.join(QStringLiteral("; "));
}

qint64 AttachmentService::missingContent() const
{
    const AttachmentStore store(db);
    qint64 missing = 0;
    QSqlQuery contents =
        db.exec(QStringLiteral("SELECT DISTINCT sha256 FROM attachments WHERE destroyed_at IS NULL ORDER BY sha256"));
    // Read whole: a row under the key with other bytes counts as missing.
    while (contents.next()) {
        if (!store.get(contents.value(0).toString()))
            ++missing;
    }
    return missing;
}

namespace {

// The erasure of a person's data destroys the files attached to that person.
const bool attachmentEraserRegistered = [] {
    GdprService::setAttachmentEraser([](const Database &db, const QString &user, const QString &kind, qint64 id) {
        QStringList contents;
        GdprService::AttachmentErasure erasure;
        erasure.error = AttachmentService(db, user).erasePerson(kind, id, &contents);
        if (erasure.error.isEmpty() && !contents.isEmpty())
            erasure.removeContents = [&db, user, contents] {
                return AttachmentService(db, user).removeDestroyedContents(contents);
            };
        return erasure;
    });
    return true;
}();

// The export of a person's data takes the files attached to the person.
const bool personFilesRegistered = [] {
    GdprService::setAttachmentReader([](const Database &db, const QString &kind, qint64 id) {
        QList<GdprService::PersonFile> files;
        if (kind != QLatin1String("partner"))
            return files;
        const AttachmentService service(db, access::System);
        for (const Attachment &a : service.list(QStringLiteral("partner"), id, QString(), true)) {
            if (const std::optional<QByteArray> content = service.content(a.id))
                files.append(GdprService::PersonFile{a.fileName, a.sha256, *content});
        }
        return files;
    });
    return true;
}();

// The integrity check of the administration asks the store through its hook.
const bool attachmentContentCheckRegistered = [] {
    IntegrityService::setMissingContent(
        [](const Database &db) { return AttachmentService(db, QString()).missingContent(); });
    IntegrityService::setLeftContent(
        [](const Database &db) { return qint64(AttachmentService(db, QString()).leftContents().size()); },
        [](const Database &db) { return AttachmentService(db, QString()).removeLeftContents(); });
    return true;
}();

} // namespace

} // namespace tolmo

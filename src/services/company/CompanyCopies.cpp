// The copies of a company: a verified copy of the file with its
// attachments, the backups folder with its rotation, and what a backup holds.
#include "CompanyRegistry.h"

#include "data/CompanyFiles.h"
#include "data/Database.h"
#include "data/DatabaseRefusals.h"
#include "services/common/FileWriteFailure.h"
#include "services/company/CopyChecks.h"
#include "services/company/RegistryFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <optional>

#include <sqlite3.h>

#include <sys/stat.h>

namespace tolmo {

namespace {

const QString stampFormat = QStringLiteral("yyyyMMdd-HHmmss");

std::atomic<int> connectionCounter{0};

// SQLite's result code of a full disk.
constexpr int fullDiskCode = 13;

// The end of the name of a backup that is not whole, before ".bmk".
const QString partialSuffix = QStringLiteral("-partial");

QString partialBackupName(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + partialSuffix + QStringLiteral(".bmk");
}

QString hiddenPartName(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

enum class CopyOutcome { Written, CopyFailed, CheckFailed, ReplaceFailed };

// VACUUM INTO forces its output to the disk as the connection forces the
// company file. A copy that is removed again at once need not wait for the
// disk, so for that one statement the connection does not sync; its own
// level comes back whatever way the statement ends. (The level cannot change
// inside a transaction, where VACUUM cannot run either.)
class UnsyncedCopy {
public:
    explicit UnsyncedCopy(const Database &database)
        : db(database), level(db.scalar(QStringLiteral("PRAGMA main.synchronous")).toInt())
    {
        db.exec(QStringLiteral("PRAGMA main.synchronous = OFF"));
    }
    ~UnsyncedCopy()
    {
        try {
            db.exec(QStringLiteral("PRAGMA main.synchronous = %1").arg(level));
        } catch (const DbError &) {
            // Outside a transaction the level always changes.
        }
    }
    UnsyncedCopy(const UnsyncedCopy &) = delete;
    UnsyncedCopy &operator=(const UnsyncedCopy &) = delete;

private:
    const Database &db;
    const int level;
};

// VACUUM INTO a private temporary name beside the target, force it to the
// disk, check the copy against the live data, and only then give it the
// target's name.
// `durable` forces the copy to the disk; a copy the program removes again
// at once (the plain copy a sealed backup is made from) need not wait for it.
CopyOutcome writeVerifiedCopy(const Database &db, const QString &target, QString *problem, bool durable = true)
{
    const QFileInfo info(target);
    files::makePrivateFolder(info.absolutePath());
    // A hidden name without the ".bmk" ending, so no list ever shows a copy
    // that is still being written.
    const QString temporary = hiddenPartName(target);
    registry::removeWithSides(temporary);
    try {
        if (!files::createPrivateFile(temporary))
            throw DbError(fileWriteFailure(target));
        if (durable) {
            db.exec(QStringLiteral("VACUUM INTO ?"), {temporary});
        } else {
            const UnsyncedCopy unsynced(db);
            db.exec(QStringLiteral("VACUUM INTO ?"), {temporary});
        }
        if (durable && !files::syncFile(temporary))
            throw DbError(QStringLiteral("Копието не може да бъде записано на диска."));
    } catch (const DbError &e) {
        registry::removeWithSides(temporary);
        // The disk that filled up is the copy's, not the company's.
        const QString disk = diskFailureText(e.code, info.absolutePath());
        *problem = disk.isEmpty() ? e.message : disk;
        return CopyOutcome::CopyFailed;
    }
    const IdResult check = CompanyRegistry::verifyBackup(temporary, &db);
    if (!check.ok()) {
        registry::removeWithSides(temporary);
        // A copy cut short by a full disk reads as a damaged file.
        const QStorageInfo disk(info.absolutePath());
        if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < QFileInfo(db.path).size()) {
            *problem = diskFailureText(fullDiskCode, info.absolutePath());
            return CopyOutcome::CopyFailed;
        }
        *problem = check.error;
        return CopyOutcome::CheckFailed;
    }
    if (!files::replaceFile(temporary, target)) {
        registry::removeWithSides(temporary);
        *problem = fileWriteFailure(target);
        return CopyOutcome::ReplaceFailed;
    }
    if (durable)
        files::syncFolder(info.absolutePath());
    return CopyOutcome::Written;
}

// What SQLite said of a store or its copy at `path`, in the words the
// program uses for every file of a company, without the closing full stop
// (it ends a sentence of its caller's).
QString storeFailure(const QSqlError &error, const QString &path)
{
    QString words = fileFailureText(error.nativeErrorCode().toInt(), path, driverMessage(error));
    if (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    return words;
}

// One short connection to a store of attachment contents.
class StoreFile {
public:
    explicit StoreFile(const QString &path)
        : name(QStringLiteral("tolmo-store-copy-%1").arg(connectionCounter.fetch_add(1)))
        , path(path)
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(path);
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!conn.open())
            error = storeFailure(conn.lastError(), path);
    }
    ~StoreFile()
    {
        {
            QSqlDatabase conn = QSqlDatabase::database(name, false);
            if (conn.isValid())
                conn.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // -1 when the count cannot be read.
    qint64 blobs() const
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM blobs")) && q.next() ? q.value(0).toLongLong() : -1;
    }
    // `durable` as for the company file's copy: VACUUM INTO forces its output
    // to the disk unless the connection is told not to.
    bool copyInto(const QString &target, bool durable)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        if (!durable && !q.exec(QStringLiteral("PRAGMA synchronous = OFF"))) {
            error = storeFailure(q.lastError(), path);
            return false;
        }
        if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
            error = storeFailure(q.lastError(), path);
            return false;
        }
        q.addBindValue(target);
        if (!q.exec()) {
            const QSqlError failed = q.lastError();
            // A store that cannot be read is said with its own name, one
            // that cannot be written with the copy's: SQLite calls a damaged
            // chain of a content's pages a full disk.
            QSqlQuery check(QSqlDatabase::database(name, false));
            if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()
                || check.value(0).toString() != QLatin1String("ok")) {
                error = fileFailureText(SQLITE_CORRUPT, path, QString()).chopped(1);
                return false;
            }
            const QString disk = diskFailureText(failed.nativeErrorCode().toInt(), QFileInfo(target).absolutePath());
            error = !disk.isEmpty() ? disk.chopped(1) : storeFailure(failed, target);
            return false;
        }
        return true;
    }

    QString name;
    QString path;
    QString error;
};

// The company's attachment store copied beside a copy of the company file
// ("<copy>-files"): consistent, private, checked and renamed into place like
// the copy itself. A company without a store leaves no stale store beside
// the copy. Empty when done, else the problem.
QString copyStore(const QString &companyPath, const QString &copyPath, bool durable = true)
{
    const QString store = files::attachmentStorePath(companyPath);
    const QString target = files::attachmentStorePath(copyPath);
    if (!QFileInfo::exists(store)) {
        QFile::remove(target);
        return {};
    }
    const QString temporary = hiddenPartName(target);
    registry::removeWithSides(temporary);
    QString problem = files::storeFileProblem(store);
    if (!problem.isEmpty())
        problem = QStringLiteral("хранилището не е на програмата (%1)").arg(problem);
    if (problem.isEmpty()) {
        StoreFile source(store);
        const qint64 count = source.error.isEmpty() ? source.blobs() : -1;
        if (!source.error.isEmpty() || count < 0)
            problem = source.error.isEmpty() ? QStringLiteral("хранилището не се чете") : source.error;
        else if (!files::createPrivateFile(temporary) || !source.copyInto(temporary, durable)
                 || (durable && !files::syncFile(temporary)))
            problem = source.error.isEmpty() ? QStringLiteral("копието не може да бъде записано") : source.error;
        else if (const QString bad = copycheck::storeProblem(temporary); !bad.isEmpty())
            problem = bad;
        else if (StoreFile(temporary).blobs() != count)
            problem = QStringLiteral("копието не съдържа всички файлове");
    }
    if (problem.isEmpty() && !files::replaceFile(temporary, target))
        problem = QStringLiteral("файлът %1 не може да бъде заменен").arg(target);
    registry::removeWithSides(temporary);
    if (problem.isEmpty() && durable)
        files::syncFolder(QFileInfo(target).absolutePath());
    return problem;
}

QString storeMissingText(const QString &problem)
{
    return QStringLiteral("Копието на данните е записано, но прикачените файлове не са в него: %1.").arg(problem);
}

// The copy of a file and its attachments, without any check of rights: the

// The company a backup holds, as pruning asks for it: none for a file with
// no company table, nothing for one that does not open. Pruning asks at
// every automatic backup about every older copy, and each open reads the
// whole schema; what a file held is kept while the file stays the same
// file with the same bytes: the same inode, size and times, the change
// time included, which any write, rename or replacement moves on.
struct BackupHolder {
    bool hasCompany = false;
    copycheck::CompanyIdentity company;
};

std::optional<BackupHolder> backupHolder(const QString &path)
{
    struct Known {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        timespec changed;
        BackupHolder holder;
    };
    static QMutex mutex;
    static QHash<QString, Known> known;
    struct stat st {};
    const bool stated = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    const auto same = [&st](const Known &k) {
        return k.device == st.st_dev && k.inode == st.st_ino && k.size == st.st_size
            && k.modified.tv_sec == st.st_mtim.tv_sec && k.modified.tv_nsec == st.st_mtim.tv_nsec
            && k.changed.tv_sec == st.st_ctim.tv_sec && k.changed.tv_nsec == st.st_ctim.tv_nsec;
    };
    if (stated) {
        const QMutexLocker lock(&mutex);
        const auto found = known.constFind(path);
        if (found != known.cend() && same(*found))
            return found->holder;
    }
    BackupHolder holder;
    try {
        auto copy = Database::openReadOnly(path);
        holder.hasCompany = registry::hasCompanyTable(*copy);
        if (holder.hasCompany)
            holder.company = copycheck::companyIdentity(*copy);
    } catch (const DbError &) {
        return std::nullopt;
    }
    // Kept only when the file read is the one stated before the read.
    struct stat after {};
    if (stated && ::stat(QFile::encodeName(path).constData(), &after) == 0 && after.st_ino == st.st_ino
        && after.st_size == st.st_size && after.st_mtim.tv_sec == st.st_mtim.tv_sec
        && after.st_mtim.tv_nsec == st.st_mtim.tv_nsec && after.st_ctim.tv_sec == st.st_ctim.tv_sec
        && after.st_ctim.tv_nsec == st.st_ctim.tv_nsec) {
        const QMutexLocker lock(&mutex);
        known.insert(path, Known{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, holder});
    }
    return holder;
}

// How old a backup really is: the time in its name, unless the file on the
// disk is older than that name claims (a name dated ahead).
QDateTime provenTime(const BackupInfo &backup)
{
    const QDateTime written = QFileInfo(backup.path).lastModified();
    return written.isValid() && written < backup.time ? written : backup.time;
}

} // namespace

QString registry::soundnessProblem(const Database &db)
{
    // The full check looks every index entry up in its table; through memory
    // mapping instead of read calls it runs several times faster on a large
    // file. The connections that check are short-lived and private.
    db.exec(QStringLiteral("PRAGMA mmap_size = 1073741824"));
    const QString integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (integrity != QLatin1String("ok"))
        return QStringLiteral("файлът е повреден (%1)").arg(integrity);
    if (!registry::hasCompanyTable(db) || db.scalar(QStringLiteral("SELECT COUNT(*) FROM company")).toInt() != 1)
        return noCompanyProblem;
    return {};
}

IdResult registry::copyCompany(const Database &db, const QString &target, bool durable)
{
    QString problem;
    switch (writeVerifiedCopy(db, target, &problem, durable)) {
    case CopyOutcome::Written:
        break;
    case CopyOutcome::CheckFailed:
        return IdResult::failure(QStringLiteral("Копието не мина проверката и не е записано: %1.").arg(problem));
    case CopyOutcome::CopyFailed:
    case CopyOutcome::ReplaceFailed:
        return IdResult::failure(problem);
    }
    problem = copyStore(db.path, target, durable);
    if (!problem.isEmpty())
        return IdResult::failure(storeMissingText(problem));
    return IdResult::success();
}

QString backupPath(const QString &folder, const QString &baseName)
{
    // Joined by hand: QDir::filePath takes a name that starts with ':' for a
    // resource path and would put the backup outside the folder.
    return folder + QLatin1Char('/')
        + QStringLiteral("%1-%2.bmk").arg(baseName, QDateTime::currentDateTime().toString(stampFormat));
}

IdResult CompanyRegistry::backup(const Database &db, const QString &user, const QString &target)
{
    if (const QString refusal = registry::backupRefusal(db, user); !refusal.isEmpty())
        return IdResult::failure(refusal);
    return registry::copyCompany(db, target);
}

IdResult CompanyRegistry::transientCopy(const Database &db, const QString &user, const QString &target)
{
    if (const QString refusal = registry::backupRefusal(db, user); !refusal.isEmpty())
        return IdResult::failure(refusal);
    return registry::copyCompany(db, target, false);
}

IdResult CompanyRegistry::autoBackup(const Database &db, const QString &user, int keep) const
{
    if (const QString refusal = registry::backupRefusal(db, user); !refusal.isEmpty())
        return IdResult::failure(refusal);
    const QString target = backupPath(backupsFolder(), QFileInfo(db.path).completeBaseName());
    // The copy is made under a hidden name first: only once it is known
    // whole or partial does it take the name of its kind, so a partial copy
    // never replaces a whole one made in the same second.
    const QString staged =
        QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() + QStringLiteral(".staged");
    const QString stagedStore = files::attachmentStorePath(staged);
    const auto dropStaged = [&] {
        registry::removeWithSides(staged);
        QFile::remove(stagedStore);
    };
    dropStaged();
    QString problem;
    switch (writeVerifiedCopy(db, staged, &problem)) {
    case CopyOutcome::Written:
        break;
    case CopyOutcome::CheckFailed:
        return IdResult::failure(
            QStringLiteral("Архивът беше създаден, но не мина проверката и е изтрит: %1").arg(problem));
    case CopyOutcome::CopyFailed:
    case CopyOutcome::ReplaceFailed:
        return IdResult::failure(problem);
    }
    // A copy is whole when every attachment of the company is in its store,
    // each matching its hash. One that is not keeps the books but cannot
    // stand for the last whole one: it goes apart under a name of its own.
    QString lacking = copyStore(db.path, staged);
    if (lacking.isEmpty()) {
        try {
            auto copy = Database::openReadOnly(staged);
            lacking = copycheck::storeContentProblem(*copy, stagedStore, QString());
        } catch (const DbError &e) {
            lacking = e.message;
        }
    }
    const QString made = lacking.isEmpty() ? target : partialBackupName(target);
    const QString madeStore = files::attachmentStorePath(made);
    // The store first: a copy under its final name always has its own.
    const bool storeInPlace =
        QFileInfo::exists(stagedStore) ? files::replaceFile(stagedStore, madeStore) : (QFile::remove(madeStore) || true);
    if (!storeInPlace || !files::replaceFile(staged, made)) {
        dropStaged();
        return IdResult::failure(fileWriteFailure(made));
    }
    files::syncFolder(QFileInfo(made).absolutePath());

    // Pruning comes only after a good new copy, and never touches the copies
    // made before an upgrade. It goes by how old the copies really are, and
    // only among files that hold this company: a name dated ahead, or a
    // clock set back, must never cost the copy just made, and a stranger's
    // file that only looks like a backup is not ours to delete. Whole and
    // partial backups are rotated apart, so the newest whole ones stay
    // however many partial ones follow them.
    const QString newest = QFileInfo(made).absoluteFilePath();
    const bool newWhole = lacking.isEmpty();
    QList<QPair<QDateTime, QString>> older;
    // A company whose own identity does not read prunes nothing.
    std::optional<copycheck::CompanyIdentity> mine;
    try {
        mine = copycheck::companyIdentity(db);
    } catch (const DbError &) {
    }
    for (const BackupInfo &b : backups(db.path)) {
        if (!mine || b.schemaVersion != 0 || b.path == newest || b.whole != newWhole)
            continue;
        const std::optional<BackupHolder> holder = backupHolder(b.path);
        if (!holder || !holder->hasCompany
            || !copycheck::identityProblem(*mine, holder->company, QStringLiteral("отворената фирма")).isEmpty())
            continue;
        older.append({provenTime(b), b.path});
    }
    std::sort(older.begin(), older.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const int kept = std::max(1, keep);
    for (qsizetype i = kept - 1; i < older.size(); ++i) {
        registry::removeWithSides(older.at(i).second);
        QFile::remove(files::attachmentStorePath(older.at(i).second));
    }
    if (!lacking.isEmpty())
        return IdResult{1, QStringLiteral("Архивът е създаден, но не е пълен: %1. Пазен е отделно като %2, а "
                                          "последните пълни архиви остават.")
                               .arg(lacking, QFileInfo(made).fileName())};
    return IdResult::success(1);
}

IdResult CompanyRegistry::verifyBackup(const QString &path, const Database *live)
{
    try {
        auto copy = Database::openReadOnly(path);
        const QString problem = registry::soundnessProblem(*copy);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (live) {
            static const char *const comparisons[] = {
                "SELECT COUNT(*) FROM documents",
                "SELECT COUNT(*) FROM entries",
                "SELECT COALESCE(SUM(amount_cents), 0) FROM entries",
                "SELECT COUNT(*) FROM audit_log",
                "PRAGMA user_version",
            };
            for (const char *sql : comparisons) {
                const QString statement = QString::fromLatin1(sql);
                if (copy->scalar(statement).toLongLong() != live->scalar(statement).toLongLong())
                    return IdResult::failure(QStringLiteral("копието се различава от данните (%1)").arg(statement));
            }
        }
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<BackupInfo> CompanyRegistry::backups(const QString &companyPath) const
{
    const QString base = QFileInfo(companyPath).completeBaseName();
    const QString prefix = base + QLatin1Char('-');
    static const QRegularExpression schemaStem(QStringLiteral("^schema(\\d+)-(.+)$"));
    QList<BackupInfo> list;
    const QFileInfoList files =
        QDir(backupsFolder()).entryInfoList({QStringLiteral("*.bmk")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo &file : files) {
        const QString name = file.completeBaseName();
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        QString stem = name.mid(prefix.size());
        BackupInfo info;
        info.path = file.absoluteFilePath();
        info.size = file.size();
        if (stem.endsWith(partialSuffix)) {
            stem.chop(partialSuffix.size());
            info.whole = false;
        }
        const QRegularExpressionMatch m = schemaStem.match(stem);
        if (m.hasMatch()) {
            bool ok = false;
            const int version = m.captured(1).toInt(&ok);
            info.schemaVersion = ok ? version : 0;
            stem = m.captured(2);
        }
        // Only a stem that is exactly a time stamp: this leaves out the
        // backups of "acme-2" among those of "acme", files put here by hand
        // and the safety copies with a trailing 9.
        info.time = QDateTime::fromString(stem, stampFormat);
        if (!info.time.isValid())
            continue;
        list << info;
    }
    std::sort(list.begin(), list.end(), [](const BackupInfo &a, const BackupInfo &b) { return a.time > b.time; });
    return list;
}

QDateTime CompanyRegistry::lastBackupTime(const QString &companyPath, const QDateTime &now) const
{
    QDateTime last;
    for (const BackupInfo &b : backups(companyPath)) {
        if (b.schemaVersion != 0)
            continue;
        const QDateTime time = provenTime(b);
        // A minute of grace for the second a copy's name is rounded to.
        if (time.isValid() && time <= now.addSecs(60) && (!last.isValid() || time > last))
            last = time;
    }
    return last;
}

} // namespace tolmo

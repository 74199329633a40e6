#include "CompanyRegistry.h"

#include "data/AuditCapture.h"
#include "data/AuditLog.h"
#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "data/StopPoint.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/common/FileWriteFailure.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/company/CopyChecks.h"
#include "services/common/Identifiers.h"
#include "services/ledger/PeriodService.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <optional>

#include <sys/stat.h>

namespace tolmo {

namespace {

const QString stampFormat = QStringLiteral("yyyyMMdd-HHmmss");
const QString noCompany = QStringLiteral("Файлът не съдържа фирма.");
const QString notFound = QStringLiteral("Архивът не е намерен.");
const QString backupRight = QStringLiteral("admin.backup");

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

const QString openElsewhere = QStringLiteral("Фирмата е отворена в друга програма. Затворете я там и опитайте отново.");

// How long a restore waits for the program's own other connections to the
// file (a reading of the journal, a scan of the watched folder) to end.
constexpr int ownConnectionsWaitMs = 10000;

// Takes the company file for this connection alone until it closes: no other
// program may read or write it meanwhile. SQLite's own lock on the file is
// asked for without waiting; another program that has the file open holds
// its share of it, even while it does nothing. False when one does.
bool takeFileAlone(const Database &db)
{
    const int busyTimeout = db.scalar(QStringLiteral("PRAGMA busy_timeout")).toInt();
    db.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    db.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    bool alone = false;
    try {
        // A write transaction takes the exclusive lock, which the locking
        // mode then keeps after the transaction ends.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.exec(QStringLiteral("COMMIT"));
        alone = true;
    } catch (const DbError &) {
        db.exec(QStringLiteral("PRAGMA locking_mode = NORMAL"));
    }
    db.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeout));
    return alone;
}

void removeWithSidecars(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

// Why the rows a listing reads cannot be read from the file, or empty: each
// must come from a table, and a file of the current version must hold the
// program's own triggers, indexes and views. Anything else is somebody's
// edit, and a view in place of a table can make a read go on for ever.
QString listingProblem(const Database &db, bool current)
{
    const QStringList read = current ? QStringList{QStringLiteral("company"), QStringLiteral("documents"),
                                                   QStringLiteral("periods"), QStringLiteral("settings")}
                                     : QStringList{QStringLiteral("company")};
    for (const QString &name : read) {
        const QString type =
            db.scalar(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE"), {name}).toString();
        if (type != QLatin1String("table"))
            return QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: „%1“ не е таблица.").arg(name);
    }
    // An older file is compared whole when it is opened, against what its
    // version's migrations made; the list names only what would stall it.
    // A trigger or view of ours another tool dropped or rewrote is made
    // again by the open, and stalls nothing.
    const QString problem = current ? files::foreignProblemBeyondOwnObjects(db) : files::hiddenColumnProblem(db);
    if (!problem.isEmpty())
        return QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: %1.").arg(problem);
    return {};
}

bool hasCompanyTable(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'company'"))
               .toInt()
        == 1;
}

// The checks of a copy that stand for "a sound company file": the page
// structure and exactly one company. Empty when both hold.
QString soundnessProblem(const Database &db)
{
    // The full check looks every index entry up in its table; through memory
    // mapping instead of read calls it runs several times faster on a large
    // file. The connections that check are short-lived and private.
    db.exec(QStringLiteral("PRAGMA mmap_size = 1073741824"));
    const QString integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (integrity != QLatin1String("ok"))
        return QStringLiteral("файлът е повреден (%1)").arg(integrity);
    if (!hasCompanyTable(db) || db.scalar(QStringLiteral("SELECT COUNT(*) FROM company")).toInt() != 1)
        return QStringLiteral("файлът не съдържа фирма");
    return {};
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
    removeWithSidecars(temporary);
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
        removeWithSidecars(temporary);
        // The disk that filled up is the copy's, not the company's.
        const QString disk = diskFailureText(e.code, info.absolutePath());
        *problem = disk.isEmpty() ? e.message : disk;
        return CopyOutcome::CopyFailed;
    }
    const IdResult check = CompanyRegistry::verifyBackup(temporary, &db);
    if (!check.ok()) {
        removeWithSidecars(temporary);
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
        removeWithSidecars(temporary);
        *problem = fileWriteFailure(target);
        return CopyOutcome::ReplaceFailed;
    }
    if (durable)
        files::syncFolder(info.absolutePath());
    return CopyOutcome::Written;
}

// One short connection to a store of attachment contents.
class StoreFile {
public:
    explicit StoreFile(const QString &path)
        : name(QStringLiteral("tolmo-store-copy-%1").arg(connectionCounter.fetch_add(1)))
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(path);
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!conn.open())
            error = driverMessage(conn.lastError());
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
            error = driverMessage(q.lastError());
            return false;
        }
        if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
            error = driverMessage(q.lastError());
            return false;
        }
        q.addBindValue(target);
        if (!q.exec()) {
            const QString disk =
                diskFailureText(q.lastError().nativeErrorCode().toInt(), QFileInfo(target).absolutePath());
            error = disk.isEmpty() ? driverMessage(q.lastError()) : disk;
            return false;
        }
        return true;
    }

    QString name;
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
    removeWithSidecars(temporary);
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
    removeWithSidecars(temporary);
    if (problem.isEmpty() && durable)
        files::syncFolder(QFileInfo(target).absolutePath());
    return problem;
}

QString storeMissingText(const QString &problem)
{
    return QStringLiteral("Копието на данните е записано, но прикачените файлове не са в него: %1.").arg(problem);
}

// The copy of a file and its attachments, without any check of rights: the
// callers have checked them.
IdResult copyCompany(const Database &db, const QString &target)
{
    QString problem;
    switch (writeVerifiedCopy(db, target, &problem)) {
    case CopyOutcome::Written:
        break;
    case CopyOutcome::CheckFailed:
        return IdResult::failure(QStringLiteral("Копието не мина проверката и не е записано: %1.").arg(problem));
    case CopyOutcome::CopyFailed:
    case CopyOutcome::ReplaceFailed:
        return IdResult::failure(problem);
    }
    problem = copyStore(db.path, target);
    if (!problem.isEmpty())
        return IdResult::failure(storeMissingText(problem));
    return IdResult::success();
}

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
        holder.hasCompany = hasCompanyTable(*copy);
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

// The backup's working copy, compared with what its own version's
// migrations made before anything upgrades it: a table with a costly CHECK
// or a trigger of its own is refused here at once, and never runs in a
// migration. Empty when it may be opened; else the refusal.
QString workingCopyRefusal(const QString &working)
{
    // The header's user version, a big-endian number at offset 60: no
    // program writes a negative one, and such a file holds no company.
    QFile header(working);
    if (header.open(QIODevice::ReadOnly)) {
        const QByteArray head = header.read(64);
        if (head.size() == 64 && head.startsWith(QByteArrayLiteral("SQLite format 3"))
            && qint32(qFromBigEndian<quint32>(head.constData() + 60)) < 0)
            return QStringLiteral("Архивът не съдържа фирма.");
    }
    try {
        auto peek = Database::openReadOnly(working);
        const int version = peek->schemaVersion();
        if (version == 0 || !hasCompanyTable(*peek))
            return QStringLiteral("Архивът не съдържа фирма.");
        if (const QString problem = files::foreignSchemaProblem(*peek, version); !problem.isEmpty())
            return QStringLiteral("Архивът не мина проверката: %1.").arg(problem);
    } catch (const DbError &e) {
        return QStringLiteral("Архивът не може да бъде отворен: %1").arg(e.message);
    }
    return {};
}

} // namespace

QString backupPath(const QString &folder, const QString &baseName)
{
    // Joined by hand: QDir::filePath takes a name that starts with ':' for a
    // resource path and would put the backup outside the folder.
    return folder + QLatin1Char('/')
        + QStringLiteral("%1-%2.bmk").arg(baseName, QDateTime::currentDateTime().toString(stampFormat));
}

CompanyRegistry::CompanyRegistry(QString companiesFolder)
    : folder(std::move(companiesFolder))
{
}

QString CompanyRegistry::backupsFolder() const
{
    return QDir(folder).absoluteFilePath(QStringLiteral("backups"));
}

void CompanyRegistry::distrust(const Database &db)
{
    files::distrust(db);
}

namespace {

QFileInfoList companyFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.bmk")}, QDir::Files | QDir::Readable, QDir::Name);
}

// The name a file shows in the list of companies: the company's, else the
// file's base name (a file of no company, or one that cannot be read).
QString listedName(const QFileInfo &file)
{
    QString name;
    try {
        auto db = companyfile::open(file.absoluteFilePath(), companyfile::Use::Listing).db;
        if (db->schemaVersion() >= 1 && hasCompanyTable(*db) && listingProblem(*db, false).isEmpty())
            name = db->scalar(QStringLiteral("SELECT name FROM company WHERE id = 1")).toString();
    } catch (const DbError &) {
        name.clear();
    }
    return name.isEmpty() ? file.completeBaseName() : name;
}

QString labelOf(const QString &name, const QString &path, bool shared)
{
    return shared ? QStringLiteral("%1 · %2").arg(name, QFileInfo(path).completeBaseName()) : name;
}

} // namespace

QList<CompanyEntry> CompanyRegistry::companies() const
{
    QList<CompanyEntry> list;
    // A company whose file a cut-off restore left only under the restore's
    // own name is listed again under its own.
    companyfile::settleLostCompanies(folder);
    const QFileInfoList files = companyFiles(folder);
    const QDate today = QDate::currentDate();
    for (const QFileInfo &file : files) {
        CompanyEntry entry;
        entry.path = file.absoluteFilePath();
        try {
            // Listing never changes a file, whatever state it is in, and
            // leaves nothing beside it.
            auto db = companyfile::open(entry.path, companyfile::Use::Listing).db;
            const int version = db->schemaVersion();
            const bool current = version >= Database::latestSchemaVersion();
            if (version >= 1 && hasCompanyTable(*db)) {
                if (const QString problem = listingProblem(*db, current); !problem.isEmpty())
                    throw DbError(problem);
                if (!current) {
                    QSqlQuery q = db->exec(
                        QStringLiteral("SELECT name, COALESCE(eik, ''), accounting_basis FROM company WHERE id = 1"));
                    if (q.next()) {
                        entry.name = q.value(0).toString();
                        entry.eik = q.value(1).toString();
                        entry.basis = q.value(2).toString();
                        entry.olderSchema = true;
                    } else {
                        entry.error = noCompany;
                    }
                } else {
                    const CompanyService company(*db);
                    if (company.isInitialized()) {
                        const CompanyInfo info = company.info();
                        entry.name = info.name;
                        entry.eik = info.eik;
                        entry.basis = info.accountingBasis;
                        const Period period = PeriodService(*db, QString()).currentPeriod(today);
                        entry.period = periodLabel(period.year, period.month);
                        entry.drafts =
                            db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft'")).toInt();
                    } else {
                        entry.error = noCompany;
                    }
                }
            } else {
                entry.error = noCompany;
            }
        } catch (const DbError &e) {
            entry.error = e.message;
            entry.name.clear();
            entry.eik.clear();
            entry.basis.clear();
            entry.period.clear();
            entry.drafts = 0;
            entry.olderSchema = false;
        }
        if (entry.name.isEmpty())
            entry.name = file.completeBaseName();
        list << entry;
    }
    std::stable_sort(list.begin(), list.end(), [](const CompanyEntry &a, const CompanyEntry &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    for (CompanyEntry &entry : list) {
        const auto sameName = [&](const CompanyEntry &other) { return other.name == entry.name; };
        entry.label = labelOf(entry.name, entry.path, std::count_if(list.cbegin(), list.cend(), sameName) > 1);
    }
    return list;
}

QString CompanyRegistry::label(const QString &path, const QString &name) const
{
    // Asked on every opening: the label needs only whether another file of
    // the folder shows the same name, so only the names are read.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QString shown = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
    bool listed = false;
    bool shared = false;
    for (const QFileInfo &file : companyFiles(folder)) {
        if (file.absoluteFilePath() == wanted)
            listed = true;
        else if (!shared)
            shared = listedName(file) == shown;
    }
    return listed ? labelOf(shown, wanted, shared) : name;
}

IdResult CompanyRegistry::create(const CompanyInfo &info, int fiscalYear, const QString &userName, QString *path,
                                 const Database *current, const std::function<IdResult(const Database &)> &finish) const
{
    if (current) {
        try {
            const QString refusal = access::denied(*current, userName, QStringLiteral("admin.company"));
            if (!refusal.isEmpty())
                return IdResult::failure(refusal);
        } catch (const DbError &e) {
            return IdResult::failure(e.message);
        }
    }
    const QString invalid = CompanyAdmin::validate(info);
    if (!invalid.isEmpty())
        return IdResult::failure(invalid);
    if (fiscalYear < 2000 || fiscalYear > 2100)
        return IdResult::failure(QStringLiteral("Невалидна финансова година."));
    const QString eik = info.eik.trimmed();
    for (const CompanyEntry &entry : companies()) {
        if (!entry.eik.isEmpty() && entry.eik == eik)
            return IdResult::failure(QStringLiteral("Фирма с ЕИК %1 вече е в списъка: %2.").arg(eik, entry.name));
    }
    files::makePrivateFolder(folder);
    const QDir dir(folder);
    const QString slug = ids::slug(info.name);
    QString file = dir.absoluteFilePath(slug + QStringLiteral(".bmk"));
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = dir.absoluteFilePath(QStringLiteral("%1-%2.bmk").arg(slug, QString::number(n)));

    IdResult result;
    try {
        auto db = Database::open(file);
        CompanyInfo copy = info;
        copy.vatNumber = ids::normalizeVat(info.vatNumber);
        result = CompanyService(*db).create(copy, QStringLiteral(":/seed/chart_prototype.json"), fiscalYear, userName);
        if (result.ok() && finish)
            result = finish(*db);
    } catch (const DbError &e) {
        result = IdResult::failure(e.message);
    }
    if (!result.ok()) {
        removeWithSidecars(file);
        return IdResult::failure(result.error);
    }
    if (path)
        *path = file;
    return IdResult::success();
}

IdResult CompanyRegistry::backup(const Database &db, const QString &user, const QString &target)
{
    try {
        const QString refusal = access::denied(db, user, backupRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    return copyCompany(db, target);
}

IdResult CompanyRegistry::transientCopy(const Database &db, const QString &user, const QString &target)
{
    try {
        const QString refusal = access::denied(db, user, backupRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    QString problem;
    switch (writeVerifiedCopy(db, target, &problem, false)) {
    case CopyOutcome::Written:
        break;
    case CopyOutcome::CheckFailed:
        return IdResult::failure(QStringLiteral("Копието не мина проверката и не е записано: %1.").arg(problem));
    case CopyOutcome::CopyFailed:
    case CopyOutcome::ReplaceFailed:
        return IdResult::failure(problem);
    }
    problem = copyStore(db.path, target, false);
    if (!problem.isEmpty())
        return IdResult::failure(storeMissingText(problem));
    return IdResult::success();
}

IdResult CompanyRegistry::autoBackup(const Database &db, const QString &user, int keep) const
{
    try {
        const QString refusal = access::denied(db, user, backupRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    const QString target = backupPath(backupsFolder(), QFileInfo(db.path).completeBaseName());
    // The copy is made under a hidden name first: only once it is known
    // whole or partial does it take the name of its kind, so a partial copy
    // never replaces a whole one made in the same second.
    const QString staged =
        QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() + QStringLiteral(".staged");
    const QString stagedStore = files::attachmentStorePath(staged);
    const auto dropStaged = [&] {
        removeWithSidecars(staged);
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
        removeWithSidecars(older.at(i).second);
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
        const QString problem = soundnessProblem(*copy);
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

int CompanyRegistry::backupIntervalHours(const Database &db)
{
    bool ok = false;
    const int hours =
        db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'backup_interval_hours'")).toString().toInt(&ok);
    return ok && hours >= 0 ? hours : 4;
}

IdResult CompanyRegistry::setBackupIntervalHours(const Database &db, const QString &user, int hours)
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (hours < 0 || hours > 24)
            return IdResult::failure(QStringLiteral("Въведете от 0 до 24 часа; 0 означава архив само при затваряне."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('backup_interval_hours', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {QString::number(hours)});
        writeAudit(db, user,
                   hours == 0 ? QStringLiteral("Архивът по график е изключен")
                              : QStringLiteral("Архив по график: на всеки %1 работа")
                                    .arg(countText(hours, QStringLiteral("час"), QStringLiteral("часа"))),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult CompanyRegistry::restore(std::unique_ptr<Database> db, const QString &user, const QString &backupFile) const
{
    if (!db)
        return IdResult::failure(QStringLiteral("Няма отворена фирма."));
    try {
        const QString refusal = access::denied(*db, user, backupRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    const QFileInfo company(db->path);
    const QString companyPath = company.absoluteFilePath();
    const QString companyBase = company.completeBaseName();
    const QFileInfo backupInfo(backupFile);
    if (backupInfo.absolutePath() != QDir(backupsFolder()).absolutePath() || !backupInfo.isFile())
        return IdResult::failure(notFound);
    // Another program with the company open would go on writing into the
    // file that the restore puts aside, and lose all it writes. The file is
    // this connection's alone from here on, or the restore does not start.
    db->waitForOtherConnections(ownConnectionsWaitMs);
    try {
        if (!takeFileAlone(*db))
            return IdResult::failure(openElsewhere);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    const QString backupAbsolute = backupInfo.absoluteFilePath();
    const QString backupStore = files::attachmentStorePath(backupAbsolute);
    const bool withStore = QFileInfo::exists(backupStore);

    // 1. Everything is first done on a copy beside the company file: the
    // backup stays as it is and the company file is not touched until the
    // copy has been migrated and checked.
    const QString working = companyfile::workingCopyOfRestore(companyPath);
    const QString workingStore = files::attachmentStorePath(working);
    const auto dropWorking = [&] {
        removeWithSidecars(working);
        removeWithSidecars(workingStore);
    };
    dropWorking();
    if (!QFile::copy(backupAbsolute, working)) {
        dropWorking();
        return IdResult::failure(QStringLiteral("Архивът не може да бъде копиран."));
    }
    files::makePrivate(working);
    // The copies made before an upgrade that lie in the backups folder now:
    // one the upgrade of a refused backup makes goes again.
    const auto upgradeCopies = [&] {
        return QDir(backupsFolder())
            .entryList({companyBase + QStringLiteral("-schema*.bmk")}, QDir::Files | QDir::Hidden, QDir::Name);
    };
    const QStringList upgradeCopiesBefore = upgradeCopies();
    QString refusal = workingCopyRefusal(working);
    if (refusal.isEmpty() && withStore) {
        if (const QString bad = files::storeFileProblem(backupStore); !bad.isEmpty())
            refusal = QStringLiteral("Архивът не мина проверката: хранилището на прикачените файлове не е на "
                                     "програмата (%1).")
                          .arg(bad);
    }
    if (refusal.isEmpty()) {
        try {
            // The working copy goes the one way into a company file, its copy
            // before an upgrade among the company's own backups.
            auto copy = companyfile::open(working, companyfile::Use::Restoring, {backupsFolder(), companyBase}).db;
            if (!hasCompanyTable(*copy) || !CompanyService(*copy).isInitialized()) {
                refusal = QStringLiteral("Архивът не съдържа фирма.");
            } else {
                QString problem = soundnessProblem(*copy);
                if (problem.isEmpty())
                    problem = copycheck::schemaProblem(*copy);
                if (problem.isEmpty())
                    problem = copycheck::identityProblem(*db, *copy);
                // The backup's store takes the place of the company's, which
                // then goes: it must lack none of the backup's files that the
                // company's store holds now. A file no store holds does not
                // keep the books from coming back.
                if (problem.isEmpty() && withStore)
                    problem =
                        copycheck::storeContentProblem(*copy, backupStore, files::attachmentStorePath(companyPath));
                if (problem == QStringLiteral("файлът не съдържа фирма"))
                    refusal = QStringLiteral("Архивът не съдържа фирма.");
                else if (!problem.isEmpty())
                    refusal = QStringLiteral("Архивът не мина проверката: %1.").arg(problem);
            }
            // One self-contained file, with no write-ahead log beside it, so
            // that the rename below moves everything.
            if (refusal.isEmpty())
                copy->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        } catch (const DbError &e) {
            refusal = QStringLiteral("Архивът не може да бъде отворен: %1").arg(e.message);
        }
    }
    // The attachments of the backup, checked above, copied beside the working
    // copy. A backup without them leaves the company's store as it is: the
    // store is found by content, so the restored records find theirs there.
    if (refusal.isEmpty() && withStore) {
        if (!QFile::copy(backupStore, workingStore) || !files::syncFile(workingStore))
            refusal = QStringLiteral("Архивът не мина проверката: прикачените файлове не могат да бъдат копирани.");
        else
            files::makePrivate(workingStore);
    }
    if (!refusal.isEmpty()) {
        dropWorking();
        // The copy of a refused backup before its upgrade would lie among
        // this company's backups under its name; the backup itself is intact.
        for (const QString &made : upgradeCopies()) {
            if (!upgradeCopiesBefore.contains(made))
                QFile::remove(QDir(backupsFolder()).filePath(made));
        }
        return IdResult::failure(refusal);
    }
    files::syncFile(working);

    // 2. A safety copy of the company as it is now, with its attachments.
    QString safety = backupPath(backupsFolder(), companyBase);
    if (QFileInfo(safety).absoluteFilePath() == backupAbsolute || QFileInfo::exists(safety))
        safety.replace(QStringLiteral(".bmk"), QStringLiteral("9.bmk"));
    const IdResult safetyCopy = copyCompany(*db, safety);
    if (!safetyCopy.ok()) {
        dropWorking();
        return safetyCopy;
    }

    // 3. The company's file becomes one self-contained file, its log copied
    // into it and gone (the file is still this connection's alone), and
    // stays readable under the restore's own hidden name beside the restored
    // one until that one has opened: the company's name never points at
    // nothing, so a crash at any step leaves a company in the list, the one
    // before or the restored one. Only files of the restore's own names are
    // ever removed or renamed here and when a cut-off restore is settled.
    try {
        db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    } catch (const DbError &) {
        dropWorking();
        return IdResult::failure(QStringLiteral("Файлът на фирмата не може да бъде заменен."));
    }
    const QString old = companyfile::previousOfRestore(companyPath);
    const QString store = files::attachmentStorePath(companyPath);
    const QString oldStore = files::attachmentStorePath(old);
    removeWithSidecars(old);
    removeWithSidecars(oldStore);
    const bool storeAside = withStore && QFileInfo::exists(store);
    if (!files::keepUnder(companyPath, old) || (storeAside && !files::keepUnder(store, oldStore))) {
        removeWithSidecars(old);
        QFile::remove(oldStore);
        dropWorking();
        return IdResult::failure(QStringLiteral("Файлът на фирмата не може да бъде заменен."));
    }
    files::syncFolder(company.absolutePath());
    stopPoint("restore:previous-kept");
    const auto putStoreBack = [&] {
        if (withStore) {
            if (storeAside)
                files::replaceFile(oldStore, store);
            else
                QFile::remove(store);
        }
    };
    const auto putBack = [&] {
        removeWithSidecars(companyPath);
        files::replaceFile(old, companyPath);
        putStoreBack();
        files::syncFolder(company.absolutePath());
    };

    // 4. The checked copy (and its attachments) take the company's place,
    // each in one rename that replaces the file of that name, and the folder
    // is forced to the disk with them. The attachments come first: the
    // backup's store holds every content the company's store has that the
    // backup's files name, so the company as it was finds its files there
    // too, should the company file not follow.
    if (withStore && !files::replaceFile(workingStore, store)) {
        QFile::remove(old);
        QFile::remove(oldStore);
        dropWorking();
        return IdResult::failure(QStringLiteral("Архивът не може да бъде копиран."));
    }
    stopPoint("restore:store-replaced");
    if (!files::replaceFile(working, companyPath)) {
        putStoreBack();
        QFile::remove(old);
        dropWorking();
        return IdResult::failure(QStringLiteral("Архивът не може да бъде копиран."));
    }
    files::syncFolder(company.absolutePath());
    stopPoint("restore:company-replaced");
    // The connection held the previous file, which now lives on under the
    // restore's name only; closing it leaves no log beside either file.
    db.reset();

    // 5. The previous file goes only once the restored one opens as a sound company.
    QString reopenProblem;
    try {
        auto reopened = companyfile::open(companyPath, companyfile::Use::Restoring).db;
        reopenProblem = soundnessProblem(*reopened);
    } catch (const DbError &e) {
        reopenProblem = e.message;
    }
    if (!reopenProblem.isEmpty()) {
        putBack();
        return IdResult::failure(
            QStringLiteral("Възстановеният файл не се отваря (%1); предишният файл на фирмата е върнат.")
                .arg(reopenProblem));
    }
    removeWithSidecars(old);
    QFile::remove(oldStore);
    return IdResult::success();
}

} // namespace tolmo

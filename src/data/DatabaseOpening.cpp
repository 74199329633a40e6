// Opening a company file: the one connection that may write and upgrade it,
// the connections that only read (a listing, a viewing, a reading beside the
// window), the in-memory companies of tests, and the new company copied whole
// from the schema the migrations made.
#include "Database.h"
#include "data/DatabaseRefusals.h"
#include "data/SqlRows.h"

#include "AuditCapture.h"
#include "AuditLog.h"
#include "CompanyFiles.h"
#include "SideFileTie.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <optional>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>

namespace tolmo {

namespace {

std::atomic<int> connectionCounter{0};

QString nextConnectionName()
{
    return QStringLiteral("tolmo-%1").arg(connectionCounter.fetch_add(1));
}

// An in-memory company as the migrations and the audit capture leave it.
// Tests and fuzz targets open hundreds of them, and running every migration
// for each costs about a third of a second; later ones start as a copy of
// the first. A new company file starts as a copy of it too.
QMutex &memoryTemplateMutex()
{
    static QMutex mutex;
    return mutex;
}

QByteArray &memoryTemplate()
{
    static QByteArray image;
    return image;
}

// The build runs the migrations once and the backend carries the company
// they make, so that no process of the program, a test or a fuzz target
// runs them again for its first new company. An image of another schema
// version (a resource left from an older build) is not taken.
QByteArray builtTemplate()
{
    QFile built(QStringLiteral(":/schema/company"));
    if (!built.open(QIODevice::ReadOnly))
        return {};
    const QByteArray image = built.readAll();
    // The file header: "SQLite format 3\0", and the user version as a
    // big-endian number at offset 60.
    if (image.size() < 100 || !image.startsWith(QByteArrayLiteral("SQLite format 3")))
        return {};
    const auto byte = [&image](int at) { return quint32(quint8(image.at(at))); };
    const quint32 version = byte(60) << 24 | byte(61) << 16 | byte(62) << 8 | byte(63);
    return version == quint32(Database::latestSchemaVersion()) ? image : QByteArray();
}

QByteArray memoryTemplateImage()
{
    const QMutexLocker lock(&memoryTemplateMutex());
    static bool builtTried = false;
    if (memoryTemplate().isEmpty() && !builtTried) {
        builtTried = true;
        memoryTemplate() = builtTemplate();
    }
    return memoryTemplate();
}

bool loadMemoryTemplate(sqlite3 *connection)
{
    const QByteArray image = memoryTemplateImage();
    if (!connection || image.isEmpty())
        return false;
    auto *buffer = static_cast<unsigned char *>(sqlite3_malloc64(image.size()));
    if (!buffer)
        return false;
    std::memcpy(buffer, image.constData(), image.size());
    // On failure SQLite frees the buffer itself.
    return sqlite3_deserialize(connection, "main", buffer, image.size(), image.size(),
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
        == SQLITE_OK;
}

void keepMemoryTemplate(sqlite3 *connection)
{
    if (!connection || !memoryTemplateImage().isEmpty())
        return;
    sqlite3_int64 size = 0;
    unsigned char *data = sqlite3_serialize(connection, "main", &size, 0);
    if (!data)
        return;
    const QByteArray image(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    sqlite3_free(data);
    const QMutexLocker lock(&memoryTemplateMutex());
    if (memoryTemplate().isEmpty())
        memoryTemplate() = image;
}

// Fills the new, empty file of `connection` with the template, page by page
// in one write transaction: one sync in place of one per migration, and none
// of the migrations' work. False, with the file left empty, where there is
// no template to copy (a driver on another SQLite) or the copy fails.
bool copyMemoryTemplate(sqlite3 *connection)
{
    if (!connection)
        return false;
    if (memoryTemplateImage().isEmpty())
        static_cast<void>(Database::openInMemory()); // builds and keeps it
    sqlite3 *source = nullptr;
    bool copied = sqlite3_open_v2(":memory:", &source, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK
        && loadMemoryTemplate(source);
    if (copied) {
        sqlite3_backup *backup = sqlite3_backup_init(connection, "main", source, "main");
        copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        // Finishing an unfinished copy rolls the file back to empty.
        copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
    sqlite3_close(source);
    return copied;
}

// SQLite counts every allocation under a lock for its memory statistics,
// which nothing here reads; reading the schema on each open makes tens of
// thousands of them. Set before the library starts, so once, at the first
// connection of the process; later it is refused and changes nothing.
void configureSqlite()
{
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(configured);
}

// Before any connection: SQLite opens the journal, the log and its index
// beside the file as it opens the file, and one that is a pipe holds it for
// ever.
void refuseOddSideFiles(const QString &path)
{
    if (const QString refusal = files::sideFileRefusal(path); !refusal.isEmpty())
        throw DbError(refusal);
}

} // namespace

std::unique_ptr<Database> Database::open(const QString &filePath, const UpgradeCopyPlace &place)
{
    configureSqlite();
    refuseOddSideFiles(filePath);
    files::makePrivateFolder(QFileInfo(filePath).absolutePath());
    // Only a file made here gets the schema: an empty file found under the
    // name may be another program's, or one being written.
    const bool existed = QFileInfo::exists(filePath);
    // A new company file is private from its first byte; SQLite gives its
    // journal files the mode of the main file.
    files::createPrivateFile(filePath);

    auto db = std::make_unique<Database>(nextConnectionName(), filePath);
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db->connectionName);
    conn.setDatabaseName(filePath);
    if (!conn.open())
        throw DbError(QStringLiteral("Файлът %1 не може да бъде отворен: %2")
                          .arg(filePath, driverMessage(conn.lastError())));
    files::distrust(*db);
    // A log beside the file is read into it as the connection opens, and the
    // last connection to close copies it into the file and deletes it. A
    // file that is then refused must keep both as they were: the log is
    // copied in only once the file is taken as the program's.
    sqlite3 *linked = linkedSqliteOf(*db);
    watchWrites(*db);
    const bool logBeside = QFileInfo::exists(filePath + QLatin1String("-wal"));
    if (logBeside && linked)
        sqlite3_db_config(linked, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    const int version = db->schemaVersion();
    // No version of the program writes a negative one: such a file would
    // pass for neither new nor old and run migrations that do not exist.
    if (version < 0)
        throw DbError(notCompanyMessage(filePath));
    // A file of a newer program is refused before anything touches it: even
    // the journal-mode pragma below would rewrite its header.
    if (version > latestSchemaVersion())
        throw DbError(newerSchemaMessage(version));
    // Version 0 means a new, empty file. A database of some other program
    // also reads 0; building the schema into it would change a file that is
    // not ours.
    if (version == 0 && (existed || db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).toInt() > 0))
        throw DbError(notCompanyMessage(filePath));
    // A table whose own definition runs an expression of the file's
    // choosing (a generated column, a CHECK or DEFAULT the migrations never
    // wrote) would hold every read or save, and a trigger of somebody's
    // under any name runs on every save: such a file is refused before
    // anything reads, upgrades or writes it, an older one against what its
    // own version's migrations made.
    // A trigger or view of ours that another tool dropped or rewrote, with
    // the file otherwise the program's, is made again below from the
    // program's own SQL, with what it keeps worked out afresh.
    // The same for the derived ones an earlier build made under an earlier
    // text: the schema check leaves those to this step.
    QList<files::OwnObject> remake;
    if (version >= 1) {
        const QString changed = files::foreignSchemaProblem(*db, version);
        if (version == latestSchemaVersion()) {
            if (changed.isEmpty() || files::foreignProblemBeyondOwnObjects(*db).isEmpty())
                remake = files::changedOwnObjects(*db);
            if (!changed.isEmpty() && remake.isEmpty())
                throw DbError(foreignSchemaMessage(changed) + ownObjectsAdvice(changed));
        } else if (!changed.isEmpty()) {
            throw DbError(foreignSchemaMessage(changed) + ownObjectsAdvice(changed));
        }
    }
    if (version >= 1 && version < latestSchemaVersion())
        db->backupBeforeUpgrade(version, place);
    // A new file gets the schema the migrations would give it, copied whole;
    // the migrations below then find nothing left to do. Older files still
    // take them one by one.
    if (version == 0 && !copyMemoryTemplate(linkedSqliteOf(*db)) && db->schemaVersion() != 0)
        throw DbError(QStringLiteral("Файлът %1 не може да бъде създаден.").arg(filePath));
    // A marked file's upgrade and repairs below commit with its mark too.
    db->mark = qint32(db->scalar(QStringLiteral("PRAGMA application_id")).toLongLong());
    db->configure();
    // An upgrade makes the derived views and triggers again by their
    // current definitions, which may keep their figures otherwise than the
    // build that wrote the file (or not at all, where another tool dropped
    // one): what they keep is worked out again from the documents, in the
    // upgrade's own transaction and, as the migrations' own writes, before
    // the audit capture is made again. Cut off in between, the file stays
    // at its own version and the next open upgrades it again.
    const bool upgrading = version >= 1 && version < latestSchemaVersion();
    std::optional<Transaction> upgrade;
    if (upgrading)
        upgrade.emplace(*db);
    db->migrate();
    // And once more after the upgrade, against the current schema: the
    // file compared at its own version must come out as the program's.
    if (upgrading) {
        if (const QString changed = files::foreignSchemaProblem(*db, latestSchemaVersion()); !changed.isEmpty())
            throw DbError(foreignSchemaMessage(changed));
        // The triggers that keep the figures use the JSON functions.
        if (!files::trustOwnSchema(*db))
            throw DbError(foreignSchemaMessage(files::foreignSchemaProblem(*db, latestSchemaVersion())));
        files::rebuildKeptFigures(*db);
        upgrade->commit();
        db->exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    }
    const bool captureInPlace = audit::ensureCapture(*db);
    // Our triggers use the JSON functions, which SQLite does not let an
    // untrusted schema call; a schema that is exactly ours, the capture
    // triggers included, is trusted. The capture was just compared with
    // the program's.
    if (remake.isEmpty()) {
        files::trustOwnSchema(*db, true, captureInPlace);
    } else {
        // The objects and the figures they keep in one transaction: cut off
        // in between, the next open finds the objects still missing.
        Transaction tx(*db);
        files::remakeOwnObjects(*db, remake);
        if (!files::trustOwnSchema(*db, true, captureInPlace))
            throw DbError(foreignSchemaMessage(files::foreignSchemaProblem(*db, latestSchemaVersion())));
        files::rebuildKeptFigures(*db);
        db->remadeObjects = files::ownObjectsWords(remake);
        writeAudit(*db, QStringLiteral("Brinmark"),
                   QStringLiteral("При отваряне на файла: %1 – направени са отново от програмата, а пазените от тях "
                                  "салда и наличности са изчислени отново от документите")
                       .arg(db->remadeObjects));
        tx.commit();
    }
    // Taken as the program's: the file gets its mark, by which a journal or
    // log found beside it later is known for its own.
    files::markFile(*db);
    if (logBeside && linked)
        sqlite3_db_config(linked, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return db;
}

namespace {

// A connection that only reads, under the name SQLite is given (the path,
// or a URI with its parameters); a schema newer than ours is refused.
std::unique_ptr<Database> openReading(const QString &filePath, const QString &name, const QString &options)
{
    configureSqlite();
    refuseOddSideFiles(filePath);
    auto db = std::make_unique<Database>(nextConnectionName(), filePath);
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db->connectionName);
    conn.setDatabaseName(name);
    conn.setConnectOptions(options);
    if (!conn.open())
        throw DbError(QStringLiteral("Файлът %1 не може да бъде отворен: %2")
                          .arg(filePath, driverMessage(conn.lastError())));
    files::distrust(*db);
    const int version = db->schemaVersion();
    if (version < 0)
        throw DbError(notCompanyMessage(filePath));
    if (version > Database::latestSchemaVersion())
        throw DbError(newerSchemaMessage(version));
    return db;
}

QString immutableName(const QString &filePath)
{
    return files::asItStandsName(filePath);
}

const QString immutableOptions = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");

} // namespace

namespace {

// A listing reads a few rows of each file; a file that makes it read on and
// on (a view in place of a table, a recursive one) is stopped after a while
// instead of holding the window.
constexpr qint64 listingBudgetMs = 3000;

int stopLongListing(void *deadline)
{
    return QDateTime::currentMSecsSinceEpoch() > reinterpret_cast<qintptr>(deadline) ? 1 : 0;
}

std::unique_ptr<Database> bounded(std::unique_ptr<Database> db)
{
    if (sqlite3 *connection = linkedSqliteOf(*db)) {
        const qintptr deadline = qintptr(QDateTime::currentMSecsSinceEpoch() + listingBudgetMs);
        // Asked every hundred steps: a few steps of the file's own SQL may
        // each take long, and no value a listing reads is anywhere near a
        // few megabytes.
        sqlite3_progress_handler(connection, 100, stopLongListing, reinterpret_cast<void *>(deadline));
        sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, 8 << 20);
    }
    return db;
}

} // namespace

std::unique_ptr<Database> Database::openForListing(const QString &filePath, bool asItStands)
{
    if (!QFileInfo::exists(filePath))
        throw DbError(QStringLiteral("Файлът %1 не съществува.").arg(filePath));
    // Asked before the side files are looked for: a pipe among them answers
    // "there" and would then be opened.
    refuseOddSideFiles(filePath);
    // A read-only connection to a file in WAL mode makes the log and its
    // index beside the file and, closing as the last one, cannot remove
    // them. Every connection that has the file open keeps both there, and a
    // writer in rollback mode its journal: where none of them is beside the
    // file, nobody has it open, everything committed is in the file itself,
    // and it is read as it stands. A log that is there may hold committed
    // changes not yet copied into the file (the company open in this window
    // or in another program): it is read through the side files already
    // there. A writer that opens the file during the moment of this read
    // puts its changes into a new log, not into the file; at worst one line
    // of a list reads wrong until the next one.
    // A log without its index, or an index without its log, is what a crash
    // leaves of a file nobody has open (a connection keeps both): read
    // through them, SQLite would make the missing one beside the other
    // company's file and leave it there. Such a file is read as it stands;
    // what only its log holds shows once the program opens it.
    // A journal beside a file kept with a log is at most a leftover, or
    // another file's: read through it, SQLite would roll it into the file,
    // which a connection that only reads cannot ("attempt to write a
    // readonly database"). The file is read as it stands; the open settles
    // the journal.
    const bool log = QFileInfo::exists(filePath + QLatin1String("-wal"));
    const bool index = QFileInfo::exists(filePath + QLatin1String("-shm"));
    const bool journal = QFileInfo::exists(filePath + QLatin1String("-journal"));
    if (log && index && !journal && !asItStands)
        return bounded(openReadOnly(filePath));
    return bounded(openReading(filePath, immutableName(filePath), immutableOptions));
}

std::unique_ptr<Database> Database::openReadOnly(const QString &filePath)
{
    if (!QFileInfo::exists(filePath))
        throw DbError(QStringLiteral("Файлът %1 не съществува.").arg(filePath));

    return openReading(filePath, filePath, QStringLiteral("QSQLITE_OPEN_READONLY"));
}

std::unique_ptr<Database> Database::openReaderLike(const QString &filePath, bool asItStands)
{
    if (!asItStands)
        return openReadOnly(filePath);
    if (!QFileInfo(filePath).isFile())
        throw DbError(QStringLiteral("Файлът %1 не съществува.").arg(filePath));
    auto db = openReading(filePath, immutableName(filePath), immutableOptions);
    db->asItStands = true;
    return db;
}

bool Database::canWrite(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!info.isFile())
        return false;
    // Asked of the effective user, as the file system will answer SQLite.
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    return faccessat(AT_FDCWD, file.constData(), R_OK | W_OK, AT_EACCESS) == 0
        && faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::unique_ptr<Database> Database::openForViewing(const QString &filePath)
{
    if (!QFileInfo(filePath).isFile())
        throw DbError(QStringLiteral("Файлът %1 не съществува.").arg(filePath));
    refuseOddSideFiles(filePath);

    // A file we may not write is somebody else's, who may open it while it
    // is viewed here. A log and its index made here would be ours and stay
    // beside the file (a read-only connection never takes them away), and
    // their owner could no longer write his company through an index he
    // may not write. Where both are there, somebody has the file open and it
    // is read through them, seeing what he commits; where they are not,
    // nobody has it open and it is read as it stands.
    const bool log = QFileInfo::exists(filePath + QLatin1String("-wal"));
    const bool index = QFileInfo::exists(filePath + QLatin1String("-shm"));
    const bool throughLog = log && index && !QFileInfo::exists(filePath + QLatin1String("-journal"));
    std::unique_ptr<Database> db;
    if (throughLog) {
        try {
            db = openReadOnly(filePath);
        } catch (const DbError &) {
            // Side files we may not read, in a folder we may not write to:
            // the file is read as it stands.
        }
    }
    if (!db) {
        db = openReading(filePath, immutableName(filePath), immutableOptions);
        db->asItStands = true;
    }
    const int version = db->schemaVersion();
    if (version < 1)
        throw DbError(notCompanyMessage(filePath));
    if (version < latestSchemaVersion())
        throw DbError(QStringLiteral("Файлът е от по-стара версия на програмата и е само за четене, затова не може да "
                                     "бъде обновен. Дайте право за запис върху него и папката му."));
    if (const QString changed = files::foreignSchemaProblem(*db, version); !changed.isEmpty())
        throw DbError(foreignSchemaMessage(changed) + ownObjectsAdvice(changed));
    files::trustOwnSchema(*db);
    db->readOnly = true;
    return db;
}

namespace {

// A new, empty, untrusted connection to memory, with the pragmas of a company.
std::unique_ptr<Database> emptyInMemory()
{
    configureSqlite();
    auto db = std::make_unique<Database>(nextConnectionName(), QStringLiteral(":memory:"));
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db->connectionName);
    conn.setDatabaseName(QStringLiteral(":memory:"));
    if (!conn.open())
        throw DbError(driverMessage(conn.lastError()));
    files::distrust(*db);
    db->configure();
    return db;
}

} // namespace

std::unique_ptr<Database> Database::openInMemoryAtVersion(int version)
{
    auto db = emptyInMemory();
    db->migrateTo(version);
    return db;
}

QByteArray Database::newCompanyImage()
{
    if (memoryTemplateImage().isEmpty())
        static_cast<void>(openInMemory()); // builds and keeps it
    return memoryTemplateImage();
}

std::unique_ptr<Database> Database::openInMemory()
{
    auto db = emptyInMemory();
    sqlite3 *connection = linkedSqliteOf(*db);
    if (loadMemoryTemplate(connection)) {
        audit::ensureCapture(*db); // finds the capture in place and turns it on
    } else {
        db->migrate();
        audit::ensureCapture(*db);
        keepMemoryTemplate(connection);
    }
    // Built here and now by the migrations: the schema is ours.
    db->exec(QStringLiteral("PRAGMA trusted_schema = ON"));
    return db;
}

void Database::configure()
{
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // SQLite's own temporary files stay in memory: the statement journal of
    // one statement that writes a few hundred rows on tables with triggers
    // (a sale's stock moves, its cost lines) goes to a file past 64 KiB,
    // which costs the sale more than the rows do, and nothing of the
    // company lands in the shared temporary folder.
    exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    if (path != QLatin1String(":memory:")) {
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        exec(QStringLiteral("PRAGMA synchronous = FULL"));
    }
}

} // namespace tolmo

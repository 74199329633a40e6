#include "Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"

#include "AuditCapture.h"
#include "CompanyFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QWaitCondition>
#include <QSqlError>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <optional>
#include <unordered_map>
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

QString foreignSchemaMessage(const QString &problem)
{
    return QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: %1.").arg(problem);
}

QString notCompanyMessage(const QString &path)
{
    return QStringLiteral("Файлът %1 не е файл на фирма.").arg(path);
}

// Before any connection: SQLite opens the journal, the log and its index
// beside the file as it opens the file, and one that is a pipe holds it for
// ever.
void refuseOddSideFiles(const QString &path)
{
    if (const QString refusal = files::sideFileRefusal(path); !refusal.isEmpty())
        throw DbError(refusal);
}

QString newerSchemaMessage(int version)
{
    return QStringLiteral("Файлът е създаден с по-нова версия на програмата (схема %1).").arg(version);
}

} // namespace

DbError::DbError(const QString &text, int resultCode)
    : std::runtime_error(text.toStdString()), message(text), code(resultCode)
{
}

QString diskFailureText(int code, const QString &folder)
{
    const QString where = QDir::toNativeSeparators(folder);
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("Дискът с папката %1 е пълен. Нищо не е записано наполовина: освободете място на "
                              "диска и опитайте отново.")
            .arg(where);
    case SQLITE_IOERR:
        return QStringLiteral("Дискът с папката %1 не приема запис. Нищо не е записано наполовина: проверете диска "
                              "(свободно място, права, връзка) и опитайте отново.")
            .arg(where);
    default:
        return {};
    }
}

namespace {

// What SQLite said of a company file, in words: a full disk, or one that
// would not write, with the file's folder; a file that is damaged, whose
// schema SQLite cannot read (an index of somebody's calling what an
// untrusted schema may not), or that is no database at all, with its name.
// Anything else stays in SQLite's own words.
QString fileFailureText(int code, const QString &path, const QString &words)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return words;
    if (const QString disk = diskFailureText(code, QFileInfo(path).absolutePath()); !disk.isEmpty())
        return disk;
    const QString name = QFileInfo(path).fileName();
    switch (code & 0xff) {
    case SQLITE_CORRUPT: {
        static const QRegularExpression schema(QStringLiteral("^malformed database schema \\(([^)]*)\\)"));
        if (const QRegularExpressionMatch object = schema.match(words); object.hasMatch())
            return foreignSchemaMessage(QStringLiteral("схемата му не се чете (%1)").arg(object.captured(1)));
        return QStringLiteral("Файлът „%1“ е повреден и не може да бъде прочетен.").arg(name);
    }
    case SQLITE_NOTADB:
        return QStringLiteral("Файлът „%1“ не е файл на фирма.").arg(name);
    default:
        return words;
    }
}

DbError statementFailure(const QSqlError &error, const QString &path)
{
    const int code = error.nativeErrorCode().toInt();
    return DbError(fileFailureText(code, path, driverMessage(error)), code & 0xff);
}

} // namespace

QString driverMessage(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

namespace {

using KeptByText = std::unordered_map<QString, std::unique_ptr<KeptStatement>>;

// The kept statements of every open connection, by its name. Each inner
// map is used only by the thread of its connection.
std::unordered_map<QString, KeptByText> &keptByConnection()
{
    static std::unordered_map<QString, KeptByText> connections;
    return connections;
}

QMutex &keptConnectionsMutex()
{
    static QMutex mutex;
    return mutex;
}

// How many connections of this process have each company file open. An
// erasure waits for the others before it rewrites the file: a reader's
// snapshot keeps the old pages in the log.
struct OpenFiles {
    QMutex mutex;
    QWaitCondition closed;
    QHash<QString, int> connections;
};

OpenFiles &openFiles()
{
    static OpenFiles files;
    return files;
}

QString openFileKey(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return {};
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// What was committed stays committed: a log that cannot be emptied yet is
// tried again after the next commit, and the flag stays until it is.
void emptyOwedLog(const Database &db)
{
    try {
        // Tried without waiting: a reader elsewhere may keep the log for as
        // long as it likes, and every save would wait for it.
        db.emptyLog(false);
    } catch (const DbError &e) {
        qWarning("Emptying the log of %s failed: %s", qUtf8Printable(db.path), qUtf8Printable(e.message));
    }
}

} // namespace

Database::Database(QString name, QString filePath)
    : connectionName(std::move(name)), path(std::move(filePath)), fileKey(openFileKey(path))
{
    if (fileKey.isEmpty())
        return;
    const QMutexLocker lock(&openFiles().mutex);
    ++openFiles().connections[fileKey];
}

Database::~Database()
{
    // A log that still holds overwritten values is emptied while this
    // connection can: closing it checkpoints only when it is the last one.
    if (logOwed)
        emptyOwedLog(*this);
    // The kept statements belong to the connection and end before it.
    {
        KeptByText ending;
        {
            const QMutexLocker lock(&keptConnectionsMutex());
            const auto it = keptByConnection().find(connectionName);
            if (it != keptByConnection().end()) {
                ending = std::move(it->second);
                keptByConnection().erase(it);
            }
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    if (fileKey.isEmpty())
        return;
    const QMutexLocker lock(&openFiles().mutex);
    const auto it = openFiles().connections.find(fileKey);
    if (it != openFiles().connections.end() && --it.value() <= 0)
        openFiles().connections.erase(it);
    openFiles().closed.wakeAll();
}

bool Database::waitForOtherConnections(int msecs) const
{
    if (fileKey.isEmpty())
        return true;
    QDeadlineTimer deadline(msecs);
    const QMutexLocker lock(&openFiles().mutex);
    while (openFiles().connections.value(fileKey) > 1) {
        if (!openFiles().closed.wait(&openFiles().mutex, deadline))
            return openFiles().connections.value(fileKey) <= 1;
    }
    return true;
}

bool Database::emptyLog(bool wait) const
{
    // SQLite's busy wait is the connection's; without waiting it is turned
    // off for the checkpoint alone and put back after it.
    int busyTimeout = -1;
    if (!wait) {
        busyTimeout = scalar(QStringLiteral("PRAGMA busy_timeout")).toInt();
        exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    }
    bool answered = false;
    bool emptied = false;
    try {
        // The row is (busy, frames in the log, frames copied); a file that
        // is not in WAL mode answers busy 0 and -1 for both counts.
        QSqlQuery query = exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        answered = query.next();
        emptied = answered && query.value(0).toInt() == 0;
    } catch (const DbError &) {
        if (busyTimeout >= 0)
            exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeout));
        throw;
    }
    if (busyTimeout >= 0)
        exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeout));
    if (!answered)
        throw DbError(QStringLiteral("Дневникът на фирмения файл не отговори на опита да бъде изпразнен."));
    if (emptied)
        logOwed = false;
    return emptied;
}

const QStringList &Database::migrationResources()
{
    static const QStringList list = [] {
        static const char *const names[] = {
            "001_init", "002_reference", "003_settlements", "004_vat", "005_reports",
            "006_admin", "007_operations", "008_automation", "009_corrections", "010_legal_2026",
            "011_security", "012_administration", "013_vat_deals", "014_analytics",
            "015_cash_accounts", "016_attachments", "017_items_lines", "018_trade",
            "019_receivables", "020_currencies", "021_schedules", "022_vat2", "023_profit_tax",
            "024_forms", "025_analysis", "026_projects", "027_assets2", "028_stock2",
            "029_production", "030_payroll2", "031_declarations", "032_automation2", "033_saft",
            "034_exchange", "035_interface2", "036_privacy", "037_books", "038_speed", "039_guards",
            "040_bank",
            "041_taxes",
            "042_reports",
            "043_sales",
            "044_statement_map",
            "045_assets3",
            "046_payroll_run",
            "047_saft_schema",
            "048_fx_revaluation_runs",
            "049_assets4",
            "050_exchange_sources",
            "051_closing_entries",
            "052_commission_guard",
            "053_stock_layers",
            "054_due_dates",
            "055_entry_indexes",
            "056_stock_issue_corrections",
            "057_tax_losses_company_form",
            "058_payroll_law",
            "059_statement_map2",
            "060_received_notes",
            "061_opening_currency",
            "062_received_invoices",
            "063_vat_registration_end",
            "064_loan_accruals",
            "065_due_items",
            "066_bank_statement_ties",
            "067_interest_rules",
            "068_payroll_minimum",
            "069_loan_accrued_account",
            "070_asset_disposals",
            "071_prior_income",
            "072_draft_revisions",
            "073_settlement_payments",
            "074_ic_supply_advances",
            "075_personal_use_expense_tax",
            "076_opening_employee",
            "077_group_account_check",
            "078_posting_checks_by_key",
            "079_payroll_person",
            "080_prepaid_expenses_line",
            "081_impairment_releases",
            "082_own_transfers",
            "083_card_settlement_ties",
            "084_item_balances",
            "085_stock_layers_kept",
            "086_stock_changes_passed",
            "087_leave_provision_lines",
            "088_stock_counts",
            "089_item_balances_writers",
            "090_item_balances_columns",
            "091_sale_warehouse",
            "092_per_diem_account",
            "093_correction_result_account",
            "094_partner_balances_payables",
            "095_profit_tax_cash_flow",
            "096_issue_correction_units",
            "097_stock_open_layers",
            "098_stock_moves_document",
        };
        QStringList out;
        for (const char *name : names)
            out << QStringLiteral(":/sql/%1.sql").arg(QLatin1String(name));
        return out;
    }();
    return list;
}

int Database::latestSchemaVersion()
{
    return int(migrationResources().size());
}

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
    if (version >= 1) {
        if (const QString changed = files::foreignSchemaProblem(*db, version); !changed.isEmpty())
            throw DbError(foreignSchemaMessage(changed));
    }
    if (version >= 1 && version < latestSchemaVersion())
        db->backupBeforeUpgrade(version, place);
    // A new file gets the schema the migrations would give it, copied whole;
    // the migrations below then find nothing left to do. Older files still
    // take them one by one.
    if (version == 0 && !copyMemoryTemplate(linkedSqliteOf(*db)) && db->schemaVersion() != 0)
        throw DbError(QStringLiteral("Файлът %1 не може да бъде създаден.").arg(filePath));
    db->configure();
    db->migrate();
    // And once more after the upgrade, against the current schema: the
    // file compared at its own version must come out as the program's.
    if (version >= 1 && version < latestSchemaVersion()) {
        if (const QString changed = files::foreignSchemaProblem(*db, latestSchemaVersion()); !changed.isEmpty())
            throw DbError(foreignSchemaMessage(changed));
    }
    const bool captureInPlace = audit::ensureCapture(*db);
    // Our triggers use the JSON functions, which SQLite does not let an
    // untrusted schema call; a schema that is exactly ours, the capture
    // triggers included, is trusted. The capture was just compared with
    // the program's.
    files::trustOwnSchema(*db, true, captureInPlace);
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

// The name under which SQLite reads the file as it stands: no locks, no log
// and no side files.
QString immutableName(const QString &filePath)
{
    const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(filePath).absoluteFilePath(), "/");
    return QStringLiteral("file:%1?immutable=1").arg(QString::fromLatin1(encoded));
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

std::unique_ptr<Database> Database::openForListing(const QString &filePath)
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
    const bool log = QFileInfo::exists(filePath + QLatin1String("-wal"));
    const bool index = QFileInfo::exists(filePath + QLatin1String("-shm"));
    if ((log && index) || QFileInfo::exists(filePath + QLatin1String("-journal")))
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
    const bool throughLog = (log && index) || QFileInfo::exists(filePath + QLatin1String("-journal"));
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
        throw DbError(foreignSchemaMessage(changed));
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

int Database::schemaVersion() const
{
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void Database::backupBeforeUpgrade(int fromVersion, const UpgradeCopyPlace &place)
{
    const QFileInfo file(path);
    const QString folder = place.folder.isEmpty() ? file.absolutePath() + QStringLiteral("/backups") : place.folder;
    const QString base = place.baseName.isEmpty() ? file.completeBaseName() : place.baseName;
    try {
        backupPath = files::writeUpgradeCopy(*this, folder, base, fromVersion);
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("Файлът %1 е от по-стара версия и не е обновен, защото не може да се "
                                     "направи копие преди обновяването: %2")
                          .arg(file.fileName(), e.message));
    }
    upgradedFrom = fromVersion;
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

void Database::migrate()
{
    migrateTo(latestSchemaVersion());
}

void Database::migrateTo(int target)
{
    const int version = schemaVersion();
    if (version < 0)
        throw DbError(notCompanyMessage(path));
    if (version > latestSchemaVersion())
        throw DbError(newerSchemaMessage(version));
    const QStringList &resources = migrationResources();
    // The capture triggers call JSON functions, which an untrusted schema may
    // not; they are rebuilt for the new columns after the upgrade anyway.
    if (version < target)
        audit::dropCapture(*this);
    // One transaction per migration: a failure leaves the file at the last
    // committed version and the next open resumes there.
    for (int n = version + 1; n <= target; ++n) {
        Transaction tx(*this);
        const QString &resource = resources.at(n - 1);
        QFile file(resource);
        if (!file.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("Липсва ресурс %1").arg(resource));
        execScript(QString::fromUtf8(file.readAll()));
        exec(QStringLiteral("PRAGMA user_version = %1").arg(n));
        tx.commit();
    }
}

void Database::execScript(const QString &script) const
{
    for (const QString &statement : splitSqlScript(script)) {
        QSqlQuery query(handle());
        if (!query.exec(statement))
            throw DbError(driverMessage(query.lastError()) + QLatin1Char('\n') + statement.left(200));
    }
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(connectionName, false);
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(handle());
    // Rows are read once, front to back; a scrollable query would keep a
    // second copy of every row it has seen.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw statementFailure(query.lastError(), path);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw statementFailure(query.lastError(), path);
    return query;
}

QVariant Database::scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query = exec(sql, values);
    return query.next() ? query.value(0) : QVariant();
}

const KeptStatement &keptStatement(const Database &db, const QString &sql)
{
    KeptByText *kept = nullptr;
    {
        const QMutexLocker lock(&keptConnectionsMutex());
        kept = &keptByConnection()[db.connectionName];
    }
    auto it = kept->find(sql);
    if (it == kept->end())
        it = kept->emplace(sql, std::make_unique<KeptStatement>(db, sql)).first;
    return *it->second;
}

QVariant keptScalar(const Database &db, const QString &sql, const QVariantList &values)
{
    return keptStatement(db, sql).scalar(values);
}

void keptExec(const Database &db, const QString &sql, const QVariantList &values)
{
    keptStatement(db, sql).exec(values);
}

KeptStatement::KeptStatement(const Database &database, QString text)
    : db(database), sql(std::move(text))
{
}

KeptStatement::~KeptStatement()
{
    sqlite3_finalize(raw);
}

namespace {

// Null as the driver takes it: a null variant, or a null text, bytes or date.
bool boundAsNull(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate *>(value.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime *>(value.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime *>(value.constData())->isNull();
    default:
        return false;
    }
}

// A value bound as the driver binds it, so that a statement stores the same
// cells whichever road it takes.
int bindAsDriver(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (boundAsNull(value))
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, index, bytes->constData(), int(bytes->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    default: {
        QString text;
        if (value.typeId() == QMetaType::QDateTime)
            text = value.toDateTime().toString(Qt::ISODateWithMs);
        else if (value.typeId() == QMetaType::QTime)
            text = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        else
            text = value.toString();
        return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

// The cell as the driver reads it.
QVariant cellAsDriver(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return QVariant(QString(static_cast<const QChar *>(sqlite3_column_text16(statement, column)),
                                sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar))));
    }
}

} // namespace

sqlite3_stmt *KeptStatement::rawStatement() const
{
    if (!linkKnown) {
        connection = linkedSqliteOf(db);
        linkKnown = true;
    }
    if (!connection || raw)
        return raw;
    if (sqlite3_prepare16_v3(connection, sql.utf16(), int(sql.size() * sizeof(QChar)), SQLITE_PREPARE_PERSISTENT, &raw,
                             nullptr)
        != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(connection));
        const int code = sqlite3_errcode(connection);
        sqlite3_finalize(raw);
        raw = nullptr;
        throw DbError(fileFailureText(code, db.path, message), code & 0xff);
    }
    return raw;
}

void KeptStatement::failRaw() const
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(connection)).trimmed();
    const int code = sqlite3_errcode(connection);
    // A failed run is not trusted again: the next one prepares afresh.
    sqlite3_finalize(raw);
    raw = nullptr;
    throw DbError(fileFailureText(code, db.path, message), code & 0xff);
}

void KeptStatement::bindRaw(const QVariantList &values) const
{
    if (sqlite3_bind_parameter_count(raw) != values.size()) {
        sqlite3_finalize(raw);
        raw = nullptr;
        throw DbError(QStringLiteral("Parameter count mismatch"));
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (bindAsDriver(raw, int(i) + 1, values.at(i)) != SQLITE_OK)
            failRaw();
    }
}

bool KeptStatement::stepRaw() const
{
    const int result = sqlite3_step(raw);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        failRaw();
    return result == SQLITE_ROW;
}

QVariant KeptStatement::scalar(const QVariantList &values) const
{
    if (sqlite3_stmt *statement = rawStatement()) {
        bindRaw(values);
        const QVariant value = stepRaw() ? cellAsDriver(statement, 0) : QVariant();
        sqlite3_reset(statement);
        return value;
    }
    QSqlQuery &q = run(values);
    const QVariant value = q.next() ? q.value(0) : QVariant();
    q.finish();
    return value;
}

void KeptStatement::exec(const QVariantList &values) const
{
    if (sqlite3_stmt *statement = rawStatement()) {
        bindRaw(values);
        while (stepRaw()) {
        }
        sqlite3_reset(statement);
        return;
    }
    run(values).finish();
}

qint64 KeptStatement::insert(const QVariantList &values) const
{
    if (sqlite3_stmt *statement = rawStatement()) {
        bindRaw(values);
        while (stepRaw()) {
        }
        const qint64 id = sqlite3_last_insert_rowid(connection);
        sqlite3_reset(statement);
        return id;
    }
    QSqlQuery &q = run(values);
    const qint64 id = q.lastInsertId().toLongLong();
    q.finish();
    return id;
}

QSqlQuery &KeptStatement::run(const QVariantList &values) const
{
    if (!query) {
        auto fresh = std::make_unique<QSqlQuery>(db.handle());
        fresh->setForwardOnly(true);
        if (!fresh->prepare(sql))
            throw DbError(driverMessage(fresh->lastError()));
        query = std::move(fresh);
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        query->bindValue(int(i), values.at(i));
    if (!query->exec()) {
        const DbError failure = statementFailure(query->lastError(), db.path);
        // A failed run is not trusted again: the next one prepares afresh.
        query.reset();
        throw failure;
    }
    return *query;
}

Transaction::Transaction(const Database &database)
    : db(&database)
{
    level = ++db->depth;
    if (level == 1) {
        QSqlDatabase conn = db->handle();
        if (!conn.transaction()) {
            --db->depth;
            throw statementFailure(conn.lastError(), db->path);
        }
    } else {
        try {
            db->exec(QStringLiteral("SAVEPOINT sp%1").arg(level));
        } catch (...) {
            --db->depth;
            throw;
        }
    }
}

void Transaction::commit()
{
    if (committed)
        return;
    if (db->undoFailed)
        throw DbError(QStringLiteral("Част от действието не можа да бъде отменена. Нищо от действието не е записано."));
    if (level == 1) {
        audit::recordUnclaimed(*db);
        QSqlDatabase conn = db->handle();
        if (!conn.commit())
            throw statementFailure(conn.lastError(), db->path);
        if (db->logOwed)
            emptyOwedLog(*db);
    } else {
        db->exec(QStringLiteral("RELEASE sp%1").arg(level));
    }
    committed = true;
    --db->depth;
}

Transaction::~Transaction()
{
    if (committed)
        return;
    if (level == 1) {
        QSqlDatabase conn = db->handle();
        if (!conn.rollback()) {
            // The driver may have lost its own track of the transaction: a
            // plain ROLLBACK is tried before giving up, so that no half-done
            // work waits for the next commit on this connection.
            qCritical("Rollback of a transaction failed: %s", qUtf8Printable(driverMessage(conn.lastError())));
            QSqlQuery query(conn);
            if (!query.exec(QStringLiteral("ROLLBACK")))
                qCritical("The second rollback failed too: %s", qUtf8Printable(driverMessage(query.lastError())));
        }
        db->undoFailed = false;
    } else {
        QSqlQuery query(db->handle());
        if (!query.exec(QStringLiteral("ROLLBACK TO sp%1").arg(level))) {
            qCritical("Rollback to savepoint sp%d failed: %s", level, qUtf8Printable(driverMessage(query.lastError())));
            db->undoFailed = true;
        }
        if (!query.exec(QStringLiteral("RELEASE sp%1").arg(level))) {
            qCritical("Release of savepoint sp%d failed: %s", level, qUtf8Printable(driverMessage(query.lastError())));
            db->undoFailed = true;
        }
    }
    --db->depth;
}

QStringList splitSqlScript(const QString &script)
{
    QStringList statements;
    QString buffer;
    bool trigger = false;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1String("--")))
            continue;
        if (buffer.isEmpty())
            trigger = t.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive);
        buffer += line;
        buffer += QLatin1Char('\n');
        // A trigger body holds statements of its own, so only a line that is
        // exactly END; closes it.
        const bool ended = trigger ? t.compare(QLatin1String("END;"), Qt::CaseInsensitive) == 0
                                   : t.endsWith(QLatin1Char(';'));
        if (ended) {
            statements << buffer.trimmed();
            buffer.clear();
            trigger = false;
        }
    }
    const QString rest = buffer.trimmed();
    if (!rest.isEmpty())
        statements << rest;
    return statements;
}

QString isoDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

namespace {

char16_t isoDateUnit(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char16_t isoDateUnit(QByteArrayView text, qsizetype i)
{
    return static_cast<unsigned char>(text[i]);
}

// "yyyy-MM-dd" with its digits taken directly: every date the file holds
// has this form, and lists and reports read thousands of them. None for a
// text of another form.
template <typename Text>
std::optional<QDate> plainIsoDate(Text text)
{
    if (text.size() != 10 || isoDateUnit(text, 4) != u'-' || isoDateUnit(text, 7) != u'-')
        return std::nullopt;
    int value[8];
    for (qsizetype i = 0, k = 0; i < 10; ++i) {
        if (i == 4 || i == 7)
            continue;
        const char16_t c = isoDateUnit(text, i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value[k++] = c - u'0';
    }
    const int year = value[0] * 1000 + value[1] * 100 + value[2] * 10 + value[3];
    const int month = value[4] * 10 + value[5];
    const int day = value[6] * 10 + value[7];
    // Year 0 does not exist in the calendar: QDate(0, m, d) is invalid too.
    return QDate(year, month, day);
}

} // namespace

QDate fromIsoDate(const QString &text)
{
    if (text.size() != 10)
        return {};
    if (const std::optional<QDate> plain = plainIsoDate(QStringView(text)))
        return *plain;
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

QDate fromIsoDateBytes(QByteArrayView text)
{
    return plainIsoDate(text).value_or(QDate());
}

QString settingText(const Database &db, const QString &key)
{
    return keptScalar(db, QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key}).toString();
}

} // namespace tolmo

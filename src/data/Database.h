#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace tolmo {

// The one exception of the data layer. `message` is always a complete text
// for the user: a sentence of the program, a trigger's RAISE text or the
// SQLite driver's message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int code = 0);
    QString message;
    // SQLite's primary result code when SQLite refused (13: the disk is
    // full, 10: it would not read or write); 0 for the program's own errors.
    int code = 0;
};

// A disk that is full or will not write, said in words with the folder on
// it; empty for any other result code of SQLite.
QString diskFailureText(int code, const QString &folder);

// Where the copy of a company file before its upgrade goes: `folder` under
// `baseName`; empty parts stand for the "backups" folder beside the file and
// the file's own base name.
struct UpgradeCopyPlace {
    QString folder;
    QString baseName;
};

// One open company file. Handed out by open/openReadOnly/openInMemory and
// borrowed by every service for one call, by constant reference.
class Database {
public:
    Database(QString connectionName, QString path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Every open of a file refuses, before any connection, a side file of
    // SQLite's beside it that is not a plain file (files::sideFileProblem),
    // and a negative schema version before anything else.
    static std::unique_ptr<Database> open(const QString &path, const UpgradeCopyPlace &place = {});
    static std::unique_ptr<Database> openReadOnly(const QString &path);
    // A company file read for the list of companies: nothing is written into
    // it and nothing is left beside it. Refuses a schema newer than ours.
    // With `asItStands`, the file is read without what lies beside it.
    static std::unique_ptr<Database> openForListing(const QString &path, bool asItStands = false);
    // A company file the user may read but not change, opened to be viewed:
    // never upgraded, never written. Refuses a file of another schema.
    static std::unique_ptr<Database> openForViewing(const QString &path);
    // Another connection that only reads the file, for a reading beside the
    // window: as the file stands where `asItStands`, the way the window's
    // own connection reads it.
    static std::unique_ptr<Database> openReaderLike(const QString &path, bool asItStands);
    // Whether this process may change the file and keep its side files in
    // its folder; false for a missing file.
    static bool canWrite(const QString &path);
    static std::unique_ptr<Database> openInMemory();
    // The bytes of a new, empty company file as the migrations and the
    // audit capture make it.
    static QByteArray newCompanyImage();
    // An empty company of that older schema in memory, made by its
    // migrations: what a genuine file of that version holds.
    static std::unique_ptr<Database> openInMemoryAtVersion(int version);
    static int latestSchemaVersion();
    // Resource paths of the migrations, in order (":/sql/001_init.sql", ...).
    static const QStringList &migrationResources();

    int schemaVersion() const;
    void backupBeforeUpgrade(int fromVersion, const UpgradeCopyPlace &place = {});
    void configure();
    void migrate();
    // Runs the migrations after the file's version up to `target`.
    void migrateTo(int target);
    void execScript(const QString &script) const;
    QSqlDatabase handle() const;

    QSqlQuery exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;

    // Waits until no other connection of this process has the same file
    // open (a reading beside the window, a scan of the watched folder), at
    // most `msecs`: true when none has. Connections of other programs are
    // not seen.
    bool waitForOtherConnections(int msecs) const;
    // Some connection of this process has the file open.
    static bool openInThisProcess(const QString &path);
    // Copies the write-ahead log into the file and cuts the log to nothing.
    // False while another connection still reads from the log: SQLite then
    // answers "busy" in its row, not as an error. True for a file without
    // a log. Without `wait` a reader elsewhere is not waited for.
    bool emptyLog(bool wait = true) const;

    const QString connectionName;
    const QString path;
    QString backupPath;
    int upgradedFrom = 0;
    // Why the company's attachments cannot be used, set by the one way into
    // a company file (companyfile::open) when the store beside it is not the
    // program's; empty when they can.
    QString storeProblem;
    // The program's own triggers and views the open found missing or
    // changed and made again, in words ("липсва тригер x"); empty when none.
    QString remadeObjects;
    // Opened for viewing: SQLite refuses every write, and the window offers
    // none.
    bool readOnly = false;
    // Read as the file stands, without locks or side files (a viewed file
    // nobody has open, or one in a folder that takes none).
    bool asItStands = false;
    mutable bool captureActive = false;
    mutable int depth = 0;
    // Set when an inner transaction could not undo its own work: what it
    // left behind is mixed into the enclosing one, which must then not be
    // committed. Cleared when the outermost transaction ends.
    mutable bool undoFailed = false;
    // The log still holds values that were overwritten so that they leave
    // the file: it is emptied again after each outermost commit and before
    // the connection closes, until that succeeds.
    mutable bool logOwed = false;
    // Whether the journal's search functions are on this connection: 0 not
    // yet asked, 1 registered, -1 refused. Registering a function again
    // makes SQLite prepare every statement of the connection anew.
    mutable int searchFunctions = 0;
    // The file's mark (files::markFile), written again into page 1 by every
    // commit of this connection's, so that every transaction in its log
    // carries it; 0 for a file without one, or a connection that does not
    // write it.
    mutable qint32 mark = 0;
    // Set when a statement that writes the file (writesTheFile) runs on the
    // connection; cleared as the outermost transaction begins, so that its
    // commit knows whether to write the mark.
    mutable bool wrote = false;

private:
    // One numbered migration's statements, in order.
    void runMigration(const QString &script) const;
    // The file as the registry of this process's connections knows it;
    // empty for a database in memory.
    QString fileKey;
};

// A statement that its owner prepares once and runs again and again, one
// run at a time: the result of a run is read before the next one starts and
// is never handed on. For the writes of a long series (an import of many
// documents), where preparing the same INSERT with its audit triggers costs
// more than running it. Database::exec stays the road for everything else:
// its queries may be held and iterated side by side.
class KeptStatement {
public:
    KeptStatement(const Database &db, QString sql);
    KeptStatement(const KeptStatement &) = delete;
    KeptStatement &operator=(const KeptStatement &) = delete;

    ~KeptStatement();

    // Binds the values in order and runs; throws DbError like Database::exec.
    // The query stays valid until the next run.
    QSqlQuery &run(const QVariantList &values) const;
    // The same run ended at once: the first cell of the first row (invalid
    // when there is none), nothing, or the rowid a single INSERT gave its
    // row. Where the driver runs on the SQLite this program links, these
    // step the statement on that connection and skip the driver's binding
    // and row cache, which cost more than a small statement itself.
    QVariant scalar(const QVariantList &values) const;
    void exec(const QVariantList &values) const;
    qint64 insert(const QVariantList &values) const;
    // The statement prepared on the linked SQLite, for a reader that steps
    // it itself and resets it before it runs again; null where the driver
    // runs on another one. Throws DbError when it does not prepare.
    sqlite3_stmt *linked() const { return rawStatement(); }
    // Whether it is prepared on the linked SQLite already.
    bool prepared() const { return raw != nullptr; }

private:
    // The statement prepared on the linked SQLite, or null where the driver
    // runs on another one.
    sqlite3_stmt *rawStatement() const;
    void bindRaw(const QVariantList &values) const;
    // One step; whether it gave a row.
    bool stepRaw() const;
    [[noreturn]] void failRaw() const;

    const Database &db;
    const QString sql;
    mutable std::unique_ptr<QSqlQuery> query;
    mutable sqlite3 *connection = nullptr;
    mutable sqlite3_stmt *raw = nullptr;
    mutable bool linkKnown = false;
};

// A scoped transaction: the outermost one on a database begins a real
// transaction, deeper ones are savepoints sp2, sp3, ... Rolls back unless
// committed.
class Transaction {
public:
    explicit Transaction(const Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    int nestingLevel() const { return level; }

private:
    const Database *db;
    int level = 0;
    bool committed = false;
    bool writes = false;
};

QStringList splitSqlScript(const QString &script);

QString isoDate(const QDate &date);
QDate fromIsoDate(const QString &text);
// The same for the UTF-8 bytes of a cell read straight from SQLite: only
// "yyyy-MM-dd" itself is a date.
QDate fromIsoDateBytes(QByteArrayView text);

// The value of a key of the settings table; empty when the key is missing.
QString settingText(const Database &db, const QString &key);

// The driver's message of an error: its database text, or its full text
// when that is empty, trimmed.
QString driverMessage(const class QSqlError &error);

} // namespace tolmo

// The connection to a company file once it is open: its statements, kept or
// not, and the words for what SQLite refused; nested transactions; the
// registry of the connections each file has open; dates as the file holds
// them. Opening lives in DatabaseOpening.cpp, the migrations in
// DatabaseMigrations.cpp.
#include "Database.h"
#include "data/DatabaseRefusals.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"

#include "AuditCapture.h"
#include "SideFileTie.h"

#include <QDateTime>
#include <QDir>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QWaitCondition>
#include <QSqlError>
#include <QSqlResult>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace tolmo {

QString foreignSchemaMessage(const QString &problem)
{
    return QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: %1.").arg(problem);
}

QString ownObjectsAdvice(const QString &problem)
{
    static const QRegularExpression own(QStringLiteral("^(липсва|променен е) (тригер|изглед) "));
    if (!own.match(problem).hasMatch())
        return {};
    return QStringLiteral(" Той е на самата програма, изтрит или променен от друга програма: програмата го прави "
                          "отново сама, когато отвори файл от текущата си версия с право за запис върху него и "
                          "папката му; иначе върнете фирмата от архив („Файл › Сигурност › Архиви“).");
}

// The one sentence for a file that holds no company of the program's (an
// empty file, another program's database, bytes that are none): the open,
// the list and SQLite's own refusal say it alike.
QString notCompanyMessage(const QString &path)
{
    return QStringLiteral("Файлът „%1“ не е файл на фирма.").arg(QFileInfo(path).fileName());
}

QString newerSchemaMessage(int version)
{
    return QStringLiteral("Файлът е създаден с по-нова версия на програмата (схема %1).").arg(version);
}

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

// A rule of the file's tables that a write broke, in words: SQLite names
// the rule ("UNIQUE constraint failed: partners.eik"), the tables' own
// guards give their Bulgarian sentence through RAISE, which stays as it is.
QString constraintFailureText(const QString &words)
{
    static const QRegularExpression rule(
        QStringLiteral("^(UNIQUE|PRIMARY KEY|NOT NULL|CHECK|FOREIGN KEY) constraint failed(?::\\s*(.*))?$"));
    const QRegularExpressionMatch match = rule.match(words.trimmed());
    if (!match.hasMatch())
        return words;
    const QString kind = match.captured(1);
    const QString where = match.captured(2).trimmed();
    const QString at = where.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(where);
    QString sentence;
    if (kind == QLatin1String("UNIQUE") || kind == QLatin1String("PRIMARY KEY"))
        sentence = QStringLiteral("Записът се повтаря: такъв вече има%1.").arg(at);
    else if (kind == QLatin1String("NOT NULL"))
        sentence = QStringLiteral("Липсва задължителна стойност%1.").arg(at);
    else if (kind == QLatin1String("CHECK"))
        sentence = QStringLiteral("Стойност е извън допустимото%1.").arg(at);
    else
        sentence = QStringLiteral("Записът сочи към запис, който го няма, или към него сочат други записи.");
    return sentence + QStringLiteral(" Нищо не е записано.");
}

} // namespace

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
        return notCompanyMessage(path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Фирмата „%1“ се променя в момента от друга програма. Нищо не е записано: "
                              "опитайте отново след малко.")
            .arg(name);
    case SQLITE_CONSTRAINT:
        return constraintFailureText(words);
    case SQLITE_TOOBIG:
        return QStringLiteral("Стойност е твърде голяма, за да бъде записана във файла на фирмата. Нищо не е "
                              "записано.");
    case SQLITE_MISMATCH:
        return QStringLiteral("Стойност не е от вида, който файлът на фирмата пази на нейното място. Нищо не е "
                              "записано.");
    case SQLITE_READONLY:
        return QStringLiteral("Файлът „%1“ е само за четене: нищо не е записано. Проверете правата върху файла "
                              "и папката му.")
            .arg(name);
    case SQLITE_CANTOPEN:
        return QStringLiteral("Файлът „%1“ или файл до него не може да бъде отворен: нищо не е записано. "
                              "Проверете правата върху папката му.")
            .arg(name);
    case SQLITE_NOMEM:
        return QStringLiteral("Паметта на компютъра не стигна: нищо не е записано. Затворете други програми и "
                              "опитайте отново.");
    case SQLITE_INTERRUPT:
        return QStringLiteral("Действието е прекъснато: нищо не е записано.");
    default:
        return words;
    }
}

namespace {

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

bool Database::openInThisProcess(const QString &path)
{
    const QString key = openFileKey(path);
    if (key.isEmpty())
        return false;
    const QMutexLocker lock(&openFiles().mutex);
    return openFiles().connections.value(key) > 0;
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

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(connectionName, false);
}

namespace {

} // namespace

// Whether a statement writes the file as a change of its own: not read-only
// to SQLite, and none of a pragma (it sets the connection, or writes page 1
// itself), VACUUM (it writes every page, in no transaction), ATTACH/DETACH
// or a transaction's own statements (SQLite counts BEGIN IMMEDIATE as a
// write). ANALYZE is one, though it changes no rows.
bool writesTheFile(sqlite3_stmt *statement)
{
    if (!statement || sqlite3_stmt_readonly(statement) != 0)
        return false;
    const char *text = sqlite3_sql(statement);
    if (!text)
        return true;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    static const char *const apart[] = {"PRAGMA", "VACUUM", "BEGIN", "COMMIT", "END",
                                        "ROLLBACK", "SAVEPOINT", "RELEASE", "ATTACH", "DETACH"};
    for (const char *word : apart) {
        const size_t n = std::strlen(word);
        if (sqlite3_strnicmp(text, word, int(n)) == 0 && !std::isalpha(static_cast<unsigned char>(text[n])))
            return false;
    }
    return true;
}

namespace {

int noteWrite(unsigned type, void *context, void *statement, void *)
{
    const auto *db = static_cast<const Database *>(context);
    if (type == SQLITE_TRACE_STMT && !db->wrote && writesTheFile(static_cast<sqlite3_stmt *>(statement)))
        db->wrote = true;
    return 0;
}

} // namespace

void watchWrites(const Database &db)
{
    if (sqlite3 *linked = linkedSqliteOf(db))
        sqlite3_trace_v2(linked, SQLITE_TRACE_STMT, noteWrite, const_cast<Database *>(&db));
}

namespace {

// Whether a statement about to run would commit on its own, outside any
// transaction of the program's, and write the file: SQLite's own commit of
// it would leave page 1, and with it the file's mark, out of the log.
bool commitsAlone(const Database &db, sqlite3 *connection, sqlite3_stmt *statement)
{
    return db.mark != 0 && db.depth == 0 && connection && sqlite3_get_autocommit(connection) != 0
        && writesTheFile(statement);
}

// Runs `write` as a commit of the program's own, mark and all: every write
// of the program's reaches the file through one.
template <typename Write>
auto asOwnCommit(const Database &db, Write &&write)
{
    QSqlQuery control(db.handle());
    if (!control.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw statementFailure(control.lastError(), db.path);
    ++db.depth;
    try {
        db.wrote = false;
        auto result = write();
        if (db.wrote)
            files::stampMark(db);
        if (!control.exec(QStringLiteral("COMMIT")))
            throw statementFailure(control.lastError(), db.path);
        --db.depth;
        return result;
    } catch (...) {
        QSqlQuery(db.handle()).exec(QStringLiteral("ROLLBACK"));
        --db.depth;
        throw;
    }
}

sqlite3_stmt *statementOf(const QSqlQuery &query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

} // namespace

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
    const auto run = [&] {
        if (!query.exec())
            throw statementFailure(query.lastError(), path);
        return true;
    };
    if (mark != 0 && depth == 0 && commitsAlone(*this, linkedSqliteOf(*this), statementOf(query)))
        asOwnCommit(*this, run);
    else
        run();
    return query;
}

void Database::execScript(const QString &script) const
{
    for (const QString &statement : splitSqlScript(script)) {
        QSqlQuery query(handle());
        const auto run = [&] {
            if (!query.exec())
                throw DbError(driverMessage(query.lastError()) + QLatin1Char('\n') + statement.left(200));
            return true;
        };
        if (!query.prepare(statement))
            throw DbError(driverMessage(query.lastError()) + QLatin1Char('\n') + statement.left(200));
        if (mark != 0 && depth == 0 && commitsAlone(*this, linkedSqliteOf(*this), statementOf(query)))
            asOwnCommit(*this, run);
        else
            run();
    }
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
        if (commitsAlone(db, connection, statement))
            return asOwnCommit(db, [&] {
                bindRaw(values);
                const QVariant value = stepRaw() ? cellAsDriver(statement, 0) : QVariant();
                sqlite3_reset(statement);
                return value;
            });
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
        if (commitsAlone(db, connection, statement)) {
            asOwnCommit(db, [&] {
                bindRaw(values);
                while (stepRaw()) {
                }
                sqlite3_reset(statement);
                return true;
            });
            return;
        }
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
        if (commitsAlone(db, connection, statement))
            return asOwnCommit(db, [&] {
                bindRaw(values);
                while (stepRaw()) {
                }
                const qint64 id = sqlite3_last_insert_rowid(connection);
                sqlite3_reset(statement);
                return id;
            });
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
    const auto step = [&] {
        if (!query->exec()) {
            const DbError failure = statementFailure(query->lastError(), db.path);
            // A failed run is not trusted again: the next one prepares afresh.
            query.reset();
            throw failure;
        }
        return true;
    };
    if (db.mark != 0 && db.depth == 0 && commitsAlone(db, linkedSqliteOf(db), statementOf(*query)))
        asOwnCommit(db, step);
    else
        step();
    return *query;
}

Transaction::Transaction(const Database &database)
    : db(&database)
{
    level = ++db->depth;
    if (level == 1) {
        // A connection that may write takes the file's write lock at once:
        // whatever the transaction reads to decide its writes (the layers an
        // issue draws, the number a document takes) then stays as read until
        // it commits, and a second program waits for it instead of planning
        // from the same rows. A connection that only reads begins as SQLite
        // does by default.
        QSqlDatabase conn = db->handle();
        sqlite3 *linked = linkedSqliteOf(*db);
        const bool readOnlyFile = linked ? sqlite3_db_readonly(linked, "main") == 1
                                         : conn.connectOptions().contains(QLatin1String("READONLY"));
        writes = !db->readOnly && !db->asItStands && !readOnlyFile;
        QSqlQuery begin(conn);
        if (!(writes ? begin.exec(QStringLiteral("BEGIN IMMEDIATE")) : conn.transaction())) {
            --db->depth;
            throw statementFailure(writes ? begin.lastError() : conn.lastError(), db->path);
        }
        db->wrote = false;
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
        // A write reaches the file with page 1 and the file's mark on it,
        // rows changed or not; a transaction that only read commits nothing.
        if (writes && db->mark != 0 && (db->wrote || !linkedSqliteOf(*db)))
            files::stampMark(*db);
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

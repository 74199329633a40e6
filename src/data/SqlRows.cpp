#include "data/SqlRows.h"

#include "data/Database.h"
#include "data/DatabaseRefusals.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace tolmo {

sqlite3 *linkedSqliteOf(const Database &db)
{
    const QVariant handle = db.handle().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The driver's library and ours are the same for every connection of
    // the process: asked once, of the first connection that comes.
    static const bool sameLibrary =
        db.scalar(QStringLiteral("SELECT sqlite_version()")).toString() == QString::fromLatin1(sqlite3_libversion());
    if (!sameLibrary)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString SharedTexts::operator()(const QByteArray &raw)
{
    if (raw.isEmpty())
        return QString();
    if (raw.size() > 80)
        return QString::fromUtf8(raw);
    const auto it = known.constFind(raw);
    if (it != known.constEnd())
        return *it;
    const QString text = QString::fromUtf8(raw);
    if (known.size() < 4096)
        known.insert(QByteArray(raw.constData(), raw.size()), text);
    return text;
}

namespace {

bool isSqlRowsInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

SqlRows::SqlRows(const Database &db, const QString &sql, const QVariantList &values)
    : connection(linkedSqliteOf(db))
{
    if (!connection) {
        query = std::make_unique<QSqlQuery>(db.exec(sql, values));
        return;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        failUnbuilt();
    bind(values);
}

SqlRows::SqlRows(const KeptStatement &statementKept, const QVariantList &values)
    : statement(statementKept.linked()), kept(true)
{
    if (!statement) {
        query = std::make_unique<QSqlQuery>(statementKept.run(values));
        return;
    }
    connection = sqlite3_db_handle(statement);
    bind(values);
}

void SqlRows::bind(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else if (isSqlRowsInteger(value)) {
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        } else {
            const QByteArray bytes = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            failUnbuilt();
    }
}

// No destructor runs for a constructor that throws: the statement goes first.
namespace {

// SQLite's complaint on `connection` in the program's words for its file.
DbError failureOn(sqlite3 *connection)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(connection)).trimmed();
    const int code = sqlite3_errcode(connection);
    const char *file = sqlite3_db_filename(connection, "main");
    return DbError(fileFailureText(code, file ? QString::fromUtf8(file) : QString(), message), code & 0xff);
}

} // namespace

void SqlRows::failUnbuilt()
{
    const DbError failure = failureOn(connection);
    release();
    throw failure;
}

// A statement of its own is finalized; a kept one is reset and its values
// cleared, ready for its next run.
void SqlRows::release()
{
    if (!kept) {
        sqlite3_finalize(statement);
    } else if (statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    statement = nullptr;
}

SqlRows::~SqlRows()
{
    release();
}

bool SqlRows::queryNext()
{
    return query->next();
}

qint64 SqlRows::queryInteger(int column) const
{
    return query->value(column).toLongLong();
}

bool SqlRows::queryIsNull(int column) const
{
    return query->isNull(column);
}

QByteArray SqlRows::queryBytes(int column) const
{
    return query->value(column).toString().toUtf8();
}

void SqlRows::fail() const
{
    throw failureOn(connection);
}

} // namespace tolmo

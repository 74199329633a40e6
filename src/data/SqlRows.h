#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <sqlite3.h>

#include <memory>

class QSqlQuery;

namespace tolmo {
class Database;
class KeptStatement;

// The driver's connection when it runs on the SQLite this program links,
// else null.
sqlite3 *linkedSqliteOf(const Database &db);

// Whether a statement writes the file as a change of its own, rows or not
// (ANALYZE changes none): not a pragma, VACUUM, ATTACH/DETACH or a
// transaction's own statement.
bool writesTheFile(sqlite3_stmt *statement);
// Marks `db.wrote` whenever such a statement begins on the connection,
// whichever way it is run.
void watchWrites(const Database &db);

// Texts that repeat from row to row (account codes, partners, notes) share
// one copy. Past a few thousand distinct ones, new ones are no longer kept,
// so a year of unique notes does not grow the table.
class SharedTexts {
public:
    QString operator()(const QByteArray &raw);

private:
    QHash<QByteArray, QString> known;
};

// One SELECT read front to back, its cells as integers or UTF-8 bytes. A
// report of a busy account reads tens of thousands of rows, and the driver
// turns every cell of every row into a QVariant first; where the driver runs
// on the SQLite this program links, the statement is stepped on its own
// connection instead. Elsewhere it reads through QSqlQuery. Values bind in
// order: integers as integers, null as NULL, anything else as text. A
// failed statement throws DbError.
class SqlRows {
public:
    SqlRows(const Database &db, const QString &sql, const QVariantList &values);
    // The same through a statement kept prepared (see keptStatement), for a
    // reading that runs with every document posted: preparing it costs
    // about as much as reading a few hundred rows. The statement is reset
    // when the rows are done with.
    SqlRows(const KeptStatement &kept, const QVariantList &values);
    ~SqlRows();
    SqlRows(const SqlRows &) = delete;
    SqlRows &operator=(const SqlRows &) = delete;

    // Inline: a year's reading calls them millions of times.
    bool next()
    {
        if (query)
            return queryNext();
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    qint64 integer(int column) const
    {
        return query ? queryInteger(column) : sqlite3_column_int64(statement, column);
    }
    bool isNull(int column) const
    {
        return query ? queryIsNull(column) : sqlite3_column_type(statement, column) == SQLITE_NULL;
    }
    // Valid until the next row; empty for NULL.
    QByteArray bytes(int column) const
    {
        if (query)
            return queryBytes(column);
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return text ? QByteArray::fromRawData(text, sqlite3_column_bytes(statement, column)) : QByteArray();
    }
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }

private:
    [[noreturn]] void fail() const;
    [[noreturn]] void failUnbuilt();
    void release();
    void bind(const QVariantList &values);
    bool queryNext();
    qint64 queryInteger(int column) const;
    bool queryIsNull(int column) const;
    QByteArray queryBytes(int column) const;

    sqlite3 *connection = nullptr;
    sqlite3_stmt *statement = nullptr;
    bool kept = false; // the statement is a kept one, reset rather than finalized
    std::unique_ptr<QSqlQuery> query;
};

} // namespace tolmo

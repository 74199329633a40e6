#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class QSqlQuery;

namespace tolmo {
class Database;

// The driver's connection when it runs on the SQLite this program links,
// else null.
sqlite3 *linkedSqliteOf(const Database &db);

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
    ~SqlRows();
    SqlRows(const SqlRows &) = delete;
    SqlRows &operator=(const SqlRows &) = delete;

    bool next();
    qint64 integer(int column) const;
    // Valid until the next row; empty for NULL.
    QByteArray bytes(int column) const;
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }

private:
    [[noreturn]] void fail() const;
    [[noreturn]] void failUnbuilt();

    sqlite3 *connection = nullptr;
    sqlite3_stmt *statement = nullptr;
    std::unique_ptr<QSqlQuery> query;
};

} // namespace tolmo

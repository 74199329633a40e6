#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolmo {
class Database;

// Rows gathered in memory and written by one INSERT of many rows at a time,
//
//     INSERT INTO t (a, b, status) VALUES (?, ?, 'draft'), (?, ?, 'draft'), …
//
// with every value bound. A year read from another company writes a million
// entry lines; a statement run once per line costs several times SQLite's
// own work on the rows (a statement journal for each run of a table with
// triggers), and handing the rows over as text for SQLite to take apart
// again costs about as much. The statement for a full block of rows is
// prepared once and kept while the rows are. Integers bind as integers, a
// null text as NULL.
class BoundRows {
public:
    // `head` is the statement up to VALUES, `row` one row in parentheses
    // with a ? for each value added.
    BoundRows(QString head, QString row);
    ~BoundRows();
    BoundRows(const BoundRows &) = delete;
    BoundRows &operator=(const BoundRows &) = delete;

    void startRow() { ++count; }
    void add(qint64 value) { cells.push_back({value, integerCell}); }
    void add(const QString &text);
    void addNull() { cells.push_back({0, nullCell}); }

    int rows() const { return count; }
    // Writes the rows and starts empty again; nothing runs without rows.
    // Throws DbError.
    void write(const Database &db);

private:
    static constexpr int integerCell = -1;
    static constexpr int nullCell = -2;
    // A text is its offset in `texts` and its length in bytes.
    struct Cell {
        qint64 value;
        int size; // integerCell, nullCell, or the length of a text
    };

    QString statementText(int rowCount) const;
    void writeThroughDriver(const Database &db);
    sqlite3_stmt *prepare(sqlite3 *connection, int rowCount) const;
    void run(sqlite3 *connection, sqlite3_stmt *statement, int firstCell, int cellCount) const;

    const QString head;
    const QString row;
    int columns = 0;
    int count = 0;
    std::vector<Cell> cells;
    QByteArray texts;
    // The statement of a full block, kept for the next one.
    sqlite3 *keptConnection = nullptr;
    sqlite3_stmt *kept = nullptr;
    int keptRows = 0;
};

} // namespace tolmo

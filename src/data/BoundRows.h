#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolmo {
class Database;

// Rows gathered in memory and written by one statement,
//
//     INSERT INTO t (a, b, status) SELECT c0, c1, 'draft' FROM <the rows>
//
// that reads them straight from here. A year read from another company
// writes a million entry lines: a statement run once per line costs several
// times SQLite's own work on the rows, and so does each run of a statement
// of a few thousand rows, since every run on a table with triggers copies
// the pages it changes to a statement journal; handing the rows over as
// text for SQLite to take apart again costs about as much. Integers stay
// integers, a null text is NULL. The statement is kept prepared on the
// connection by its text (see keptStatement): preparing it compiles the
// triggers the rows fire, which costs more than writing a few hundred rows.
// Where the driver does not run on the SQLite this program links, the rows
// go through it as bound values of `INSERT … VALUES (…), (…)`.
class BoundRows {
public:
    // `head` is the statement up to its values, `row` one row in
    // parentheses with a ? for each value added: "(?, ?, 'draft')".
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

    // For the reader of the rows inside SQLite.
    struct Cell {
        qint64 value; // an integer, or a text's offset in `texts`
        int size;     // integerCell, nullCell, or the length of a text
    };
    static constexpr int integerCell = -1;
    static constexpr int nullCell = -2;
    int columnCount() const { return columns; }
    const Cell &cell(qint64 index) const { return cells[size_t(index)]; }
    const char *text(const Cell &c) const { return texts.constData() + c.value; }

private:
    QString valuesText(int rowCount) const;
    void writeThroughDriver(const Database &db);

    const QString head;
    const QString row;
    const int columns;
    int count = 0;
    std::vector<Cell> cells;
    QByteArray texts;
};

} // namespace tolmo

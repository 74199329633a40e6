#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Appends `text` to `out` as a JSON string literal in UTF-8: quotes,
// backslashes and control characters escaped, everything else as it is.
void appendJsonString(QByteArray &out, const QString &text);

// Rows gathered as the text of one JSON array of arrays and written by one
// statement that reads them all, such as
//
//     INSERT INTO t (a, b) SELECT json_extract(value, '$[0]'),
//         json_extract(value, '$[1]') FROM json_each(?)
//
// A year read from another company writes a million entry lines; a
// statement run once per line costs several times SQLite's own work on the
// rows (binding, and a statement journal for each run of a table with
// triggers), one statement per few thousand rows hardly more than that.
// Integers stay integers, a null text is NULL.
class JsonRows {
public:
    void startRow();
    void add(qint64 value);
    void add(const QString &text);
    void addNull();

    int rows() const { return count; }
    // Runs `sql` with the rows as its one value and starts empty again;
    // nothing runs without rows. Throws DbError.
    void write(const Database &db, const QString &sql);

private:
    void separate();

    QByteArray text;
    int count = 0;
    bool rowStarted = false;
};

} // namespace tolmo

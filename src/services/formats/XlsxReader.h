#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QByteArray;

namespace tolmo {

// Reads the cell texts of the first worksheet of an XLSX workbook, for the
// CSV importers and the text index of attachments. Shared and inline
// strings, cached formula results, booleans, numbers and dates (told apart
// by their number format); nothing else of the workbook.
class XlsxReader {
public:
    using Table = QList<QStringList>; // row k = sheet row k+1, cell j = column j+1

    // The table; empty with *error set when the file is not a workbook, a
    // part it needs does not parse, or its first sheet cannot be read. An
    // empty sheet gives an empty table and leaves *error alone. With `stop`,
    // the reading ends as soon as the flag turns true, with *error set to
    // stoppedText().
    static Table read(const QByteArray &bytes, QString *error = nullptr, const std::atomic<bool> *stop = nullptr);
    // The same rows handed on one at a time, never held together: a row's
    // cells stand at their columns, so that one cell far right makes a row
    // of thousands, and a table of such rows held hundreds of megabytes for
    // a workbook of some kilobytes. False, with *error set, where read()
    // gives an empty table for a refusal; the rows handed on before it are
    // the caller's to drop.
    static bool readRows(const QByteArray &bytes, const std::function<void(const QStringList &)> &take,
                         QString *error = nullptr, const std::atomic<bool> *stop = nullptr);
    static QString stoppedText();

    // What the parts a workbook is read from may inflate to in all, for an
    // archive of that many bytes: a ratio of its size, and never less than a
    // floor for the smallest workbooks. A few hundred kilobytes of DEFLATE
    // can stand for over a hundred megabytes of one-digit cells, which a
    // genuine workbook of that size never holds.
    static qint64 inflatedLimit(qint64 archiveBytes);
    static constexpr qint64 maxInflationRatio = 100;
    static constexpr qint64 minInflatedLimit = 16 * 1024 * 1024;

    // Semicolon-separated text for the CSV importers: a cell with ";", a
    // quotation mark, a tab or a line feed goes in quotation marks, its own
    // marks doubled; carriage returns go; rows joined by line feeds, no line
    // end after the last.
    static QString toCsv(const Table &table);
    // The first sheet read straight into that text, without ever holding its
    // cells as a table: each row as wide as the widest (the CSV of a
    // spreadsheet program keeps every row so) while that adds no more empty
    // cells than the rows hold, else each row up to its last cell; *rows
    // gets how many rows it has, 0 with *error set when read() would refuse
    // it.
    static QString readCsv(const QByteArray &bytes, QString *error, const std::atomic<bool> *stop, qsizetype *rows);

private:
    static bool readWorkbook(const QByteArray &bytes, QString *error, const std::atomic<bool> *stop,
                             const std::function<void(const QStringList &)> &take);
    static QString csvLine(const QStringList &row);
};

} // namespace tolmo

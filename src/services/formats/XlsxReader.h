#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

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

private:
    static Table readWorkbook(const QByteArray &bytes, QString *error, const std::atomic<bool> *stop);
};

} // namespace tolmo

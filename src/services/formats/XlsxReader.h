#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QByteArray;

namespace tolmo {

// Reads the cell texts of the first worksheet of an XLSX workbook, for the
// CSV importers and the text index of attachments. Shared and inline
// strings, cached formula results, booleans, numbers and dates (told apart
// by their number format); nothing else of the workbook.
class XlsxReader {
public:
    using Table = QList<QStringList>; // row k = sheet row k+1, cell j = column j+1

    // The table; empty with *error set when the file is not a workbook or
    // its first sheet cannot be read. An empty sheet gives an empty table
    // and leaves *error alone.
    static Table read(const QByteArray &bytes, QString *error = nullptr);

    // Semicolon-separated text for the CSV importers: ";" in a cell becomes
    // ",", line feeds become spaces, carriage returns go; no quoting, rows
    // joined by line feeds, no line end after the last.
    static QString toCsv(const Table &table);

private:
    static Table readWorkbook(const QByteArray &bytes, QString *error);
};

} // namespace tolmo

#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace tolmo {

// Writes one worksheet as a minimal XLSX workbook (Office Open XML,
// transitional): six parts packed by ZipWriter, stored uncompressed. The
// caller fills the members, then asks for the bytes; nothing is kept between
// calls.
class XlsxWriter {
public:
    struct Cell {
        QVariant value; // text, double or integer; an empty variant leaves the cell out
        bool bold = false;
        // Number format 4 (grouped thousands, two decimals); a text value is
        // then written as a number, so it must be a plain decimal ("-1234.56").
        bool numeric = false;
        // A QDate value written as a date cell: the day's serial number in
        // the format dd.mm.yyyy, so that a spreadsheet sorts and filters by
        // it. Without a valid QDate the cell is left out.
        bool date = false;
    };

    QString sheetName;
    QList<double> columnWidths; // in characters, column i+1
    QList<QList<Cell>> sheetRows; // entry i is sheet row i+1, cell j column j+1
    int frozenRows = 0; // top rows kept in view; 0 or less: no frozen pane

    // Column letters of a zero-based index: 0 A, 25 Z, 26 AA; empty below 0.
    static QString columnName(int index);

    QByteArray sheetXml() const;
    QByteArray toBytes() const;
    // Writes aside and commits, so a failed save leaves the old file intact.
    bool save(const QString &path) const;
};

} // namespace tolmo

#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
struct Money;
}

namespace tolmo::views {

struct Table;
struct Row;

// Saving any table as a file. The exporters are pure functions of the table
// and the company name the caller has: they read no database and keep no
// state. The PDF writer itself needs Qt Gui and lives with the front end
// (TablePdf.h); what it prints is decided here.

// The subtitle without the screen's hints (parts starting "щракнете" or
// "друга сметка", which tell the user where to click).
QString exportSubtitle(const QString &subtitle);

// The amount of cell `column` of the row when it is a numeric cell: in a
// right-aligned column or styled "right", starting like a number and read by
// Money::parse. Right-aligned dates, percentages and texts with units are not.
std::optional<Money> numericCell(const Table &table, const Row &row, qsizetype column);

// The proposed file name (no folder): the title, the period found in the
// subtitle, characters that no file system takes replaced by spaces, then
// "." and the extension.
QString exportFileName(const Table &table, const QString &extension);

// Semicolon-separated UTF-8 with a byte-order mark, CR LF line ends, amounts
// with a decimal comma, as Bulgarian Excel opens it.
QByteArray toCsv(const Table &table, const QString &company);
// The same in parts, for a table written to its file as its rows are read:
// the heading with the column titles, then one row at a time.
QByteArray csvHead(const Table &table, const QString &company);
QByteArray csvRow(const Table &table, const Row &row);
// Indented JSON; every cell is a string, amounts in the plain form.
QByteArray toJson(const Table &table, const QString &company);
// One worksheet; amounts are numbers with the number format.
QByteArray toXlsx(const Table &table, const QString &company);

// The page of a table PDF: landscape for more than four columns that are
// wider together than a portrait page takes.
bool tablePdfLandscape(const Table &table);
// The HTML that the table PDF lays out, on one line.
QString tablePdfHtml(const Table &table, const QString &company);

} // namespace tolmo::views

#include "views/TableExport.h"

#include "data/Money.h"
#include "services/common/CsvField.h"
#include "services/formats/XlsxWriter.h"
#include "views/Table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tolmo::views {

namespace {

const QString partSeparator = QStringLiteral(" · ");
constexpr QChar emSpace(0x2003);
constexpr QChar noBreakSpace(0x00A0);

// "Фирма · подзаглавие": the second line of every file, kept with its
// separator even when nothing follows it.
QString companyLine(const Table &table, const QString &company)
{
    return company + partSeparator + exportSubtitle(table.subtitle);
}

// A table cell in a CSV file: the indent of its level and the no-break
// spaces of amounts are the screen's, not the file's.
QString csvCell(QString text)
{
    text.remove(emSpace);
    text.replace(noBreakSpace, QLatin1Char(' '));
    return csvField(text);
}

bool isNumberStart(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2212) || c.isDigit();
}

QString cellColour(const QString &style)
{
    if (style.contains(QLatin1String("warn")))
        return QStringLiteral("color:#8a5d0c;");
    if (style.contains(QLatin1String("ok")))
        return QStringLiteral("color:#2f7a55;");
    if (style.contains(QLatin1String("muted")))
        return QStringLiteral("color:#5d6b64;");
    return {};
}

QString rowStyle(const QString &kind)
{
    if (kind == QLatin1String("total"))
        return QStringLiteral(" style=\"background:#f4f7f5; font-weight:700\"");
    if (kind == QLatin1String("section"))
        return QStringLiteral(" style=\"background:#e8f0eb; color:#1d5c45; font-weight:600\"");
    return {};
}

// The day of a cell that holds a date alone, as the screens write it
// ("05.03.2026"); invalid for any other text.
QDate dateCell(const QString &text)
{
    if (text.size() != 10 || text.at(2) != QLatin1Char('.') || text.at(5) != QLatin1Char('.'))
        return QDate();
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString exportSubtitle(const QString &subtitle)
{
    if (subtitle.isEmpty())
        return {};
    QStringList kept;
    for (const QString &part : subtitle.split(partSeparator)) {
        if (!part.startsWith(QStringLiteral("щракнете")) && !part.startsWith(QStringLiteral("друга сметка")))
            kept << part;
    }
    return kept.join(partSeparator);
}

std::optional<Money> numericCell(const Table &table, const Row &row, qsizetype column)
{
    if (column < 0 || column >= row.cells.size())
        return std::nullopt;
    const Cell &cell = row.cells.at(column);
    const bool rightColumn = column < table.columns.size() && table.columns.at(column).right;
    if (!rightColumn && !cell.style.contains(QLatin1String("right")))
        return std::nullopt;
    if (cell.text.isEmpty() || !isNumberStart(cell.text.front()))
        return std::nullopt;
    return Money::parse(cell.text);
}

QString exportFileName(const Table &table, const QString &extension)
{
    // ASCII digits only: \d would take any script's digits.
    static const QRegularExpression period(
        QStringLiteral("[0-9]{2}\\.[0-9]{2}(\\.[0-9]{4})?\u2013[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}"));
    QString name = table.title;
    const QRegularExpressionMatch found = period.match(table.subtitle);
    if (found.hasMatch())
        name += QLatin1Char(' ') + found.captured(0);
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|\u00B7");
    for (QChar &c : name) {
        if (unsafe.contains(c))
            c = QLatin1Char(' ');
    }
    return name.simplified() + QLatin1Char('.') + extension;
}

QByteArray toCsv(const Table &table, const QString &company)
{
    QByteArray bytes = csvHead(table, company);
    for (const Row &row : table.rows)
        bytes += csvRow(table, row);
    return bytes;
}

QByteArray csvHead(const Table &table, const QString &company)
{
    QStringList lines;
    lines << csvCell(table.title) << csvCell(companyLine(table, company)) << QString();
    QStringList titles;
    for (const Column &column : table.columns)
        titles << csvCell(column.title);
    lines << titles.join(QLatin1Char(';'));
    const QString text = lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QByteArray csvRow(const Table &table, const Row &row)
{
    QStringList fields;
    for (qsizetype j = 0; j < row.cells.size(); ++j) {
        const std::optional<Money> amount = numericCell(table, row, j);
        fields << (amount ? amount->toPlainString().replace(QLatin1Char('.'), QLatin1Char(','))
                          : csvCell(row.cells.at(j).text));
    }
    return (fields.join(QLatin1Char(';')) + QLatin1String("\r\n")).toUtf8();
}

QByteArray toJson(const Table &table, const QString &company)
{
    QJsonArray columns;
    for (const Column &column : table.columns)
        columns.append(column.title);
    QJsonArray rows;
    for (const Row &row : table.rows) {
        QJsonArray cells;
        for (qsizetype j = 0; j < row.cells.size(); ++j) {
            const std::optional<Money> amount = numericCell(table, row, j);
            cells.append(amount ? amount->toPlainString() : row.cells.at(j).text);
        }
        rows.append(QJsonObject{{QStringLiteral("kind"), row.kind}, {QStringLiteral("cells"), cells}});
    }
    const QJsonObject root{
        {QStringLiteral("title"), table.title},
        {QStringLiteral("subtitle"), exportSubtitle(table.subtitle)},
        {QStringLiteral("company"), company},
        {QStringLiteral("columns"), columns},
        {QStringLiteral("rows"), rows},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray toXlsx(const Table &table, const QString &company)
{
    using SheetCell = XlsxWriter::Cell;
    XlsxWriter sheet;
    sheet.sheetName = table.title;
    for (const Column &column : table.columns) {
        // Table widths are pixels, sheet widths characters; a flexible
        // column gets room for a name.
        sheet.columnWidths << (column.width < 1 ? 42.0 : std::max(column.width / 7.0, 8.0));
    }
    sheet.sheetRows << QList<SheetCell>{SheetCell{table.title, true, false}}
                    << QList<SheetCell>{SheetCell{companyLine(table, company), false, false}}
                    << QList<SheetCell>{};
    QList<SheetCell> header;
    for (const Column &column : table.columns)
        header << SheetCell{column.title, true, false};
    sheet.sheetRows << header;
    for (const Row &row : table.rows) {
        const bool plainRow = row.kind == QLatin1String("row");
        QList<SheetCell> cells;
        for (qsizetype j = 0; j < row.cells.size(); ++j) {
            const Cell &cell = row.cells.at(j);
            const bool bold = !plainRow || cell.style.contains(QLatin1String("bold"));
            if (const std::optional<Money> amount = numericCell(table, row, j))
                cells << SheetCell{amount->toPlainString(), bold, true};
            else if (const QDate day = dateCell(cell.text); day.isValid())
                cells << SheetCell{day, bold, false, true};
            else
                cells << SheetCell{QString(cell.text).remove(emSpace), bold, false};
        }
        sheet.sheetRows << cells;
    }
    sheet.frozenRows = 4;
    return sheet.toBytes();
}

bool tablePdfLandscape(const Table &table)
{
    // A flexible column is counted as a fair share of the page.
    int sum = 0;
    for (const Column &column : table.columns)
        sum += column.width < 1 ? 160 : column.width;
    return table.columns.size() > 4 && sum > 640;
}

QString tablePdfHtml(const Table &table, const QString &company)
{
    QString html = QStringLiteral(
        "<html><body style=\"font-family:'Golos Text'; font-size:8pt; color:#18241f\">"
        "<p style=\"font-size:14pt; font-weight:700; margin:0\">");
    html += table.title.toHtmlEscaped();
    html += QStringLiteral("</p><p style=\"color:#5d6b64; margin:2px 0 10px 0\">");
    html += companyLine(table, company).toHtmlEscaped();
    html += QStringLiteral("</p><table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" "
                           "style=\"border-collapse:collapse\"><tr>");
    for (const Column &column : table.columns) {
        html += QStringLiteral("<th align=\"%1\" style=\"background:#f4f7f5; color:#5d6b64; font-size:7pt; "
                               "border-bottom:1px solid #cfd8d3\">")
                    .arg(column.right ? QStringLiteral("right") : QStringLiteral("left"));
        html += column.title.toUpper().toHtmlEscaped() + QStringLiteral("</th>");
    }
    html += QStringLiteral("</tr>");
    for (const Row &row : table.rows) {
        html += QStringLiteral("<tr") + rowStyle(row.kind) + QLatin1Char('>');
        // One cell per column: a short row is padded, extra cells have no
        // column to stand in.
        for (qsizetype j = 0; j < table.columns.size(); ++j) {
            const Cell cell = j < row.cells.size() ? row.cells.at(j) : Cell{};
            const bool right = table.columns.at(j).right || cell.style.contains(QLatin1String("right"));
            QString text = cell.text.toHtmlEscaped();
            if (cell.style.contains(QLatin1String("bold")))
                text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
            html += QStringLiteral("<td align=\"%1\" style=\"%2 border-bottom:1px solid #edf1ee\">%3</td>")
                        .arg(right ? QStringLiteral("right") : QStringLiteral("left"), cellColour(cell.style), text);
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

} // namespace tolmo::views

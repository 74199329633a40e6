/*
 * Builds the XML parts of a one-sheet workbook in memory and packs them into a ZIP archive. Saving
 * runs through toBytes(), which wraps the cleaned sheet name in fixed markup, takes the sheet part
 * from sheetXml() and hands the parts to ZipWriter. The helpers append straight to one output
 * buffer, so a large sheet is built without a string per cell. Nothing here changes the caller's
 * members, so the same object gives the same parts again. The fixed parts refer to one another by
 * part name, relationship id and style index, and those must be changed together.
 */
#include "services/formats/XlsxWriter.h"

#include "services/formats/ZipWriter.h"

#include <QSaveFile>

#include <utility>

namespace tolmo {

namespace {

// Macros rather than constants, because adjacent string literals are joined at compile time and
// only literals can be spliced into the arrays below.
#define BM_DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
#define BM_OOXML "http://schemas.openxmlformats.org"
#define BM_MAIN_NS BM_OOXML "/spreadsheetml/2006/main"
#define BM_REL_NS BM_OOXML "/officeDocument/2006/relationships"
#define BM_PKG_REL_NS BM_OOXML "/package/2006/relationships"
#define BM_CT_PREFIX "application/vnd.openxmlformats-officedocument.spreadsheetml."

// The part names here must match those toBytes() gives the archive, apart from the leading slash.
// The .rels files are covered by the Default entry for their extension.
constexpr char kContentTypes[] =
    BM_DECL "<Types xmlns=\"" BM_OOXML "/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" BM_CT_PREFIX "sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" BM_CT_PREFIX "worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"" BM_CT_PREFIX "styles+xml\"/>"
    "</Types>";

constexpr char kRootRels[] =
    BM_DECL "<Relationships xmlns=\"" BM_PKG_REL_NS "\">"
    "<Relationship Id=\"rId1\" Type=\"" BM_REL_NS "/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// Targets are relative to the xl folder, so "styles.xml" means xl/styles.xml. rId1 is the id
// kWorkbookTail uses to point at the sheet.
constexpr char kWorkbookRels[] =
    BM_DECL "<Relationships xmlns=\"" BM_PKG_REL_NS "\">"
    "<Relationship Id=\"rId1\" Type=\"" BM_REL_NS "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"" BM_REL_NS "/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

// Cell format index = bold + 2 x numeric, or bold + 4 for a date.
constexpr char kStyles[] =
    BM_DECL "<styleSheet xmlns=\"" BM_MAIN_NS "\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\"/></numFmts>"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "</fonts>"
    "<fills count=\"2\">"
    "<fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "</fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"6\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// Head and tail enclose the sheet name inside a double-quoted attribute, so the name has to be
// escaped for quotation marks too.
constexpr char kWorkbookHead[] =
    BM_DECL "<workbook xmlns=\"" BM_MAIN_NS "\" xmlns:r=\"" BM_REL_NS "\"><sheets><sheet name=\"";
constexpr char kWorkbookTail[] = "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

constexpr char kSheetHead[] = BM_DECL "<worksheet xmlns=\"" BM_MAIN_NS "\">";

// Writes text as UTF-8, escaped for XML content and double-quoted
// attributes. The control characters that XML 1.0 forbids are dropped, and
// so is the carriage return, which a reader would turn into a line feed
// anyway; tab and line feed stay. Encoded straight from UTF-16, without a
// temporary per cell: a sheet has hundreds of thousands of them.
void appendEscaped(QByteArray &out, QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            switch (c) {
            case '&':
                out.append("&amp;", 5);
                break;
            case '<':
                out.append("&lt;", 4);
                break;
            case '>':
                out.append("&gt;", 4);
                break;
            case '"':
                out.append("&quot;", 6);
                break;
            default:
                if (c >= 0x20 || c == '\t' || c == '\n')
                    out.append(char(c));
                break;
            }
            continue;
        }
        // The test of p against end comes before *p is read, so a high surrogate at the very end
        // of the text falls through to the replacement character. A valid pair uses up two units.
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        else if (QChar::isSurrogate(c))
            c = 0xFFFD; // half a pair: the replacement character, as QString::toUtf8 writes
        // Six payload bits go into each continuation byte, the rest into the lead byte. The euro
        // sign, 0x20AC, takes the three-byte branch and gives E2 82 AC.
        char buf[4];
        int n;
        if (c < 0x800) {
            buf[0] = char(0xC0 | (c >> 6));
            buf[1] = char(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            buf[0] = char(0xE0 | (c >> 12));
            buf[1] = char(0x80 | ((c >> 6) & 0x3F));
            buf[2] = char(0x80 | (c & 0x3F));
            n = 3;
        } else {
            buf[0] = char(0xF0 | (c >> 18));
            buf[1] = char(0x80 | ((c >> 12) & 0x3F));
            buf[2] = char(0x80 | ((c >> 6) & 0x3F));
            buf[3] = char(0x80 | (c & 0x3F));
            n = 4;
        }
        out.append(buf, n);
    }
}

void appendNumber(QByteArray &out, qint64 n)
{
    // Filled from the back, since the digits come out lowest first. The longest value, the
    // smallest qint64, takes 20 characters with its sign.
    char buf[24];
    int i = sizeof buf;
    const bool negative = n < 0;
    // Negated as unsigned: the smallest qint64 has no positive counterpart, and negating it as
    // signed would overflow.
    quint64 u = negative ? quint64(0) - quint64(n) : quint64(n);
    // The body runs at least once, so that zero gives "0" and not an empty string.
    do {
        buf[--i] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        buf[--i] = '-';
    out.append(buf + i, qsizetype(sizeof buf) - i);
}

void appendColumnName(QByteArray &out, int index)
{
    if (index < 0)
        return;
    // Seven letters are enough for the largest int.
    char buf[8];
    int i = sizeof buf;
    // Widened before the addition, which would overflow an int at its largest value.
    qint64 n = qint64(index) + 1;
    qint64 c;
    // Column letters are base 26 without a zero digit, hence the step down by one in each round.
    // Index 27 starts with n = 28: c = 27 gives B and leaves n = 1, then c = 0 gives A and ends
    // the loop, for "AB".
    do {
        c = n - 1;
        buf[--i] = char('A' + c % 26);
        n = c / 26;
    } while (c >= 26);
    out.append(buf + i, qsizetype(sizeof buf) - i);
}

QString cleanSheetName(const QString &name)
{
    QString cleaned = name;
    for (QChar &ch : cleaned) {
        switch (ch.unicode()) {
        case '[': case ']': case ':': case '*': case '?': case '/': case '\\':
            ch = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    // Spreadsheet programs accept at most 31 characters in a sheet name. The count is taken before
    // escaping, so "&" counts as one.
    if (cleaned.size() > 31) {
        cleaned.truncate(31);
        // Do not leave half of a surrogate pair behind the cut.
        if (cleaned.back().isHighSurrogate())
            cleaned.chop(1);
    }
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("Sheet1") : cleaned;
}

} // namespace

QString XlsxWriter::columnName(int index)
{
    QByteArray out;
    appendColumnName(out, index);
    return QString::fromLatin1(out);
}

QByteArray XlsxWriter::sheetXml() const
{
    QByteArray out;
    // Only an estimate to save reallocations; the buffer still grows when rows need more.
    out.reserve(1024 + sheetRows.size() * 256);
    out.append(kSheetHead);
    // The schema fixes the order of views, columns and data, so these blocks cannot be swapped.
    // One frozen row gives ySplit 1 and A2 as the first cell that scrolls.
    if (frozenRows > 0) {
        out.append("<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"");
        appendNumber(out, frozenRows);
        out.append("\" topLeftCell=\"A");
        appendNumber(out, qint64(frozenRows) + 1);
        out.append("\" activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>");
    }
    if (!columnWidths.isEmpty()) {
        out.append("<cols>");
        for (qsizetype i = 0; i < columnWidths.size(); ++i) {
            out.append("<col min=\"");
            appendNumber(out, i + 1);
            out.append("\" max=\"");
            appendNumber(out, i + 1);
            out.append("\" width=\"");
            // QByteArray::number ignores the locale, so the decimal separator stays a point, as
            // XML numbers require.
            out.append(QByteArray::number(columnWidths.at(i), 'f', 1));
            out.append("\" customWidth=\"1\"/>");
        }
        out.append("</cols>");
    }
    out.append("<sheetData>");
    for (qsizetype n = 0; n < sheetRows.size(); ++n) {
        const QList<Cell> &row = sheetRows.at(n);
        // Numbered by position, and an empty row is still written.
        out.append("<row r=\"");
        appendNumber(out, n + 1);
        out.append("\">");
        for (qsizetype j = 0; j < row.size(); ++j) {
            const Cell &cell = row.at(j);
            const QVariant &value = cell.value;
            // A skipped cell does not shift its neighbours, since each written cell names its own
            // place: j = 2 in the third row is C3.
            if (!value.isValid())
                continue;
            const int type = value.typeId();
            // Points into the variant to avoid a copy per cell; null means the value is not a
            // QString.
            const QString *text = type == QMetaType::QString ? static_cast<const QString *>(value.constData()) : nullptr;
            if (text && text->isEmpty())
                continue;
            if (cell.date && (type != QMetaType::QDate || !value.toDate().isValid()))
                continue;
            // The result indexes cellXfs in kStyles, which has six entries. Date takes precedence
            // over numeric: with both set and bold, the index is 5, where adding up all three
            // would give 7, past the end.
            const int style = (cell.bold ? 1 : 0) + (cell.date ? 4 : cell.numeric ? 2 : 0);
            out.append("<c r=\"");
            appendColumnName(out, int(j));
            appendNumber(out, n + 1);
            out.append('"');
            const bool inlineText = text && !cell.numeric;
            if (inlineText)
                out.append(" t=\"inlineStr\"");
            // Style 0 is the default when the attribute is absent, so plain cells leave it out.
            if (style > 0) {
                out.append(" s=\"");
                appendNumber(out, style);
                out.append('"');
            }
            if (inlineText) {
                // Without xml:space, a reader may drop spaces at the start or end of the text.
                out.append("><is><t xml:space=\"preserve\">");
                appendEscaped(out, *text);
                out.append("</t></is></c>");
                continue;
            }
            // With no t attribute the value is read as a number. A date is one too: 01.01.2024 is
            // written as 45292, and the cell's style makes it show as a day.
            out.append("><v>");
            // Day 0 of the 1900 date system is 30.12.1899 as spreadsheets
            // count it, past their 29.02.1900 that never was.
            if (cell.date)
                appendNumber(out, int(QDate(1899, 12, 30).daysTo(value.toDate())));
            else if (type == QMetaType::Double || type == QMetaType::Float)
                out.append(QByteArray::number(value.toDouble(), 'f', 2));
            else
                // Callers put plain decimals here; escaping leaves those as
                // they are and keeps the part well-formed if one ever is not.
                appendEscaped(out, text ? *text : value.toString());
            out.append("</v></c>");
        }
        out.append("</row>");
    }
    out.append("</sheetData></worksheet>");
    return out;
}

QByteArray XlsxWriter::toBytes() const
{
    QByteArray workbook(kWorkbookHead);
    appendEscaped(workbook, cleanSheetName(sheetName));
    workbook.append(kWorkbookTail);

    ZipWriter zip;
    // fromRawData wraps the constant without copying, which holds because the arrays live as long
    // as the program. The 1 taken off sizeof is the terminating null, which must not end up in the
    // part.
    zip.add(QStringLiteral("[Content_Types].xml"), QByteArray::fromRawData(kContentTypes, sizeof kContentTypes - 1));
    zip.add(QStringLiteral("_rels/.rels"), QByteArray::fromRawData(kRootRels, sizeof kRootRels - 1));
    zip.add(QStringLiteral("xl/workbook.xml"), workbook);
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            QByteArray::fromRawData(kWorkbookRels, sizeof kWorkbookRels - 1));
    zip.add(QStringLiteral("xl/styles.xml"), QByteArray::fromRawData(kStyles, sizeof kStyles - 1));
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml());
    return std::move(zip).finish();
}

bool XlsxWriter::save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Built after the file has opened, so an unwritable path fails before the work is done.
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The target is replaced only here, so the result of commit() decides whether the save
    // succeeded.
    return file.commit();
}

} // namespace tolmo

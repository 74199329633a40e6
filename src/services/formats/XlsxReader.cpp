#include "services/formats/XlsxReader.h"

#include "services/common/OutsideXml.h"
#include "services/formats/ZipReader.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <utility>

namespace tolmo {

namespace {

// A sheet of Excel's has rows 1 to 1 048 576 and columns A to XFD; a row or
// a cell past them is no sheet's, and is refused rather than put elsewhere.
// Rows only go forward, so filling the rows skipped up to a row's number
// makes at most that many empty rows.
constexpr qint64 kMaxRows = 1048576;
constexpr int kMaxColumns = 16384; // XFD
// A few kilobytes of compressed XML can name cells far to the right on every
// row; without a bound on the cells a small file could ask for gigabytes.
constexpr qint64 kMaxCells = 10000000;
// A shared string is written once and may be used by every cell: a few
// hundred kilobytes of compressed XML can stand for gigabytes of text. The
// text a workbook gives (strings and cells together) stops here, and so do
// the parts it is read from.
constexpr qint64 kMaxWorkbookText = 64 * 1024 * 1024;
constexpr qint64 kMaxWorkbookPart = 2 * kMaxWorkbookText;

// A part that does not parse is no part of a workbook: reading on past its
// error would take a damaged or hostile part as empty without a word.
QString partRefusal(const QString &part, const QXmlStreamReader &xml)
{
    return QStringLiteral("Частта „%1“ на работната книга не може да бъде прочетена: %2").arg(part, xml.errorString());
}

QString tooManyCellsText()
{
    return QStringLiteral("Листът е твърде голям: повече от 10 000 000 клетки.");
}

QString workbookTextRefusal()
{
    return QStringLiteral("Работната книга съдържа повече от 64 MB текст и не може да бъде прочетена. "
                          "Запишете само нужния лист или го запишете като CSV.");
}

// A part's size as the archive's directory declares it; the reader checks
// the decoded bytes against it, so a part cannot grow past it.
bool workbookPartFits(const ZipReader &zip, const QString &name)
{
    const auto it = zip.entries().constFind(name);
    return it == zip.entries().constEnd() || qint64(it->size) <= kMaxWorkbookPart;
}

// Joins the t elements inside the current string element (si or is),
// leaving out the phonetic runs (rPh). Stops at the end of the element that
// was open when called, or at the end of the part.
QString stringItem(QXmlStreamReader &xml, qint64 *textLeft)
{
    QString result;
    int depth = 1;
    int phonetic = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == u"rPh") {
                ++phonetic;
            } else if (xml.name() == u"t" && phonetic == 0) {
                const QString run = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth; // readElementText consumed the end element
                *textLeft -= run.size();
                if (*textLeft < 0)
                    return QString();
                result += run;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (--depth == 0)
                break;
            if (xml.name() == u"rPh" && phonetic > 0)
                --phonetic;
        }
    }
    return result;
}

// The shared strings, counted against *textLeft; it goes below 0 when they
// hold more text than a workbook may give.
QStringList sharedStrings(const ZipReader &zip, qint64 *textLeft, QString *refusal)
{
    QStringList strings;
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    if (!zip.contains(part))
        return strings;
    QXmlStreamReader xml(zip.file(part));
    outsidexml::guard(xml);
    while (!xml.atEnd() && *textLeft >= 0) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            strings.append(stringItem(xml, textLeft));
    }
    if (xml.hasError() && *textLeft >= 0)
        *refusal = partRefusal(part, xml);
    return strings;
}

// Drops [...] sections and "..." literals, and a stray "]", then lower-cases.
QString cleanFormatCode(const QString &code)
{
    QString cleaned;
    bool inBrackets = false;
    bool inQuotes = false;
    for (const QChar ch : code) {
        if (inBrackets) {
            if (ch == u']')
                inBrackets = false;
        } else if (inQuotes) {
            if (ch == u'"')
                inQuotes = false;
        } else if (ch == u'[') {
            inBrackets = true;
        } else if (ch == u'"') {
            inQuotes = true;
        } else if (ch != u']') {
            cleaned.append(ch);
        }
    }
    return cleaned.toLower();
}

bool isDateFormat(int id, const QHash<int, QString> &custom)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47))
        return true;
    const auto it = custom.constFind(id);
    if (it == custom.constEnd())
        return false;
    const QString cleaned = cleanFormatCode(it.value());
    if (cleaned.contains(u'y') || cleaned.contains(u'd'))
        return true;
    return cleaned.contains(u'm') && !cleaned.contains(u'0') && !cleaned.contains(u'#');
}

int intOrZero(QStringView s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

QList<bool> dateFlags(const ZipReader &zip, QString *refusal)
{
    QList<bool> flags;
    const QString part = QStringLiteral("xl/styles.xml");
    if (!zip.contains(part))
        return flags;
    QHash<int, QString> custom;
    QList<int> formats;
    bool inCellXfs = false;
    QXmlStreamReader xml(zip.file(part));
    outsidexml::guard(xml);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"numFmt") {
                const QXmlStreamAttributes a = xml.attributes();
                custom.insert(intOrZero(a.value(QLatin1String("numFmtId"))), a.value(QLatin1String("formatCode")).toString());
            } else if (name == u"cellXfs") {
                inCellXfs = true;
            } else if (name == u"xf" && inCellXfs) {
                formats.append(intOrZero(xml.attributes().value(QLatin1String("numFmtId"))));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    if (xml.hasError()) {
        *refusal = partRefusal(part, xml);
        return flags;
    }
    // Decided after the whole part is read: a custom format may stand
    // after the cell formats that use it.
    flags.reserve(formats.size());
    for (const int id : formats)
        flags.append(isDateFormat(id, custom));
    return flags;
}

// The first sheet's part; a workbook part that is there but does not parse
// sets *refusal. A missing one leaves the first sheet at its usual name.
QString sheetPartName(const ZipReader &zip, QString *refusal)
{
    QString relationship;
    const QString workbook = QStringLiteral("xl/workbook.xml");
    if (zip.contains(workbook)) {
        QXmlStreamReader xml(zip.file(workbook));
        outsidexml::guard(xml);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet") {
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    if (a.name() == u"id" && !a.prefix().isEmpty())
                        relationship = a.value().toString();
                }
                break;
            }
        }
        if (xml.hasError()) {
            *refusal = partRefusal(workbook, xml);
            return {};
        }
    }
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (relationship.isEmpty() || !zip.contains(rels))
        return fallback;
    QXmlStreamReader xml(zip.file(rels));
    outsidexml::guard(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship"
            && xml.attributes().value(QLatin1String("Id")) == relationship) {
            const QString target = xml.attributes().value(QLatin1String("Target")).toString();
            return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    if (xml.hasError()) {
        *refusal = partRefusal(rels, xml);
        return {};
    }
    return fallback;
}

// The number of a row as its "r" names it; 0 where it names none, -1 where
// it names one that no sheet has.
qint64 rowNumber(QStringView text)
{
    if (text.isEmpty())
        return 0;
    qint64 number = 0;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return -1;
        number = number * 10 + (ch.unicode() - u'0');
        if (number > kMaxRows)
            return -1;
    }
    return number == 0 ? -1 : number;
}

// Whether a cell's reference ("AB12") lies on a sheet: its letters up to
// XFD, its row from 1 to 1 048 576. A cell without one is placed after the
// one before it.
bool referenceOnSheet(QStringView reference)
{
    qsizetype i = 0;
    qint64 column = 0;
    for (; i < reference.size() && reference.at(i).isLetter(); ++i) {
        // Latin letters only: a dotless "ı" turns into "I" when made upper
        // case, and no sheet has such a column.
        char16_t ch = reference.at(i).unicode();
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - u'a' + u'A');
        if (ch < u'A' || ch > u'Z')
            return false;
        column = column * 26 + (ch - u'A' + 1);
        if (column > kMaxColumns)
            return false;
    }
    if (reference.isEmpty())
        return true;
    return i > 0 && rowNumber(reference.mid(i)) > 0;
}

// The row a reference on the sheet names ("AB12": 12); 0 for none.
qint64 referenceRow(QStringView reference)
{
    qsizetype i = 0;
    while (i < reference.size() && reference.at(i).isLetter())
        ++i;
    return qMax<qint64>(0, rowNumber(reference.mid(i)));
}

// A row or a cell out of its place: a program for tables writes the rows in
// order, each once, and each cell once inside its own row.
QString misplacedText(const QString &what)
{
    return QStringLiteral("%1: работната книга е повредена или не е записана от програма за таблици. Нищо не е "
                          "внесено.")
        .arg(what);
}

QString offSheetText(const QString &what)
{
    return QStringLiteral("%1 е извън границите на лист на Excel (редове от 1 до 1 048 576, колони от A до XFD): "
                          "работната книга е повредена или не е записана от програма за таблици. Нищо не е внесено.")
        .arg(what);
}

// A name out of a hostile file, cut short for a sentence.
QString shortName(QStringView name)
{
    return name.size() > 24 ? name.left(24).toString() + QStringLiteral("…") : name.toString();
}

// Column of a reference such as "AB12": its leading letters in base 26,
// A = 0. -1 when it does not start with a letter.
int referenceColumn(QStringView reference)
{
    qint64 column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t ch = reference.at(i).unicode();
        int digit;
        if (ch >= u'A' && ch <= u'Z')
            digit = ch - u'A' + 1;
        else if (ch >= u'a' && ch <= u'z')
            digit = ch - u'a' + 1;
        else
            break;
        // Anything past XFD is dropped anyway; stop growing there.
        column = qMin<qint64>(column * 26 + digit, kMaxColumns + 1);
    }
    return i == 0 ? -1 : int(column - 1);
}

QString numberText(const QString &raw, bool dateStyle)
{
    bool ok = false;
    const double value = raw.toDouble(&ok);
    if (dateStyle && ok && value >= 1) {
        // Serial days from 30 December 1899 (the 1900 system with its
        // phantom 29 February folded in); the time of day is cut off.
        // Beyond the range of a day count the date is invalid, as QDate
        // makes it for any count past its own range.
        if (value < 9.0e18)
            return QDate(1899, 12, 30).addDays(qint64(value)).toString(QStringLiteral("dd.MM.yyyy"));
        return QDate().toString(QStringLiteral("dd.MM.yyyy"));
    }
    if (!ok)
        return raw;
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    QString s = QString::number(value, 'f', 6);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

} // namespace

QString XlsxReader::stoppedText()
{
    return QStringLiteral("Четенето на работната книга е спряно. Нищо не е внесено.");
}

qint64 XlsxReader::inflatedLimit(qint64 archiveBytes)
{
    return qMax(minInflatedLimit, archiveBytes * maxInflationRatio);
}

XlsxReader::Table XlsxReader::read(const QByteArray &bytes, QString *error, const std::atomic<bool> *stop)
{
    Table table;
    if (readRows(bytes, [&table](const QStringList &row) { table.append(row); }, error, stop))
        return table;
    return {};
}

bool XlsxReader::readRows(const QByteArray &bytes, const std::function<void(const QStringList &)> &take,
                          QString *error, const std::atomic<bool> *stop)
{
    try {
        return readWorkbook(bytes, error, stop, take);
    } catch (const std::bad_alloc &) {
        if (error)
            *error = outsidexml::noMemoryText();
    }
    return false;
}

QString XlsxReader::readCsv(const QByteArray &bytes, QString *error, const std::atomic<bool> *stop, qsizetype *rows)
{
    *rows = 0;
    // Each row becomes its line as it is read, never a table of cells: a
    // cell held as a string of its own costs ten times its text, and a
    // workbook of some megabytes holds millions of them.
    QStringList lines;
    QList<qsizetype> widths;
    qsizetype widest = 0;
    try {
        const bool read = readWorkbook(bytes, error, stop, [&](const QStringList &row) {
            lines.append(csvLine(row));
            widths.append(row.size());
            widest = std::max(widest, row.size());
        });
        if (!read)
            return {};
        // A sheet keeps no empty cells at the end of a row; the CSV of a
        // spreadsheet program has every row as wide as the widest one, and
        // the importers count fields (a balance with no credit ends at its
        // debit), so a table reads the same as its CSV. A row is widened
        // only while the widening costs no more empty cells than the rows
        // hold: past that, a cell far to the right widens nothing, and each
        // row keeps only its own cells. One cell in column XFD above six
        // hundred rows of one cell, 4,5 KB of workbook, made ten million
        // empty fields and took seconds and half a gigabyte to import.
        qint64 held = 0;
        qint64 padding = 0;
        for (const qsizetype w : std::as_const(widths)) {
            held += w;
            if (w > 0)
                padding += widest - w;
        }
        if (padding <= held) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (widths.at(i) > 0)
                    lines[i].append(QString(widest - widths.at(i), u';'));
            }
        }
        *rows = lines.size();
        return lines.join(u'\n');
    } catch (const std::bad_alloc &) {
        if (error)
            *error = outsidexml::noMemoryText();
        return {};
    }
}

bool XlsxReader::readWorkbook(const QByteArray &bytes, QString *error, const std::atomic<bool> *stop,
                              const std::function<void(const QStringList &)> &take)
{
    const ZipReader zip(bytes);
    if (!zip.valid) {
        if (error)
            *error = QStringLiteral("Файлът не е .xlsx работна книга.");
        return false;
    }
    const auto tooMuchText = [&] {
        if (error)
            *error = workbookTextRefusal();
        return false;
    };
    const auto refused = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The parts counted from the sizes the directory declares, which the
    // reader holds every part to, before any of them is inflated: the
    // workbook and its relationships too, which are read to find the sheet.
    const auto inflatesPastItsSize = [&](std::initializer_list<QString> parts) {
        qint64 inflated = 0;
        for (const QString &part : parts) {
            const auto entry = zip.entries().constFind(part);
            if (entry != zip.entries().constEnd())
                inflated += entry->size;
        }
        if (inflated <= inflatedLimit(bytes.size()))
            return QString();
        return QStringLiteral("Работната книга се разгъва до %1 MB, много повече от собствения си размер (%2 KB), "
                              "и не може да бъде прочетена. Запишете само нужния лист или го запишете като CSV.")
            .arg(inflated / (1024 * 1024))
            .arg(qMax<qint64>(1, bytes.size() / 1024));
    };
    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    const QString relationsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
    // Every part is looked at for a DTD, and for elements nested deeper than
    // any workbook's, before the reader reads it: a workbook of two
    // kilobytes could otherwise expand into gigabytes, or a few kilobytes
    // of open elements hold that much in the XML reader.
    const auto partRefused = [&zip](const QString &part) {
        return zip.contains(part) ? outsidexml::refusal(zip.file(part), part) : QString();
    };
    for (const QString &part : {workbookPart, relationsPart}) {
        if (!workbookPartFits(zip, part))
            return tooMuchText();
    }
    if (const QString past = inflatesPastItsSize({workbookPart, relationsPart}); !past.isEmpty())
        return refused(past);
    for (const QString &part : {workbookPart, relationsPart}) {
        if (const QString why = partRefused(part); !why.isEmpty())
            return refused(why);
    }
    QString partProblem;
    const QString sheetName = sheetPartName(zip, &partProblem);
    if (!partProblem.isEmpty())
        return refused(partProblem);
    for (const QString &part : {sheetName, QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/styles.xml")}) {
        if (!workbookPartFits(zip, part))
            return tooMuchText();
    }
    if (const QString past = inflatesPastItsSize({workbookPart, relationsPart, sheetName,
                                                  QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/styles.xml")});
        !past.isEmpty())
        return refused(past);
    bool ok = false;
    const QByteArray sheet = zip.file(sheetName, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("Работната книга няма четим лист.");
        return false;
    }
    if (const QString why = outsidexml::refusal(sheet, sheetName); !why.isEmpty())
        return refused(why);
    for (const QString &part : {QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/styles.xml")}) {
        if (const QString why = partRefused(part); !why.isEmpty())
            return refused(why);
    }
    qint64 textLeft = kMaxWorkbookText;
    const QStringList strings = sharedStrings(zip, &textLeft, &partProblem);
    if (textLeft < 0)
        return tooMuchText();
    if (!partProblem.isEmpty())
        return refused(partProblem);
    const QList<bool> dates = dateFlags(zip, &partProblem);
    if (!partProblem.isEmpty())
        return refused(partProblem);
    if (stop && stop->load())
        return refused(stoppedText());

    qsizetype taken = 0; // rows handed on
    QStringList row;
    QList<bool> filled; // the columns of the row that have their cell
    bool rowNamed = false; // the row says its number, and its cells must be on it
    qint64 expected = 1;
    qint64 cells = 0; // cells of the rows already handed on
    quint32 looked = 0;
    const auto tooLarge = [&] {
        if (error)
            *error = tooManyCellsText();
        return false;
    };
    QXmlStreamReader xml(sheet);
    outsidexml::guard(xml);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"row") {
                cells += row.size();
                take(row);
                ++taken;
                row.clear();
                filled.clear();
                ++expected;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"row") {
            const QStringView named = xml.attributes().value(QLatin1String("r"));
            const qint64 number = rowNumber(named);
            if (number < 0)
                return refused(offSheetText(QStringLiteral("Ред „%1“").arg(shortName(named))));
            if (number > 0 && number < expected)
                return refused(misplacedText(QStringLiteral("Ред „%1“ стои след ред %2").arg(number).arg(expected - 1)));
            while (expected < number) {
                take(QStringList());
                ++taken;
                ++expected;
            }
            row.clear();
            filled.clear();
            rowNamed = number > 0;
            continue;
        }
        if (xml.name() != u"c")
            continue;

        const QXmlStreamAttributes attributes = xml.attributes();
        const QString type = attributes.value(QLatin1String("t")).toString();
        const int style = intOrZero(attributes.value(QLatin1String("s")));
        const QStringView reference = attributes.value(QLatin1String("r"));
        if (!referenceOnSheet(reference))
            return refused(offSheetText(QStringLiteral("Клетката „%1“").arg(shortName(reference))));
        if (const qint64 onRow = referenceRow(reference); rowNamed && onRow != 0 && onRow != expected)
            return refused(misplacedText(
                QStringLiteral("Клетката „%1“ стои в ред %2").arg(shortName(reference)).arg(expected)));
        const int column = referenceColumn(reference);
        if (const qsizetype at = column < 0 ? row.size() : column; at < kMaxColumns) {
            if (filled.size() <= at)
                filled.resize(at + 1);
            if (filled.at(at))
                return refused(misplacedText(
                    QStringLiteral("Клетката „%1“ стои в листа два пъти").arg(shortName(reference))));
            filled[at] = true;
        }
        QString value;
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            const QXmlStreamReader::TokenType inner = xml.readNext();
            if (inner == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (inner != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"v") {
                const QString raw = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (type == u"str" || type == u"e") {
                    value = raw;
                } else if (type == u"s") {
                    const int index = intOrZero(raw);
                    value = index >= 0 && index < strings.size() ? strings.at(index) : QString();
                } else if (type == u"b") {
                    value = raw == u"1" ? QStringLiteral("1") : QStringLiteral("0");
                } else {
                    const bool dateStyle = style >= 0 && style < dates.size() && dates.at(style);
                    value = numberText(raw, dateStyle);
                }
            } else if (xml.name() == u"is") {
                value = stringItem(xml, &textLeft);
            } else {
                ++depth; // a formula or anything else: passed over
            }
        }
        if (cells + qMax<qint64>(row.size(), column) + 1 > kMaxCells)
            return tooLarge();
        // Asked now and then: a flag read at every cell would cost more
        // than the cell.
        if (stop && (++looked & 0xFFF) == 0 && stop->load())
            return refused(stoppedText());
        // Each use of a shared string counts: that is where the text grows.
        textLeft -= value.size();
        if (textLeft < 0)
            return tooMuchText();
        if (column < 0) {
            row.append(value);
        } else if (column < kMaxColumns) {
            while (row.size() <= column)
                row.append(QString());
            row[column] = value;
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("Листът не може да бъде прочетен: %1").arg(xml.errorString());
        return false;
    }
    return true;
}

QString XlsxReader::csvLine(const QStringList &row)
{
    QString out;
    for (qsizetype j = 0; j < row.size(); ++j) {
        if (j > 0)
            out.append(u';');
        // A cell that holds a separator, a quotation mark or a line break
        // goes in quotation marks (RFC 4180), as the importers read it: its
        // text stays as the workbook has it.
        QString cell = row.at(j);
        cell.remove(u'\r');
        if (cell.contains(u';') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\t')) {
            cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            cell = u'"' + cell + u'"';
        }
        out.append(cell);
    }
    return out;
}

QString XlsxReader::toCsv(const Table &table)
{
    QStringList lines;
    lines.reserve(table.size());
    for (const QStringList &row : table)
        lines.append(csvLine(row));
    return lines.join(u'\n');
}

} // namespace tolmo

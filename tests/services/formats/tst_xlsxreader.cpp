#include "BrinmarkTest.h"
#include "services/common/ImportText.h"
#include "services/formats/TableFile.h"
#include "services/formats/XlsxReader.h"
#include "services/formats/XlsxWriter.h"
#include "services/formats/ZipReader.h"
#include "services/formats/ZipWriter.h"

#include "PeerTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using Table = XlsxReader::Table;

namespace {

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

QByteArray worksheet(const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows
        + "</sheetData></worksheet>";
}

QByteArray workbookPart(const QByteArray &sheetAttributes = "name=\"Лист\" sheetId=\"1\" r:id=\"rId1\"")
{
    return "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets><sheet " + sheetAttributes
        + "/><sheet name=\"2\" sheetId=\"2\" r:id=\"rId9\"/></sheets></workbook>";
}

QByteArray relsPart(const QByteArray &target, const QByteArray &id = "rId1")
{
    return "<Relationships xmlns=\"" + kPkgRel + "\"><Relationship Id=\"rId0\" Type=\"x\" Target=\"styles.xml\"/>"
           "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/worksheet\" Target=\"" + target + "\"/></Relationships>";
}

using Parts = QList<QPair<QString, QByteArray>>;

QByteArray package(const Parts &parts)
{
    ZipWriter zip;
    for (const auto &[name, data] : parts)
        zip.add(name, data);
    return zip.finish();
}

// A workbook whose one sheet holds `rows`, with optional shared strings and
// styles.
QByteArray book(const QByteArray &rows, const QByteArray &shared = {}, const QByteArray &styles = {})
{
    Parts parts{{QStringLiteral("xl/workbook.xml"), workbookPart()},
                {QStringLiteral("xl/_rels/workbook.xml.rels"), relsPart("worksheets/sheet1.xml")},
                {QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(rows)}};
    if (!shared.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), "<sst xmlns=\"" + kMain + "\">" + shared + "</sst>"});
    if (!styles.isEmpty())
        parts.append({QStringLiteral("xl/styles.xml"), "<styleSheet xmlns=\"" + kMain + "\">" + styles + "</styleSheet>"});
    return package(parts);
}

QByteArray row(const QByteArray &cells, int r = 0)
{
    return (r > 0 ? "<row r=\"" + QByteArray::number(r) + "\">" : QByteArray("<row>")) + cells + "</row>";
}

QByteArray num(const QByteArray &ref, const QByteArray &value, int style = -1)
{
    const QByteArray s = style >= 0 ? " s=\"" + QByteArray::number(style) + "\"" : QByteArray();
    return "<c r=\"" + ref + "\"" + s + "><v>" + value + "</v></c>";
}

// Styles whose cell formats use these number formats, in order; custom
// formats get ids from 164.
QByteArray styles(const QList<int> &formatIds, const QStringList &customCodes = {})
{
    QByteArray out = "<numFmts count=\"" + QByteArray::number(customCodes.size()) + "\">";
    for (qsizetype i = 0; i < customCodes.size(); ++i) {
        QString code = customCodes[i];
        code.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
        out += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"" + code.toUtf8() + "\"/>";
    }
    out += "</numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>";
    for (const int id : formatIds)
        out += "<xf numFmtId=\"" + QByteArray::number(id) + "\" fontId=\"0\"/>";
    return out + "</cellXfs>";
}

} // namespace

class TestXlsxReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cells_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<Table>("table");

        QTest::newRow("numbered rows leave gaps")
            << book(row(num("A1", "1"), 1) + row(num("A2", "2"), 2) + row(num("A5", "5"), 5))
            << Table{{"1"}, {"2"}, {}, {}, {"5"}};
        QTest::newRow("rows without numbers") << book(row(num("A1", "1")) + row(num("B7", "2")))
                                              << Table{{"1"}, {"", "2"}};
        QTest::newRow("cells leave gaps") << book(row(num("A1", "1") + num("C1", "3"), 1)) << Table{{"1", "", "3"}};
        QTest::newRow("a cell without value lengthens the row")
            << book(row(num("A1", "1") + num("C1", "3") + "<c r=\"D1\"/>", 1)) << Table{{"1", "", "3", ""}};
        QTest::newRow("cell without reference goes to the end")
            << book(row(num("B1", "1") + "<c><v>2</v></c>", 1)) << Table{{"", "1", "2"}};
        QTest::newRow("lower-case reference") << book(row(num("b1", "1"), 1)) << Table{{"", "1"}};
        QTest::newRow("column XFD kept")
            << book(row(num("A1", "1"), 1) + row(num("XFD2", "4"), 2))
            << Table{{"1"}, QStringList(16383) << "4"};
        QTest::newRow("empty sheet") << book({}) << Table{};

        QTest::newRow("numbers")
            << book(row(num("A1", "3") + num("B1", "2.50") + num("C1", "0.0015") + num("D1", "1E+20")
                            + num("E1", "-7") + num("F1", "1234567.125") + num("G1", "abc") + num("H1", "-0"),
                        1))
            << Table{{"3", "2.5", "0.0015", "100000000000000000000", "-7", "1234567.125", "abc", "0"}};
        QTest::newRow("booleans") << book(row("<c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c>"
                                              "<c r=\"C1\" t=\"b\"><v>true</v></c>",
                                              1))
                                  << Table{{"1", "0", "0"}};
        QTest::newRow("formula results and errors")
            << book(row("<c r=\"A1\" t=\"str\"><f>CONCAT(\"a\",\"b\")</f><v>ab</v></c>"
                        "<c r=\"B1\"><f>1+1</f><v>2</v></c><c r=\"C1\" t=\"e\"><v>#DIV/0!</v></c>",
                        1))
            << Table{{"ab", "2", "#DIV/0!"}};
        QTest::newRow("inline string")
            << book(row("<c r=\"A1\" t=\"inlineStr\"><is><t>Каса</t><t xml:space=\"preserve\"> в лева</t></is></c>", 1))
            << Table{{"Каса в лева"}};

        const QByteArray shared = "<si><t>Сметка</t></si>"
                                  "<si><r><rPr><b/></rPr><t>Ab</t></r><r><t>c</t></r><rPh sb=\"0\" eb=\"1\"><t>フ</t></rPh></si>"
                                  "<si><t xml:space=\"preserve\"> 501 </t></si>";
        QTest::newRow("shared strings")
            << book(row("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
                        "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>x</v></c>",
                        1),
                    shared)
            << Table{{"Сметка", "Abc", " 501 ", "", "Сметка"}};
        QTest::newRow("shared strings part missing")
            << book(row("<c r=\"A1\" t=\"s\"><v>0</v></c>" + num("B1", "5"), 1)) << Table{{"", "5"}};

        const QByteArray dateStyles = styles({0, 14, 22, 47, 13, 49});
        QTest::newRow("built-in date formats")
            << book(row(num("A1", "45292", 0) + num("B1", "45292", 1) + num("C1", "45292.75", 2) + num("D1", "45292", 3)
                            + num("E1", "45292", 4) + num("F1", "45292", 5),
                        1),
                    {}, dateStyles)
            << Table{{"45292", "01.01.2024", "01.01.2024", "01.01.2024", "45292", "45292"}};
        QTest::newRow("date format below one day")
            << book(row(num("A1", "0.5", 1) + num("B1", "1", 1) + num("C1", "x", 1), 1), {}, dateStyles)
            << Table{{"0.5", "31.12.1899", "x"}};
        // A serial past any calendar is no date: an empty text, never a
        // day count that overflows.
        QTest::newRow("date serial out of range")
            << book(row(num("A1", "1E+300", 1) + num("B1", "inf", 1) + num("C1", "2958465", 1), 1), {}, dateStyles)
            << Table{{"", "", "31.12.9999"}};
        QTest::newRow("style index outside the formats")
            << book(row(num("A1", "45292", 6) + num("B1", "45292", -1) + "<c r=\"C1\" s=\"x\"><v>45292</v></c>", 1), {},
                    dateStyles)
            << Table{{"45292", "45292", "45292"}};
        QTest::newRow("styles part missing") << book(row(num("A1", "45292", 1), 1)) << Table{{"45292"}};

        const QStringList codes{QStringLiteral("dd/mm/yyyy"), QStringLiteral("[$-402]mmmm"), QStringLiteral("mm:ss"),
                                QStringLiteral("0.00"),       QStringLiteral("#,##0"),       QStringLiteral("[Red]0"),
                                QStringLiteral("\"day \"0.00"), QStringLiteral("General"), QStringLiteral("]m")};
        QByteArray cells;
        QList<int> ids;
        QStringList expected;
        for (int i = 0; i < codes.size(); ++i) {
            ids.append(164 + i);
            cells += num(QByteArray(1, char('A' + i)) + "1", "45292", i);
        }
        expected << "01.01.2024" << "01.01.2024" << "01.01.2024" << "45292" << "45292" << "45292" << "45292" << "45292"
                 << "01.01.2024";
        QTest::newRow("custom formats") << book(row(cells, 1), {}, styles(ids, codes)) << Table{expected};
    }
    void cells()
    {
        QFETCH(QByteArray, workbook);
        QFETCH(Table, table);
        QString error = QStringLiteral("untouched");
        QCOMPARE(XlsxReader::read(workbook, &error), table);
        QCOMPARE(error, QStringLiteral("untouched"));
    }

    void firstSheet_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<QString>("value");
        const QByteArray one = worksheet(row(num("A1", "1"), 1));
        const QByteArray two = worksheet(row(num("A1", "2"), 1));
        const QByteArray wb = workbookPart();
        const auto with = [&](const QByteArray &workbook, const QByteArray &rels) {
            Parts parts{{QStringLiteral("xl/worksheets/sheet1.xml"), one},
                        {QStringLiteral("xl/worksheets/sheet2.xml"), two}};
            if (!workbook.isEmpty())
                parts.append({QStringLiteral("xl/workbook.xml"), workbook});
            if (!rels.isEmpty())
                parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
            return package(parts);
        };
        QTest::newRow("absolute target") << with(wb, relsPart("/xl/worksheets/sheet2.xml")) << "2";
        QTest::newRow("relative target") << with(wb, relsPart("worksheets/sheet2.xml")) << "2";
        QTest::newRow("relationships missing") << with(wb, {}) << "1";
        QTest::newRow("workbook missing") << with({}, relsPart("worksheets/sheet2.xml")) << "1";
        QTest::newRow("no relationship id")
            << with(workbookPart("name=\"a\" sheetId=\"1\" id=\"rId1\""), relsPart("worksheets/sheet2.xml")) << "1";
        QTest::newRow("relationship not listed") << with(wb, relsPart("worksheets/sheet2.xml", "rId7")) << "1";
        QTest::newRow("last prefixed id wins")
            << with("<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\" xmlns:q=\"urn:q\"><sheets>"
                        "<sheet name=\"a\" r:id=\"rId5\" q:id=\"rId1\"/></sheets></workbook>",
                    relsPart("worksheets/sheet2.xml"))
            << "2";
    }
    void firstSheet()
    {
        QFETCH(QByteArray, workbook);
        QFETCH(QString, value);
        QCOMPARE(XlsxReader::read(workbook), Table{{value}});
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<QString>("error");
        QTest::newRow("text file") << QByteArray("Сметка;Дебит\n501;1\n") << "Файлът не е .xlsx работна книга.";
        QTest::newRow("no sheet part") << package({{QStringLiteral("xl/workbook.xml"), workbookPart()}})
                                       << "Работната книга няма четим лист.";
        QByteArray damaged = book(row(num("A1", "1"), 1));
        damaged.replace("<v>1</v>", "<v>2</v>");
        QTest::newRow("sheet fails its CRC") << damaged << "Работната книга няма четим лист.";
        QTest::newRow("sheet not well-formed")
            << book(row(num("A1", "1"), 1) + "<row>") << "Листът не може да бъде прочетен: ";
        QByteArray farRight;
        for (int r = 1; r <= 700; ++r)
            farRight += row(num("XFD" + QByteArray::number(r), "1"), r);
        QTest::newRow("cells beyond the bound") << book(farRight)
                                                << "Листът е твърде голям: повече от 10 000 000 клетки.";
        // Past the last row or column of a sheet, or a number that does not
        // fit: a forged file, refused with the cell named rather than read
        // elsewhere (4294967297 was read as row 1, ZZZZZZZZ1 dropped).
        const auto offSheet = [](const char *what) {
            return QStringLiteral("%1 е извън границите на лист на Excel (редове от 1 до 1 048 576, колони от A до XFD): "
                                  "работната книга е повредена или не е записана от програма за таблици. Нищо не е "
                                  "внесено.")
                .arg(QString::fromUtf8(what));
        };
        QTest::newRow("a cell past column XFD")
            << book(row(num("A1", "1") + num("XFE1", "9"), 1)) << offSheet("Клетката „XFE1“");
        QTest::newRow("a cell far past column XFD") << book(row(num("ZZZZZZZZ1", "9"), 1)) << offSheet("Клетката „ZZZZZZZZ1“");
        QTest::newRow("a cell past row 1 048 576") << book(row(num("A1048577", "9"))) << offSheet("Клетката „A1048577“");
        QTest::newRow("a cell of row 0") << book(row(num("B0", "9"))) << offSheet("Клетката „B0“");
        QTest::newRow("a row past 1 048 576")
            << book("<row r=\"4294967297\">" + num("A1", "9") + "</row>") << offSheet("Ред „4294967297“");
        QTest::newRow("a row numbered in letters") << book("<row r=\"x1\">" + num("A1", "9") + "</row>") << offSheet("Ред „x1“");
        // A program for tables writes the rows in order, each once, and each
        // cell once on its own row: anything else was read on another line
        // or written over without a word.
        const auto misplaced = [](const char *what) {
            return QStringLiteral("%1: работната книга е повредена или не е записана от програма за таблици. Нищо не е "
                                  "внесено.")
                .arg(QString::fromUtf8(what));
        };
        QTest::newRow("rows out of order")
            << book(row(num("A5", "5"), 5) + row(num("A3", "3"), 3)) << misplaced("Ред „3“ стои след ред 5");
        QTest::newRow("a row number twice")
            << book(row(num("A2", "1"), 2) + row(num("A2", "2"), 2)) << misplaced("Ред „2“ стои след ред 2");
        QTest::newRow("a cell of another row") << book(row(num("A7", "7"), 2)) << misplaced("Клетката „A7“ стои в ред 2");
        QTest::newRow("the same cell twice (the later one was kept)")
            << book(row(num("B1", "1") + num("B1", "2"), 1)) << misplaced("Клетката „B1“ стои в листа два пъти");
        QTest::newRow("a column of a letter outside A to Z") << book(row(num("ı1", "1"), 1)) << offSheet("Клетката „ı1“");
        QTest::newRow("sheet empty") << package({{QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray()}})
                                     << "Листът не може да бъде прочетен: ";
        // One shared string used by many cells once turned a small file into
        // gigabytes of text: the text of a workbook stops at 64 MB, counted
        // at every use of a string.
        QByteArray sharedCells;
        for (int c = 1; c <= 70; ++c)
            sharedCells += "<c r=\"" + QByteArray(1, char('A' + (c - 1) / 26)) + QByteArray(1, char('A' + (c - 1) % 26))
                           + "1\" t=\"s\"><v>0</v></c>";
        // Mend: shared strings of two kilobytes that declare an entity and
        // use it on and on grew inside the XML reader into gigabytes.
        QByteArray uses;
        for (int n = 0; n < 600; ++n)
            uses += "&a;";
        const QByteArray entityStrings = "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"" + QByteArray(4000, 'x')
                                         + "\">]><sst xmlns=\"" + kMain + "\"><si><t>" + uses + "</t></si></sst>";
        const QString dtd = QStringLiteral("Файлът съдържа DTD и не е внесен.");
        QTest::newRow("shared strings with a DTD")
            << package({{QStringLiteral("xl/workbook.xml"), workbookPart()},
                        {QStringLiteral("xl/_rels/workbook.xml.rels"), relsPart("worksheets/sheet1.xml")},
                        {QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(row("<c r=\"A1\" t=\"s\"><v>0</v></c>", 1))},
                        {QStringLiteral("xl/sharedStrings.xml"), entityStrings}})
            << dtd;
        QTest::newRow("a sheet with a DTD")
            << package({{QStringLiteral("xl/workbook.xml"), workbookPart()},
                        {QStringLiteral("xl/_rels/workbook.xml.rels"), relsPart("worksheets/sheet1.xml")},
                        {QStringLiteral("xl/worksheets/sheet1.xml"),
                         "<!DOCTYPE worksheet>" + worksheet(row(num("A1", "1"), 1)).mid(38)}})
            << dtd;
        QTest::newRow("a workbook part with a DTD")
            << package({{QStringLiteral("xl/workbook.xml"), "<!DOCTYPE workbook>" + workbookPart()},
                        {QStringLiteral("xl/_rels/workbook.xml.rels"), relsPart("worksheets/sheet1.xml")},
                        {QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(row(num("A1", "1"), 1))}})
            << dtd;
        // A part that does not parse is refused by its name, never read as
        // empty: styles whose DTD holds a parameter entity once left every
        // date a number.
        QTest::newRow("styles with a parameter entity")
            << package({{QStringLiteral("xl/workbook.xml"), workbookPart()},
                        {QStringLiteral("xl/_rels/workbook.xml.rels"), relsPart("worksheets/sheet1.xml")},
                        {QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(row(num("A1", "45000", 1), 1))},
                        {QStringLiteral("xl/styles.xml"),
                         "<?xml version=\"1.0\"?><!DOCTYPE styleSheet [%p;]>"
                         "<styleSheet xmlns=\"" + kMain + "\">" + styles({0, 14}) + "</styleSheet>"}})
            << "Частта „xl/styles.xml“ на работната книга не може да бъде прочетена: ";
        QTest::newRow("shared strings cut short")
            << package({{QStringLiteral("xl/workbook.xml"), workbookPart()},
                        {QStringLiteral("xl/_rels/workbook.xml.rels"), relsPart("worksheets/sheet1.xml")},
                        {QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(row("<c r=\"A1\" t=\"s\"><v>0</v></c>", 1))},
                        {QStringLiteral("xl/sharedStrings.xml"), "<sst xmlns=\"" + kMain + "\"><si><t>Сметка</t>"}})
            << "Частта „xl/sharedStrings.xml“ на работната книга не може да бъде прочетена: ";
        QTest::newRow("the workbook part cut short")
            << package({{QStringLiteral("xl/workbook.xml"), workbookPart().left(60)},
                        {QStringLiteral("xl/_rels/workbook.xml.rels"), relsPart("worksheets/sheet1.xml")},
                        {QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(row(num("A1", "1"), 1))}})
            << "Частта „xl/workbook.xml“ на работната книга не може да бъде прочетена: ";
        // Each element left open costs the XML reader a few hundred bytes:
        // ten kilobytes of opening tags, under every bound of size, held
        // more than half a gigabyte.
        QTest::newRow("elements left open in the sheet")
            << book(row(num("A1", "1")) + QByteArray("<x>").repeated(100000))
            << QStringLiteral("Частта „xl/worksheets/sheet1.xml“ съдържа елементи, вложени на повече от 256 нива, и не "
                              "е прочетена.");
        QTest::newRow("elements nested in a shared string")
            << book(row("<c r=\"A1\" t=\"s\"><v>0</v></c>"),
                    "<si>" + QByteArray("<r>").repeated(300) + "<t>x</t>" + QByteArray("</r>").repeated(300) + "</si>")
            << QStringLiteral("Частта „xl/sharedStrings.xml“ съдържа елементи, вложени на повече от 256 нива, и не е "
                              "прочетена.");
        QTest::newRow("a shared string of 1 MB used by 70 cells")
            << book(row(sharedCells, 1), "<si><t>" + QByteArray(1024 * 1024, 'x') + "</t></si>")
            << QStringLiteral("Работната книга съдържа повече от 64 MB текст и не може да бъде прочетена. "
                              "Запишете само нужния лист или го запишете като CSV.");
    }
    // A workbook of some tens of kilobytes whose sheet inflates to 34 MB of
    // one-digit cells (two million of them, under every bound of cells and
    // text) held the window for many seconds: the parts may inflate to a
    // hundred times the archive, never less than 16 MB, and such a file is
    // refused before anything is inflated. The workbook part and its
    // relationships, read to find the sheet, were inflated and read whole
    // before the archive's size was asked (120 MB in 120 KB held the reader
    // eight seconds and 380 MB): they count first, so that one holding a DTD
    // is refused for its size, unread. Made by Python's zipfile, with zlib's
    // DEFLATE as a spreadsheet program writes it.
    void aWorkbookInflatingFarPastItsSizeIsRefused_data()
    {
        QTest::addColumn<QString>("parts");
        QTest::addColumn<int>("megabytes");
        QTest::newRow("a sheet of one-digit cells")
            << "main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'\n"
               "row = '<row>' + '<c><v>7</v></c>' * 400 + '</row>'\n"
               "sheet = '<worksheet xmlns=\"%s\"><sheetData>%s</sheetData></worksheet>' % (main, row * 6000)\n"
               "parts = {'xl/worksheets/sheet1.xml': sheet}\n"
            << 34;
        QTest::newRow("a workbook part holding a DTD")
            << "book = '<!DOCTYPE workbook><workbook>' + '<a/>' * (5 * 1024 * 1024) + '</workbook>'\n"
               "parts = {'xl/workbook.xml': book, 'xl/worksheets/sheet1.xml': '<worksheet/>'}\n"
            << 20;
    }
    void aWorkbookInflatingFarPastItsSizeIsRefused()
    {
        QFETCH(QString, parts);
        QFETCH(int, megabytes);
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("inflating.xlsx"));
        const test::ToolRun made = test::runTool(
            python,
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\n") + parts
                 + QStringLiteral("with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:\n"
                                  "    for name, data in parts.items():\n"
                                  "        z.writestr(name, data)\n"),
             path});
        QVERIFY2(made.ok(), qPrintable(made.report()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() * XlsxReader::maxInflationRatio < XlsxReader::minInflatedLimit);
        QString error;
        QCOMPARE(XlsxReader::read(bytes, &error), Table{});
        QCOMPARE(error, QStringLiteral("Работната книга се разгъва до %1 MB, много повече от собствения си размер "
                                       "(%2 KB), и не може да бъде прочетена. Запишете само нужния лист или го "
                                       "запишете като CSV.")
                            .arg(megabytes)
                            .arg(bytes.size() / 1024));
        // The same cells in a workbook of their size are read.
        QCOMPARE(XlsxReader::inflatedLimit(bytes.size()), XlsxReader::minInflatedLimit);
        QCOMPARE(XlsxReader::inflatedLimit(1024 * 1024), 100 * 1024 * 1024);
    }

    // Mend: the text an import reads has every row as wide as the widest,
    // as a spreadsheet program's CSV has it, only while that adds no more
    // empty cells than the rows hold. One cell in column XFD above six
    // hundred rows of one cell, 4,5 KB of workbook, widened every row to
    // 16 384 fields: ten million empty fields, seconds and half a gigabyte
    // to import. A balance with no credit under its heading still ends in
    // its empty credit.
    void aCellFarRightWidensNoOtherRow_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        const auto underFarCell = [](int rows) {
            QByteArray sheet = row(num("XFD1", "9"), 1);
            for (int r = 2; r <= rows; ++r)
                sheet += row(num("A" + QByteArray::number(r), "1"), r);
            return sheet;
        };
        const QString far = QString(16383, u';') + QStringLiteral("9");
        QTest::newRow("600 rows under column XFD") << underFarCell(600) << 600 << far << "1";
        QTest::newRow("100 000 rows under column XFD") << underFarCell(100000) << 100000 << far << "1";
        // The last cell of a sheet is read on its own row, 1 048 576; it was
        // put on line 1 000 001.
        QTest::newRow("the sheet's last cell")
            << row(num("A1", "1"), 1) + row(num("XFD1048576", "2"), 1048576) << 1048576
            << QStringLiteral("1") + QString(16383, u';') << QString(16383, u';') + QStringLiteral("2");
        QTest::newRow("a balance with no credit")
            << row(num("A1", "сметка") + num("B1", "контрагент") + num("C1", "дебит") + num("D1", "кредит"), 1)
                   + row(num("A2", "501") + num("C2", "10"), 2)
            << 2 << "сметка;контрагент;дебит;кредит" << "501;;10;";
    }
    void aCellFarRightWidensNoOtherRow()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const TableText read = tableText(book(sheet));
        QCOMPARE(read.error, QString());
        const QStringList lines = read.text.split(u'\n');
        QCOMPARE(lines.size(), rows);
        QCOMPARE(lines.constFirst(), first);
        QCOMPARE(lines.constLast(), last);
    }

    // A reading asked to stop ends with the reason and gives nothing.
    void aReadingAskedToStopEnds()
    {
        QByteArray rows;
        for (int r = 1; r <= 5000; ++r)
            rows += row(num("A" + QByteArray::number(r), "1") + num("B" + QByteArray::number(r), "2"), r);
        const QByteArray workbook = book(rows);
        const std::atomic<bool> going{false};
        QCOMPARE(XlsxReader::read(workbook, nullptr, &going).size(), 5000);
        const std::atomic<bool> stop{true};
        QString error;
        QCOMPARE(XlsxReader::read(workbook, &error, &stop), Table{});
        QCOMPARE(error, XlsxReader::stoppedText());
    }

    void failures()
    {
        QFETCH(QByteArray, workbook);
        QFETCH(QString, error);
        QString got;
        QCOMPARE(XlsxReader::read(workbook, &got), Table{});
        QVERIFY2(got == error || (error.endsWith(u' ') && got.startsWith(error) && got.size() > error.size()),
                 qPrintable(got));
        QCOMPARE(XlsxReader::read(workbook, nullptr), Table{});
    }

    void toCsv_data()
    {
        QTest::addColumn<Table>("table");
        QTest::addColumn<QString>("csv");
        QTest::newRow("example") << Table{{"a;b", "x\ny"}, {"1"}} << "\"a;b\";\"x\ny\"\n1";
        QTest::newRow("carriage returns go") << Table{{"a\r\nb", ""}, {}, {"", "c"}} << "\"a\nb\";\n\n;c";
        QTest::newRow("quotation marks doubled") << Table{{"Фирма \"Ера\"", "=1+1"}} << "\"Фирма \"\"Ера\"\"\";=1+1";
        QTest::newRow("a tab") << Table{{"a\tb"}} << "\"a\tb\"";
        QTest::newRow("empty") << Table{} << "";
    }
    void toCsv()
    {
        QFETCH(Table, table);
        QFETCH(QString, csv);
        QCOMPARE(XlsxReader::toCsv(table), csv);
    }

    // The cells of an entry row read from a workbook reach the importers
    // with their texts as written, as a quoted CSV file gives them: a basis
    // "Наем; офис", a note with a line break, one "=1+1", the amounts.
    void workbookCellsKeepTheirText()
    {
        XlsxWriter w;
        using C = XlsxWriter::Cell;
        w.sheetRows = {{C{QStringLiteral("05.03.2026")}, C{QStringLiteral("Наем; офис")},
                        C{QStringLiteral("ред едно\nред две")}, C{QStringLiteral("=1+1")}, C{1234.56}},
                       {C{QStringLiteral("06.03.2026")}, C{QStringLiteral("Фирма \"Ера\" ООД")}, C{QString()},
                        C{QString()}, C{246.91}}};
        const TableText read = tableText(w.toBytes());
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        const QList<importtext::DelimitedRecord> records = importtext::delimitedRecords(read.text);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).fields, (QStringList{"05.03.2026", "Наем; офис", "ред едно\nред две", "=1+1", "1234.56"}));
        QCOMPARE(records.at(1).fields, (QStringList{"06.03.2026", "Фирма \"Ера\" ООД", "", "", "246.91"}));
        // The same rows as a spreadsheet program saves them in CSV.
        const QString csv = QStringLiteral("05.03.2026;\"Наем; офис\";\"ред едно\nред две\";=1+1;1234.56\n"
                                           "06.03.2026;\"Фирма \"\"Ера\"\" ООД\";;;246.91");
        QCOMPARE(importtext::delimitedRecords(csv).at(0).fields, records.at(0).fields);
        QCOMPARE(importtext::delimitedRecords(csv).at(1).fields, records.at(1).fields);
    }

    // What our own writer exports comes back as the same texts.
    void readsOwnWorkbook()
    {
        XlsxWriter w;
        w.frozenRows = 4;
        using C = XlsxWriter::Cell;
        w.sheetRows = {{C{QStringLiteral("Оборотна ведомост"), true}}, {}, {C{}, C{QStringLiteral("1234.56"), false, true},
                                                                       C{2.5}, C{qlonglong(3)}}};
        QCOMPARE(XlsxReader::read(w.toBytes()), (Table{{"Оборотна ведомост"}, {}, {"", "1234.56", "2.5", "3"}}));
    }

    // A workbook written by LibreOffice: deflated parts, shared strings, a
    // custom date format, a missing row and a formula with its cached value.
    void libreOfficeWorkbook()
    {
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed (scripts/deps.sh installs libreoffice-calc-nogui)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = QStringLiteral(BRINMARK_TESTS_DIR "/services/formats/peers/libreoffice_source.fods");
        QVERIFY(!source.isEmpty());
        const test::ToolRun run = test::convertWithLibreOffice(dir.path(), QStringLiteral("xlsx"), {source}, dir.path());
        QFile file(dir.filePath(QStringLiteral("libreoffice_source.xlsx")));
        QVERIFY2(run.ok() && file.open(QIODevice::ReadOnly), qPrintable(run.report()));
        const QByteArray bytes = file.readAll();

        QString error;
        const Table table = XlsxReader::read(bytes, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString firm = QStringLiteral("Фирма \"Ера\"; ООД");
        QCOMPARE(table, (Table{{"Дата", "Контрагент", "Сума", "Двойно"},
                               {"31.01.2026", firm, "1234.5", "2469"},
                               {},
                               {"-0.0015", "", firm, "1"}}));

        // Every part reads back byte for byte as Python's zipfile reads it.
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("python3 is not installed (scripts/deps.sh installs it)");
        const QString path = file.fileName();
        const test::ToolRun manifest = test::runTool(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/formats/peers/zip_manifest.py"), path});
        QVERIFY2(manifest.ok(), qPrintable(manifest.report()));
        const QJsonArray entries = QJsonDocument::fromJson(manifest.out).object().value(path).toArray();
        const ZipReader zip(bytes);
        QVERIFY(zip.valid);
        QCOMPARE(zip.entries().size(), entries.size());
        int deflated = 0;
        for (const QJsonValue &v : entries) {
            const QJsonObject e = v.toObject();
            const QString name = test::manifestEntryName(e);
            bool ok = false;
            QCOMPARE(test::sha256Hex(zip.file(name, &ok)), e.value(QStringLiteral("sha")).toString());
            QVERIFY2(ok, qPrintable(name));
            deflated += e.value(QStringLiteral("method")).toInt() == 8;
        }
        QVERIFY(deflated > 0);
    }

    // The first sheet of a workbook written by Microsoft Excel.
    void excelWorkbook()
    {
        QFile file(QStringLiteral(BRINMARK_VALIDATORS_DIR "/saft-bg/SAF-T_BG_Structure_Definition_V_1.0.1.xlsx"));
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("the SAF-T structure workbook in shared/validators is missing");
        QString error;
        const Table table = XlsxReader::read(file.readAll(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The title page of the workbook: the title stands in column B.
        QVERIFY(table.size() > 4);
        QVERIFY(XlsxReader::toCsv(table).contains(
            QStringLiteral("\n;Описание и спецификация на Схемата на стандартен одитен файл за данъчни цели - SAF-T\n")));
    }
};

} // namespace

BRINMARK_TEST(TestXlsxReader)
#include "tst_xlsxreader.moc"

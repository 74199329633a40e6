/*
 * Checks the spreadsheet writer at three depths: the XML text of one sheet, the zip package built
 * around it, and the finished file as LibreOffice reads it. The small cell builders fill the
 * writer's public fields, and the tests then compare the exact bytes from sheetXml(), toBytes() or
 * save(). Package tests open the bytes again with ZipReader, so a fault in that reader can fail
 * them too. The tests share no state, as each one creates its own writer.
 */
#include "BrinmarkTest.h"
#include "services/formats/XlsxWriter.h"
#include "services/formats/ZipReader.h"

#include "PeerTools.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

using Cell = XlsxWriter::Cell;
using CellRow = QList<Cell>;

// Builds a text cell; the last field is false, so even digits such as "501" are written as an
// inline string and not as a number.
Cell text(const QString &value, bool bold = false)
{
    return Cell{value, bold, false};
}

// Builds a numeric cell from ready decimal text. The digits reach the sheet as given, so "0.50"
// keeps its final zero, which a detour through double would not guarantee.
Cell number(const QString &plain, bool bold = false)
{
    return Cell{plain, bold, true};
}

// Cuts out what stands between the sheetData tags, so that the row tests need not repeat the XML
// frame. Both tags must be present.
QByteArray sheetData(const QByteArray &sheet)
{
    const qsizetype from = sheet.indexOf("<sheetData>");
    const qsizetype to = sheet.indexOf("</sheetData>");
    // 11 is the length of "<sheetData>". The start moves past the opening tag, and the same 11 is
    // taken off the length, so the slice ends just before the closing tag.
    return sheet.mid(from + 11, to - from - 11);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data only supplies rows,
// and the slot without that ending runs once for each of them.
class TestXlsxWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnName_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "A";
        QTest::newRow("25") << 25 << "Z";
        // The names have no zero digit, so this is not plain base 26. After Z comes AA, and the
        // two-letter names cover 26 to 701, because 26 + 26 * 26 = 702 is the first index that
        // needs three letters.
        QTest::newRow("26") << 26 << "AA";
        QTest::newRow("51") << 51 << "AZ";
        QTest::newRow("52") << 52 << "BA";
        QTest::newRow("701") << 701 << "ZZ";
        QTest::newRow("702") << 702 << "AAA";
        // The last column an xlsx sheet can have: X, F and D count as 24, 6 and 4, and 24 * 676 +
        // 6 * 26 + 4 = 16384, which is index 16383 when counting from zero.
        QTest::newRow("16383") << 16383 << "XFD";
        // A negative index has no column and gives an empty name.
        QTest::newRow("-1") << -1 << "";
    }
    void columnName()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(XlsxWriter::columnName(index), name);
    }

    // Each row pairs one sheet row with the exact XML expected for it. The style number s is
    // absent for plain cells, 1 for bold text, 2 for numeric text and 3 for bold numeric text.
    void cells_data()
    {
        QTest::addColumn<CellRow>("row");
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("inline text")
            << CellRow{text(QStringLiteral("Каса"))}
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Каса</t></is></c></row>");
        QTest::newRow("bold text")
            << CellRow{text(QStringLiteral("Общо"), true)}
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\" s=\"1\"><is><t xml:space=\"preserve\">Общо</t></is></c></row>");
        QTest::newRow("numeric text") << CellRow{number(QStringLiteral("-1234.56"))}
                                      << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"2\"><v>-1234.56</v></c></row>");
        QTest::newRow("bold number") << CellRow{number(QStringLiteral("0.50"), true)}
                                     << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"3\"><v>0.50</v></c></row>");
        // Cells made from a double carry no style and are written with two decimals, so 2.0
        // becomes 2.00; an integer, in the next case, gets no decimals.
        QTest::newRow("double") << CellRow{Cell{2.0}, Cell{1234.5}}
                                << QByteArray("<row r=\"1\"><c r=\"A1\"><v>2.00</v></c><c r=\"B1\"><v>1234.50</v></c></row>");
        QTest::newRow("integer") << CellRow{Cell{qlonglong(-7)}}
                                 << QByteArray("<row r=\"1\"><c r=\"A1\"><v>-7</v></c></row>");
        // An empty cell and an empty text write no element at all, yet they still use up their
        // column: the third cell must be C1, not A1.
        QTest::newRow("gaps keep the column")
            << CellRow{Cell{}, text(QString()), text(QStringLiteral("x"))}
            << QByteArray("<row r=\"1\"><c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">x</t></is></c></row>");
        QTest::newRow("escaping")
            << CellRow{text(QStringLiteral("a&b <c> \"d\" 'e'"))}
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                          "a&amp;b &lt;c&gt; &quot;d&quot; 'e'</t></is></c></row>");
        QTest::newRow("carriage return dropped, tab and line feed kept")
            << CellRow{text(QStringLiteral("a\r\nb\tc"))}
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a\nb\tc</t></is></c></row>");
        // XML 1.0 does not allow these three characters, so they are dropped. The cell itself
        // stays, with an empty t element, unlike a text that was empty from the start.
        QTest::newRow("control characters only")
            << CellRow{text(QString(QChar(0x01)) + QChar(0x1F) + QChar(0x0B))}
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"></t></is></c></row>");
        // Numeric texts are meant to be plain decimals; one that is not
        // must still leave a well-formed sheet.
        QTest::newRow("numeric text with markup") << CellRow{number(QStringLiteral("1<2&"))}
                                                  << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"2\"><v>1&lt;2&amp;</v></c></row>");
        // A row without cells still writes its row element.
        QTest::newRow("no cells") << CellRow{} << QByteArray("<row r=\"1\"></row>");
    }
    void cells()
    {
        QFETCH(CellRow, row);
        QFETCH(QByteArray, xml);
        XlsxWriter w;
        // A single row, so the expected XML in the data above can rely on row number 1.
        w.sheetRows = {row};
        QCOMPARE(sheetData(w.sheetXml()), xml);
    }

    // Row numbers follow the position in the list. The empty second row is written as r="2", so
    // the cell after the gap in the third row lands at B3.
    void emptyRowsKeepTheirNumbers()
    {
        XlsxWriter w;
        w.sheetRows = {CellRow{text(QStringLiteral("a"))}, CellRow{}, CellRow{Cell{}, number(QStringLiteral("1"))}};
        const QByteArray data = sheetData(w.sheetXml());
        QVERIFY(data.contains("<row r=\"2\"></row><row r=\"3\"><c r=\"B3\" s=\"2\"><v>1</v></c></row>"));
    }

    void sheetFrame()
    {
        XlsxWriter w;
        // With nothing set, the sheet views and column parts are left out entirely. The comparison
        // covers the whole text, so any added element shows up here.
        QCOMPARE(w.sheetXml(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                          "<sheetData></sheetData></worksheet>"));
        // Four frozen rows put the split at 4 and make A5 the first scrolling cell. Widths are
        // written with one decimal, so 12.34 becomes 12.3.
        w.frozenRows = 4;
        w.columnWidths = {42.0, 12.34};
        const QByteArray xml = w.sheetXml();
        // One unbroken string also fixes the order: views, then columns, then data. The worksheet
        // schema prescribes this sequence.
        QVERIFY(xml.contains("<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"4\" topLeftCell=\"A5\" "
                             "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>"
                             "<cols><col min=\"1\" max=\"1\" width=\"42.0\" customWidth=\"1\"/>"
                             "<col min=\"2\" max=\"2\" width=\"12.3\" customWidth=\"1\"/></cols><sheetData>"));
        // A negative count acts like zero and writes no pane.
        w.frozenRows = -1;
        QVERIFY(!w.sheetXml().contains("sheetViews"));
    }

    void sheetName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringLiteral("Оборотна ведомост") << QStringLiteral("Оборотна ведомост").toUtf8();
        // Slash and colon each become a space. The colon was already followed by one, hence the
        // two spaces before the last word.
        QTest::newRow("slash and colon") << QStringLiteral("Сметка 501/1: каса") << QStringLiteral("Сметка 501 1  каса").toUtf8();
        // Once the brackets are replaced nothing but blanks is left, so the name falls back to
        // Sheet1, as it does for an empty one.
        QTest::newRow("brackets only") << QStringLiteral("[][]") << QByteArray("Sheet1");
        QTest::newRow("empty") << QString() << QByteArray("Sheet1");
        QTest::newRow("40 letters") << QString(40, QLatin1Char('x')) << QByteArray(31, 'x');
        // The name has 33 characters. Cutting at 31 leaves 30 letters and one space, and trimming
        // afterwards removes that space; trimming before the cut would leave it at the end.
        QTest::newRow("cut then trimmed") << QString(30, QLatin1Char('x')) + QStringLiteral("  y") << QByteArray(30, 'x');
        // The limit of 31 counts characters before escaping. The ampersand is the 31st and stays
        // whole, though it takes five bytes in the XML.
        QTest::newRow("escaped after the cut")
            << QString(30, QLatin1Char('x')) + QStringLiteral("&") << QByteArray(30, 'x') + "&amp;";
    }
    void sheetName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, written);
        XlsxWriter w;
        w.sheetName = name;
        // The name is read back from the finished package, because the cleaning shows in the
        // workbook part and not in the sheet XML.
        ZipReader zip(w.toBytes());
        QVERIFY(zip.valid);
        const QByteArray workbook = zip.file(QStringLiteral("xl/workbook.xml"));
        QVERIFY2(workbook.contains("<sheet name=\"" + written + "\" sheetId=\"1\" r:id=\"rId1\"/>"), workbook.constData());
    }

    void packageParts()
    {
        XlsxWriter w;
        w.sheetName = QStringLiteral("Лист");
        w.sheetRows = {CellRow{text(QStringLiteral("a"))}};
        const QByteArray bytes = w.toBytes();
        // Building twice must give identical bytes. saveWritesAside() depends on this when it
        // compares a saved file with a fresh toBytes().
        QCOMPARE(w.toBytes(), bytes);
        ZipReader zip(bytes);
        QVERIFY(zip.valid);
        // The list is in the order the parts must have in the archive; the loop below checks this
        // through their offsets.
        const QStringList names{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                                QStringLiteral("xl/styles.xml"), QStringLiteral("xl/worksheets/sheet1.xml")};
        QCOMPARE(zip.entries().size(), names.size());
        quint32 lastOffset = 0;
        const QRegularExpression whitespaceBetweenElements(QStringLiteral(">\\s+<"));
        for (const QString &name : names) {
            QVERIFY2(zip.contains(name), qPrintable(name));
            const ZipReader::Entry e = zip.entries().value(name);
            QCOMPARE(e.method, quint16(0));
            // The first part is exempt because it may start at offset 0, which is not greater than
            // the initial lastOffset.
            QVERIFY(name == names.first() || e.offset > lastOffset);
            lastOffset = e.offset;
            const QByteArray part = zip.file(name);
            QVERIFY(part.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><"));
            QVERIFY2(!QString::fromUtf8(part).contains(whitespaceBetweenElements), qPrintable(name));
        }
        QCOMPARE(zip.file(QStringLiteral("xl/worksheets/sheet1.xml")), w.sheetXml());
        QVERIFY(zip.file(QStringLiteral("_rels/.rels"))
                    .contains("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"));
        // Six formats mean valid style numbers 0 to 5. The first is the default, used by cells
        // written without s.
        QVERIFY(zip.file(QStringLiteral("xl/styles.xml"))
                    .contains("<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"));
        QVERIFY(zip.file(QStringLiteral("xl/styles.xml"))
                    .contains("<numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\"/>"));
    }

    void saveWritesAside()
    {
        QTemporaryDir dir;
        XlsxWriter w;
        w.sheetRows = {CellRow{text(QStringLiteral("a"))}};
        const QString path = dir.filePath(QStringLiteral("out.xlsx"));
        QVERIFY(w.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), w.toBytes());
        // Saving into a folder that does not exist must report failure, and the next check makes
        // sure the folder was not created on the way.
        QVERIFY(!w.save(dir.filePath(QStringLiteral("missing/out.xlsx"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    }

    // The layout of an exported table, opened by LibreOffice: Cyrillic
    // texts arrive intact and the amounts arrive as numbers (unquoted in
    // the CSV, where every text cell is quoted).
    void libreOfficeOpensTheWorkbook()
    {
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed (scripts/deps.sh installs libreoffice-calc-nogui)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        XlsxWriter w;
        w.sheetName = QStringLiteral("Оборотна ведомост");
        w.columnWidths = {8.0, 42.0, 14.3, 14.3};
        w.frozenRows = 4;
        // The rows mix what is likely to break on import: Cyrillic, an empty row, quotes, a
        // semicolon, markup characters, a line break inside a cell and all the kinds of number
        // cell.
        w.sheetRows = {
            CellRow{text(QStringLiteral("Оборотна ведомост"), true)},
            CellRow{text(QStringLiteral("Пример ООД · 01.01.2026–31.01.2026"))},
            CellRow{},
            CellRow{text(QStringLiteral("Сметка"), true), text(QStringLiteral("Наименование"), true),
                    text(QStringLiteral("Дебит"), true), text(QStringLiteral("Кредит"), true)},
            CellRow{text(QStringLiteral("501")), text(QStringLiteral("Каса в лева")), number(QStringLiteral("1234.56")),
                    text(QString())},
            CellRow{text(QStringLiteral("Раздел; \"А\""), true), text(QStringLiteral("ред\r\nнов"), true)},
            CellRow{text(QStringLiteral("411")), text(QStringLiteral("Клиенти <ЕС> & др.")),
                    number(QStringLiteral("-0.50")), number(QStringLiteral("1000000.00"))},
            CellRow{text(QStringLiteral("Общо"), true), text(QString(), true), number(QStringLiteral("1234.06"), true),
                    number(QStringLiteral("1000000.00"), true)},
            CellRow{Cell{2.0}, Cell{qlonglong(7)}},
        };
        const QString path = dir.filePath(QStringLiteral("table.xlsx"));
        QVERIFY(w.save(path));

        // The archive test with unzip is an extra: without the tool it is passed over and the
        // LibreOffice comparison still runs.
        const QString unzip = test::tool(QStringLiteral("unzip"));
        if (!unzip.isEmpty()) {
            const test::ToolRun tested = test::runTool(unzip, {QStringLiteral("-tq"), path});
            QVERIFY2(tested.ok(), qPrintable(tested.report()));
        }

        QString got;
        QString report;
        QVERIFY2(test::workbookAsCsv(dir.path(), path, &got, &report), qPrintable(report));
        // Rows are padded to four columns. Real numbers lose their trailing zeros, so -0.50
        // arrives as -0.5, while the account "501" stays quoted text. The carriage return is gone
        // from the two-line cell.
        const QString expected = QStringLiteral(
            "\"Оборотна ведомост\",,,\n"
            "\"Пример ООД · 01.01.2026–31.01.2026\",,,\n"
            ",,,\n"
            "\"Сметка\",\"Наименование\",\"Дебит\",\"Кредит\"\n"
            "\"501\",\"Каса в лева\",1234.56,\n"
            "\"Раздел; \"\"А\"\"\",\"ред\nнов\",,\n"
            "\"411\",\"Клиенти <ЕС> & др.\",-0.5,1000000\n"
            "\"Общо\",,1234.06,1000000\n"
            "2,7,,\n");
        QCOMPARE(got.trimmed(), expected.trimmed());
    }
};

} // namespace

BRINMARK_TEST(TestXlsxWriter)
#include "tst_xlsxwriter.moc"

// The text of PDF files: against pdftotext on files LibreOffice writes, and
// hostile files that must end quickly.
#include "BrinmarkTest.h"
#include "PeerTools.h"

#include "services/attachments/AttachmentService.h"
#include "services/attachments/PdfReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

// A PDF of these objects ("<< ... >>" or with a stream), numbered from 1,
// object 1 the catalogue. No cross-reference table: the reader scans.
QByteArray pdfOf(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.4\n";
    for (qsizetype i = 0; i < objects.size(); ++i)
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    return out + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

QByteArray streamObject(const QByteArray &dict, const QByteArray &data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray flate(const QByteArray &data)
{
    // zlib without Qt's length prefix; the fastest level, as the hostile
    // files compress hundreds of megabytes.
    return qCompress(data, 1).mid(4);
}

QByteArray asciiHex(const QByteArray &data)
{
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); ++i)
        out += data.mid(i, 1).toHex() + (i % 30 == 29 ? "\n" : " ");
    return out + ">";
}

QByteArray ascii85(const QByteArray &data)
{
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        const QByteArray group = data.mid(i, 4);
        quint32 value = 0;
        for (int k = 0; k < 4; ++k)
            value = (value << 8) | (k < group.size() ? uchar(group.at(k)) : 0);
        if (value == 0 && group.size() == 4) {
            out += 'z';
            continue;
        }
        char digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = char('!' + value % 85);
            value /= 85;
        }
        out.append(digits, group.size() + 1);
    }
    return out + "~>";
}

// LZW as PDF writers write it: codes from 9 to 12 bits, early change, a
// clear code first and whenever the table fills.
QByteArray lzw(const QByteArray &data)
{
    QHash<QByteArray, int> table;
    int next = 0;
    int width = 9;
    const auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table.insert(QByteArray(1, char(i)), i);
        next = 258;
        width = 9;
    };
    QByteArray out;
    quint64 buffer = 0;
    int bits = 0;
    const auto writeCode = [&](int code) {
        buffer = (buffer << width) | quint64(code);
        bits += width;
        while (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    };
    reset();
    writeCode(256);
    QByteArray word;
    for (char c : data) {
        const QByteArray longer = word + c;
        if (table.contains(longer)) {
            word = longer;
            continue;
        }
        writeCode(table.value(word));
        table.insert(longer, next++);
        if (next + 1 > (1 << width) && width < 12)
            ++width;
        if (next >= 4094) {
            writeCode(256);
            reset();
        }
        word = QByteArray(1, c);
    }
    if (!word.isEmpty())
        writeCode(table.value(word));
    writeCode(257);
    if (bits > 0)
        out.append(char((buffer << (8 - bits)) & 0xff));
    return out;
}

// One page in Helvetica (F1), a Type0 font without a map (F2) and a
// Type0 font whose map reads one byte a code (F3), drawn by `content`.
QByteArray pageOf(const QByteArray &content)
{
    const QByteArray oneByteMap = "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                  "1 beginbfchar <41> <0416> endbfchar\n"
                                  "1 beginbfrange <61> <62> <00FF> endbfrange";
    return pdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R /F2 5 0 R "
        "/F3 6 0 R >> >> /Contents 7 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Y /Encoding /Identity-H /ToUnicode 8 0 R >>",
        streamObject("", content),
        streamObject("", oneByteMap),
    });
}

// The text pdftotext gives for the file.
QString pdftotextOf(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("peer.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(pdf);
    f.close();
    return QString::fromUtf8(test::runTool(test::tool(QStringLiteral("pdftotext")), {path, QStringLiteral("-")}).out);
}

QStringList wordsOf(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

class TestPdfText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void simpleAndMappedFonts()
    {
        // One simple font, one Type0 font whose codes map through ToUnicode.
        const QByteArray cmap =
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            "2 beginbfchar <0001> <0421> <0002> <0447> endbfchar\n"
            "1 beginbfrange <0003> <0005> <0435> endbfrange\n"
            "endcmap end end";
        const QByteArray content = flate("BT /F1 12 Tf 72 700 Td (Invoice no. 12) Tj 0 -14 Td "
                                         "[(Total) -400 (due)] TJ ET\n"
                                         "BT /F2 12 Tf 72 600 Td <00010002000300040005> Tj ET");
        const QByteArray pdf = pdfOf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 7 0 R >>",
            streamObject("/Filter /FlateDecode", content),
            streamObject("", cmap),
        });
        const QString text = pdfText(pdf);
        QCOMPARE(wordsOf(text), (QStringList{"invoice", "no", "12", "total", "due", "счежз"}));
        QCOMPARE(fileText(QStringLiteral("scan.PDF"), pdf), text);
    }

    // What LibreOffice writes in Cyrillic, read as pdftotext reads it.
    void libreOfficeAgainstPdftotext()
    {
        if (test::libreOffice().isEmpty() || test::tool(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("LibreOffice or pdftotext is not installed");
        QTemporaryDir dir;
        // A flat spreadsheet: the office the tests have is Calc.
        const QString source = dir.filePath(QStringLiteral("letter.fods"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray rows;
        for (int i = 0; i < 40; ++i)
            rows += QStringLiteral("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Фактура %1 "
                                   "доставка Invoice %1 goods</text:p></table:table-cell></table:table-row>")
                        .arg(1000 + i)
                        .toUtf8();
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
                "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body><office:spreadsheet>"
                "<table:table table:name=\"Лист\">"
                + rows + "</table:table></office:spreadsheet></office:body></office:document>");
        f.close();
        const test::ToolRun converted = test::convertWithLibreOffice(dir.path(), QStringLiteral("pdf"), {source}, dir.path());
        QVERIFY2(converted.ok(), qPrintable(converted.report()));
        QFile pdf(dir.filePath(QStringLiteral("letter.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        const test::ToolRun peer = test::runTool(test::tool(QStringLiteral("pdftotext")),
                                                 {dir.filePath(QStringLiteral("letter.pdf")), QStringLiteral("-")});
        QVERIFY2(peer.ok(), qPrintable(peer.report()));
        const QStringList expected = wordsOf(QString::fromUtf8(peer.out));
        const QStringList ours = wordsOf(pdfText(bytes));
        QMap<QString, int> have;
        for (const QString &w : ours)
            ++have[w];
        int found = 0;
        for (const QString &w : expected)
            if (have.value(w) > 0) {
                --have[w];
                ++found;
            }
        QVERIFY(!expected.isEmpty());
        const double recall = double(found) / double(expected.size());
        QVERIFY2(recall >= 0.95, qPrintable(QStringLiteral("word recall %1 of %2 words").arg(recall).arg(expected.size())));
    }

    // How the drawing operators join what they draw: a space where the text
    // moves on along its line by more than a character, none where a word
    // is drawn in parts, a line break for a new line or text object. Where
    // the drawing is plain enough for pdftotext to agree, its words are the
    // same.
    void textAssembly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("peerAgrees");
        const auto row = [](const char *name, const QByteArray &drawn, const char *text, bool peer) {
            QTest::newRow(name) << QByteArray("BT /F1 12 Tf 14 TL 72 700 Td " + drawn + " ET") << QString::fromUtf8(text)
                                << peer;
        };
        row("Td within the font size", "(I) Tj 3.336 0 Td (nvoice) Tj", "Invoice", true);
        row("Td of 5 at size 12", "(Inv) Tj 5 0 Td (oice) Tj", "Invoice", false);
        row("Td at the font size", "(Inv) Tj 12 0 Td (oice) Tj", "Invoice", false);
        row("Td farther than the font size", "(Invoice) Tj 72 0 Td (due) Tj", "Invoice due", true);
        row("Td backwards", "(Invoice) Tj -3 0 Td (due) Tj", "Invoice due", false);
        row("Td to the next line", "(Invoice) Tj 0 -14 Td (due) Tj", "Invoice\ndue", true);
        row("TD as Td", "(Inv) Tj 5 0 TD (oice) Tj", "Invoice", false);
        row("Tm", "(Invoice) Tj 1 0 0 1 72 600 Tm (due) Tj", "Invoice due", true);
        row("TJ gap of 180", "[(Inv) -180 (oice)] TJ", "Invoice", false);
        row("TJ gap of 181", "[(Inv) -181 (oice)] TJ", "Inv oice", false);
        row("TJ gap of 250", "[(Total) -250 (due)] TJ", "Total due", true);
        row("TJ gap of 50", "[(Inv) -50 (oice)] TJ", "Invoice", true);
        row("TJ closer", "[(Inv) 120 (oice)] TJ", "Invoice", true);
        row("two text objects", "(first) Tj ET BT 72 680 Td (second) Tj", "first\nsecond", true);
        row("T*", "(a) Tj T* (b) Tj", "a\nb", true);
        row("apostrophe", "(a) Tj (b) '", "a\nb", true);
        row("a tab", "(a\\tb) Tj", "a b", false);
        row("a name is no string", "/F1 Tj (a) Tj", "a", false);
        row("an inline image", "(a) Tj BI /W 1 /H 1 ID (x) Tj EI (b) Tj", "ab", false);
        row("Type0 without a map", "/F2 12 Tf <00410042> Tj /F1 12 Tf (after) Tj", "after", false);
        row("Type0 mapped one byte a code", "/F3 12 Tf (ABab) Tj", "\u0416\u00ff\u0100", false);
        row("simple font, no map", "(caf\\351) Tj", "caf\u00e9", false);
        QTest::newRow("before any Tf") << QByteArray("BT 72 700 Td (Inv) Tj 5 0 Td (oice) Tj ET") << QStringLiteral("Inv oice")
                                       << false;
    }

    void textAssembly()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(bool, peerAgrees);
        const QByteArray pdf = pageOf(content);
        QCOMPARE(pdfText(pdf), text);
        if (!peerAgrees || test::tool(QStringLiteral("pdftotext")).isEmpty())
            return;
        QCOMPARE(wordsOf(pdfText(pdf)), wordsOf(pdftotextOf(pdf)));
    }

    // Pages follow one another after a blank line; a page with nothing but
    // white space adds none.
    void pagesAreJoinedByABlankLine()
    {
        const QByteArray pdf = pdfOf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
            "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
            "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
            "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
            streamObject("", "BT (first page) Tj ET"),
            streamObject("", "BT (\\t  ) Tj ET"),
            streamObject("", "BT (\\tlast\\t) Tj ET"),
        });
        QCOMPARE(pdfText(pdf), QStringLiteral("first page\n\nlast"));
    }

    // Content streams under the other filters a writer may use, alone or
    // in a chain, give the same words.
    void filters_data()
    {
        QTest::addColumn<QByteArray>("filter");
        QTest::addColumn<QByteArray>("data");
        QByteArray content = "BT /F1 10 Tf 50 3900 Td\n";
        for (int line = 0; line < 300; ++line)
            content += "(invoice " + QByteArray::number(line) + " delivered on time) Tj 0 -12 Td\n";
        content += "ET";
        QTest::newRow("none") << QByteArray() << content;
        QTest::newRow("ASCIIHex") << QByteArray("/Filter /ASCIIHexDecode") << asciiHex(content);
        QTest::newRow("ASCII85") << QByteArray("/Filter /ASCII85Decode") << ascii85(content);
        QTest::newRow("LZW") << QByteArray("/Filter /LZWDecode") << lzw(content);
        QTest::newRow("LZW, short name in an array") << QByteArray("/Filter [/LZW]") << lzw(content);
        QTest::newRow("ASCII85 over Flate") << QByteArray("/Filter [/ASCII85Decode /FlateDecode]") << ascii85(flate(content));
        QTest::newRow("ASCIIHex over LZW") << QByteArray("/Filter [/AHx /LZW]") << asciiHex(lzw(content));
        QTest::newRow("an image filter") << QByteArray("/Filter /DCTDecode") << content;
    }

    void filters()
    {
        QFETCH(QByteArray, filter);
        QFETCH(QByteArray, data);
        const QByteArray pdf = pdfOf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 4000] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            streamObject(filter, data),
        });
        const QStringList words = wordsOf(pdfText(pdf));
        if (filter.contains("DCT")) {
            QVERIFY(words.isEmpty());
            return;
        }
        QCOMPARE(words.size(), 300 * 5);
        QCOMPARE(words.mid(0, 5), (QStringList{"invoice", "0", "delivered", "on", "time"}));
        QCOMPARE(words.mid(299 * 5, 5), (QStringList{"invoice", "299", "delivered", "on", "time"}));
        if (test::tool(QStringLiteral("pdftotext")).isEmpty())
            return;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        f.close();
        const test::ToolRun peer =
            test::runTool(test::tool(QStringLiteral("pdftotext")), {path, QStringLiteral("-")});
        QCOMPARE(words, wordsOf(QString::fromUtf8(peer.out)));
    }

    // Text drawn by form XObjects, nested, with resources of their own;
    // a form that would draw itself again is drawn once.
    void formXObjects()
    {
        const QByteArray pdf = pdfOf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> /XObject << /X1 5 0 R >> >> "
            "/Contents 6 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            streamObject("/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Resources << /Font << /G 4 0 R >> "
                         "/XObject << /Inner 7 0 R >> >>",
                         "BT /G 10 Tf (stamped) Tj ET /Inner Do"),
            streamObject("", "BT /F1 10 Tf (page text) Tj ET q /X1 Do Q BT /F1 10 Tf 0 -20 Td (after) Tj ET"),
            streamObject("/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Resources << /Font << /G 4 0 R >> "
                         "/XObject << /Back 5 0 R /Pic 8 0 R >> >>",
                         "BT /G 10 Tf 0 -10 Td (nested) Tj ET /Back Do /Pic Do"),
            streamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1", "x"),
        });
        QCOMPARE(wordsOf(pdfText(pdf)), (QStringList{"page", "text", "stamped", "nested", "after"}));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("page text")));
    }

    void hostileFilesEndQuickly_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        // One content stream shared by 10,000 pages.
        {
            QByteArray kids;
            QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                      streamObject("/Filter /FlateDecode",
                                                   flate(QByteArray("BT (") + QByteArray(2000, 'x') + ") Tj ET"))};
            for (int i = 0; i < 10000; ++i) {
                kids += QByteArray::number(4 + i) + " 0 R ";
                objects.append("<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
            }
            objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 10000 >>";
            QTest::newRow("shared content") << pdfOf(objects);
        }
        // An object stream that inflates past the budget.
        QTest::newRow("object stream bomb")
            << pdfOf({"<< /Type /Catalog /Pages 2 0 R >>",
                      streamObject("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                   flate(QByteArray(300 * 1024 * 1024, ' ')))});
        // A CMap of 2,000 ranges, each as wide as a range may be.
        {
            QByteArray ranges = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n2000 beginbfrange\n";
            for (int i = 0; i < 2000; ++i)
                ranges += "<0000> <FFFF> <0041>\n";
            ranges += "endbfrange\n";
            QTest::newRow("cmap ranges")
                << pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
                          "<< /Type /Font /Subtype /Type0 /ToUnicode 6 0 R >>",
                          streamObject("", "BT /F1 1 Tf <0001> Tj ET"), streamObject("", ranges)});
        }
        // A file cut in the middle of its content stream.
        const QByteArray whole = pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                                        streamObject("/Filter /FlateDecode", flate("BT (truncated text) Tj ET"))});
        QTest::newRow("truncated") << whole.left(whole.indexOf("stream") + 20);
        // Forms eight deep, each drawing the next a thousand times.
        {
            QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X 4 0 R >> >> "
                                      "/Contents 13 0 R >>"};
            for (int level = 0; level < 8; ++level) {
                QByteArray draws = "BT (w) Tj ET ";
                for (int i = 0; i < 1000; ++i)
                    draws += "/X Do ";
                objects.append(streamObject("/Subtype /Form /Resources << /XObject << /X " + QByteArray::number(5 + level)
                                                + " 0 R >> >>",
                                            draws));
            }
            objects.append(streamObject("/Subtype /Form", "BT (leaf) Tj ET"));
            objects.append(streamObject("", "/X Do"));
            QTest::newRow("forms fanning out") << pdfOf(objects);
        }
        // An object stream whose offset lies far before its data.
        QTest::newRow("negative offset in an object stream")
            << QByteArray("%PDF-1.4\n1 0 obj <</Type/ObjStm/N 1/First 3/Length 16>> stream\n5 -100000000 (x)\n"
                          "endstream endobj\n");
        // One stream of 64 MiB of spaces, named a thousand times by one page.
        {
            QByteArray contents;
            for (int i = 0; i < 1000; ++i)
                contents += "4 0 R ";
            QTest::newRow("one stream a thousand times")
                << pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /Contents [" + contents + "] >>",
                          streamObject("/Filter /FlateDecode", flate(QByteArray(64 * 1024 * 1024, ' ')))});
        }
        // A ToUnicode map of nothing but operands, 64 MiB of them.
        QTest::newRow("cmap without operators")
            << pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
                      "<< /Type /Font /Subtype /Type0 /ToUnicode 6 0 R >>", streamObject("", "BT /F1 1 Tf <0001> Tj ET"),
                      streamObject("/Filter /FlateDecode", flate(QByteArray("<00> ").repeated(13 * 1024 * 1024)))});
        // Two hundred objects that open an array and never close it.
        {
            QByteArray file = "%PDF-1.4\n";
            for (int i = 1; i <= 200; ++i)
                file += QByteArray::number(i) + " 0 obj [" + QByteArray("0 ").repeated(2600) + "\n";
            QTest::newRow("unclosed arrays") << file;
        }
        // Numbers no integer holds, where counts, offsets, lengths and
        // object numbers stand.
        QTest::newRow("numbers past every integer")
            << pdfOf({"<< /Type /Catalog /Pages 100000000000000000000 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R 99999999999 0 R] /Count 1e20 >>",
                      "<< /Type /Page /Parent 2 0 R /Contents 100000000000000000000 0 R >>",
                      streamObject("/Type /ObjStm /N 100000000000000000000 /First 4",
                                   "7 100000000000000000000 99999999999 0 << >>"),
                      "<< /Length 100000000000000000000 >>\nstream\nBT (x) Tj ET\nendstream"});
    }

    void hostileFilesEndQuickly()
    {
        QFETCH(QByteArray, pdf);
        // Under a clock of a quarter of a second: a row the clock has to
        // stop (the forms, the operands) would otherwise run for hours, and
        // a longer clock only makes those rows run longer.
        QElapsedTimer clock;
        clock.start();
        const QString text = pdfText(pdf, 250);
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QVERIFY(text.size() <= 2097152);
    }

    // The offsets of an object stream lead only into its own data.
    void objectStreamOffsets_data()
    {
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<bool>("found");
        QTest::newRow("at the data") << QByteArray("0") << true;
        QTest::newRow("far before") << QByteArray("-100000000") << false;
        QTest::newRow("just before, into the header") << QByteArray("-3") << false;
        QTest::newRow("past the end") << QByteArray("40") << false;
        QTest::newRow("no integer") << QByteArray("100000000000000000000") << false;
    }

    void objectStreamOffsets()
    {
        QFETCH(QByteArray, offset);
        QFETCH(bool, found);
        const QByteArray header = "5 " + offset + " ";
        const QByteArray data = header + "<< /Type /Page >>";
        const PdfReader reader(pdfOf({streamObject("/Type /ObjStm /N 1 /First " + QByteArray::number(header.size()), data)}));
        QCOMPARE(reader.object(5).get("Type").isName("Page"), found);
        QCOMPARE(reader.object(5).kind == PdfValue::Null, !found);
    }

    // The objects of an object stream follow one another: one that starts
    // at or before the object ahead of it is left out, so that no byte of
    // the stream is parsed twice.
    void objectStreamOffsetsRise_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("objects");
        QTest::newRow("rising") << QByteArray("5 0 6 3 7 6") << QByteArray("/A /B /C");
        QTest::newRow("all at one offset") << QByteArray("5 0 6 0 7 0") << QByteArray("/A");
        QTest::newRow("one falling back") << QByteArray("5 3 6 0 7 6") << QByteArray("/B /C");
        QTest::newRow("one on the one before") << QByteArray("5 0 6 3 7 3") << QByteArray("/A /B");
    }

    void objectStreamOffsetsRise()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, objects);
        const QByteArray data = header + " /A /B /C";
        const QByteArray stream = "/Type /ObjStm /N 3 /First " + QByteArray::number(header.size() + 1);
        const PdfReader reader(pdfOf({streamObject(stream, data)}));
        QByteArrayList found;
        for (int number = 5; number <= 7; ++number) {
            if (reader.object(number).kind == PdfValue::Name)
                found << "/" + reader.object(number).text;
        }
        QCOMPARE(found.join(' '), objects);
    }

    // What a parse copies out of an object stream counts against the
    // decoded bytes a document may take, as the stream's own bytes do: a
    // name that fills the stream leaves room for one use of the stream
    // fewer.
    void objectStreamCopiesCount()
    {
        const QByteArray data = "5 0 /" + QByteArray(1024 * 1024, 'a');
        const PdfReader reader(pdfOf({streamObject("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", flate(data))}));
        QCOMPARE(reader.object(5).text.size(), 1024 * 1024);
        int uses = 0;
        while (reader.stream(1).size() == data.size())
            ++uses;
        // Taken already: the stream once, and the name once more.
        QCOMPARE(uses, int((PdfReader::maxDecodedBytes - 2 * data.size()) / data.size()));
    }

    // An object is read up to where the next one starts: an array left open
    // takes nothing of what follows it.
    void objectEndsWhereTheNextStarts()
    {
        const PdfReader reader("%PDF-1.4\n1 0 obj [1 2 3\n2 0 obj << /Type /Page /Rotate 90 >>\nendobj\n");
        QCOMPARE(reader.object(1).items.size(), 3);
        QVERIFY(reader.object(2).get("Type").isName("Page"));
        // An array as long as one parse may make is cut there.
        const PdfReader longArray("%PDF-1.4\n1 0 obj [" + QByteArray("7 ").repeated(PdfReader::maxValuesPerParse + 10)
                                  + "]\nendobj\n");
        QVERIFY(longArray.object(1).items.size() < PdfReader::maxValuesPerParse);
    }

    // Every use of a stream counts against the decoded bytes a document may
    // take, however often the same stream is named.
    void everyUseOfAStreamCounts()
    {
        const QByteArray spaces(64 * 1024 * 1024, ' ');
        const PdfReader reader(pdfOf({streamObject("/Filter /FlateDecode", flate(spaces))}));
        for (int use = 0; use < 4; ++use)
            QCOMPARE(reader.stream(1).size(), spaces.size());
        QVERIFY(reader.stream(1).isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestPdfText)
#include "tst_pdf_text.moc"

// The text of PDF files: against pdftotext on files LibreOffice writes, and
// hostile files that must end quickly.
#include "BrinmarkTest.h"
#include "PeerTools.h"

#include "services/attachments/AttachmentService.h"
#include "services/attachments/PdfReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    return qCompress(data, 9).mid(4); // zlib without Qt's length prefix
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
    }

    void hostileFilesEndQuickly()
    {
        QFETCH(QByteArray, pdf);
        QElapsedTimer clock;
        clock.start();
        const QString text = pdfText(pdf);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QVERIFY(text.size() <= 2097152);
    }
};

} // namespace

BRINMARK_TEST(TestPdfText)
#include "tst_pdf_text.moc"

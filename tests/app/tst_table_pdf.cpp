#include "BrinmarkTest.h"
#include "Startup.h"
#include "TablePdf.h"

#include "views/Table.h"

#include "PeerTools.h"
#include "TableColumns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

namespace {

const QString company = QStringLiteral("Проба ООД");

using test::column;

Table partnerTable(int columns)
{
    Table t;
    t.title = QStringLiteral("Вземания по партньори");
    t.subtitle = QStringLiteral("към 31.03.2026 · щракнете ред за карта");
    const QStringList titles{QStringLiteral("Партньор"), QStringLiteral("Сума"), QStringLiteral("Срок"),
                             QStringLiteral("Дни"), QStringLiteral("Бележка")};
    for (int i = 0; i < columns; ++i)
        t.columns << column(titles.at(i), 0, i == 1);
    Row first;
    first.cells = {cell(QStringLiteral("Бор & Ела <ЕООД>")), cell(QStringLiteral("1 234,56"), QStringLiteral("bold")),
                   cell(QStringLiteral("15.04.2026")), cell(QStringLiteral("15")), cell(QStringLiteral("щъркел")),
                   cell(QStringLiteral("излишна клетка"))};
    Row total;
    total.kind = QStringLiteral("total");
    total.cells = {cell(QStringLiteral("Общо вземания"))};
    t.rows = {first, total};
    return t;
}

struct PdfText {
    QString text;
    QString info;
};

// The text and the document information of a PDF as poppler reads them.
PdfText readPdf(const QString &path)
{
    PdfText out;
    const test::ToolRun text =
        test::runTool(test::tool(QStringLiteral("pdftotext")), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                                 QStringLiteral("-")});
    const test::ToolRun info = test::runTool(test::tool(QStringLiteral("pdfinfo")), {path});
    if (text.ok())
        out.text = QString::fromUtf8(text.out);
    if (info.ok())
        out.info = QString::fromUtf8(info.out);
    return out;
}

QString infoField(const QString &info, const QString &name)
{
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(name), QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

} // namespace

class TestTablePdf : public QObject {
    Q_OBJECT

    bool havePoppler() const
    {
        return !test::tool(QStringLiteral("pdftotext")).isEmpty() && !test::tool(QStringLiteral("pdfinfo")).isEmpty();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(startup::registerFonts()); }

    void printFontIsGolosWithoutShaping()
    {
        const QFont font = printFont();
        QCOMPARE(font.family(), QStringLiteral("Golos Text"));
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Golos Text"));
        QVERIFY(font.styleStrategy() & QFont::PreferNoShaping);
        QCOMPARE(font.weight(), QFont().weight());
    }

    // poppler reads back the Cyrillic texts, the upper-case headers, the
    // company line without the screen hint, the page set-up and the
    // metadata; the cell beyond the columns is not printed.
    void tableReadBack_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("pageSize");
        QTest::newRow("portrait") << 4 << QStringLiteral("595 x 842 pts (A4)");
        QTest::newRow("landscape") << 5 << QStringLiteral("842 x 595 pts (A4)");
    }

    void tableReadBack()
    {
        QFETCH(int, columns);
        QFETCH(QString, pageSize);
        if (!havePoppler())
            QSKIP("pdftotext is not installed (scripts/deps.sh installs poppler-utils)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("table.pdf"));
        QVERIFY(writePdf(partnerTable(columns), company, path));
        const PdfText pdf = readPdf(path);
        for (const QString &expected :
             {QStringLiteral("Вземания по партньори"), QStringLiteral("Проба ООД · към 31.03.2026"),
              QStringLiteral("ПАРТНЬОР"), QStringLiteral("СУМА"), QStringLiteral("Бор & Ела <ЕООД>"),
              QStringLiteral("1 234,56"), QStringLiteral("Общо вземания")})
            QVERIFY2(pdf.text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + pdf.text));
        QVERIFY(!pdf.text.contains(QStringLiteral("щракнете")));
        QVERIFY(!pdf.text.contains(QStringLiteral("излишна")));
        QCOMPARE(pdf.text.contains(QStringLiteral("щъркел")), columns == 5);
        QCOMPARE(infoField(pdf.info, QStringLiteral("Page size")), pageSize);
        QCOMPARE(infoField(pdf.info, QStringLiteral("Title")), QStringLiteral("Вземания по партньори"));
        QCOMPARE(infoField(pdf.info, QStringLiteral("Creator")), QStringLiteral("Brinmark"));
        QCOMPARE(infoField(pdf.info, QStringLiteral("Pages")), QStringLiteral("1"));
    }

    // A long table runs onto further pages instead of being cut.
    void longTablePaginates()
    {
        if (!havePoppler())
            QSKIP("pdftotext is not installed (scripts/deps.sh installs poppler-utils)");
        Table t = partnerTable(2);
        t.rows.clear();
        for (int i = 1; i <= 300; ++i) {
            Row r;
            r.cells = {cell(QStringLiteral("Партньор %1").arg(i)), cell(QStringLiteral("%1,00").arg(i))};
            t.rows << r;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.pdf"));
        QVERIFY(writePdf(t, company, path));
        const PdfText pdf = readPdf(path);
        QVERIFY(infoField(pdf.info, QStringLiteral("Pages")).toInt() > 1);
        QVERIFY(pdf.text.contains(QStringLiteral("Партньор 1\n")) || pdf.text.contains(QStringLiteral("Партньор 1 ")));
        QVERIFY(pdf.text.contains(QStringLiteral("Партньор 300")));
    }

    // The letters' path: their own HTML, portrait.
    void htmlLetter()
    {
        if (!havePoppler())
            QSKIP("pdftotext is not installed (scripts/deps.sh installs poppler-utils)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("letter.pdf"));
        QVERIFY(writeHtmlPdf(QStringLiteral("<html><body><p>Потвърждение на салдо</p><p>Уважаеми госпожи и господа,"
                                            "</p></body></html>"),
                             QStringLiteral("Потвърждение"), path, false));
        const PdfText pdf = readPdf(path);
        QVERIFY2(pdf.text.contains(QStringLiteral("Потвърждение на салдо")), qPrintable(pdf.text));
        QVERIFY(pdf.text.contains(QStringLiteral("Уважаеми госпожи и господа,")));
        QCOMPARE(infoField(pdf.info, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    }

    // A PDF that could not be written is reported as such, even where
    // something already stands under that name, and an older file is only
    // replaced by a complete new one.
    void failures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Table t = partnerTable(2);
        QVERIFY(!writePdf(t, company, dir.filePath(QStringLiteral("missing/table.pdf"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
        const QString folder = dir.filePath(QStringLiteral("folder.pdf"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(!writePdf(t, company, folder));
        QVERIFY(QFileInfo(folder).isDir());

        const QString path = dir.filePath(QStringLiteral("table.pdf"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        QVERIFY(writePdf(t, company, path));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith("%PDF-"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("table.pdf")});
    }
};

} // namespace

BRINMARK_GUI_TEST(TestTablePdf)
#include "tst_table_pdf.moc"

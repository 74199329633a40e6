#include "BrinmarkTest.h"
#include "data/Money.h"
#include "services/formats/ZipReader.h"
#include "views/Table.h"
#include "services/formats/XlsxReader.h"
#include "views/TableExport.h"

#include "PeerTools.h"
#include "TableColumns.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

namespace {

const QString company = QStringLiteral("Проба ООД");
const QChar nbsp(0x00A0);
const QChar minus(0x2212);
const QChar emSpace(0x2003);

using test::column;

Row row(const QList<Cell> &cells, const QString &kind = QStringLiteral("row"))
{
    Row r;
    r.cells = cells;
    r.kind = kind;
    return r;
}

// A trial balance with every trap of the exporters: grouped and negative
// amounts, a right-aligned date and count, a "right" style in a text column,
// quotes, semicolons and line breaks, em and no-break spaces, a section, a
// total and a row longer than the column list.
Table sample()
{
    Table t;
    t.title = QStringLiteral("Оборотна ведомост");
    t.subtitle = QStringLiteral("01.01.2026–31.03.2026 · щракнете сметка за главна книга");
    t.columns = {column(QStringLiteral("Сметка"), 80), column(QStringLiteral("Наименование"), 0),
                 column(QStringLiteral("Дебит"), 110, true), column(QStringLiteral("Кредит"), 110, true)};
    t.rows = {
        row({cell(QStringLiteral("501")), cell(QStringLiteral("Каса в лева")),
             cell(QStringLiteral("1") + nbsp + QStringLiteral("234,56")),
             cell(QString(minus) + QStringLiteral("1") + nbsp + QStringLiteral("234,56"))}),
        row({cell(QStringLiteral("Раздел; \"А\"")), cell(QStringLiteral("ред\r\nнов"))}, QStringLiteral("section")),
        row({cell(QStringLiteral("411")), cell(QStringLiteral("Клиенти <ЕС> & др.")), cell(QStringLiteral("12.03.2026")),
             cell(QStringLiteral("12"))}),
        row({cell(QString(emSpace) + QStringLiteral("4111")), cell(QStringLiteral("7,5"), QStringLiteral("right")),
             cell(QStringLiteral("Фирма") + nbsp + QStringLiteral("ЕООД"), QStringLiteral("bold")),
             cell(QStringLiteral("3"), QStringLiteral("muted"))}),
        row({cell(QStringLiteral("Общо")), cell(QString()), cell(QStringLiteral("1") + nbsp + QStringLiteral("234,56")),
             cell(QStringLiteral("0,00")), cell(QStringLiteral("бележка"))},
            QStringLiteral("total")),
    };
    return t;
}

QByteArray sheetXml(const QByteArray &xlsx)
{
    bool ok = false;
    const QByteArray sheet = ZipReader(xlsx).file(QStringLiteral("xl/worksheets/sheet1.xml"), &ok);
    return ok ? sheet : QByteArray();
}

// The style index of one cell of the sheet ("" when the cell has none, "-"
// when the cell is not written at all).
QString cellStyle(const QByteArray &sheet, const QString &ref)
{
    const QRegularExpression re(QStringLiteral("<c r=\"%1\"([^>]*)>").arg(ref));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(sheet));
    if (!m.hasMatch())
        return QStringLiteral("-");
    const QRegularExpressionMatch s = QRegularExpression(QStringLiteral("s=\"(\\d+)\"")).match(m.captured(1));
    return s.hasMatch() ? s.captured(1) : QString();
}

} // namespace

class TestTableExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportSubtitle_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no hints") << QStringLiteral("501 Каса · 01.03–31.03.2026")
                                  << QStringLiteral("501 Каса · 01.03–31.03.2026");
        QTest::newRow("hint dropped") << QStringLiteral("501 Каса в лева · щракнете сметка за главна книга")
                                      << QStringLiteral("501 Каса в лева");
        QTest::newRow("other account hint") << QStringLiteral("друга сметка: изберете · 411")
                                            << QStringLiteral("411");
        QTest::newRow("only a hint") << QStringLiteral("щракнете ред") << QString();
        QTest::newRow("capital is no hint") << QStringLiteral("Щракнете тук") << QStringLiteral("Щракнете тук");
        QTest::newRow("empty parts kept") << QStringLiteral("а ·  · б") << QStringLiteral("а ·  · б");
    }

    void exportSubtitle()
    {
        QFETCH(QString, subtitle);
        QFETCH(QString, expected);
        QCOMPARE(views::exportSubtitle(subtitle), expected);
    }

    void numericCell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("rightColumn");
        QTest::addColumn<QString>("plain"); // empty: not numeric

        QTest::newRow("grouped") << QStringLiteral("1") + nbsp + QStringLiteral("234,56") << QString() << true
                                 << QStringLiteral("1234.56");
        QTest::newRow("minus sign") << QString(minus) + QStringLiteral("1") + nbsp + QStringLiteral("234,56")
                                    << QString() << true << QStringLiteral("-1234.56");
        QTest::newRow("hyphen") << QStringLiteral("-0,5") << QString() << true << QStringLiteral("-0.50");
        QTest::newRow("count") << QStringLiteral("12") << QString() << true << QStringLiteral("12.00");
        QTest::newRow("date") << QStringLiteral("12.03.2026") << QString() << true << QString();
        QTest::newRow("percentage") << QStringLiteral("20 %") << QString() << true << QString();
        QTest::newRow("balance with side") << QStringLiteral("1 500,00 Кт") << QString() << true << QString();
        QTest::newRow("empty") << QString() << QString() << true << QString();
        QTest::newRow("leading space") << QStringLiteral(" 12,00") << QString() << true << QString();
        QTest::newRow("style right") << QStringLiteral("7,5") << QStringLiteral("bold right") << false
                                     << QStringLiteral("7.50");
        QTest::newRow("left column") << QStringLiteral("3,00") << QStringLiteral("mono") << false << QString();
        QTest::newRow("style is case-sensitive") << QStringLiteral("3,00") << QStringLiteral("Right") << false
                                                 << QString();
        QTest::newRow("three decimals") << QStringLiteral("1,234") << QString() << true << QString();
    }

    void numericCell()
    {
        QFETCH(QString, text);
        QFETCH(QString, style);
        QFETCH(bool, rightColumn);
        QFETCH(QString, plain);
        Table t;
        t.columns = {column(QStringLiteral("А"), 0), column(QStringLiteral("Б"), 0, rightColumn)};
        const Row r = row({cell(QStringLiteral("x")), cell(text, style)});
        const std::optional<Money> amount = views::numericCell(t, r, 1);
        QCOMPARE(amount ? amount->toPlainString() : QString(), plain);
        QVERIFY(!views::numericCell(t, r, 2));
    }

    // A cell beyond the columns counts as numeric only through its style.
    void numericCellBeyondColumns()
    {
        Table t;
        t.columns = {column(QStringLiteral("А"), 0, true)};
        const Row r = row({cell(QStringLiteral("1")), cell(QStringLiteral("2")), cell(QStringLiteral("3"), QStringLiteral("right"))});
        QVERIFY(views::numericCell(t, r, 0));
        QVERIFY(!views::numericCell(t, r, 1));
        QVERIFY(views::numericCell(t, r, 2));
    }

    void exportFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full period") << QStringLiteral("Оборотна ведомост")
                                     << QStringLiteral("Проба · 01.01.2026–31.03.2026 · щракнете")
                                     << QStringLiteral("csv")
                                     << QStringLiteral("Оборотна ведомост 01.01.2026–31.03.2026.csv");
        QTest::newRow("short start") << QStringLiteral("Дневник") << QStringLiteral("01.01–31.03.2026 и 02.02–03.03.2026")
                                     << QStringLiteral("xlsx") << QStringLiteral("Дневник 01.01–31.03.2026.xlsx");
        QTest::newRow("no period") << QStringLiteral("Партньори") << QStringLiteral("към 31.03.2026")
                                   << QStringLiteral("pdf") << QStringLiteral("Партньори.pdf");
        QTest::newRow("hyphen is no dash") << QStringLiteral("Книга") << QStringLiteral("01.01.2026-31.03.2026")
                                           << QStringLiteral("pdf") << QStringLiteral("Книга.pdf");
        QTest::newRow("slash") << QStringLiteral("Покупки/продажби") << QString() << QStringLiteral("json")
                               << QStringLiteral("Покупки продажби.json");
        QTest::newRow("unsafe characters") << QStringLiteral(" a\\b:c*d?e\"f<g>h|i·j  ") << QString()
                                           << QStringLiteral("csv") << QStringLiteral("a b c d e f g h i j.csv");
        QTest::newRow("middle dot and spaces") << QStringLiteral("ДДС · покупки") << QString() << QStringLiteral("csv")
                                               << QStringLiteral("ДДС покупки.csv");
        QTest::newRow("other digits") << QStringLiteral("Т") << QStringLiteral("٠١.٠١.٢٠٢٦–٣١.٠٣.٢٠٢٦")
                                      << QStringLiteral("csv") << QStringLiteral("Т.csv");
    }

    void exportFileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        Table t;
        t.title = title;
        t.subtitle = subtitle;
        QCOMPARE(views::exportFileName(t, extension), expected);
    }

    void csvLayout()
    {
        const QByteArray csv = toCsv(sample(), company);
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        const QString expected = QStringLiteral(
            "Оборотна ведомост\r\n"
            "Проба ООД · 01.01.2026–31.03.2026\r\n"
            "\r\n"
            "Сметка;Наименование;Дебит;Кредит\r\n"
            "501;Каса в лева;1234,56;-1234,56\r\n"
            "\"Раздел; \"\"А\"\"\";\"ред\r\nнов\"\r\n"
            "411;Клиенти <ЕС> & др.;12.03.2026;12,00\r\n"
            "4111;7,50;Фирма ЕООД;3,00\r\n"
            "Общо;;1234,56;0,00;бележка\r\n");
        QCOMPARE(QString::fromUtf8(csv.mid(3)), expected);
    }

    void csvField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("Каса") << QStringLiteral("Каса");
        QTest::newRow("semicolon") << QStringLiteral("а;б") << QStringLiteral("\"а;б\"");
        QTest::newRow("quote") << QStringLiteral("„Бор\" ООД") << QStringLiteral("\"„Бор\"\" ООД\"");
        QTest::newRow("line feed") << QStringLiteral("а\nб") << QStringLiteral("\"а\nб\"");
        // A bare CR splits the record in RFC 4180 readers: quoted as well.
        QTest::newRow("carriage return") << QStringLiteral("а\rб") << QStringLiteral("\"а\rб\"");
        QTest::newRow("comma stays bare") << QStringLiteral("а, б") << QStringLiteral("а, б");
        QTest::newRow("em space removed") << QString(emSpace) + QStringLiteral("а") << QStringLiteral("а");
        QTest::newRow("no-break space") << QStringLiteral("а") + nbsp + QStringLiteral("б") << QStringLiteral("а б");
        // Text a spreadsheet would run as a formula is written as text.
        QTest::newRow("formula") << QStringLiteral("=2+3") << QStringLiteral("\"'=2+3\"");
        QTest::newRow("plus") << QStringLiteral("+A1") << QStringLiteral("\"'+A1\"");
        QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("\"'-2+3\"");
        QTest::newRow("at, with a semicolon") << QStringLiteral("@SUM(1;2)") << QStringLiteral("\"'@SUM(1;2)\"");
        QTest::newRow("formula with quotes") << QStringLiteral("=HYPERLINK(\"x\")")
                                             << QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("negative number stays") << QStringLiteral("-12,50") << QStringLiteral("-12,50");
        QTest::newRow("phone number stays") << QStringLiteral("+359 2 123") << QStringLiteral("+359 2 123");
        QTest::newRow("lone dash stays") << QStringLiteral("-") << QStringLiteral("-");
        // Spreadsheets drop a tab or a carriage return in front before they
        // look for a formula.
        QTest::newRow("tab in front") << QStringLiteral("\t=1+2") << QStringLiteral("\"'\t=1+2\"");
        QTest::newRow("carriage return in front") << QStringLiteral("\r@SUM(A1)") << QStringLiteral("\"'\r@SUM(A1)\"");
    }

    void csvField()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        Table t;
        t.title = text;
        const QString csv = QString::fromUtf8(toCsv(t, company).mid(3));
        QCOMPARE(csv.left(csv.indexOf(QStringLiteral("\r\nПроба"))), field);
    }

    // Python's csv module, strict about quoting, reads back every field,
    // Cyrillic, quotes, semicolons and both kinds of line break included.
    void csvReadByPython()
    {
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("python3 is not installed (scripts/deps.sh installs it)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Table t = sample();
        t.rows << row({cell(QStringLiteral("а\rб")), cell(QStringLiteral("в\nг")), cell(QStringLiteral("\"цитат\""))});
        QFile file(dir.filePath(QStringLiteral("table.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(toCsv(t, company));
        file.close();

        const QString script = QStringLiteral(
            "import csv, json, sys\n"
            "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
            "    rows = list(csv.reader(f, delimiter=';', strict=True))\n"
            "sys.stdout.write(json.dumps(rows))\n");
        const test::ToolRun run = test::runTool(python, {QStringLiteral("-c"), script, file.fileName()});
        QVERIFY2(run.ok(), qPrintable(run.report()));
        const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
        const QJsonArray expected{
            QJsonArray{QStringLiteral("Оборотна ведомост")},
            QJsonArray{QStringLiteral("Проба ООД · 01.01.2026–31.03.2026")},
            QJsonArray{},
            QJsonArray{QStringLiteral("Сметка"), QStringLiteral("Наименование"), QStringLiteral("Дебит"),
                       QStringLiteral("Кредит")},
            QJsonArray{QStringLiteral("501"), QStringLiteral("Каса в лева"), QStringLiteral("1234,56"),
                       QStringLiteral("-1234,56")},
            QJsonArray{QStringLiteral("Раздел; \"А\""), QStringLiteral("ред\r\nнов")},
            QJsonArray{QStringLiteral("411"), QStringLiteral("Клиенти <ЕС> & др."), QStringLiteral("12.03.2026"),
                       QStringLiteral("12,00")},
            QJsonArray{QStringLiteral("4111"), QStringLiteral("7,50"), QStringLiteral("Фирма ЕООД"),
                       QStringLiteral("3,00")},
            QJsonArray{QStringLiteral("Общо"), QString(), QStringLiteral("1234,56"), QStringLiteral("0,00"),
                       QStringLiteral("бележка")},
            QJsonArray{QStringLiteral("а\rб"), QStringLiteral("в\nг"), QStringLiteral("\"цитат\"")},
        };
        QCOMPARE(rows, expected);
    }

    // LibreOffice opens the CSV as a Bulgarian user does (semicolons,
    // Bulgarian numbers, formulas evaluated): a partner named "=2+3" stays
    // that text, never 5.
    void csvOpenedByLibreOffice()
    {
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed (scripts/deps.sh installs libreoffice-calc-nogui)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Table t;
        t.title = QStringLiteral("Контрагенти");
        t.columns = {column(QStringLiteral("Име"), 0), column(QStringLiteral("Бележка"), 0),
                     column(QStringLiteral("Сума"), 80, true)};
        t.rows = {row({cell(QStringLiteral("=2+3")), cell(QStringLiteral("+5*2")), cell(QStringLiteral("-7,50"))}),
                  row({cell(QStringLiteral("@SUM(1;2)")), cell(QStringLiteral("-2+3")), cell(QStringLiteral("1,00"))})};
        const QString path = dir.filePath(QStringLiteral("partners.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(toCsv(t, company));
        file.close();
        // A private home and profile, as test::convertWithLibreOffice keeps,
        // with the reading options a file name cannot give.
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const QStringList args{
            QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
            QStringLiteral("--infilter=CSV:59,34,76,1,,1026,false,true,false,false,false,-1,true"),
            QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false"),
            QStringLiteral("--outdir"), out, path};
        const test::ToolRun run = test::runTool(test::libreOffice(), args, dir.path(), {}, 300000, env);
        QFile result(QDir(out).filePath(QStringLiteral("partners.csv")));
        QVERIFY2(run.ok() && result.open(QIODevice::ReadOnly), qPrintable(run.report()));
        const QStringList lines = QString::fromUtf8(result.readAll()).split(QLatin1Char('\n'));
        QVERIFY2(lines.size() > 5, qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.at(4), QStringLiteral("\"'=2+3\",\"'+5*2\",-7.5"));
        QCOMPARE(lines.at(5), QStringLiteral("\"'@SUM(1;2)\",\"'-2+3\",1"));
    }

    void json()
    {
        const QByteArray bytes = toJson(sample(), company);
        // Qt's indented form: four spaces, members in key order.
        QVERIFY2(bytes.startsWith("{\n    \"columns\": [\n        \""), bytes.left(60).constData());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject root = doc.object();
        QCOMPARE(root.keys(), (QStringList{QStringLiteral("columns"), QStringLiteral("company"), QStringLiteral("rows"),
                                           QStringLiteral("subtitle"), QStringLiteral("title")}));
        QCOMPARE(root.value(QStringLiteral("title")).toString(), QStringLiteral("Оборотна ведомост"));
        QCOMPARE(root.value(QStringLiteral("subtitle")).toString(), QStringLiteral("01.01.2026–31.03.2026"));
        QCOMPARE(root.value(QStringLiteral("company")).toString(), company);
        QCOMPARE(root.value(QStringLiteral("columns")).toArray(),
                 (QJsonArray{QStringLiteral("Сметка"), QStringLiteral("Наименование"), QStringLiteral("Дебит"),
                             QStringLiteral("Кредит")}));
        const QJsonArray rows = root.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 5);
        const auto rowAt = [&](int i) { return rows.at(i).toObject(); };
        QCOMPARE(rowAt(0).value(QStringLiteral("kind")).toString(), QStringLiteral("row"));
        QCOMPARE(rowAt(0).value(QStringLiteral("cells")).toArray(),
                 (QJsonArray{QStringLiteral("501"), QStringLiteral("Каса в лева"), QStringLiteral("1234.56"),
                             QStringLiteral("-1234.56")}));
        QCOMPARE(rowAt(1).value(QStringLiteral("kind")).toString(), QStringLiteral("section"));
        QCOMPARE(rowAt(1).value(QStringLiteral("cells")).toArray(),
                 (QJsonArray{QStringLiteral("Раздел; \"А\""), QStringLiteral("ред\r\nнов")}));
        // Texts unchanged: em and no-break spaces stay.
        QCOMPARE(rowAt(3).value(QStringLiteral("cells")).toArray(),
                 (QJsonArray{QString(emSpace) + QStringLiteral("4111"), QStringLiteral("7.50"),
                             QStringLiteral("Фирма") + nbsp + QStringLiteral("ЕООД"), QStringLiteral("3.00")}));
        QCOMPARE(rowAt(4).value(QStringLiteral("kind")).toString(), QStringLiteral("total"));
        QCOMPARE(rowAt(4).value(QStringLiteral("cells")).toArray().size(), 5);
        // No value is a JSON number.
        for (const QJsonValue &r : rows) {
            for (const QJsonValue &c : r.toObject().value(QStringLiteral("cells")).toArray())
                QVERIFY(c.isString());
        }
    }

    void xlsxCellsAndStyles()
    {
        const QByteArray sheet = sheetXml(toXlsx(sample(), company));
        QVERIFY(!sheet.isEmpty());
        QVERIFY(sheet.contains("<pane ySplit=\"4\" topLeftCell=\"A5\""));
        // 80 px / 7, flexible, 110 px / 7.
        QVERIFY(sheet.contains("width=\"11.4\""));
        QVERIFY(sheet.contains("<col min=\"2\" max=\"2\" width=\"42.0\""));
        QVERIFY(sheet.contains("width=\"15.7\""));
        // Style 1 bold text, 2 number, 3 bold number, none plain text.
        QCOMPARE(cellStyle(sheet, QStringLiteral("A1")), QStringLiteral("1"));
        QCOMPARE(cellStyle(sheet, QStringLiteral("A2")), QString());
        QCOMPARE(cellStyle(sheet, QStringLiteral("A3")), QStringLiteral("-"));
        QCOMPARE(cellStyle(sheet, QStringLiteral("D4")), QStringLiteral("1"));
        QCOMPARE(cellStyle(sheet, QStringLiteral("A5")), QString());
        QCOMPARE(cellStyle(sheet, QStringLiteral("C5")), QStringLiteral("2"));
        QCOMPARE(cellStyle(sheet, QStringLiteral("A6")), QStringLiteral("1")); // section: every cell bold
        QCOMPARE(cellStyle(sheet, QStringLiteral("B6")), QStringLiteral("1"));
        QCOMPARE(cellStyle(sheet, QStringLiteral("C7")), QStringLiteral("4")); // the date is a date
        QCOMPARE(cellStyle(sheet, QStringLiteral("D7")), QStringLiteral("2")); // the count is a number
        QCOMPARE(cellStyle(sheet, QStringLiteral("B8")), QStringLiteral("2")); // styled "right"
        QCOMPARE(cellStyle(sheet, QStringLiteral("C8")), QStringLiteral("1")); // styled "bold"
        QCOMPARE(cellStyle(sheet, QStringLiteral("A8")), QString());           // digits in a text column
        QCOMPARE(cellStyle(sheet, QStringLiteral("D8")), QStringLiteral("2"));
        QCOMPARE(cellStyle(sheet, QStringLiteral("B9")), QStringLiteral("-")); // empty text leaves a gap
        QCOMPARE(cellStyle(sheet, QStringLiteral("C9")), QStringLiteral("3"));
        QCOMPARE(cellStyle(sheet, QStringLiteral("E9")), QStringLiteral("1")); // beyond the columns
        QVERIFY(sheet.contains("<c r=\"D5\" s=\"2\"><v>-1234.56</v></c>"));
        // 12.03.2026 is day 46093 of the spreadsheets' calendar, and reads
        // back as that day.
        QVERIFY(sheet.contains("<c r=\"C7\" s=\"4\"><v>46093</v></c>"));
        QString error;
        const XlsxReader::Table back = XlsxReader::read(toXlsx(sample(), company), &error);
        QVERIFY2(back.size() > 6 && back.at(6).size() > 2, qPrintable(error));
        QCOMPARE(back.at(6).at(2), QStringLiteral("12.03.2026"));
        // The em space goes, the no-break space stays.
        QVERIFY(sheet.contains(QStringLiteral("<t xml:space=\"preserve\">4111</t>").toUtf8()));
        QVERIFY(sheet.contains((QStringLiteral("Фирма") + nbsp + QStringLiteral("ЕООД")).toUtf8()));
    }

    // LibreOffice opens the workbook: Cyrillic texts intact, amounts as
    // numbers (unquoted in its CSV, where every text is quoted), the
    // company line with the export subtitle, the date as a date.
    void xlsxOpenedByLibreOffice()
    {
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed (scripts/deps.sh installs libreoffice-calc-nogui)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("table.xlsx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(toXlsx(sample(), company));
        file.close();

        QString got;
        QString report;
        QVERIFY2(test::workbookAsCsv(dir.path(), path, &got, &report), qPrintable(report));
        const QString expected = QStringLiteral(
            "\"Оборотна ведомост\",,,,\n"
            "\"Проба ООД · 01.01.2026–31.03.2026\",,,,\n"
            ",,,,\n"
            "\"Сметка\",\"Наименование\",\"Дебит\",\"Кредит\",\n"
            "\"501\",\"Каса в лева\",1234.56,-1234.56,\n"
            "\"Раздел; \"\"А\"\"\",\"ред\nнов\",,,\n"
            "\"411\",\"Клиенти <ЕС> & др.\",DATE,12,\n"
            "\"4111\",7.5,\"Фирма\u00A0ЕООД\",3,\n"
            "\"Общо\",,1234.56,0,\"бележка\"\n");
        // The date is a date cell, which the office writes unquoted in its
        // own locale's form.
        static const QRegularExpression day(
            QStringLiteral(",(03/12/2026|2026-03-12|12\\.03\\.2026|12/03/2026),"));
        QVERIFY2(got.contains(day), qPrintable(got));
        got.replace(day, QStringLiteral(",DATE,"));
        QCOMPARE(got.trimmed(), expected.trimmed());
    }

    void emptyTable()
    {
        Table t;
        t.title = QStringLiteral("Партньори");
        t.columns = {column(QStringLiteral("Код"), 60), column(QStringLiteral("Име"), 0)};
        QCOMPARE(toCsv(t, company),
                 QByteArray("\xEF\xBB\xBF") + QStringLiteral("Партньори\r\nПроба ООД · \r\n\r\nКод;Име\r\n").toUtf8());
        const QJsonObject root = QJsonDocument::fromJson(toJson(t, company)).object();
        QVERIFY(root.value(QStringLiteral("rows")).isArray());
        QVERIFY(root.value(QStringLiteral("rows")).toArray().isEmpty());
        QCOMPARE(root.value(QStringLiteral("subtitle")).toString(), QString());
        const QByteArray sheet = sheetXml(toXlsx(t, company));
        QCOMPARE(sheet.count("<row "), 4);
        QVERIFY(sheet.contains(QStringLiteral("Проба ООД · </t>").toUtf8()));
        QVERIFY(tablePdfHtml(t, company).endsWith(QStringLiteral("ИМЕ</th></tr></table></body></html>")));
    }

    void pdfOrientation_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("five flexible") << QList<int>{0, 0, 0, 0, 0} << true;         // 800
        QTest::newRow("four very wide") << QList<int>{900, 900, 900, 900} << false;
        QTest::newRow("five of 100") << QList<int>{100, 100, 100, 100, 100} << false; // 500
        QTest::newRow("just over") << QList<int>{100, 100, 100, 100, 241} << true;
        QTest::newRow("exactly 640") << QList<int>{100, 100, 100, 100, 240} << false;
        QTest::newRow("none") << QList<int>{} << false;
    }

    void pdfOrientation()
    {
        QFETCH(QList<int>, widths);
        QFETCH(bool, landscape);
        Table t;
        for (int w : widths)
            t.columns << column(QStringLiteral("К"), w);
        QCOMPARE(tablePdfLandscape(t), landscape);
    }

    void pdfHtml()
    {
        Table t;
        t.title = QStringLiteral("Справка <1> & \"2\"");
        t.subtitle = QStringLiteral("щракнете ред · март");
        t.columns = {column(QStringLiteral("Име"), 0), column(QStringLiteral("Сума"), 90, true)};
        t.rows = {
            row({cell(QStringLiteral("Ана"), QStringLiteral("warn")), cell(QStringLiteral("1,00"), QStringLiteral("ok bold")),
                 cell(QStringLiteral("излишна"))}),
            row({cell(QStringLiteral("Раздел"), QStringLiteral("muted right"))}, QStringLiteral("section")),
            row({cell(QStringLiteral("Общо")), cell(QStringLiteral("1,00"))}, QStringLiteral("total")),
        };
        const QString th = QStringLiteral(
            "style=\"background:#f4f7f5; color:#5d6b64; font-size:7pt; border-bottom:1px solid #cfd8d3\">");
        const QString expected =
            QStringLiteral("<html><body style=\"font-family:'Golos Text'; font-size:8pt; color:#18241f\">"
                           "<p style=\"font-size:14pt; font-weight:700; margin:0\">Справка &lt;1&gt; &amp; &quot;2&quot;</p>"
                           "<p style=\"color:#5d6b64; margin:2px 0 10px 0\">Проба ООД · март</p>"
                           "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-collapse:collapse\">"
                           "<tr><th align=\"left\" ")
            + th + QStringLiteral("ИМЕ</th><th align=\"right\" ") + th
            + QStringLiteral(
                "СУМА</th></tr>"
                "<tr><td align=\"left\" style=\"color:#8a5d0c; border-bottom:1px solid #edf1ee\">Ана</td>"
                "<td align=\"right\" style=\"color:#2f7a55; border-bottom:1px solid #edf1ee\"><b>1,00</b></td></tr>"
                "<tr style=\"background:#e8f0eb; color:#1d5c45; font-weight:600\">"
                "<td align=\"right\" style=\"color:#5d6b64; border-bottom:1px solid #edf1ee\">Раздел</td>"
                "<td align=\"right\" style=\" border-bottom:1px solid #edf1ee\"></td></tr>"
                "<tr style=\"background:#f4f7f5; font-weight:700\">"
                "<td align=\"left\" style=\" border-bottom:1px solid #edf1ee\">Общо</td>"
                "<td align=\"right\" style=\" border-bottom:1px solid #edf1ee\">1,00</td></tr>"
                "</table></body></html>");
        QCOMPARE(tablePdfHtml(t, company), expected);
    }
};

} // namespace

BRINMARK_TEST(TestTableExport)
#include "tst_table_export.moc"

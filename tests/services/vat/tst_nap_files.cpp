// The four files for the revenue agency: golden bytes of a worked month, the
// fixed widths, and the ledgers adding up to the return.
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "VatFixture.h"

#include "data/Database.h"
#include "services/vat/NapFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// Splits at the line feed only, so each line keeps its carriage return and is one byte longer than
// its width. The empty piece after the last line feed is dropped, and an empty file gives no
// lines.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// The files of the full month of March 2026 under the fixed test header, built in a database of
// their own on each call.
NapFiles worked()
{
    auto db = Database::openInMemory();
    fullMonth(*db);
    const VatService::Month m = VatService(*db).month(2026, 3);
    return buildNapFiles(workedHeader(), m.vatReturn, m.sales, m.purchases, m.vies);
}

// Reads an amount field as cents. The position counts from 1, unlike the mid calls elsewhere in
// these tests, which count from 0. The field must hold a valid amount, since the parsed result is
// used without a check.
qint64 centsAt(const QByteArray &line, int from, int width)
{
    return Money::parse(QString::fromLatin1(line.mid(from - 1, width)).trimmed())->cents;
}

} // namespace

// Tests buildNapFiles and viesHeaderProblem without writing an export folder. The worked month is
// compared with stored bytes, measured field by field, converted by an outside tool and added up
// against the return. Small ledgers and returns made by hand then cover the cases that month does
// not isolate, such as names that are too long, blank numbers and the rounding of the coefficient.
// The tests keep no state between them; each builds its own input.
class TstNapFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the method ending in _data first and then runs the test of the same name once
    // for each row.
    void goldenBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("return") << QStringLiteral("DEKLAR.TXT");
        QTest::newRow("sales") << QStringLiteral("PRODAGBI.TXT");
        QTest::newRow("purchases") << QStringLiteral("POKUPKI.TXT");
        QTest::newRow("vies") << QStringLiteral("VIES.TXT");
    }

    void goldenBytes()
    {
        QFETCH(QString, name);
        const NapFiles files = worked();
        // A name that matches none of the three falls through to the VIES file, so a further row
        // in the data needs a branch of its own here.
        const QByteArray actual = name == QLatin1String("DEKLAR.TXT")     ? files.declaration
                                  : name == QLatin1String("PRODAGBI.TXT") ? files.sales
                                  : name == QLatin1String("POKUPKI.TXT")  ? files.purchases
                                                                          : files.vies;
        const QString golden = QStringLiteral(BRINMARK_TESTS_DIR "/services/vat/golden/") + name;
        QFile file(golden);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(golden));
        const QByteArray expected = file.readAll();
        // On a difference the actual bytes are saved beside the golden file, so that the two can
        // be compared with a binary tool; the golden file itself is left alone.
        if (actual != expected) {
            QFile out(golden + QStringLiteral(".actual"));
            if (out.open(QIODevice::WriteOnly))
                out.write(actual);
            QFAIL(qPrintable(QStringLiteral("%1 differs; the actual bytes are in %2").arg(name, out.fileName())));
        }
    }

    void linesHaveTheirWidthsAndEndInCrLf()
    {
        const NapFiles files = worked();
        // Widths in bytes, without the line end. They hold for characters too, because
        // Windows-1251 uses one byte for each.
        const QList<std::pair<QByteArray, int>> cases = {
            {files.declaration, 590}, {files.sales, 424}, {files.purchases, 274}};
        for (const auto &[bytes, width] : cases) {
            QVERIFY(bytes.endsWith("\r\n"));
            for (const QByteArray &line : linesOf(bytes)) {
                QVERIFY(line.endsWith('\r'));
                QCOMPARE(line.size() - 1, width);
            }
        }
        // The VIES file is checked apart, as each of its lines has a width of its own. The count
        // comes first, because the loop indexes the list of widths by line.
        const QList<QByteArray> vies = linesOf(files.vies);
        QCOMPARE(vies.size(), 5);
        const QList<int> widths = {15, 373, 368, 27, 66};
        for (int i = 0; i < vies.size(); ++i)
            QCOMPARE(vies.at(i).size() - 1, widths.at(i));
        // These 15 characters are the whole first line: 3 of code, 7 of period and 5 for a number
        // set to the right.
        QVERIFY(vies.at(0).startsWith("VHR03/2026    1"));
        QCOMPARE(linesOf(files.declaration).size(), 1);
    }

    // Walks the start of a sales line by offsets from 0. Text is padded on the right and the row
    // number on the left. The period is written year first, 202603, but the date day first,
    // 02/03/2026.
    void ledgerLinesCarryPeriodDateAndCounterpart()
    {
        const QList<QByteArray> sales = linesOf(worked().sales);
        const QByteArray first = sales.first();
        QCOMPARE(first.mid(0, 15), QByteArray("BG123456786    "));
        QCOMPARE(first.mid(15, 6), QByteArray("202603"));
        QCOMPARE(first.mid(21, 4), QByteArray("    "));
        QCOMPARE(first.mid(25, 15), QByteArray("              1"));
        QCOMPARE(first.mid(40, 2), QByteArray("01"));
        QCOMPARE(first.mid(62, 10), QByteArray("02/03/2026"));
        QCOMPARE(first.mid(72, 15), QByteArray("BG123456789    "));
        // "Клиент ООД" in Windows-1251
        QCOMPARE(first.mid(87, 10), QByteArray("\xCA\xEB\xE8\xE5\xED\xF2\x20\xCE\xCE\xC4"));
        // At least one sale must carry the fifteen nines, which stand in for a counterpart without
        // a number.
        bool person = false;
        for (const QByteArray &line : sales)
            person = person || line.mid(72, 15) == "999999999999999";
        QVERIFY(person);
    }

    // Uses iconv as an independent judge of the encoding and is skipped where that tool is absent.
    void cyrillicTextAsIconvWritesIt()
    {
        const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
        if (iconv.isEmpty())
            QSKIP("iconv is not installed");
        const NapFiles files = worked();
        // Converting to UTF-8 and back must give the same bytes. This alone would not notice a
        // wrong letter that is still a valid Windows-1251 byte, so a known text is looked for
        // afterwards.
        for (const QByteArray &bytes : {files.declaration, files.sales, files.purchases, files.vies}) {
            const ToolRun back = runTool(iconv, {"-f", "CP1251", "-t", "UTF-8"}, {}, bytes);
            QVERIFY2(back.ok(), qPrintable(back.report()));
            const ToolRun again = runTool(iconv, {"-f", "UTF-8", "-t", "CP1251"}, {}, back.out);
            QVERIFY2(again.ok(), qPrintable(again.report()));
            QCOMPARE(again.out, bytes);
        }
        const ToolRun text = runTool(iconv, {"-f", "CP1251", "-t", "UTF-8"}, {}, files.purchases);
        // The quotation marks lie outside the alphabet and so test the mapping of punctuation as
        // well.
        QVERIFY(QString::fromUtf8(text.out).contains(QStringLiteral("Агенция „Митници“")));
    }

    // Each column of the ledger files adds up to its cell of the return,
    // also with an unpaid cash-accounting invoice in the sales ledger.
    void ledgerColumnsAddUpToTheReturn_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        // The numbers of columns and cells follow no common order: sales column 10 goes to cell
        // 20, but column 11 to cell 11. That is why each pair is written out.
        QTest::newRow("sales 9") << true << 9 << "01";
        QTest::newRow("sales 10") << true << 10 << "20";
        QTest::newRow("sales 11") << true << 11 << "11";
        QTest::newRow("sales 12") << true << 12 << "21";
        QTest::newRow("sales 15") << true << 15 << "22";
        QTest::newRow("sales 17") << true << 17 << "13";
        QTest::newRow("sales 20") << true << 20 << "15";
        QTest::newRow("sales 24") << true << 24 << "19";
        QTest::newRow("purchases 9") << false << 9 << "30";
        QTest::newRow("purchases 10") << false << 10 << "31";
        QTest::newRow("purchases 11") << false << 11 << "41";
        QTest::newRow("purchases 12") << false << 12 << "32";
        QTest::newRow("purchases 13") << false << 13 << "42";
    }

    void ledgerColumnsAddUpToTheReturn()
    {
        QFETCH(bool, sales);
        QFETCH(int, column);
        QFETCH(QString, cell);
        auto db = Database::openInMemory();
        fullMonth(*db);
        const VatService::Month m = VatService(*db).month(2026, 3);
        const NapFiles files = buildNapFiles(workedHeader(), m.vatReturn, m.sales, m.purchases, m.vies);
        qint64 sum = 0;
        // Column 9 is the first amount, at position 168, and each amount is 15 wide. Column 11
        // therefore starts at 168 + 2 × 15 = 198.
        for (const QByteArray &line : linesOf(sales ? files.sales : files.purchases))
            sum += centsAt(line, 168 + (column - 9) * 15, 15);
        QCOMPARE(sum, m.vatReturn.cells.value(cell).cents);
        const QByteArray declaration = files.declaration;
        // The order in which the declaration prints its cells, which is not numeric. Cell 11 has
        // index 2 and starts at 152 + 30 = 182. A cell used in the data must be in this list, or
        // indexOf gives −1 and a wrong field is read.
        const int index = QStringList{"01", "20", "11", "21", "12", "22", "23", "13", "24", "14", "15", "16", "17",
                                      "18", "19", "30", "31", "41", "32", "42", "43"}
                              .indexOf(cell);
        QCOMPARE(centsAt(declaration, 152 + index * 15, 15), sum);
    }

    void fields_data()
    {
        QTest::addColumn<QString>("partnerName");
        QTest::addColumn<QString>("partnerId");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("column11");
        // Without the cut, the ten extra letters would push the fields after the name out of their
        // places.
        QTest::newRow("long name cut to 50") << QString(60, QLatin1Char('a')) << "BG1" << qint64(100)
                                             << QByteArray(50, 'a') << QByteArray("BG1            ")
                                             << QByteArray("           1.00");
        // A line break kept in the name would split the row in two. The same row shows that a
        // number of blanks only counts as missing and becomes fifteen nines, and that a negative
        // amount keeps its sign next to the digits.
        QTest::newRow("line break becomes a blank")
            << "Фирма\nООД" << "  " << qint64(-15000) << QByteArray("\xD4\xE8\xF0\xEC\xE0 \xCE\xCE\xC4").leftJustified(50)
            << QByteArray("999999999999999") << QByteArray("        -150.00");
    }

    void fields()
    {
        QFETCH(QString, partnerName);
        QFETCH(QString, partnerId);
        QFETCH(qint64, cents);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, column11);
        // One sales row made by hand is enough, as buildNapFiles takes plain values and needs no
        // database.
        VatLedger ledger;
        VatLedgerRow row;
        row.seq = 1;
        row.docCode = QStringLiteral("03");
        row.partnerName = partnerName;
        row.partnerId = partnerId;
        row.columns.insert(11, Money{cents});
        ledger.rows << row;
        const QByteArray line = linesOf(buildNapFiles(workedHeader(), VatReturn{}, ledger, {}, {}).sales).first();
        QCOMPARE(line.mid(87, 50), name);
        QCOMPARE(line.mid(72, 15), id);
        // The row has no date; the field is filled with ten blanks so that those after it stay in
        // place.
        QCOMPARE(line.mid(62, 10), QByteArray(10, ' '));
        // Counted from 0, the first amount column, 9, starts at 167, so column 11 is two fields
        // further on.
        QCOMPARE(line.mid(167 + 2 * 15, 15), column11);
    }

    // The coefficient is held in millionths and printed with two decimals that are cut, not
    // rounded: 999999 gives 0.99, where rounding would claim a full 1.00.
    void declarationCells_data()
    {
        QTest::addColumn<qint64>("coefficient");
        QTest::addColumn<QByteArray>("cell33");
        QTest::newRow("none") << qint64(0) << QByteArray("0.00");
        QTest::newRow("truncated") << qint64(854321) << QByteArray("0.85");
        QTest::newRow("not rounded up") << qint64(999999) << QByteArray("0.99");
        QTest::newRow("one") << qint64(1000000) << QByteArray("1.00");
    }

    void declarationCells()
    {
        QFETCH(qint64, coefficient);
        QFETCH(QByteArray, cell33);
        VatReturn r;
        r.coefficient = coefficient;
        // Only two cells are set, in cents; 100000 is 1000.00.
        r.cells.insert(QStringLiteral("01"), Money{100000});
        r.cells.insert(QStringLiteral("20"), Money{20000});
        const NapFiles files = buildNapFiles(workedHeader(), r, {}, {}, {});
        const QByteArray line = linesOf(files.declaration).first();
        QCOMPARE(line.size() - 1, 590);
        QCOMPARE(line.mid(65, 6), QByteArray("202603"));
        QCOMPARE(line.mid(121, 15), QByteArray("              0"));
        QCOMPARE(line.mid(151, 15), QByteArray("        1000.00"));
        QCOMPARE(line.mid(166, 15), QByteArray("         200.00"));
        // A cell that is absent from the return is printed as 0.00, not left blank.
        QCOMPARE(line.mid(181, 15), QByteArray("           0.00"));
        QCOMPARE(line.mid(466, 4), cell33);
        // The last amount ends at 575 + 15 = 590, the full width of the line.
        QCOMPARE(line.mid(575, 15), QByteArray("           0.00"));
        // Empty ledgers give no bytes at all, not even a line end.
        QVERIFY(files.sales.isEmpty());
        QVERIFY(files.purchases.isEmpty());
        QVERIFY(files.vies.isEmpty());
    }

    void viesHeader_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("emptySubmitter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("complete") << "A" << false << QString();
        // The role is compared with its case, so a small letter counts as missing.
        QTest::newRow("lower-case role") << "r" << false
                                         << "За VIES декларацията липсват данни за подаващия: качество.";
        QTest::newRow("everything missing")
            << "X" << true
            << "За VIES декларацията липсват данни за подаващия: трите имена, ЕГН, ЛНЧ или служебен номер, град, "
               "пощенски код, адрес, качество.";
    }

    void viesHeader()
    {
        QFETCH(QString, role);
        QFETCH(bool, emptySubmitter);
        QFETCH(QString, expected);
        // Starts from a complete header, so that just the fields changed below can be reported.
        NapHeader h = workedHeader();
        h.role = role;
        if (emptySubmitter) {
            // A name of blanks must count as missing, like the fields that are cleared.
            h.submitterName = QStringLiteral("  ");
            h.submitterId.clear();
            h.city.clear();
            h.postCode.clear();
            h.address.clear();
        }
        QCOMPARE(viesHeaderProblem(h), expected);
    }
};

} // namespace

BRINMARK_TEST(TstNapFiles)
#include "tst_nap_files.moc"

// The VAT ledgers, the return and the VIES declaration of a month.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "VatFixture.h"

#include "data/Database.h"
#include "services/masterdata/PartnerService.h"
#include "services/stock/StockService.h"
#include "services/vat/OssService.h"
#include "services/vat/VatService.h"

#include <QTest>

Q_DECLARE_METATYPE(tolmo::test::VatDoc)

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

Money m(qint64 cents)
{
    return Money{cents};
}

const VatLedgerRow *rowOf(const VatLedger &ledger, const QString &number)
{
    for (const VatLedgerRow &row : ledger.rows) {
        if (row.number == number)
            return &row;
    }
    return nullptr;
}

// The cells of a return that are not 0, of those named, as "cell=euros".
QStringList cellsShown(const VatReturn &vatReturn, std::initializer_list<const char *> cells)
{
    QStringList shown;
    for (const char *cell : cells) {
        const Money amount = vatReturn.cells.value(QString::fromLatin1(cell));
        if (amount.cents != 0)
            shown << QStringLiteral("%1=%2").arg(QString::fromLatin1(cell)).arg(amount.cents / 100);
    }
    return shown;
}

} // namespace

class TstVatLedgers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void workedReturn()
    {
        auto db = Database::openInMemory();
        workedMonth(*db);
        const VatReturn r = VatService(*db).vatReturn(2026, 3);
        QCOMPARE(r.cells.value("01"), m(1900000));
        QCOMPARE(r.cells.value("20"), m(269000));
        QCOMPARE(r.cells.value("11"), m(1000000));
        QCOMPARE(r.cells.value("21"), m(200000));
        QCOMPARE(r.cells.value("12"), m(300000));
        QCOMPARE(r.cells.value("22"), m(60000));
        QCOMPARE(r.cells.value("13"), m(100000));
        QCOMPARE(r.cells.value("24"), m(9000));
        QCOMPARE(r.cells.value("15"), m(500000));
        QCOMPARE(r.cells.value("19"), m(50000));
        QCOMPARE(r.cells.value("30"), m(12000));
        QCOMPARE(r.cells.value("31"), m(700000));
        QCOMPARE(r.cells.value("41"), m(140000));
        QCOMPARE(r.cells.value("32"), m(100000));
        QCOMPARE(r.cells.value("42"), m(20000));
        QCOMPARE(r.cells.value("40"), m(153000));
        QCOMPARE(r.cells.value("50"), m(116000));
        QCOMPARE(r.cells.value("60"), m(0));
        QCOMPARE(r.coefficient, 650000);
        QCOMPARE(r.salesRows, 5);
        QCOMPARE(r.purchaseRows, 4);
    }

    void emptyPeriodHasEveryCellAtZero()
    {
        auto db = Database::openInMemory();
        const VatReturn r = VatService(*db).vatReturn(2026, 4);
        QCOMPARE(r.cells.size(), 29);
        for (const Money &amount : r.cells)
            QCOMPARE(amount, m(0));
        QCOMPARE(r.coefficient, 0);
        QCOMPARE(r.salesRows + r.purchaseRows, 0);
        QVERIFY(VatService(*db).salesLedger(2026, 4).totals.isEmpty());
    }

    void refundWhenCreditIsAboveTax()
    {
        auto db = Database::openInMemory();
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        addVatDocument(*db, {"2026-03-09", "ФП", "1", "Доставчик АД", "Стоки", "ПДК", 750000, 150000, pct20});
        const VatReturn r = VatService(*db).vatReturn(2026, 3);
        QCOMPARE(r.cells.value("50"), m(0));
        QCOMPARE(r.cells.value("60"), m(150000));
        // no partial credit: the coefficient is not read
        QCOMPARE(r.coefficient, 0);
    }

    // A refund is set off against the tax for payment of its own period
    // and the two after it, and the return says how much in 70 and 80.
    void refundIsSetOffInTheNextPeriods_data()
    {
        QTest::addColumn<bool>("paragraph3");
        QTest::addColumn<QStringList>("cells"); // 50 60 70 71 80 81 82 of April to July
        QTest::newRow("ал. 1") << false
                               << QStringList{"0.00 500.00 0.00 0.00 500.00 0.00 0.00",
                                              "400.00 0.00 400.00 0.00 0.00 0.00 0.00",
                                              "200.00 0.00 100.00 100.00 0.00 0.00 0.00",
                                              "100.00 0.00 0.00 100.00 0.00 0.00 0.00"};
        // refunded within 30 days: nothing is left to set off
        QTest::newRow("ал. 3") << true
                               << QStringList{"0.00 500.00 0.00 0.00 0.00 500.00 0.00",
                                              "400.00 0.00 0.00 400.00 0.00 0.00 0.00",
                                              "200.00 0.00 0.00 200.00 0.00 0.00 0.00",
                                              "100.00 0.00 0.00 100.00 0.00 0.00 0.00"};
    }

    void refundIsSetOffInTheNextPeriods()
    {
        QFETCH(bool, paragraph3);
        QFETCH(QStringList, cells);
        auto db = Database::openInMemory();
        vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        if (paragraph3)
            db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('vat_refund_92_3', '1')"));
        const QList<VatDoc> docs = {
            {"2026-04-06", "ФА", "0000000201", "Клиент ООД", "Стоки", "20", 250000, 50000, pct20},
            {"2026-04-07", "ФП", "1500000201", "Доставчик АД", "Стоки", "ПДК", 500000, 100000, pct20},
            {"2026-05-06", "ФА", "0000000202", "Клиент ООД", "Стоки", "20", 300000, 60000, pct20},
            {"2026-05-07", "ФП", "1500000202", "Доставчик АД", "Стоки", "ПДК", 100000, 20000, pct20},
            {"2026-06-08", "ФА", "0000000203", "Клиент ООД", "Стоки", "20", 100000, 20000, pct20},
            {"2026-07-06", "ФА", "0000000204", "Клиент ООД", "Стоки", "20", 50000, 10000, pct20},
        };
        for (const VatDoc &d : docs)
            addVatDocument(*db, d);
        const VatService vat(*db);
        for (int month = 4; month <= 7; ++month) {
            const VatService::Month m = vat.month(2026, month);
            QStringList actual;
            for (const char *code : {"50", "60", "70", "71", "80", "81", "82"})
                actual << m.vatReturn.cells.value(QLatin1String(code)).toPlainString();
            QCOMPARE(actual.join(' '), cells.at(month - 4));
            // the declaration's file ends with cells 70, 71, 80, 81 and 82
            NapHeader h = workedHeader();
            h.month = month;
            const QByteArray line = buildNapFiles(h, m.vatReturn, m.sales, m.purchases, m.vies).declaration;
            QVERIFY(line.endsWith("\r\n"));
            const QByteArray tail = line.chopped(2).right(5 * 15);
            QStringList file;
            for (int i = 0; i < 5; ++i)
                file << QString::fromLatin1(tail.mid(i * 15, 15)).trimmed();
            QCOMPARE(file.join(' '), cells.at(month - 4).section(' ', 2));
        }
    }

    void refundLeftAfterItsThirdPeriodIsClaimed()
    {
        auto db = Database::openInMemory();
        vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        addVatDocument(*db, {"2026-04-07", "ФП", "1500000201", "Доставчик АД", "Стоки", "ПДК", 250000, 50000, pct20});
        addVatDocument(*db, {"2026-05-06", "ФА", "0000000202", "Клиент ООД", "Стоки", "20", 10000, 2000, pct20});
        addVatDocument(*db, {"2026-07-06", "ФА", "0000000204", "Клиент ООД", "Стоки", "20", 50000, 10000, pct20});
        const VatService vat(*db);
        QCOMPARE(vat.vatReturn(2026, 5).cells.value("70"), m(2000));
        QCOMPARE(vat.vatReturn(2026, 5).setOffNotes,
                 QStringList{QStringLiteral("Приспаднат ДДС за възстановяване от 04.2026: 20,00")});
        QCOMPARE(vat.vatReturn(2026, 6).setOffNotes,
                 QStringList{QStringLiteral("От ДДС за възстановяване за 04.2026 остават 480,00 след третия период: "
                                            "възстановяват се по чл. 92, ал. 1 ЗДДС.")});
        // July is past April's three periods: its tax is paid in full
        const VatReturn july = vat.vatReturn(2026, 7);
        QCOMPARE(july.cells.value("70"), m(0));
        QCOMPARE(july.cells.value("71"), m(10000));
    }

    // The month before is set off as its own return stands: an invoice kept
    // out of it (under cash accounting, its tax not yet chargeable) and a
    // draft count for nothing. January charges 100,00 and credits 250,00,
    // a refund of 150,00 (ЗДДС, чл. 92, ал. 1), which February's 400,00 for
    // payment takes: 70 = 150,00, 71 = 250,00.
    void setOffReadsTheMonthBeforeAsItsReturnStands()
    {
        auto db = Database::openInMemory();
        vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        VatDoc cash{"2026-01-12", "ФА", "0000000402", "Клиент ООД", "Стоки", "20", 40000, 8000, pct20};
        cash.inReturn = false;
        VatDoc draft{"2026-01-20", "ФП", "1500000402", "Доставчик АД", "Стоки", "ПДК", 250000, 50000, pct20};
        draft.status = QStringLiteral("draft");
        const QList<VatDoc> docs = {
            {"2026-01-06", "ФА", "0000000401", "Клиент ООД", "Стоки", "20", 50000, 10000, pct20},
            cash,
            {"2026-01-07", "ФП", "1500000401", "Доставчик АД", "Стоки", "ПДК", 125000, 25000, pct20},
            draft,
            {"2026-02-06", "ФА", "0000000403", "Клиент ООД", "Стоки", "20", 200000, 40000, pct20},
        };
        for (const VatDoc &d : docs)
            addVatDocument(*db, d);
        const VatService vat(*db);
        QCOMPARE(vat.vatReturn(2026, 1).cells.value("60"), m(15000));
        const VatReturn february = vat.vatReturn(2026, 2);
        QCOMPARE(february.cells.value("50"), m(40000));
        QCOMPARE(february.cells.value("70"), m(15000));
        QCOMPARE(february.cells.value("71"), m(25000));
    }

    // Two refunds in a row across the new year, the older set off first:
    // November 500,00 (periods 11, 12, 01) and December 300,00 (12, 01, 02).
    // January's 600,00 takes November's 500,00 and 100,00 of December's;
    // February's 1 000,00 takes December's last 200,00; March pays in full.
    void twoRefundsAreSetOffOldestFirstAcrossTheYear()
    {
        auto db = Database::openInMemory();
        vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        const QList<VatDoc> docs = {
            {"2026-11-06", "ФП", "1500000301", "Доставчик АД", "Стоки", "ПДК", 250000, 50000, pct20},
            {"2026-12-07", "ФП", "1500000302", "Доставчик АД", "Стоки", "ПДК", 150000, 30000, pct20},
            {"2027-01-08", "ФА", "0000000301", "Клиент ООД", "Стоки", "20", 300000, 60000, pct20},
            {"2027-02-08", "ФА", "0000000302", "Клиент ООД", "Стоки", "20", 500000, 100000, pct20},
            {"2027-03-08", "ФА", "0000000303", "Клиент ООД", "Стоки", "20", 50000, 10000, pct20},
        };
        for (const VatDoc &d : docs)
            addVatDocument(*db, d);
        const VatService vat(*db);
        const QList<QPair<QDate, QString>> expected = {
            {QDate(2026, 11, 1), "0.00 500.00 0.00 0.00 500.00"},
            {QDate(2026, 12, 1), "0.00 300.00 0.00 0.00 300.00"},
            {QDate(2027, 1, 1), "600.00 0.00 600.00 0.00 0.00"},
            {QDate(2027, 2, 1), "1000.00 0.00 200.00 800.00 0.00"},
            {QDate(2027, 3, 1), "100.00 0.00 0.00 100.00 0.00"},
        };
        for (const auto &[month, cells] : expected) {
            const VatReturn r = vat.vatReturn(month.year(), month.month());
            QStringList actual;
            for (const char *code : {"50", "60", "70", "71", "80"})
                actual << r.cells.value(QLatin1String(code)).toPlainString();
            QCOMPARE(actual.join(' '), cells);
        }
        QCOMPARE(vat.vatReturn(2027, 1).setOffNotes,
                 (QStringList{QStringLiteral("Приспаднат ДДС за възстановяване от 11.2026: 500,00"),
                              QStringLiteral("Приспаднат ДДС за възстановяване от 12.2026: 100,00")}));
    }

    void rowsOfAFullMonth()
    {
        auto db = Database::openInMemory();
        fullMonth(*db);
        const VatService vat(*db);
        const VatLedger sales = vat.salesLedger(2026, 3);
        const VatLedger purchases = vat.purchaseLedger(2026, 3);

        const VatLedgerRow *credit = rowOf(sales, "0000000105");
        QVERIFY(credit);
        QCOMPARE(credit->docCode, QStringLiteral("03"));
        QCOMPARE(credit->columns.value(11), m(-100000));
        QCOMPARE(credit->columns.value(9), m(-100000));
        QCOMPARE(credit->columns.value(10), m(-20000));

        const VatLedgerRow *reverse = rowOf(sales, "0000000002");
        QVERIFY(reverse);
        QCOMPARE(reverse->docCode, QStringLiteral("09"));
        QCOMPARE(reverse->columns.value(14), m(200000));
        QCOMPARE(reverse->columns.value(15), m(40000));
        QVERIFY(rowOf(purchases, "0000000002"));

        // a customs import is listed under the declaration's number
        const VatLedgerRow *customs = rowOf(purchases, "26BG002000012345R1");
        QVERIFY(customs);
        QCOMPARE(customs->docCode, QStringLiteral("07"));
        QCOMPARE(customs->partnerId, QStringLiteral("000627597"));

        const VatLedgerRow *exempt = rowOf(sales, "0000000104");
        QVERIFY(exempt);
        QCOMPARE(exempt->columns.value(24), m(50000));
        QVERIFY(exempt->columns.contains(9) && exempt->columns.contains(10));
        QCOMPARE(exempt->columns.value(9), m(0));

        const VatLedgerRow *person = rowOf(sales, "0000000106");
        QVERIFY(person);
        QVERIFY(person->partnerId.isEmpty());

        const VatLedgerRow *cash = rowOf(sales, "0000000107");
        QVERIFY(cash);
        QCOMPARE(cash->docCode, QStringLiteral("11"));
        QVERIFY(!cash->inReturn);
        QCOMPARE(cash->columns.value(11), m(100000));
        // 20 %: 10 000 - 1 000 credit note + 50 private person; the unpaid
        // cash-accounting invoice stays out
        QCOMPARE(sales.totals.value(11), m(905000));

        const VatLedgerRow *taxi = rowOf(purchases, "77");
        QVERIFY(taxi);
        QCOMPARE(taxi->columns.value(9), m(12000));
        QVERIFY(!taxi->columns.contains(11));
        QCOMPARE(taxi->partnerId, QStringLiteral("222222220"));

        for (int i = 0; i < sales.rows.size(); ++i)
            QCOMPARE(sales.rows.at(i).seq, i + 1);
        QCOMPARE(sales.rows.first().date, QDate(2026, 3, 2));
    }

    void draftsAndOtherPeriodsAreNotListed()
    {
        auto db = Database::openInMemory();
        vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        VatDoc draft{"2026-03-02", "ФА", "", "Клиент ООД", "Стоки", "20", 10000, 2000, pct20};
        draft.status = QStringLiteral("draft");
        addVatDocument(*db, draft);
        const qint64 feb =
            addVatDocument(*db, {"2026-02-27", "ФП", "9", "Клиент ООД", "Стоки", "ПДК", 10000, 2000, pct20});
        db->exec(QStringLiteral("UPDATE vat_entries SET period = '2026-03' WHERE document_id = ?"), {feb});
        addVatDocument(*db, {"2026-03-01", "ФП", "10", "Клиент ООД", "Стоки", "ПДК", 10000, 2000, pct20});
        const VatService vat(*db);
        QVERIFY(vat.salesLedger(2026, 3).rows.isEmpty());
        const VatLedger purchases = vat.purchaseLedger(2026, 3);
        QCOMPARE(purchases.rows.size(), 2);
        QCOMPARE(purchases.rows.first().date, QDate(2026, 2, 27));
        QVERIFY(vat.purchaseLedger(2026, 2).rows.isEmpty());
    }

    // A buyer in the United Kingdom entered on the partner form, then goods
    // of 2 500,00 at the form's 0 % (17.09.2026) and a service of 1 000,00
    // at its 20 % (15.10.2026), no deal chosen. For goods Northern Ireland
    // is a member state (ЗДДС, чл. 168а, ал. 2): an address with a BT
    // postcode or a town of Northern Ireland as its city is kept as XI, and
    // goods sent there are no export. To an XI
    // number they are an intra-Community supply (чл. 7, ал. 1): cell 15 =
    // 2 500,00 and a VIES row; to a GB number or a consumer they are taxed
    // here, cells 11 = 2 500,00 and 21 = 500,00, the consumer's counting to
    // the year's distance sales (чл. 20а). Goods sent to London are
    // exported: cell 14. For services Northern Ireland is in the United
    // Kingdom: a business there is supplied where it is (чл. 21, ал. 2:
    // Д69, cell 18, never cell 17 or VIES), a consumer is asked about.
    void buyerInTheUnitedKingdom_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("kept");          // the partner's country
        QTest::addColumn<QString>("goods");         // "deal cell=euros …"
        QTest::addColumn<QString>("vies");          // September's VIES rows
        QTest::addColumn<qint64>("distanceSales");  // of 2026, euros
        QTest::addColumn<QString>("service");       // "deal cell=euros …"; "?" when asked
        const QString xi = QStringLiteral("XI999999973");
        const QString gb = QStringLiteral("GB999999973");
        const QString belfast = QStringLiteral("Belfast BT1 5GS");
        const QString london = QStringLiteral("London SW1A 1AA");
        QTest::newRow("XI with its number") << "XI" << xi << "" << "XI" << "ВОД 15=2500" << "XI999999973 2500"
                                            << qint64(0) << "Д69 18=1000";
        QTest::newRow("an XI number, a London address") << "GB" << xi << london << "GB" << "ВОД 15=2500"
                                                        << "XI999999973 2500" << qint64(0) << "Д69 18=1000";
        QTest::newRow("Belfast with its XI number") << "GB" << xi << belfast << "XI" << "ВОД 15=2500"
                                                    << "XI999999973 2500" << qint64(0) << "Д69 18=1000";
        QTest::newRow("Belfast with a GB number") << "GB" << gb << belfast << "XI" << "20 11=2500 21=500" << ""
                                                  << qint64(0) << "Д69 18=1000";
        QTest::newRow("London with a GB number") << "GB" << gb << london << "GB" << "ИЗН 14=2500" << "" << qint64(0)
                                                 << "Д69 18=1000";
        QTest::newRow("a consumer in Belfast") << "GB" << "" << belfast << "XI" << "20 11=2500 21=500" << ""
                                               << qint64(2500) << "?";
        // The city alone says Northern Ireland: no postcode is needed.
        QTest::newRow("a consumer in Belfast, no postcode") << "GB" << "" << "Belfast" << "XI" << "20 11=2500 21=500"
                                                            << "" << qint64(2500) << "?";
        QTest::newRow("a consumer in London") << "GB" << "" << london << "GB" << "ИЗН 14=2500" << "" << qint64(0)
                                              << "?";
        // Bangor is a town in Wales as well: only its BT postcode says
        // Northern Ireland.
        QTest::newRow("a consumer in Bangor, no postcode") << "GB" << "" << "Bangor" << "GB" << "ИЗН 14=2500" << ""
                                                           << qint64(0) << "?";
        QTest::newRow("a consumer in Bangor BT20") << "GB" << "" << "Bangor BT20 5AB" << "XI" << "20 11=2500 21=500"
                                                   << "" << qint64(2500) << "?";
    }

    void buyerInTheUnitedKingdom()
    {
        QFETCH(QString, country);
        QFETCH(QString, vat);
        QFETCH(QString, city);
        DocumentCompany c;
        PartnerInput buyer;
        buyer.name = QStringLiteral("Kelly Ltd");
        buyer.country = country;
        buyer.vatNumber = vat;
        buyer.city = city;
        const IdResult saved = PartnerService(*c.db, QStringLiteral("Иван")).save(buyer);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QTEST(c.db->scalar(QStringLiteral("SELECT country FROM partners WHERE id = ?"), {saved.id}).toString(), "kept");
        const VatService vatService(*c.db);
        // The deal of the sale and the cells of its month that are not 0.
        const auto sell = [&](const QDate &date, const QString &account, qint64 euros, qint64 rate) {
            DocLine line = itemLine(QStringLiteral("Помпа"), Decimal::scale, euros * Decimal::scale);
            line.vatRate = Decimal{rate};
            line.accountCode = account;
            DocumentInput in;
            in.typeCode = QStringLiteral("ФА");
            in.date = date;
            in.partnerId = saved.id;
            in.docLines = {line};
            const IdResult r = c.service().save(in, true);
            if (!r.ok())
                return r.error == QStringLiteral("Ред 1: ") + VatService::serviceOutsideTheUnion() ? QStringLiteral("?")
                                                                                                  : r.error;
            const QStringList shown = QStringList{vatService.entries(r.id).value(0).dealCode}
                                      + cellsShown(vatService.vatReturn(date.year(), date.month()),
                                                   {"11", "21", "14", "15", "17", "18"});
            return shown.join(QLatin1Char(' '));
        };
        QTEST(sell(QDate(2026, 9, 17), QStringLiteral("702"), 2500, 0), "goods");
        QTEST(sell(QDate(2026, 10, 15), QStringLiteral("703"), 1000, pct20), "service");
        QStringList vies;
        for (const int month : {9, 10}) {
            for (const ViesRow &row : vatService.month(2026, month).vies)
                vies << QStringLiteral("%1 %2").arg(row.vatNumber).arg((row.goods + row.services).cents / 100);
        }
        QTEST(vies.join(QLatin1Char(';')), "vies");
        QTEST(OssService(*c.db, QString()).distanceSales(2026).cents / 100, "distanceSales");
    }

    // A service of 1 000,00 at the form's 20 % on 17.09.2026 to a customer
    // outside the Union. To a consumer only the services of ЗДДС, чл. 21,
    // ал. 5 are supplied where he lives (Д69, cell 18); the rest are
    // supplied here (ал. 1: cells 11 = 1 000,00 and 21 = 200,00), and which
    // one it is the program cannot tell: with no deal chosen it asks. A
    // company known by a VAT or register's number is supplied where it is
    // (ал. 2: Д69), and accommodation at 9 % is supplied where the hotel is
    // (ал. 4: cells 13 = 1 000,00 and 24 = 90,00).
    void serviceOutsideTheUnion_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("eik");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QString>("deal");    // chosen; empty for the automatic one
        QTest::addColumn<QStringList>("cells"); // "cell=euros" of 11, 21, 13, 24 and 18; empty when asked
        QTest::addColumn<bool>("remote");       // an item marked as given electronically
        QTest::newRow("consumer in GB, no deal") << "GB" << "" << "" << pct20 << "" << QStringList() << false;
        QTest::newRow("consumer in Northern Ireland, no deal") << "XI" << "" << "" << pct20 << "" << QStringList() << false;
        QTest::newRow("consumer, a repair chosen as taxed here")
            << "GB" << "" << "" << pct20 << "20" << QStringList{"11=1000", "21=200"} << false;
        QTest::newRow("consumer, advice chosen as Д69") << "US" << "" << "" << pct20 << "Д69" << QStringList{"18=1000"} << false;
        QTest::newRow("company with a register's number") << "US" << "" << "12-3456789" << pct20 << "" << QStringList{"18=1000"} << false;
        QTest::newRow("company with a VAT number") << "GB" << "GB123456789" << "" << pct20 << "" << QStringList{"18=1000"} << false;
        QTest::newRow("a guest's room at 9 %") << "US" << "" << "" << pct9 << "" << QStringList{"13=1000", "24=90"} << false;
        // Electronically supplied services are supplied where the consumer
        // is (Directive 2006/112/ЕО, чл. 58): outside the country, also in
        // Northern Ireland, a third country for services.
        QTest::newRow("an e-course to a consumer in GB") << "GB" << "" << "" << pct20 << "" << QStringList{"18=1000"} << true;
        QTest::newRow("an e-course to a consumer in Northern Ireland")
            << "XI" << "" << "" << pct20 << "" << QStringList{"18=1000"} << true;
    }

    void serviceOutsideTheUnion()
    {
        QFETCH(QString, country);
        QFETCH(QString, vat);
        QFETCH(QString, eik);
        QFETCH(qint64, rate);
        QFETCH(QString, deal);
        QFETCH(QStringList, cells);
        QFETCH(bool, remote);
        DocumentCompany c;
        DocLine line = itemLine(QStringLiteral("Услуга"), Decimal::scale, 1000 * Decimal::scale);
        if (remote) {
            StockItem course;
            course.code = QStringLiteral("E1");
            course.name = QStringLiteral("Онлайн курс");
            course.kind = QStringLiteral("service");
            line.itemId = StockService(*c.db, QStringLiteral("Иван")).saveItem(course).id;
            QVERIFY(OssService(*c.db, QStringLiteral("Иван")).setRemoteService(line.itemId, true).ok());
        }
        line.vatRate = Decimal{rate};
        line.accountCode = QStringLiteral("703");
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 9, 17);
        in.partnerId = vatPartner(*c.db, QStringLiteral("Customer"), country, vat, eik);
        in.dealCode = deal;
        in.docLines = {line};
        const IdResult r = c.service().save(in, true);
        if (cells.isEmpty()) {
            QCOMPARE(r.error, QStringLiteral("Ред 1: ") + VatService::serviceOutsideTheUnion());
            QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(cellsShown(VatService(*c.db).vatReturn(2026, 9), {"11", "21", "13", "24", "18"}), cells);
    }

    void vies_data()
    {
        QTest::addColumn<QList<VatDoc>>("docs");
        QTest::addColumn<QStringList>("expected"); // "key goods triangular services"
        const QString a = QStringLiteral("Müller GmbH");
        const QString b = QStringLiteral("Client SARL");
        QTest::newRow("goods cancelled by a credit note")
            << QList<VatDoc>{{"2026-03-02", "ФА", "1", a, "", "ВОД", 100000, 0, 0},
                             {"2026-03-03", "КИ", "2", a, "", "ВОД", -100000, 0, 0}}
            << QStringList{};
        QTest::newRow("goods and services in one row")
            << QList<VatDoc>{{"2026-03-02", "ФА", "1", a, "", "ВОД", 50000, 0, 0},
                             {"2026-03-03", "ФА", "2", a, "", "У21", 20000, 0, 0}}
            << QStringList{"DE123456789 500.00 0.00 200.00"};
        // the sum is zero, yet two supplies took place: the row stays
        QTest::newRow("amounts that only sum to zero")
            << QList<VatDoc>{{"2026-03-02", "ФА", "1", a, "", "ВОД", 100000, 0, 0},
                             {"2026-03-03", "КИ", "2", a, "", "У21", -100000, 0, 0}}
            << QStringList{"DE123456789 1000.00 0.00 -1000.00"};
        QTest::newRow("keyed by VAT number, else EIK, in key order")
            << QList<VatDoc>{{"2026-03-02", "ФА", "1", a, "", "ВОД", 100000, 0, 0},
                             {"2026-03-03", "ФА", "2", b, "", "ТРИ", 30000, 0, 0}}
            << QStringList{"998877 0.00 300.00 0.00", "DE123456789 1000.00 0.00 0.00"};
    }

    void vies()
    {
        QFETCH(QList<VatDoc>, docs);
        QFETCH(QStringList, expected);
        auto db = Database::openInMemory();
        vatPartner(*db, QStringLiteral("Müller GmbH"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
        vatPartner(*db, QStringLiteral("Client SARL"), QStringLiteral("FR"), QString(), QStringLiteral("998877"));
        for (const VatDoc &d : docs)
            addVatDocument(*db, d);
        QStringList actual;
        for (const ViesRow &row : VatService(*db).vies(2026, 3))
            actual << QStringLiteral("%1 %2 %3 %4")
                          .arg(row.vatNumber, row.goods.toPlainString(), row.triangular.toPlainString(),
                               row.services.toPlainString());
        QCOMPARE(actual, expected);
    }
};

} // namespace

BRINMARK_TEST(TstVatLedgers)
#include "tst_vat_ledgers.moc"

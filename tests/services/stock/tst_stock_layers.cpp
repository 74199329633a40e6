// What is left of each delivery when rebates, returns and write-downs meet:
// the figures of 304, the cost of sales and the layers, worked by hand.
#include "BrinmarkTest.h"
#include "StockFlowFixture.h"
#include "services/vat/VatService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::test::stockflow;

const QDate mar3(2026, 3, 3);
const QDate mar7(2026, 3, 7);
const QDate mar11(2026, 3, 11);
const QDate mar15(2026, 3, 15);

class TestStockLayers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Х first in, first out: 10 at 10,00 (02.03) and 10 at 12,00 (03.03);
    // 12 sold on 05.03 for 100,00 + 24,00; on 07.03 the customer's note
    // brings 2 back to the 12,00 delivery, which holds all its 10 again. On
    // 10.03 the supplier takes 10 % off that delivery (12,00 + 2,40 VAT):
    // all of it comes off the goods held, none off the cost of the sale,
    // so 304 and the stock are 108,00, and the next 10 sold cost 108,00.
    void rebateAfterACustomersReturn()
    {
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, x, 10, 1000));
        const qint64 second = c.purchase(mar3, x, 10, 1200);
        QVERIFY(second);
        const qint64 sold = c.sale(mar5, x, 12);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), qint64(12400));
        const IdResult back = c.service(user).creditNoteLines(sold, mar7, {itemLine(QString(), 2 * unit, 50 * unit, x)},
                                                             QStringLiteral("Върната стока"));
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(c.cost(back.id, x), qint64(-2400));
        const IdResult rebate = c.service(user).supplierNoteLines(
            true, second, QStringLiteral("0000007005"), mar10,
            {itemLine(QStringLiteral("Отстъпка 10 %"), unit, 12 * unit)}, QStringLiteral("Отстъпка"));
        QVERIFY2(rebate.ok(), qPrintable(rebate.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), qint64(10800));
        QCOMPARE(c.stock().bookValue(x, mar10, 0), qint64(10800));
        // 702: the income of 10 net units at 50,00 less their cost of 100,00.
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar10), qint64(10000 - 50000));
        const qint64 rest = c.sale(mar15, x, 10);
        QVERIFY2(rest, qPrintable(c.lastError));
        QCOMPARE(c.cost(rest, x), qint64(10800));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(0));
        QCOMPARE(c.stockProblem(), QString());
    }

    // У at the average: 10 at 20,00 (02.03), 10 at 26,00 (03.03), 4 sold on
    // 05.03 at 23,00 for 92,00. On 10.03 the supplier takes 10 % off the
    // second delivery (26,00): 20,80 off the 16 held and 5,20 off the cost
    // of the 4 sold, 347,20 left. On 11.03 his note takes 2 of that delivery
    // back at the rebated 23,40 (46,80 + 9,36 VAT): they leave the stock at
    // 46,80, nothing goes to 609, 304 and the stock are 300,40, and the
    // other 14 sold cost 300,40.
    void returnToTheSupplierAfterARebateAtTheAverage()
    {
        Company c;
        const qint64 y = c.item(QStringLiteral("У"));
        QVERIFY(c.purchase(mar2, y, 10, 2000));
        const qint64 second = c.purchase(mar3, y, 10, 2600);
        QVERIFY(second);
        const qint64 sold = c.sale(mar5, y, 4);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, y), qint64(9200));
        const IdResult rebate = c.service(user).supplierNoteLines(
            true, second, QStringLiteral("0000007006"), mar10,
            {itemLine(QStringLiteral("Отстъпка 10 %"), unit, 26 * unit)}, QStringLiteral("Отстъпка"));
        QVERIFY2(rebate.ok(), qPrintable(rebate.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), qint64(34720));
        const IdResult back = c.service(user).supplierNoteLines(
            true, second, QStringLiteral("0000007007"), mar11, {itemLine(QString(), 2 * unit, 23400000, y)},
            QStringLiteral("Върната стока"));
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(value_cents) FROM stock_moves WHERE document_id = ?"), {back.id})
                     .toLongLong(),
                 qint64(-4680));
        QCOMPARE(c.ledgerBalance(QStringLiteral("609"), mar31), qint64(0));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar11), qint64(30040));
        QCOMPARE(c.stock().bookValue(y, mar11, 0), qint64(30040));
        const qint64 rest = c.sale(mar15, y, 14);
        QVERIFY2(rest, qPrintable(c.lastError));
        QCOMPARE(c.cost(rest, y), qint64(30040));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Х: 5 at 10,00 (02.03) and 5 at 12,00 (03.03); on 31.03 its net
    // realisable value is 9,00 a unit, a write-down of 5 × 1,00 + 5 × 3,00
    // = 20,00 (609/304). Each unit then stands at the lesser of its cost and
    // 9,00 (IAS 2.29, item by item): a sale of 6 on 02.04 costs 54,00 and
    // 36,00 stay, 9,00 a unit, first in, first out as at the average. A
    // write-down saved as a draft lowers the goods when it is posted.
    void writeDownToTheNetRealisableValue_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<bool>("draft");
        QTest::newRow("fifo") << "fifo" << false;
        QTest::newRow("fifo, a draft posted later") << "fifo" << true;
        QTest::newRow("average") << "average" << false;
    }

    void writeDownToTheNetRealisableValue()
    {
        QFETCH(QString, valuation);
        QFETCH(bool, draft);
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        QVERIFY(c.purchase(mar2, x, 5, 1000));
        QVERIFY(c.purchase(mar3, x, 5, 1200));
        const IdResult down = c.warehousing().writeDown(mar31, x, Money{2000}, QStringLiteral("609"), !draft);
        QVERIFY2(down.ok(), qPrintable(down.error));
        if (draft) {
            QCOMPARE(c.stock().bookValue(x, mar31, 0), qint64(11000));
            QCOMPARE(c.stockProblem(), QString());
            const IdResult posted = c.service(user).post(down.id);
            QVERIFY2(posted.ok(), qPrintable(posted.error));
        }
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(9000));
        QCOMPARE(c.stock().bookValue(x, mar31, 0), qint64(9000));
        const QDate apr2(2026, 4, 2);
        const qint64 sold = c.sale(apr2, x, 6);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), qint64(5400));
        QCOMPARE(c.stock().bookValue(x, apr2, 0), qint64(3600));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), apr2), qint64(3600));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Z at the average, 10 bought at 11,00 on 02.03; the count of 31.03
    // finds 5, of the 5 missing 2 within the norms of natural loss and 3
    // beyond. One count books both: 304 and the stock are 55,00, and the
    // VAT charged back is 3 × 11,00 × 20 % = 6,60 on 4532 (ЗДДС, чл. 79,
    // ал. 3), none for the 2 within the norms (чл. 80, ал. 2, т. 3), in
    // March's sales ledger on a base of 33,00.
    void shortagePartlyWithinTheNorms()
    {
        Company c;
        ensureAccount(*c.db, QStringLiteral("709"));
        const qint64 z = c.item(QStringLiteral("Олио"));
        QVERIFY(c.purchase(mar2, z, 10, 1100));
        const IdResult counted = c.warehousing().count(mar31, z, 1, 0, 5000, QStringLiteral("609"),
                                                       QStringLiteral("709"), ShortageVat::Charged, 2000);
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(5500));
        QCOMPARE(c.stock().bookValue(z, mar31, 0), qint64(5500));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("4532"), mar31), qint64(660));
        QCOMPARE(c.ledgerBalance(QStringLiteral("609"), mar31), qint64(5500 + 660));
        const VatLedger march = VatService(*c.db).salesLedger(2026, 3);
        QCOMPARE(march.totals.value(11).cents, qint64(3300));
        QCOMPARE(march.totals.value(12).cents, qint64(660));
        // More within the norms than is missing is refused.
        QVERIFY(!c.warehousing()
                     .count(QDate(2026, 4, 30), z, 1, 0, 4000, QStringLiteral("609"), QStringLiteral("709"),
                            ShortageVat::Charged, 2000)
                     .ok());
        QCOMPARE(c.stockProblem(), QString());
    }

    // A count of 20.03 that finds the 10 the books hold books nothing, yet
    // a sale dated 15.03 entered after it is refused as before any count,
    // and one of 21.03 is taken.
    void countThatAgreesWithTheBook()
    {
        Company c;
        ensureAccount(*c.db, QStringLiteral("709"));
        const qint64 z = c.item(QStringLiteral("Олио"));
        QVERIFY(c.purchase(mar2, z, 10, 1100));
        const IdResult counted = c.warehousing().count(mar20, z, 1, 0, 10000, QStringLiteral("609"),
                                                       QStringLiteral("709"), ShortageVat::Charged);
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        QVERIFY(!c.sale(mar15, z, 2));
        QCOMPARE(c.lastError, QStringLiteral("Към 20.03.2026 наличността на Олио в Основен склад е преброена: движение "
                                             "от 15.03.2026 би променило преброеното. Датирайте движението след "
                                             "20.03.2026."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QVERIFY2(c.sale(QDate(2026, 3, 21), z, 2), qPrintable(c.lastError));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 20 of Х bought on 02.03 into the main warehouse and 5 moved to
    // "Варна"; a sale of 16 on 05.03 from the main warehouse is refused,
    // naming it and the 5 in "Варна", and writes nothing. The invoice that
    // names "Варна" sells 5 from there, 304 keeps 15 × 10,00; the company
    // that sells from "Варна" by default issues from it.
    void saleFromASecondWarehouse()
    {
        Company c;
        const qint64 x = c.item(QStringLiteral("Стока Х"));
        QVERIFY(c.purchase(mar2, x, 20, 1000));
        Warehouse varna;
        varna.code = QStringLiteral("ВН");
        varna.name = QStringLiteral("Варна");
        const qint64 varnaId = c.warehousing().saveWarehouse(varna).id;
        QVERIFY(c.warehousing().transfer(mar2, x, 5000, 1, varnaId, 0, QString()).ok());
        const qint64 documents = c.count(QStringLiteral("documents"));
        QVERIFY(!c.sale(mar5, x, 16));
        QCOMPARE(c.lastError, QStringLiteral("Наличност на Стока Х в Основен склад към 05.03.2026: 15 бр, а се "
                                             "продават 16. Има още 5 бр във Варна: изберете склада във фактурата или "
                                             "преместете стоката."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = mar5;
        in.partnerId = c.client;
        in.extras.saleWarehouseId = varnaId;
        in.docLines.append(itemLine(QString(), 5 * unit, 50 * unit, x));
        const IdResult fromVarna = c.service(user).save(in, true);
        QVERIFY2(fromVarna.ok(), qPrintable(fromVarna.error));
        QCOMPARE(c.cost(fromVarna.id, x), qint64(5000));
        QCOMPARE(c.stock().onHand(x, mar5, varnaId, 0), qint64(0));
        QCOMPARE(c.stock().onHand(x, mar5, 1, 0), qint64(15000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar5), qint64(15000));
        QVERIFY(c.warehousing().transfer(mar10, x, 5000, 1, varnaId, 0, QString()).ok());
        QVERIFY(c.stock().setSaleWarehouse(varnaId).ok());
        const qint64 byDefault = c.sale(mar12, x, 5);
        QVERIFY2(byDefault, qPrintable(c.lastError));
        QCOMPARE(c.stock().onHand(x, mar12, varnaId, 0), qint64(0));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Х first in, first out and kept by lot: lot A 10 at 10,00 (02.03),
    // lot B 10 at 12,00 (03.03). An issue of 5 naming lot B takes lot B's
    // own delivery, 60,00, not the item's oldest; lot A keeps its 100,00.
    void lotValuedByItsOwnLayers()
    {
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), QStringLiteral("fifo"));
        ItemDetails d;
        d.valuation = QStringLiteral("fifo");
        d.tracking = QStringLiteral("lot");
        QVERIFY(c.warehousing().setItemDetails(x, d).ok());
        QVERIFY(c.purchaseLot(mar2, x, 10, 1000, QStringLiteral("A")));
        QVERIFY(c.purchaseLot(mar3, x, 10, 1200, QStringLiteral("B")));
        const qint64 lotB = c.db->scalar(QStringLiteral("SELECT id FROM stock_lots WHERE lot_no = 'B'")).toLongLong();
        StockIssue out;
        out.date = mar5;
        out.itemId = x;
        out.qty = 5000;
        out.lotId = lotB;
        out.account = QStringLiteral("609");
        const IdResult issued = c.warehousing().issue(out);
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(c.cost(issued.id, x), qint64(6000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar5), qint64(16000));
        const QList<StockLot> lots = c.warehousing().lots(x, mar5, 0, true);
        QCOMPARE(lots.size(), 2);
        QCOMPARE(lots.at(0).value.cents + lots.at(1).value.cents, qint64(16000));
        for (const StockLot &lot : lots)
            QCOMPARE(lot.value.cents, lot.lotNo == QLatin1String("A") ? qint64(10000) : qint64(6000));
        QCOMPARE(c.stockProblem(), QString());
    }
};

} // namespace

BRINMARK_TEST(TestStockLayers)
#include "tst_stock_layers.moc"

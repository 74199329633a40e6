// Where the stock's rules meet on one delivery: rebates, returns both ways,
// write-downs, counts, lots, stornos and production orders, each figure of
// 304, 302, 303, the work in progress, the cost of sales and the VAT
// ledgers worked by hand day by day.
#include "BrinmarkTest.h"
#include "StockFlowFixture.h"
#include "services/stock/ProductionService.h"
#include "services/vat/VatService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::test::stockflow;

const QDate meetMar3(2026, 3, 3);
const QDate meetMar4(2026, 3, 4);
const QDate meetMar11(2026, 3, 11);
const QDate meetMar15(2026, 3, 15);
const QDate meetApr1(2026, 4, 1);
const QDate meetApr2(2026, 4, 2);
const QDate meetApr3(2026, 4, 3);

// A supplier's note of one line: a rebate (no item) or goods sent back.
IdResult supplierNote(Company &c, qint64 invoice, const QString &number, const QDate &date, qint64 units,
                      qint64 centsPerUnit, qint64 itemId = 0)
{
    return c.service(user).supplierNoteLines(
        true, invoice, number, date,
        {itemLine(itemId ? QString() : QStringLiteral("Отстъпка"), units * unit, centsPerUnit * 10000, itemId)},
        itemId ? QStringLiteral("Върната стока") : QStringLiteral("Отстъпка"));
}

// A customer's note returning units of a sale.
IdResult customerReturn(Company &c, qint64 sale, const QDate &date, qint64 itemId, qint64 units)
{
    return c.service(user).creditNoteLines(sale, date, {itemLine(QString(), units * unit, 50 * unit, itemId)},
                                           QStringLiteral("Върната стока"));
}

// What the moves and changes of value give the stock (see stockProblem),
// and each stock account equal to its items on every day from `from` to
// `to`.
QString meetProblem(const Company &c, const QDate &from, const QDate &to)
{
    const QString kept = c.stockProblem();
    if (!kept.isEmpty())
        return kept;
    for (QDate day = from; day <= to; day = day.addDays(1))
        for (const QString &account : {QStringLiteral("302"), QStringLiteral("303"), QStringLiteral("304")}) {
            const qint64 ledger = c.ledgerBalance(account, day);
            const qint64 items = c.subledger(account, day);
            if (ledger != items)
                return QStringLiteral("%1 на %2: сметка %3, стоки %4").arg(account, day.toString()).arg(ledger).arg(items);
        }
    return QString();
}

// A recipe of `batch` thousandths of the product from materials by their
// norms per batch, with no other cost.
qint64 meetRecipe(const Company &c, qint64 product, qint64 batch, const QList<std::pair<qint64, qint64>> &norms)
{
    const ProductionService production(*c.db, user);
    Recipe r;
    r.itemId = product;
    r.name = QStringLiteral("Рецепта");
    r.outputQty = batch;
    const IdResult saved = production.saveRecipe(r);
    for (const auto &[material, qty] : norms)
        production.saveLine(saved.id, material, qty, Decimal{});
    return saved.id;
}

// A second warehouse, "Варна".
qint64 varnaWarehouse(const Company &c)
{
    Warehouse varna;
    varna.code = QStringLiteral("ВН");
    varna.name = QStringLiteral("Варна");
    return c.warehousing().saveWarehouse(varna).id;
}

// Х of the valuation bought 5 at 10,00 (02.03) and 5 at 12,00 (03.03).
qint64 twoDeliveries(Company &c, const QString &valuation)
{
    const qint64 x = c.item(QStringLiteral("Х"), valuation);
    c.purchase(mar2, x, 5, 1000);
    c.purchase(meetMar3, x, 5, 1200);
    return x;
}

// Х of the valuation bought 5 at 10,00 (02.03), 5 at 12,00 (03.03) and 5
// at 14,00 (04.03), and 13 of them sold on 05.03.
struct ThreeDeliveries {
    qint64 item = 0;
    qint64 middle = 0; // the purchase of 03.03
    qint64 sale = 0;
};

ThreeDeliveries threeDeliveriesSold(Company &c, const QString &valuation)
{
    ThreeDeliveries d;
    d.item = c.item(QStringLiteral("Х"), valuation);
    c.purchase(mar2, d.item, 5, 1000);
    d.middle = c.purchase(meetMar3, d.item, 5, 1200);
    c.purchase(meetMar4, d.item, 5, 1400);
    d.sale = c.sale(mar5, d.item, 13);
    return d;
}

// A bakery's accounts: its product on 303, its work in progress on 308.
void bakeryAccounts(const Company &c)
{
    for (const char *code : {"303", "308"})
        ensureAccount(*c.db, QString::fromLatin1(code));
}

class TestStockRulesMeet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Х first in, first out: 10 at 10,00 (02.03) and 10 at 12,00 (03.03,
    // F-2); 12 sold on 05.03 cost 100,00 + 24,00 = 124,00. On 10.03 the
    // supplier takes 10 % off F-2 (12,00 + 2,40 VAT): the 8 held take 9,60
    // (10,80 each), the 2 sold 2,40 off their cost. On 11.03 he takes 3
    // back at the rebated 10,80 (32,40 + 6,48 VAT): 5 stay at 54,00. On
    // 12.03 he takes 7,00 more off F-2 (+ 1,40 VAT): of its 7 units still
    // bought, the 5 held take 5,00 and the 2 sold 2,00. The 5 sold on
    // 15.03 cost 49,00, and every unit sold cost what was paid net: 100,00
    // + 120,00 - 12,00 - 32,40 - 7,00 = 168,60. At the average the sale
    // cost 12 × 11,00 = 132,00 and took 12 of the 20 held after F-2: 7,20
    // of the rebate, 83,20 left; the 3 leave at 32,40, 50,80 left; of the
    // 7,00 the sale takes 4,20, 48,00 left, and the last 5 cost 48,00: the
    // same 168,60 in all.
    void rebateReturnAndRebateOnOneDelivery_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<QList<qint64>>("figures"); // the sale, 304 after each note, the last sale
        QTest::newRow("fifo") << "fifo" << QList<qint64>{12400, 8640, 5400, 4900, 4900};
        QTest::newRow("average") << "average" << QList<qint64>{13200, 8320, 5080, 4800, 4800};
    }

    void rebateReturnAndRebateOnOneDelivery()
    {
        QFETCH(QString, valuation);
        QFETCH(QList<qint64>, figures);
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        QVERIFY(c.purchase(mar2, x, 10, 1000));
        const qint64 second = c.purchase(meetMar3, x, 10, 1200);
        const qint64 sold = c.sale(mar5, x, 12);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), figures[0]);
        const IdResult first = supplierNote(c, second, QStringLiteral("0000008001"), mar10, 1, 1200);
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), figures[1]);
        const IdResult back = supplierNote(c, second, QStringLiteral("0000008002"), meetMar11, 3, 1080, x);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), meetMar11), figures[2]);
        QCOMPARE(c.ledgerBalance(QStringLiteral("609"), meetMar11), qint64(0));
        const IdResult again = supplierNote(c, second, QStringLiteral("0000008003"), mar12, 1, 700);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar12), figures[3]);
        QCOMPARE(c.stock().bookValue(x, mar12, 0), figures[3]);
        const qint64 rest = c.sale(meetMar15, x, 5);
        QVERIFY2(rest, qPrintable(c.lastError));
        QCOMPARE(c.cost(rest, x), figures[4]);
        // 702: 17 sold at 50,00 less their cost of 168,60; 411 and 4532 the
        // sales with their 20 %.
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar31), qint64(16860 - 85000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("411"), mar31), qint64(102000));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("4532"), mar31), qint64(17000));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("401"), mar31), qint64(20232));
        QCOMPARE(c.ledgerBalance(QStringLiteral("4531"), mar31), qint64(3372));
        const VatLedger march = VatService(*c.db).purchaseLedger(2026, 3);
        QCOMPARE(march.totals.value(10).cents, qint64(16860));
        QCOMPARE(march.totals.value(11).cents, qint64(3372));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Х: 5 at 10,00 (02.03) and 5 at 12,00 (03.03); 6 sold on 05.03. On
    // 31.03 the 4 held are written down to their net realisable value of
    // 9,00. On 02.04 the customer gives 2 back: they come back at what they
    // cost the sale, and the next 6 sold cost what the 6 held then stand at.
    // First in, first out the sale cost 50,00 + 12,00; the 4 of 12,00 lose
    // 12,00, 36,00 left; the 2 given back are the last drawn, one of 12,00
    // and one of 10,00, 22,00; the 6 sold on 03.04 cost 10,00 + 48,00.
    // At the average the sale cost 6 × 11,00 = 66,00; the 4 held lose 8,00,
    // 36,00 left; the 2 come back at 22,00 and the 6 sold cost 58,00.
    void customersReturnAfterAWriteDown_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<qint64>("saleCost");
        QTest::addColumn<qint64>("writeDown");
        QTest::newRow("fifo") << "fifo" << qint64(6200) << qint64(1200);
        QTest::newRow("average") << "average" << qint64(6600) << qint64(800);
    }

    void customersReturnAfterAWriteDown()
    {
        QFETCH(QString, valuation);
        QFETCH(qint64, saleCost);
        QFETCH(qint64, writeDown);
        Company c;
        const qint64 x = twoDeliveries(c, valuation);
        const qint64 sold = c.sale(mar5, x, 6);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), saleCost);
        const IdResult down = c.warehousing().writeDown(mar31, x, Money{writeDown}, QStringLiteral("609"), true);
        QVERIFY2(down.ok(), qPrintable(down.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(3600));
        const IdResult back = customerReturn(c, sold, meetApr2, x, 2);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(c.cost(back.id, x), qint64(-2200));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), meetApr2), qint64(5800));
        QCOMPARE(c.stock().bookValue(x, meetApr2, 0), qint64(5800));
        const qint64 rest = c.sale(meetApr3, x, 6);
        QVERIFY2(rest, qPrintable(c.lastError));
        QCOMPARE(c.cost(rest, x), qint64(5800));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), meetApr3), qint64(0));
        QCOMPARE(meetProblem(c, mar1, meetApr3), QString());
    }

    // Х: 5 at 10,00 and 5 at 12,00, written down by 20,00 on 31.03 to 9,00
    // a unit, 90,00; on 01.04 5 more at 8,00. The 12 sold on 02.04 cost,
    // first in, first out, 10 × 9,00 + 2 × 8,00 = 106,00, 3 × 8,00 left;
    // at the average (90,00 + 40,00) × 12 / 15 = 104,00, 26,00 left.
    void writeDownThenACheaperPurchase_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<qint64>("saleCost");
        QTest::newRow("fifo") << "fifo" << qint64(10600);
        QTest::newRow("average") << "average" << qint64(10400);
    }

    void writeDownThenACheaperPurchase()
    {
        QFETCH(QString, valuation);
        QFETCH(qint64, saleCost);
        Company c;
        const qint64 x = twoDeliveries(c, valuation);
        QVERIFY(c.warehousing().writeDown(mar31, x, Money{2000}, QStringLiteral("609"), true).ok());
        QVERIFY(c.purchase(meetApr1, x, 5, 800));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), meetApr1), qint64(13000));
        const qint64 sold = c.sale(meetApr2, x, 12);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), saleCost);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), meetApr2), qint64(13000) - saleCost);
        QCOMPARE(c.stock().bookValue(x, meetApr2, 0), qint64(13000) - saleCost);
        QCOMPARE(meetProblem(c, mar1, meetApr2), QString());
    }

    // Х: 5 at 10,00 and 5 at 12,00, written down by 20,00 on 31.03, first
    // in, first out or at the average. A sale, a purchase or an issue dated 30.03 entered
    // afterwards would take or bring goods the write-down valued as they
    // were on 31.03: it is refused, naming the write-down's day, and
    // writes nothing; one dated 01.04 is taken.
    void moveDatedBeforeAWriteDown_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<int>("move"); // 0 sale, 1 purchase, 2 issue
        QTest::newRow("fifo, a sale") << "fifo" << 0;
        QTest::newRow("fifo, a purchase") << "fifo" << 1;
        QTest::newRow("fifo, an issue") << "fifo" << 2;
        QTest::newRow("average, a sale") << "average" << 0;
        QTest::newRow("average, a purchase") << "average" << 1;
    }

    void moveDatedBeforeAWriteDown()
    {
        QFETCH(QString, valuation);
        QFETCH(int, move);
        Company c;
        const qint64 x = twoDeliveries(c, valuation);
        QVERIFY(c.warehousing().writeDown(mar31, x, Money{2000}, QStringLiteral("609"), true).ok());
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        const QDate mar30(2026, 3, 30);
        const auto attempt = [&](const QDate &day) -> QString {
            if (move == 0)
                return c.sale(day, x, 6) ? QString() : c.lastError;
            if (move == 1)
                return c.purchase(day, x, 5, 1100) ? QString() : c.lastError;
            const IdResult r = c.issue(day, x, 6);
            return r.ok() ? QString() : r.error;
        };
        const QString refused = attempt(mar30);
        QVERIFY2(refused.contains(QStringLiteral("31.03.2026")) && refused.contains(QStringLiteral("обезцен")),
                 qPrintable(refused));
        if (move == 0)
            QCOMPARE(refused, QStringLiteral("Към 31.03.2026 „Х“ е обезценена до нетната реализируема стойност с МО 1: "
                                             "движение от 30.03.2026 би променило обезценената наличност. Сторнирайте "
                                             "първо МО 1 или датирайте движението след 31.03.2026."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(attempt(meetApr1), QString());
        QCOMPARE(meetProblem(c, mar1, meetApr1), QString());
    }

    // Олио first in, first out: 10 at 11,00 (02.03), 10 at 13,00 (03.03),
    // 7 sold on 05.03. The count of 31.03 finds 8 of the 13: the 5 missing
    // leave first in, first out, 3 × 11,00 + 2 × 13,00 = 59,00; 2 of them
    // lie within the norms of natural loss, and the VAT charged back is on
    // the cost of the other 3, 59,00 × 3 / 5 = 35,40: 7,08 on 4532, in
    // March's sales ledger. 304 keeps 8 × 13,00 = 104,00.
    void shortageWithinTheNormsOverTwoLayers()
    {
        Company c;
        ensureAccount(*c.db, QStringLiteral("709"));
        const qint64 oil = c.item(QStringLiteral("Олио"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, oil, 10, 1100));
        QVERIFY(c.purchase(meetMar3, oil, 10, 1300));
        QVERIFY(c.sale(mar5, oil, 7));
        const IdResult counted = c.warehousing().count(mar31, oil, 1, 0, 8000, QStringLiteral("609"),
                                                       QStringLiteral("709"), ShortageVat::Charged, 2000);
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        QCOMPARE(c.cost(counted.id, oil), qint64(5900));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(10400));
        QCOMPARE(c.ledgerBalance(QStringLiteral("4532"), mar5) - c.ledgerBalance(QStringLiteral("4532"), mar31),
                 qint64(708));
        const VatLedger march = VatService(*c.db).salesLedger(2026, 3);
        QCOMPARE(march.rows.last().columns.value(11).cents, qint64(3540));
        QCOMPARE(march.rows.last().columns.value(12).cents, qint64(708));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Х at the average, 20 bought at 10,00 into the main warehouse, 8 moved
    // to "Варна" on 05.03. The count of 31.03 in "Варна" finds 6: 2 short,
    // 20,00 and 4,00 VAT charged back; the main warehouse keeps its 12.
    // A sale from "Варна" or a move into it dated 30.03 is refused, naming
    // the count and its day, and writes nothing; a sale of 30.03 from the
    // main warehouse, which no count has seen, is taken.
    void countInASecondWarehouse()
    {
        Company c;
        ensureAccount(*c.db, QStringLiteral("709"));
        const qint64 x = c.item(QStringLiteral("Стока Х"));
        QVERIFY(c.purchase(mar2, x, 20, 1000));
        const qint64 varna = varnaWarehouse(c);
        QVERIFY(c.warehousing().transfer(mar5, x, 8000, 1, varna, 0, QString()).ok());
        const IdResult counted = c.warehousing().count(mar31, x, varna, 0, 6000, QStringLiteral("609"),
                                                       QStringLiteral("709"), ShortageVat::Charged);
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        QCOMPARE(c.cost(counted.id, x), qint64(2000));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("4532"), mar31) + c.ledgerBalance(QStringLiteral("4532"), mar5),
                 qint64(400));
        QCOMPARE(c.stock().onHand(x, mar31, varna, 0), qint64(6000));
        QCOMPARE(c.stock().onHand(x, mar31, 1, 0), qint64(12000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(18000));
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        const QDate mar30(2026, 3, 30);
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = mar30;
        in.partnerId = c.client;
        in.extras.saleWarehouseId = varna;
        in.docLines.append(itemLine(QString(), 2 * unit, 50 * unit, x));
        const IdResult fromVarna = c.service(user).save(in, true);
        QVERIFY(!fromVarna.ok());
        QVERIFY2(fromVarna.error.startsWith(QStringLiteral("Към 31.03.2026 наличността на Стока Х във Варна е преброена "
                                                           "с инвентаризацията")),
                 qPrintable(fromVarna.error));
        const IdResult into = c.warehousing().transfer(mar30, x, 1000, 1, varna, 0, QString());
        QVERIFY(!into.ok());
        QVERIFY2(into.error.contains(QStringLiteral("31.03.2026")), qPrintable(into.error));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        const qint64 fromMain = c.sale(mar30, x, 2);
        QVERIFY2(fromMain, qPrintable(c.lastError));
        QCOMPARE(c.cost(fromMain, x), qint64(2000));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Кисело мляко kept by lot: lot A (10 at 10,00, expiring 15.03) and lot
    // B (10 at 12,00, expiring 30.06), 4 of each moved to "Варна" on 05.03.
    // A sale of 3 from "Варна" on 20.03 passes lot A by and takes lot B
    // there, 36,00 at the lot's own price; a sale of 5 there is more than
    // the 4 of lot B it holds, and the refusal names the 4 expired. The
    // main warehouse keeps its 6 of each.
    void lotExpiringInASecondWarehouse_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::newRow("by lot") << "specific";
        QTest::newRow("fifo") << "fifo";
    }

    void lotExpiringInASecondWarehouse()
    {
        QFETCH(QString, valuation);
        Company c;
        const qint64 yoghurt = c.item(QStringLiteral("Кисело мляко"), valuation);
        ItemDetails d;
        d.valuation = valuation;
        d.tracking = QStringLiteral("lot");
        QVERIFY(c.warehousing().setItemDetails(yoghurt, d).ok());
        const qint64 a = c.purchase(mar2, yoghurt, 10, 1000);
        QVERIFY(c.warehousing().receive(a, yoghurt, 10000, Money{10000}, 1, QStringLiteral("A"), meetMar15).ok());
        const qint64 b = c.purchase(meetMar3, yoghurt, 10, 1200);
        QVERIFY(c.warehousing().receive(b, yoghurt, 10000, Money{12000}, 1, QStringLiteral("B"), QDate(2026, 6, 30)).ok());
        const qint64 varna = varnaWarehouse(c);
        const qint64 lotA = c.db->scalar(QStringLiteral("SELECT id FROM stock_lots WHERE lot_no = 'A'")).toLongLong();
        const qint64 lotB = c.db->scalar(QStringLiteral("SELECT id FROM stock_lots WHERE lot_no = 'B'")).toLongLong();
        QVERIFY(c.warehousing().transfer(mar5, yoghurt, 4000, 1, varna, lotA, QString()).ok());
        QVERIFY(c.warehousing().transfer(mar5, yoghurt, 4000, 1, varna, lotB, QString()).ok());
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = mar20;
        in.partnerId = c.client;
        in.extras.saleWarehouseId = varna;
        in.docLines.append(itemLine(QString(), 5 * unit, 50 * unit, yoghurt));
        const IdResult tooMany = c.service(user).save(in, true);
        QVERIFY(!tooMany.ok());
        QVERIFY2(tooMany.error.contains(QStringLiteral("4 бр с изтекъл срок на годност")), qPrintable(tooMany.error));
        QVERIFY2(tooMany.error.contains(QStringLiteral("Варна")), qPrintable(tooMany.error));
        in.docLines = {itemLine(QString(), 3 * unit, 50 * unit, yoghurt)};
        const IdResult sold = c.service(user).save(in, true);
        QVERIFY2(sold.ok(), qPrintable(sold.error));
        QCOMPARE(c.cost(sold.id, yoghurt), qint64(3600));
        QCOMPARE(c.stock().onHand(yoghurt, mar20, varna, lotB), qint64(1000));
        QCOMPARE(c.stock().onHand(yoghurt, mar20, varna, lotA), qint64(4000));
        QCOMPARE(c.stock().onHand(yoghurt, mar20, 1, lotA), qint64(6000));
        QCOMPARE(c.stock().onHand(yoghurt, mar20, 1, lotB), qint64(6000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar20), qint64(22000 - 3600));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Х: 5 at 10,00 (02.03) and 5 at 12,00 (03.03), 6 sold on 20.03. A
    // write-down dated 15.03, when the 10 were held, entered after the
    // sale would leave the sale at cost and the 4 left carrying all of it,
    // 20,00 on 48,00: it is refused, naming the sale and its day.
    void writeDownDatedBeforeASale_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("average") << "average";
    }

    void writeDownDatedBeforeASale()
    {
        QFETCH(QString, valuation);
        Company c;
        const qint64 x = twoDeliveries(c, valuation);
        const IdResult draft = c.warehousing().writeDown(meetMar15, x, Money{1000}, QStringLiteral("609"), false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        QVERIFY(c.sale(mar20, x, 6));
        const qint64 documents = c.count(QStringLiteral("documents"));
        const IdResult down = c.warehousing().writeDown(meetMar15, x, Money{2000}, QStringLiteral("609"), true);
        QCOMPARE(down.error, QStringLiteral("„Х“ има движения след 15.03.2026, последното ФА 1 от 20.03.2026: "
                                            "обезценката се отнася към наличното на датата си и е с дата не по-ранна "
                                            "от 20.03.2026."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        // A draft of that day saved before the sale is refused when posted.
        QCOMPARE(c.service(user).post(draft.id).error, down.error);
        // Dated on the day of the sale it falls on the 4 left: 48,00 down to
        // 36,00, or 44,00 at the average to 36,00.
        const qint64 loss = valuation == QLatin1String("fifo") ? 1200 : 800;
        QVERIFY(c.warehousing().writeDown(mar20, x, Money{loss}, QStringLiteral("609"), true).ok());
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(3600));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Х: 5 at 10,00 (02.03), 5 at 12,00 (03.03), 5 at 14,00 (04.03); 13
    // sold on 05.03. On 10.03 the supplier takes 10 % off the middle
    // delivery (6,00 + 1,20 VAT), all of whose units were sold: all of it
    // comes off the sale's cost. The sale reversed on 12.03 brings its
    // units back at what they cost it, rebate and all, 174,00 = 50,00 +
    // 54,00 + 70,00 first in, first out, and the cost of sales is back to
    // nothing; the 15 sold on 15.03 cost 174,00. At the average the sale
    // cost 13 × 12,00 = 156,00 and took 5,20 of the rebate (13 of the 15
    // held after it), the stock 0,80.
    void stornoOfASaleOverThreeLayersAfterARebate_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<qint64>("saleCost");
        QTest::addColumn<qint64>("rebateOnStock");
        QTest::newRow("fifo") << "fifo" << qint64(15200) << qint64(0);
        QTest::newRow("average") << "average" << qint64(15600) << qint64(80);
    }

    void stornoOfASaleOverThreeLayersAfterARebate()
    {
        QFETCH(QString, valuation);
        QFETCH(qint64, saleCost);
        QFETCH(qint64, rebateOnStock);
        Company c;
        const auto [x, middle, sold] = threeDeliveriesSold(c, valuation);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), saleCost);
        const IdResult rebate = supplierNote(c, middle, QStringLiteral("0000008011"), mar10, 1, 600);
        QVERIFY2(rebate.ok(), qPrintable(rebate.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), qint64(18000 - 600) - saleCost + 600 - rebateOnStock);
        QVERIFY2(c.storno(sold, mar12), qPrintable(c.lastError));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar12), qint64(17400));
        QCOMPARE(c.stock().bookValue(x, mar12, 0), qint64(17400));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar12), qint64(0));
        const qint64 again = c.sale(meetMar15, x, 15);
        QVERIFY2(again, qPrintable(c.lastError));
        QCOMPARE(c.cost(again, x), qint64(17400));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Х: 10 at 10,00 on 02.03, all 10 sold on 05.03 for a cost of 100,00;
    // on 10.03 the supplier takes 10 % off (10,00 + 2,00 VAT), all of it
    // off the sale's cost, 90,00. The customer gives 4 back on 12.03: they
    // come back at what they cost the sale after the rebate, 36,00. The
    // rebate reversed on 15.03 puts the 4,00 of the 4 held back on the
    // stock, 40,00, and the 6,00 of the 6 sold back on their cost, 60,00.
    void customersReturnAfterARebate_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("average") << "average";
    }

    void customersReturnAfterARebate()
    {
        QFETCH(QString, valuation);
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        const qint64 bought = c.purchase(mar2, x, 10, 1000);
        const qint64 sold = c.sale(mar5, x, 10);
        QVERIFY2(sold, qPrintable(c.lastError));
        const IdResult rebate = supplierNote(c, bought, QStringLiteral("0000008021"), mar10, 1, 1000);
        QVERIFY2(rebate.ok(), qPrintable(rebate.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar10), qint64(9000 - 50000));
        const IdResult back = customerReturn(c, sold, mar12, x, 4);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(c.cost(back.id, x), qint64(-3600));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar12), qint64(3600));
        QCOMPARE(c.stock().bookValue(x, mar12, 0), qint64(3600));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
        QVERIFY2(c.storno(rebate.id, meetMar15), qPrintable(c.lastError));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), meetMar15), qint64(4000));
        QCOMPARE(c.stock().bookValue(x, meetMar15, 0), qint64(4000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), meetMar15), qint64(6000 - 30000));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // The sale of the three deliveries above reversed after its rebate:
    // the rebate reversed next puts the 6,00 back on the middle delivery,
    // 180,00 held, and nothing on the cost of sales.
    void rebateReversedAfterTheSale()
    {
        Company c;
        const auto [x, middle, sold] = threeDeliveriesSold(c, QStringLiteral("fifo"));
        const IdResult rebate = supplierNote(c, middle, QStringLiteral("0000008012"), mar10, 1, 600);
        QVERIFY2(rebate.ok(), qPrintable(rebate.error));
        QVERIFY2(c.storno(sold, mar12), qPrintable(c.lastError));
        QVERIFY2(c.storno(rebate.id, meetMar15), qPrintable(c.lastError));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), meetMar15), qint64(18000));
        QCOMPARE(c.stock().bookValue(x, meetMar15, 0), qint64(18000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), meetMar15), qint64(0));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Х: 10 at 10,00 on 02.03, 4 sold on 05.03 for 40,00; freight of 20,00
    // spread on 10.03 onto the delivery: 12,00 on the 6 held, 8,00 on the
    // cost of the 4 sold. The sale reversed on 12.03 brings its 4 back at
    // 48,00, what they cost with the freight: 304 is 120,00, the cost of
    // sales nothing.
    void stornoOfASaleAfterItsFreight()
    {
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), QStringLiteral("fifo"));
        const qint64 bought = c.purchase(mar2, x, 10, 1000);
        const qint64 sold = c.sale(mar5, x, 4);
        QVERIFY2(sold, qPrintable(c.lastError));
        DocumentInput freight;
        freight.typeCode = QStringLiteral("ФП");
        freight.date = mar10;
        freight.partnerId = c.supplier;
        freight.number = QStringLiteral("0000008031");
        DocLine line = itemLine(QStringLiteral("Транспорт"), unit, 20 * unit);
        line.accountCode = QStringLiteral("304");
        freight.docLines.append(line);
        const IdResult cost = c.service(user).save(freight, true);
        QVERIFY2(cost.ok(), qPrintable(cost.error));
        const IdResult spread = c.warehousing().spreadCosts(cost.id, bought, true);
        QVERIFY2(spread.ok(), qPrintable(spread.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), qint64(7200));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar10), qint64(4800 - 20000));
        QVERIFY2(c.storno(sold, mar12), qPrintable(c.lastError));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar12), qint64(12000));
        QCOMPARE(c.stock().bookValue(x, mar12, 0), qint64(12000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar12), qint64(0));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Flour 100 kg at 0,50 (F-1) and boxes 100 at 0,20 on 302; 10 loaves
    // take 20 kg and 10 boxes. An order of 50 on 308 (01.04); on 02.04 60 kg
    // and 50 boxes issued, 40,00; on 30.04 20 loaves taken in, the order
    // still open: they carry their own 40 kg (20,00) and 20 boxes (4,00),
    // 24,00, and 308 keeps 20 kg and 30 boxes, 16,00. On 05.05 the
    // supplier takes 10 % off the flour (5,00 + 1,00 VAT): the 40 kg held
    // take 2,00 (302 = 18,00 + 10,00), the 40 kg in the loaves 2,00 (303 =
    // 22,00), the 20 kg that wait 1,00 (308 = 15,00). The other 40 kg
    // issued on 06.05 bring 18,00; the 30 loaves that finish the order on
    // 29.05 take the 33,00 left: each of the 50 loaves stands at 2 kg at
    // 0,45 and a box at 0,20, 1,10.
    void partialOutputThenASupplierNoteThenTheRest()
    {
        Company c;
        bakeryAccounts(c);
        const qint64 flour = c.item(QStringLiteral("Брашно"), QStringLiteral("average"), QStringLiteral("302"));
        const qint64 boxes = c.item(QStringLiteral("Кутии"), QStringLiteral("average"), QStringLiteral("302"));
        const qint64 bread = c.item(QStringLiteral("Хляб"), QStringLiteral("average"), QStringLiteral("303"));
        const qint64 bought = c.purchase(mar2, flour, 100, 50);
        QVERIFY(c.purchase(mar2, boxes, 100, 20));
        const ProductionService production(*c.db, user);
        const qint64 order =
            production.start(meetRecipe(c, bread, 10000, {{flour, 20000}, {boxes, 10000}}), meetApr1, 50000, 1,
                             QStringLiteral("308"), {})
                .id;
        QVERIFY(order > 0);
        QVERIFY(production.issueMaterials(order, meetApr2, {{flour, 60000}, {boxes, 50000}}).ok());
        const QDate apr30(2026, 4, 30);
        QVERIFY(production.complete(order, apr30, 20000, false, QString(), QDate()).ok());
        QCOMPARE(c.ledgerBalance(QStringLiteral("303"), apr30), qint64(2400));
        QCOMPARE(c.ledgerBalance(QStringLiteral("308"), apr30), qint64(1600));
        const QDate may5(2026, 5, 5);
        const IdResult note = supplierNote(c, bought, QStringLiteral("0000008041"), may5, 1, 500);
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("302"), may5), qint64(1800 + 1000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("303"), may5), qint64(2200));
        QCOMPARE(c.stock().bookValue(bread, may5, 0), qint64(2200));
        QCOMPARE(c.ledgerBalance(QStringLiteral("308"), may5), qint64(1500));
        QCOMPARE(production.order(order)->wip().cents, qint64(1500));
        const QDate may6(2026, 5, 6);
        QVERIFY(production.issueMaterials(order, may6, {{flour, 40000}}).ok());
        QCOMPARE(c.ledgerBalance(QStringLiteral("308"), may6), qint64(3300));
        const QDate may29(2026, 5, 29);
        const IdResult rest = production.complete(order, may29, 30000, true, QString(), QDate());
        QVERIFY2(rest.ok(), qPrintable(rest.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("303"), may29), qint64(5500));
        QCOMPARE(c.ledgerBalance(QStringLiteral("308"), may29), qint64(0));
        QCOMPARE(c.ledgerBalance(QStringLiteral("302"), may29), qint64(1000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("4531"), may29), qint64(1400 - 100));
        QCOMPARE(meetProblem(c, mar1, may29), QString());
    }

    // Flour 100 kg at 0,50 (05.03); 10 loaves of 2 kg made and the order
    // finished on 30.03, 303 = 10,00; the supplier's 10 % on 05.04 (5,00 +
    // 1,00) takes 1,00 off the loaves, 9,00. The output's storno would take
    // the loaves out without the 1,00 the note put on them: it is refused,
    // naming the note, as a purchase's is. The note reversed on 06.04, the
    // output reversed puts 10,00 back on 308 and opens the order; finished
    // again the loaves are 10,00, and the note entered again brings them
    // to 9,00, 302 to 36,00, 401 to 54,00, in April's purchase ledger.
    void stornoOfAProductionOutputAfterASupplierNote()
    {
        Company c;
        bakeryAccounts(c);
        const qint64 flour = c.item(QStringLiteral("Брашно"), QStringLiteral("average"), QStringLiteral("302"));
        const qint64 bread = c.item(QStringLiteral("Хляб"), QStringLiteral("fifo"), QStringLiteral("303"));
        const qint64 bought = c.purchase(mar5, flour, 100, 50);
        const ProductionService production(*c.db, user);
        const qint64 order =
            production.start(meetRecipe(c, bread, 1000, {{flour, 2000}}), mar10, 10000, 1, QStringLiteral("308"), {})
                .id;
        QVERIFY(production.issueMaterials(order, mar10, {}).ok());
        const QDate mar30(2026, 3, 30);
        const IdResult output = production.complete(order, mar30, 10000, true, QString(), QDate());
        QVERIFY2(output.ok(), qPrintable(output.error));
        const QDate apr5(2026, 4, 5);
        const IdResult note = supplierNote(c, bought, QStringLiteral("0000008051"), apr5, 1, 500);
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("303"), apr5), qint64(900));
        const QDate apr6(2026, 4, 6);
        QVERIFY(!c.storno(output.id, apr6));
        QCOMPARE(c.lastError, QStringLiteral("Стойността на „Хляб“ от СР 2 е променена с КИП 8051: сторнирайте "
                                             "първо него."));
        QVERIFY2(c.storno(note.id, apr6), qPrintable(c.lastError));
        QVERIFY2(c.storno(output.id, apr6), qPrintable(c.lastError));
        QCOMPARE(c.ledgerBalance(QStringLiteral("303"), apr6), qint64(0));
        QCOMPARE(c.ledgerBalance(QStringLiteral("308"), apr6), qint64(1000));
        QCOMPARE(production.order(order)->wip().cents, qint64(1000));
        QCOMPARE(meetProblem(c, mar1, apr6), QString());
        QVERIFY(production.complete(order, apr6, 10000, true, QString(), QDate()).ok());
        const IdResult again = supplierNote(c, bought, QStringLiteral("0000008052"), apr6, 1, 500);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("303"), apr6), qint64(900));
        QCOMPARE(c.stock().bookValue(bread, apr6, 0), qint64(900));
        QCOMPARE(c.ledgerBalance(QStringLiteral("302"), apr6), qint64(3600));
        QCOMPARE(c.ledgerBalance(QStringLiteral("308"), apr6), qint64(0));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("401"), apr6), qint64(5400));
        const VatLedger april = VatService(*c.db).purchaseLedger(2026, 4);
        QCOMPARE(april.totals.value(10).cents, qint64(-500));
        QCOMPARE(april.totals.value(11).cents, qint64(-100));
        QCOMPARE(meetProblem(c, mar1, apr6), QString());
    }

    // The sale of 13 over the three deliveries above after the rebate on
    // the middle one, given back in two notes: the 4 of 12.03 are the last
    // drawn, 3 of 14,00 and one of the middle delivery at 12,00 - 1,20,
    // 52,80; the 9 of 13.03 are 4 of it at 10,80 and 5 of 10,00, 93,20:
    // 146,00 in all, what the 13 cost after the rebate. At the average each
    // unit given back brings 5,20 / 13 of the rebate: 48,00 - 1,60 and
    // 108,00 - 3,60. Either way 304 is 174,00 and the 15 sold next cost it.
    void twoReturnsOverThreeLayersAfterARebate_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<qint64>("firstBack");
        QTest::addColumn<qint64>("secondBack");
        QTest::newRow("fifo") << "fifo" << qint64(5280) << qint64(9320);
        QTest::newRow("average") << "average" << qint64(4640) << qint64(10440);
    }

    void twoReturnsOverThreeLayersAfterARebate()
    {
        QFETCH(QString, valuation);
        QFETCH(qint64, firstBack);
        QFETCH(qint64, secondBack);
        Company c;
        const auto [x, middle, sold] = threeDeliveriesSold(c, valuation);
        QVERIFY(supplierNote(c, middle, QStringLiteral("0000008013"), mar10, 1, 600).ok());
        const IdResult first = customerReturn(c, sold, mar12, x, 4);
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(-c.cost(first.id, x), firstBack);
        const IdResult second = customerReturn(c, sold, QDate(2026, 3, 13), x, 9);
        QVERIFY2(second.ok(), qPrintable(second.error));
        QCOMPARE(-c.cost(second.id, x), secondBack);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(17400));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar31), qint64(0));
        QCOMPARE(c.ledgerBalance(QStringLiteral("411"), mar31), qint64(0));
        QCOMPARE(c.ledgerBalance(QStringLiteral("4532"), mar31), qint64(0));
        const qint64 again = c.sale(meetMar15, x, 15);
        QVERIFY2(again, qPrintable(c.lastError));
        QCOMPARE(c.cost(again, x), qint64(17400));
        QCOMPARE(meetProblem(c, mar1, mar31), QString());
    }

    // Б at the average: 10 at 10,00 (02.03) and 10 at 12,00 (03.03, F-2);
    // F-2 reversed on 31.03 takes its 10 out at 120,00. A sale of 5 dated
    // 05.03 entered afterwards would take the average of 11,00 with F-2's
    // goods in it, and the 5 left after 31.03 would stand at 45,00 where 50,00
    // was bought: it is refused, naming the storno and its day. A customer's
    // note reversed after a later sale took its goods into the average is
    // refused as a purchase is.
    void averageIssueBeforeAReversedDelivery()
    {
        Company c;
        const qint64 b = c.item(QStringLiteral("Б"));
        QVERIFY(c.purchase(mar2, b, 10, 1000));
        const qint64 second = c.purchase(meetMar3, b, 10, 1200);
        QVERIFY2(c.storno(second, mar31), qPrintable(c.lastError));
        QVERIFY(!c.sale(mar5, b, 5));
        QCOMPARE(c.lastError, QStringLiteral("„Б“ се води по средна цена, а СТ F-2 от 31.03.2026 изважда стоката от "
                                             "доставката от 03.03.2026 по нейната стойност: изписване от 05.03.2026 би "
                                             "взело средна цена с тази стока. Сторнирайте първо СТ F-2 или датирайте "
                                             "движението не по-рано от 31.03.2026."));
        const qint64 sold = c.sale(mar31, b, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, b), qint64(5000));
        const IdResult back = customerReturn(c, sold, meetApr1, b, 2);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QVERIFY(c.sale(meetApr2, b, 6));
        QVERIFY(!c.storno(back.id, meetApr3));
        QCOMPARE(c.lastError, QStringLiteral("„Б“ от КИ 2 влизат в средната цена на изписаното след тях с ФА 3: "
                                             "сторнирайте първо него."));
        QCOMPARE(meetProblem(c, mar1, meetApr3), QString());
    }
};

} // namespace

BRINMARK_TEST(TestStockRulesMeet)
#include "tst_stock_rules_meet.moc"

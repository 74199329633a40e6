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

// What the moves and changes of value give the stock, checked as the
// integrity check does and beyond: no layer differs from its moves, no
// layer that holds no units keeps a value, each stock account equals its
// items on every day from `from` to `to`, and no warehouse or lot falls
// below zero.
QString meetProblem(const Company &c, const QDate &from, const QDate &to)
{
    const QString kept = c.stockProblem();
    if (!kept.isEmpty())
        return kept;
    QSqlQuery q = c.db->exec(QStringLiteral("SELECT item_id, receipt_id, qty_milli, value_cents FROM stock_layers "
                                            "WHERE (qty_milli = 0 AND value_cents <> 0) OR qty_milli < 0 OR value_cents < 0"));
    if (q.next())
        return QStringLiteral("слой %1 на %2: %3 за %4")
            .arg(q.value(1).toLongLong())
            .arg(q.value(0).toLongLong())
            .arg(q.value(2).toLongLong())
            .arg(q.value(3).toLongLong());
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
    // + 120,00 - 12,00 - 32,40 - 7,00 = 168,60.
    void rebateReturnAndRebateOnOneDelivery()
    {
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, x, 10, 1000));
        const qint64 second = c.purchase(meetMar3, x, 10, 1200);
        const qint64 sold = c.sale(mar5, x, 12);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), qint64(12400));
        const IdResult first = supplierNote(c, second, QStringLiteral("0000008001"), mar10, 1, 1200);
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), qint64(8640));
        const IdResult back = supplierNote(c, second, QStringLiteral("0000008002"), meetMar11, 3, 1080, x);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), meetMar11), qint64(5400));
        QCOMPARE(c.ledgerBalance(QStringLiteral("609"), meetMar11), qint64(0));
        const IdResult again = supplierNote(c, second, QStringLiteral("0000008003"), mar12, 1, 700);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar12), qint64(4900));
        QCOMPARE(c.stock().bookValue(x, mar12, 0), qint64(4900));
        const qint64 rest = c.sale(meetMar15, x, 5);
        QVERIFY2(rest, qPrintable(c.lastError));
        QCOMPARE(c.cost(rest, x), qint64(4900));
        // 702: 17 sold at 50,00 less their cost of 168,60.
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar31), qint64(16860 - 85000));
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
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        QVERIFY(c.purchase(mar2, x, 5, 1000));
        QVERIFY(c.purchase(meetMar3, x, 5, 1200));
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
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        QVERIFY(c.purchase(mar2, x, 5, 1000));
        QVERIFY(c.purchase(meetMar3, x, 5, 1200));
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
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        QVERIFY(c.purchase(mar2, x, 5, 1000));
        QVERIFY(c.purchase(meetMar3, x, 5, 1200));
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
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        QVERIFY(c.purchase(mar2, x, 5, 1000));
        QVERIFY(c.purchase(meetMar3, x, 5, 1200));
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
};

} // namespace

BRINMARK_TEST(TestStockRulesMeet)
#include "tst_stock_rules_meet.moc"

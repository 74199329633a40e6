// Stock moved through the warehouse and the document service together:
// valuation of issues, landed costs, reversals, and the stock subledger
// against the ledger.
#include "BrinmarkTest.h"
#include "StockFlowFixture.h"
#include "services/vat/VatService.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// A purchase of whole units of one of a test's items, at cents a unit.
struct Bought {
    int item;
    qint64 units;
    qint64 centsPerUnit;
};

// A line of a sale: one of a test's items, whole units.
struct Sold {
    int item;
    qint64 units;
};

} // namespace

Q_DECLARE_METATYPE(QList<Bought>)
Q_DECLARE_METATYPE(QList<Sold>)

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::test::stockflow;

// The two sales of the tests of a move dated before both: the ids of the
// sales of 10.03 and 20.03 over three deliveries, 0 where refused.
std::pair<qint64, qint64> twoLaterSales(Company &c, qint64 goods, bool fifo)
{
    if (!c.purchase(fifo ? mar2 : mar1, goods, 10, 1000) || !c.purchase(mar5, goods, 10, 2000))
        return {};
    const qint64 first = c.sale(mar10, goods, fifo ? 15 : 5);
    if (!c.purchase(fifo ? mar12 : QDate(2026, 3, 15), goods, 10, 3000))
        return {};
    return {first, c.sale(mar20, goods, fifo ? 10 : 5)};
}

class TestStockFlows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The textbook: 100 at 10,00 and 100 at 12,00; issuing 150 costs 1 600,00
    // and leaves 50 worth 600,00. A receipt reversed in between changes
    // nothing: neither it nor its storno copy is a layer.
    void fifoTextbook_data()
    {
        QTest::addColumn<bool>("reversedBetween");
        QTest::newRow("plain") << false;
        QTest::newRow("a reversed receipt between") << true;
    }

    void fifoTextbook()
    {
        QFETCH(bool, reversedBetween);
        Company c;
        const qint64 nails = c.item(QStringLiteral("Пирони"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, nails, 100, 1000));
        if (reversedBetween) {
            const qint64 dear = c.purchase(mar5, nails, 50, 2000);
            QVERIFY2(c.storno(dear, mar5), qPrintable(c.lastError));
        }
        QVERIFY(c.purchase(mar5, nails, 100, 1200));
        const IdResult issued = c.issue(mar10, nails, 150);
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(c.documentValue(issued.id), qint64(160000));
        QCOMPARE(c.stock().onHand(nails, mar10, 0, 0), qint64(50000));
        QCOMPARE(c.stock().bookValue(nails, mar10, 0), qint64(60000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00 and 10 at 20,00 with the second reversed: 5 issued cost
    // 50,00 and leave 50,00.
    void fifoLeavesReversedReceiptOut()
    {
        Company c;
        const qint64 bolts = c.item(QStringLiteral("Болтове"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, bolts, 10, 1000));
        const qint64 second = c.purchase(mar2, bolts, 10, 2000);
        QVERIFY2(c.storno(second, mar5), qPrintable(c.lastError));
        const IdResult issued = c.issue(mar10, bolts, 5);
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(c.documentValue(issued.id), qint64(5000));
        QCOMPARE(c.stock().bookValue(bolts, mar10, 0), qint64(5000));
    }

    // One sale of several lines over two first-in first-out items: А bought
    // 10 at 10,00 on 02.03 and 10 at 12,00 on 05.03, Б 5 at 7,00 on 02.03
    // and 5 at 9,00 on 10.03. Each line's cost entry and its moves are worth
    // what the oldest layers left by the lines before it hold.
    void fifoSaleCosts_data()
    {
        QTest::addColumn<QList<Bought>>("extra"); // bought after the rest
        QTest::addColumn<QList<Sold>>("lines");
        QTest::addColumn<QList<qint64>>("costs");
        QTest::addColumn<qint64>("leftOfA"); // book value of А after the sale
        QTest::newRow("inside the first layers") << QList<Bought>{} << QList<Sold>{{0, 4}, {1, 3}}
                                                 << QList<qint64>{4000, 2100} << qint64(6000 + 12000);
        // 10 × 10,00 + 3 × 12,00; 5 × 7,00 + 2 × 9,00.
        QTest::newRow("a line over two layers") << QList<Bought>{} << QList<Sold>{{0, 13}, {1, 7}}
                                                << QList<qint64>{13600, 5300} << qint64(8400);
        // The second line of А starts where the first left off: 4 × 10,00
        // + 2 × 12,00.
        QTest::newRow("two lines of one item") << QList<Bought>{} << QList<Sold>{{0, 6}, {1, 1}, {0, 6}}
                                               << QList<qint64>{6000, 700, 6400} << qint64(9600);
        // 10 at 8,00 entered last but dated 01.03 is the oldest layer: 10 ×
        // 8,00 + 2 × 10,00.
        QTest::newRow("a receipt dated back") << QList<Bought>{{0, 10, 800}} << QList<Sold>{{0, 12}, {1, 6}}
                                              << QList<qint64>{10000, 4400} << qint64(8000 + 12000);
    }

    void fifoSaleCosts()
    {
        QFETCH(QList<Bought>, extra);
        QFETCH(QList<Sold>, lines);
        QFETCH(QList<qint64>, costs);
        QFETCH(qint64, leftOfA);
        Company c;
        const qint64 items[] = {c.item(QStringLiteral("А"), QStringLiteral("fifo")),
                                c.item(QStringLiteral("Б"), QStringLiteral("fifo"))};
        QVERIFY(c.purchase(mar2, {{items[0], 10, 1000}, {items[1], 5, 700}}));
        QVERIFY(c.purchase(mar5, items[0], 10, 1200));
        QVERIFY(c.purchase(mar10, items[1], 5, 900));
        for (const Bought &b : extra)
            QVERIFY2(c.purchase(mar1, items[b.item], b.units, b.centsPerUnit), qPrintable(c.lastError));
        QList<std::pair<qint64, qint64>> sold;
        for (const Sold &s : lines)
            sold.append({items[s.item], s.units});
        const qint64 sale = c.sale(mar12, sold);
        QVERIFY2(sale, qPrintable(c.lastError));

        QSqlQuery q = c.db->exec(QStringLiteral("SELECT amount_cents, item_id FROM entries WHERE document_id = ? "
                                                "AND credit_code = '304' ORDER BY line_no"),
                                 {sale});
        QList<qint64> booked;
        while (q.next()) {
            QCOMPARE(q.value(1).toLongLong(), items[lines[booked.size()].item]);
            booked.append(q.value(0).toLongLong());
        }
        QCOMPARE(booked, costs);
        qint64 total = 0;
        for (const qint64 cost : costs)
            total += cost;
        QCOMPARE(-c.db->scalar(QStringLiteral("SELECT SUM(value_cents) FROM stock_moves WHERE document_id = ?"), {sale})
                      .toLongLong(),
                 total);
        QCOMPARE(c.stock().bookValue(items[0], mar31, 0), leftOfA);
        QCOMPARE(c.stockProblem(), QString());
    }

    // The sale of three lines above (А 6, Б 1, А 6 for 60,00, 7,00 and
    // 64,00) reversed puts every unit back in its layer; 5 of А moved to the
    // shop stay in their layers too. A new sale of А 12 and Б 6 from the
    // main warehouse costs 10 × 10,00 + 2 × 12,00 = 124,00 and 5 × 7,00 +
    // 1 × 9,00 = 44,00, leaving А 8 × 12,00 = 96,00, and А 16 there is
    // more than the 15 left in it.
    void fifoSaleAfterItsStornoAndATransfer()
    {
        Company c;
        const qint64 a = c.item(QStringLiteral("А"), QStringLiteral("fifo"));
        const qint64 b = c.item(QStringLiteral("Б"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, {{a, 10, 1000}, {b, 5, 700}}));
        QVERIFY(c.purchase(mar5, a, 10, 1200));
        QVERIFY(c.purchase(mar10, b, 5, 900));
        const qint64 first = c.sale(mar12, {{a, 6}, {b, 1}, {a, 6}});
        QVERIFY2(first, qPrintable(c.lastError));
        QCOMPARE(c.cost(first, a), qint64(12400));
        QCOMPARE(c.cost(first, b), qint64(700));
        QVERIFY2(c.storno(first, mar12), qPrintable(c.lastError));
        QCOMPARE(c.stock().bookValue(a, mar12, 0), qint64(22000));
        QCOMPARE(c.stock().bookValue(b, mar12, 0), qint64(8000));

        Warehouse shop;
        shop.code = QStringLiteral("МГ");
        shop.name = QStringLiteral("Магазин");
        const qint64 shopId = c.warehousing().saveWarehouse(shop).id;
        QVERIFY(c.warehousing().transfer(mar12, a, 5000, 1, shopId, 0, QString()).ok());
        QVERIFY(!c.sale(mar20, {{b, 1}, {a, 16}}));
        const qint64 again = c.sale(mar20, {{a, 12}, {b, 6}});
        QVERIFY2(again, qPrintable(c.lastError));
        QCOMPARE(c.cost(again, a), qint64(12400));
        QCOMPARE(c.cost(again, b), qint64(4400));
        QCOMPARE(c.stock().bookValue(a, mar31, 0), qint64(9600));
        QCOMPARE(c.stock().bookValue(b, mar31, 0), qint64(3600));
        QCOMPARE(c.stock().onHand(a, mar31, shopId, 0), qint64(5000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // One sale over Ф (first in, first out: 10 at 10,00 on 02.03, 10 at
    // 12,00 on 05.03 entered last, 10 at 15,00 on 20.03 entered before the
    // sale) and С (average: 3 at 10,00 and 4 at 10,01, 70,04 for 7). Sold on
    // 12.03: Ф 6 = 60,00; С 2 = 20,01; Ф 9 = 4 × 10,00 + 5 × 12,00 = 100,00;
    // С 2 of the 50,03 left for 5 = 20,01; С 3, the rest, 30,02. The layer
    // of 20.03 is not yet there on 12.03. Reversed and sold again on 25.03,
    // Ф 22 = 10 × 10,00 + 10 × 12,00 + 2 × 15,00 = 250,00 and С 7 = 70,04,
    // leaving Ф 8 × 15,00 = 120,00 on 304.
    void fifoAndAverageSaleByHand()
    {
        Company c;
        const qint64 f = c.item(QStringLiteral("Ф"), QStringLiteral("fifo"));
        const qint64 s = c.item(QStringLiteral("С"));
        const qint64 first = c.purchase(mar2, {{f, 10, 1000}, {s, 3, 1000}});
        QVERIFY(first);
        QVERIFY(c.purchase(mar20, f, 10, 1500));
        const qint64 second = c.purchase(mar5, {{f, 10, 1200}, {s, 4, 1001}});
        QVERIFY(second);
        const QList<std::pair<qint64, qint64>> lines{{f, 6}, {s, 2}, {f, 9}, {s, 2}, {s, 3}};
        const qint64 sale = c.sale(mar12, lines);
        QVERIFY2(sale, qPrintable(c.lastError));
        const QList<qint64> costs{6000, 2001, 10000, 2001, 3002};
        QSqlQuery q = c.db->exec(QStringLiteral("SELECT debit_code, amount_cents, item_id, quantity_micros, note "
                                                "FROM entries WHERE document_id = ? AND credit_code = '304' "
                                                "ORDER BY line_no"),
                                 {sale});
        int n = 0;
        for (; q.next(); ++n) {
            QVERIFY(n < lines.size());
            QCOMPARE(q.value(0).toString(), QStringLiteral("702"));
            QCOMPARE(q.value(1).toLongLong(), costs[n]);
            QCOMPARE(q.value(2).toLongLong(), lines[n].first);
            QCOMPARE(q.value(3).toLongLong(), lines[n].second * unit);
            QCOMPARE(q.value(4).toString(), QStringLiteral("Отчетна стойност: %1 бр %2")
                                                .arg(lines[n].second)
                                                .arg(lines[n].first == f ? QStringLiteral("Ф") : QStringLiteral("С")));
        }
        QCOMPARE(n, lines.size());
        // Ф's moves, each from the layer it draws on: 6 and 4 from the
        // receipt of 02.03, 5 from that of 05.03.
        const auto layerOf = [&](qint64 purchase) {
            return c.db->scalar(QStringLiteral("SELECT id FROM stock_moves WHERE document_id = ? AND item_id = ?"),
                                {purchase, f})
                .toLongLong();
        };
        QSqlQuery l = c.db->exec(QStringLiteral("SELECT layer_id, qty_milli, value_cents FROM stock_moves "
                                                "WHERE document_id = ? AND item_id = ? ORDER BY id"),
                                 {sale, f});
        QStringList drawn;
        while (l.next())
            drawn << QStringLiteral("%1 %2 %3").arg(l.value(0).toLongLong()).arg(l.value(1).toLongLong()).arg(l.value(2).toLongLong());
        QCOMPARE(drawn, (QStringList{QStringLiteral("%1 -6000 -6000").arg(layerOf(first)),
                                     QStringLiteral("%1 -4000 -4000").arg(layerOf(first)),
                                     QStringLiteral("%1 -5000 -6000").arg(layerOf(second))}));
        QSqlQuery m = c.db->exec(QStringLiteral("SELECT item_id, SUM(qty_milli), SUM(value_cents) FROM stock_moves "
                                                "WHERE document_id = ? GROUP BY item_id ORDER BY item_id"),
                                 {sale});
        QVERIFY(m.next());
        QCOMPARE(m.value(1).toLongLong(), qint64(-15000));
        QCOMPARE(m.value(2).toLongLong(), qint64(-16000));
        QVERIFY(m.next());
        QCOMPARE(m.value(1).toLongLong(), qint64(-7000));
        QCOMPARE(m.value(2).toLongLong(), qint64(-7004));
        QCOMPARE(c.stock().bookValue(f, mar12, 0), qint64(6000));
        QCOMPARE(c.stock().bookValue(f, mar31, 0), qint64(21000));
        QCOMPARE(c.stock().bookValue(s, mar31, 0), qint64(0));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(21000));
        QCOMPARE(c.stockProblem(), QString());

        QVERIFY2(c.storno(sale, mar12), qPrintable(c.lastError));
        QCOMPARE(c.stock().bookValue(f, mar12, 0), qint64(22000));
        QCOMPARE(c.stock().bookValue(s, mar12, 0), qint64(7004));
        const qint64 again = c.sale(QDate(2026, 3, 25), {{f, 22}, {s, 7}});
        QVERIFY2(again, qPrintable(c.lastError));
        QCOMPARE(c.cost(again, f), qint64(25000));
        QCOMPARE(c.cost(again, s), qint64(7004));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(12000));
        QCOMPARE(c.stock().bookValue(f, mar31, 0), qint64(12000));
        // 304 by item in the ledger: Ф 120,00, С nothing.
        const auto onAccount = [&](qint64 item) {
            return c.db
                ->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = '304' THEN amount_cents ELSE 0 END) - "
                                        "SUM(CASE WHEN credit_code = '304' THEN amount_cents ELSE 0 END), 0) "
                                        "FROM entries WHERE item_id = ?"),
                         {item})
                .toLongLong();
        };
        QCOMPARE(onAccount(f), qint64(12000));
        QCOMPARE(onAccount(s), qint64(0));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Ф: 10 at 10,00 on 02.03 and 8 sold on 20.03. A sale of 5 dated 10.03
    // would leave that sale 3 short; one of 11 in two lines (6 and 5) finds
    // only 10 on its day, and names the 10 and the 11 of both lines; a sale
    // dated on or before a count of Ф on 25.03 (1 found) is refused. Each
    // refusal says why in Bulgarian and keeps no document, move or entry.
    void fifoSalesRefused_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QList<qint64>>("units");
        QTest::addColumn<QString>("error");
        QTest::newRow("back-dated, later sale short")
            << mar10 << QList<qint64>{5}
            << QStringLiteral("Наличността на Ф в Основен склад не стига: към 20.03.2026 ще липсват 3 бр, изписани "
                              "по-късно. Датата на движението трябва да е след тях.");
        QTest::newRow("more than on the day")
            << mar12 << QList<qint64>{6, 5}
            << QStringLiteral("Наличност на Ф към 12.03.2026: 10 бр, а се продават 11. Заприходете стоката или "
                              "изключете изписването при продажба от „Склад › Още“.");
        QTest::newRow("on the count's day") << QDate(2026, 3, 25) << QList<qint64>{1} << QStringLiteral("СР");
        QTest::newRow("before the count") << QDate(2026, 3, 24) << QList<qint64>{1} << QStringLiteral("СР");
    }

    void fifoSalesRefused()
    {
        QFETCH(QDate, date);
        QFETCH(QList<qint64>, units);
        QFETCH(QString, error);
        Company c;
        ensureAccount(*c.db, QStringLiteral("709"));
        const qint64 f = c.item(QStringLiteral("Ф"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, f, 10, 1000));
        QVERIFY(c.sale(mar20, f, 8));
        if (error == QStringLiteral("СР")) {
            const IdResult counted = c.warehousing().count(QDate(2026, 3, 25), f, 1, 0, 1000, QStringLiteral("609"),
                                                           QStringLiteral("709"), ShortageVat::WithinNorms);
            QVERIFY2(counted.ok(), qPrintable(counted.error));
            error = QStringLiteral("Към 25.03.2026 наличността на Ф в Основен склад е преброена с инвентаризацията "
                                   "СР %1: движение от %2 би променило преброеното. Сторнирайте първо СР %1 и "
                                   "преброете отново, или датирайте движението след 25.03.2026.")
                        .arg(c.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {counted.id})
                                 .toString(),
                             date.toString(QStringLiteral("dd.MM.yyyy")));
        }
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        const qint64 entries = c.count(QStringLiteral("entries"));
        QList<std::pair<qint64, qint64>> lines;
        for (const qint64 u : units)
            lines.append({f, u});
        QVERIFY(!c.sale(date, lines));
        QCOMPARE(c.lastError, error);
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(c.count(QStringLiteral("entries")), entries);
        // A count of 1 took the other unit off as a shortage.
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(date > mar20 ? 1000 : 2000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Ф: 10 at 10,00 on 02.02 and 10 at 20,00 on 15.03; 12 sold on 20.03
    // cost 10 × 10,00 + 2 × 20,00 = 140,00. A sale of 5 entered later with
    // the date 10.02 finds 10 on its day, but those left with the sale of
    // 20.03: it would cost 5 × 20,00 of a delivery not yet made and leave
    // February's 5 at 0,00 on 304. It is refused, naming that sale, and
    // February keeps 100,00; dated 20.03, beside that sale, it costs
    // 100,00, leaving 3 × 20,00.
    // Goods kept by lot are refused alike, not told they lack stock.
    void fifoSaleTakesNoLaterDelivery_data()
    {
        QTest::addColumn<bool>("byLot");
        QTest::newRow("goods") << false;
        QTest::newRow("kept by lot") << true;
    }

    void fifoSaleTakesNoLaterDelivery()
    {
        QFETCH(bool, byLot);
        Company c;
        const qint64 f = c.item(QStringLiteral("Ф"), QStringLiteral("fifo"));
        if (byLot) {
            ItemDetails d;
            d.valuation = QStringLiteral("fifo");
            d.tracking = QStringLiteral("lot");
            QVERIFY(c.warehousing().setItemDetails(f, d).ok());
        }
        const QDate feb10(2026, 2, 10);
        const QDate feb28(2026, 2, 28);
        const QDate mar15(2026, 3, 15);
        const auto buy = [&](const QDate &date, qint64 cents, const QString &lot) {
            return byLot ? c.purchaseLot(date, f, 10, cents, lot) : c.purchase(date, f, 10, cents);
        };
        QVERIFY(buy(QDate(2026, 2, 2), 1000, QStringLiteral("A")));
        QVERIFY(buy(mar15, 2000, QStringLiteral("B")));
        const qint64 later = c.sale(mar20, f, 12);
        QVERIFY2(later, qPrintable(c.lastError));
        QCOMPARE(c.cost(later, f), qint64(14000));
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        QVERIFY(!c.sale(feb10, f, 5));
        QCOMPARE(c.lastError, QStringLiteral("„Ф“ се води по FIFO, а наличното към 10.02.2026 е изписано с ФА 1 от "
                                             "20.03.2026: движение от 10.02.2026 би взело цената на доставката от "
                                             "15.03.2026. Сторнирайте първо ФА 1 или датирайте движението не по-рано "
                                             "от 15.03.2026."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), feb28), qint64(10000));
        QCOMPARE(c.stock().bookValue(f, feb28, 0), qint64(10000));
        // The warehouse's own issue is held to the same.
        QVERIFY(!c.issue(feb10, f, 5).ok());
        // By lot, the lot the later sale emptied is that sale's to keep.
        if (byLot)
            return;
        const qint64 sold = c.sale(mar20, f, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, f), qint64(10000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(6000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Ф first in, first out: 10 at 10,00 on 02.03 and 10 at 12,00 on 04.03,
    // and a later sale on 10.03. Goods entered afterwards with the date
    // 05.03, as a sale or as the warehouse's own issue, leave first in,
    // first out on their day or not at all. Where the sale of 10.03 took 12
    // (all of 02.03 and 2 of 04.03), the oldest units of 05.03 are the
    // 02.03 ones it holds: the 3 of 05.03 would cost 36,00 of 04.03 and the
    // sale keep 124,00 in place of 30,00 and 130,00, so the move is refused
    // naming the sale. Where it took 2, 3 of 05.03 still cost 30,00.
    void backDatedFifoIssueTakesTheOldestOfItsDay_data()
    {
        QTest::addColumn<qint64>("soldLater");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<qint64>("cost"); // of the 3 of 05.03; 0 = refused
        QTest::newRow("sale, the later sale took the older units") << qint64(12) << false << qint64(0);
        QTest::newRow("direct issue, the later sale took the older units") << qint64(12) << true << qint64(0);
        QTest::newRow("sale, the older units still held") << qint64(2) << false << qint64(3000);
        QTest::newRow("direct issue, the older units still held") << qint64(2) << true << qint64(3000);
    }

    void backDatedFifoIssueTakesTheOldestOfItsDay()
    {
        QFETCH(qint64, soldLater);
        QFETCH(bool, direct);
        QFETCH(qint64, cost);
        Company c;
        const qint64 f = c.item(QStringLiteral("Ф"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, f, 10, 1000));
        QVERIFY(c.purchase(QDate(2026, 3, 4), f, 10, 1200));
        const qint64 later = c.sale(mar10, f, soldLater);
        QVERIFY2(later, qPrintable(c.lastError));
        const qint64 laterCost = soldLater == 12 ? 12400 : 2000;
        QCOMPARE(c.cost(later, f), laterCost);
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        qint64 backDated = 0;
        if (direct) {
            const IdResult issued = c.issue(mar5, f, 3);
            c.lastError = issued.error;
            backDated = issued.ok() ? issued.id : 0;
        } else {
            backDated = c.sale(mar5, f, 3);
        }
        if (cost == 0) {
            QVERIFY(!backDated);
            QCOMPARE(c.lastError, QStringLiteral("„Ф“ се води по FIFO, а по-старите единици от наличните към "
                                                 "05.03.2026 са изписани по-късно, с ФА 1 от 10.03.2026: движение от "
                                                 "05.03.2026 би взело цената на по-нова доставка. Сторнирайте първо "
                                                 "ФА 1 или датирайте движението не по-рано от 10.03.2026."));
            QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        } else {
            QVERIFY2(backDated, qPrintable(c.lastError));
            QCOMPARE(c.cost(backDated, f), cost);
        }
        QCOMPARE(c.cost(later, f), laterCost);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), 22000 - laterCost - cost);
        QCOMPARE(c.stockProblem(), QString());
    }

    // 1 000 at 0,01 (10,00), then 30 issues of 0,333: each alone is worth
    // a third of a cent, yet the 9,99 units they take together cost 0,10,
    // and the 990,01 left keep 9,90, first in, first out as at the average
    // or by the lot.
    // After the supplier's 10 % off the delivery (1,00 + 0,20 VAT on 05.03)
    // a unit is worth 0,009: the 9,99 units cost 0,09 and 8,91 stay. The
    // 990,01 issued last take all that is left.
    void manySmallIssuesCostWhatTheirUnitsCost_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<bool>("rebate");
        QTest::addColumn<qint64>("issued");
        QTest::newRow("fifo") << "fifo" << false << qint64(10);
        QTest::newRow("average") << "average" << false << qint64(10);
        QTest::newRow("by its lot") << "specific" << false << qint64(10);
        QTest::newRow("fifo, after a rebate") << "fifo" << true << qint64(9);
        QTest::newRow("average, after a rebate") << "average" << true << qint64(9);
    }

    void manySmallIssuesCostWhatTheirUnitsCost()
    {
        QFETCH(QString, valuation);
        QFETCH(bool, rebate);
        QFETCH(qint64, issued);
        Company c;
        const qint64 f = c.item(QStringLiteral("Винт"), valuation);
        const qint64 bought = valuation == QLatin1String("specific")
                                  ? c.purchaseLot(mar2, f, 1000, 1, QStringLiteral("L1"))
                                  : c.purchase(mar2, f, 1000, 1);
        QVERIFY(bought);
        const qint64 worth = rebate ? 900 : 1000;
        if (rebate) {
            const IdResult off = c.service(user).supplierNoteLines(
                true, bought, QStringLiteral("0000007005"), mar5,
                {itemLine(QStringLiteral("Отстъпка 10 %"), unit, 1 * unit)}, QStringLiteral("Отстъпка"));
            QVERIFY2(off.ok(), qPrintable(off.error));
            QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar5), worth);
        }
        for (int i = 0; i < 30; ++i) {
            StockIssue out;
            out.date = mar10;
            out.itemId = f;
            out.qty = 333;
            out.warehouseId = 1;
            out.account = QStringLiteral("609");
            const IdResult issued = c.warehousing().issue(out);
            QVERIFY2(issued.ok(), qPrintable(issued.error));
        }
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(-value_cents) FROM stock_moves WHERE item_id = ? "
                                             "AND qty_milli < 0"),
                              {f})
                     .toLongLong(),
                 issued);
        QCOMPARE(c.ledgerBalance(QStringLiteral("609"), mar20), issued);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar20), worth - issued);
        QCOMPARE(c.stock().bookValue(f, mar20, 0), worth - issued);
        StockIssue rest;
        rest.date = mar20;
        rest.itemId = f;
        rest.qty = 990010;
        rest.account = QStringLiteral("609");
        const IdResult last = c.warehousing().issue(rest);
        QVERIFY2(last.ok(), qPrintable(last.error));
        QCOMPARE(c.documentValue(last.id), worth - issued);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(0));
        QCOMPARE(c.stockProblem(), QString());
        QCOMPARE(StockLayers(*c.db).misvalued(), QStringList());
    }

    // 10 at 10,00 delivered, 4 issued for 40,00, then a rebate of 10,00 of
    // which 6,00 stays on the 6 held: the next 3 issued cost 27,00, half of
    // 54,00. The integrity check judges a layer whose value changed too: an
    // issue of those 3 at 28,00 is named beside its share of 27,00.
    void issuesAfterARebateAreJudged()
    {
        Company c;
        const qint64 f = c.item(QStringLiteral("Винт"), QStringLiteral("fifo"));
        const qint64 bought = c.purchase(mar2, f, 10, 1000);
        QVERIFY(bought);
        QVERIFY(c.issue(mar5, f, 4).ok());
        const IdResult off = c.service(user).supplierNoteLines(
            true, bought, QStringLiteral("0000007006"), mar10,
            {itemLine(QStringLiteral("Отстъпка 10 %"), unit, 10 * unit)}, QStringLiteral("Отстъпка"));
        QVERIFY2(off.ok(), qPrintable(off.error));
        const IdResult later = c.issue(mar12, f, 3);
        QVERIFY2(later.ok(), qPrintable(later.error));
        QCOMPARE(c.documentValue(later.id), qint64(2700));
        QCOMPARE(c.stockProblem(), QString());
        c.db->exec(QStringLiteral("UPDATE stock_moves SET value_cents = -2800 WHERE document_id = ?"), {later.id});
        const QStringList named = StockLayers(*c.db).misvalued();
        QCOMPARE(named.size(), 1);
        QVERIFY2(named.first().endsWith(QStringLiteral("изписва 3 бр за 28,00 EUR, а делът им от доставката е 27,00 EUR")),
                 qPrintable(named.first()));
    }

    // 100 at 10, 50 issued, 100 at 13: the average is 12,00 and 60 issued
    // cost 720,00.
    void movingAverage()
    {
        Company c;
        const qint64 paint = c.item(QStringLiteral("Боя"));
        QVERIFY(c.purchase(mar2, paint, 100, 1000));
        QVERIFY(c.issue(mar5, paint, 50).ok());
        QVERIFY(c.purchase(mar10, paint, 100, 1300));
        const QList<StockBalance> balances = c.stock().balances(mar10);
        QCOMPARE(balances.size(), 1);
        QCOMPARE(balances.first().averagePrice(), qint64(1200));
        const IdResult issued = c.issue(mar20, paint, 60);
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(c.documentValue(issued.id), qint64(72000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Freight of 100,00 over receipts of 600,00 and 400,00: 60,00 and 40,00,
    // and the first layer issued whole carries its share.
    void landedCostIntoLayers()
    {
        Company c;
        const qint64 chairs = c.item(QStringLiteral("Столове"), QStringLiteral("fifo"));
        const qint64 tables = c.item(QStringLiteral("Маси"), QStringLiteral("fifo"));
        const qint64 delivery = c.purchase(mar2, {{chairs, 10, 6000}, {tables, 4, 10000}});
        QVERIFY(delivery);
        const qint64 freight = loadLedger(*c.db, QStringLiteral("2026-03-05 МО 304/401 100,00")).first();
        const IdResult spread = c.warehousing().spreadCosts(freight, delivery, false);
        QVERIFY2(spread.ok(), qPrintable(spread.error));
        QCOMPARE(spread.id, qint64(2));
        QSqlQuery q = c.db->exec(QStringLiteral("SELECT value_cents FROM stock_adjustments ORDER BY id"));
        QList<qint64> shares;
        while (q.next())
            shares << q.value(0).toLongLong();
        QCOMPARE(shares, (QList<qint64>{6000, 4000}));
        QCOMPARE(c.warehousing().spreadCosts(freight, delivery, false).error,
                 QStringLiteral("По МО %1 няма стойност по сметката на стоките, която да не е разпределена.")
                     .arg(c.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {freight}).toLongLong()));

        QVERIFY(c.purchase(mar10, chairs, 10, 10000));
        const IdResult issued = c.issue(mar20, chairs, 10);
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(c.documentValue(issued.id), qint64(66000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00 and then a delivery of 10 at 20,00; sold before the
    // freight of 20,00 onto the delivery comes. The share of the units sold
    // goes where their cost went (702), not onto the goods left: under FIFO
    // a sale of 10 took none of the delivery and 15 took half of it; under
    // the average the sale took its part of the delivery's value in stock.
    void landedCostOntoGoodsAlreadySold_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<qint64>("sold");
        QTest::addColumn<qint64>("passedOn");
        QTest::addColumn<qint64>("left");
        QTest::newRow("fifo, first layer sold") << "fifo" << qint64(10) << qint64(0) << qint64(22000);
        QTest::newRow("fifo, half the delivery sold") << "fifo" << qint64(15) << qint64(1000) << qint64(11000);
        QTest::newRow("average, half the stock sold") << "average" << qint64(10) << qint64(1000) << qint64(16000);
        QTest::newRow("average, three quarters sold") << "average" << qint64(15) << qint64(1500) << qint64(8000);
    }

    void landedCostOntoGoodsAlreadySold()
    {
        QFETCH(QString, valuation);
        QFETCH(qint64, sold);
        QFETCH(qint64, passedOn);
        QFETCH(qint64, left);
        Company c;
        const qint64 lamps = c.item(QStringLiteral("Лампи"), valuation);
        QVERIFY(c.purchase(mar2, lamps, 10, 1000));
        const qint64 delivery = c.purchase(mar5, lamps, 10, 2000);
        QVERIFY(delivery);
        const qint64 sale = c.sale(mar10, lamps, sold);
        QVERIFY2(sale, qPrintable(c.lastError));
        const qint64 freight = loadLedger(*c.db, QStringLiteral("2026-03-20 МО 304/401 20,00")).first();
        const IdResult spread = c.warehousing().spreadCosts(freight, delivery, true);
        QVERIFY2(spread.ok(), qPrintable(spread.error));

        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM stock_landed_issued l "
                                             "JOIN entries e ON e.document_id = l.document_id WHERE l.cost_document_id = ? "
                                             "AND e.debit_code = '702' AND e.credit_code = '304'"),
                              {freight})
                     .toLongLong(),
                 passedOn);
        QCOMPARE(c.stock().bookValue(lamps, mar31, 0), left);
        QCOMPARE(c.stock().unassigned(freight), qint64(0));
        QCOMPARE(c.stockProblem(), QString());
        // What is left leaves at its whole value.
        const qint64 last = c.sale(mar31, lamps, 20 - sold);
        QVERIFY2(last, qPrintable(c.lastError));
        QCOMPARE(c.cost(last, lamps), left);
    }

    // Freight dated before its delivery would be stock value without goods
    // until the goods came: it is refused and nothing is spread.
    void landedCostBeforeItsDelivery()
    {
        Company c;
        const qint64 lamps = c.item(QStringLiteral("Лампи"), QStringLiteral("fifo"));
        const qint64 delivery = c.purchase(mar5, lamps, 10, 2000);
        const qint64 freight = loadLedger(*c.db, QStringLiteral("2026-03-02 МО 304/401 20,00")).first();
        const IdResult spread = c.warehousing().spreadCosts(freight, delivery, true);
        QCOMPARE(spread.error, QStringLiteral("МО %1 е от 02.03.2026, преди доставката ФП F-1 от 05.03.2026: разходите "
                                              "по доставка се разпределят с дата от деня на доставката нататък.")
                                   .arg(c.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {freight})
                                            .toLongLong()));
        QCOMPARE(c.count(QStringLiteral("stock_adjustments")), qint64(0));
        QCOMPARE(c.stock().unassigned(freight), qint64(2000));
    }

    // A write-down of a FIFO item lowers the layers that hold the goods, the
    // dearest units first: 10 at 10,00 and 10 at 20,00 written down by
    // 30,00 stand at 17,00 a unit at most, worth 100,00 and 170,00, and the
    // last 10 leave at 170,00, not at 200,00 with the first 10 taking the
    // write-down.
    void writeDownFollowsTheLayers()
    {
        Company c;
        const qint64 lamps = c.item(QStringLiteral("Лампи"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, lamps, 10, 1000));
        QVERIFY(c.purchase(mar5, lamps, 10, 2000));
        const IdResult down = c.warehousing().writeDown(mar10, lamps, Money{3000}, QStringLiteral("699"), true);
        QVERIFY2(down.ok(), qPrintable(down.error));
        const qint64 first = c.sale(mar20, lamps, 10);
        QVERIFY2(first, qPrintable(c.lastError));
        QCOMPARE(c.cost(first, lamps), qint64(10000));
        const qint64 second = c.sale(mar20, lamps, 10);
        QCOMPARE(c.cost(second, lamps), qint64(17000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Shares are rounded down with the cents left given to the largest
    // remainders: never negative, always the whole amount.
    void landedSharesNeverNegative()
    {
        Company c;
        const qint64 cups = c.item(QStringLiteral("Чаши"));
        const qint64 delivery =
            c.purchase(mar2, {{cups, 1, 1000}, {cups, 1, 1000}, {cups, 1, 1000}, {cups, 1, 1000}});
        QVERIFY(delivery);
        const qint64 costs = loadLedger(*c.db, QStringLiteral("2026-03-05 МО 304/401 0,02")).first();
        QVERIFY(c.warehousing().spreadCosts(costs, delivery, true).ok());
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT MIN(value_cents) FROM stock_adjustments")).toLongLong(), qint64(1));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(value_cents) FROM stock_adjustments")).toLongLong(), qint64(2));
    }

    // Costs are spread neither from nor onto a reversed document.
    void landedCostsRefuseReversedDocuments_data()
    {
        QTest::addColumn<bool>("reverseDelivery");
        QTest::newRow("reversed delivery") << true;
        QTest::newRow("reversed cost document") << false;
    }

    void landedCostsRefuseReversedDocuments()
    {
        QFETCH(bool, reverseDelivery);
        Company c;
        const qint64 cups = c.item(QStringLiteral("Чаши"));
        const qint64 delivery = c.purchase(mar2, cups, 10, 1000);
        const qint64 costs = loadLedger(*c.db, QStringLiteral("2026-03-05 МО 304/401 10,00")).first();
        QVERIFY(c.storno(reverseDelivery ? delivery : costs, mar10));
        const IdResult spread = c.warehousing().spreadCosts(costs, delivery, false);
        QVERIFY(!spread.ok());
        QVERIFY2(spread.error.contains(QStringLiteral("сторниран")), qPrintable(spread.error));
        QCOMPARE(c.count(QStringLiteral("stock_adjustments")), qint64(0));
    }

    // Receipts, a sale, a transfer, a count, a write-down with its storno
    // and a landed cost with its storno: every stock account equals its
    // items on every day.
    void subledgerEqualsLedger()
    {
        Company c;
        const qint64 flour = c.item(QStringLiteral("Брашно"), QStringLiteral("fifo"), QStringLiteral("302"));
        const qint64 sugar = c.item(QStringLiteral("Захар"));
        Warehouse shop;
        shop.code = QStringLiteral("МГ");
        shop.name = QStringLiteral("Магазин");
        const qint64 shopId = c.warehousing().saveWarehouse(shop).id;
        QVERIFY(shopId > 1);

        const qint64 delivery = c.purchase(mar2, {{flour, 100, 150}, {sugar, 50, 220}});
        QVERIFY(delivery);
        QVERIFY(c.purchase(mar5, sugar, 50, 260));
        QVERIFY2(c.sale(mar10, sugar, 30), qPrintable(c.lastError));
        QVERIFY(c.warehousing().transfer(mar10, flour, 40000, 1, shopId, 0, QStringLiteral("За магазина")).ok());
        const IdResult counted =
            c.warehousing().count(mar20, flour, shopId, 0, 38000, QStringLiteral("609"), QStringLiteral("799"),
                                  ShortageVat::WithinNorms);
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        const IdResult down = c.warehousing().writeDown(mar20, sugar, Money{1500}, QStringLiteral("699"), true);
        QVERIFY2(down.ok(), qPrintable(down.error));
        QCOMPARE(c.stockProblem(), QString());
        QVERIFY2(c.storno(down.id, mar31), qPrintable(c.lastError));
        const qint64 freight = loadLedger(*c.db, QStringLiteral("2026-03-20 МО 302/401 12,00\n+ 304/401 8,00")).first();
        QVERIFY(c.warehousing().spreadCosts(freight, delivery, false).ok());
        QCOMPARE(c.stockProblem(), QString());
        // The sugar sold and the flour found short before the freight came
        // took their shares of it to their own costs, with a document of
        // their own that goes back first.
        const qint64 passedOn =
            c.db->scalar(QStringLiteral("SELECT document_id FROM stock_landed_issued WHERE cost_document_id = ?"), {freight})
                .toLongLong();
        QVERIFY(passedOn);
        QVERIFY(!c.storno(freight, mar31));
        QVERIFY2(c.storno(passedOn, mar31), qPrintable(c.lastError));
        QVERIFY2(c.storno(freight, mar31), qPrintable(c.lastError));
        QCOMPARE(c.stockProblem(), QString());
        QCOMPARE(c.stock().bookValue(sugar, mar31, 0), c.subledger(QStringLiteral("304"), mar31));
    }

    // Seeded random receipts, sales, issues, transfers, stornos and
    // back-dated moves: whatever is accepted, no warehouse ever holds less
    // than nothing and the subledger stays the ledger.
    void randomSequence()
    {
        Company c;
        QRandomGenerator random(20260317);
        Warehouse second;
        second.code = QStringLiteral("В2");
        second.name = QStringLiteral("Втори склад");
        const qint64 other = c.warehousing().saveWarehouse(second).id;
        const QList<qint64> goods = {c.item(QStringLiteral("А"), QStringLiteral("fifo")), c.item(QStringLiteral("Б")),
                                     c.item(QStringLiteral("В"), QStringLiteral("fifo"), QStringLiteral("302"))};
        QList<qint64> documents;
        int accepted = 0;
        for (int step = 0; step < 120; ++step) {
            const qint64 itemId = goods.at(random.bounded(int(goods.size())));
            // The days go on as a company's do, each move up to three days
            // before the last one.
            const QDate date = mar2.addDays(std::min(27, step * 28 / 120 + random.bounded(4)));
            const qint64 units = 1 + random.bounded(20);
            qint64 made = 0;
            switch (random.bounded(6)) {
            case 0:
            case 1:
                made = c.purchase(date, itemId, units, 100 + random.bounded(900));
                break;
            case 2:
                made = c.sale(date, itemId, units);
                break;
            case 3:
                made = c.issue(date, itemId, units).id;
                break;
            case 4: {
                const bool out = random.bounded(2) == 0;
                c.warehousing().transfer(date, itemId, units * 1000, out ? 1 : other, out ? other : 1, 0, QString());
                break;
            }
            default:
                if (!documents.isEmpty())
                    c.storno(documents.at(random.bounded(int(documents.size()))), mar31);
                break;
            }
            if (made > 0)
                documents.append(made);
            accepted += made > 0 ? 1 : 0;
            const QString problem = c.stockProblem();
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(problem)));
        }
        // The sequence did work: most receipts and many sales and issues
        // went through. Back-dated ones are refused wherever they would
        // change what a later issue cost: receipts and sales of the average
        // item across a later issue's delivery, and receipts of a FIFO item
        // older than a delivery a later issue took.
        QVERIFY2(accepted > 30, qPrintable(QString::number(accepted)));
        QVERIFY2(c.count(QStringLiteral("stock_moves")) > 60, qPrintable(QString::number(c.count(QStringLiteral("stock_moves")))));
    }

    // 10 at 10,00, 5 sold, 10 at 16,00, 2 of the sale returned: the 2 are
    // the goods bought first and are sold first, so a sale of 7 costs
    // 70,00 and 160,00 stay. The note reversed then would take the 2 from
    // a delivery the sale of 7 emptied, which would then have taken 2 of
    // 16,00: it is refused, naming that sale. That sale reversed first,
    // the note goes, and 5 × 10,00 + 10 × 16,00 = 210,00 stay.
    void customerReturnKeepsItsPlaceInTheQueue()
    {
        Company c;
        const qint64 tea = c.item(QStringLiteral("Чай"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, tea, 10, 1000));
        const qint64 sold = c.sale(mar5, tea, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QVERIFY(c.purchase(QDate(2026, 3, 6), tea, 10, 1600));
        const IdResult note = c.service(user).creditNoteLines(sold, mar10, {itemLine(QString(), 2 * unit, 50 * unit, tea)},
                                                             QStringLiteral("Върната стока"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.cost(note.id, tea), qint64(-2000));
        const qint64 later = c.sale(mar12, tea, 7);
        QVERIFY2(later, qPrintable(c.lastError));
        QCOMPARE(c.cost(later, tea), qint64(7000));
        QCOMPARE(c.stock().bookValue(tea, mar31, 0), qint64(16000));
        QCOMPARE(c.stockProblem(), QString());
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        QVERIFY(!c.storno(note.id, mar20));
        QCOMPARE(c.lastError, QStringLiteral("„Чай“ от КИ 2 вече са изписани с ФА 3: сторнирайте първо него."));
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QVERIFY2(c.storno(later, mar20), qPrintable(c.lastError));
        QVERIFY2(c.storno(note.id, mar20), qPrintable(c.lastError));
        QCOMPARE(c.stock().bookValue(tea, mar31, 0), qint64(21000));
        QCOMPARE(c.stock().onHand(tea, mar31, 0, 0), qint64(15000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00 on 02.03, 5 sold on 05.03, 10 at 16,00 on 06.03 and 7
    // sold on 12.03 for 5 × 10,00 + 2 × 16,00 = 82,00. Goods of the first
    // sale given back on 10.03 go back to the delivery of 02.03, and the
    // sale of 12.03 would have taken them in place of 16,00 ones: a
    // customer's return of 2, or the sale reversed, dated 10.03 is refused,
    // names the later sale and 12.03, and writes nothing. Dated 12.03 it is
    // taken, the later sale keeps its 82,00, and 304 holds 2 × 10,00 + 8 ×
    // 16,00 = 148,00 after the return, 5 × 10,00 + 8 × 16,00 = 178,00 after
    // the storno.
    void goodsGivenBackBeforeALaterSale_data()
    {
        QTest::addColumn<bool>("storno");
        QTest::addColumn<qint64>("left");
        QTest::newRow("customer's return") << false << qint64(14800);
        QTest::newRow("sale reversed") << true << qint64(17800);
    }

    void goodsGivenBackBeforeALaterSale()
    {
        QFETCH(bool, storno);
        QFETCH(qint64, left);
        Company c;
        const qint64 tea = c.item(QStringLiteral("Чай"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, tea, 10, 1000));
        const qint64 first = c.sale(mar5, tea, 5);
        QVERIFY(c.purchase(QDate(2026, 3, 6), tea, 10, 1600));
        const qint64 later = c.sale(mar12, tea, 7);
        QVERIFY2(first && later, qPrintable(c.lastError));
        QCOMPARE(c.cost(later, tea), qint64(8200));
        const auto giveBack = [&](const QDate &date) {
            if (storno)
                return c.storno(first, date) > 0;
            const IdResult note = c.service(user).creditNoteLines(
                first, date, {itemLine(QString(), 2 * unit, 50 * unit, tea)}, QStringLiteral("Върната стока"));
            c.lastError = note.error;
            return note.ok();
        };
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        const qint64 entries = c.count(QStringLiteral("entries"));
        QVERIFY(!giveBack(mar10));
        QCOMPARE(c.lastError, QStringLiteral("„Чай“ се води по FIFO, а ФА 2 от 12.03.2026 вече е изписало стоката от "
                                             "доставката от 06.03.2026: движение от 10.03.2026 заприходява по-стара "
                                             "стока, която би излязла първа. Сторнирайте първо ФА 2 или датирайте "
                                             "движението не по-рано от 12.03.2026."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(c.count(QStringLiteral("entries")), entries);
        QVERIFY2(giveBack(mar12), qPrintable(c.lastError));
        QCOMPARE(c.cost(later, tea), qint64(8200));
        QCOMPARE(c.stock().bookValue(tea, mar31, 0), left);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), left);
        QCOMPARE(c.stockProblem(), QString());
    }

    // Lot A 10 at 10,00 and lot B 10 at 12,00; 5 of lot A sold and 2 of
    // them returned: the 2 are lot A's again, and a sale of all 17 goes
    // through and leaves nothing.
    void customerReturnKeepsItsLot()
    {
        Company c;
        const qint64 yoghurt = c.item(QStringLiteral("Кисело мляко"), QStringLiteral("specific"));
        const QDate apr3(2026, 4, 3);
        const QDate apr5(2026, 4, 5);
        const qint64 a = c.purchase(mar2, yoghurt, 10, 1000);
        QVERIFY(c.warehousing().receive(a, yoghurt, 10000, Money{10000}, 1, QStringLiteral("A-0302"), QDate(2026, 5, 2)).ok());
        const qint64 b = c.purchase(QDate(2026, 3, 3), yoghurt, 10, 1200);
        QVERIFY(c.warehousing().receive(b, yoghurt, 10000, Money{12000}, 1, QStringLiteral("B-0303"), QDate(2026, 5, 3)).ok());
        const qint64 sold = c.sale(mar20, yoghurt, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, yoghurt), qint64(5000));
        const IdResult note = c.service(user).creditNoteLines(sold, apr3, {itemLine(QString(), 2 * unit, 50 * unit, yoghurt)},
                                                             QStringLiteral("Върната стока"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE document_id = ? AND lot_id IS NULL"),
                              {note.id})
                     .toLongLong(),
                 qint64(0));
        const qint64 all = c.sale(apr5, yoghurt, 17);
        QVERIFY2(all, qPrintable(c.lastError));
        QCOMPARE(c.cost(all, yoghurt), qint64(19000));
        QCOMPARE(c.stock().onHand(yoghurt, apr5, 0, 0), qint64(0));
        QCOMPARE(c.stock().bookValue(yoghurt, apr5, 0), qint64(0));
    }

    // Lot A expired on 20.03: a sale of 5 on 01.04 that names no lot takes
    // lot B, and a sale of more than lot B holds says what it left alone.
    void expiredLotIsNotChosen()
    {
        Company c;
        const qint64 yoghurt = c.item(QStringLiteral("Кисело мляко"), QStringLiteral("specific"));
        const QDate apr1(2026, 4, 1);
        const qint64 a = c.purchase(mar2, yoghurt, 10, 1000);
        QVERIFY(c.warehousing().receive(a, yoghurt, 10000, Money{10000}, 1, QStringLiteral("A-0302"), mar20).ok());
        const qint64 b = c.purchase(QDate(2026, 3, 3), yoghurt, 10, 1200);
        QVERIFY(c.warehousing().receive(b, yoghurt, 10000, Money{12000}, 1, QStringLiteral("B-0303"), QDate(2026, 5, 3)).ok());
        const qint64 sold = c.sale(apr1, yoghurt, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, yoghurt), qint64(6000));
        // Two units an older file took in without a lot count in the stock
        // but cannot be sold by lot either.
        c.db->exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, warehouse_id) "
                                  "VALUES (?, '2026-03-04', 2000, 2000, 1)"),
                   {yoghurt});
        QVERIFY(!c.sale(apr1, yoghurt, 6));
        QCOMPARE(c.lastError, QStringLiteral("Наличност на Кисело мляко към 01.04.2026: 17 бр (от тях 2 бр без партида "
                                             "и 10 бр с изтекъл срок на годност), а се продават 6. Заприходете стоката "
                                             "или изключете изписването при продажба от „Склад › Още“."));
    }

    // 10 bought at 10,00 on 02.03, 4 sold on 05.03; on 10.03 the supplier
    // takes 10 % off the price with a credit note (10,00 + 2,00). The 6
    // held are worth 54,00, the 4 sold cost 36,00, and once the other 6
    // are sold nothing is left on 304 and the goods sold cost 90,00. The
    // note reversed puts the 10,00 back where it was.
    void supplierRebateLowersTheGoods_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("average") << "average";
    }

    void supplierRebateLowersTheGoods()
    {
        QFETCH(QString, valuation);
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        const qint64 bought = c.purchase(mar2, x, 10, 1000);
        QVERIFY(bought);
        const qint64 first = c.sale(mar5, x, 4);
        QVERIFY2(first, qPrintable(c.lastError));
        const IdResult note = c.service(user).supplierNoteLines(
            true, bought, QStringLiteral("0000000905"), mar10,
            {itemLine(QStringLiteral("Отстъпка 10 %"), unit, 10 * unit)}, QStringLiteral("Отстъпка"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), qint64(5400));
        QCOMPARE(c.stock().bookValue(x, mar10, 0), qint64(5400));
        // 702 holds the income of 50,00 a unit, less the cost of the goods.
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar10), qint64(3600 - 20000));
        QCOMPARE(c.stockProblem(), QString());
        // Spread again by hand, the note has nothing left to give.
        QVERIFY(!c.warehousing().spreadCosts(note.id, bought, false).ok());
        const qint64 rest = c.sale(mar12, x, 6);
        QVERIFY2(rest, qPrintable(c.lastError));
        QCOMPARE(c.cost(rest, x), qint64(5400));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(0));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar31), qint64(9000 - 50000));
        QCOMPARE(c.stockProblem(), QString());
        // Reversed: back to 10,00 a unit, the last sale taking its share.
        QVERIFY2(c.storno(note.id, mar20), qPrintable(c.lastError));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(0));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar31), qint64(10000 - 50000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00 on 02.03 and 10 at 12,00 on 03.03; on 06.03 5 of the
    // second delivery go back with the supplier's credit note (60,00 +
    // 12,00): 304 and the stock are 160,00, and 401 is 192,00, all on the
    // supplier. More than the delivery still holds cannot go back.
    void returnToTheSupplier()
    {
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, x, 10, 1000));
        const qint64 second = c.purchase(QDate(2026, 3, 3), x, 10, 1200);
        QVERIFY(second);
        const QDate mar6(2026, 3, 6);
        const IdResult note = c.service(user).supplierNoteLines(
            true, second, QStringLiteral("0000000906"), mar6, {itemLine(QString(), 5 * unit, 12 * unit, x)},
            QStringLiteral("Връщане"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        // The warehouse's own issue sends nobody anything back.
        StockIssue back;
        back.date = mar6;
        back.itemId = x;
        back.qty = 1000;
        back.warehouseId = 1;
        back.kind = QStringLiteral("return");
        back.account = QStringLiteral("401");
        QCOMPARE(c.warehousing().issue(back).error,
                 QStringLiteral("Стоката, върната на доставчика, се въвежда с кредитното известие на доставчика към "
                                "фактурата за покупката: излиза от своята доставка и намалява задължението към "
                                "доставчика."));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar6), qint64(16000));
        QCOMPARE(c.stock().bookValue(x, mar6, 0), qint64(16000));
        QCOMPARE(c.stock().onHand(x, mar6, 0, 0), qint64(15000));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("401"), mar6), qint64(19200));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_lines WHERE (debit_code = '401' OR "
                                             "credit_code = '401') AND COALESCE(partner_id, 0) <> ?"),
                              {c.supplier})
                     .toLongLong(),
                 qint64(0));
        // The first layer still goes first: 12 sold cost 100,00 + 24,00,
        // and of the second delivery 3 are left to send back.
        const qint64 sold = c.sale(mar10, x, 12);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), qint64(12400));
        QCOMPARE(c.stockProblem(), QString());
        const qint64 documents = c.count(QStringLiteral("documents"));
        QCOMPARE(c.service(user)
                     .supplierNoteLines(true, second, QStringLiteral("0000000907"), mar12,
                                        {itemLine(QString(), 4 * unit, 12 * unit, x)}, QStringLiteral("Връщане"))
                     .error,
                 QStringLiteral("Връщат се 4 бр Х, а от доставката с ФП F-2 са налични 3."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        // The delivery cannot be reversed while its goods are out, and the
        // note reversed brings them back.
        QVERIFY(!c.storno(second, mar20));
        QVERIFY2(c.storno(note.id, mar20), qPrintable(c.lastError));
        QCOMPARE(c.stock().bookValue(x, mar31, 0), qint64(9600));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00 on 02.03 and 5 sold on 10.03 at 50,00; a purchase of 10
    // at 16,00 dated 05.03 would leave that sale at an average the stock
    // did not have on its day, so it is refused, names the sale, and writes
    // nothing. Dated on the day of the sale it goes.
    void backDatedReceiptUnderTheAverage()
    {
        Company c;
        const qint64 oil = c.item(QStringLiteral("Олио"));
        QVERIFY(c.purchase(mar2, oil, 10, 1000));
        const qint64 sold = c.sale(mar10, oil, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, oil), qint64(5000));
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        QVERIFY(!c.purchase(mar5, oil, 10, 1600));
        QCOMPARE(c.lastError, QStringLiteral("„Олио“ се води по средна цена, а ФА 1 от 10.03.2026 вече е оценено без "
                                             "стоката, която движението от 05.03.2026 заприходява: сторнирайте първо "
                                             "ФА 1 или датирайте движението не по-рано от 10.03.2026."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(c.stock().bookValue(oil, mar31, 0), qint64(5000));
        QVERIFY2(c.purchase(mar10, oil, 10, 1600), qPrintable(c.lastError));
        QCOMPARE(c.stockProblem(), QString());
    }

    // A move entered late, dated before a sale that already took its costs.
    // FIFO: 10 at 12,00 on 05.03 and 6 sold on 12.03 for 72,00. A delivery
    // of 10 at 8,00 dated 01.03 would have left first, so the sale would
    // cost 48,00 and 304 hold 152,00 at 12.03: refused. Dated 05.03 it lies
    // behind the first delivery, and 304 holds 4 x 12,00 + 80,00 = 128,00.
    // Average: 10 at 10,00 on 01.03, 10 at 20,00 on 15.03, 5 sold on 20.03
    // for 75,00. A sale of 5 dated 10.03 would take 50,00 and leave 5 to
    // mix with the delivery, (50,00 + 200,00) / 15 = 16,67, so the sale
    // would cost 83,33: refused. Dated 16.03 it takes 75,00, leaves the
    // sale's average as it was, and 304 holds 150,00.
    void backDatedMoveUnderASaleValued_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<qint64>("stockAfter");
        QTest::newRow("fifo receipt") << "fifo"
                                      << "„Стока“ се води по FIFO, а ФА 1 от 12.03.2026 вече е изписало стоката от "
                                         "доставката от 05.03.2026: движение от 01.03.2026 заприходява по-стара стока, "
                                         "която би излязла първа. Сторнирайте първо ФА 1 или датирайте движението не "
                                         "по-рано от 05.03.2026."
                                      << qint64(12800);
        QTest::newRow("average issue") << "average"
                                       << "„Стока“ се води по средна цена, а ФА 1 от 20.03.2026 вече е оценено със "
                                          "стоката, която движението от 10.03.2026 изписва преди доставката от "
                                          "15.03.2026: сторнирайте първо ФА 1 или датирайте движението не по-рано от "
                                          "15.03.2026."
                                       << qint64(15000);
    }

    void backDatedMoveUnderASaleValued()
    {
        QFETCH(QString, valuation);
        QFETCH(QString, refusal);
        QFETCH(qint64, stockAfter);
        Company c;
        const qint64 goods = c.item(QStringLiteral("Стока"), valuation);
        const bool fifo = valuation == QLatin1String("fifo");
        const QDate mar1(2026, 3, 1);
        const QDate mar12(2026, 3, 12);
        const QDate mar15(2026, 3, 15);
        qint64 sold = 0;
        if (fifo) {
            QVERIFY(c.purchase(QDate(2026, 3, 5), goods, 10, 1200));
            sold = c.sale(mar12, goods, 6);
        } else {
            QVERIFY(c.purchase(mar1, goods, 10, 1000));
            QVERIFY(c.purchase(mar15, goods, 10, 2000));
            sold = c.sale(mar20, goods, 5);
        }
        QVERIFY2(sold, qPrintable(c.lastError));
        const qint64 cost = fifo ? 7200 : 7500;
        QCOMPARE(c.cost(sold, goods), cost);
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        const auto backDated = [&](const QDate &date) {
            return (fifo ? c.purchase(date, goods, 10, 800) : c.sale(date, goods, 5)) > 0;
        };
        QVERIFY(!backDated(fifo ? mar1 : mar10));
        QCOMPARE(c.lastError, refusal);
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        // Where the sale's costs stay what they were, the move is taken.
        QVERIFY2(backDated(fifo ? QDate(2026, 3, 5) : QDate(2026, 3, 16)), qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, goods), cost);
        const QDate upTo = fifo ? mar12 : mar20;
        QCOMPARE(c.stock().bookValue(goods, upTo, 0), stockAfter);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), upTo), stockAfter);
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00 on 02.03 and 10 at 20,00 on 10.03, and a sale on 15.03
    // (FIFO: 5 cost 50,00, 12 cost 100,00 + 40,00; average: 5 at 15,00
    // cost 75,00), then a move entered later that leaves that sale's cost
    // as it was: it is taken, the sale keeps its cost, and a sale on 25.03
    // costs what the layers or the average left give by hand.
    void movesThatLeaveALaterSaleAlone_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<qint64>("soldFirst");
        QTest::addColumn<QString>("move");
        QTest::addColumn<qint64>("next");     // units sold on 25.03
        QTest::addColumn<qint64>("nextCost"); // their cost
        QTest::addColumn<qint64>("left");     // 304 on 31.03
        // 5 × 10,00 + 3 × 20,00; 7 × 20,00 + 10 × 12,00 stay.
        QTest::newRow("fifo, bought after the sale") << "fifo" << qint64(5) << "bought 20.03" << qint64(8) << qint64(11000)
                                                     << qint64(26000);
        // Dated behind the layer the sale took: 5 × 10,00 + 3 × 12,00.
        QTest::newRow("fifo, bought behind the layer sold") << "fifo" << qint64(5) << "bought 05.03" << qint64(8)
                                                            << qint64(8600) << qint64(28400);
        // The same day as the delivery the sale drew on, after it: 8 × 20,00.
        QTest::newRow("fifo, bought the day of the younger delivery")
            << "fifo" << qint64(12) << "bought 10.03" << qint64(8) << qint64(16000) << qint64(12000);
        // 3 of the 10.03 delivery sent back to the supplier (60,00) take
        // nothing first in, first out: 5 × 10,00 + 3 × 12,00; 7 × 12,00 +
        // 7 × 20,00 stay.
        QTest::newRow("fifo, bought behind the sale after a return to the supplier")
            << "fifo" << qint64(5) << "returned to the supplier, bought 05.03" << qint64(8) << qint64(8600)
            << qint64(22400);
        QTest::newRow("fifo, the younger purchase reversed") << "fifo" << qint64(5) << "purchase reversed" << qint64(4)
                                                             << qint64(4000) << qint64(1000);
        // 2 back at 20,00, the units the sale took last: 10 at 20,00 held.
        QTest::newRow("fifo, the customer's return") << "fifo" << qint64(12) << "returned by the customer" << qint64(8)
                                                     << qint64(16000) << qint64(4000);
        QTest::newRow("fifo, moved to the shop before the sale") << "fifo" << qint64(5) << "moved 12.03" << qint64(8)
                                                                 << qint64(11000) << qint64(14000);
        // 1 short of 8 at 20,00 on 20.03.
        QTest::newRow("fifo, a shortage counted") << "fifo" << qint64(12) << "counted 7" << qint64(4) << qint64(8000)
                                                  << qint64(6000);
        // 1 over at the average of 250,00 for 15, 16,67, a layer of 20.03:
        // 5 × 10,00 + 7 × 20,00; 3 × 20,00 + 16,67 stay.
        QTest::newRow("fifo, a surplus counted") << "fifo" << qint64(5) << "counted 16" << qint64(12) << qint64(19000)
                                                 << qint64(7667);
        QTest::newRow("fifo by lot, bought behind the layer sold") << "fifo by lot" << qint64(5) << "bought 05.03"
                                                                   << qint64(8) << qint64(8600) << qint64(28400);
        // Sold 5 on 12.03 at 15,00 with no receipt before 15.03: 75,00, and
        // 4 on 25.03 at 15,00; 6 at 15,00 stay.
        QTest::newRow("average, sold between the receipt and the sale")
            << "average" << qint64(5) << "sold 12.03" << qint64(4) << qint64(6000) << qint64(9000);
        // 10 at 30,00: 525,00 for 25, 21,00 each.
        QTest::newRow("average, bought after the sale") << "average" << qint64(5) << "bought 20.03" << qint64(4)
                                                        << qint64(8400) << qint64(44100);
        // A purchase of 12.03 reversed the same day leaves the average of
        // 15,00 as it was: 5 sold on 11.03 cost 75,00.
        QTest::newRow("average, a reversed purchase between")
            << "average" << qint64(5) << "reversed purchase 12.03, sold 11.03" << qint64(4) << qint64(6000)
            << qint64(9000);
        // So does a sale of 3 on 12.03 reversed on its day after the sale of
        // 15.03: the 3 came back at the 15,00 they left at.
        QTest::newRow("average, a sale reversed on its day between")
            << "average" << qint64(5) << "sale reversed 12.03, sold 11.03" << qint64(4) << qint64(6000)
            << qint64(9000);
    }

    void movesThatLeaveALaterSaleAlone()
    {
        QFETCH(QString, valuation);
        QFETCH(qint64, soldFirst);
        QFETCH(QString, move);
        QFETCH(qint64, next);
        QFETCH(qint64, nextCost);
        QFETCH(qint64, left);
        Company c;
        const bool byLot = valuation == QLatin1String("fifo by lot");
        const qint64 goods = c.item(QStringLiteral("Стока"), byLot ? QStringLiteral("fifo") : valuation);
        if (byLot) {
            ItemDetails d;
            d.valuation = QStringLiteral("fifo");
            d.tracking = QStringLiteral("lot");
            QVERIFY(c.warehousing().setItemDetails(goods, d).ok());
        }
        const QDate mar15(2026, 3, 15);
        const QDate mar16(2026, 3, 16);
        int lots = 0;
        const auto buy = [&](const QDate &date, qint64 units, qint64 cents) {
            return byLot ? c.purchaseLot(date, goods, units, cents, QStringLiteral("L%1").arg(++lots))
                         : c.purchase(date, goods, units, cents);
        };
        QVERIFY(buy(mar2, 10, 1000));
        const qint64 younger = buy(mar10, 10, 2000);
        QVERIFY(younger);
        // A purchase entered in error and reversed the same day, before the
        // sale.
        if (move.startsWith(QLatin1String("reversed purchase"))) {
            const qint64 wrong = c.purchase(mar12, goods, 10, 3000);
            QVERIFY2(c.storno(wrong, mar12), qPrintable(c.lastError));
        }
        // A sale made in error, reversed on its day after the sale.
        const qint64 wrongSale = move.startsWith(QLatin1String("sale reversed")) ? c.sale(mar12, goods, 3) : 0;
        const qint64 sold = c.sale(mar15, goods, soldFirst);
        QVERIFY2(sold, qPrintable(c.lastError));
        const qint64 cost = valuation == QLatin1String("average") ? soldFirst * 1500
                            : soldFirst <= 10                     ? soldFirst * 1000
                                                                  : 10000 + (soldFirst - 10) * 2000;
        QCOMPARE(c.cost(sold, goods), cost);

        bool taken = false;
        if (move.startsWith(QLatin1String("bought"))) {
            taken = buy(QDate(2026, 3, move.mid(7, 2).toInt()), 10, valuation == QLatin1String("average") ? 3000 : 1200);
        } else if (move.startsWith(QLatin1String("sold"))) {
            taken = c.sale(QDate(2026, 3, move.mid(5, 2).toInt()), goods, 5);
            QCOMPARE(c.cost(c.db->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong(), goods),
                     qint64(7500));
        } else if (move.startsWith(QLatin1String("returned to the supplier"))) {
            const IdResult note = c.service(user).supplierNoteLines(
                true, younger, QStringLiteral("0000000077"), mar16, {itemLine(QString(), 3 * unit, 20 * unit, goods)},
                QStringLiteral("Върната стока"));
            QVERIFY2(note.ok(), qPrintable(note.error));
            QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(value_cents) FROM stock_moves WHERE document_id = ?"),
                                  {note.id})
                         .toLongLong(),
                     qint64(-6000));
            taken = c.purchase(mar5, goods, 10, 1200);
        } else if (move == QLatin1String("purchase reversed")) {
            taken = c.storno(younger, mar16);
        } else if (move == QLatin1String("returned by the customer")) {
            const IdResult note = c.service(user).creditNoteLines(sold, mar16, {itemLine(QString(), 2 * unit, 50 * unit, goods)},
                                                                 QStringLiteral("Върната стока"));
            taken = note.ok();
            c.lastError = note.error;
            QCOMPARE(c.cost(note.id, goods), qint64(-4000));
        } else if (move.startsWith(QLatin1String("moved"))) {
            Warehouse shop;
            shop.code = QStringLiteral("МГ");
            shop.name = QStringLiteral("Магазин");
            const qint64 shopId = c.warehousing().saveWarehouse(shop).id;
            const IdResult moved = c.warehousing().transfer(mar12, goods, 4000, 1, shopId, 0, QString());
            taken = moved.ok();
            c.lastError = moved.error;
        } else if (move.startsWith(QLatin1String("counted"))) {
            const IdResult counted = c.warehousing().count(mar20, goods, 1, 0, move.mid(8).toLongLong() * 1000,
                                                           QStringLiteral("609"), QStringLiteral("799"),
                                                           ShortageVat::WithinNorms);
            taken = counted.ok();
            c.lastError = counted.error;
        } else if (move.startsWith(QLatin1String("reversed purchase"))) {
            taken = c.sale(QDate(2026, 3, 11), goods, 5);
        } else if (move.startsWith(QLatin1String("sale reversed"))) {
            QVERIFY2(c.storno(wrongSale, mar12), qPrintable(c.lastError));
            taken = c.sale(QDate(2026, 3, 11), goods, 5);
        }
        QVERIFY2(taken, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, goods), cost);
        const qint64 after = c.sale(QDate(2026, 3, 25), goods, next);
        QVERIFY2(after, qPrintable(c.lastError));
        QCOMPARE(c.cost(after, goods), nextCost);
        QCOMPARE(c.stock().bookValue(goods, mar31, 0), left);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), left);
        QCOMPARE(c.stockProblem(), QString());
    }

    // Two later sales. FIFO: 10 at 10,00 on 02.03, 10 at 20,00 on 05.03,
    // 15 sold on 10.03 for 200,00, 10 at 30,00 on 12.03, 10 sold on 20.03
    // for 5 × 20,00 + 5 × 30,00 = 250,00; a delivery of 10 at 8,00 dated
    // 03.03 would leave before both sales' layers. Average: 10 at 10,00 on
    // 01.03, 10 at 20,00 on 05.03, 5 sold on 10.03 at 15,00 for 75,00, 10
    // at 30,00 on 15.03 (525,00 for 25), 5 sold on 20.03 at 21,00 for
    // 105,00; a sale of 5 dated 03.03 would take 50,00 and change both. The
    // refusal writes nothing and names a day from which the move is taken
    // with both sales' costs as they were (FIFO: 12.03, 304 holds 5 ×
    // 30,00 + 10 × 8,00 = 230,00; average: 15.03, at 21,00 for 105,00, and
    // 15 at 21,00 stay). With both sales reversed the move of 03.03 is
    // taken, and the sales entered again cost, FIFO: 10 × 10,00 + 5 × 8,00
    // = 140,00 and 5 × 8,00 + 5 × 20,00 = 140,00, 400,00 left; average:
    // 5 of 250,00 for 15 = 83,33 and 5 of 466,67 for 20 = 116,67, 350,00
    // left.
    // A delivery of 10 at 8,00 of the average goods dated 03.03 would
    // change both too, and is taken from 20.03, the day of the last sale:
    // 500,00 stay. Once the sales are reversed, they cost 5 of 380,00 for
    // 30 = 63,33 and 5 of 616,67 for 35 = 88,10, and 528,57 stay.
    void backDatedMoveUnderTwoSales_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<bool>("receipt");
        QTest::addColumn<QDate>("accepted");
        QTest::addColumn<qint64>("leftThen");
        QTest::addColumn<qint64>("firstAgain");
        QTest::addColumn<qint64>("secondAgain");
        QTest::addColumn<qint64>("leftAgain");
        QTest::newRow("fifo") << "fifo" << true << QDate(2026, 3, 12) << qint64(23000) << qint64(14000)
                              << qint64(14000) << qint64(40000);
        QTest::newRow("average") << "average" << false << QDate(2026, 3, 15) << qint64(31500) << qint64(8333)
                                 << qint64(11667) << qint64(35000);
        QTest::newRow("average, a receipt") << "average" << true << mar20 << qint64(50000) << qint64(6333)
                                            << qint64(8810) << qint64(52857);
    }

    void backDatedMoveUnderTwoSales()
    {
        QFETCH(QString, valuation);
        QFETCH(bool, receipt);
        QFETCH(QDate, accepted);
        QFETCH(qint64, leftThen);
        Company c;
        const bool fifo = valuation == QLatin1String("fifo");
        const qint64 goods = c.item(QStringLiteral("Стока"), valuation);
        const auto [first, second] = twoLaterSales(c, goods, fifo);
        QVERIFY2(first && second, qPrintable(c.lastError));
        const qint64 firstCost = fifo ? 20000 : 7500;
        const qint64 secondCost = fifo ? 25000 : 10500;
        const auto move = [&](const QDate &date) {
            return (receipt ? c.purchase(date, goods, 10, 800) : c.sale(date, goods, 5)) > 0;
        };
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        const qint64 entries = c.count(QStringLiteral("entries"));
        const QDate mar3(2026, 3, 3);
        QVERIFY(!move(mar3));
        QVERIFY2(c.lastError.contains(QStringLiteral("ФА 1 от 10.03.2026")), qPrintable(c.lastError));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(c.count(QStringLiteral("entries")), entries);
        // The day the refusal names is one the move is taken on.
        QVERIFY2(c.lastError.endsWith(QStringLiteral("не по-рано от %1.").arg(accepted.toString(QStringLiteral("dd.MM.yyyy")))),
                 qPrintable(c.lastError));
        QVERIFY(!move(accepted.addDays(-1)));
        QVERIFY2(move(accepted), qPrintable(c.lastError));
        QCOMPARE(c.cost(first, goods), firstCost);
        QCOMPARE(c.cost(second, goods), secondCost);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), leftThen);
        QCOMPARE(c.stock().bookValue(goods, mar31, 0), leftThen);
        QCOMPARE(c.stockProblem(), QString());
    }

    void backDatedMoveAfterTheSalesReversed_data() { backDatedMoveUnderTwoSales_data(); }

    void backDatedMoveAfterTheSalesReversed()
    {
        QFETCH(QString, valuation);
        QFETCH(bool, receipt);
        QFETCH(qint64, firstAgain);
        QFETCH(qint64, secondAgain);
        QFETCH(qint64, leftAgain);
        Company c;
        const bool fifo = valuation == QLatin1String("fifo");
        const qint64 goods = c.item(QStringLiteral("Стока"), valuation);
        const auto [first, second] = twoLaterSales(c, goods, fifo);
        QVERIFY2(first && second, qPrintable(c.lastError));
        const QDate mar3(2026, 3, 3);
        const auto move = [&] { return (receipt ? c.purchase(mar3, goods, 10, 800) : c.sale(mar3, goods, 5)) > 0; };
        // The sales reversed on their own days, the later first, as if they
        // had never been made.
        QVERIFY2(c.storno(second, mar20), qPrintable(c.lastError));
        QVERIFY(!move());
        QVERIFY2(c.lastError.contains(QStringLiteral("ФА 1 от 10.03.2026")), qPrintable(c.lastError));
        QVERIFY2(c.storno(first, mar10), qPrintable(c.lastError));
        QVERIFY2(move(), qPrintable(c.lastError));
        if (!receipt)
            QCOMPARE(c.cost(c.db->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong(), goods),
                     qint64(5000));
        const qint64 firstAgainId = c.sale(mar10, goods, fifo ? 15 : 5);
        QVERIFY2(firstAgainId, qPrintable(c.lastError));
        const qint64 secondAgainId = c.sale(mar20, goods, fifo ? 10 : 5);
        QVERIFY2(secondAgainId, qPrintable(c.lastError));
        QCOMPARE(c.cost(firstAgainId, goods), firstAgain);
        QCOMPARE(c.cost(secondAgainId, goods), secondAgain);
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), leftAgain);
        QCOMPARE(c.stock().bookValue(goods, mar31, 0), leftAgain);
        QCOMPARE(c.stockProblem(), QString());
    }

    // One purchase of 10 Х at 10,00 and 10 Y at 20,00; all of Х sold, then
    // the supplier takes 10 % off the whole invoice (30,00 + 6,00). By
    // value Х bears 10,00, which goes to the cost of its sale, and Y 20,00,
    // which stays on it: 304 is 180,00 and Y's 10 sell for a cost of 180,00.
    void rebateOnTwoItemsOneSold_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("average") << "average";
    }

    void rebateOnTwoItemsOneSold()
    {
        QFETCH(QString, valuation);
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), valuation);
        const qint64 y = c.item(QStringLiteral("Y"), valuation);
        const qint64 bought = c.purchase(mar2, {{x, 10, 1000}, {y, 10, 2000}});
        QVERIFY2(bought, qPrintable(c.lastError));
        const qint64 first = c.sale(mar5, x, 10);
        QVERIFY2(first, qPrintable(c.lastError));
        QCOMPARE(c.cost(first, x), qint64(10000));
        const IdResult note = c.service(user).supplierNoteLines(
            true, bought, QStringLiteral("0000000908"), mar10,
            {itemLine(QStringLiteral("Отстъпка 10 %"), unit, 30 * unit)}, QStringLiteral("Отстъпка"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), qint64(18000));
        QCOMPARE(c.stock().bookValue(x, mar10, 0), qint64(0));
        QCOMPARE(c.stock().bookValue(y, mar10, 0), qint64(18000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("702"), mar10), qint64(9000 - 50000));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("401"), mar10), qint64(36000 - 3600));
        QCOMPARE(c.stockProblem(), QString());
        const qint64 rest = c.sale(mar12, y, 10);
        QVERIFY2(rest, qPrintable(c.lastError));
        QCOMPARE(c.cost(rest, y), qint64(18000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar31), qint64(0));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00 bought, 6 of them sold; 4 go back to the supplier with
    // its credit note (40,00 + 8,00): nothing is left on 304, 401 is
    // 72,00, and a fifth unit cannot go back.
    void returnToTheSupplierAfterASale()
    {
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"), QStringLiteral("fifo"));
        const qint64 bought = c.purchase(mar2, x, 10, 1000);
        QVERIFY(bought);
        const qint64 sold = c.sale(mar5, x, 6);
        QVERIFY2(sold, qPrintable(c.lastError));
        const QDate mar6(2026, 3, 6);
        const IdResult note = c.service(user).supplierNoteLines(
            true, bought, QStringLiteral("0000000909"), mar6, {itemLine(QString(), 4 * unit, 10 * unit, x)},
            QStringLiteral("Връщане"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar6), qint64(0));
        QCOMPARE(c.stock().onHand(x, mar6, 0, 0), qint64(0));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("401"), mar6), qint64(7200));
        QCOMPARE(c.stockProblem(), QString());
        const qint64 documents = c.count(QStringLiteral("documents"));
        const IdResult more = c.service(user).supplierNoteLines(
            true, bought, QStringLiteral("0000000910"), mar10, {itemLine(QString(), 1 * unit, 10 * unit, x)},
            QStringLiteral("Връщане"));
        QCOMPARE(more.error, QStringLiteral("Връщат се 1 бр Х, а от доставката с ФП F-1 са налични 0."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
    }

    // At the average: 10 at 10,00 and 10 at 16,00, 5 sold at 13,00 (65,00);
    // 5 of the second delivery go back at its price (80,00 + 16,00). The 10
    // left are worth 115,00 on 304 and in the stock, and 401 is 216,00.
    void returnToTheSupplierAtTheAverage()
    {
        Company c;
        const qint64 x = c.item(QStringLiteral("Х"));
        QVERIFY(c.purchase(mar2, x, 10, 1000));
        const qint64 second = c.purchase(QDate(2026, 3, 3), x, 10, 1600);
        QVERIFY(second);
        const qint64 sold = c.sale(mar5, x, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, x), qint64(6500));
        const QDate mar6(2026, 3, 6);
        const IdResult note = c.service(user).supplierNoteLines(
            true, second, QStringLiteral("0000000911"), mar6, {itemLine(QString(), 5 * unit, 16 * unit, x)},
            QStringLiteral("Връщане"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar6), qint64(11500));
        QCOMPARE(c.stock().bookValue(x, mar6, 0), qint64(11500));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("401"), mar6), qint64(21600));
        const qint64 later = c.sale(mar12, x, 10);
        QVERIFY2(later, qPrintable(c.lastError));
        QCOMPARE(c.cost(later, x), qint64(11500));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00 and freight of 10,00 onto them: 5 going back leave at
    // 11,00 (55,00), so 304 and the stock hold 55,00 and the 5,00 of
    // freight the supplier does not credit go to 609; 401 is 120,00 +
    // 10,00 − 60,00 = 70,00. Under FIFO a sale of 5 that drew 3 at 10,00
    // and 2 at 16,00 (62,00) and has 3 returned takes back the 2 at 16,00
    // first and then 1 at 10,00 (42,00).
    void returnsCarryTheirOwnCost()
    {
        Company c;
        const qint64 chairs = c.item(QStringLiteral("Столове"), QStringLiteral("fifo"));
        const qint64 delivery = c.purchase(mar2, chairs, 10, 1000);
        QVERIFY(delivery);
        const qint64 freight = loadLedger(*c.db, QStringLiteral("2026-03-03 МО 304/401 10,00")).first();
        QVERIFY(c.warehousing().spreadCosts(freight, delivery, false).ok());
        const QDate mar6(2026, 3, 6);
        const IdResult note = c.service(user).supplierNoteLines(
            true, delivery, QStringLiteral("0000000912"), mar6, {itemLine(QString(), 5 * unit, 10 * unit, chairs)},
            QStringLiteral("Връщане"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.stock().bookValue(chairs, mar6, 0), qint64(5500));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar6), qint64(5500));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("401"), mar6), qint64(7000));
        // The freight of the 5 sent back is a cost of the month.
        QCOMPARE(c.ledgerBalance(QStringLiteral("609"), mar6), qint64(500));
        QCOMPARE(c.stockProblem(), QString());
        // Reversed, the note brings the 5 back at 55,00 and takes its cost back.
        QVERIFY2(c.storno(note.id, mar10), qPrintable(c.lastError));
        QCOMPARE(c.stock().bookValue(chairs, mar10, 0), qint64(11000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), mar10), qint64(11000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("609"), mar10), qint64(0));
        QCOMPARE(c.stockProblem(), QString());

        const qint64 tea = c.item(QStringLiteral("Чай"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, tea, 3, 1000));
        QVERIFY(c.purchase(QDate(2026, 3, 3), tea, 10, 1600));
        const qint64 sold = c.sale(mar5, tea, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QCOMPARE(c.cost(sold, tea), qint64(6200));
        const IdResult back = c.service(user).creditNoteLines(sold, mar10, {itemLine(QString(), 3 * unit, 50 * unit, tea)},
                                                             QStringLiteral("Върната стока"));
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(c.cost(back.id, tea), qint64(-4200));
        const qint64 one = c.sale(mar12, tea, 2);
        QVERIFY2(one, qPrintable(c.lastError));
        QCOMPARE(c.cost(one, tea), qint64(2600));
        QCOMPARE(c.stock().bookValue(tea, mar31, 0), qint64(14400));
        QCOMPARE(c.stockProblem(), QString());
    }

    // At the average: 10 at 10,00, 5 sold (50,00), 10 at 16,00 (15 worth
    // 210,00), 2 of the sale returned at the cost they left at (20,00):
    // 17 worth 230,00, and a sale of 7 costs 7 × 230 ÷ 17 = 94,71.
    void customerReturnAtTheAverageAfterADearerPurchase()
    {
        Company c;
        const qint64 oil = c.item(QStringLiteral("Олио"));
        QVERIFY(c.purchase(mar2, oil, 10, 1000));
        const qint64 sold = c.sale(mar5, oil, 5);
        QVERIFY2(sold, qPrintable(c.lastError));
        QVERIFY(c.purchase(QDate(2026, 3, 6), oil, 10, 1600));
        const IdResult note = c.service(user).creditNoteLines(sold, mar10, {itemLine(QString(), 2 * unit, 50 * unit, oil)},
                                                             QStringLiteral("Върната стока"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(c.cost(note.id, oil), qint64(-2000));
        QCOMPARE(c.stock().bookValue(oil, mar10, 0), qint64(23000));
        const qint64 later = c.sale(mar12, oil, 7);
        QVERIFY2(later, qPrintable(c.lastError));
        QCOMPARE(c.cost(later, oil), qint64(9471));
        QCOMPARE(c.stock().bookValue(oil, mar31, 0), qint64(23000 - 9471));
        QCOMPARE(c.stockProblem(), QString());
    }

    // A back-dated transfer, sale or storno that would take goods a later
    // move already took is refused and leaves nothing behind.
    void noNegativeStockLater()
    {
        Company c;
        const qint64 oil = c.item(QStringLiteral("Олио"));
        Warehouse shop;
        shop.code = QStringLiteral("МГ");
        shop.name = QStringLiteral("Магазин");
        const qint64 shopId = c.warehousing().saveWarehouse(shop).id;
        const qint64 receipt = c.purchase(mar5, oil, 10, 300);
        QVERIFY(c.sale(mar20, oil, 8));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));

        const IdResult transfer = c.warehousing().transfer(mar10, oil, 5000, 1, shopId, 0, QString());
        QVERIFY(!transfer.ok());
        QVERIFY2(transfer.error.contains(QStringLiteral("Олио")), qPrintable(transfer.error));
        QVERIFY(!c.sale(mar10, oil, 5));
        QVERIFY(!c.storno(receipt, mar31));
        QVERIFY(!c.lastError.isEmpty());
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(c.stockProblem(), QString());
    }

    // 100 at 10,00 and 100 at 12,00, then a sale: the average is 11,00. A
    // count on 31.05 finds 140. A sale of 10 dated 20.05, entered after the
    // count, is refused with the count named, and the books keep the 140
    // counted; reversed and counted again, the count books what the sale
    // left: a surplus of 12 (132,00) where 62 were sold, of 2 (22,00) where
    // 52 were. A sale after the count is taken.
    void countIsNotOvertaken_data()
    {
        QTest::addColumn<qint64>("sold");
        QTest::addColumn<qint64>("firstDifference");
        QTest::addColumn<qint64>("recountDifference");
        QTest::addColumn<qint64>("recountValue");
        QTest::newRow("surplus of 2") << qint64(62) << qint64(2) << qint64(12) << qint64(13200);
        QTest::newRow("shortage of 8") << qint64(52) << qint64(-8) << qint64(2) << qint64(2200);
    }

    void countIsNotOvertaken()
    {
        QFETCH(qint64, sold);
        QFETCH(qint64, firstDifference);
        QFETCH(qint64, recountDifference);
        QFETCH(qint64, recountValue);
        Company c;
        ensureAccount(*c.db, QStringLiteral("709"));
        const QDate may31(2026, 5, 31);
        const qint64 goods = c.item(QStringLiteral("Чаши"));
        QVERIFY(c.purchase(QDate(2026, 5, 4), goods, 100, 1000));
        QVERIFY(c.purchase(QDate(2026, 5, 6), goods, 100, 1200));
        QVERIFY2(c.sale(QDate(2026, 5, 12), goods, sold), qPrintable(c.lastError));
        const auto countTo140 = [&] {
            return c.warehousing().count(may31, goods, 1, 0, 140000, QStringLiteral("609"), QStringLiteral("709"),
                                         ShortageVat::WithinNorms);
        };
        const IdResult counted = countTo140();
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(qty_milli) FROM stock_moves WHERE document_id = ?"),
                              {counted.id})
                     .toLongLong(),
                 firstDifference * 1000);
        const QString countReference =
            QStringLiteral("СР %1").arg(c.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"),
                                                     {counted.id})
                                            .toString());
        const qint64 moves = c.count(QStringLiteral("stock_moves"));

        QVERIFY(!c.sale(QDate(2026, 5, 20), goods, 10));
        QVERIFY2(c.lastError.contains(countReference) && c.lastError.contains(QStringLiteral("Сторнирайте първо")),
                 qPrintable(c.lastError));
        QVERIFY(!c.issue(may31, goods, 1).ok());
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(c.stock().onHand(goods, may31, 0, 0), qint64(140000));
        QCOMPARE(c.stock().bookValue(goods, may31, 0), qint64(154000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), may31), qint64(154000));

        // The way the sentence shows: reverse the count, enter the sale,
        // count again.
        QVERIFY2(c.storno(counted.id, may31), qPrintable(c.lastError));
        QVERIFY2(c.sale(QDate(2026, 5, 20), goods, 10), qPrintable(c.lastError));
        const IdResult recounted = countTo140();
        QVERIFY2(recounted.ok(), qPrintable(recounted.error));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(qty_milli) FROM stock_moves WHERE document_id = ?"),
                              {recounted.id})
                     .toLongLong(),
                 recountDifference * 1000);
        QCOMPARE(c.documentValue(recounted.id), recountValue);
        QCOMPARE(c.stock().onHand(goods, may31, 0, 0), qint64(140000));
        QCOMPARE(c.stock().bookValue(goods, may31, 0), qint64(154000));
        QCOMPARE(c.ledgerBalance(QStringLiteral("304"), may31), qint64(154000));
        QCOMPARE(c.subledger(QStringLiteral("304"), may31), qint64(154000));

        QVERIFY2(c.sale(QDate(2026, 6, 5), goods, 10), qPrintable(c.lastError));
        QCOMPARE(c.stock().onHand(goods, QDate(2026, 6, 5), 0, 0), qint64(130000));
    }

    // Shortages of 5 (55,00) on 30.04 and of 8 (88,00) on 30.06 at the
    // average of 11,00: unasked, the count asks whether the loss is within
    // the norms and writes nothing; charged, each count books the tax on the
    // cost, 11,00 and 17,60, 28,60 on 4532 and in the sales ledgers of April
    // and June; within the norms nothing is charged.
    void shortageChargesItsVat_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<qint64>("april");
        QTest::addColumn<qint64>("june");
        QTest::newRow("charged") << int(ShortageVat::Charged) << qint64(1100) << qint64(1760);
        QTest::newRow("within the norms") << int(ShortageVat::WithinNorms) << qint64(0) << qint64(0);
    }

    void shortageChargesItsVat()
    {
        QFETCH(int, choice);
        QFETCH(qint64, april);
        QFETCH(qint64, june);
        Company c;
        ensureAccount(*c.db, QStringLiteral("709"));
        const qint64 goods = c.item(QStringLiteral("Чаши"));
        QVERIFY(c.purchase(QDate(2026, 4, 2), goods, 100, 1000));
        QVERIFY(c.purchase(QDate(2026, 4, 6), goods, 100, 1200));
        QVERIFY2(c.sale(QDate(2026, 4, 10), goods, 62), qPrintable(c.lastError));
        const qint64 documents = c.count(QStringLiteral("documents"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        const IdResult asked = c.warehousing().count(QDate(2026, 4, 30), goods, 1, 0, 133000, QStringLiteral("609"),
                                                     QStringLiteral("709"));
        QVERIFY(!asked.ok());
        QVERIFY2(asked.error.contains(QStringLiteral("В рамките на нормите за естествени фири ли е липсата?")) &&
                     asked.error.contains(QStringLiteral("55,00")) && asked.error.contains(QStringLiteral("11,00")),
                 qPrintable(asked.error));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);

        const auto vatOf = [&](qint64 documentId) {
            return c.db
                ->scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM entries WHERE document_id = ? "
                                        "AND credit_code = '4532'"),
                         {documentId})
                .toLongLong();
        };
        const IdResult first = c.warehousing().count(QDate(2026, 4, 30), goods, 1, 0, 133000, QStringLiteral("609"),
                                                     QStringLiteral("709"), ShortageVat(choice));
        QVERIFY2(first.ok(), qPrintable(first.error));
        const IdResult second = c.warehousing().count(QDate(2026, 6, 30), goods, 1, 0, 125000, QStringLiteral("609"),
                                                      QStringLiteral("709"), ShortageVat(choice));
        QVERIFY2(second.ok(), qPrintable(second.error));
        QCOMPARE(vatOf(first.id), april);
        QCOMPARE(vatOf(second.id), june);
        // 4532 holds the sale's 620,00 and the tax charged: 28,60 in all.
        QCOMPARE(-c.ledgerBalance(QStringLiteral("4532"), QDate(2026, 6, 30)), 62000 + april + june);
        // The cost of what is missing stays 55,00 and 88,00 on 609.
        QCOMPARE(c.cost(first.id, goods), qint64(5500));
        QCOMPARE(c.cost(second.id, goods), qint64(8800));
        const VatService vat(*c.db);
        QCOMPARE(vat.salesLedger(2026, 4).totals.value(12).cents - 62000, april);
        QCOMPARE(vat.salesLedger(2026, 6).totals.value(12).cents, june);
        QCOMPARE(vat.salesLedger(2026, 6).totals.value(11).cents, june > 0 ? qint64(8800) : qint64(0));
        // Reversing the count takes its tax back with it.
        QVERIFY2(c.storno(second.id, QDate(2026, 6, 30)), qPrintable(c.lastError));
        QCOMPARE(vat.salesLedger(2026, 6).totals.value(12).cents, qint64(0));
        QCOMPARE(-c.ledgerBalance(QStringLiteral("4532"), QDate(2026, 6, 30)), 62000 + april);
    }

    // Scrap keeps no input VAT either: 10 scrapped at 11,00 are 110,00, and
    // unasked the issue asks and writes nothing; charged, the tax of 22,00
    // is booked with the scrap; within the norms nothing is.
    void scrapChargesItsVat_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<qint64>("vat");
        QTest::newRow("charged") << int(ShortageVat::Charged) << qint64(2200);
        QTest::newRow("within the norms") << int(ShortageVat::WithinNorms) << qint64(0);
    }

    void scrapChargesItsVat()
    {
        QFETCH(int, choice);
        QFETCH(qint64, vat);
        Company c;
        const qint64 goods = c.item(QStringLiteral("Чаши"));
        QVERIFY(c.purchase(mar2, goods, 100, 1000));
        QVERIFY(c.purchase(mar5, goods, 100, 1200));
        StockIssue out;
        out.date = mar10;
        out.itemId = goods;
        out.qty = 10000;
        out.account = QStringLiteral("609");
        out.kind = QStringLiteral("scrap");
        const qint64 documents = c.count(QStringLiteral("documents"));
        const IdResult asked = c.warehousing().issue(out);
        QVERIFY2(asked.error.contains(QStringLiteral("В рамките на нормите за технологичен брак ли е бракът?")) &&
                     asked.error.contains(QStringLiteral("110,00")) && asked.error.contains(QStringLiteral("22,00")),
                 qPrintable(asked.error));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        out.lossVat = choice;
        const IdResult scrapped = c.warehousing().issue(out);
        QVERIFY2(scrapped.ok(), qPrintable(scrapped.error));
        QCOMPARE(c.cost(scrapped.id, goods), qint64(11000));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM entries WHERE document_id = ? "
                                             "AND credit_code = '4532'"),
                              {scrapped.id})
                     .toLongLong(),
                 vat);
        QCOMPARE(VatService(*c.db).salesLedger(2026, 3).totals.value(12).cents, vat);
        QCOMPARE(c.stockProblem(), QString());
    }

    // A move without value books no document, yet a closed month refuses it,
    // a move between warehouses too, in the same words.
    void zeroValueMovesRespectClosedMonths()
    {
        Company c;
        const qint64 samples = c.item(QStringLiteral("Мостри"));
        StockReceipt in;
        in.date = mar5;
        in.itemId = samples;
        in.qty = 5000;
        in.kind = QStringLiteral("surplus");
        QCOMPARE(c.warehousing().takeIn(in).error, QString());
        c.db->exec(QStringLiteral("UPDATE periods SET status = 'closed', closed_by = 'Главна' WHERE year = 2026 AND month = 3"));
        const QString closed = QStringLiteral("Период 03.2026 е приключен. Отключете го от Файл › Периоди.");
        QCOMPARE(c.issue(mar20, samples, 1).error, closed);
        in.date = mar20;
        QCOMPARE(c.warehousing().takeIn(in).error, closed);
        Warehouse shop;
        shop.code = QStringLiteral("МГ");
        shop.name = QStringLiteral("Магазин");
        const qint64 shopId = c.warehousing().saveWarehouse(shop).id;
        QCOMPARE(c.warehousing().transfer(mar20, samples, 1000, 1, shopId, 0, QString()).error, closed);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), qint64(1));
    }

    // Goods of a purchase come in only as goods, and goods kept by lot only
    // with their lot.
    void receivingChecksTheItem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tracking");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("goods") << "goods" << "" << true;
        QTest::newRow("service") << "service" << "" << false;
        QTest::newRow("kept by lot") << "goods" << "lot" << false;
    }

    void receivingChecksTheItem()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tracking);
        QFETCH(bool, accepted);
        Company c;
        const qint64 goods = c.item(QStringLiteral("Стока"));
        const qint64 itemId = c.item(QStringLiteral("Проба"));
        c.db->exec(QStringLiteral("UPDATE stock_items SET kind = ?, tracking = ? WHERE id = ?"), {kind, tracking, itemId});
        // The goods line puts the value on 304 unassigned: nothing takes it in.
        const qint64 bought = loadLedger(*c.db, QStringLiteral("2026-03-05 ФП 304/401 100,00 Доставчик ООД")).first();
        Q_UNUSED(goods);
        const IdResult r = c.warehousing().receive(bought, itemId, 1000, Money{5000}, 1, QString(), QDate());
        QCOMPARE(r.ok(), accepted);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), qint64(accepted ? 1 : 0));
    }
};

} // namespace

BRINMARK_TEST(TestStockFlows)
#include "tst_stock_flows.moc"

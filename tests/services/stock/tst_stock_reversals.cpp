// Reversals of stock documents under each valuation: a reversed issue puts
// back what it took, a receipt whose goods were issued waits until those
// issues are reversed, and first-in first-out keeps to its layers through
// any run of receipts, issues and reversals.
#include "BrinmarkTest.h"
#include "StockFlowFixture.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::test::stockflow;

// A perpetual first-in first-out book of one item kept apart from the
// program: layers of whole units in the order they came, and what each
// issue took from which layer.
class FifoBook {
public:
    struct Take {
        int layer;
        qint64 units;
        qint64 cents;
    };

    int receive(qint64 units, qint64 cents)
    {
        layers.append(Layer{units, cents, units});
        return int(layers.size()) - 1;
    }

    qint64 held() const
    {
        qint64 sum = 0;
        for (const Layer &l : layers)
            sum += l.units;
        return sum;
    }

    qint64 value() const
    {
        qint64 sum = 0;
        for (const Layer &l : layers)
            sum += l.cents;
        return sum;
    }

    // Oldest first; every layer holds units at one price, so each take is
    // exact.
    QList<Take> take(qint64 units)
    {
        QList<Take> takes;
        for (int i = 0; i < layers.size() && units > 0; ++i) {
            Layer &l = layers[i];
            if (l.units == 0)
                continue;
            const qint64 t = std::min(units, l.units);
            const qint64 cents = l.cents / l.units * t;
            takes.append(Take{i, t, cents});
            l.units -= t;
            l.cents -= cents;
            units -= t;
        }
        return takes;
    }

    void putBack(const QList<Take> &takes)
    {
        for (const Take &t : takes) {
            layers[t.layer].units += t.units;
            layers[t.layer].cents += t.cents;
        }
    }

    bool untouched(int layer) const { return layers[layer].units == layers[layer].received; }

    void remove(int layer)
    {
        layers[layer].units = 0;
        layers[layer].cents = 0;
    }

    static qint64 cents(const QList<Take> &takes)
    {
        qint64 sum = 0;
        for (const Take &t : takes)
            sum += t.cents;
        return sum;
    }

private:
    struct Layer {
        qint64 units;
        qint64 cents;
        qint64 received;
    };
    QList<Layer> layers;
};

// The goods of an issue leave by a sales invoice or a warehouse issue.
void issuedBy()
{
    QTest::addColumn<bool>("bySale");
    QTest::newRow("sales invoice") << true;
    QTest::newRow("warehouse issue") << false;
}

class TestStockReversals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Receipts of 10 at 1,00 and 10 at 3,00; 5 issued for 5,00 and then 10
    // for 20,00; the first issue reversed. Its 5 units are back in the
    // oldest layer at 1,00: the 10 held are worth 20,00, 5 at 1,00 and 5
    // at 3,00, and the next two issues of 5 cost 5,00 and then 15,00,
    // leaving nothing and no value.
    void reversedIssueGoesBackToItsLayer_data() { issuedBy(); }

    void reversedIssueGoesBackToItsLayer()
    {
        QFETCH(bool, bySale);
        Company c;
        const qint64 bolts = c.item(QStringLiteral("Болтове"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, bolts, 10, 100));
        QVERIFY(c.purchase(mar2, bolts, 10, 300));
        const auto issue = [&](const QDate &date, qint64 units) {
            return bySale ? c.sale(date, bolts, units) : c.outcome(c.issue(date, bolts, units));
        };
        const qint64 first = issue(mar5, 5);
        const qint64 second = issue(mar5, 10);
        QVERIFY2(first && second, qPrintable(c.lastError));
        QCOMPARE(c.cost(first, bolts), qint64(500));
        QCOMPARE(c.cost(second, bolts), qint64(2000));
        QVERIFY2(c.storno(first, mar10), qPrintable(c.lastError));
        QCOMPARE(c.stock().bookValue(bolts, mar10, 0), qint64(2000));

        const qint64 third = issue(mar10, 5);
        QVERIFY2(third, qPrintable(c.lastError));
        QCOMPARE(c.cost(third, bolts), qint64(500));
        const qint64 fourth = issue(mar10, 5);
        QVERIFY2(fourth, qPrintable(c.lastError));
        QCOMPARE(c.cost(fourth, bolts), qint64(1500));
        QCOMPARE(c.stock().onHand(bolts, mar10, 0, 0), qint64(0));
        QCOMPARE(c.stock().bookValue(bolts, mar10, 0), qint64(0));
        QCOMPARE(c.stockProblem(), QString());
    }

    // An older file: its issues name no layer. 5 at 10,00 and 5 at 20,00
    // received, 6 issued for 70,00 and the issue reversed: the 10 are back
    // in the layers the issue took them from, so issuing 6 again costs
    // 70,00 again and, once that is reversed too, 5 cost 50,00 and the
    // last 5 cost 100,00.
    void reversedIssueOfAnOlderFile_data() { issuedBy(); }

    void reversedIssueOfAnOlderFile()
    {
        QFETCH(bool, bySale);
        Company c;
        const qint64 bolts = c.item(QStringLiteral("Болтове"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, bolts, 5, 1000));
        QVERIFY(c.purchase(mar2, bolts, 5, 2000));
        const auto issue = [&](const QDate &date, qint64 units) {
            return bySale ? c.sale(date, bolts, units) : c.outcome(c.issue(date, bolts, units));
        };
        const qint64 first = issue(mar5, 6);
        QVERIFY2(first, qPrintable(c.lastError));
        QCOMPARE(c.cost(first, bolts), qint64(7000));
        c.db->exec(QStringLiteral("UPDATE stock_moves SET layer_id = NULL"));

        QVERIFY2(c.storno(first, mar10), qPrintable(c.lastError));
        QCOMPARE(c.stock().bookValue(bolts, mar10, 0), qint64(15000));
        QCOMPARE(c.stockProblem(), QString());
        const qint64 again = issue(mar10, 6);
        QVERIFY2(again, qPrintable(c.lastError));
        QCOMPARE(c.cost(again, bolts), qint64(7000));
        QVERIFY2(c.storno(again, mar12), qPrintable(c.lastError));
        QCOMPARE(c.stock().bookValue(bolts, mar12, 0), qint64(15000));

        const qint64 five = issue(mar12, 5);
        QVERIFY2(five, qPrintable(c.lastError));
        QCOMPARE(c.cost(five, bolts), qint64(5000));
        const qint64 rest = issue(mar20, 5);
        QVERIFY2(rest, qPrintable(c.lastError));
        QCOMPARE(c.cost(rest, bolts), qint64(10000));
        QCOMPARE(c.stock().bookValue(bolts, mar20, 0), qint64(0));
        QCOMPARE(c.stockProblem(), QString());
    }

    // 10 at 10,00, with 20,00 of freight spread onto them or 20,00 written
    // off them on 10.03, and 4 sold: some before, the rest after. Reversing
    // the freight or the write-down brings the 6 held back to 60,00 and the
    // cost of the 4 sold to 40,00, what they cost without it: the share that
    // left with the goods sold since comes back off 702. The same change
    // made again does what it did on the goods still held, and the sales
    // reversed or credited at the end bring their goods back at 10,00 each.
    void reversedValueChangeAfterSales_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<bool>("writeDown");
        QTest::addColumn<qint64>("soldBefore");
        QTest::addColumn<bool>("reverseEntries");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<qint64>("costOfSales");
        QTest::addColumn<qint64>("heldAgain");
        QTest::addColumn<qint64>("costAgain");
        QTest::addColumn<bool>("creditNote");
        for (const char *valuation : {"fifo", "average"}) {
            QTest::addRow("%s, freight, all sold after", valuation)
                << valuation << false << qint64(0) << false << qint64(7200) << qint64(4800) << qint64(7200) << qint64(4800)
                << true;
            QTest::addRow("%s, freight, half sold before", valuation)
                << valuation << false << qint64(2) << false << qint64(7200) << qint64(4800) << qint64(7200) << qint64(4800)
                << false;
            QTest::addRow("%s, write-down, all sold after", valuation)
                << valuation << true << qint64(0) << false << qint64(4800) << qint64(3200) << qint64(4000) << qint64(4000)
                << true;
            QTest::addRow("%s, write-down, half sold before", valuation)
                << valuation << true << qint64(2) << false << qint64(4500) << qint64(3500) << qint64(4000) << qint64(4000)
                << false;
        }
        QTest::newRow("fifo, freight, reversed by opposite entries")
            << "fifo" << false << qint64(0) << true << qint64(7200) << qint64(4800) << qint64(7200) << qint64(4800)
            << false;
        QTest::newRow("average, write-down, reversed by opposite entries")
            << "average" << true << qint64(2) << true << qint64(4500) << qint64(3500) << qint64(4000) << qint64(4000)
            << true;
    }

    void reversedValueChangeAfterSales()
    {
        QFETCH(QString, valuation);
        QFETCH(bool, writeDown);
        QFETCH(qint64, soldBefore);
        QFETCH(bool, reverseEntries);
        QFETCH(qint64, held);
        QFETCH(qint64, costOfSales);
        QFETCH(qint64, heldAgain);
        QFETCH(qint64, costAgain);
        QFETCH(bool, creditNote);
        Company c;
        if (reverseEntries)
            c.db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('storno_reverse', '1')"));
        const qint64 lamps = c.item(QStringLiteral("Лампи"), valuation);
        const qint64 delivery = c.purchase(mar2, lamps, 10, 1000);
        QVERIFY(delivery);
        // What the goods sold cost: their issues less what came back off 702.
        const auto sold = [&] {
            return c.db
                ->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = '702' THEN e.amount_cents "
                                        "ELSE -e.amount_cents END), 0) FROM entries e JOIN documents d ON d.id = "
                                        "e.document_id WHERE d.status = 'posted' AND e.item_id = ? AND "
                                        "'702' IN (e.debit_code, e.credit_code) AND '304' IN (e.debit_code, e.credit_code)"),
                         {lamps})
                .toLongLong();
        };
        // The change of value on a day; with freight spread onto goods
        // already sold, the document that passed their share on comes too.
        const auto change = [&](const QDate &date) -> std::pair<qint64, qint64> {
            if (writeDown) {
                const IdResult down = c.warehousing().writeDown(date, lamps, Money{2000}, QStringLiteral("699"), true);
                return {c.outcome(down), 0};
            }
            const qint64 freight =
                loadLedger(*c.db, QStringLiteral("%1 МО 304/401 20,00").arg(isoDate(date))).first();
            const IdResult spread = c.warehousing().spreadCosts(freight, delivery, true);
            if (!c.outcome(spread))
                return {0, 0};
            return {freight, c.db->scalar(QStringLiteral("SELECT COALESCE(MAX(document_id), 0) FROM stock_landed_issued "
                                                         "WHERE cost_document_id = ?"),
                                          {freight})
                                 .toLongLong()};
        };
        const auto reverse = [&](const std::pair<qint64, qint64> &changed, const QDate &date) {
            return (changed.second == 0 || c.storno(changed.second, date)) && c.storno(changed.first, date);
        };
        // What the accountant checks on a day: the goods held, what those
        // sold cost, and where the stock accounts part from the goods.
        const auto figures = [&](const QDate &day) {
            return QStringLiteral("held %1, sold %2. %3")
                .arg(c.stock().bookValue(lamps, day, 0))
                .arg(sold())
                .arg(c.stockProblem());
        };
        const auto expected = [](qint64 heldValue, qint64 soldCost) {
            return QStringLiteral("held %1, sold %2. ").arg(heldValue).arg(soldCost);
        };

        const qint64 before = soldBefore > 0 ? c.sale(mar5, lamps, soldBefore) : 0;
        QVERIFY2(soldBefore == 0 || before, qPrintable(c.lastError));
        const auto first = change(mar10);
        QVERIFY2(first.first, qPrintable(c.lastError));
        QCOMPARE(first.second != 0, !writeDown && soldBefore > 0);
        const qint64 after = c.sale(mar12, lamps, 4 - soldBefore);
        QVERIFY2(after, qPrintable(c.lastError));
        QCOMPARE(figures(mar12), expected(held, costOfSales));
        QVERIFY2(reverse(first, mar20), qPrintable(c.lastError));
        QCOMPARE(figures(mar20), expected(6000, 4000));

        const auto again = change(mar20);
        QVERIFY2(again.first, qPrintable(c.lastError));
        QCOMPARE(figures(mar20), expected(heldAgain, costAgain));
        QVERIFY2(reverse(again, mar31), qPrintable(c.lastError));
        QCOMPARE(figures(mar31), expected(6000, 4000));
        // The goods sold come back at what they cost without the change,
        // reversed or returned with a credit note; once the sales are
        // reversed the delivery can go too.
        if (creditNote) {
            const IdResult note = c.service(user).creditNoteLines(
                after, mar31, {itemLine(QString(), (4 - soldBefore) * unit, 50 * unit, lamps)}, QStringLiteral("Върната стока"));
            QVERIFY2(note.ok(), qPrintable(note.error));
        } else {
            QVERIFY2(c.storno(after, mar31), qPrintable(c.lastError));
        }
        QVERIFY2(soldBefore == 0 || c.storno(before, mar31), qPrintable(c.lastError));
        QCOMPARE(figures(mar31), expected(10000, 0));
        if (!creditNote) {
            QVERIFY2(c.storno(delivery, mar31), qPrintable(c.lastError));
            QCOMPARE(figures(mar31), expected(0, 0));
        }
    }

    // Receipts of 10 at 1,00 and 10 at 3,00 and a sale of 5 on 05.03. The
    // first receipt cannot be reversed while the sale stands, under any
    // method, and the refusal names the sale; once the sale is reversed it
    // can, and the 10 left are worth 30,00. Whether the second receipt can
    // be reversed with the sale standing depends on the method: the sale
    // took none of its units under FIFO or by lot, but its average price.
    // In an older file the sale names no layer and took the oldest units.
    void receiptWaitsForItsIssues_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<bool>("olderFile");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("secondReversible");
        const QString taken = QStringLiteral("„Болтове“ от ФП F-1 вече са изписани с ФА 1: сторнирайте първо него.");
        QTest::newRow("fifo") << "fifo" << false << taken << true;
        QTest::newRow("fifo, older file") << "fifo" << true << taken << true;
        QTest::newRow("average") << "average" << false
                                 << "„Болтове“ от ФП F-1 влизат в средната цена на изписаното след тях с ФА 1: "
                                    "сторнирайте първо него."
                                 << false;
        QTest::newRow("specific, by lot") << "specific" << false << taken << true;
    }

    void receiptWaitsForItsIssues()
    {
        QFETCH(QString, valuation);
        QFETCH(bool, olderFile);
        QFETCH(QString, refusal);
        QFETCH(bool, secondReversible);
        Company c;
        const qint64 bolts = c.item(QStringLiteral("Болтове"), valuation);
        const bool lots = valuation == QLatin1String("specific");
        const qint64 first = lots ? c.purchaseLot(mar2, bolts, 10, 100, QStringLiteral("A"))
                                  : c.purchase(mar2, bolts, 10, 100);
        const qint64 second = lots ? c.purchaseLot(mar2, bolts, 10, 300, QStringLiteral("B"))
                                   : c.purchase(mar2, bolts, 10, 300);
        QVERIFY2(first && second, qPrintable(c.lastError));
        const qint64 sale = c.sale(mar5, bolts, 5);
        QVERIFY2(sale, qPrintable(c.lastError));
        if (olderFile)
            c.db->exec(QStringLiteral("UPDATE stock_moves SET layer_id = NULL"));
        const qint64 moves = c.count(QStringLiteral("stock_moves"));
        const qint64 book = c.stock().bookValue(bolts, mar31, 0);

        QVERIFY(!c.storno(first, mar10));
        QCOMPARE(c.lastError, refusal);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(c.stock().bookValue(bolts, mar31, 0), book);

        QCOMPARE(c.storno(second, mar10) != 0, secondReversible);

        QVERIFY2(c.storno(sale, mar10), qPrintable(c.lastError));
        QVERIFY2(c.storno(first, mar10), qPrintable(c.lastError));
        QCOMPARE(c.stock().onHand(bolts, mar31, 0, 0), qint64(secondReversible ? 0 : 10000));
        QCOMPARE(c.stock().bookValue(bolts, mar31, 0), qint64(secondReversible ? 0 : 3000));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Goods of a purchase moved on to another warehouse: reversing the
    // purchase would leave the main warehouse short from the transfer on.
    // No later date can mend that, so the refusal says what can.
    void receiptMovedToAnotherWarehouse()
    {
        Company c;
        const qint64 oil = c.item(QStringLiteral("Олио"), QStringLiteral("fifo"));
        Warehouse shop;
        shop.code = QStringLiteral("МГ");
        shop.name = QStringLiteral("Магазин");
        const qint64 shopId = c.warehousing().saveWarehouse(shop).id;
        const qint64 bought = c.purchase(mar2, oil, 10, 300);
        QVERIFY(c.warehousing().transfer(mar5, oil, 8000, 1, shopId, 0, QString()).ok());
        QVERIFY(!c.storno(bought, mar10));
        QCOMPARE(c.lastError, QStringLiteral("Без тези стоки наличността на Олио в Основен склад не стига: към 10.03.2026 "
                                             "ще липсват 8 бр, преместени или изписани след тях. Върнете ги в склада "
                                             "или сторнирайте първо движенията, които ги изписват."));
        QVERIFY(c.warehousing().transfer(mar10, oil, 8000, shopId, 1, 0, QString()).ok());
        QVERIFY2(c.storno(bought, mar10), qPrintable(c.lastError));
        QCOMPARE(c.stockProblem(), QString());
    }

    // Seeded random receipts, sales (some with two lines of one item),
    // warehouse issues and reversals of both kinds over two FIFO items, day
    // after day. Every issue costs what a perpetual FIFO book kept apart
    // says; a receipt is reversed exactly when its layer is whole; each
    // item's book value is the value of its layers; and every stock account
    // equals its goods on every day.
    void randomAgainstPerpetualFifo()
    {
        Company c;
        QRandomGenerator random(20260402);
        const QList<qint64> goods = {c.item(QStringLiteral("А"), QStringLiteral("fifo")),
                                     c.item(QStringLiteral("Б"), QStringLiteral("fifo"), QStringLiteral("302"))};
        QHash<qint64, FifoBook> books;
        struct Posted {
            qint64 id;
            qint64 item;
            int layer; // a receipt's layer; -1 for an issue
            QList<FifoBook::Take> takes;
            bool reversed;
        };
        QList<Posted> posted;
        QDate day = mar2;
        int issued = 0;
        int refusedReceipts = 0;
        int reversedReceipts = 0;
        int reversedIssues = 0;
        for (int step = 0; step < 160; ++step) {
            if (random.bounded(4) == 0 && day < mar31)
                day = day.addDays(1);
            const qint64 itemId = goods.at(random.bounded(int(goods.size())));
            FifoBook &book = books[itemId];
            const qint64 units = 1 + random.bounded(12);
            const QString where = QStringLiteral("step %1").arg(step);
            switch (random.bounded(7)) {
            case 0:
            case 1: {
                const qint64 price = 100 + random.bounded(900);
                const qint64 id = c.purchase(day, itemId, units, price);
                QVERIFY2(id, qPrintable(where + c.lastError));
                posted.append(Posted{id, itemId, book.receive(units, units * price), {}, false});
                break;
            }
            case 2:
            case 3:
            case 4: {
                const bool enough = book.held() >= units;
                const int kind = random.bounded(3);
                qint64 id = 0;
                if (kind == 0)
                    id = c.sale(day, itemId, units);
                else if (kind == 1 && units >= 2)
                    id = c.sale(day, {{itemId, units / 2}, {itemId, units - units / 2}});
                else
                    id = c.outcome(c.issue(day, itemId, units));
                QVERIFY2((id != 0) == enough, qPrintable(where + c.lastError));
                if (!id)
                    break;
                const QList<FifoBook::Take> takes = book.take(units);
                QVERIFY2(c.cost(id, itemId) == FifoBook::cents(takes),
                         qPrintable(QStringLiteral("%1: cost %2, FIFO %3").arg(where).arg(c.cost(id, itemId))
                                        .arg(FifoBook::cents(takes))));
                posted.append(Posted{id, itemId, -1, takes, false});
                ++issued;
                break;
            }
            default: {
                QList<int> standing;
                for (int i = 0; i < posted.size(); ++i)
                    if (!posted[i].reversed)
                        standing.append(i);
                if (standing.isEmpty())
                    break;
                Posted &p = posted[standing.at(random.bounded(int(standing.size())))];
                FifoBook &its = books[p.item];
                const bool expected = p.layer < 0 || its.untouched(p.layer);
                const qint64 storno = c.storno(p.id, day);
                QVERIFY2((storno != 0) == expected, qPrintable(where + c.lastError));
                if (!storno) {
                    QVERIFY2(c.lastError.contains(QStringLiteral("сторнирайте първо")), qPrintable(c.lastError));
                    ++refusedReceipts;
                    break;
                }
                p.reversed = true;
                if (p.layer < 0) {
                    its.putBack(p.takes);
                    ++reversedIssues;
                } else {
                    its.remove(p.layer);
                    ++reversedReceipts;
                }
                break;
            }
            }
            for (const qint64 itemId : goods) {
                QVERIFY2(c.stock().onHand(itemId, day, 0, 0) == books[itemId].held() * 1000, qPrintable(where));
                QVERIFY2(c.stock().bookValue(itemId, day, 0) == books[itemId].value(),
                         qPrintable(QStringLiteral("%1: book %2, layers %3")
                                        .arg(where)
                                        .arg(c.stock().bookValue(itemId, day, 0))
                                        .arg(books[itemId].value())));
            }
            const QString problem = c.stockProblem();
            QVERIFY2(problem.isEmpty(), qPrintable(where + QStringLiteral(": ") + problem));
        }
        // Every path was taken.
        QVERIFY2(issued > 30 && refusedReceipts > 3 && reversedReceipts > 3 && reversedIssues > 5,
                 qPrintable(QStringLiteral("%1 issues, %2 receipts refused, %3 reversed, %4 issues reversed")
                                .arg(issued)
                                .arg(refusedReceipts)
                                .arg(reversedReceipts)
                                .arg(reversedIssues)));
    }
};

} // namespace

BRINMARK_TEST(TestStockReversals)
#include "tst_stock_reversals.moc"

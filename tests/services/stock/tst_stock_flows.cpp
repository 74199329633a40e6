// Stock moved through the warehouse and the document service together:
// valuation of issues, landed costs, reversals, and the stock subledger
// against the ledger.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "StockDays.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QString user = QStringLiteral("Иван");
constexpr qint64 unit = 1000000; // one in six decimals

class FlowsCompany : public DocumentCompany {
public:
    FlowsCompany()
    {
        supplier = partnerId(*db, QStringLiteral("Доставчик ООД"), QStringLiteral("BG"), QStringLiteral("BG987654321"));
        client = vatClient();
        ensureAccount(*db, QStringLiteral("302"));
        ensureAccount(*db, QStringLiteral("609"));
        ensureAccount(*db, QStringLiteral("699"));
        ensureAccount(*db, QStringLiteral("799"));
        PeriodService(*db, user).ensureYear(2026);
    }

    StockService stock() const { return StockService(*db, user); }
    Warehousing warehousing() const { return Warehousing(*db, user); }

    qint64 item(const QString &name, const QString &valuation = QStringLiteral("average"),
                const QString &account = QStringLiteral("304"))
    {
        StockItem it;
        it.code = QStringLiteral("S%1").arg(++items);
        it.name = name;
        it.account = account;
        const IdResult saved = stock().saveItem(it);
        if (!saved.ok())
            qFatal("item: %s", qPrintable(saved.error));
        if (valuation != QLatin1String("average")) {
            ItemDetails d;
            d.valuation = valuation;
            const IdResult details = warehousing().setItemDetails(saved.id, d);
            if (!details.ok())
                qFatal("details: %s", qPrintable(details.error));
        }
        return saved.id;
    }

    // A posted purchase of whole units at a price in cents per unit; its id,
    // or 0 when refused (the reason in lastError).
    qint64 purchase(const QDate &date, const QList<std::tuple<qint64, qint64, qint64>> &lines)
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.date = date;
        in.partnerId = supplier;
        in.number = QStringLiteral("F-%1").arg(++numbers);
        for (const auto &[itemId, units, cents] : lines)
            in.docLines.append(itemLine(QString(), units * unit, cents * 10000, itemId));
        return outcome(service(user).save(in, true));
    }

    qint64 purchase(const QDate &date, qint64 itemId, qint64 units, qint64 centsPerUnit)
    {
        return purchase(date, {{itemId, units, centsPerUnit}});
    }

    qint64 sale(const QDate &date, qint64 itemId, qint64 units)
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = client;
        in.docLines.append(itemLine(QString(), units * unit, 50 * unit, itemId));
        return outcome(service(user).save(in, true));
    }

    qint64 storno(qint64 id, const QDate &date) { return outcome(service(user).storno(id, date)); }

    IdResult issue(const QDate &date, qint64 itemId, qint64 units, qint64 warehouse = 1)
    {
        StockIssue out;
        out.date = date;
        out.itemId = itemId;
        out.qty = units * 1000;
        out.warehouseId = warehouse;
        out.account = QStringLiteral("609");
        return warehousing().issue(out);
    }

    qint64 outcome(const IdResult &r)
    {
        lastError = r.error;
        return r.ok() ? r.id : 0;
    }

    qint64 documentValue(qint64 id) const
    {
        return db->scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM entries WHERE document_id = ?"), {id})
            .toLongLong();
    }

    // Debit less credit of the account over posted documents up to the date.
    qint64 ledgerBalance(const QString &account, const QDate &date) const
    {
        return db
            ->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) - "
                                    "SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                                    "FROM entries e JOIN documents d ON d.id = e.document_id "
                                    "WHERE d.status = 'posted' AND d.doc_date <= ?"),
                     {account, account, isoDate(date)})
            .toLongLong();
    }

    qint64 subledger(const QString &account, const QDate &date) const
    {
        qint64 sum = 0;
        for (const StockBalance &b : stock().balances(date))
            if (b.item.account == account)
                sum += b.value.cents;
        return sum;
    }

    // Empty when every stock account equals its items on every day of March
    // and no warehouse or lot of any item ever falls below zero.
    QString stockProblem() const
    {
        for (QDate day = mar2.addDays(-1); day <= mar31; day = day.addDays(1))
            for (const QString &account : {QStringLiteral("302"), QStringLiteral("304")}) {
                const qint64 ledger = ledgerBalance(account, day);
                const qint64 items = subledger(account, day);
                if (ledger != items)
                    return QStringLiteral("%1 на %2: сметка %3, стоки %4").arg(account, day.toString()).arg(ledger).arg(items);
            }
        QSqlQuery q = db->exec(QStringLiteral("SELECT id FROM stock_items"));
        while (q.next()) {
            const QString shortage = stock().laterShortage(q.value(0).toLongLong(), QDate(2000, 1, 1));
            if (!shortage.isEmpty())
                return shortage;
        }
        return QString();
    }

    qint64 supplier = 0;
    qint64 client = 0;
    int items = 0;
    int numbers = 0;
    QString lastError;
};

} // namespace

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
        FlowsCompany c;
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
        FlowsCompany c;
        const qint64 bolts = c.item(QStringLiteral("Болтове"), QStringLiteral("fifo"));
        QVERIFY(c.purchase(mar2, bolts, 10, 1000));
        const qint64 second = c.purchase(mar2, bolts, 10, 2000);
        QVERIFY2(c.storno(second, mar5), qPrintable(c.lastError));
        const IdResult issued = c.issue(mar10, bolts, 5);
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(c.documentValue(issued.id), qint64(5000));
        QCOMPARE(c.stock().bookValue(bolts, mar10, 0), qint64(5000));
    }

    // 100 at 10, 50 issued, 100 at 13: the average is 12,00 and 60 issued
    // cost 720,00.
    void movingAverage()
    {
        FlowsCompany c;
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
        FlowsCompany c;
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

    // Shares are rounded down with the cents left given to the largest
    // remainders: never negative, always the whole amount.
    void landedSharesNeverNegative()
    {
        FlowsCompany c;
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
        FlowsCompany c;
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
        FlowsCompany c;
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
            c.warehousing().count(mar20, flour, shopId, 0, 38000, QStringLiteral("609"), QStringLiteral("799"));
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        const IdResult down = c.warehousing().writeDown(mar20, sugar, Money{1500}, QStringLiteral("699"), true);
        QVERIFY2(down.ok(), qPrintable(down.error));
        QCOMPARE(c.stockProblem(), QString());
        QVERIFY2(c.storno(down.id, mar31), qPrintable(c.lastError));
        const qint64 freight = loadLedger(*c.db, QStringLiteral("2026-03-20 МО 302/401 12,00\n+ 304/401 8,00")).first();
        QVERIFY(c.warehousing().spreadCosts(freight, delivery, false).ok());
        QCOMPARE(c.stockProblem(), QString());
        QVERIFY2(c.storno(freight, mar31), qPrintable(c.lastError));
        QCOMPARE(c.stockProblem(), QString());
        QCOMPARE(c.stock().bookValue(sugar, mar31, 0), c.subledger(QStringLiteral("304"), mar31));
    }

    // Seeded random receipts, sales, issues, transfers, stornos and
    // back-dated moves: whatever is accepted, no warehouse ever holds less
    // than nothing and the subledger stays the ledger.
    void randomSequence()
    {
        FlowsCompany c;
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
            const QDate date = mar2.addDays(random.bounded(28));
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
        // The sequence did work: most receipts and many sales and issues went through.
        QVERIFY2(accepted > 40, qPrintable(QString::number(accepted)));
        QVERIFY(c.count(QStringLiteral("stock_moves")) > 60);
    }

    // A back-dated transfer, sale or storno that would take goods a later
    // move already took is refused and leaves nothing behind.
    void noNegativeStockLater()
    {
        FlowsCompany c;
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

    // A move without value books no document, yet a closed month refuses it.
    void zeroValueMovesRespectClosedMonths()
    {
        FlowsCompany c;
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
        FlowsCompany c;
        const qint64 goods = c.item(QStringLiteral("Стока"));
        const qint64 itemId = c.item(QStringLiteral("Проба"));
        c.db->exec(QStringLiteral("UPDATE stock_items SET kind = ?, tracking = ? WHERE id = ?"), {kind, tracking, itemId});
        // The goods line puts the value on 304 unassigned: nothing takes it in.
        const qint64 bought = loadLedger(*c.db, QStringLiteral("2026-03-05 ФП 304/401 100,00 Доставчик ООД")).first();
        Q_UNUSED(goods);
        const IdResult r = c.stock().receive(bought, itemId, 1000, Money{5000});
        QCOMPARE(r.ok(), accepted);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), qint64(accepted ? 1 : 0));
        const IdResult viaWarehouse =
            c.warehousing().receive(bought, itemId, 1000, Money{5000}, 1, QString(), QDate());
        QVERIFY(!viaWarehouse.ok() || accepted);
    }
};

} // namespace

BRINMARK_TEST(TestStockFlows)
#include "tst_stock_flows.moc"

// Recipes, their costing and production orders through the document
// service: what leaves work in progress is what the ledger holds there, and
// the stock subledger stays the ledger.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "StockDays.h"
#include "LedgerFixture.h"
#include "StockFlowFixture.h"
#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"
#include "services/statements/StatementForms.h"
#include "services/stock/ProductionService.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "services/vat/VatService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString worker = QStringLiteral("Иван");
const QString wip = QStringLiteral("306");

class Plant : public DocumentCompany {
public:
    Plant()
    {
        supplier = partnerId(*db, QStringLiteral("Доставчик ООД"), QStringLiteral("BG"), QStringLiteral("BG987654321"));
        for (const char *code : {"303", "306", "604", "609"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, worker).ensureYear(2026);
    }

    ProductionService production() const { return ProductionService(*db, worker); }
    StockService stock() const { return StockService(*db, worker); }

    qint64 item(const QString &name, const QString &account = QStringLiteral("304"),
                const QString &valuation = QStringLiteral("average"), const QString &tracking = QString(),
                qint64 purchaseMicros = 0)
    {
        StockItem it;
        it.code = QStringLiteral("P%1").arg(++items);
        it.name = name;
        it.account = account;
        it.purchasePrice = Decimal{purchaseMicros};
        const IdResult saved = stock().saveItem(it);
        if (!saved.ok())
            qFatal("item: %s", qPrintable(saved.error));
        if (valuation != QLatin1String("average") || !tracking.isEmpty()) {
            ItemDetails d;
            d.valuation = valuation;
            d.tracking = tracking;
            const IdResult details = Warehousing(*db, worker).setItemDetails(saved.id, d);
            if (!details.ok())
                qFatal("details: %s", qPrintable(details.error));
        }
        return saved.id;
    }

    // A posted purchase of whole units at cents per unit; its id.
    qint64 purchase(const QDate &date, qint64 itemId, qint64 units, qint64 centsPerUnit)
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.date = date;
        in.partnerId = supplier;
        in.number = QStringLiteral("F-%1").arg(++numbers);
        in.docLines.append(itemLine(QString(), units * Decimal::scale, centsPerUnit * 10000, itemId));
        const IdResult r = service(worker).save(in, true);
        if (!r.ok())
            qFatal("purchase: %s", qPrintable(r.error));
        return r.id;
    }

    // A posted sale of whole units; its id.
    qint64 sale(const QDate &date, qint64 itemId, qint64 units)
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = vatClient();
        in.docLines.append(itemLine(QString(), units * Decimal::scale, 50 * Decimal::scale, itemId));
        const IdResult r = service(worker).save(in, true);
        if (!r.ok())
            qFatal("sale: %s", qPrintable(r.error));
        return r.id;
    }

    // What a document moved from the account to 702.
    qint64 toSales(qint64 documentId, const QString &account) const
    {
        return db
            ->scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM entries WHERE document_id = ? "
                                    "AND debit_code = '702' AND credit_code = ?"),
                     {documentId, account})
            .toLongLong();
    }

    qint64 recipe(qint64 product, qint64 batch, const QList<std::pair<qint64, qint64>> &norms, qint64 labour)
    {
        Recipe r;
        r.itemId = product;
        r.name = QStringLiteral("Рецепта %1").arg(++recipes);
        r.outputQty = batch;
        const IdResult saved = production().saveRecipe(r);
        if (!saved.ok())
            qFatal("recipe: %s", qPrintable(saved.error));
        for (const auto &[material, qty] : norms)
            if (!production().saveLine(saved.id, material, qty, Decimal{}).ok())
                qFatal("line");
        if (labour > 0 && !production().addCost(saved.id, QStringLiteral("Труд"), Money{labour}).ok())
            qFatal("cost");
        return saved.id;
    }

    // Debit less credit of the account over posted documents up to the date.
    qint64 ledgerBalance(const QString &account, const QDate &date = mar31) const
    {
        return stockflow::postedBalance(*db, account, date);
    }

    // Empty when the stock accounts equal their items on every day of March.
    QString subledgerProblem() const
    {
        for (QDate day = mar2; day <= mar31; day = day.addDays(1))
            for (const QString &account : {QStringLiteral("303"), QStringLiteral("304")}) {
                qint64 items = 0;
                for (const StockBalance &b : stock().balances(day))
                    if (b.item.account == account)
                        items += b.value.cents;
                const qint64 ledger = ledgerBalance(account, day);
                if (ledger != items)
                    return QStringLiteral("%1 на %2: сметка %3, стоки %4").arg(account, day.toString()).arg(ledger).arg(items);
            }
        return QString();
    }

    qint64 storno(qint64 id, const QDate &date, QString *error = nullptr)
    {
        const IdResult r = service(worker).storno(id, date);
        if (error)
            *error = r.error;
        return r.ok() ? r.id : 0;
    }

    qint64 supplier = 0;
    int items = 0;
    int numbers = 0;
    int recipes = 0;
};

class TestProductionOrders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two materials, one FIFO, and labour: the product takes exactly the
    // materials at their FIFO cost plus the labour, and nothing stays on the
    // work-in-progress account.
    void cycleCostsAtFifoPlusCosts()
    {
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"), QStringLiteral("304"), QStringLiteral("fifo"));
        const qint64 paint = p.item(QStringLiteral("Боя"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"));
        p.purchase(mar2, steel, 10, 1000);
        p.purchase(mar2, steel, 10, 1200);
        p.purchase(mar2, paint, 10, 300);
        const qint64 recipe = p.recipe(frame, 1000, {{steel, 3000}, {paint, 2000}}, 0);
        const IdResult started = p.production().start(recipe, mar10, 4000, 1, wip, QString());
        QVERIFY2(started.ok(), qPrintable(started.error));
        QCOMPARE(p.production().order(started.id)->orderNo, QStringLiteral("ПП-2026-0001"));

        const IdResult issued = p.production().issueMaterials(started.id, mar10, {});
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(p.production().issueMaterials(started.id, mar10, {}).error,
                 QStringLiteral("Материалите по нормите вече са изписани."));
        const IdResult labour =
            p.production().chargeCost(started.id, mar12, QStringLiteral("Труд"), Money{2000}, QStringLiteral("604"));
        QVERIFY2(labour.ok(), qPrintable(labour.error));
        const IdResult done = p.production().complete(started.id, mar20, 4000, true, QString(), QDate());
        QVERIFY2(done.ok(), qPrintable(done.error));

        // 12 of steel: 10 at 10,00 and 2 at 12,00; 8 of paint at 3,00.
        const qint64 expected = 10 * 1000 + 2 * 1200 + 8 * 300 + 2000;
        const ProductionOrder o = *p.production().order(started.id);
        QCOMPARE(o.materials.cents, qint64(10 * 1000 + 2 * 1200 + 8 * 300));
        QCOMPARE(o.output.cents, expected);
        QVERIFY(o.done);
        QCOMPARE(o.actualPerUnit().cents, expected / 4);
        QCOMPARE(p.stock().bookValue(frame, mar31, 0), expected);
        QCOMPARE(p.stock().onHand(frame, mar31, 0, 0), qint64(4000));
        QCOMPARE(p.ledgerBalance(wip), qint64(0));
        QCOMPARE(p.subledgerProblem(), QString());
        QCOMPARE(p.production().complete(started.id, mar20, 1000, false, QString(), QDate()).error,
                 QStringLiteral("Поръчката не съществува или е приключена."));
    }

    // Steel at the average: 10 at 10,00 on 02.03 and 10 at 20,00 on 10.03,
    // 5 sold on 20.03 at 15,00 for 75,00. An order of 21.03 for 2 frames of
    // 1 steel each takes 2 at 15,00: 30,00, and the frames, first in, first
    // out, are 15,00 each. An order's steel issued on 05.03 is refused and
    // writes nothing. 13 at 15,00 stay.
    void productionAfterASaleAtTheAverage()
    {
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"), QStringLiteral("fifo"));
        p.purchase(mar2, steel, 10, 1000);
        p.purchase(mar10, steel, 10, 2000);
        const qint64 sold = p.sale(mar20, steel, 5);
        QCOMPARE(p.toSales(sold, QStringLiteral("304")), qint64(7500));
        const qint64 recipe = p.recipe(frame, 1000, {{steel, 1000}}, 0);
        const QDate mar21(2026, 3, 21);
        const qint64 order = p.production().start(recipe, mar21, 2000, 1, wip, {}).id;
        const IdResult issued = p.production().issueMaterials(order, mar21, {});
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        const IdResult made = p.production().complete(order, mar21, 2000, true, QString(), QDate());
        QVERIFY2(made.ok(), qPrintable(made.error));
        QCOMPARE(p.production().order(order)->output.cents, qint64(3000));
        QCOMPARE(p.toSales(sold, QStringLiteral("304")), qint64(7500));
        QCOMPARE(p.toSales(p.sale(QDate(2026, 3, 25), frame, 1), QStringLiteral("303")), qint64(1500));

        const qint64 early = p.production().start(recipe, mar5, 1000, 1, wip, {}).id;
        QVERIFY(early > 0);
        const qint64 moves = p.count(QStringLiteral("stock_moves"));
        const qint64 entries = p.count(QStringLiteral("entries"));
        const IdResult refused = p.production().issueMaterials(early, mar5, {});
        QVERIFY(!refused.ok());
        QCOMPARE(p.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(p.count(QStringLiteral("entries")), entries);
        QCOMPARE(p.stock().bookValue(steel, mar31, 0), qint64(19500));
        QCOMPARE(p.ledgerBalance(QStringLiteral("304")), qint64(19500));
        QCOMPARE(p.ledgerBalance(QStringLiteral("303")), qint64(1500));
        QCOMPARE(p.subledgerProblem(), QString());
    }

    // 10 frames made for 100,00 and 4 of them sold for 40,00 before 50,00
    // more is charged. Finishing spreads the 50,00 over the frames the
    // order made: the 6 still held take 30,00 and the share of the 4 sold,
    // 20,00, goes to their cost on 702, whatever the valuation.
    void finishingAfterPartOfTheProductSold_data()
    {
        QTest::addColumn<QString>("valuation");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("average") << "average";
    }

    void finishingAfterPartOfTheProductSold()
    {
        QFETCH(QString, valuation);
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"), valuation);
        p.purchase(mar2, steel, 10, 1000);
        const qint64 order = p.production().start(p.recipe(frame, 1000, {{steel, 1000}}, 0), mar10, 10000, 1, wip, {}).id;
        QVERIFY(p.production().issueMaterials(order, mar10, {}).ok());
        QVERIFY(p.production().complete(order, mar10, 10000, false, QString(), QDate()).ok());
        p.sale(mar12, frame, 4);
        QVERIFY(p.production().chargeCost(order, mar20, QStringLiteral("Труд"), Money{5000}, QStringLiteral("604")).ok());
        const IdResult finished = p.production().complete(order, mar20, 0, true, QString(), QDate());
        QVERIFY2(finished.ok(), qPrintable(finished.error));

        QCOMPARE(p.toSales(finished.id, QStringLiteral("303")), qint64(2000));
        QCOMPARE(p.stock().bookValue(frame, mar31, 0), qint64(9000));
        QCOMPARE(p.ledgerBalance(wip), qint64(0));
        QCOMPARE(p.subledgerProblem(), QString());
    }

    // Freight onto steel that went into an order: while the order is open
    // the order takes it as a cost, so that the product carries it; once
    // the order is finished nothing can carry it there and the spread is
    // refused.
    void landedCostOntoMaterialsOfAnOrder_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::newRow("open order") << false;
        QTest::newRow("finished order") << true;
    }

    void landedCostOntoMaterialsOfAnOrder()
    {
        QFETCH(bool, finished);
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"), QStringLiteral("304"), QStringLiteral("fifo"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"));
        const qint64 delivery = p.purchase(mar2, steel, 10, 1000);
        const qint64 order = p.production().start(p.recipe(frame, 1000, {{steel, 1000}}, 0), mar10, 4000, 1, wip, {}).id;
        QVERIFY(p.production().issueMaterials(order, mar10, {}).ok());
        if (finished)
            QVERIFY(p.production().complete(order, mar10, 4000, true, QString(), QDate()).ok());
        const qint64 freight = loadLedger(*p.db, QStringLiteral("2026-03-12 МО 304/401 20,00")).first();
        const IdResult spread = Warehousing(*p.db, worker).spreadCosts(freight, delivery, true);
        if (finished) {
            QCOMPARE(spread.error, QStringLiteral("Част от стоките по ФП F-1 е вложена в приключената производствена "
                                                  "поръчка ПП-2026-0001: разходите по доставката не могат да стигнат "
                                                  "до нея."));
            QCOMPARE(p.count(QStringLiteral("stock_adjustments")), qint64(0));
            return;
        }
        QVERIFY2(spread.ok(), qPrintable(spread.error));
        // 4 of the 10 went into the order: 8,00 of the freight.
        const ProductionOrder o = *p.production().order(order);
        QCOMPARE(o.costs.cents, qint64(800));
        QCOMPARE(o.wip().cents, p.ledgerBalance(wip));
        QCOMPARE(p.stock().bookValue(steel, mar31, 0), qint64(6000 + 1200));
        QVERIFY(p.production().complete(order, mar20, 4000, true, QString(), QDate()).ok());
        QCOMPARE(p.stock().bookValue(frame, mar31, 0), qint64(4800));
        QCOMPARE(p.ledgerBalance(wip), qint64(0));
        QCOMPARE(p.subledgerProblem(), QString());
    }

    // Freight of 20,00 spread onto steel before 4 of the 10 went into an
    // order, and then reversed: the order and work in progress give back
    // the 8,00 the materials took, and the 6 held are at 60,00 again; the
    // materials reversed too come back at 40,00. Once the order is finished
    // its product carries the freight and the reversal is refused.
    void reversedFreightOfMaterialsOfAnOrder_data() { landedCostOntoMaterialsOfAnOrder_data(); }

    void reversedFreightOfMaterialsOfAnOrder()
    {
        QFETCH(bool, finished);
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"), QStringLiteral("304"), QStringLiteral("fifo"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"));
        const qint64 delivery = p.purchase(mar2, steel, 10, 1000);
        const qint64 freight = loadLedger(*p.db, QStringLiteral("2026-03-05 МО 304/401 20,00")).first();
        QVERIFY(Warehousing(*p.db, worker).spreadCosts(freight, delivery, true).ok());
        const qint64 order = p.production().start(p.recipe(frame, 1000, {{steel, 1000}}, 0), mar10, 4000, 1, wip, {}).id;
        const IdResult issued = p.production().issueMaterials(order, mar10, {});
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(p.production().order(order)->wip().cents, qint64(4800));
        if (finished)
            QVERIFY(p.production().complete(order, mar10, 4000, true, QString(), QDate()).ok());
        const qint64 moves = p.count(QStringLiteral("stock_adjustments"));

        QString error;
        const qint64 reversed = p.storno(freight, mar20, &error);
        if (finished) {
            QCOMPARE(error, QStringLiteral("Част от стоките, чиято стойност променя МО %1, е вложена в приключената "
                                           "производствена поръчка ПП-2026-0001: сторното не може да стигне до нея.")
                                .arg(p.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {freight})
                                         .toString()));
            QCOMPARE(p.count(QStringLiteral("stock_adjustments")), moves);
            return;
        }
        QVERIFY2(reversed, qPrintable(error));
        const ProductionOrder o = *p.production().order(order);
        QCOMPARE(o.wip().cents, qint64(4000));
        QCOMPARE(o.wip().cents, p.ledgerBalance(wip));
        QCOMPARE(p.stock().bookValue(steel, mar31, 0), qint64(6000));
        QCOMPARE(p.subledgerProblem(), QString());
        // The materials reversed leave the order empty and the steel whole
        // at its cost; issued again they cost 40,00.
        QVERIFY2(p.storno(issued.id, mar20, &error), qPrintable(error));
        QCOMPARE(p.production().order(order)->wip().cents, qint64(0));
        QCOMPARE(p.ledgerBalance(wip), qint64(0));
        QCOMPARE(p.stock().bookValue(steel, mar31, 0), qint64(10000));
        QVERIFY(p.production().issueMaterials(order, mar20, {}).ok());
        QVERIFY(p.production().complete(order, mar20, 4000, true, QString(), QDate()).ok());
        QCOMPARE(p.stock().bookValue(frame, mar31, 0), qint64(4000));
        QCOMPARE(p.ledgerBalance(wip), qint64(0));
        QCOMPARE(p.subledgerProblem(), QString());
    }

    // A material issue reversed before completion is out of the order as it
    // is out of the ledger: the product takes only what still stands.
    void reversedIssueLeftOut()
    {
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"));
        const qint64 paint = p.item(QStringLiteral("Боя"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"));
        p.purchase(mar2, steel, 10, 1000);
        p.purchase(mar2, paint, 10, 300);
        const qint64 recipe = p.recipe(frame, 1000, {{steel, 1000}, {paint, 1000}}, 500);
        const qint64 order = p.production().start(recipe, mar10, 2000, 1, wip, QString()).id;
        QVERIFY(order > 0);
        const IdResult steelIssue = p.production().issueMaterials(order, mar10, {{steel, 2000}});
        const IdResult paintIssue = p.production().issueMaterials(order, mar10, {{paint, 2000}});
        QVERIFY2(steelIssue.ok() && paintIssue.ok(), qPrintable(steelIssue.error + paintIssue.error));
        QString error;
        QVERIFY2(p.storno(paintIssue.id, mar12, &error), qPrintable(error));

        const ProductionOrder before = *p.production().order(order);
        QCOMPARE(before.materials.cents, qint64(2000));
        QCOMPARE(before.wip().cents, p.ledgerBalance(wip));
        const QList<OrderMaterial> materials = p.production().materials(order);
        QCOMPARE(materials.size(), 2);
        QCOMPARE(materials.at(0).itemName, QStringLiteral("Боя"));
        QCOMPARE(materials.at(0).issuedQty, qint64(0));

        QVERIFY(p.production().complete(order, mar20, 2000, true, QString(), QDate()).ok());
        QCOMPARE(p.production().order(order)->output.cents, qint64(2000));
        QCOMPARE(p.stock().bookValue(frame, mar31, 0), qint64(2000));
        QCOMPARE(p.stock().onHand(paint, mar31, 0, 0), qint64(10000));
        QCOMPARE(p.ledgerBalance(wip), qint64(0));
        QCOMPARE(p.subledgerProblem(), QString());
    }

    void stornoThatWouldBreakWorkInProgress_data()
    {
        QTest::addColumn<bool>("finish");
        QTest::addColumn<QString>("error");
        QTest::newRow("order finished") << true
                                        << "Документът е по приключена производствена поръчка ПП-2026-0001 и не се "
                                           "сторнира: разходите ѝ вече са в готовата продукция. Сторнирайте първо "
                                           "СР 2: така поръчката се отваря отново.";
        QTest::newRow("output took the cost") << false
                                              << "Сторното би оставило отрицателно незавършено производство по поръчка "
                                                 "ПП-2026-0001: готовата продукция вече е поела тези разходи.";
    }

    // A material the product already took cannot leave the order again by
    // a storno: the work-in-progress account would go below zero.
    void stornoThatWouldBreakWorkInProgress()
    {
        QFETCH(bool, finish);
        QFETCH(QString, error);
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"));
        p.purchase(mar2, steel, 10, 1000);
        const qint64 order = p.production().start(p.recipe(frame, 1000, {{steel, 1000}}, 0), mar10, 2000, 1, wip, {}).id;
        const IdResult issued = p.production().issueMaterials(order, mar10, {});
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QVERIFY(p.production().complete(order, mar12, 2000, finish, QString(), QDate()).ok());
        const qint64 documents = p.count(QStringLiteral("documents"));
        QString refusal;
        QCOMPARE(p.storno(issued.id, mar20, &refusal), qint64(0));
        QCOMPARE(refusal, error);
        QCOMPARE(p.count(QStringLiteral("documents")), documents);
        QCOMPARE(p.ledgerBalance(wip), qint64(0));
    }

    // Materials of 40,00 and 30,00 and labour of 50,00; the order is
    // finished with 90 units (303/308 120,00) where 95 were made. While the
    // units are held, the output's storno puts the 120,00 back on 308 and
    // opens the order, which is finished again with 95: 303 holds 120,00 for
    // 95 units and 308 nothing. Once units are sold the storno is refused
    // with the sale named.
    void finishedOrderCorrected_data()
    {
        QTest::addColumn<bool>("soldFirst");
        QTest::newRow("units held") << false;
        QTest::newRow("units sold since") << true;
    }

    void finishedOrderCorrected()
    {
        QFETCH(bool, soldFirst);
        Plant p;
        ensureAccount(*p.db, QStringLiteral("308"));
        const qint64 steel = p.item(QStringLiteral("Стомана"));
        const qint64 paint = p.item(QStringLiteral("Боя"));
        const qint64 chair = p.item(QStringLiteral("Стол"), QStringLiteral("303"));
        p.purchase(mar2, steel, 10, 400);
        p.purchase(mar2, paint, 10, 300);
        const qint64 order =
            p.production().start(p.recipe(chair, 90000, {{steel, 10000}, {paint, 10000}}, 0), mar10, 90000, 1,
                                 QStringLiteral("308"), {})
                .id;
        QVERIFY(order);
        QVERIFY(p.production().issueMaterials(order, mar10, {}).ok());
        QVERIFY(p.production()
                    .chargeCost(order, mar12, QStringLiteral("Труд"), Money{5000}, QStringLiteral("604"))
                    .ok());
        const IdResult ninety = p.production().complete(order, mar12, 90000, true, QString(), QDate());
        QVERIFY2(ninety.ok(), qPrintable(ninety.error));
        QCOMPARE(p.ledgerBalance(QStringLiteral("303")), qint64(12000));
        QVERIFY(p.production().order(order)->done);

        QString refusal;
        if (soldFirst) {
            const qint64 sold = p.sale(mar20, chair, 30);
            const QString sale = DocumentRepository(*p.db).load(sold)->reference();
            QCOMPARE(p.storno(ninety.id, mar20, &refusal), qint64(0));
            QVERIFY2(refusal.contains(sale) && refusal.contains(QStringLiteral("сторнирайте първо")),
                     qPrintable(refusal));
            QVERIFY(p.production().order(order)->done);
            QCOMPARE(p.ledgerBalance(QStringLiteral("308")), qint64(0));
            return;
        }
        QVERIFY2(p.storno(ninety.id, mar20, &refusal), qPrintable(refusal));
        const ProductionOrder reopened = *p.production().order(order);
        QVERIFY(!reopened.done);
        QCOMPARE(reopened.producedQty, qint64(0));
        QCOMPARE(p.ledgerBalance(QStringLiteral("308")), qint64(12000));
        QCOMPARE(p.ledgerBalance(QStringLiteral("303")), qint64(0));

        const IdResult ninetyFive = p.production().complete(order, mar20, 95000, true, QString(), QDate());
        QVERIFY2(ninetyFive.ok(), qPrintable(ninetyFive.error));
        QCOMPARE(p.ledgerBalance(QStringLiteral("303")), qint64(12000));
        QCOMPARE(p.ledgerBalance(QStringLiteral("308")), qint64(0));
        QCOMPARE(p.stock().onHand(chair, mar31, 0, 0), qint64(95000));
        QCOMPARE(p.stock().bookValue(chair, mar31, 0), qint64(12000));
        QCOMPARE(p.production().order(order)->producedQty, qint64(95000));
        QCOMPARE(p.subledgerProblem(), QString());
    }

    // A serial number names one piece: it comes in alone and only once.
    void serialCompletesOneUnit()
    {
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"));
        const qint64 engine = p.item(QStringLiteral("Двигател"), QStringLiteral("303"), QStringLiteral("average"),
                                     QStringLiteral("serial"));
        p.purchase(mar2, steel, 10, 1000);
        const qint64 order = p.production().start(p.recipe(engine, 1000, {{steel, 1000}}, 0), mar10, 3000, 1, wip, {}).id;
        QVERIFY(p.production().issueMaterials(order, mar10, {}).ok());
        const QString one = QStringLiteral("Продукт със сериен номер се заприходява по една бройка: въведете "
                                           "количество 1 и серийния номер.");
        QCOMPARE(p.production().complete(order, mar12, 2000, false, QStringLiteral("SN-1"), QDate()).error, one);
        QCOMPARE(p.production().complete(order, mar12, 1000, false, QString(), QDate()).error,
                 QStringLiteral("Продуктът се води по партиди: въведете партидата."));
        QVERIFY(p.production().complete(order, mar12, 1000, false, QStringLiteral("SN-1"), QDate()).ok());
        QCOMPARE(p.production().complete(order, mar12, 1000, false, QStringLiteral(" SN-1 "), QDate()).error,
                 QStringLiteral("Серийният номер SN-1 на Двигател вече е заведен."));
        QVERIFY(p.production().complete(order, mar12, 1000, false, QStringLiteral("SN-2"), QDate()).ok());
        QCOMPARE(p.stock().onHand(engine, mar31, 0, 0), qint64(2000));
        QCOMPARE(p.production().order(order)->output.cents, qint64(2000));
        QCOMPARE(p.subledgerProblem(), QString());
    }

    // Partial completions take their share of the plan, above the plan no
    // more than the whole, and finishing with 0 moves the rest as value.
    void sharesOfTheCostGathered()
    {
        Plant p;
        const qint64 steel = p.item(QStringLiteral("Стомана"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"));
        p.purchase(mar2, steel, 100, 600);
        const qint64 order = p.production().start(p.recipe(frame, 1000, {{steel, 1000}}, 0), mar10, 100000, 1, wip, {}).id;
        QVERIFY(p.production().issueMaterials(order, mar10, {}).ok());
        QVERIFY(p.production().chargeCost(order, mar10, QStringLiteral("Труд"), Money{15000}, QStringLiteral("604")).ok());
        QVERIFY(p.production().complete(order, mar12, 40000, false, QString(), QDate()).ok());
        QCOMPARE(p.production().order(order)->output.cents, qint64(30000));
        QVERIFY(p.production().complete(order, mar12, 70000, false, QString(), QDate()).ok());
        QCOMPARE(p.production().order(order)->output.cents, qint64(75000));
        QVERIFY(p.production().chargeCost(order, mar20, QStringLiteral("Ток"), Money{5000}, QStringLiteral("604")).ok());
        QVERIFY(p.production().complete(order, mar20, 0, true, QString(), QDate()).ok());
        const ProductionOrder o = *p.production().order(order);
        QCOMPARE(o.actualPerUnit().cents, qint64(727));
        QCOMPARE(o.wip().cents, qint64(0));
        QCOMPARE(p.ledgerBalance(wip), qint64(0));
        QCOMPARE(p.stock().bookValue(frame, mar31, 0), qint64(80000));
        QCOMPARE(p.subledgerProblem(), QString());
    }

    // 40 units taken in from an order of 100 for which 40 kg of 100 were
    // issued carry all that was gathered: no material went into the other
    // 60. With all 100 kg issued they carry 40 % of it and the rest waits.
    void partialOutputByTheMaterialsIssued_data()
    {
        QTest::addColumn<qint64>("issuedKg");
        QTest::addColumn<qint64>("output");
        QTest::addColumn<qint64>("left");
        QTest::newRow("40 kg issued") << qint64(40) << qint64(4800) << qint64(0);
        QTest::newRow("all 100 kg issued") << qint64(100) << qint64(3600) << qint64(5400);
    }

    void partialOutputByTheMaterialsIssued()
    {
        QFETCH(qint64, issuedKg);
        QFETCH(qint64, output);
        QFETCH(qint64, left);
        Plant p;
        ensureAccount(*p.db, QStringLiteral("302"));
        const qint64 flour = p.item(QStringLiteral("М1"), QStringLiteral("302"));
        const qint64 bread = p.item(QStringLiteral("П1"), QStringLiteral("303"));
        const QDate apr1(2026, 4, 1);
        p.purchase(mar2, flour, 100, 70);
        const qint64 order = p.production().start(p.recipe(bread, 10000, {{flour, 10000}}, 0), apr1, 100000, 1, wip, {}).id;
        QVERIFY(order > 0);
        QVERIFY(p.production().issueMaterials(order, QDate(2026, 4, 2), {{flour, issuedKg * 1000}}).ok());
        QVERIFY(p.production()
                    .chargeCost(order, QDate(2026, 4, 20), QStringLiteral("Труд"), Money{2000}, QStringLiteral("604"))
                    .ok());
        const IdResult taken = p.production().complete(order, QDate(2026, 4, 30), 40000, false, QString(), QDate());
        QVERIFY2(taken.ok(), qPrintable(taken.error));
        QCOMPARE(p.production().order(order)->output.cents, output);
        QCOMPARE(p.stock().bookValue(bread, QDate(2026, 4, 30), 0), output);
        QCOMPARE(p.ledgerBalance(wip, QDate(2026, 4, 30)), left);
    }

    // Flour 100 kg at 0,50 and boxes 100 at 0,20 on 302; 10 loaves take
    // 20 kg and 10 boxes; an order of 50 on 01.04, 60 kg and 50 boxes
    // issued on 02.04, 20 loaves taken in on 30.04 with the order still
    // open. The loaves carry their own 40 kg (20,00) and 20 boxes (4,00),
    // 24,00; 306 keeps 20 kg and 30 boxes, 16,00: the boxes for loaves not
    // begun stay with the flour that waits for them. 302 holds the 40 kg and
    // 50 boxes left, 30,00.
    void partialOutputByEachMaterialsNorm()
    {
        Plant p;
        ensureAccount(*p.db, QStringLiteral("302"));
        const qint64 flour = p.item(QStringLiteral("Брашно"), QStringLiteral("302"));
        const qint64 boxes = p.item(QStringLiteral("Кутии"), QStringLiteral("302"));
        const qint64 bread = p.item(QStringLiteral("Хляб"), QStringLiteral("303"));
        p.purchase(mar2, flour, 100, 50);
        p.purchase(mar2, boxes, 100, 20);
        const qint64 order = p.production()
                                 .start(p.recipe(bread, 10000, {{flour, 20000}, {boxes, 10000}}, 0), QDate(2026, 4, 1),
                                        50000, 1, wip, {})
                                 .id;
        QVERIFY(order > 0);
        QVERIFY(p.production().issueMaterials(order, QDate(2026, 4, 2), {{flour, 60000}, {boxes, 50000}}).ok());
        const QDate apr30(2026, 4, 30);
        const IdResult taken = p.production().complete(order, apr30, 20000, false, QString(), QDate());
        QVERIFY2(taken.ok(), qPrintable(taken.error));
        QCOMPARE(p.production().order(order)->output.cents, qint64(2400));
        QCOMPARE(p.stock().bookValue(bread, apr30, 0), qint64(2400));
        QCOMPARE(p.ledgerBalance(QStringLiteral("303"), apr30), qint64(2400));
        QCOMPARE(p.ledgerBalance(wip, apr30), qint64(1600));
        QCOMPARE(p.ledgerBalance(QStringLiteral("302"), apr30), qint64(2000 + 1000));
    }

    // Flour first in, first out: 10 at 0,50 on 02.03, and on 20.03 either
    // 10 more at 0,70 or 8 sold, both entered. Materials issued on 10.03
    // are held to what a sale of that day is, and a refusal writes nothing.
    // Before the delivery, 15 would take flour not yet delivered; 10 take
    // the 02.03 flour, 5,00, and 7,00 stay. Before the sale, 5 find the 10
    // of their day but would leave the sale 3 short; 2 take 1,00 and
    // nothing stays.
    void materialsIssuedBeforeALaterMove_data()
    {
        QTest::addColumn<bool>("laterSale");
        QTest::addColumn<qint64>("tooMuch"); // thousandths
        QTest::addColumn<QString>("why");
        QTest::addColumn<qint64>("taken");
        QTest::addColumn<qint64>("materials"); // cents
        QTest::addColumn<qint64>("left");      // on 302 and in the flour, 31.03
        QTest::newRow("a later delivery") << false << qint64(15000)
                                          << QStringLiteral("Наличност на Брашно към 10.03.2026: 10 бр, а се изписват 15. Заприходете стоката.")
                                          << qint64(10000) << qint64(500) << qint64(700);
        QTest::newRow("a later sale") << true << qint64(5000)
                                      << QStringLiteral("към 20.03.2026 ще липсват 3 бр, изписани по-късно")
                                      << qint64(2000) << qint64(100) << qint64(0);
    }

    void materialsIssuedBeforeALaterMove()
    {
        QFETCH(bool, laterSale);
        QFETCH(qint64, tooMuch);
        QFETCH(QString, why);
        QFETCH(qint64, taken);
        QFETCH(qint64, materials);
        QFETCH(qint64, left);
        Plant p;
        ensureAccount(*p.db, QStringLiteral("302"));
        const qint64 flour = p.item(QStringLiteral("Брашно"), QStringLiteral("302"), QStringLiteral("fifo"));
        const qint64 bread = p.item(QStringLiteral("Хляб"), QStringLiteral("303"));
        p.purchase(mar2, flour, 10, 50);
        if (laterSale)
            p.sale(mar20, flour, 8);
        else
            p.purchase(mar20, flour, 10, 70);
        const qint64 recipe = p.recipe(bread, 1000, {{flour, 1000}}, 0);
        const qint64 order = p.production().start(recipe, mar10, 10000, 1, wip, {}).id;
        const qint64 moves = p.db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves")).toLongLong();
        const IdResult refused = p.production().issueMaterials(order, mar10, {{flour, tooMuch}});
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains(why), qPrintable(refused.error));
        QCOMPARE(p.db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves")).toLongLong(), moves);
        const IdResult issued = p.production().issueMaterials(order, mar10, {{flour, taken}});
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(p.production().order(order)->materials.cents, materials);
        QCOMPARE(p.ledgerBalance(QStringLiteral("302"), mar31), left);
        QCOMPARE(p.stock().bookValue(flour, mar31, 0), left);
    }

    // Flour 100 kg at 0,50 on 302 (05.03); a loaf takes 2 kg; an order of
    // 10 loaves, 20 kg issued, 10 loaves taken in and the order finished on
    // 30.03. On 05.04 the supplier's credit note takes 10 % off the flour
    // (5,00 + 1,00 VAT). It posts in April (ЗДДС, чл. 78 и 115): the 80 kg
    // held take 4,00, 302 and the stock are 36,00; the 20 kg are in the 10
    // loaves, which take 1,00, 303 and the stock are 9,00; 401 is 54,00 and
    // April's purchase ledger takes the note, the credit 1,00 less. Had 4
    // loaves been sold, their 0,40 would go to the cost of the sale.
    void creditNoteOnMaterialsOfAFinishedOrder_data()
    {
        QTest::addColumn<qint64>("sold");
        QTest::addColumn<qint64>("loaves");   // 303 after the note
        QTest::addColumn<qint64>("toSales"); // off the cost of the sale
        QTest::newRow("all loaves held") << qint64(0) << qint64(900) << qint64(0);
        QTest::newRow("4 loaves sold") << qint64(4) << qint64(540) << qint64(40);
    }

    void creditNoteOnMaterialsOfAFinishedOrder()
    {
        QFETCH(qint64, sold);
        QFETCH(qint64, loaves);
        QFETCH(qint64, toSales);
        Plant p;
        ensureAccount(*p.db, QStringLiteral("302"));
        const qint64 flour = p.item(QStringLiteral("Брашно"), QStringLiteral("302"));
        const qint64 bread = p.item(QStringLiteral("Хляб"), QStringLiteral("303"));
        const qint64 bought = p.purchase(mar5, flour, 100, 50);
        const qint64 order = p.production().start(p.recipe(bread, 1000, {{flour, 2000}}, 0), mar10, 10000, 1, wip, {}).id;
        QVERIFY(p.production().issueMaterials(order, mar10, {}).ok());
        const QDate mar30(2026, 3, 30);
        QVERIFY(p.production().complete(order, mar30, 10000, true, QString(), QDate()).ok());
        const qint64 sale = sold > 0 ? p.sale(mar31, bread, sold) : 0;
        const QDate apr5(2026, 4, 5);
        const IdResult note = p.service(worker).supplierNoteLines(
            true, bought, QStringLiteral("0000000301"), apr5, {itemLine(QStringLiteral("Отстъпка 10 %"), Decimal::scale,
                                                                        5 * Decimal::scale)},
            QStringLiteral("Отстъпка"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(p.ledgerBalance(QStringLiteral("302"), apr5), qint64(3600));
        QCOMPARE(p.stock().bookValue(flour, apr5, 0), qint64(3600));
        QCOMPARE(p.ledgerBalance(QStringLiteral("303"), apr5), loaves);
        QCOMPARE(p.stock().bookValue(bread, apr5, 0), loaves);
        QCOMPARE(p.ledgerBalance(wip, apr5), qint64(0));
        QCOMPARE(-p.ledgerBalance(QStringLiteral("401"), apr5), qint64(5400));
        if (sale)
            QCOMPARE(-p.toSales(note.id, QStringLiteral("302")), toSales);
        const VatLedger april = VatService(*p.db).purchaseLedger(2026, 4);
        QCOMPARE(april.rows.size(), 1);
        QCOMPARE(april.rows.first().documentId, note.id);
        QCOMPARE(april.rows.first().columns.value(10).cents, qint64(-500));
        QCOMPARE(april.rows.first().columns.value(11).cents, qint64(-100));
        // Reversed, the note puts the 5,00 back where it came from, and
        // posted again takes it off once more.
        const qint64 storno = p.storno(note.id, apr5);
        QVERIFY(storno);
        QCOMPARE(p.ledgerBalance(QStringLiteral("302"), apr5), qint64(4000));
        QCOMPARE(p.stock().bookValue(bread, apr5, 0), loaves + loaves / 9);
        QCOMPARE(p.ledgerBalance(QStringLiteral("303"), apr5), loaves + loaves / 9);
        QCOMPARE(-p.ledgerBalance(QStringLiteral("401"), apr5), qint64(6000));
        const IdResult again = p.service(worker).supplierNoteLines(
            true, bought, QStringLiteral("0000000302"), apr5, {itemLine(QStringLiteral("Отстъпка 10 %"), Decimal::scale,
                                                                        5 * Decimal::scale)},
            QStringLiteral("Отстъпка"));
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(p.ledgerBalance(QStringLiteral("303"), apr5), loaves);
        // The next loaf sold leaves at 0,90.
        const qint64 next = p.sale(apr5, bread, 1);
        QCOMPARE(p.db->scalar(QStringLiteral("SELECT SUM(amount_cents) FROM entries WHERE document_id = ? "
                                             "AND credit_code = '303'"),
                              {next})
                     .toLongLong(),
                 qint64(90));
    }

    // A supplier's 10 % rebate on flour, after four of the ten loaves baked
    // from it were sold through 701: the 0,40 of the loaves sold makes the
    // materials consumed cheaper, the 0,60 of those held lowers the
    // product, and no part of it is a sale, whichever way a negative
    // amount is booked.
    void rebateOnSoldProductsIsNoRevenue_data()
    {
        QTest::addColumn<QString>("stornoReverse");
        QTest::newRow("red amounts") << QStringLiteral("0");
        QTest::newRow("reverse entries") << QStringLiteral("1");
    }

    void rebateOnSoldProductsIsNoRevenue()
    {
        QFETCH(QString, stornoReverse);
        Plant p;
        p.db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('storno_reverse', ?)"),
                   {stornoReverse});
        for (const char *code : {"302", "701"})
            ensureAccount(*p.db, QString::fromLatin1(code));
        const qint64 flour = p.item(QStringLiteral("Брашно"), QStringLiteral("302"));
        const qint64 bread = p.item(QStringLiteral("Хляб"), QStringLiteral("303"));
        const qint64 bought = p.purchase(mar5, flour, 100, 50);
        const qint64 order = p.production().start(p.recipe(bread, 1000, {{flour, 2000}}, 0), mar10, 10000, 1, wip, {}).id;
        QVERIFY(p.production().issueMaterials(order, mar10, {}).ok());
        QVERIFY(p.production().complete(order, QDate(2026, 3, 30), 10000, true, QString(), QDate()).ok());
        DocumentInput sale;
        sale.typeCode = QStringLiteral("ФА");
        sale.date = mar31;
        sale.partnerId = p.vatClient();
        sale.docLines.append(itemLine(QString(), 4 * Decimal::scale, 50 * Decimal::scale, bread));
        sale.docLines.last().accountCode = QStringLiteral("701");
        const IdResult sold = p.service(worker).save(sale, true);
        QVERIFY2(sold.ok(), qPrintable(sold.error));
        const IdResult note = p.service(worker).supplierNoteLines(
            true, bought, QStringLiteral("0000000301"), QDate(2026, 4, 5),
            {itemLine(QStringLiteral("Отстъпка 10 %"), Decimal::scale, 5 * Decimal::scale)}, QStringLiteral("Отстъпка"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(p.ledgerBalance(QStringLiteral("303"), QDate(2026, 4, 5)), qint64(540));

        const StatementForms forms(*p.db, worker);
        const FormStatement year = forms.incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(year.amount(QStringLiteral("15110")), Money{20000});
        QCOMPARE(year.amount(QStringLiteral("10210")), Money{900});
        QCOMPARE(year.amount(QStringLiteral("15200")), Money{540});
        QCOMPARE(StatementForms::netResult(year, false), Money{19640});
        // April alone: no sale, 1,00 less materials, 0,60 less product.
        const FormStatement april = forms.incomeStatement({QDate(2026, 4, 1), QDate(2026, 4, 30)});
        QCOMPARE(april.amount(QStringLiteral("15110")), Money{});
        QCOMPARE(april.amount(QStringLiteral("10210")), Money{-100});
        QCOMPARE(april.amount(QStringLiteral("10100")), Money{60});
        QCOMPARE(StatementForms::netResult(april, false), Money{40});
    }

    // The statement is by nature whichever account holds the work in
    // progress: 12 steel (10 at 10,00, 2 at 12,00) and 8 paint at 3,00 go
    // into 4 frames, 20,00 of the 60,00 of wages is charged to the order,
    // 2 frames are taken in at 84,00 and 1 is sold for 50,00. Materials
    // consumed 148,00, wages 60,00 whole, products and work in progress up
    // by 168,00 − 42,00 = 126,00: a loss of 32,00 (ЗСч, приложение 3).
    void incomeStatementByNatureOnAnyWorkInProgressAccount_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("306") << QStringLiteral("306");
        QTest::newRow("308") << QStringLiteral("308");
    }

    void incomeStatementByNatureOnAnyWorkInProgressAccount()
    {
        QFETCH(QString, account);
        Plant p;
        for (const char *code : {"308", "421"})
            ensureAccount(*p.db, QString::fromLatin1(code));
        const qint64 steel = p.item(QStringLiteral("Стомана"), QStringLiteral("304"), QStringLiteral("fifo"));
        const qint64 paint = p.item(QStringLiteral("Боя"));
        const qint64 frame = p.item(QStringLiteral("Рамка"), QStringLiteral("303"));
        p.purchase(mar2, steel, 10, 1000);
        p.purchase(mar2, steel, 10, 1200);
        p.purchase(mar2, paint, 10, 300);
        loadLedger(*p.db, QStringLiteral("2026-03-31 МО 604/421 60,00"));
        const qint64 order =
            p.production().start(p.recipe(frame, 1000, {{steel, 3000}, {paint, 2000}}, 0), mar10, 4000, 1, account, {}).id;
        QVERIFY(p.production().issueMaterials(order, mar10, {}).ok());
        QVERIFY(p.production().chargeCost(order, mar12, QStringLiteral("Труд"), Money{2000}, QStringLiteral("604")).ok());
        QVERIFY(p.production().complete(order, mar20, 2000, false, QString(), QDate()).ok());
        p.sale(mar31, frame, 1);

        const StatementForms forms(*p.db, worker);
        const FormStatement pl = forms.incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl.amount(QStringLiteral("10210")), Money{14800});
        QCOMPARE(pl.amount(QStringLiteral("10310")), Money{6000});
        QCOMPARE(pl.amount(QStringLiteral("15200")), Money{12600});
        QCOMPARE(pl.amount(QStringLiteral("15100")), Money{5000});
        QCOMPARE(StatementForms::netResult(pl, false), Money{-3200});
        const FormStatement bs = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(bs.amount(QStringLiteral("03120")), Money{8400});
        QCOMPARE(bs.amount(QStringLiteral("03131")), Money{4200});
    }

    // Boards are held in the main warehouse, glue mostly in "Склад 2": an
    // order of the main warehouse asking 5 kg of glue where 3 kg are is
    // refused with the warehouse and where the rest is, and each material
    // then leaves the warehouse named for it: 40 boards at 2,00 from the
    // order's, 5 kg of glue at 4,00 from "Склад 2", 100,00 in all. A direct
    // issue short in a warehouse says the same.
    void materialsFromTheirOwnWarehouses()
    {
        Plant p;
        const qint64 board = p.item(QStringLiteral("Дъска"), QStringLiteral("304"), QStringLiteral("fifo"));
        const qint64 glue = p.item(QStringLiteral("Лепило"));
        const qint64 top = p.item(QStringLiteral("Плот"), QStringLiteral("303"));
        Warehouse second;
        second.code = QStringLiteral("С2");
        second.name = QStringLiteral("Склад 2");
        const qint64 w2 = Warehousing(*p.db, worker).saveWarehouse(second).id;
        QVERIFY(w2 > 1);
        p.purchase(mar2, board, 100, 200);
        p.purchase(mar2, glue, 10, 400);
        QVERIFY(Warehousing(*p.db, worker).transfer(QDate(2026, 3, 3), glue, 7000, 1, w2, 0, QString()).ok());
        const qint64 order =
            p.production().start(p.recipe(top, 1000, {{board, 4000}, {glue, 500}}, 0), mar5, 10000, 1, wip, {}).id;

        QCOMPARE(p.production().issueMaterials(order, mar5, {}).error,
                 QStringLiteral("Наличност на Лепило в Основен склад към 05.03.2026: 3 бр, а се изписват 5. Има още "
                                "7 бр в Склад 2: изберете склада на изписването или преместете стоката."));
        QCOMPARE(p.production().issueMaterials(order, mar5, {}, {{glue, 99}}).error, QStringLiteral("Изберете склад."));
        const IdResult issued = p.production().issueMaterials(order, mar5, {}, {{glue, w2}});
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(p.production().order(order)->materials.cents, qint64(40 * 200 + 5 * 400));
        QCOMPARE(p.stock().onHand(board, mar5, 1, 0), qint64(60000));
        QCOMPARE(p.stock().onHand(glue, mar5, 1, 0), qint64(3000));
        QCOMPARE(p.stock().onHand(glue, mar5, w2, 0), qint64(2000));
        QCOMPARE(p.ledgerBalance(wip), qint64(10000));
        QCOMPARE(p.subledgerProblem(), QString());

        StockIssue direct;
        direct.date = mar10;
        direct.itemId = glue;
        direct.qty = 4000;
        direct.account = QStringLiteral("609");
        QCOMPARE(Warehousing(*p.db, worker).issue(direct).error,
                 QStringLiteral("Наличност на Лепило в Основен склад към 10.03.2026: 3 бр, а се изписват 4. Има още "
                                "2 бр в Склад 2: изберете склада на изписването или преместете стоката."));
    }

    // The planned cost: norms with waste, book value of what is on hand,
    // the purchase price of what is not, costs scaled to the quantity.
    void costingWorkedExample()
    {
        Plant p;
        const qint64 a = p.item(QStringLiteral("А"));
        const qint64 b = p.item(QStringLiteral("Б"), QStringLiteral("304"), QStringLiteral("average"), QString(), 1234567);
        const qint64 product = p.item(QStringLiteral("Смес"), QStringLiteral("303"));
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.date = mar2;
        in.partnerId = p.supplier;
        in.number = QStringLiteral("F-A");
        in.docLines.append(itemLine(QString(), 40 * Decimal::scale, 3086250, a)); // 40 kg for 123,45
        QVERIFY(p.service(worker).save(in, true).ok());
        const qint64 id = p.recipe(product, 10000, {{b, 1000}}, 1500);
        QVERIFY(p.production().saveLine(id, a, 2000, Decimal{5 * Decimal::scale}).ok());
        const Recipe r = *p.production().recipe(id);
        const Costing c = p.production().costing(r, 25000, mar31);
        QCOMPARE(c.lines.size(), 2);
        QCOMPARE(c.lines.at(0).qty, qint64(5250));
        QCOMPARE(c.lines.at(0).unitPrice.cents, qint64(309));
        QCOMPARE(c.lines.at(0).value.cents, qint64(1620));
        QVERIFY(!c.lines.at(0).fromPurchasePrice);
        QCOMPARE(c.lines.at(1).unitPrice.cents, qint64(123));
        QCOMPARE(c.lines.at(1).value.cents, qint64(308));
        QVERIFY(c.lines.at(1).fromPurchasePrice);
        QCOMPARE(c.costs.cents, qint64(3750));
        QCOMPARE(c.perUnit().cents, qint64(227));
        QCOMPARE(p.production().costing(r, 0, mar31).perUnit().cents, qint64(0));
    }

    void recipeHeadRules_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("output");
        QTest::addColumn<QString>("error");
        const QString productText = QStringLiteral("Изберете продукта: стока или продукция от номенклатурата.");
        QTest::newRow("service product") << "service" << "" << qint64(1000) << productText;
        QTest::newRow("missing product") << "missing" << "Хляб" << qint64(1000) << productText;
        QTest::newRow("blank name") << "goods" << "   " << qint64(1000) << "Въведете име на рецептата.";
        QTest::newRow("no output") << "goods" << "Хляб" << qint64(0) << "Въведете колко от продукта дава една партида.";
        QTest::newRow("stored") << "goods" << "  Хляб   бял " << qint64(1000) << "";
    }

    // A new recipe is stored active with its name simplified.
    void recipeHeadRules()
    {
        QFETCH(QString, product);
        QFETCH(QString, name);
        QFETCH(qint64, output);
        QFETCH(QString, error);
        Plant p;
        StockItem service;
        service.code = QStringLiteral("S1");
        service.name = QStringLiteral("Услуга");
        service.kind = QStringLiteral("service");
        const qint64 serviceId = p.stock().saveItem(service).id;
        Recipe r;
        r.itemId = product == QLatin1String("service") ? serviceId
                   : product == QLatin1String("missing") ? 999
                                                          : p.item(QStringLiteral("Хляб"), QStringLiteral("303"));
        r.name = name;
        r.outputQty = output;
        r.active = false;
        const IdResult saved = p.production().saveRecipe(r);
        QCOMPARE(saved.error, error);
        if (error.isEmpty()) {
            const Recipe stored = *p.production().recipe(saved.id);
            QCOMPARE(stored.name, QStringLiteral("Хляб бял"));
            QVERIFY(stored.active);
        } else {
            QCOMPARE(p.count(QStringLiteral("recipes")), qint64(0));
        }
    }

    // The WIP account: a posting account outside classes 6 and 7 on which
    // no goods are kept, the product's or any other; the first use maps it
    // to the balance-sheet line once.
    void workInProgressAccount_data()
    {
        const QString chosen = QStringLiteral("Изберете балансова сметка за незавършеното производство (от раздел 3), "
                                              "различна от сметката на продукта.");
        const QString add = QStringLiteral("незавършеното производство се води по своя сметка. Добавете в "
                                           "„Номенклатури › Сметкоплан“ сметка от раздел 3, по която не се водят "
                                           "стоки, например 308 „Незавършено производство“.");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("section 3") << "306" << "";
        QTest::newRow("class 1") << "101" << "";
        QTest::newRow("expense") << "604" << chosen;
        QTest::newRow("product's own") << "303" << chosen;
        QTest::newRow("group") << "3" << chosen; // the section the fixture's accounts sit in
        QTest::newRow("missing") << "399" << chosen;
        QTest::newRow("the material's") << "304" << "По сметка 304 се водят стоки („Стомана“): " + add;
        QTest::newRow("other goods'") << "302" << "По сметка 302 се водят стоки („Боя“): " + add;
    }

    void workInProgressAccount()
    {
        QFETCH(QString, account);
        QFETCH(QString, refusal);
        const bool accepted = refusal.isEmpty();
        Plant p;
        ensureAccount(*p.db, QStringLiteral("302"));
        const qint64 steel = p.item(QStringLiteral("Стомана"));
        p.item(QStringLiteral("Боя"), QStringLiteral("302"));
        const qint64 recipe = p.recipe(p.item(QStringLiteral("Рамка"), QStringLiteral("303")), 1000, {{steel, 1000}}, 0);
        const IdResult first = p.production().start(recipe, mar10, 1000, 1, account, QString());
        QCOMPARE(first.ok(), accepted);
        if (!accepted) {
            QCOMPARE(first.error, refusal);
            QCOMPARE(p.production().wipAccount(), QString());
            return;
        }
        // While the order is open no goods come onto its account.
        StockItem paint = *p.stock().item(p.db->scalar(QStringLiteral("SELECT id FROM stock_items WHERE name = 'Боя'"))
                                              .toLongLong());
        paint.account = account;
        if (account.startsWith(QLatin1Char('3')))
            QCOMPARE(p.stock().saveItem(paint).error,
                     QStringLiteral("По сметка %1 се събира незавършеното производство на ПП-2026-0001: изберете за "
                                    "стоката друга сметка.")
                         .arg(account));
        QVERIFY(p.production().start(recipe, QDate(2027, 1, 5), 1000, 1, account, QString()).ok());
        QCOMPARE(p.production().orders(false).first().orderNo, QStringLiteral("ПП-2027-0001"));
        QCOMPARE(p.production().wipAccount(), account);
        QCOMPARE(p.db->scalar(QStringLiteral("SELECT COUNT(*) FROM form_map WHERE form = 'BS' AND prefix = ? "
                                             "AND line_code = '03120'"),
                              {account})
                     .toLongLong(),
                 qint64(1));
    }
};

} // namespace

BRINMARK_TEST(TestProductionOrders)
#include "tst_production_orders.moc"

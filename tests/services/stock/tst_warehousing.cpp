// The catalogue, warehouses, lots, reservations and stock reports, each
// built on a small company of its own.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "StockDays.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/ledger/PeriodService.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QString storekeeper = QStringLiteral("Иван");

class Store : public DocumentCompany {
public:
    Store()
    {
        ensureAccount(*db, QStringLiteral("302"));
        ensureAccount(*db, QStringLiteral("609"));
        ensureAccount(*db, QStringLiteral("799"));
        PeriodService(*db, storekeeper).ensureYear(2026);
    }

    StockService stock() const { return StockService(*db, storekeeper); }
    Warehousing warehousing() const { return Warehousing(*db, storekeeper); }

    qint64 goods(const QString &name, const QString &tracking = QString())
    {
        StockItem it;
        it.code = QStringLiteral("G%1").arg(++codes);
        it.name = name;
        const qint64 id = stock().saveItem(it).id;
        if (!tracking.isEmpty()) {
            ItemDetails d;
            d.tracking = tracking;
            warehousing().setItemDetails(id, d);
        }
        return id;
    }

    // Goods taken in without value or document, a lot number for tracked ones.
    void bring(qint64 itemId, qint64 qty, const QDate &date, qint64 warehouse = 1, const QString &lot = QString(),
               const QDate &expiry = QDate())
    {
        StockReceipt in;
        in.date = date;
        in.itemId = itemId;
        in.qty = qty;
        in.warehouseId = warehouse;
        in.lotNo = lot;
        in.expiry = expiry;
        const IdResult r = warehousing().takeIn(in);
        if (!r.ok())
            qFatal("bring: %s", qPrintable(r.error));
    }

    qint64 warehouse(const QString &code)
    {
        Warehouse w;
        w.code = code;
        w.name = QStringLiteral("Склад ") + code;
        return warehousing().saveWarehouse(w).id;
    }

    int codes = 0;
};

} // namespace

class TestWarehousing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveItemRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("account");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QString>("error");
        QTest::newRow("no name") << "" << "goods" << "304" << qint64(20000000) << "Въведете код, наименование и мярка.";
        QTest::newRow("odd kind") << "X1" << "Goods" << "304" << qint64(20000000) << "Изберете стока или услуга.";
        QTest::newRow("goods outside section 3") << "X1" << "goods" << "602" << qint64(20000000)
                                                 << "Сметката на стоката е от раздел 3, напр. 304.";
        QTest::newRow("rate above 100 %") << "X1" << "goods" << "304" << qint64(100000001) << "Невалидна ставка на ДДС.";
        QTest::newRow("code taken, blanks around") << " G1 " << "goods" << "304" << qint64(20000000)
                                                   << "Вече има стока или услуга с код G1.";
        QTest::newRow("service anywhere") << "X1" << "service" << "602" << qint64(100000000) << "";
    }

    void saveItemRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, kind);
        QFETCH(QString, account);
        QFETCH(qint64, rate);
        QFETCH(QString, error);
        Store s;
        s.goods(QStringLiteral("Първа"));
        StockItem it;
        it.code = code;
        it.name = code.isEmpty() ? QString() : QStringLiteral("Нова");
        it.kind = kind;
        it.account = account;
        it.vatRate = Decimal{rate};
        const IdResult r = s.stock().saveItem(it);
        QCOMPARE(r.error, error);
        QCOMPARE(s.count(QStringLiteral("stock_items")), qint64(error.isEmpty() ? 2 : 1));
        if (error.isEmpty())
            QCOMPARE(s.stock().item(r.id)->account, QStringLiteral("304"));
    }

    // Goods that were ever moved stay goods; their stock data survive a save.
    void movedGoodsStayGoods()
    {
        Store s;
        const qint64 id = s.goods(QStringLiteral("Лепило"));
        ItemDetails d;
        d.barcode = QStringLiteral("380 001");
        d.minQty = 5000;
        QVERIFY(s.warehousing().setItemDetails(id, d).ok());
        s.bring(id, 1000, mar5);
        StockItem it = *s.stock().item(id);
        it.kind = QStringLiteral("service");
        QCOMPARE(s.stock().saveItem(it).error, QStringLiteral("„Лепило“ има движения в склада и остава стока."));
        it.kind = QStringLiteral("goods");
        it.name = QStringLiteral("Лепило бяло");
        QVERIFY(s.stock().saveItem(it).ok());
        QCOMPARE(s.stock().item(id)->barcode, QStringLiteral("380 001"));
        QCOMPARE(s.stock().item(id)->minQty, qint64(5000));
        d.valuation = QStringLiteral("fifo");
        QCOMPARE(s.warehousing().setItemDetails(id, d).error,
                 QStringLiteral("Стоката има наличност: методът на оценка и воденето по партиди се сменят при нулева "
                                "наличност."));
        QCOMPARE(s.warehousing().itemByCode(QStringLiteral(" 380  001 ")), id);
    }

    void warehouses()
    {
        Store s;
        Warehouse w;
        w.code = QStringLiteral("М 1");
        w.name = QStringLiteral("Магазин");
        QCOMPARE(s.warehousing().saveWarehouse(w).error,
                 QStringLiteral("Въведете код без интервали и наименование на склада."));
        w.code = QStringLiteral("  М1 ");
        w.active = false;
        w.id = s.warehousing().saveWarehouse(w).id;
        QVERIFY(w.id > 1);
        QCOMPARE(s.warehousing().warehouses(true).size(), 2); // created active
        const qint64 item = s.goods(QStringLiteral("Сол"));
        s.bring(item, 2000, mar5, w.id);
        QCOMPARE(s.warehousing().saveWarehouse(w).error,
                 QStringLiteral("В склада има наличности: преместете ги, преди да го спрете."));
        Warehouse main = s.warehousing().warehouses(false).first();
        main.active = false;
        QCOMPARE(s.warehousing().saveWarehouse(main).error, QStringLiteral("Основният склад не се спира."));
    }

    // Reserved goods are not free for an ordinary issue; a reservation that
    // is not there, or freed already, is refused rather than reported freed.
    void reservations()
    {
        Store s;
        const qint64 item = s.goods(QStringLiteral("Цимент"));
        s.bring(item, 10000, mar5);
        const IdResult held = s.warehousing().reserve(item, 1, 8000, QStringLiteral(" Поръчка  7 "), mar10);
        QVERIFY2(held.ok(), qPrintable(held.error));
        QCOMPARE(s.warehousing().reserve(item, 1, 3000, QString(), QDate()).error, QStringLiteral("Свободни са 2 бр."));
        QCOMPARE(s.warehousing().reservations().first().forText, QStringLiteral("Поръчка 7"));
        StockIssue out;
        out.date = mar10;
        out.itemId = item;
        out.qty = 3000;
        out.account = QStringLiteral("609");
        QVERIFY(s.warehousing().issue(out).error.startsWith(QStringLiteral("Свободни са 2 бр от Цимент")));
        QVERIFY(s.warehousing().release(held.id).ok());
        QCOMPARE(s.warehousing().release(held.id).error, QStringLiteral("Резервацията вече е освободена."));
        QCOMPARE(s.warehousing().release(held.id + 100).error, QStringLiteral("Няма такава резервация."));
        QCOMPARE(s.warehousing().reserved(item, 0), qint64(0));
        QVERIFY(s.warehousing().issue(out).ok());
    }

    // Lots leave by expiry; a serial number comes in once, one piece at a time.
    void lotsAndSerials()
    {
        Store s;
        const qint64 milk = s.goods(QStringLiteral("Мляко"), QStringLiteral("lot"));
        s.bring(milk, 2000, mar1, 1, QStringLiteral("A"), QDate(2026, 3, 20));
        s.bring(milk, 5000, mar1, 1, QStringLiteral("B"));
        s.bring(milk, 1000, mar1, 1, QStringLiteral("C"), QDate(2026, 3, 15));
        QStringList order;
        for (const StockLot &lot : s.warehousing().lots(milk, mar31, 0, true))
            order << lot.lotNo;
        QCOMPARE(order, (QStringList{"C", "A", "B"}));
        const QList<StockAlert> alerts = s.warehousing().alerts(QDate(2026, 3, 16), 30);
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts.at(0).kind, QStringLiteral("expired"));
        QCOMPARE(alerts.at(1).kind, QStringLiteral("expiring"));

        StockReceipt in;
        in.date = mar5;
        in.itemId = milk;
        in.qty = 1000;
        QCOMPARE(s.warehousing().takeIn(in).error, QStringLiteral("Въведете партидата или серийния номер."));
        const qint64 phone = s.goods(QStringLiteral("Телефон"), QStringLiteral("serial"));
        in.itemId = phone;
        in.lotNo = QStringLiteral("SN1");
        in.qty = 2000;
        QCOMPARE(s.warehousing().takeIn(in).error, QStringLiteral("Стока със сериен номер се приема по една бройка."));
    }

    // A count books the difference: a shortage out, a surplus in at the
    // average; one that finds the book quantity books nothing.
    void counts()
    {
        Store s;
        const qint64 item = s.goods(QStringLiteral("Пясък"));
        StockReceipt in;
        in.date = mar1;
        in.itemId = item;
        in.qty = 10000;
        in.value = Money{10000};
        in.account = QStringLiteral("799");
        QVERIFY(s.warehousing().takeIn(in).ok());
        const IdResult same = s.warehousing().count(mar2, item, 1, 0, 10000, QStringLiteral("609"), QStringLiteral("799"));
        QVERIFY2(same.ok(), qPrintable(same.error));
        QCOMPARE(same.id, qint64(0));
        QVERIFY(s.warehousing().count(mar5, item, 1, 0, 12000, QStringLiteral("609"), QStringLiteral("799")).ok());
        QCOMPARE(s.stock().bookValue(item, mar5, 0), qint64(12000));
        QVERIFY(s.warehousing().count(mar10, item, 1, 0, 6000, QStringLiteral("609"), QStringLiteral("799"),
                                          ShortageVat::WithinNorms)
                    .ok());
        QCOMPARE(s.stock().onHand(item, mar10, 1, 0), qint64(6000));
        QCOMPARE(s.stock().bookValue(item, mar10, 0), qint64(6000));
    }

    // The card opens with the stock of the day before, a transfer shows as
    // two lines that cancel, and the turnover leaves transfers out.
    void cardAndTurnover()
    {
        Store s;
        const qint64 item = s.goods(QStringLiteral("Вар"));
        const qint64 other = s.warehouse(QStringLiteral("В2"));
        StockReceipt in;
        in.date = QDate(2026, 2, 20);
        in.itemId = item;
        in.qty = 4000;
        in.value = Money{4000};
        in.account = QStringLiteral("799");
        QVERIFY(s.warehousing().takeIn(in).ok());
        QVERIFY(s.warehousing().transfer(mar5, item, 1000, 1, other, 0, QString()).ok());
        const QList<StockCardLine> card = s.warehousing().card(item, mar1, mar31);
        QCOMPARE(card.size(), 3);
        QCOMPARE(card.at(0).balanceQty, qint64(4000));
        QCOMPARE(card.at(1).text, QStringLiteral("Преместване"));
        QCOMPARE(card.at(2).balanceQty, qint64(4000));
        const QList<ItemTurnover> turnover = s.warehousing().turnover(mar1, mar31);
        QCOMPARE(turnover.size(), 1);
        QCOMPARE(turnover.first().openingQty, qint64(4000));
        QCOMPARE(turnover.first().inQty + turnover.first().outQty, qint64(0));
        QCOMPARE(s.warehousing().byWarehouse(mar31).size(), 2);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<QString>("title");
        QTest::newRow("return in") << "return" << qint64(1000) << "Върнато от клиент";
        QTest::newRow("return out") << "return" << qint64(-1000) << "Върнато на доставчик";
        QTest::newRow("issue") << "issue" << qint64(-1000) << "Изписване";
        QTest::newRow("transfer") << "transfer_in" << qint64(1000) << "Преместване";
        QTest::newRow("write-down") << "impairment" << qint64(0) << "Обезценка";
    }

    void titles()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, qty);
        QFETCH(QString, title);
        QCOMPARE(Warehousing::moveTitle(kind, qty), title);
    }
};

} // namespace

BRINMARK_TEST(TestWarehousing)
#include "tst_warehousing.moc"

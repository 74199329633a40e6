// The stock tab's screens on a company of their own.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"
#include "data/Database.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/stock/StockViews.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

namespace {

// Passed to every context below as the period. The views stretch it to the whole month: the count
// sheet is dated 31.03.2026 and the item card opens on 28.02.2026, the day before, so the receipts
// of 5 March fall inside.
const QDate march(2026, 3, 1);

// Goods on 302 and on 304 taken in with their value against 601, so each
// stock account holds exactly its own goods.
class Shop {
public:
    // The database has to be open before the body runs, since goods() and bring() both write
    // through it. Each item must also be saved before its receipt, because bring() needs the id
    // that goods() returns.
    Shop() : db(test::openCompany())
    {
        flour = goods(QStringLiteral("Брашно"), QStringLiteral("302"));
        salt = goods(QStringLiteral("Сол"), QStringLiteral("304"));
        // Quantities are in thousandths and values in cents: 10000 and 5000 are 10 units worth
        // 50,00, so 5,00 each. With the salt's 12,00 the total is 62,00, the figure several tests
        // compare with.
        bring(flour, 10000, 5000);
        bring(salt, 4000, 1200);
    }

    // Saves an item through the real service and returns its id. A refusal ends the whole run with
    // qFatal, as no test could mean anything on half-built stock.
    qint64 goods(const QString &name, const QString &account)
    {
        StockItem it;
        // The first three letters serve as the code: "Брашно" gives "Бра", while "Сол" is its own
        // code, which is why the card's title reads "Сол Сол". New goods here should differ in
        // those letters to keep the codes apart.
        it.code = name.left(3);
        it.name = name;
        it.account = account;
        const IdResult r = StockService(*db, test::chief).saveItem(it);
        if (!r.ok())
            qFatal("goods: %s", qPrintable(r.error));
        return r.id;
    }

    void bring(qint64 item, qint64 qty, qint64 cents)
    {
        StockReceipt in;
        // Inside the month of march; a date outside it would move the goods out of the period's
        // movements and change the expected rows.
        in.date = QDate(2026, 3, 5);
        in.itemId = item;
        in.qty = qty;
        in.value = Money{cents};
        in.account = QStringLiteral("601");
        const IdResult r = Warehousing(*db, test::chief).takeIn(in);
        if (!r.ok())
            qFatal("bring: %s", qPrintable(r.error));
    }

    Context context() const { return test::contextFor(*db, test::chief, march); }

    std::unique_ptr<Database> db;
    qint64 flour = 0;
    qint64 salt = 0;
};

// Flattens the chips to plain strings so that one comparison covers their text, order and warning
// state. A chip that warns gets " !" at its end, so a balance that turned into a warning fails
// even if its wording stayed the same.
QStringList chipTexts(const Table &t)
{
    QStringList out;
    for (const Chip &c : t.chips)
        out << c.text + (c.warn ? QStringLiteral(" !") : QString());
    return out;
}

} // namespace

class TestStockViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every stock account is checked against its own goods: goods on 302
    // are no difference of 304.
    void balancesCheckEachAccount()
    {
        Shop shop;
        const Table t = stockBalancesView(shop.context());
        // Two goods and the total row. QCOMPARE leaves the test when it fails, so the first() and
        // last() calls below never run on an empty table.
        QCOMPARE(t.rows.size(), 3);
        QCOMPARE(t.rows.last().kind, QStringLiteral("total"));
        QCOMPARE(t.rows.last().cells.last().text, QStringLiteral("62,00"));
        QCOMPARE(chipTexts(t), (QStringList{QStringLiteral("Сметка 302: 50,00 ✓"), QStringLiteral("Сметка 304: 12,00 ✓")}));
        // A row links to its item's card: the key "inv.k" with the item id after the colon.
        QCOMPARE(t.rows.first().link, QStringLiteral("inv.k:%1").arg(shop.flour));
    }

    // The sheet lists all warehouses together and says so.
    void countSheetNamesWhatItLists()
    {
        Shop shop;
        const Table t = countSheetView(shop.context());
        QVERIFY2(t.subtitle.startsWith(QStringLiteral("всички складове · книжни наличности към 31.03.2026")),
                 qPrintable(t.subtitle));
        QCOMPARE(t.rows.size(), 2);
        // The flour row: 10000 thousandths show as 10, and 50,00 over 10 gives the unit price
        // 5,00.
        QCOMPARE(t.rows.first().cells.at(4).text, QStringLiteral("10"));
        QCOMPARE(t.rows.first().cells.at(5).text, QStringLiteral("5,00"));
    }

    void cardOfAnItem()
    {
        Shop shop;
        Context ctx = shop.context();
        // The card takes its item id as text in arg.
        ctx.arg = QString::number(shop.salt);
        const Table t = stockCardView(ctx);
        QCOMPARE(t.title, QStringLiteral("Складова картичка · Сол Сол"));
        // An opening row dated the day before the month, then the single receipt of 4.
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.rows.at(0).cells.at(0).text, QStringLiteral("28.02.2026"));
        QCOMPARE(t.rows.at(1).cells.at(4).text, QStringLiteral("4"));
        // An arg that is no number gives an empty card with a hint where to choose an item, not an
        // error.
        ctx.arg = QStringLiteral("x");
        QCOMPARE(stockCardView(ctx).emptyText,
                 QStringLiteral("Изберете стока от „Наличности“ или „Наличности по складове“."));
    }

    void turnoverTotals()
    {
        Shop shop;
        const Table t = stockTurnoverView(shop.context());
        QCOMPARE(t.rows.size(), 3);
        // The total row again carries 50,00 + 12,00.
        QCOMPARE(t.rows.last().cells.at(8).text, QStringLiteral("62,00"));
    }

    // The stock forms save through their services, and a refusal comes back
    // as the form's error with nothing saved.
    void formsSubmit()
    {
        Shop shop;
        QString password;
        forms::SubmitContext ctx{*shop.db, test::chief, QStringLiteral("Тест ООД"), march, QString(), password};
        // There is no window to notify here, so both callbacks do nothing.
        ctx.report = [](const QString &, bool) {};
        ctx.refresh = [] {};
        const forms::FormContext formCtx{*shop.db, test::chief, QStringLiteral("Тест ООД"), march, QDate(2026, 3, 20)};
        QCOMPARE(forms::formFor(formCtx, QStringLiteral("item:new:service")).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Нова услуга"));
        QCOMPARE(forms::formFor(formCtx, QStringLiteral("stockmove:new")).value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("има само един склад: добавете втори с „Нов склад“"));

        QVariantMap item{{"code", "ВР"}, {"unit", "бр"}, {"name", "Вар"}, {"rate", "20"}, {"account", "304"}, {"active", true}};
        // A missing "error" key also reads as an empty string, so this passes whether success
        // leaves the key out or blank.
        QVERIFY(forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("item:new")), item)
                    .value(QStringLiteral("error")).toString().isEmpty());
        // Only 4 of the salt are in stock, so asking for 5 is refused and the message names what
        // is free.
        QVariantMap reserve{{"item", QString::number(shop.salt)}, {"qty", "5"}, {"warehouse", "1"}, {"for", "Поръчка"}};
        QCOMPARE(forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("stockreserve:new")), reserve)
                     .value(QStringLiteral("error")).toString(),
                 QStringLiteral("Свободни са 4 бр."));
        // The same form with a quantity that fits, typed with a decimal comma; 1,5 is under the 4
        // free.
        reserve.insert(QStringLiteral("qty"), QStringLiteral("1,5"));
        QVERIFY(forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("stockreserve:new")), reserve)
                    .value(QStringLiteral("error")).toString().isEmpty());
        // Exactly one row shows both halves: the refused 5 left nothing behind and the 1,5 was
        // stored.
        QCOMPARE(stockReservationsView(shop.context()).rows.size(), 1);
    }

    // Each stock screen has its builder.
    void routed_data()
    {
        // Qt Test runs routed() once per row below, and QFETCH finds the columns by these names
        // and types, so both functions must change together.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("balances") << "inv.s" << "Наличности" << false;
        QTest::newRow("moves") << "inv.m" << "Движения" << false;
        QTest::newRow("to receive") << "inv.r" << "Покупки за заприхождаване" << false;
        QTest::newRow("count sheet") << "inv.i" << "Инвентаризационен опис" << false;
        QTest::newRow("catalogue") << "inv.c" << "Стоки и услуги" << false;
        QTest::newRow("by warehouse") << "inv.w" << "Наличности по складове" << false;
        // With no item in arg the title stays bare, without the code and name that cardOfAnItem()
        // expects after it.
        QTest::newRow("card without item") << "inv.k" << "Складова картичка" << false;
        QTest::newRow("lots") << "inv.l" << "Партиди и серийни номера" << false;
        QTest::newRow("alerts") << "inv.al" << "Сигнали и залежали стоки" << false;
        QTest::newRow("turnover") << "inv.t" << "Оборотна ведомост по стоки" << false;
        QTest::newRow("reservations") << "inv.rs" << "Резервации" << false;
        QTest::newRow("recipes") << "inv.rc" << "Рецепти" << false;
        QTest::newRow("production orders") << "inv.po" << "Производствени поръчки" << false;
    }

    void routed()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(bool, placeholder);
        Shop shop;
        const Builder builder = builderFor(key);
        // Checked before the call, since an unknown key would leave nothing to call.
        QVERIFY(builder);
        const Table t = builder(shop.context());
        QCOMPARE(t.title, title);
        QCOMPARE(t.placeholder, placeholder);
    }
};

} // namespace

// Names from the unnamed namespace stay visible to the end of the file, so the class can be
// registered here. The moc include has to follow the class, because Q_OBJECT is used in a source
// file and not in a header.
BRINMARK_TEST(TestStockViews)
#include "tst_stock_views.moc"

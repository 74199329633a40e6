// The recipes and production orders screens with their forms: a whole run
// from a new recipe to finished goods, driven through the dialogs' kinds.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"
#include "data/Database.h"
#include "services/stock/ProductionService.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/stock/ProductionViews.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

// The period handed to views, forms and submissions alike. Costings run to the end of this month,
// hence the 31.03.2026 expected in the recipe card's subtitle.
const QDate productionMarch(2026, 3, 1);

// Flour on hand (10 kg for 50,00), salt without stock but with a purchase
// price, bread made on 303 with work in progress gathered on 307.
class Bakery {
public:
    // The accounts go in before the goods, since bread is saved on 303. An item or receipt that is
    // refused ends the process through qFatal(), so no test goes on with a half-filled company.
    Bakery() : db(test::openCompany())
    {
        db->exec(QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) VALUES "
                                "('303', '3', 'Продукция', 'active'), ('307', '3', 'Незавършено производство', 'active')"));
        flour = goods(QStringLiteral("Брашно"), QStringLiteral("302"), 0);
        salt = goods(QStringLiteral("Сол"), QStringLiteral("302"), 800000);
        bread = goods(QStringLiteral("Хляб"), QStringLiteral("303"), 0);
        StockReceipt in;
        in.date = QDate(2026, 3, 2);
        in.itemId = flour;
        // Quantities are in thousandths and money in cents: 10000 is 10 kg and 5000 is 50,00, so
        // flour costs 5,00 per kg in the costings below.
        in.qty = 10000;
        in.value = Money{5000};
        in.account = QStringLiteral("601");
        if (!Warehousing(*db, test::chief).takeIn(in).ok())
            qFatal("flour");
    }

    // Saves one catalogue item and returns its id. The code is cut from the first three letters of
    // the name (Брашно gives Бра), so goods in one Bakery need names that differ there to have
    // codes of their own.
    qint64 goods(const QString &name, const QString &account, qint64 purchaseMicros)
    {
        StockItem it;
        it.code = name.left(3);
        it.name = name;
        it.unit = QStringLiteral("кг");
        it.account = account;
        // The price is in millionths: the 800000 passed for salt is 0,80 per kg.
        it.purchasePrice = Decimal{purchaseMicros};
        const IdResult r = StockService(*db, test::chief).saveItem(it);
        if (!r.ok())
            qFatal("goods: %s", qPrintable(r.error));
        return r.id;
    }

    // Takes the argument from what follows the first colon: inv.rc:12 gives 12, and inv.rc alone
    // gives an empty string. The builder is looked up by the whole key, argument included.
    Table view(const QString &key) const
    {
        const int colon = key.indexOf(QLatin1Char(':'));
        Context ctx = test::contextFor(*db, test::chief, productionMarch);
        ctx.arg = colon < 0 ? QString() : key.mid(colon + 1);
        return builderFor(key)(ctx);
    }

    // Today is fixed at 20 March 2026, so a date the form fills in by itself is the same on
    // whatever day the tests run; the order list later expects it as 20.03.2026.
    QVariantMap form(const QString &key) const
    {
        return forms::formFor(
            forms::FormContext{*db, test::chief, QStringLiteral("Тест ООД"), productionMarch, QDate(2026, 3, 20)}, key);
    }

    // Works on the same company and period as form(), so what it saves shows in the next view() or
    // form() call.
    QVariantMap submit(const QString &key, const QVariantMap &values)
    {
        forms::SubmitContext ctx{*db, test::chief, QStringLiteral("Тест ООД"), productionMarch, QString(), password};
        // Both callbacks do nothing, because these tests read the answer map and the database;
        // they are set so that a form which reports or refreshes has something to call.
        ctx.report = [](const QString &, bool) {};
        ctx.refresh = [] {};
        return forms::submitForm(ctx, forms::FormKey::split(key), values);
    }

    // The form as its dialog sends it back, with a few values changed.
    QVariantMap sent(const QString &key, const QVariantMap &changes) const
    {
        QVariantMap values;
        // toList() returns a list of its own, which the loop keeps alive; the map from form() is
        // gone once the loop starts.
        for (const QVariant &f : form(key).value(QStringLiteral("fields")).toList())
            values.insert(f.toMap().value(QStringLiteral("key")).toString(), f.toMap().value(QStringLiteral("value")));
        // Changes go in last because insert() replaces the value under an existing key. A key that
        // is no field of the form is added beside the others.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            values.insert(it.key(), it.value());
        return values;
    }

    // The views, forms and services work on *db, so they must not be used once the fixture is
    // gone.
    std::unique_ptr<Database> db;
    QString password;
    qint64 flour = 0;
    qint64 salt = 0;
    qint64 bread = 0;
};

QStringList texts(const Row &row)
{
    QStringList list;
    for (const Cell &c : row.cells)
        list << c.text;
    return list;
}

QString styleOf(const Row &row, int column)
{
    return row.cells.at(column).style;
}

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. Each test builds a Bakery of its own, so none relies on what another saved.
class TestProductionViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyScreens_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("emptyText");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("recipes") << "inv.rc" << "Рецепти"
                                 << "Няма рецепти. „Нова рецепта“ избира продукта и колко дава една партида; после "
                                    "добавяте материалите."
                                 << QStringList{"Нова рецепта", "Производствени поръчки"};
        // An argument that is not a number and, below, a number no order has both come back as the
        // list's title without rows. An empty text or button list in a row means that the check is
        // skipped, not that the screen must have none.
        QTest::newRow("recipe that is none") << "inv.rc:abc" << "Рецепти" << QString() << QStringList();
        QTest::newRow("orders") << "inv.po" << "Производствени поръчки"
                                << "Няма производствени поръчки. Започнете от рецептата на продукта."
                                << QStringList{"Рецепти"};
        QTest::newRow("order that is none") << "inv.po:7" << "Производствени поръчки" << QString() << QStringList();
    }

    // Without data: no rows, no chip, the list's own texts and buttons.
    void emptyScreens()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, emptyText);
        QFETCH(QStringList, buttons);
        // The Bakery has goods and stock but no recipe or order yet, which is what leaves both
        // lists empty.
        Bakery b;
        const Table t = b.view(key);
        QCOMPARE(t.title, title);
        QVERIFY(!t.placeholder);
        QVERIFY(t.rows.isEmpty());
        QVERIFY(t.chips.isEmpty());
        if (!emptyText.isEmpty())
            QCOMPARE(t.emptyText, emptyText);
        if (!buttons.isEmpty()) {
            QStringList labels;
            for (const Button &button : t.buttons)
                labels << button.label;
            QCOMPARE(labels, buttons);
        }
    }

    // A recipe made through its forms, then an order run to the end: the
    // screens show the costing, the plan against the issue and an empty
    // work in progress.
    void runThroughTheForms()
    {
        // The steps build on one another: the ids come from earlier answers, and each sum rests on
        // the materials and costs entered before it. A step moved or changed shifts the figures
        // expected further down.
        Bakery b;
        QVariantMap answer = b.submit(QStringLiteral("recipe:new"),
                                      b.sent(QStringLiteral("recipe:new"),
                                             {{"name", "Хляб бял"}, {"item", QString::number(b.bread)}, {"output", "10"}}));
        QVERIFY2(answer.value("ok").toBool(), qPrintable(answer.value("error").toString()));
        // The answer names the view to open next, such as inv.rc:1. The id is cut from behind the
        // colon and serves the later form keys of this recipe.
        const QString card = answer.value("go").toString();
        const QString recipeId = card.mid(card.indexOf(QLatin1Char(':')) + 1);
        QCOMPARE(card, QStringLiteral("inv.rc:") + recipeId);
        QCOMPARE(b.form(QStringLiteral("recipe:") + recipeId).value("title").toString(), QStringLiteral("Рецепта „Хляб бял“"));

        Table t = b.view(card);
        // While the recipe has no materials the first button is the primary one; once it has lines
        // the third is, as checked further down.
        QCOMPARE(t.buttons.at(0).primary, true);
        QCOMPARE(t.buttons.at(2).primary, false);
        QCOMPARE(texts(t.rows.last()).first(), QStringLiteral("За една единица от продукта"));

        answer = b.submit(QStringLiteral("recipeline:") + recipeId,
                          {{"item", QString::number(b.flour)}, {"qty", "8"}, {"waste", "2,5"}});
        QVERIFY2(answer.value("ok").toBool(), qPrintable(answer.value("error").toString()));
        // Quantities go to thousandths, so 0,1234 with its four decimals is refused.
        QCOMPARE(b.submit(QStringLiteral("recipeline:") + recipeId,
                          {{"item", QString::number(b.salt)}, {"qty", "0,1234"}, {"waste", ""}})
                     .value("error")
                     .toString(),
                 QStringLiteral("Въведете нормата и допустимия брак като числа."));
        QVERIFY(b.submit(QStringLiteral("recipeline:") + recipeId, {{"item", QString::number(b.salt)}, {"qty", "0,2"}})
                    .value("ok")
                    .toBool());
        QCOMPARE(b.submit(QStringLiteral("recipecost:") + recipeId, {{"title", "Труд"}, {"amount", ""}})
                     .value("error")
                     .toString(),
                 QStringLiteral("Невалидна сума."));
        QVERIFY(b.submit(QStringLiteral("recipecost:") + recipeId, {{"title", "Труд"}, {"amount", "12,00"}})
                    .value("ok")
                    .toBool());

        // Flour 8 kg + 2,5 % = 8,2 kg at 5,00; salt 0,2 kg at its purchase price 0,80.
        t = b.view(card);
        QCOMPARE(t.subtitle, QStringLiteral("партида от 10 кг Хляб · калкулация към 31.03.2026"));
        QCOMPARE(texts(t.rows.at(1)), (QStringList{"Брашно", "8 кг", "2,5 %", "8,2 кг", "5,00", "41,00"}));
        QCOMPARE(texts(t.rows.at(2)), (QStringList{"Сол", "0,2 кг", "", "0,2 кг", "0,80", "0,16"}));
        // Salt is not in stock yet, so its price comes from the catalogue, and the warn style
        // marks that cell.
        QCOMPARE(styleOf(t.rows.at(2), 4), QStringLiteral("right warn"));
        // The row key carries the id of the recipe line, not of the material, so it is read from
        // the table. Salt stands in one line, as the refused attempt saved none.
        QCOMPARE(t.rows.at(2).key, QStringLiteral("recipe:line:%1").arg(b.db->scalar(
                     QStringLiteral("SELECT id FROM recipe_lines WHERE item_id = ?"), {b.salt}).toLongLong()));
        QCOMPARE(texts(t.rows.at(3)).first(), QStringLiteral("Други разходи за партидата"));
        // 41,00 flour, 0,16 salt and 12,00 labour make 53,16 for the batch; divided by its 10 kg
        // that is 5,316, shown as 5,32.
        QCOMPARE(texts(t.rows.at(5)).last(), QStringLiteral("53,16"));
        QCOMPARE(texts(t.rows.at(6)).last(), QStringLiteral("5,32"));
        QCOMPARE(t.chips.size(), 1);
        QVERIFY(t.buttons.at(2).primary);

        Table list = b.view(QStringLiteral("inv.rc"));
        QCOMPARE(list.rows.size(), 1);
        // The 2 counts the materials; labour is part of the 53,16 but not of that count.
        QCOMPARE(texts(list.rows.first()), (QStringList{"Хляб бял", "Хляб", "10 кг", "2", "53,16", "5,32"}));
        QCOMPARE(list.rows.first().rowKey, QStringLiteral("recipe:") + recipeId);

        // The order: salt needs stock before it can be issued.
        const QVariantMap start = b.form(QStringLiteral("prodorder:") + recipeId);
        QCOMPARE(start.value("title").toString(), QStringLiteral("Производствена поръчка по „Хляб бял“"));
        // Ordering 10 kg from a 10 kg batch keeps the recipe's quantities as the plan. The date
        // stays as the form filled it in.
        answer = b.submit(QStringLiteral("prodorder:") + recipeId,
                          b.sent(QStringLiteral("prodorder:") + recipeId, {{"qty", "10"}, {"wip", "307"}}));
        QVERIFY2(answer.value("ok").toBool(), qPrintable(answer.value("error").toString()));
        const QString orderKey = answer.value("go").toString();
        const QString orderId = orderKey.mid(orderKey.indexOf(QLatin1Char(':')) + 1);
        StockReceipt in;
        // Dated before the issue of 20 March. 1 kg for 80 cents keeps salt at 0,80 per kg, so its
        // price does not move in the sums that follow.
        in.date = QDate(2026, 3, 3);
        in.itemId = b.salt;
        in.qty = 1000;
        in.value = Money{80};
        in.account = QStringLiteral("601");
        QVERIFY(Warehousing(*b.db, test::chief).takeIn(in).ok());

        t = b.view(orderKey);
        QCOMPARE(t.title, QStringLiteral("ПП-2026-0001 · Хляб"));
        QVERIFY(t.buttons.at(0).primary);
        // Nothing is issued yet, so the whole plan stands as a difference of -8,2, muted rather
        // than marked as a warning.
        QCOMPARE(texts(t.rows.at(1)), (QStringList{"Брашно", "8,2 кг", "", "-8,2", "0,00"}));
        QCOMPARE(styleOf(t.rows.at(1), 3), QStringLiteral("right muted"));

        // Naming a material asks for its quantity. Item 0 names none, and the next submission
        // issues what the plan needs of both: 8,2 kg of flour and 0,2 kg of salt.
        QCOMPARE(b.submit(QStringLiteral("prodissue:") + orderId, {{"date", "20.03.2026"}, {"item", QString::number(b.salt)}})
                     .value("error")
                     .toString(),
                 QStringLiteral("Въведете количеството на избрания материал."));
        answer = b.submit(QStringLiteral("prodissue:") + orderId, {{"date", "20.03.2026"}, {"item", "0"}});
        QVERIFY2(answer.value("ok").toBool(), qPrintable(answer.value("error").toString()));
        // Takes salt to 0,3 kg against the 0,2 planned, so its difference turns positive and is
        // marked below, while flour, issued exactly to plan, shows a blank difference.
        QVERIFY(b.submit(QStringLiteral("prodissue:") + orderId,
                         {{"date", "20.03.2026"}, {"item", QString::number(b.salt)}, {"qty", "0,1"}})
                    .value("ok")
                    .toBool());
        answer = b.submit(QStringLiteral("prodcost:") + orderId,
                          {{"date", "20.03.2026"}, {"amount", "12,00"}, {"title", "Труд"}, {"account", "604"}});
        QVERIFY2(answer.value("ok").toBool(), qPrintable(answer.value("error").toString()));

        t = b.view(orderKey);
        QVERIFY(!t.buttons.at(0).primary);
        QVERIFY(t.buttons.at(2).primary);
        QCOMPARE(texts(t.rows.at(1)), (QStringList{"Брашно", "8,2 кг", "8,2 кг", "", "41,00"}));
        QCOMPARE(texts(t.rows.at(2)), (QStringList{"Сол", "0,2 кг", "0,3 кг", "+0,1", "0,24"}));
        QCOMPARE(styleOf(t.rows.at(2), 3), QStringLiteral("right warn"));
        // 41,00 flour, 0,3 × 0,80 = 0,24 salt and 12,00 labour make 53,24, marked as a warning
        // until the finished product takes it over.
        QCOMPARE(texts(t.rows.last()), (QStringList{"Незавършено производство", "", "", "", "53,24"}));
        QCOMPARE(styleOf(t.rows.last(), 4), QStringLiteral("right warn"));

        const QVariantMap done = b.form(QStringLiteral("proddone:") + orderId);
        QVERIFY(done.value("subtitle").toString().endsWith(QStringLiteral("Незавършено остава 53,24.")));
        // Sent as it opened: the form proposes the quantity itself, and the order list below shows
        // 10 kg made.
        answer = b.submit(QStringLiteral("proddone:") + orderId, b.sent(QStringLiteral("proddone:") + orderId, {}));
        QVERIFY2(answer.value("ok").toBool(), qPrintable(answer.value("error").toString()));
        QCOMPARE(answer.value("go").toString(), orderKey);

        t = b.view(orderKey);
        QCOMPARE(t.buttons.size(), 1);
        QCOMPARE(t.buttons.first().label, QStringLiteral("Всички поръчки"));
        // The finished order gains a last row with the cost of one unit, so work in progress is
        // now the last but one.
        QCOMPARE(texts(t.rows.at(t.rows.size() - 2)), (QStringList{"Незавършено производство", "", "", "", "0,00"}));
        QCOMPARE(styleOf(t.rows.at(t.rows.size() - 2), 4), QStringLiteral("right ok"));
        QCOMPARE(texts(t.rows.last()).at(2), QStringLiteral("5,32"));
        QCOMPARE(b.form(QStringLiteral("proddone:") + orderId).value("subtitle").toString(),
                 QStringLiteral("поръчката е приключена"));

        list = b.view(QStringLiteral("inv.po"));
        QCOMPARE(texts(list.rows.first()),
                 (QStringList{"ПП-2026-0001", "20.03.2026", "Хляб", "10 кг", "10 кг", "53,24", "", "5,32", "приключена"}));
        QCOMPARE(list.chips.first().text, QStringLiteral("Незавършено производство: 0,00"));
        // Bread takes over the whole 53,24, kept as 5324 cents. Ten times the rounded unit cost of
        // 5,32 would give 53,20, so the value cannot be rebuilt from the unit cost.
        QCOMPARE(StockService(*b.db, test::chief).bookValue(b.bread, QDate(2026, 3, 31), 0), qint64(5324));
    }

    // The form refusals that never reach the service.
    void formRefusals_data()
    {
        // A new Bakery has no recipe or order, so the id 1 in these keys leads nowhere. The
        // expected texts therefore show that the number is read before the record is needed.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("error");
        QTest::newRow("recipe output") << "recipe:new" << QVariantMap{{"name", "Х"}, {"output", ""}}
                                       << "Въведете колко дава една партида.";
        QTest::newRow("order quantity") << "prodorder:1" << QVariantMap{{"qty", "много"}}
                                        << "Въведете количеството за производство.";
        // Four decimals are one more than a quantity holds; the cost row below does the same to
        // money, with three decimals where cents allow two.
        QTest::newRow("issue quantity") << "prodissue:1" << QVariantMap{{"qty", "1,2345"}} << "Невалидно количество.";
        QTest::newRow("done quantity") << "proddone:1" << QVariantMap{{"qty", "x"}} << "Невалидно количество.";
        QTest::newRow("order cost") << "prodcost:1" << QVariantMap{{"amount", "1,234"}} << "Невалидна сума.";
    }

    void formRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, values);
        QFETCH(QString, error);
        Bakery b;
        const QVariantMap answer = b.submit(key, values);
        QVERIFY(!answer.value("ok").toBool());
        QCOMPARE(answer.value("error").toString(), error);
    }

    // Work in progress never gathers on an account goods are kept on: the
    // choice offers 307 and none of 302, 303 and 304, and a chart without
    // such an account leaves the order closed with what to add to it.
    void workInProgressChoice_data()
    {
        QTest::addColumn<bool>("withWipAccount");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("307 in the chart") << true << QStringList{"307"}
                                          << "разходите по поръчката се събират по балансова сметка за незавършено "
                                             "производство от раздел 3; когато продуктът е готов, минават по сметката му";
        QTest::newRow("stock accounts only")
            << false << QStringList()
            << "в сметкоплана няма сметка за незавършено производство. Добавете в „Номенклатури › Сметкоплан“ сметка "
               "от раздел 3, по която не се водят стоки, например 308 „Незавършено производство“.";
    }

    void workInProgressChoice()
    {
        QFETCH(bool, withWipAccount);
        QFETCH(QStringList, choices);
        QFETCH(QString, subtitle);
        Bakery b;
        // Flour and salt are on 302 and bread on 303; sugar puts goods on 304 as well, so each of
        // the three is an account goods are kept on.
        b.goods(QStringLiteral("Захар"), QStringLiteral("304"), 0);
        // No item or entry of the Bakery uses 307, so it can be deleted; it must be gone before
        // the form is built from the chart.
        if (!withWipAccount)
            b.db->exec(QStringLiteral("DELETE FROM accounts WHERE code = '307'"));
        Recipe r;
        r.itemId = b.bread;
        r.name = QStringLiteral("Хляб бял");
        r.outputQty = 10000;
        const ProductionService production(*b.db, test::chief);
        const qint64 recipe = production.saveRecipe(r).id;
        QVERIFY(production.saveLine(recipe, b.flour, 8000, Decimal{}).ok());
        const QVariantMap form = b.form(QStringLiteral("prodorder:%1").arg(recipe));
        QCOMPARE(form.value("subtitle").toString(), subtitle);
        // Gathers the values offered in the wip field. A form without that field gives an empty
        // list too, so the second row holds whether the field is left out or has no options.
        QStringList offered;
        for (const QVariant &f : form.value("fields").toList())
            if (f.toMap().value("key").toString() == QLatin1String("wip"))
                for (const QVariant &o : f.toMap().value("options").toList())
                    offered << o.toMap().value("value").toString();
        QCOMPARE(offered, choices);
    }
};

} // namespace

// The class has Q_OBJECT inside a .cpp file, so the code moc makes for it is included below;
// without that include the program would not link.
BRINMARK_TEST(TestProductionViews)
#include "tst_production_views.moc"

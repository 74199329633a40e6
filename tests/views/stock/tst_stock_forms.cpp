// The stock forms: what their dialogs show and what their submissions keep
// or refuse, on a shop of their own.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"
#include "data/Database.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;

// The default period of form() and the fixed one of submit(); defaultDate() is the test that
// passes other periods to form().
const QDate stockFormsMarch(2026, 3, 1);

// A shop with ten units of soap on 304 (200,00 EUR) and a service.
class FormShop {
public:
    // Soap leaves its kind, account and valuation at the defaults of StockItem, and the tests rely
    // on them: goods on 304, valued at average cost. Both items are saved before the receipt,
    // which needs the soap's id.
    FormShop() : db(test::openCompany())
    {
        StockItem soap;
        soap.code = QStringLiteral("САП");
        soap.name = QStringLiteral("Сапун");
        soapId = saved(StockService(*db, test::chief).saveItem(soap));
        StockItem repair;
        repair.code = QStringLiteral("РЕМ");
        repair.name = QStringLiteral("Ремонт");
        repair.kind = QStringLiteral("service");
        repairId = saved(StockService(*db, test::chief).saveItem(repair));
        StockReceipt in;
        in.date = QDate(2026, 3, 5);
        in.itemId = soapId;
        // 10000 thousandths for 20000 cents is ten pieces at 20,00 each. The receipt is dated 5
        // March, ahead of the movements of 10, 12 and 20 March in the tests, so the stock is there
        // when they are made.
        in.qty = 10000;
        in.value = Money{20000};
        in.account = QStringLiteral("601");
        saved(Warehousing(*db, test::chief).takeIn(in));
    }

    // Unwraps a service result: the id on success, otherwise the process ends with the service's
    // error. QVERIFY cannot serve here, since it leaves a function by a plain return and this one
    // has a value to give back. It is static and public so that tests can use it for the further
    // items they add.
    static qint64 saved(const IdResult &r)
    {
        if (!r.ok())
            qFatal("shop: %s", qPrintable(r.error));
        return r.id;
    }

    // Returns the form's description as a map: title, subtitle, button text and a list of field
    // maps, which the helpers below take apart. Period and today can be set because the date a
    // form proposes depends on both.
    QVariantMap form(const QString &key, const QDate &period = stockFormsMarch,
                     const QDate &today = QDate(2026, 3, 20)) const
    {
        return forms::formFor(forms::FormContext{*db, test::chief, QStringLiteral("Тест ООД"), period, today}, key);
    }

    // Submits in March 2026 whatever period form() was given. Both work on the same company, so a
    // form opened afterwards shows what was saved here.
    QVariantMap submit(const QString &key, const QVariantMap &values)
    {
        forms::SubmitContext ctx{*db, test::chief, QStringLiteral("Тест ООД"), stockFormsMarch, QString(), password};
        // The lambda keeps a pointer to the shop, which outlives the context of this one call.
        // Toasts add up over the submissions of a shop, so a test that compares the whole list
        // relies on having submitted once.
        ctx.report = [this](const QString &text, bool) { toasts << text; };
        ctx.refresh = [] {};
        return forms::submitForm(ctx, forms::FormKey::split(key), values);
    }

    // The item form as the dialog sends it back, with a few values changed.
    QVariantMap itemValues(const QString &key, const QVariantMap &changes) const
    {
        QVariantMap values;
        // Starts from what the form shows now, so the fields a test does not name go back as they
        // were opened. For a stored item that means its saved code, name and accounts.
        for (const QVariant &f : form(key).value(QStringLiteral("fields")).toList())
            values.insert(f.toMap().value(QStringLiteral("key")).toString(), f.toMap().value(QStringLiteral("value")));
        // insert() replaces, so a change wins over the opened value. A key the form does not have
        // is sent along as well, as happens with cn on a service form.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            values.insert(it.key(), it.value());
        return values;
    }

    // Reads a query's first value as a number, which serves ids and sums as well as counts. NULL
    // reads as 0, so a 0 does not tell an empty value from a stored zero.
    qint64 count(const QString &sql) const { return db->scalar(sql).toLongLong(); }

    // Owns the database that the forms, services and queries of one test work on. Each test makes
    // a new shop and so starts from two items and one receipt.
    std::unique_ptr<Database> db;
    QString password;
    QStringList toasts;
    qint64 soapId = 0;
    qint64 repairId = 0;
};

// Keeps the order of the fields on the form, so a comparison with a fixed list checks both which
// fields there are and how they follow one another.
QStringList fieldKeys(const QVariantMap &form)
{
    QStringList keys;
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList())
        keys << f.toMap().value(QStringLiteral("key")).toString();
    return keys;
}

// An unknown key gives an empty map, in which each lookup yields an empty value. A comparison with
// an empty text or with false would therefore pass for an absent field too; where that matters,
// test whether the map contains its key entry.
QVariantMap fieldOf(const QVariantMap &form, const QString &key)
{
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList())
        if (f.toMap().value(QStringLiteral("key")).toString() == key)
            return f.toMap();
    return {};
}

// first() must not be called on an empty list, so a field without options gives an empty text
// instead.
QString firstOptionText(const QVariantMap &field)
{
    const QVariantList options = field.value(QStringLiteral("options")).toList();
    return options.isEmpty() ? QString() : options.first().toMap().value(QStringLiteral("text")).toString();
}

QStringList optionValues(const QVariantMap &field)
{
    QStringList values;
    for (const QVariant &o : field.value(QStringLiteral("options")).toList())
        values << o.toMap().value(QStringLiteral("value")).toString();
    return values;
}

// Some tests compare the description from form(), others submit values and then read the answer
// and the tables. The slots ending in _data feed rows to the slot named like them, and the test
// body runs anew, with a new shop, for each row.
class TestStockForms : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void descriptors_data()
    {
        // A %1 in a key stands for the soap's id, which is known once the shop exists, so
        // descriptors() fills it in.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("ok");
        QTest::newRow("goods") << "item:new" << "Нова стока"
                               << "води се в склада по оценката при изписване, която се сменя само при нулева "
                                  "наличност; цените се предлагат в редовете на фактурите"
                               << "Запиши";
        QTest::newRow("service") << "item:new:service" << "Нова услуга"
                                 << "не се води в склада; цената и сметките се предлагат в редовете на фактурите"
                                 << "Запиши";
        QTest::newRow("stock data") << "itemstock:%1" << "Складови данни за Сапун"
                                    << "група, баркод, граници на наличността и метод на оценка при изписване. Методът "
                                       "и воденето по партиди се сменят само при нулева наличност."
                                    << "Запиши";
        QTest::newRow("warehouse") << "warehouse:new" << "Нов склад"
                                   << "складовете водят количествата; стойността на стоката е обща за фирмата"
                                   << "Запиши";
        QTest::newRow("sale issues") << "stockissue" << "Изписване при продажба"
                                     << "когато е включено, фактура със стока от каталога я изписва от склада по "
                                        "средна цена и не се осчетоводява без наличност"
                                     << "Запиши";
        QTest::newRow("issue") << "stockout:new" << "Изписване от склада"
                               << "по метода на оценка на стоката: Дт избраната сметка / Кт сметката на стоката. "
                                  "Бракът е изписване с друга сметка; върнатата на доставчика стока се въвежда с "
                                  "неговото кредитно известие."
                               << "Изпиши";
        QTest::newRow("take in") << "stockback:new" << "Приемане без покупка"
                                 << "върната от клиент стока или излишък: Дт сметката на стоката / Кт избраната "
                                    "сметка, по стойността, по която се приема"
                                 << "Приеми";
        // The shop's stock came from a take-in and not from a purchase, so there is no purchase
        // value to spread. The form then explains what to enter first, and its button reads as
        // closing rather than saving.
        QTest::newRow("costs without purchase")
            << "stockcosts:new" << "Разходи по доставка"
            << "няма покупка с неразпределена стойност по сметката на стоките: въведете фактурата за транспорта или "
               "митото по тази сметка"
            << "Затвори";
        QTest::newRow("write-down") << "stockdown:new" << "Обезценка на стока"
                                    << "намалява стойността на наличното до нетната реализируема стойност: Дт "
                                       "сметката за разхода / Кт сметката на стоката; количеството не се променя"
                                    << "Създай ордера";
        QTest::newRow("count") << "stockcount:new" << "Резултат от инвентаризация"
                               << "въведете преброеното количество на стоката в склада: разликата с книжната "
                                  "наличност се осчетоводява като липса (Дт сметката за липси) или като излишък по "
                                  "средната цена (Кт сметката за излишъци)"
                               << "Осчетоводи разликата";
        QTest::newRow("reserve") << "stockreserve:new" << "Резервация"
                                 << "количеството остава в склада, но не е свободно за изписване, докато резервацията "
                                    "не бъде освободена"
                                 << "Резервирай";
    }

    void descriptors()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, ok);
        FormShop shop;
        // arg() is called just for keys with a marker, as Qt prints a warning when there is
        // nothing to replace.
        const QVariantMap form = shop.form(key.contains(QLatin1String("%1")) ? key.arg(shop.soapId) : key);
        QCOMPARE(form.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(form.value(QStringLiteral("subtitle")).toString(), subtitle);
        QCOMPARE(form.value(QStringLiteral("ok")).toString(), ok);
    }

    // Goods carry their stock account and Intrastat data; a service its
    // expense account in their place. The income and expense boxes split
    // the chart by class.
    void itemFields()
    {
        FormShop shop;
        const QVariantMap goods = shop.form(QStringLiteral("item:new"));
        // The whole list is compared, so a field added, dropped or moved in the item form has to
        // be changed here too, and in the service list below if it is shared.
        QCOMPARE(fieldKeys(goods), QStringList({"code", "unit", "name", "sale", "purchase", "rate", "deal", "income",
                                                "account", "valuation", "cn", "mass", "origin", "description",
                                                "active"}));
        QCOMPARE(fieldOf(goods, QStringLiteral("cn")).value(QStringLiteral("label")).toString(),
                 QStringLiteral("Код по Комбинираната номенклатура"));
        QCOMPARE(fieldOf(goods, QStringLiteral("cn")).value(QStringLiteral("placeholder")).toString(),
                 QStringLiteral("8 цифри, за Интрастат"));
        QCOMPARE(fieldOf(goods, QStringLiteral("mass")).value(QStringLiteral("label")).toString(),
                 QStringLiteral("Нетно тегло на единица, кг"));
        QCOMPARE(fieldOf(goods, QStringLiteral("origin")).value(QStringLiteral("placeholder")).toString(),
                 QStringLiteral("например BG"));
        // The first option names the account that applies when none is chosen: 702 for goods here,
        // 703 for a service below.
        QCOMPARE(firstOptionText(fieldOf(goods, QStringLiteral("income"))), QStringLiteral("702 по подразбиране"));
        QVERIFY(optionValues(fieldOf(goods, QStringLiteral("income"))).contains(QStringLiteral("702")));
        QVERIFY(!optionValues(fieldOf(goods, QStringLiteral("income"))).contains(QStringLiteral("601")));

        const QVariantMap service = shop.form(QStringLiteral("item:new:service"));
        QCOMPARE(fieldKeys(service), QStringList({"code", "unit", "name", "sale", "purchase", "rate", "deal", "income",
                                                  "expense", "remote", "description", "active"}));
        QCOMPARE(firstOptionText(fieldOf(service, QStringLiteral("income"))), QStringLiteral("703 по подразбиране"));
        const QStringList expense = optionValues(fieldOf(service, QStringLiteral("expense")));
        // The expense choice goes beyond class 6: it offers 304 beside 601. It leaves out the
        // income account 702 and the bare class code 6.
        QVERIFY(expense.contains(QStringLiteral("304")));
        QVERIFY(expense.contains(QStringLiteral("601")));
        QVERIFY(!expense.contains(QStringLiteral("702")));
        QVERIFY(!expense.contains(QStringLiteral("6")));
    }

    // A service given electronically, by telecommunications or broadcast
    // carries its mark, which the threshold of distance sales reads; the
    // form shows it as saved and takes it off again.
    void remoteServiceMarkIsKept()
    {
        FormShop shop;
        const QString key = QStringLiteral("item:new:service");
        const QVariantMap made = shop.submit(
            key, shop.itemValues(key, {{"code", "ЕКН"}, {"name", "Електронна книга"}, {"remote", true}}));
        // Comparing the error with an empty text, rather than checking ok, prints the refusal
        // itself when the test fails.
        QCOMPARE(made.value(QStringLiteral("error")).toString(), QString());
        const qint64 id = shop.count(QStringLiteral("SELECT id FROM stock_items WHERE code = 'ЕКН'"));
        QCOMPARE(shop.count(QStringLiteral("SELECT remote_service FROM stock_items WHERE code = 'ЕКН'")), 1);
        // From here the key names the stored item, so the form is filled from the database and
        // shows whether the mark was kept.
        const QString stored = QStringLiteral("item:%1").arg(id);
        QVERIFY(fieldOf(shop.form(stored), QStringLiteral("remote")).value(QStringLiteral("value")).toBool());
        // itemValues() reads the stored form, so code and name go back as saved and the mark is
        // the one thing that changes.
        QCOMPARE(shop.submit(stored, shop.itemValues(stored, {{"remote", false}})).value(QStringLiteral("error")).toString(),
                 QString());
        QCOMPARE(shop.count(QStringLiteral("SELECT remote_service FROM stock_items WHERE code = 'ЕКН'")), 0);
        // Goods have no remote field, so fieldOf() gives an empty map and the test looks for its
        // key entry. Reading value would give false for a field that is there but unticked as
        // well, and prove nothing.
        QVERIFY(!fieldOf(shop.form(QStringLiteral("item:%1").arg(shop.soapId)), QStringLiteral("remote")).contains(
            QStringLiteral("key")));
    }

    // Every active catalogue entry is offered, services too, as code · name;
    // the count takes the batch hint.
    void operationFields()
    {
        FormShop shop;
        const QVariantMap count = shop.form(QStringLiteral("stockcount:new"));
        QStringList texts;
        for (const QVariant &o : fieldOf(count, QStringLiteral("item")).value(QStringLiteral("options")).toList())
            texts << o.toMap().value(QStringLiteral("text")).toString();
        // Repair comes first although soap was saved first, so the list is sorted and does not
        // follow the order of saving.
        QCOMPARE(texts, QStringList({"РЕМ · Ремонт", "САП · Сапун"}));
        QCOMPARE(fieldOf(count, QStringLiteral("lot")).value(QStringLiteral("placeholder")).toString(),
                 QStringLiteral("за стока по партиди или серийни номера"));
        // toBool() turns an absent entry into false, so the check holds both when half is false
        // and when the field does not set it.
        QCOMPARE(fieldOf(shop.form(QStringLiteral("stockreserve:new")), QStringLiteral("for"))
                     .value(QStringLiteral("half"))
                     .toBool(),
                 false);
    }

    void defaultDate_data()
    {
        QTest::addColumn<QDate>("period");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("date");
        // The rows agree with one rule: the earlier of today and the last day of the period. For
        // 15 March that is 15.03 against 31.03 in the current month, 28.02 for February, which is
        // already over, and 15.03 against 30.04 for April. Neither a day to come nor one past the
        // period is proposed here.
        QTest::newRow("current month") << QDate(2026, 3, 1) << QDate(2026, 3, 15) << "15.03.2026";
        QTest::newRow("month still open") << QDate(2026, 2, 1) << QDate(2026, 3, 15) << "28.02.2026";
        QTest::newRow("period ahead") << QDate(2026, 4, 1) << QDate(2026, 3, 15) << "15.03.2026";
    }

    void defaultDate()
    {
        QFETCH(QDate, period);
        QFETCH(QDate, today);
        QFETCH(QString, date);
        FormShop shop;
        // The issue and the count are separate forms, so both are held against the same rule.
        for (const QString &key : {QStringLiteral("stockout:new"), QStringLiteral("stockcount:new")})
            QCOMPARE(fieldOf(shop.form(key, period, today), QStringLiteral("date")).value(QStringLiteral("value")).toString(),
                     date);
    }

    // The nomenclature code loses its spaces, the net mass is kept in
    // millionths and the origin in capitals; empty values store NULL.
    void intrastatKept()
    {
        FormShop shop;
        // 0,25 kg times a million gives the 250000 read below. The emptied rate is a case of its
        // own: it falls back to 20 %, stored as 20 times a million, while an emptied code, mass or
        // origin is stored as no value.
        const QVariantMap saved = shop.submit(
            QStringLiteral("item:new"),
            shop.itemValues(QStringLiteral("item:new"), {{"code", "КФЕ"}, {"name", "Кафе"}, {"cn", "0901 2100"},
                                                         {"mass", "0,25"}, {"origin", "br"}, {"rate", ""}}));
        QCOMPARE(saved.value(QStringLiteral("error")).toString(), QString());
        QCOMPARE(saved.value(QStringLiteral("message")).toString(), QStringLiteral("„Кафе“ е записана."));
        // The answer does not carry the id of the new item, so it is looked up by its code.
        QVERIFY(!saved.contains(QStringLiteral("id")));
        const qint64 id = shop.count(QStringLiteral("SELECT id FROM stock_items WHERE code = 'КФЕ'"));
        QSqlQuery q = shop.db->exec(QStringLiteral("SELECT cn_code, net_mass_micros, origin_country, vat_rate_micros "
                                                   "FROM stock_items WHERE id = ?"),
                                    {id});
        // A query stands before its first row, so next() has to succeed before value() can be
        // read.
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("09012100"));
        QCOMPARE(q.value(1).toLongLong(), 250000);
        QCOMPARE(q.value(2).toString(), QStringLiteral("BR"));
        QCOMPARE(q.value(3).toLongLong(), 20000000); // an empty rate is 20 %
        // Releases the select before the form reads and updates the same table; with some drivers
        // an open select holds a lock.
        q.finish();

        const QString key = QStringLiteral("item:%1").arg(id);
        // Opens the saved item again. The mass must come back as 0,25 and not as its millionths,
        // since the values shown are the ones sent with the next submission.
        const QVariantMap form = shop.form(key);
        QCOMPARE(fieldOf(form, QStringLiteral("cn")).value(QStringLiteral("value")).toString(), QStringLiteral("09012100"));
        QCOMPARE(fieldOf(form, QStringLiteral("mass")).value(QStringLiteral("value")).toString(), QStringLiteral("0,25"));
        QCOMPARE(fieldOf(form, QStringLiteral("origin")).value(QStringLiteral("value")).toString(), QStringLiteral("BR"));

        // A mass of 0 counts as none, like an empty one, so it ends as NULL together with the
        // emptied code and origin.
        QVERIFY(shop.submit(key, shop.itemValues(key, {{"cn", ""}, {"mass", "0"}, {"origin", ""}}))
                    .value(QStringLiteral("ok"))
                    .toBool());
        // The conditions stand in one query, so the count is 1 just when the three columns of this
        // item are empty together.
        QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE cn_code IS NULL AND net_mass_micros IS "
                                           "NULL AND origin_country IS NULL AND code = 'КФЕ'")),
                 1);
    }

    // The valuation shows in the item form as in the stock data form: open
    // to change while the item holds no stock, read-only once it holds
    // some. Specific identification is offered to an item kept by lots.
    void valuationShown_data()
    {
        // In the keys %1 is the soap, which holds stock; %2 is tea on FIFO and %3 is wine kept by
        // lots, both without stock.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("options");
        const QStringList two{"average", "fifo"};
        // The item form offers specific for the wine, which is already kept by lots. The stock
        // data form lists it for tea and soap too, though neither is kept by lots; there the
        // choice sits beside the tracking field.
        const QStringList three{"average", "fifo", "specific"};
        QTest::newRow("new goods") << "item:new" << "average" << false << two;
        QTest::newRow("goods without stock") << "item:%2" << "fifo" << false << two;
        QTest::newRow("goods by lots") << "item:%3" << "average" << false << three;
        QTest::newRow("goods holding stock") << "item:%1" << "average" << true << two;
        QTest::newRow("stock data without stock") << "itemstock:%2" << "fifo" << false << three;
        QTest::newRow("stock data holding stock") << "itemstock:%1" << "average" << true << three;
    }
    void valuationShown()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, options);
        FormShop shop;
        StockItem tea;
        tea.code = QStringLiteral("ЧАЙ");
        tea.name = QStringLiteral("Чай");
        const qint64 teaId = FormShop::saved(StockService(*shop.db, test::chief).saveItem(tea));
        // The method is set in a step of its own after saving. It has to happen while tea has no
        // stock, because a method can be changed at zero stock and not otherwise.
        FormShop::saved(Warehousing(*shop.db, test::chief).setValuation(teaId, QStringLiteral("fifo")));
        StockItem wine;
        wine.code = QStringLiteral("ВИН");
        wine.name = QStringLiteral("Вино");
        const qint64 wineId = FormShop::saved(StockService(*shop.db, test::chief).saveItem(wine));
        // Tracking is the one detail set; the others stay at their defaults, so wine remains at
        // average, as its row expects.
        ItemDetails byLots;
        byLots.tracking = QStringLiteral("lot");
        FormShop::saved(Warehousing(*shop.db, test::chief).setItemDetails(wineId, byLots));

        // Uses replace() and not arg(), because arg() fills the lowest marker it finds, whatever
        // its number: item:%2 given the soap's id first would open the soap instead of the tea.
        key.replace(QLatin1String("%1"), QString::number(shop.soapId))
            .replace(QLatin1String("%2"), QString::number(teaId))
            .replace(QLatin1String("%3"), QString::number(wineId));
        const QVariantMap form = shop.form(key);
        const QVariantMap valuation = fieldOf(form, QStringLiteral("valuation"));
        QCOMPARE(valuation.value(QStringLiteral("label")).toString(), QStringLiteral("Оценка при изписване"));
        QCOMPARE(valuation.value(QStringLiteral("type")).toString(), QStringLiteral("combo"));
        QCOMPARE(valuation.value(QStringLiteral("value")).toString(), value);
        QCOMPARE(valuation.value(QStringLiteral("readOnly")).toBool(), readOnly);
        QCOMPARE(optionValues(valuation), options);
        QCOMPARE(firstOptionText(valuation), QStringLiteral("Средно претеглена цена"));
        // The stock data form has a tracking field as well, locked and opened together with the
        // valuation; the item form has no such field to check.
        if (key.startsWith(QLatin1String("itemstock")))
            QCOMPARE(fieldOf(form, QStringLiteral("tracking")).value(QStringLiteral("readOnly")).toBool(), readOnly);
    }

    // Saving the item form keeps the valuation as the stock data form
    // would: a new item takes the one chosen, an item holding stock keeps
    // its own, and a refusal keeps nothing of the form.
    void valuationSaved_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("valuation");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");
        // Shared by two rows: the item form and the stock data form must answer a change with
        // stock on hand in the same words.
        const QString held = QStringLiteral("Стоката има наличност: методът на оценка и воденето по партиди се сменят "
                                            "при нулева наличност.");
        QTest::newRow("new as FIFO") << "item:new" << "fifo" << "" << "fifo";
        QTest::newRow("new as average") << "item:new" << "average" << "" << "average";
        // A refused new item leaves no row behind, so the valuation read back is expected to be
        // empty, here and for the unknown method.
        QTest::newRow("new as specific, without lots")
            << "item:new" << "specific" << "Конкретно определена стойност има само стока, която се води по партиди или "
                                           "серийни номера."
            << "";
        QTest::newRow("new, an unknown method") << "item:new" << "lifo"
                                                << "Изберете метод на оценка и дали стоката се води по партиди." << "";
        // Sending back the method the item already has is no change, so it passes even with stock
        // on hand.
        QTest::newRow("holding stock, the same") << "item:%1" << "average" << "" << "average";
        QTest::newRow("holding stock, changed") << "item:%1" << "fifo" << held << "average";
        QTest::newRow("stock data holding stock, changed") << "itemstock:%1" << "fifo" << held << "average";
    }
    void valuationSaved()
    {
        QFETCH(QString, key);
        QFETCH(QString, valuation);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        FormShop shop;
        // item:new has no marker and stays as it is; the other keys get the soap's id.
        key = key.arg(shop.soapId);
        // The colon matters: itemstock: begins with item as well, but that form takes no code or
        // name.
        const bool itemForm = key.startsWith(QLatin1String("item:"));
        // The item form sends the new code НОВ even for the soap. An accepted submission renames
        // the soap and a refused one leaves its code alone, so counting НОВ shows whether the rest
        // of the form was kept.
        const QVariantMap values = shop.itemValues(
            key, itemForm ? QVariantMap{{"code", "НОВ"}, {"name", "Нова"}, {"valuation", valuation}}
                          : QVariantMap{{"valuation", valuation}});
        const QVariantMap answer = shop.submit(key, values);
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), error);
        // A refusal keeps neither the item nor its other changes.
        QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE code = 'НОВ'")),
                 itemForm && error.isEmpty() ? 1 : 0);
        // A new item is found by its code, as the test does not know its id. The soap is found by
        // id, because its code may just have changed.
        const QString valuationOf = key == QLatin1String("item:new")
                                        ? QStringLiteral("SELECT valuation FROM stock_items WHERE code = 'НОВ'")
                                        : QStringLiteral("SELECT valuation FROM stock_items WHERE id = %1").arg(shop.soapId);
        QCOMPARE(shop.db->scalar(valuationOf).toString(), stored);
    }

    // Each refusal of the item form keeps nothing; a service skips the
    // nomenclature check.
    void itemRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("error");
        const QString cnError = QStringLiteral("Кодът по Комбинираната номенклатура е от 8 цифри.");
        // Seven digits fail on length; the next row has eight characters and fails on the letter.
        // One text answers both.
        QTest::newRow("seven digits") << "item:new" << QVariantMap{{"cn", "0901210"}} << cnError;
        QTest::newRow("a letter") << "item:new" << QVariantMap{{"cn", "0901210A"}} << cnError;
        QTest::newRow("negative mass") << "item:new" << QVariantMap{{"mass", "-1"}} << "Невалидно нетно тегло.";
        QTest::newRow("mass not a number") << "item:new" << QVariantMap{{"mass", "тежко"}} << "Невалидно нетно тегло.";
        // Prices hold six decimals, so the seventh in 1,1234567 is refused instead of being
        // rounded away.
        QTest::newRow("seven decimals")
            << "item:new" << QVariantMap{{"sale", "1,1234567"}} << "Невалидна цена (до 6 знака след запетаята).";
        QTest::newRow("purchase not a number")
            << "item:new" << QVariantMap{{"purchase", "x"}} << "Невалидна цена (до 6 знака след запетаята).";
        // The empty error marks the one row that must succeed: the service is saved although cn
        // holds abc.
        QTest::newRow("service with any code") << "item:new:service" << QVariantMap{{"cn", "abc"}} << "";
    }

    void itemRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, changes);
        QFETCH(QString, error);
        FormShop shop;
        // A valid code and name are added to each row, so that a refusal comes from the field
        // under test and not from an empty name.
        changes.insert(QStringLiteral("code"), QStringLiteral("НОВ"));
        changes.insert(QStringLiteral("name"), QStringLiteral("Нова"));
        const QVariantMap answer = shop.submit(key, shop.itemValues(key, changes));
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), error);
        QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE code = 'НОВ'")), error.isEmpty() ? 1 : 0);
        // Holds for the accepted service too: it is saved, but its abc is not kept.
        QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE cn_code IS NOT NULL")), 0);
    }

    // The refusals of the goods movements come before any service is asked.
    void movementRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("error");
        // Quantities are kept in thousandths, so 1,2345 does not fit. An empty quantity and one
        // that is not sent at all get the same answer, as the reserve and count rows show.
        const QString qtyError = QStringLiteral("Невалидно количество (до 3 знака след запетаята).");
        QTest::newRow("four decimals") << "stockout:new" << QVariantMap{{"qty", "1,2345"}, {"date", "10.03.2026"}} << qtyError;
        QTest::newRow("no quantity") << "stockreserve:new" << QVariantMap{{"qty", ""}} << qtyError;
        QTest::newRow("no quantity to count") << "stockcount:new" << QVariantMap{{"date", "10.03.2026"}} << qtyError;
        // The shop has no lot L9. The answer repeats the lot as it was typed, and the issue and
        // the move give it in the same words.
        QTest::newRow("unknown lot") << "stockout:new" << QVariantMap{{"qty", "1"}, {"lot", "L9"}, {"date", "10.03.2026"}}
                                     << "Стоката няма партида или сериен номер „L9“.";
        QTest::newRow("unknown lot to move")
            << "stockmove:new" << QVariantMap{{"qty", "1"}, {"lot", "L9"}, {"date", "10.03.2026"}}
            << "Стоката няма партида или сериен номер „L9“.";
        // The text has the right shape, but February has no 31st, so it is refused rather than
        // carried over into March.
        QTest::newRow("bad date") << "stockout:new" << QVariantMap{{"qty", "1"}, {"date", "31.02.2026"}}
                                  << "Датата е във вид дд.мм.гггг.";
        QTest::newRow("receipt value") << "stockin:1" << QVariantMap{{"qty", "1"}, {"value", "много"}} << "Невалидна стойност.";
        // No value is sent here at all, and that is refused like the word in the row above.
        QTest::newRow("take-in without value")
            << "stockback:new" << QVariantMap{{"qty", "1"}, {"date", "10.03.2026"}, {"account", "601"}}
            << "Невалидна стойност.";
        // Money stops at cents, so three decimals are refused.
        QTest::newRow("write-down amount") << "stockdown:new" << QVariantMap{{"amount", "1,234"}} << "Невалидна сума.";
    }

    void movementRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, values);
        QFETCH(QString, error);
        FormShop shop;
        // The item is filled in here, as its id is known once the shop exists. With it present,
        // the refusal falls on the value under test.
        values.insert(QStringLiteral("item"), QString::number(shop.soapId));
        // The shop's own receipt is already among the moves, so the count is taken before and
        // compared after, not held against zero.
        const qint64 moves = shop.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves"));
        const QVariantMap answer = shop.submit(key, values);
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), error);
        // A refusal brings an error and nothing that would move the user on: no view to open and,
        // below, no toast.
        QVERIFY(!answer.contains(QStringLiteral("go")));
        QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves")), moves);
        QVERIFY(shop.toasts.isEmpty());
    }

    // What a saved form reports, and the view it opens next.
    void messages_data()
    {
        // An empty message means that nothing is reported, and an empty go that no view is opened.
        // %1 is the soap's id, in the key as in the view to open.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("go");
        QTest::newRow("reserve in the main warehouse")
            << "stockreserve:new" << QVariantMap{{"qty", "1,5"}, {"warehouse", ""}, {"for", "Поръчка 7"}}
            << "Резервирани са 1,5." << "inv.rs";
        // No account is given, so the issue takes its default; issueDefaults() checks the entry
        // that this makes.
        QTest::newRow("issue to 702") << "stockout:new" << QVariantMap{{"qty", "2"}, {"date", "10.03.2026"}}
                                      << "Изписани 2 · складова разписка осчетоводена." << "";
        QTest::newRow("take in") << "stockback:new"
                                 << QVariantMap{{"qty", "1"}, {"value", "15"}, {"date", "10.03.2026"}, {"account", "601"}}
                                 << "Приети 1 · складова разписка осчетоводена." << "";
        // Nine counted against ten in the books is a shortage of one, so the surplus account is
        // sent but has no difference to take.
        QTest::newRow("count") << "stockcount:new"
                               << QVariantMap{{"qty", "9"}, {"date", "10.03.2026"}, {"shortage", "629"}, {"surplus", "702"},
                                              {"shortagevat", "charge"}}
                               << "Разликата от инвентаризацията е осчетоводена." << "";
        QTest::newRow("write-down as draft")
            << "stockdown:new" << QVariantMap{{"amount", "5"}, {"date", "20.03.2026"}, {"account", "629"}}
            << "Мемориалният ордер е чернова в „Операции“." << "";
        // The shop has no purchase to spread costs from, so the submission is accepted without a
        // message, in keeping with the closing button the form shows.
        QTest::newRow("no cost document") << "stockcosts:new" << QVariantMap{{"cost", ""}} << "" << "";
        QTest::newRow("warehouse") << "warehouse:new" << QVariantMap{{"code", "С2"}, {"name", "Втори"}, {"active", true}}
                                   << "Склад С2 е записан." << "inv.w";
        QTest::newRow("stock data") << "itemstock:%1" << QVariantMap{{"min", "2"}, {"max", ""}, {"valuation", "average"}}
                                    << "Складовите данни са записани." << "inv.k:%1";
        QTest::newRow("sale issues") << "stockissue" << QVariantMap{{"on", false}} << "Настройката е записана." << "";
    }

    void messages()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, values);
        QFETCH(QString, message);
        QFETCH(QString, go);
        FormShop shop;
        // Each row gets the item, even for forms that do not ask for one, such as the warehouse
        // and the sale setting; there the extra value does not get in the way.
        values.insert(QStringLiteral("item"), QString::number(shop.soapId));
        const QString soap = QString::number(shop.soapId);
        // replace() leaves keys and views without %1 as they are.
        const QVariantMap answer = shop.submit(QString(key).replace(QLatin1String("%1"), soap), values);
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), QString());
        QVERIFY(answer.value(QStringLiteral("ok")).toBool());
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), message);
        QCOMPARE(answer.value(QStringLiteral("go")).toString(), QString(go).replace(QLatin1String("%1"), soap));
        QVERIFY(!answer.contains(QStringLiteral("id")));
        // A message in the answer must also have been reported exactly once, and an empty one must
        // not be reported at all.
        QCOMPARE(shop.toasts, message.isEmpty() ? QStringList() : QStringList{message});
    }

    // An issue with no account or kind named goes to 702 as an issue.
    void issueDefaults()
    {
        FormShop shop;
        QVERIFY(shop.submit(QStringLiteral("stockout:new"),
                            {{"item", QString::number(shop.soapId)}, {"qty", "2"}, {"date", "10.03.2026"}})
                    .value(QStringLiteral("ok"))
                    .toBool());
        // Soap came in at 20,00 apiece, so two pieces leave at 40,00, which is 4000 cents from 304
        // to 702.
        QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM entries WHERE debit_code = '702' AND credit_code = '304' "
                                           "AND amount_cents = 4000")),
                 1);
        // A move out is stored as a negative quantity in thousandths, so two pieces are -2000.
        QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE kind = 'issue' AND qty_milli = -2000")), 1);
    }

    // Goods bought on a free-text line on 304 wait for their receipt: the
    // receipt starts on what the invoice says, 12 pieces of the catalogue's
    // soap for the 120,00 left, and is taken in as it opened.
    void receiptStartsOnTheInvoice()
    {
        FormShop shop;
        DocumentService docs(*shop.db, test::chief, PostingAccounts::standard());
        DocumentInput purchase;
        purchase.typeCode = QStringLiteral("ФП");
        purchase.number = QStringLiteral("0000000123");
        purchase.partnerId = test::partnerId(*shop.db, QStringLiteral("Доставчик ООД"));
        purchase.date = QDate(2026, 3, 12);
        purchase.basis = QStringLiteral("Доставка на сапун");
        // The line names no catalogue item, and its description differs from Сапун in the first
        // letter's case; the receipt form must still propose the soap.
        DocLine line;
        line.description = QStringLiteral("сапун");
        // Decimal holds a number multiplied by its scale, so 12 × scale is 12 pieces and 10 ×
        // scale is a price of 10,00, together the 120,00 expected below.
        line.quantity = Decimal{12 * Decimal::scale};
        line.unit = QStringLiteral("бр.");
        line.price = Decimal{10 * Decimal::scale};
        line.accountCode = QStringLiteral("304");
        purchase.docLines = {line};
        // The purchase has to be stored first, because its id is part of the receipt form's key.
        const IdResult bought = docs.save(purchase, true);
        QVERIFY2(bought.ok(), qPrintable(bought.error));
        const QString key = QStringLiteral("stockin:%1").arg(bought.id);
        QVariantMap values = shop.itemValues(key, {});
        QCOMPARE(values.value(QStringLiteral("qty")).toString(), QStringLiteral("12"));
        QCOMPARE(values.value(QStringLiteral("item")).toString(), QString::number(shop.soapId));
        // The expected text comes from Money itself, so the test does not depend on how amounts
        // are printed.
        QCOMPARE(values.value(QStringLiteral("value")).toString(), Money{12000}.toString());
        const QVariantMap result = shop.submit(key, values);
        QVERIFY2(result.value(QStringLiteral("ok")).toBool(), qPrintable(result.value(QStringLiteral("error")).toString()));
        // Taking in the full 120,00 leaves nothing of the purchase waiting for goods.
        QCOMPARE(StockService(*shop.db, test::chief).unassigned(bought.id), qint64(0));
        // Ten pieces from the shop's first receipt and these 12 make 22, or 22000 thousandths.
        QCOMPARE(shop.count(QStringLiteral("SELECT SUM(qty_milli) FROM stock_moves WHERE item_id = %1").arg(shop.soapId)), 22000);
        // Nothing is left to say once part is taken: a second receipt asks.
        QCOMPARE(shop.itemValues(key, {}).value(QStringLiteral("qty")).toString(), QString());
    }

    // A new company counts its stock on the chart it was given: the form
    // proposes 609 for a shortage and 709 for a surplus, and a shortage of
    // two pieces of soap (2 × 20,00) posts with the form as it opened.
    void countOnTheNewChart()
    {
        FormShop shop;
        // Eight pieces are counted against ten in the books. The two accounts are not among the
        // changes, so the checks below read what the form itself proposes.
        QVariantMap values = shop.itemValues(QStringLiteral("stockcount:new"),
                                             {{"item", QString::number(shop.soapId)}, {"qty", "8"},
                                              {"date", "20.03.2026"}, {"shortagevat", "norms"}});
        QCOMPARE(values.value(QStringLiteral("shortage")).toString(), QStringLiteral("609"));
        QCOMPARE(values.value(QStringLiteral("surplus")).toString(), QStringLiteral("709"));
        const QVariantMap result = shop.submit(QStringLiteral("stockcount:new"), values);
        QVERIFY2(result.value(QStringLiteral("ok")).toBool(), qPrintable(result.value(QStringLiteral("error")).toString()));
        // The debit shows that the proposed 609 went through as sent, without the test naming it
        // among the changes.
        QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM entries WHERE debit_code = '609' AND credit_code = '304' "
                                           "AND amount_cents = 4000")),
                 1);
    }
};

} // namespace

// Stands outside the anonymous namespace, which still leaves the class visible within this file;
// the moc include follows because the Q_OBJECT class is declared here.
BRINMARK_TEST(TestStockForms)
#include "tst_stock_forms.moc"

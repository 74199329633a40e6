// The counts screen with its comparison sheets, and the forms of an asset's
// life that need no memorial order besides the commissioning: each from the
// card's or the screen's button to the service and back.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/forms/FormValues.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

// First day of the month handed to the screens, forms and actions below; the movements list and
// the default month of the units form follow from it.
const QDate countMonth(2026, 3, 1);

// Empty cells stay in the list, so an expected row must spell out its blank columns as well and
// compares by position.
QStringList textsOf(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

// Flattens a form descriptor to "key=value" in field order, so one comparison covers which fields
// there are, their order and their defaults. A boolean reads as "false" or "true". An absent value
// reads as empty text, and a descriptor without fields gives an empty list.
QStringList fieldsOf(const QVariantMap &form)
{
    QStringList out;
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList())
        out << f.toMap().value(QStringLiteral("key")).toString() + QLatin1Char('=')
                   + f.toMap().value(QStringLiteral("value")).toString();
    return out;
}

// Each test runs against a company of its own, opened by init(). The helpers address it by the
// same string keys the interface uses, a name and an argument as in "assetmove:7", so a test
// follows a key from a button to its form and on to the stored rows.
class TstAssetCountViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QString password;

    // Builds a screen in the March period. The key goes to buildView whole, while its argument is
    // also put into the context.
    Table view(const QString &key) const
    {
        Context ctx = contextFor(*db, chief, countMonth);
        // Takes what follows the first colon: "fa.cnt:7" gives "7", and a key without a colon
        // gives empty text, which is how the list of counts is asked for.
        ctx.arg = key.section(QLatin1Char(':'), 1);
        const std::optional<Table> t = buildView(ctx, key);
        // QVERIFY returns without a value and so cannot stand in a function returning a Table.
        // qFatal ends the whole run instead, naming the key.
        if (!t)
            qFatal("no screen %s", qPrintable(key));
        return *t;
    }

    // Sends a form the way the interface does. The returned map holds "ok" and then "error" on
    // refusal, or "message" and the key of the next screen under "go".
    QVariantMap submit(const QString &key, const QVariantMap &values)
    {
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), countMonth, QString(), password};
        return forms::submitForm(ctx, forms::FormKey::split(key), values);
    }

    // The period is March but the day given is 20.05.2026. They differ on purpose of telling
    // defaults apart: the suspension form opens at 05.2026 from the day, the units form at 03.2026
    // from the period.
    QVariantMap form(const QString &key) const
    {
        return forms::formFor(forms::FormContext{*db, chief, QStringLiteral("Тест ООД"), countMonth, QDate(2026, 5, 20)},
                              key);
    }

    // Enters a machine of 12 000,00 through the new asset form and returns its id. A test must use
    // a different number for each machine, because the id is looked up by it.
    qint64 addMachine(const QString &number, const QString &account = QStringLiteral("204"))
    {
        const QVariantMap result = submit(QStringLiteral("asset:new"),
                                          {{"inv", number}, {"name", "Машина " + number}, {"account", account},
                                           {"cost", "12000,00"}, {"date", "15.01.2026"}, {"category", "II"},
                                           {"rate", "10"}, {"taxRate", "30"}});
        // A machine that was refused would make every later check misleading, so the run stops
        // here with the form's own error.
        if (!result.value(QStringLiteral("ok")).toBool())
            qFatal("%s", qPrintable(result.value(QStringLiteral("error")).toString()));
        return db->scalar(QStringLiteral("SELECT id FROM fixed_assets WHERE inventory_no = ?"), {number}).toLongLong();
    }

    static QString errorOf(const QVariantMap &result) { return result.value(QStringLiteral("error")).toString(); }

private Q_SLOTS:
    void init()
    {
        // init() runs before every test function, so ids, counts and events of one test are not
        // seen by the next. The accounts must exist before a machine is entered on 204 or 207, or
        // commissioned to 205.
        db = openCompany();
        for (const char *code : {"204", "205", "207", "241", "603"})
            ensureAccount(*db, QString::fromLatin1(code));
    }

    // From the empty list through a count of an object: a scanned label, a
    // row button, the chips, and the closed sheet without buttons.
    void countStory()
    {
        // Taken before anything is stored: a real screen with no rows has its own empty text and
        // its buttons, which is different from a placeholder.
        const Table empty = view(QStringLiteral("fa.cnt"));
        QVERIFY(!empty.placeholder);
        QCOMPARE(empty.title, QStringLiteral("Инвентаризации на активите"));
        QCOMPARE(empty.emptyText, QStringLiteral("Няма инвентаризации. „Нова инвентаризация“ взима активите на обект, "
                                                 "на отговорно лице или всички."));
        QCOMPARE(empty.buttons.size(), 2);
        QCOMPARE(empty.buttons.at(1).key, QStringLiteral("ui:assetLabels"));

        // Inserted directly, as the object is just a precondition. It is the one object here, so
        // its id can be read back without a condition.
        db->exec(QStringLiteral("INSERT INTO objects (code, name) VALUES ('01', 'Цех')"));
        const QString shop = db->scalar(QStringLiteral("SELECT id FROM objects")).toString();
        const qint64 first = addMachine(QStringLiteral("M-01"));
        const qint64 second = addMachine(QStringLiteral("M-02"));
        const qint64 other = addMachine(QStringLiteral("M-03"));
        // Two of the three machines move into the workshop, dated before the count of 31.03.2026.
        // M-03 stays without an object, which makes it a surplus when it is scanned there. A
        // custodian of "0" means none.
        for (qint64 id : {first, second}) {
            const QVariantMap moved = submit(QStringLiteral("assetmove:%1").arg(id),
                                             {{"date", "02.02.2026"}, {"object", shop}, {"location", "хале 2"},
                                              {"custodian", "0"}});
            QVERIFY2(moved.value(QStringLiteral("ok")).toBool(), qPrintable(errorOf(moved)));
            QCOMPARE(moved.value(QStringLiteral("message")).toString(), QStringLiteral("Активът е преместен."));
        }
        // The default date comes from the system clock, not from the day that form() passes, so
        // the expected text is built from currentDate() too.
        QCOMPARE(fieldsOf(form(QStringLiteral("assetcount:new"))),
                 (QStringList{"date=" + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), "object=0", "custodian=0", "note="}));
        // Starting the count for the workshop takes in M-01 and M-02 as expected by the register;
        // the assets without that object are left out.
        const QVariantMap started = submit(QStringLiteral("assetcount:new"),
                                           {{"date", "31.03.2026"}, {"object", shop}, {"custodian", "0"},
                                            {"note", "годишна"}});
        QVERIFY2(started.value(QStringLiteral("ok")).toBool(), qPrintable(errorOf(started)));
        const qint64 count = db->scalar(QStringLiteral("SELECT id FROM asset_counts")).toLongLong();
        QCOMPARE(started.value(QStringLiteral("go")).toString(), QStringLiteral("fa.cnt:%1").arg(count));

        const QString scan = QStringLiteral("assetscan:%1").arg(count);
        QCOMPARE(form(scan).value(QStringLiteral("title")).toString(), QStringLiteral("Намерен актив"));
        // An unknown code is refused with the code repeated in the text, so the user can see what
        // the scanner read.
        QCOMPARE(errorOf(submit(scan, {{"code", "НЯМА"}})), QStringLiteral("Няма актив с номер „НЯМА“."));
        // The scan form takes the number on the label as well as the inventory number: M-01 is
        // found by the first, M-03 just below by the second.
        const QVariantMap found = submit(scan, {{"code", AssetLife::labelNumber(first)}});
        QVERIFY2(found.value(QStringLiteral("ok")).toBool(), qPrintable(errorOf(found)));
        QCOMPARE(found.value(QStringLiteral("go")).toString(), QStringLiteral("fa.cnt:%1").arg(count));
        QVERIFY(submit(scan, {{"code", "M-03"}}).value(QStringLiteral("ok")).toBool()); // a surplus here

        // One row for each state: M-01 expected and found, M-02 expected and missing, M-03 found
        // but not expected. The surplus stands after the expected ones.
        Table sheet = view(QStringLiteral("fa.cnt:%1").arg(count));
        QCOMPARE(sheet.title, QStringLiteral("Сравнителна ведомост · Цех"));
        QCOMPARE(sheet.subtitle, QStringLiteral("към 31.03.2026"));
        QCOMPARE(sheet.buttons.size(), 3);
        QCOMPARE(sheet.rows.size(), 3);
        // The fourth cell is blank because the move named no custodian. No month has been accrued,
        // so the amount is still the full 12 000,00.
        QCOMPARE(textsOf(sheet.rows.at(0)),
                 (QStringList{"M-01", "Машина M-01", "Цех · хале 2", "", Money{1200000}.toString(), "намерен"}));
        QCOMPARE(sheet.rows.at(0).action, QStringLiteral("Не е намерен"));
        // The last part of the key is the state to set, not the present one: the found M-01
        // carries 0 to unmark it, the missing M-02 below carries 1 to mark it.
        QCOMPARE(sheet.rows.at(0).key, QStringLiteral("assetcount:mark:%1:%2:0").arg(count).arg(first));
        QCOMPARE(sheet.rows.at(1).cells.at(5).text, QStringLiteral("липсва"));
        QCOMPARE(sheet.rows.at(1).key, QStringLiteral("assetcount:mark:%1:%2:1").arg(count).arg(second));
        QCOMPARE(sheet.rows.at(2).cells.at(5).text, QStringLiteral("излишък тук"));
        QStringList chips;
        for (const Chip &c : sheet.chips)
            chips << c.text;
        // The found figure includes the surplus. The register expects M-01 and M-02, while M-01
        // and M-03 were found, so both figures are 2 although one asset is missing: 2 expected
        // less 1 missing plus 1 surplus.
        QCOMPARE(chips, (QStringList{"По регистър 2 · намерени 2",
                                     "Липсват 1 с балансова стойност " + Money{1200000}.toString(), "Излишък 1"}));

        // "Не е намерен" on the surplus line takes it off the sheet
        bool ok = false;
        const QString answer = runAction(contextFor(*db, chief, countMonth),
                                         QStringLiteral("assetcount:mark:%1:%2:0").arg(count).arg(other), &ok);
        QVERIFY2(ok, qPrintable(answer));
        QCOMPARE(answer, QStringLiteral("Отбелязано."));
        sheet = view(QStringLiteral("fa.cnt:%1").arg(count));
        // M-03 was on the sheet just because it had been found. Unmarked, it is neither expected
        // nor found, so its row and the surplus chip both go, where an expected asset would stay
        // as missing.
        QCOMPARE(sheet.rows.size(), 2);
        QCOMPARE(sheet.chips.size(), 2);

        const QVariantMap closeForm = form(QStringLiteral("assetcountclose:%1").arg(count));
        // Closing asks for a confirmation without input. The key has to be checked separately,
        // since a descriptor lacking "fields" would also read as an empty list on the next line.
        QVERIFY(closeForm.contains(QStringLiteral("fields")));
        QVERIFY(closeForm.value(QStringLiteral("fields")).toList().isEmpty());
        const QVariantMap closed = submit(QStringLiteral("assetcountclose:%1").arg(count), {});
        QCOMPARE(closed.value(QStringLiteral("message")).toString(), QStringLiteral("Инвентаризацията е приключена."));
        // Closing freezes the sheet: the scan and close buttons and the row actions disappear, and
        // what remains is the way back to the list.
        sheet = view(QStringLiteral("fa.cnt:%1").arg(count));
        QCOMPARE(sheet.subtitle, QStringLiteral("към 31.03.2026 · приключена"));
        QCOMPARE(sheet.buttons.size(), 1);
        QCOMPARE(sheet.buttons.constFirst().key, QStringLiteral("go:fa.cnt"));
        QVERIFY(sheet.rows.constFirst().action.isEmpty());

        const Table list = view(QStringLiteral("fa.cnt"));
        // The 2 is what the register expected. With the surplus removed, one of those two is found
        // and one is missing.
        QCOMPARE(textsOf(list.rows.constFirst()), (QStringList{"31.03.2026", "Цех", "годишна", "2", "1", "приключена"}));
        QCOMPARE(list.rows.constFirst().link, QStringLiteral("fa.cnt:%1").arg(count));
        // An argument that is no number, or that names no count, falls back to the list instead of
        // failing.
        QCOMPARE(view(QStringLiteral("fa.cnt:abc")).title, QStringLiteral("Инвентаризации на активите"));
        QCOMPARE(view(QStringLiteral("fa.cnt:999")).title, QStringLiteral("Инвентаризации на активите"));
    }

    // The descriptors of the life forms start from the asset as stored.
    void lifeFormDescriptors()
    {
        const qint64 id = addMachine(QStringLiteral("F-1"));
        // An asset entered by the short form starts as tangible and linear with a factor of 2, and
        // without a group, object, custodian, units or salvage value.
        QCOMPARE(fieldsOf(form(QStringLiteral("assetplace:%1").arg(id))),
                 (QStringList{"kind=tangible", "group=", "object=0", "location=", "custodian=0", "method=linear",
                              "factor=2", "units=", "salvage="}));
        QCOMPARE(form(QStringLiteral("assetplace:%1").arg(id)).value(QStringLiteral("title")).toString(),
                 QStringLiteral("F-1 Машина F-1"));
        QCOMPARE(fieldsOf(form(QStringLiteral("assetsuspend:%1").arg(id))),
                 (QStringList{"from=05.2026", "until=", "tax=false", "resume=false", "note="}));
        QCOMPARE(fieldsOf(form(QStringLiteral("assetunits:%1").arg(id))), (QStringList{"month=03.2026", "units="}));
        QCOMPARE(form(QStringLiteral("assetimprove:%1").arg(id)).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Подобрение на F-1 Машина F-1"));
        // A form opened for an asset that is gone must still give a descriptor, with the reason in
        // its subtitle. The key is built from the kind, as in "assetmove:999".
        for (const char *kind : {"assetplace", "assetmove", "assetcommission", "assetimprove", "assetsuspend",
                                 "assetunits"})
            QCOMPARE(form(QStringLiteral("%1:999").arg(QLatin1String(kind))).value(QStringLiteral("subtitle")).toString(),
                     QStringLiteral("активът вече не съществува"));
        // Collects the choices of the second field, the account to commission to. They include 205
        // but neither the asset's present 204 nor the depreciation account 241.
        QStringList offered;
        for (const QVariant &o : form(QStringLiteral("assetcommission:%1").arg(id))
                                     .value(QStringLiteral("fields")).toList().at(1).toMap()
                                     .value(QStringLiteral("options")).toList())
            offered << o.toMap().value(QStringLiteral("value")).toString();
        QVERIFY(offered.contains(QStringLiteral("205")));
        QVERIFY(!offered.contains(QStringLiteral("204")) && !offered.contains(QStringLiteral("241")));
    }

    // Each life form refuses what does not read and hands the rest to the
    // service, then goes back to the card.
    void lifeFormSubmissions()
    {
        // The asset starts on 207 so that it can be treated as under construction and be
        // commissioned to 205 at the end. The steps between share this one asset and build on each
        // other.
        const qint64 id = addMachine(QStringLiteral("F-2"), QStringLiteral("207"));
        const QString card = QStringLiteral("fa.card:%1").arg(id);
        const QString place = QStringLiteral("assetplace:%1").arg(id);
        QCOMPARE(errorOf(submit(place, {{"kind", "construction"}, {"method", "units"}, {"units", "abc"}})),
                 QStringLiteral("Невалидно число."));
        QVariantMap r = submit(place, {{"kind", "construction"}, {"method", "units"}, {"units", "1000"},
                                       {"factor", ""}, {"object", "0"}, {"custodian", "0"}});
        QVERIFY2(r.value(QStringLiteral("ok")).toBool(), qPrintable(errorOf(r)));
        QCOMPARE(r.value(QStringLiteral("go")).toString(), card);
        // The factor was submitted blank and is stored as 2. Decimal counts in millionths, so 2 is
        // 2000000.
        QCOMPARE(AssetService(*db, chief).asset(id)->factor, Decimal{2000000});

        const QString units = QStringLiteral("assetunits:%1").arg(id);
        // A year alone is not a month. The submission below shows that a month of one digit is
        // accepted and is repeated in the message as typed.
        QCOMPARE(errorOf(submit(units, {{"month", "2026"}, {"units", "10"}})),
                 QStringLiteral("Въведете месеца (мм.гггг) и произведеното."));
        r = submit(units, {{"month", "5.2026"}, {"units", "10"}});
        QCOMPARE(r.value(QStringLiteral("message")).toString(), QStringLiteral("Произведеното за 5.2026 е записано."));

        r = submit(QStringLiteral("assetimprove:%1").arg(id), {{"date", "10.03.2026"}, {"amount", "600"}});
        QCOMPARE(r.value(QStringLiteral("message")).toString(), QStringLiteral("Подобрението е записано."));

        const QString suspend = QStringLiteral("assetsuspend:%1").arg(id);
        // A blank end leaves the suspension open, which is what the resume step after it needs to
        // find.
        r = submit(suspend, {{"from", "6.2026"}, {"until", ""}, {"note", "ремонт"}});
        QCOMPARE(r.value(QStringLiteral("message")).toString(), QStringLiteral("Консервацията е записана."));
        // With "resume" set, the month in "from" is the last one out of use: 8.2026 closes the
        // open suspension on 31.08.2026, not on the first of the month.
        r = submit(suspend, {{"from", "8.2026"}, {"until", ""}, {"resume", true}});
        QCOMPARE(r.value(QStringLiteral("message")).toString(), QStringLiteral("Консервацията е прекратена."));
        QCOMPARE(db->scalar(QStringLiteral("SELECT until_date FROM asset_suspensions")).toString(),
                 QStringLiteral("2026-08-31"));

        const QString commission = QStringLiteral("assetcommission:%1").arg(id);
        // With "post" set the order is posted at once. The commissioning also changes the asset's
        // own account, checked below.
        r = submit(commission, {{"date", "20.03.2026"}, {"account", "205"}, {"post", true}});
        QVERIFY2(r.value(QStringLiteral("ok")).toBool(), qPrintable(errorOf(r)));
        QCOMPARE(r.value(QStringLiteral("message")).toString(), QStringLiteral("Мемориалният ордер е осчетоводен."));
        QCOMPARE(AssetService(*db, chief).asset(id)->account, QStringLiteral("205"));
        const Table moves = view(QStringLiteral("fa.mv"));
        // The improvement of 10.03.2026 and the commissioning of 20.03.2026 both fall in March;
        // the later one stands second.
        QCOMPARE(moves.rows.size(), 2);
        QCOMPARE(textsOf(moves.rows.at(1)).at(3), QStringLiteral("Въвеждане в експлоатация"));
    }
};

} // namespace

// The class has Q_OBJECT in a .cpp file, so the .moc include has to follow its definition here.
BRINMARK_TEST(TstAssetCountViews)
#include "tst_asset_count_views.moc"

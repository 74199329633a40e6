// The register and plan screens of fixed assets, the asset's card form and
// the monthly depreciation command, as data.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/forms/FormValues.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

// The period that view() takes by default and that submit() uses throughout; a test about another
// month passes its own date to view() and accrue().
const QDate march(2026, 3, 1);

// Keeps blank cells, so a row is compared by column position and an index such as 6 means the same
// column in each row of a screen.
QStringList cellTexts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

// Takes whole euros and converts to the cents Money counts in: 12000 becomes Money{1200000}.
// Amounts with cents, such as 110,08, are written with Money directly.
QString eurText(qint64 euros)
{
    return Money{euros * 100}.toString();
}

// Keeps the outcome of an action together with its text, so a failed check can print why the
// action was refused.
struct Answer {
    bool ok = false;
    QString message;
};

// The tests share one pattern: assets go in through the new asset form, purchases through
// loadLedger, months are booked by accrue(), and the screens are read back as tables. Nothing
// carries over between tests, because init() opens another company for each.
class TstAssetViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QString password;

    // Builds a screen as it stands in the given period. The figures depend on it, so the same
    // asset can be read at the end of February and of March, or in the plan of another year.
    Table view(const QString &key, const QDate &period = march) const
    {
        Context ctx = contextFor(*db, chief, period);
        // "fa.card:7" gives "7" and "fa.r" gives empty text; the card treats an empty argument as
        // an asset that does not exist.
        ctx.arg = key.section(QLatin1Char(':'), 1);
        const std::optional<Table> t = buildView(ctx, key);
        // A value has to be returned, so the test macros, which return nothing, cannot be used
        // here. An unknown screen ends the run.
        if (!t)
            qFatal("no screen %s", qPrintable(key));
        return *t;
    }

    // The window's command "Начисли амортизации" in that period.
    Answer accrue(const QDate &period) const
    {
        Answer a;
        // The text is the return value and the flag is written through the pointer, so both arrive
        // in the same Answer. The method is const though it books documents, because a const
        // unique_ptr still gives a database that can be changed.
        a.message = runAction(contextFor(*db, chief, period), QStringLiteral("assets:accrue"), &a.ok);
        return a;
    }

    // The period is March for every form, whatever dates the values hold; the values decide which
    // month an event falls in.
    QVariantMap submit(const QString &key, const QVariantMap &values)
    {
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), march, QString(), password};
        return forms::submitForm(ctx, forms::FormKey::split(key), values);
    }

    // A machine of 12 000 from the form: 10 % on the books, 30 % for tax.
    qint64 addMachine(const QString &number, const QString &date = QStringLiteral("15.01.2026"))
    {
        // The rates are typed with a percent sign, once with a space and once without, so each use
        // of this helper also covers reading them. 10 % of 12 000,00 is 1 200,00 a year, or 100,00
        // a month.
        const QVariantMap result = submit(QStringLiteral("asset:new"),
                                          {{"inv", number}, {"name", "Машина " + number}, {"account", "204"},
                                           {"cost", "12000,00"}, {"date", date}, {"category", "II"},
                                           {"rate", "10 %"}, {"taxRate", "30%"}});
        // Without the machine the checks that follow would say nothing useful, so a refusal ends
        // the run with the form's error.
        if (!result.value(QStringLiteral("ok")).toBool())
            qFatal("%s", qPrintable(result.value(QStringLiteral("error")).toString()));
        return db->scalar(QStringLiteral("SELECT id FROM fixed_assets WHERE inventory_no = ?"), {number}).toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        // Runs before each test and before each data row. 204 holds the cost, 241 the accumulated
        // depreciation and 603 the expense; a test that needs 609 adds it itself.
        db = openCompany();
        ensureAccount(*db, QStringLiteral("204"));
        ensureAccount(*db, QStringLiteral("241"));
        ensureAccount(*db, QStringLiteral("603"));
    }

    void emptyRegister()
    {
        const Table r = view(QStringLiteral("fa.r"));
        // An empty register is still a real screen, so the placeholder flag must be off even
        // though there are no rows.
        QVERIFY(!r.placeholder);
        QVERIFY(r.rows.isEmpty());
        QCOMPARE(r.emptyText, QStringLiteral("Няма дълготрайни активи. Добавете с „Нов актив“."));
        QCOMPARE(r.subtitle, QStringLiteral("към 31.03.2026 · амортизация от месеца след въвеждането"));
        // The state of the month's accrual is reported even with no assets, as a warning. There is
        // no second chip, because register and ledger agree at nothing.
        QCOMPARE(r.chips.size(), 1);
        QCOMPARE(r.chips.constFirst().text, QStringLiteral("Амортизациите за 03.2026 не са начислени"));
        QVERIFY(r.chips.constFirst().warn);
        const Table p = view(QStringLiteral("fa.p"));
        QVERIFY(p.rows.isEmpty());
        // The plan has no empty text of its own and shows the general one, unlike the register.
        QCOMPARE(p.emptyText, defaultEmptyText());
    }

    // A machine saved in the register whose purchase was never booked: the
    // month's run says so, and the register's chip names the 12 000,00 the
    // register holds on 204 above the ledger, with the machine.
    void registerWithoutTheLedger()
    {
        addMachine(QStringLiteral("M-01"));
        // A missing purchase does not stop the run. It succeeds and adds the explanation to its
        // message, with the number of the machine.
        const Answer done = accrue(QDate(2026, 2, 1));
        QVERIFY2(done.ok, qPrintable(done.message));
        QCOMPARE(done.message, QStringLiteral("Амортизациите за 02.2026 са начислени. Стойността на M-01 не е "
                                              "осчетоводена по сметката на актива: осчетоводете придобиването или "
                                              "поправете регистъра."));
        const Table r = view(QStringLiteral("fa.r"), QDate(2026, 2, 1));
        // The first chip is about the accrual, and the second appears because the cost on 204
        // differs: 12 000,00 in the register less nothing in the ledger.
        QCOMPARE(r.chips.size(), 2);
        QCOMPARE(r.chips.at(1).text,
                 QStringLiteral("Сметка 204 ≠ регистъра: %1 · M-01").arg(eurText(12000)));
        QVERIFY(r.chips.at(1).warn);

        // Books the purchase that was missing, debit 204 and credit 401. The difference becomes
        // zero and the second chip goes, with no change to the asset.
        loadLedger(*db, QStringLiteral("2026-01-15 ФП 204/401 12000,00 Доставчик ООД"));
        QCOMPARE(view(QStringLiteral("fa.r"), QDate(2026, 2, 1)).chips.size(), 1);
    }

    // Two machines entered through the form; February and March booked by
    // the window's command: the register shows the end of March, the plan
    // the whole year, accounting against tax.
    void registerAndPlan()
    {
        const qint64 first = addMachine(QStringLiteral("M-01"));
        // Put into use in March, so its depreciation starts in April. March therefore books 100,00
        // for M-01 alone.
        addMachine(QStringLiteral("M-02"), QStringLiteral("10.03.2026"));
        // Both purchases are in the ledger before the first accrual, so the messages below end
        // after the first sentence, without the note on an unbooked cost.
        loadLedger(*db, QStringLiteral("2026-01-15 ФП 204/401 12000,00 Доставчик ООД\n"
                                       "2026-03-10 ФП 204/401 12000,00 Доставчик ООД"));
        // Booked in calendar order. The inner arg pads the month to two digits, so 2 reads
        // "02.2026" in the expected message.
        for (int month : {2, 3}) {
            const Answer done = accrue(QDate(2026, month, 1));
            QVERIFY2(done.ok, qPrintable(done.message));
            QCOMPARE(done.message, QStringLiteral("Амортизациите за %1 са начислени.").arg(QStringLiteral("%1.2026").arg(month, 2, 10, QLatin1Char('0'))));
        }
        const Table r = view(QStringLiteral("fa.r"));
        QCOMPARE(r.rows.size(), 3);
        // The last three cells are the monthly charge, the accumulated depreciation and the book
        // value: February and March make 200,00, and 12 000,00 less 200,00 leaves 11 800,00.
        QCOMPARE(cellTexts(r.rows.at(0)), (QStringList{"M-01", "Машина M-01", "204", "01.2026", eurText(12000), "10 %",
                                                       eurText(100), eurText(200), eurText(11800)}));
        QCOMPARE(r.rows.at(0).rowKey, QStringLiteral("asset:%1").arg(first));
        QCOMPARE(r.rows.at(0).link, QStringLiteral("fa.card:%1").arg(first));
        QCOMPARE(r.rows.at(2).kind, QStringLiteral("total"));
        // The monthly total is 200,00 although M-02 has booked nothing yet, since the column shows
        // its nominal 100,00 too. The accumulated 200,00 comes from M-01 alone.
        QCOMPARE(cellTexts(r.rows.at(2)), (QStringList{"", "Общо", "", "", eurText(24000), "", eurText(200),
                                                       eurText(200), eurText(23800)}));
        QCOMPARE(r.chips.constFirst().text, QStringLiteral("Амортизациите за 03.2026 са начислени ✓"));
        QVERIFY(!r.chips.constFirst().warn);

        const Table p = view(QStringLiteral("fa.p"));
        QCOMPARE(p.subtitle, QStringLiteral("счетоводен (САП) и данъчен (ДАП) за 2026 г."));
        // M-01 from February: 11 months; M-02 from April: 9 months
        QCOMPARE(cellTexts(p.rows.at(0)), (QStringList{"Машина M-01", "Категория II", "10 %", eurText(1100), "30 %",
                                                       eurText(3300), eurText(2200)}));
        // mid(3) skips the name, the category and the book rate. Nine months at 100,00 and at
        // 300,00 give 900,00 and 2 700,00, and the last cell is tax less books.
        QCOMPARE(cellTexts(p.rows.at(1)).mid(3), (QStringList{eurText(900), "30 %", eurText(2700), eurText(1800)}));
        // The totals add both machines: 1 100,00 and 900,00 on the books, 3 300,00 and 2 700,00
        // for tax.
        QCOMPARE(cellTexts(p.rows.at(2)), (QStringList{"Общо", "", "", eurText(2000), "", eurText(6000), eurText(4000)}));
        // a booked month changes nothing in the plan
        const Answer again = accrue(QDate(2026, 4, 1));
        QVERIFY(again.ok);
        // The screen is built again after April was booked and compared with the table read before
        // it, so a booked month must give the same figure as the planned one.
        QCOMPARE(cellTexts(view(QStringLiteral("fa.p")).rows.at(2)), cellTexts(p.rows.at(2)));
        // a second accrual of a booked month is refused
        const Answer twice = accrue(march);
        QVERIFY(!twice.ok);
        // Just the beginning is compared, because the text goes on to name the orders that booked
        // the month.
        QVERIFY(twice.message.startsWith(QStringLiteral("Амортизациите за 03.2026 вече са начислени")));
    }

    // A machine of 12 000,00 (10 % on the books, 30 % for tax: 100,00 and
    // 300,00 a month from February) is out of use from March 2026 until
    // further notice, the tax depreciation asked to stop too. The tax plan
    // runs on through February 2027, the twelfth month, and takes the
    // 3 600,00 of those twelve months back in 2027 (ЗКПО, чл. 59): the plan
    // of 2027 shows them beside the 600,00 of January and February, and the
    // difference to the books is 600,00 less 3 600,00.
    void taxDepreciationTakenBackOnThePlan()
    {
        const qint64 machine = addMachine(QStringLiteral("M-01"));
        loadLedger(*db, QStringLiteral("2026-01-15 ФП 204/401 12000,00 Доставчик ООД"));
        // February is booked while the machine is still in use, so the suspension begins with the
        // first month after it.
        QVERIFY(accrue(QDate(2026, 2, 1)).ok);
        // The empty end date leaves the suspension open, and the flag after it asks for the tax
        // depreciation to stop as well.
        QVERIFY(AssetLife(*db, chief).suspend(machine, QDate(2026, 3, 1), QDate(), true, QStringLiteral("ремонт")).ok());
        // Twelve months, March 2026 to February 2027 inclusive, booked in order. The loop has to
        // reach February 2027, as that is the month whose accrual completes the twelve.
        for (QDate month(2026, 3, 1); month <= QDate(2027, 2, 1); month = month.addMonths(1))
            QVERIFY(accrue(month).ok);
        // In 2026 nothing has been taken back yet, so the plan keeps its seven columns. The one
        // for the recovered amounts is added in 2027, before the difference.
        QCOMPARE(view(QStringLiteral("fa.p")).columns.size(), 7);
        const Table p = view(QStringLiteral("fa.p"), QDate(2027, 1, 1));
        QCOMPARE(p.subtitle, QStringLiteral("счетоводен (САП) и данъчен (ДАП) за 2027 г. · възстановени данъчни "
                                            "амортизации за 12 месеца без употреба (ЗКПО, чл. 59)"));
        QCOMPARE(p.columns.at(6).title, QStringLiteral("Възстановени, чл. 59"));
        // Twelve months at 300,00 are the 3 600,00 taken back. With nothing on the books for these
        // months, the last cell is 600,00 less 3 600,00 less 0,00.
        QCOMPARE(cellTexts(p.rows.at(0)), (QStringList{"Машина M-01", "Категория II", "10 %", eurText(0), "30 %",
                                                       eurText(600), eurText(3600), eurText(-3000)}));
        QCOMPARE(cellTexts(p.rows.at(1)),
                 (QStringList{"Общо", "", "", eurText(0), "", eurText(600), eurText(3600), eurText(-3000)}));
    }

    // The card at the end of March, with an improvement in its history and
    // the operations offered; a key that names no asset shows the not-found text.
    void card()
    {
        const qint64 id = addMachine(QStringLiteral("M-03"));
        // Both events are inserted directly, so no documents exist for them and the card is tested
        // on the stored history alone. The amounts are in cents, 120000 being 1 200,00.
        db->exec(QStringLiteral("INSERT INTO asset_events (asset_id, event_date, kind, amount_cents, note) "
                                "VALUES (?, '2026-02-10', 'improvement', 120000, 'Нов двигател')"),
                 {id});
        // An impairment is stored with a minus, which is what lowers the value when the events are
        // added up.
        db->exec(QStringLiteral("INSERT INTO asset_events (asset_id, event_date, kind, amount_cents, note) "
                                "VALUES (?, '2026-03-05', 'impairment', -50000, 'Повреда')"),
                 {id});
        const Table c = view(QStringLiteral("fa.card:%1").arg(id));
        QCOMPARE(c.title, QStringLiteral("M-03 Машина M-03"));
        QCOMPARE(c.subtitle, QStringLiteral("материален актив · към 31.03.2026"));
        QCOMPARE(c.buttons.size(), 3);
        // Joins the cells with bars, so the shape of a row shows too: a section heading has one
        // cell and no bar, and a row ending in a bar has a blank third cell.
        QStringList got;
        for (const Row &row : c.rows)
            got << cellTexts(row).join(QLatin1Char('|'));
        // The book side takes both events, 12 000,00 plus 1 200,00 less 500,00 giving 12 700,00.
        // The tax side leaves the impairment out and stays at 13 200,00. Accumulated depreciation
        // is zero because no month was booked, yet the figure for March is still calculated.
        const QStringList expected{
            "Данни",
            "Група|—|",
            "Обект и място|—|",
            "Материално отговорно лице|—|",
            "Сметки|204 · амортизация 241 · разход 603|",
            "Въведен в експлоатация|01.2026|",
            "Метод на амортизация|Линеен · 10 % годишно|",
            "Данъчен план|категория II · 30 % годишно|",
            "Номер на етикета|" + QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0')) + "|",
            "Стойност",
            "Отчетна стойност при завеждането||" + eurText(12000),
            "Отчетна стойност с подобренията и оценките||" + eurText(12700),
            "Натрупана амортизация||" + eurText(0),
            "Балансова стойност||" + eurText(12700),
            "Данъчна стойност|данъчна амортизируема стойност " + eurText(13200) + "|" + eurText(13200),
            // February's improvement counts from March, March's impairment
            // from April: 13 100,00 left after February over 119 months
            "Амортизация за 03.2026||" + Money{11008}.toString(),
            "История",
            "10.02.2026 · Подобрение|Нов двигател|" + eurText(1200),
            "05.03.2026 · Обезценка|Повреда|" + Money{-50000}.toString(),
            "Действия",
            "Подобрение|последващи разходи, които увеличават стойността|",
            "Преоценка или обезценка|с мемориален ордер; данъчният план не се променя|",
            "Преместване|в друг обект, на друго място или при друго отговорно лице|",
            "Консервация|месеци, в които активът не се използва и не се амортизира|",
            "Отписване|продажба, брак или липса, с контировките|",
        };
        QCOMPARE(got, expected);
        // Row 18 is the impairment in the history. Its third cell carries the warning style
        // because the amount is negative.
        QCOMPARE(c.rows.at(18).cells.at(2).style, QStringLiteral("right warn"));
        // An operation in the list is a row whose key opens a form, here the disposal as the last
        // one offered.
        QCOMPARE(c.rows.last().key, QStringLiteral("form:assetdispose:%1").arg(id));
        // No argument, one that is no number and one that matches no asset must all give the same
        // screen, with neither rows nor buttons to act on.
        for (const QString &arg : {QStringLiteral(""), QStringLiteral("x"), QStringLiteral("999")}) {
            const Table none = view(QStringLiteral("fa.card:") + arg);
            QCOMPARE(none.title, QStringLiteral("Картон на актив"));
            QCOMPARE(none.emptyText, QStringLiteral("Активът не съществува. Изберете го от регистъра."));
            QVERIFY(none.rows.isEmpty() && none.buttons.isEmpty());
        }
        const Table moves = view(QStringLiteral("fa.mv"));
        // Of the two stored events just the impairment of 05.03.2026 is listed for March; the
        // improvement of 10.02.2026 is not.
        QCOMPARE(moves.rows.size(), 1);
        QCOMPARE(cellTexts(moves.rows.constFirst()),
                 (QStringList{"05.03.2026", "M-03", "Машина M-03", "Обезценка", "Повреда", Money{-50000}.toString()}));
        QCOMPARE(moves.rows.constFirst().link, QStringLiteral("fa.card:%1").arg(id));
    }

    // An asset whose books are done shows among the fully depreciated ones
    // until it is disposed of.
    void fullyDepreciated()
    {
        QVERIFY(view(QStringLiteral("fa.fd")).rows.isEmpty());
        // Entered with history: 1 150,00 of 1 200,00 is already depreciated up to January 2026,
        // which leaves 50,00. At 50 % a year the monthly charge is also 50,00, so one more month
        // finishes it.
        const QVariantMap saved = submit(QStringLiteral("asset:new"),
                                         {{"inv", "K-1"}, {"name", "Лаптоп"}, {"account", "204"}, {"cost", "1200"},
                                          {"date", "01.12.2025"}, {"category", "IV"}, {"rate", "50"}, {"taxRate", "50"},
                                          {"acc", "1150"}, {"until", "1.2026"}});
        QVERIFY2(saved.value(QStringLiteral("ok")).toBool(), qPrintable(saved.value(QStringLiteral("error")).toString()));
        // Still 50,00 short, so the asset is not listed yet.
        QVERIFY(view(QStringLiteral("fa.fd")).rows.isEmpty());
        // February books the last 50,00, and that accrual is what brings the asset onto the
        // screen.
        QVERIFY(accrue(QDate(2026, 2, 1)).ok);
        const Table fd = view(QStringLiteral("fa.fd"));
        QCOMPARE(fd.rows.size(), 2);
        QCOMPARE(cellTexts(fd.rows.constFirst()),
                 (QStringList{"K-1", "Лаптоп", "—", "", "12.2025", eurText(1200), ""}));
        // Sets the date directly, without a disposal document, to show that the date alone takes
        // the asset off this list. There is one asset, so no condition is needed.
        db->exec(QStringLiteral("UPDATE fixed_assets SET disposed_on = '2026-03-10'"));
        QVERIFY(view(QStringLiteral("fa.fd")).rows.isEmpty());
    }

    // Two machines bought for 24 000,00, one scrapped on 20.03.2026: at the
    // end of March the register lists it with nothing left, and its totals
    // are the ledger's 204 less 241.
    void registerAfterADisposal()
    {
        ensureAccount(*db, QStringLiteral("609"));
        // One booking covers both machines, since the comparison is by account and not by machine.
        loadLedger(*db, QStringLiteral("2026-01-15 МО 204/401 24000,00 Доставчик ООД"));
        addMachine(QStringLiteral("M-01"));
        const qint64 scrapped = addMachine(QStringLiteral("M-02"));
        // February has to be booked before a disposal in March; the disposal form refuses while
        // the month before is open, as lifeForms() shows.
        QVERIFY(accrue(QDate(2026, 2, 1)).ok);
        // With "post" set the entries reach the ledger at once, which the comparison of balances
        // at the end relies on.
        const QVariantMap gone = submit(QStringLiteral("assetdispose:%1").arg(scrapped),
                                        {{"date", "20.03.2026"}, {"why", "scrap"}, {"account", "609"}, {"post", true}});
        QVERIFY2(gone.value(QStringLiteral("ok")).toBool(), qPrintable(gone.value(QStringLiteral("error")).toString()));
        // Booked after the disposal, so March adds 100,00 for M-01 while the scrapped machine
        // stays at zero.
        QVERIFY(accrue(march).ok);
        const Table r = view(QStringLiteral("fa.r"));
        QCOMPARE(r.rows.size(), 3);
        // The scrapped machine keeps its row, its month and its rate, but its amounts are zero, so
        // it adds nothing to the totals.
        QCOMPARE(cellTexts(r.rows.at(1)).mid(1),
                 (QStringList{"Машина M-02 (отписан)", "204", "01.2026", eurText(0), "10 %", eurText(0), eurText(0),
                              eurText(0)}));
        // All M-01: 12 000,00 less the 200,00 of February and March.
        QCOMPARE(cellTexts(r.rows.at(2)),
                 (QStringList{"", "Общо", "", "", eurText(12000), "", eurText(100), eurText(200), eurText(11800)}));
        // The balances are added because a credit balance is negative: 12 000,00 on 204 and
        // -200,00 on 241 give 11 800,00, the register's total.
        QCOMPARE(postedBalance(*db, QStringLiteral("204")) + postedBalance(*db, QStringLiteral("241")), eur(11800));
    }

    // August booked for one machine; a second one, commissioned in July, is
    // entered afterwards. The register says it waits, and the window's
    // command books its 10,00 for August in an order of its own without
    // booking the first machine twice.
    void assetAddedToABookedMonth()
    {
        const QDate august(2026, 8, 1);
        addMachine(QStringLiteral("M-01"));
        // Only success is checked here. The purchase of M-01 is not in the ledger yet, and the
        // message may mention that.
        QVERIFY(accrue(august).ok);
        // 10 % of 1 200,00 is 120,00 a year, so 10,00 a month. In use from July, it is due for
        // depreciation from August, the month already booked.
        const QVariantMap added = submit(QStringLiteral("asset:new"),
                                         {{"inv", "M-02"}, {"name", "Рафт"}, {"account", "204"}, {"cost", "1200"},
                                          {"date", "10.07.2026"}, {"category", "II"}, {"rate", "10"},
                                          {"taxRate", "10"}});
        QVERIFY2(added.value(QStringLiteral("ok")).toBool(), qPrintable(added.value(QStringLiteral("error")).toString()));
        // Both purchases are loaded before the second run, so that its message can be compared
        // whole, without the note on unbooked costs.
        loadLedger(*db, QStringLiteral("2026-01-15 ФП 204/401 12000,00 Доставчик ООД\n"
                                       "2026-07-10 ФП 204/401 1200,00 Доставчик ООД"));
        const Chip waiting = view(QStringLiteral("fa.r"), august).chips.constFirst();
        // The month counts as open again, but the chip gives the number of assets waiting instead
        // of calling the whole month unbooked.
        QCOMPARE(waiting.text, QStringLiteral("Амортизациите за 08.2026 не са начислени за 1 актив"));
        QVERIFY(waiting.warn);

        const Answer done = accrue(august);
        QVERIFY2(done.ok, qPrintable(done.message));
        QCOMPARE(done.message, QStringLiteral("Амортизациите за 08.2026 са начислени."));
        // Adds up the posted entries that touch the account on either side, without regard to
        // sign. It measures how much was booked, not a balance, so the debit of 603 and the credit
        // of 241 give the same sum. COALESCE turns no entries into zero.
        const auto booked = [&](const QString &account) {
            return Money{db->scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e JOIN "
                                                   "documents d ON d.id = e.document_id WHERE d.status = 'posted' "
                                                   "AND ? IN (e.debit_code, e.credit_code)"),
                                    {account})
                             .toLongLong()};
        };
        // 100,00 from the first order and 10,00 from the second. Booking M-01 twice would give
        // 210,00.
        QCOMPARE(booked(QStringLiteral("603")), eur(110));
        QCOMPARE(booked(QStringLiteral("241")), eur(110));
        // The newest document is the additional order; its basis names the first order, so the two
        // can be told apart.
        QCOMPARE(db->scalar(QStringLiteral("SELECT basis FROM documents ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Амортизации за м. 08.2026 на активи извън МО 1"));
        // One stored row per machine for August, whichever order booked it.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM asset_depreciation WHERE month = 8")).toInt(), 2);
        const Chip booked1 = view(QStringLiteral("fa.r"), august).chips.constFirst();
        QCOMPARE(booked1.text, QStringLiteral("Амортизациите за 08.2026 са начислени ✓"));
        QVERIFY(!booked1.warn);
        const Answer again = accrue(august);
        QVERIFY(!again.ok);
        // With no asset waiting the run is refused, and both orders of the month are named.
        QCOMPARE(again.message, QStringLiteral("Амортизациите за 08.2026 вече са начислени (МО 1, МО 2)."));
        // The refused run must leave the books as they were.
        QCOMPARE(booked(QStringLiteral("603")), eur(110));
    }

    // A laptop done in the books in February keeps 25,00 of tax depreciation
    // for March, recorded without a document: the card offers to take it
    // back, and its form does so from the month typed.
    void taxMonthsTakenBackFromTheCard()
    {
        // On the books 50,00 is left, and a charge of 100,00 a month would exceed it, so February
        // finishes the asset. For tax, 25 % of 1 200,00 is 300,00 a year, or 25,00 a month, and
        // that goes on.
        const QVariantMap saved = submit(QStringLiteral("asset:new"),
                                         {{"inv", "K-2"}, {"name", "Лаптоп"}, {"account", "204"}, {"cost", "1200"},
                                          {"date", "01.12.2025"}, {"category", "IV"}, {"rate", "100"},
                                          {"taxRate", "25"}, {"acc", "1150"}, {"until", "1.2026"}});
        QVERIFY2(saved.value(QStringLiteral("ok")).toBool(), qPrintable(saved.value(QStringLiteral("error")).toString()));
        const qint64 id = db->scalar(QStringLiteral("SELECT id FROM fixed_assets")).toLongLong();
        // February still has a book charge. March has the tax charge alone, so there is nothing to
        // post and the month is recorded without a document.
        for (int month : {2, 3})
            QVERIFY(accrue(QDate(2026, month, 1)).ok);
        const QString row = QStringLiteral("Данъчни амортизации без документ|записани за 03.2026|");
        // Builds the card anew on each call, so the same check serves before and after the months
        // are taken back.
        const auto cardRows = [&] {
            QStringList rows;
            for (const Row &r : view(QStringLiteral("fa.card:%1").arg(id)).rows)
                rows << cellTexts(r).join(QLatin1Char('|'));
            return rows;
        };
        // On failure the whole card is printed, which shows how the row is really worded.
        QVERIFY2(cardRows().contains(row), qPrintable(cardRows().join(QLatin1Char('\n'))));
        const QString key = QStringLiteral("assettaxmonths:%1").arg(id);
        // A slash is not accepted between month and year. The refusal changes nothing, so the
        // valid submission after it still finds the month.
        QCOMPARE(submit(key, {{"from", "3/2026"}}).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Въведете от кой месец (мм.гггг)."));
        const QVariantMap taken = submit(key, {{"from", "03.2026"}});
        QVERIFY2(taken.value(QStringLiteral("ok")).toBool(), qPrintable(taken.value(QStringLiteral("error")).toString()));
        QCOMPARE(taken.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Данъчните амортизации без документ от 03.2026 са отменени."));
        QCOMPARE(taken.value(QStringLiteral("go")).toString(), QStringLiteral("fa.card:%1").arg(id));
        // With no such month left the operation is no longer offered, and the table below is empty
        // too.
        QVERIFY(!cardRows().contains(row));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM asset_tax_months")).toInt(), 0);
    }

    // The last month of a plan booked with the 10,00 that was left: the card
    // shows that month's 10,00, and so does the register for the methods
    // whose monthly figure is the month's own (linear shows its nominal).
    void bookedLastMonth_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("registerMonthly");
        // The linear method shows its nominal charge, 1 200,00 at 100 % over twelve months, even
        // though just 10,00 was left to book. The other two expect those 10,00.
        QTest::newRow("linear") << "linear" << eurText(100);
        QTest::newRow("declining") << "declining" << Money{1000}.toString();
        QTest::newRow("units") << "units" << Money{1000}.toString();
    }
    void bookedLastMonth()
    {
        QFETCH(QString, method);
        QFETCH(QString, registerMonthly);
        // 1 190,00 of 1 200,00 is depreciated up to January, so whatever the method calculates for
        // February is limited to the remaining 10,00.
        const QVariantMap saved = submit(QStringLiteral("asset:new"),
                                         {{"inv", "L-1"}, {"name", "Скенер"}, {"account", "204"}, {"cost", "1200"},
                                          {"date", "15.01.2026"}, {"category", "IV"}, {"rate", "100"},
                                          {"taxRate", "50"}, {"acc", "1190"}, {"until", "1.2026"}});
        QVERIFY2(saved.value(QStringLiteral("ok")).toBool(), qPrintable(saved.value(QStringLiteral("error")).toString()));
        const qint64 id = db->scalar(QStringLiteral("SELECT id FROM fixed_assets")).toLongLong();
        // The new asset form does not ask for the method, so it is set here, before the month is
        // booked. The factor and the 1000 units are sent for all three methods.
        const QVariantMap place = submit(QStringLiteral("assetplace:%1").arg(id),
                                         {{"kind", "tangible"}, {"method", method}, {"factor", "2"}, {"units", "1000"},
                                          {"salvage", ""}});
        QVERIFY2(place.value(QStringLiteral("ok")).toBool(), qPrintable(place.value(QStringLiteral("error")).toString()));
        // The units method works from what was produced, so February's 100 units have to be
        // recorded before the accrual.
        if (method == QLatin1String("units")) {
            const QVariantMap units =
                submit(QStringLiteral("assetunits:%1").arg(id), {{"month", "02.2026"}, {"units", "100"}});
            QVERIFY2(units.value(QStringLiteral("ok")).toBool(),
                     qPrintable(units.value(QStringLiteral("error")).toString()));
        }
        const QDate february(2026, 2, 1);
        const Answer booked = accrue(february);
        QVERIFY2(booked.ok, qPrintable(booked.message));
        // The booked amount is the same for all three methods, 1000 cents, so the differences
        // below come from how the screens present it.
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents FROM asset_depreciation")).toLongLong(), 1000);

        QStringList card;
        for (const Row &row : view(QStringLiteral("fa.card:%1").arg(id), february).rows)
            card << cellTexts(row).join(QLatin1Char('|'));
        QVERIFY2(card.contains(QStringLiteral("Амортизация за 02.2026||") + Money{1000}.toString()),
                 qPrintable(card.join(QLatin1Char('\n'))));
        // Column 6 of the register is the monthly charge, the one figure that depends on the
        // method here.
        QCOMPARE(cellTexts(view(QStringLiteral("fa.r"), february).rows.constFirst()).at(6), registerMonthly);
    }

    // The impairment and the disposal from the card's forms: each books its
    // memorial order and goes back to the card.
    void lifeForms()
    {
        ensureAccount(*db, QStringLiteral("609"));
        const qint64 id = addMachine(QStringLiteral("M-09"));
        // One context serves all the forms of this test. It refers to the database and is not a
        // copy of the data, so a form asked for later sees changes made in between.
        const forms::FormContext formCtx{*db, chief, QStringLiteral("Тест ООД"), march, QDate(2026, 3, 20)};
        const QVariantMap dispose = forms::formFor(formCtx, QStringLiteral("assetdispose:%1").arg(id));
        QCOMPARE(dispose.value(QStringLiteral("title")).toString(), QStringLiteral("Отписване на M-09 Машина M-09"));
        // The fields are read by position: the reason is the second and starts as scrap, the
        // account is the third.
        QCOMPARE(dispose.value(QStringLiteral("fields")).toList().at(1).toMap().value(QStringLiteral("value")).toString(),
                 QStringLiteral("scrap"));
        // the book value goes to 699 unless the user picks another; a chart without it gets it on first use
        const QVariantMap account = dispose.value(QStringLiteral("fields")).toList().at(2).toMap();
        QCOMPARE(account.value(QStringLiteral("value")).toString(), QStringLiteral("699"));
        QVERIFY(account.value(QStringLiteral("options")).toList().contains(
            forms::makeOption(QStringLiteral("699"), QStringLiteral("699 · Балансова стойност на отписани активи"))));
        QCOMPARE(forms::formFor(formCtx, QStringLiteral("assetrevalue:999")).value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("активът вече не съществува"));
        const QString key = QStringLiteral("assetrevalue:%1").arg(id);
        // on the national standards the form asks for an impairment or its
        // reversal to income; on the international ones for a revaluation too
        db->exec(QStringLiteral("UPDATE company SET accounting_basis = 'НСС'"));
        // The descriptor is built from the company's stored basis at the time of the call, so it
        // has to be asked for again after each update.
        QVariantMap revalue = forms::formFor(formCtx, key);
        QCOMPARE(revalue.value(QStringLiteral("title")).toString(), QStringLiteral("Обезценка на M-09 Машина M-09"));
        QCOMPARE(revalue.value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("сумата с минус е обезценка: Дт сметката на разхода / Кт 204; положителна сума "
                                "възстановява призната обезценка: Дт 204 / Кт сметката на прихода, до стойността без "
                                "обезценката (СС 36). По СС 16 активите не се преоценяват нагоре. Данъчната стойност не "
                                "се променя (ЗКПО, чл. 65)."));
        db->exec(QStringLiteral("UPDATE company SET accounting_basis = 'МСС'"));
        revalue = forms::formFor(formCtx, key);
        QCOMPARE(revalue.value(QStringLiteral("title")).toString(),
                 QStringLiteral("Преоценка или обезценка на M-09 Машина M-09"));
        QVERIFY(revalue.value(QStringLiteral("subtitle")).toString().endsWith(QStringLiteral("(ЗКПО, чл. 65).")));
        // The amount is read before anything is booked; text that is no number is refused with an
        // error about the amount.
        QCOMPARE(submit(key, {{"date", "20.02.2026"}, {"amount", "abc"}, {"account", "609"}})
                     .value(QStringLiteral("error")).toString(),
                 QStringLiteral("Невалидна сума."));
        // The minus makes it an impairment, charged to 609. Dated in February, it comes before the
        // accrual of that month further down.
        const QVariantMap impaired =
            submit(key, {{"date", "20.02.2026"}, {"amount", "-1200,00"}, {"account", "609"}, {"post", true}});
        QVERIFY2(impaired.value(QStringLiteral("ok")).toBool(), qPrintable(impaired.value(QStringLiteral("error")).toString()));
        QCOMPARE(impaired.value(QStringLiteral("message")).toString(), QStringLiteral("Мемориалният ордер е осчетоводен."));
        QCOMPARE(impaired.value(QStringLiteral("go")).toString(), QStringLiteral("fa.card:%1").arg(id));
        // February waits for its depreciation before a March disposal
        const QVariantMap early = submit(QStringLiteral("assetdispose:%1").arg(id),
                                         {{"date", "05.03.2026"}, {"why", "loss"}, {"account", "609"}, {"post", true}});
        QCOMPARE(early.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Амортизацията за 02.2026 не е начислена: начислете я преди отписването."));
        // Booking February removes the reason for the refusal, and the same disposal is then
        // accepted.
        QVERIFY(accrue(QDate(2026, 2, 1)).ok);
        // Without "post" the order is saved as a draft, unlike the impairment above, and the
        // message says where to find it.
        const QVariantMap gone = submit(QStringLiteral("assetdispose:%1").arg(id),
                                        {{"date", "05.03.2026"}, {"why", "loss"}, {"account", "609"}});
        QVERIFY2(gone.value(QStringLiteral("ok")).toBool(), qPrintable(gone.value(QStringLiteral("error")).toString()));
        QCOMPARE(gone.value(QStringLiteral("message")).toString(), QStringLiteral("Мемориалният ордер е чернова в „Операции“."));
        const Table c = view(QStringLiteral("fa.card:%1").arg(id));
        // The asset counts as disposed of on the date of the form even though its order is still a
        // draft.
        QCOMPARE(c.subtitle, QStringLiteral("материален актив · отписан на 05.03.2026"));
        QVERIFY(cellTexts(c.rows.last()).constFirst().endsWith(QStringLiteral("Отписване")));
    }

    // The form opens a stored asset with its values and refuses what does not read.
    void cardForm_data()
    {
        // Each row replaces or adds one field in a form that is otherwise valid, so the expected
        // error can come from that field alone.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty cost") << "cost" << "" << "Проверете стойността, нормите и натрупаната амортизация.";
        QTest::newRow("bad rate") << "rate" << "abc" << "Проверете стойността, нормите и натрупаната амортизация.";
        // The year is fine but there is no thirteenth month, so the check has to look at the value
        // and not just the pattern.
        QTest::newRow("bad month") << "until" << "13.2024" << "Месецът е във вид мм.гггг.";
        // An opening amount needs the month it runs to. The base form has no "until", so adding
        // "acc" alone is enough to be refused.
        QTest::newRow("opening without month") << "acc" << "1200,00" << "Въведете до кой месец е натрупаната амортизация.";
        // One point above the limit of 30 % for category II; the base form uses exactly 30.
        QTest::newRow("tax rate over the cap") << "taxRate" << "31" << "Данъчната норма за категория II е до 30 %.";
    }

    void cardForm()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QVariantMap values{{"inv", "X-1"}, {"name", "Струг"}, {"account", "204"}, {"cost", "5000"},
                           {"date", "01.02.2026"}, {"category", "II"}, {"rate", "10"}, {"taxRate", "30"}};
        // insert() overwrites a field that is there, such as "cost", and adds one that is not,
        // such as "until".
        values.insert(field, value);
        const QVariantMap result = submit(QStringLiteral("asset:new"), values);
        QCOMPARE(result.value(QStringLiteral("error")).toString(), error);
        // A refused form must leave no asset behind, not even a partial one.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM fixed_assets")).toInt(), 0);
    }

    void cardFormOfAStoredAsset()
    {
        const qint64 id = addMachine(QStringLiteral("M-07"));
        const QVariantMap form = forms::formFor(forms::FormContext{*db, chief, QStringLiteral("Тест ООД"), march,
                                                                   QDate(2026, 3, 20)},
                                                QStringLiteral("asset:%1").arg(id));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("M-07 Машина M-07"));
        QStringList got;
        for (const QVariant &f : form.value(QStringLiteral("fields")).toList())
            got << f.toMap().value(QStringLiteral("key")).toString() + QLatin1Char('=')
                       + f.toMap().value(QStringLiteral("value")).toString();
        // Put into use on 15.01.2026 but shown as 01.01.2026, since what counts is the month. The
        // rates come back without the percent sign they were typed with, and an asset without
        // opening depreciation shows blanks, not zeros.
        QCOMPARE(got, (QStringList{"inv=M-07", "account=204", "name=Машина M-07", "cost=" + eurText(12000),
                                   "date=01.01.2026", "category=II", "rate=10", "taxRate=30", "acc=", "until=",
                                   "disposed=", "vatcredit="}));
        // The same form under the key "asset:new" has no asset to name, so it takes the general
        // title.
        const QVariantMap fresh = forms::formFor(
            forms::FormContext{*db, chief, QStringLiteral("Тест ООД"), march, QDate(2026, 3, 20)}, QStringLiteral("asset:new"));
        QCOMPARE(fresh.value(QStringLiteral("title")).toString(), QStringLiteral("Нов дълготраен актив"));
    }
};

} // namespace

// The .moc include must come after the class, because Q_OBJECT is used in this .cpp and not in a
// header.
BRINMARK_TEST(TstAssetViews)
#include "tst_asset_views.moc"

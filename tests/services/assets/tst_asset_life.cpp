// The life of an asset after it is registered: its label code, its register
// data, improvements, moves, conservation and output, the commissioning of
// an asset under construction and the counts.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/documents/DocumentService.h"

#include <QSqlQuery>
#include <QTest>

#include <numeric>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString lifeUser = QStringLiteral("Иван");

// Each test drives AssetLife for the change and AssetService for what comes of it: the asset read
// back, the depreciation due, the register row. Nothing is shared but the database that init()
// makes anew, so a step affects a later one through what it stored. Refusals are compared with the
// whole message, so a change of wording in a service must be made here too.
class TstAssetLife : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Made anew for each call, as life() is, so what a test reads afterwards comes from the
    // database and not from an object kept since the change. An asset already read is a copy: the
    // tests load it again after a change before they compare it.
    AssetService service() const { return AssetService(*db, lifeUser); }
    AssetLife life() const { return AssetLife(*db, lifeUser); }

    // 12 000 at 10 % on the books and 25 % for tax, commissioned in December 2025.
    qint64 add(const QString &number, const QString &account = QStringLiteral("204")) const
    {
        // These figures give the amounts expected below: 12 000,00 at 10 % is 1 200,00 a year or
        // 100,00 a month on the books, and at 25 % it is 3 000,00 a year or 250,00 a month for
        // tax. With December 2025 as the month of commissioning, January 2026 is the first month
        // due.
        FixedAsset a;
        a.inventoryNo = number;
        a.name = QStringLiteral("Машина ") + number;
        a.account = account;
        a.taxCategory = QStringLiteral("V");
        a.commissionedOn = QDate(2025, 12, 10);
        a.cost = eur(12000);
        a.rate = percent(10);
        a.taxRate = percent(25);
        const IdResult r = service().save(a);
        // QVERIFY leaves a failed function with a plain return, which does not fit one that
        // returns a value; qFatal ends the whole run instead, so no test goes on with an id of 0.
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    // Books a month for the whole register, not for one asset, and gives the id of its document. A
    // month with nothing to depreciate is an error of accrue() and ends the run here, so tests
    // that expect such a month call accrue() themselves.
    qint64 book(int year, int month) const
    {
        const IdResult r = service().accrue(year, month, true);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    qint64 object(const QString &code, const QString &name) const
    {
        db->exec(QStringLiteral("INSERT INTO objects (code, name) VALUES (?, ?)"), {code, name});
        // last_insert_rowid() gives the last insert of this connection, so it must be read
        // straight after the insert, before anything else writes.
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }

    qint64 employee(const QString &name) const
    {
        db->exec(QStringLiteral("INSERT INTO employees (name, hired_on, salary_cents) VALUES (?, '2025-01-01', 100000)"), {name});
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }

    Money balance(const QString &code) const { return postedBalance(*db, code); }

    // Finds the asset's row in the register of that month. A missing row ends the run, so a test
    // cannot mistake an empty row for an asset of no cost.
    AssetRegisterRow rowOf(qint64 id, int year, int month) const
    {
        for (const AssetRegisterRow &row : service().register_(year, month)) {
            if (row.asset.id == id)
                return row;
        }
        qFatal("no register row");
        return {};
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data table, so the
    // rows of placeRules() can all register an asset P1, and the tests that count events or assets
    // start from none.
    void init()
    {
        db = Database::openInMemory();
        seedChart(*db);
        // The assets stand on 204 by default; 207 holds the one under construction and 205 is
        // where it is commissioned. They must exist before a test saves an asset or posts to them.
        for (const char *code : {"204", "205", "207", "241", "603", "2412"})
            ensureAccount(*db, QString::fromLatin1(code));
    }

    void barCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("elements");
        // The widths of bars and spaces in turn, 1 narrow and 3 wide: the start 1 1 1 1, ten
        // elements for each pair of digits and the stop 3 1 1. In a pair the first digit is in the
        // bars and the second in the spaces: 1 is 3 1 1 1 3 and 2 is 1 3 1 1 3, woven into 3 1 1 3
        // 1 1 1 1 3 3. One pair gives 4 + 10 + 3 = 17 elements.
        QTest::newRow("12") << "12" << QList<int>{1, 1, 1, 1, 3, 1, 1, 3, 1, 1, 1, 1, 3, 3, 3, 1, 1};
        // an odd count of digits is led by a 0: 0123
        QTest::newRow("123") << "123"
                             << QList<int>{1, 1, 1, 1, 1, 3, 1, 1, 3, 1, 3, 1, 1, 3, 1, 3, 3, 3, 1, 1, 1, 1, 3, 1,
                                           3, 1, 1};
        // Text with anything but digits gives no elements at all, not the code of its digits
        // alone. The blank and the minus are rows of their own because a check by conversion to a
        // number could let them through.
        QTest::newRow("empty") << "" << QList<int>{};
        QTest::newRow("letter") << "12a4" << QList<int>{};
        QTest::newRow("leading blank") << " 12" << QList<int>{};
        QTest::newRow("minus") << "-12" << QList<int>{};
    }

    void barCode()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, elements);
        QCOMPARE(interleaved2of5(text), elements);
    }

    // The label number is the id, at least six digits, never cut; six digits
    // give 37 elements of 63 modules.
    void labelNumbers()
    {
        QCOMPARE(AssetLife::labelNumber(42), QStringLiteral("000042"));
        QCOMPARE(AssetLife::labelNumber(1234567), QStringLiteral("1234567"));
        // Three pairs of digits give 4 + 3 × 10 + 3 = 37 elements. Each digit has two wide and
        // three narrow ones, 9 modules, so the six take 54, and with 4 for the start and 5 for the
        // stop that makes 63.
        const QList<int> code = interleaved2of5(AssetLife::labelNumber(7));
        QCOMPARE(code.size(), 37);
        QCOMPARE(std::accumulate(code.cbegin(), code.cend(), 0), 63);
        // The printed number keeps its seven digits while the bars carry eight, as the code takes
        // digits in pairs and leads an odd count with a 0.
        QCOMPARE(interleaved2of5(AssetLife::labelNumber(1234567)), interleaved2of5(QStringLiteral("01234567")));
    }

    void placeRules_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qint64>("factor");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<qint64>("salvage");
        QTest::addColumn<QString>("error");
        // Factors are in millionths, so 1000000 is 1 and 3000000 is 3. Both ends are allowed, and
        // the rows with 999999 and 3000001 are the nearest values outside them.
        QTest::newRow("factor 1") << "declining" << qint64(1000000) << qint64(0) << qint64(0) << "";
        QTest::newRow("factor 3") << "declining" << qint64(3000000) << qint64(0) << qint64(0) << "";
        QTest::newRow("factor below 1") << "declining" << qint64(999999) << qint64(0) << qint64(0)
                                        << "Коефициентът при намаляващ остатък е от 1 до 3.";
        QTest::newRow("factor above 3") << "declining" << qint64(3000001) << qint64(0) << qint64(0)
                                        << "Коефициентът при намаляващ остатък е от 1 до 3.";
        // The range holds for the declining method alone. Under another method a factor of 9 is
        // accepted and also stored, since placeRules() reads it back.
        QTest::newRow("linear keeps any factor") << "linear" << qint64(9000000) << qint64(0) << qint64(0) << "";
        QTest::newRow("units without total") << "units" << qint64(2000000) << qint64(0) << qint64(0)
                                             << "Въведете колко общо се очаква да произведе активът.";
        // Salvage is in cents, so 1200000 is the whole cost of the asset from add(). The value
        // must stay below the cost, as one equal to it would leave nothing to depreciate.
        QTest::newRow("salvage equal to the cost") << "linear" << qint64(2000000) << qint64(0) << qint64(1200000)
                                                   << "Остатъчната стойност е от нула до по-малко от отчетната стойност.";
        QTest::newRow("negative salvage") << "linear" << qint64(2000000) << qint64(0) << qint64(-1)
                                          << "Остатъчната стойност е от нула до по-малко от отчетната стойност.";
        QTest::newRow("unknown method") << "sum" << qint64(2000000) << qint64(0) << qint64(0)
                                        << "Изберете вид на актива и метод на амортизация.";
    }

    void placeRules()
    {
        QFETCH(QString, method);
        QFETCH(qint64, factor);
        QFETCH(qint64, units);
        QFETCH(qint64, salvage);
        QFETCH(QString, error);
        const qint64 id = add(QStringLiteral("P1"));
        AssetPlace place;
        place.method = method;
        place.factor = Decimal{factor};
        place.unitsTotal = Decimal{units};
        place.salvage = Money{salvage};
        // The group is stored with the blanks at its ends removed and those inside cut to one, so
        // that the same group typed with other spacing does not become a second one.
        place.group = QStringLiteral("  Цех   1 ");
        const IdResult r = life().setPlace(id, place);
        // An accepted row expects an empty error, so this one comparison covers both outcomes;
        // only then is the asset read back.
        QCOMPARE(r.error, error);
        if (error.isEmpty()) {
            const FixedAsset a = *service().asset(id);
            QCOMPARE(a.factor.value, factor);
            QCOMPARE(a.group, QStringLiteral("Цех 1"));
        }
    }

    // Once depreciated, the method, the salvage value and the state under
    // construction stay; the rest changes.
    void placeAfterDepreciation()
    {
        const qint64 id = add(QStringLiteral("P2"));
        // One booked month is enough to lock the three fields. The place set next leaves the
        // method and the salvage at their defaults, which match the asset's own, so it counts as
        // no change of them.
        book(2026, 1);
        AssetPlace place;
        place.kind = QStringLiteral("intangible");
        place.factor = Decimal{2500000};
        place.group = QStringLiteral("Офис");
        QVERIFY2(life().setPlace(id, place).ok(), qPrintable(life().setPlace(id, place).error));
        const QString locked = QStringLiteral("Активът вече има начислени амортизации: методът, остатъчната стойност "
                                              "и видът „в процес на изграждане“ не се променят.");
        // Each attempt starts from the place just accepted and changes a single locked field, so
        // the refusal can come from that field alone.
        AssetPlace other = place;
        other.method = QStringLiteral("declining");
        QCOMPARE(life().setPlace(id, other).error, locked);
        other = place;
        other.salvage = eur(100);
        QCOMPARE(life().setPlace(id, other).error, locked);
        other = place;
        other.kind = QStringLiteral("construction");
        QCOMPARE(life().setPlace(id, other).error, locked);
        // No locked field differs here, so the message comes from the check that the object
        // exists; this test has created none.
        place.objectId = 999;
        QCOMPARE(life().setPlace(id, place).error, QStringLiteral("Обектът не съществува."));
    }

    // A move leaves its places in the history; one to the same place with
    // only white space changed is refused.
    void transfer()
    {
        const qint64 id = add(QStringLiteral("T1"));
        const qint64 shop = object(QStringLiteral("01"), QStringLiteral("Магазин"));
        const qint64 maria = employee(QStringLiteral("Мария Петрова"));
        // A custodian of 0 means none, and so does an object of 0 in the last move of this test.
        const IdResult first = life().transfer(id, QDate(2026, 2, 3), shop, QStringLiteral("Склад  2"), 0, QString());
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(life().transfer(id, QDate(2026, 2, 4), shop, QStringLiteral(" Склад 2 "), 0, QString()).error,
                 QStringLiteral("Активът вече е там и при същото отговорно лице."));
        const IdResult second =
            life().transfer(id, QDate(2026, 2, 5), shop, QStringLiteral("Склад 2"), maria, QStringLiteral("смяна"));
        QVERIFY2(second.ok(), qPrintable(second.error));
        // Empty dates set no limit to the period. Two events after three calls show that the
        // refused move left no trace in the history.
        const QList<AssetEvent> events = life().events(id, QDate(), QDate());
        QCOMPARE(events.size(), 2);
        // A place with nothing set is shown as a dash. Otherwise its object, location and
        // custodian are joined in that order and an empty part is left out, so the first move ends
        // without a separator.
        QCOMPARE(events.at(0).fromText, QStringLiteral("—"));
        QCOMPARE(events.at(0).toText, QStringLiteral("Магазин · Склад 2"));
        QCOMPARE(events.at(1).toText, QStringLiteral("Магазин · Склад 2 · Мария Петрова"));
        QCOMPARE(service().asset(id)->custodianName, QStringLiteral("Мария Петрова"));
        QCOMPARE(life().transfer(id, QDate(2026, 2, 6), 0, QString(), 77, QString()).error,
                 QStringLiteral("Служителят не съществува."));
    }

    // An improvement raises both bases from the month after it: the
    // machine of 12 000,00 at 10 % (120 months) carries 11 700,00 after
    // three months, and the 12 900,00 it carries with the improvement is
    // spread over the 117 months left, 110,26 a month.
    void improvement()
    {
        const qint64 id = add(QStringLiteral("I1"));
        QCOMPARE(life().improve(id, QDate(2026, 3, 31), Money{}, QString()).error,
                 QStringLiteral("Въведете датата и стойността на подобрението."));
        QVERIFY(life().improve(id, QDate(2026, 3, 31), eur(1200), QStringLiteral("нов двигател")).ok());
        const FixedAsset a = *service().asset(id);
        // The improvement of 31.03 leaves March as it was. No month is booked in this test:
        // dueFor() works out the 300,00 of January to March by itself.
        QCOMPARE(service().dueFor(a, 2026, 3, false), eur(100));
        QCOMPARE(service().dueFor(a, 2026, 4, false), Money{11026});
        // Tax does not spread a remainder over the months left but takes the rate on the raised
        // cost: 13 200,00 × 25 % / 12 = 275,00.
        QCOMPARE(service().dueFor(a, 2026, 4, true), Money{27500});
        // The register shows the new cost already in the month of the improvement, one month
        // before the depreciation follows it.
        QCOMPARE(rowOf(id, 2026, 3).cost, eur(13200));
    }

    // Conservation stops the depreciation of its months; it cannot start in
    // a booked month; the last open one is ended by resume.
    void conservation()
    {
        const qint64 id = add(QStringLiteral("S1"));
        book(2026, 1);
        QCOMPARE(life().suspend(id, QDate(2026, 1, 5), QDate(), false, QString()).error,
                 QStringLiteral("За 01.2026 вече са начислени амортизации на актива: консервацията започва от "
                                "следващия месец без начисление."));
        QCOMPARE(life().suspend(id, QDate(2026, 3, 20), QDate(2026, 3, 10), false, QString()).error,
                 QStringLiteral("Въведете от кой месец активът не се използва; краят не може да е преди началото."));
        const IdResult march = life().suspend(id, QDate(2026, 3, 10), QDate(2026, 3, 20), false, QString());
        QVERIFY2(march.ok(), qPrintable(march.error));
        FixedAsset a = *service().asset(id);
        // The order runs from the 10th to the 20th, yet the whole of March is without depreciation
        // in the books and April is due in full. The false passed to suspend() leaves the tax
        // depreciation running.
        QCOMPARE(service().dueFor(a, 2026, 3, false), Money{});
        QCOMPARE(service().dueFor(a, 2026, 3, true), eur(250));
        QCOMPARE(service().dueFor(a, 2026, 4, false), eur(100));
        // The conservation of March has an end of its own, so there is none for resume() to close.
        QCOMPARE(life().resume(id, QDate(2026, 6, 1)).error, QStringLiteral("Активът няма консервация без край."));
        const IdResult open = life().suspend(id, QDate(2026, 5, 1), QDate(), true, QStringLiteral("ремонт"));
        const IdResult later = life().suspend(id, QDate(2026, 6, 1), QDate(), true, QString());
        QVERIFY(open.ok() && later.ok());
        // Both open conservations start after 1 April, so neither can be ended at that date.
        QCOMPARE(life().resume(id, QDate(2026, 4, 1)).error, QStringLiteral("Активът няма консервация без край."));
        // The one that started last, in June, is ended first, and a second call with the same date
        // ends the one of May. July, the month given, still counts as out of use, as the dueFor()
        // below shows.
        QCOMPARE(life().resume(id, QDate(2026, 7, 1)).id, later.id);
        QCOMPARE(life().resume(id, QDate(2026, 7, 1)).id, open.id);
        a = *service().asset(id);
        // Out of use May to July, the tax depreciation goes on: it stops only
        // after twelve months in a row (ЗКПО, чл. 59).
        QCOMPARE(service().dueFor(a, 2026, 7, false), Money{});
        QCOMPARE(service().dueFor(a, 2026, 7, true), eur(250));
        QCOMPARE(service().dueFor(a, 2026, 8, true), eur(250));
        const QList<AssetEvent> events = life().events(id, QDate(), QDate());
        QCOMPARE(events.constFirst().toText, QStringLiteral("до 03.2026"));
        // The history keeps the order as it was given: the conservation of May still reads as
        // open-ended although resume() has since ended it.
        QCOMPARE(events.at(1).toText, QStringLiteral("до второ нареждане"));
        QCOMPARE(events.at(1).date, QDate(2026, 5, 1));
    }

    // A conservation that stops the tax depreciation too, from the month
    // after twelve out of use, waits until the tax months recorded without a
    // document from then on are taken back. Out of use for the accounts alone
    // from February 2026, the asset's tax plan ran through February 2027.
    void conservationOverTaxMonths()
    {
        const qint64 id = add(QStringLiteral("S2"));
        QVERIFY(life().suspend(id, QDate(2026, 2, 1), QDate(2027, 3, 31), false, QString()).ok());
        book(2026, 1);
        // Thirteen runs, February 2026 to February 2027. The books have nothing due in them, so
        // each run records tax alone and returns id 0. The thirteenth is the one in the way below:
        // twelve months out of use end with January 2027, so tax would stop from February.
        for (int m = 0; m < 13; ++m) {
            const QDate month = QDate(2026, 2, 1).addMonths(m);
            const IdResult run = service().accrue(month.year(), month.month(), true); // tax alone, without a document
            QVERIFY2(run.ok() && run.id == 0, qPrintable(run.error));
        }
        QCOMPARE(life().suspend(id, QDate(2026, 2, 1), QDate(), true, QString()).error,
                 QStringLiteral("За 02.2027 активът има данъчни амортизации без документ: отменете ги от Активи › "
                                "Регистър › картона на актива › „Данъчни амортизации без документ“, за да спре и "
                                "данъчната амортизация."));
        // Taking back February 2027 alone is enough; the twelve months before it stay recorded and
        // the same order is then accepted.
        QVERIFY(life().cancelTaxMonths(id, QDate(2027, 2, 1)).ok());
        QVERIFY(life().suspend(id, QDate(2026, 2, 1), QDate(), true, QString()).ok());
        QCOMPARE(service().accrue(2027, 2, true).error, QStringLiteral("Няма активи за амортизиране през 02.2027."));
        // January 2026 booked and eleven months out of use: twelve months of
        // 250,00; the twelve months out of use, February 2026 to January
        // 2027, are taken back in January 2027.
        QCOMPARE(service().booked(2026).constFirst().taxAnnual, eur(3000));
        QCOMPARE(service().booked(2026).constFirst().taxTakenBack, Money{});
        // Only January 2027 is left in that year, as February was cancelled. The 12 × 250,00 = 3
        // 000,00 fall wholly in 2027, where the twelfth month lies, and 2026 is not changed after
        // the fact.
        QCOMPARE(service().booked(2027).constFirst().taxAnnual, eur(250));
        QCOMPARE(service().booked(2027).constFirst().taxTakenBack, eur(3000));
    }

    void units()
    {
        const qint64 id = add(QStringLiteral("U1"));
        QCOMPARE(life().setUnits(id, 2026, 3, Decimal{1}).error,
                 QStringLiteral("Активът не се амортизира според производителността."));
        AssetPlace place;
        place.method = QStringLiteral("units");
        // Units are counted in millionths as well, so the 50000000 and 100000000 below are 50 and
        // 100 units.
        place.unitsTotal = Decimal{1000000000}; // 1 000 units
        QVERIFY(life().setPlace(id, place).ok());
        for (int month : {0, 13})
            QCOMPARE(life().setUnits(id, 2026, month, Decimal{1}).error,
                     QStringLiteral("Въведете произведеното за месеца като неотрицателно число."));
        QVERIFY(life().setUnits(id, 2026, 3, Decimal{50000000}).ok());
        // A second entry for a month replaces the first. March is then 12 000,00 × 100 / 1 000 = 1
        // 200,00; were the two added, 150 units would give 1 800,00.
        QVERIFY(life().setUnits(id, 2026, 3, Decimal{100000000}).ok());
        // Zero is a valid output, unlike a negative one, and gives a month without depreciation.
        QVERIFY(life().setUnits(id, 2026, 4, Decimal{}).ok());
        const FixedAsset a = *service().asset(id);
        QCOMPARE(service().dueFor(a, 2026, 3, false), eur(1200));
        QCOMPARE(service().dueFor(a, 2026, 4, false), Money{});
    }

    // An asset under construction is commissioned on its account with the
    // value of its improvements; it depreciates from the month after.
    // Reversing the order or deleting its draft puts it back under
    // construction on the former account, and the register stays equal to
    // the ledger.
    void commissioning()
    {
        // Puts the cost on 207 in the ledger, as add() writes to the register alone. Without it
        // the commissioning would move a value the account never had.
        loadLedger(*db, QStringLiteral("2026-01-20 МО 207/401 12000,00 Строител ООД"));
        const qint64 id = add(QStringLiteral("C1"), QStringLiteral("207"));
        AssetPlace place;
        place.kind = QStringLiteral("construction");
        QVERIFY(life().setPlace(id, place).ok());
        // The improvement raises the cost in the register only and posts nothing to 207; hence the
        // 600,00 added to the balance of 207 further down.
        QVERIFY(life().improve(id, QDate(2026, 3, 12), eur(600), QString()).ok());
        QCOMPARE(service().dueFor(*service().asset(id), 2026, 4, false), Money{});
        // Two accounts are refused with the same message: 603, which is outside section 2, and
        // 207, where the asset already stands.
        QCOMPARE(life().commission(id, QDate(2026, 3, 20), QStringLiteral("603"), true).error,
                 QStringLiteral("Изберете сметката от раздел 2, по която активът ще се води след въвеждането."));
        QCOMPARE(life().commission(id, QDate(2026, 3, 20), QStringLiteral("207"), true).error,
                 QStringLiteral("Изберете сметката от раздел 2, по която активът ще се води след въвеждането."));
        const IdResult done = life().commission(id, QDate(2026, 3, 20), QStringLiteral("205"), true);
        QVERIFY2(done.ok(), qPrintable(done.error));
        FixedAsset a = *service().asset(id);
        QCOMPARE(a.kind, QStringLiteral("tangible"));
        QCOMPARE(a.account, QStringLiteral("205"));
        // The date is kept as the first of its month, since depreciation goes by whole months:
        // none for March, then 12 600,00 × 10 % / 12 = 105,00 from April.
        QCOMPARE(a.commissionedOn, QDate(2026, 3, 1));
        QCOMPARE(balance(QStringLiteral("205")), eur(12600));
        QCOMPARE(service().dueFor(a, 2026, 3, false), Money{});
        QCOMPARE(service().dueFor(a, 2026, 4, false), eur(105));
        QCOMPARE(life().commission(id, QDate(2026, 3, 20), QStringLiteral("204"), true).error,
                 QStringLiteral("Активът не е в процес на изграждане."));
        QCOMPARE(life().events(id, QDate(), QDate()).constLast().toText, QStringLiteral("205"));

        DocumentService documents(*db, lifeUser, PostingAccounts::standard());
        // Reversing the order must restore the kind, the account and the earlier date together;
        // with the date of March left in place the asset would not be what it was before.
        QVERIFY(documents.storno(done.id, QDate(2026, 3, 31)).ok());
        a = *service().asset(id);
        QCOMPARE(a.kind, QStringLiteral("construction"));
        QCOMPARE(a.account, QStringLiteral("207"));
        QCOMPARE(a.commissionedOn, QDate(2025, 12, 1));
        QCOMPARE(service().dueFor(a, 2026, 4, false), Money{});
        QCOMPARE(rowOf(id, 2026, 4).cost, balance(QStringLiteral("207")) + Money{60000});

        // commissioned again as a draft, which is then deleted
        const IdResult draft = life().commission(id, QDate(2026, 4, 2), QStringLiteral("204"), false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        // A draft already changes the asset in the register, before anything is posted, so
        // deleting the draft has to undo the change just as a reversal does.
        QCOMPARE(service().asset(id)->account, QStringLiteral("204"));
        QVERIFY(documents.deleteDraft(draft.id).ok());
        a = *service().asset(id);
        QCOMPARE(a.kind, QStringLiteral("construction"));
        QCOMPARE(a.account, QStringLiteral("207"));
        QCOMPARE(a.commissionedOn, QDate(2025, 12, 1));
    }

    // A commissioning stays while depreciation after it is booked, whether
    // its order is reversed or, as a draft, deleted; once reversed, the asset
    // is under construction again and only a new commissioning changes its
    // kind.
    void commissioningStaysWhileLaterMonthsAreBooked()
    {
        loadLedger(*db, QStringLiteral("2026-01-20 МО 207/401 12000,00 Строител ООД"));
        const qint64 id = add(QStringLiteral("C2"), QStringLiteral("207"));
        AssetPlace place;
        place.kind = QStringLiteral("construction");
        QVERIFY(life().setPlace(id, place).ok());
        const IdResult done = life().commission(id, QDate(2026, 3, 20), QStringLiteral("205"), true);
        QVERIFY2(done.ok(), qPrintable(done.error));
        // April is the first month due after a commissioning in March. Both ids are kept because
        // the refusal names the two documents by their references.
        const qint64 april = book(2026, 4);
        const qint64 may = book(2026, 5);

        DocumentService documents(*db, lifeUser, PostingAccounts::standard());
        QCOMPARE(documents.storno(done.id, QDate(2026, 5, 31)).error,
                 QStringLiteral("За 04.2026 и 05.2026 активът C2 Машина C2 има начислени амортизации след въвеждането "
                                "в експлоатация (%1 и %2): сторнирайте ги преди въвеждането.")
                     .arg(documents.repository.load(april)->reference(), documents.repository.load(may)->reference()));
        QCOMPARE(service().asset(id)->kind, QStringLiteral("tangible"));
        // The order matters: the depreciation goes first and the commissioning last, as it is
        // refused while a later month stands. The refused attempt above left the asset tangible.
        QVERIFY(documents.storno(may, QDate(2026, 5, 31)).ok());
        QVERIFY(documents.storno(april, QDate(2026, 5, 31)).ok());
        QVERIFY(documents.storno(done.id, QDate(2026, 5, 31)).ok());
        QCOMPARE(service().asset(id)->kind, QStringLiteral("construction"));
        QCOMPARE(balance(QStringLiteral("241")), Money{});

        // A place left at its defaults is of the tangible kind, so setting it would end the
        // construction without an order. The place that keeps the construction kind is still
        // accepted.
        AssetPlace tangible;
        QCOMPARE(life().setPlace(id, tangible).error,
                 QStringLiteral("Въвеждането в експлоатация на актива е сторнирано и той отново е в процес на "
                                "изграждане: видът му се сменя само с ново въвеждане в експлоатация."));
        QCOMPARE(service().asset(id)->kind, QStringLiteral("construction"));
        QVERIFY(life().setPlace(id, place).ok());

        // commissioned again as a draft, with June then booked
        const IdResult draft = life().commission(id, QDate(2026, 5, 10), QStringLiteral("205"), false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        // June can be booked although the commissioning of May is only a draft, as accrue() goes
        // by what the register says. That is why deleting a draft needs the same guard as
        // reversing a posted order.
        const qint64 june = book(2026, 6);
        QCOMPARE(documents.deleteDraft(draft.id).error,
                 QStringLiteral("Активът има начислени амортизации след въвеждането в експлоатация: сторнирайте ги, "
                                "преди да изтриете въвеждането."));
        QCOMPARE(service().asset(id)->kind, QStringLiteral("tangible"));
        QVERIFY(documents.storno(june, QDate(2026, 6, 30)).ok());
        QVERIFY(documents.deleteDraft(draft.id).ok());
        QCOMPARE(service().asset(id)->kind, QStringLiteral("construction"));
    }

    // A count takes the assets in use at its date, of its object and
    // custodian; found, missing and surplus lines; a closed count refuses.
    void counts()
    {
        const qint64 shop = object(QStringLiteral("01"), QStringLiteral("Магазин"));
        const qint64 maria = employee(QStringLiteral("Мария"));
        const qint64 a = add(QStringLiteral("K1"));
        const qint64 b = add(QStringLiteral("K2"));
        const qint64 c = add(QStringLiteral("K3"));
        const qint64 gone = add(QStringLiteral("K4"));
        QVERIFY(life().transfer(a, QDate(2026, 1, 2), shop, QString(), maria, QString()).ok());
        QVERIFY(life().transfer(b, QDate(2026, 1, 2), shop, QString(), 0, QString()).ok());
        // Writes the date of leaving straight to the table, as the count needs only that and not
        // the entries of a disposal.
        db->exec(QStringLiteral("UPDATE fixed_assets SET disposed_on = '2026-03-31' WHERE id = ?"), {gone});
        QCOMPARE(life().startCount(QDate(), 0, 0, QString()).error,
                 QStringLiteral("Въведете датата на инвентаризацията."));
        QCOMPARE(life().startCount(QDate(2026, 3, 31), shop, 999, QString()).error,
                 QStringLiteral("Няма активи за този обект или отговорно лице."));
        const IdResult both = life().startCount(QDate(2026, 3, 31), shop, maria, QString());
        QVERIFY2(both.ok(), qPrintable(both.error));
        // Object and custodian must both match: K2 is in the same shop but has no custodian, so K1
        // alone is expected.
        QCOMPARE(life().count(both.id)->expected, 1);
        QCOMPARE(life().count(both.id)->objectName, QStringLiteral("Магазин"));
        const IdResult all = life().startCount(QDate(2026, 3, 31), 0, 0, QStringLiteral("  годишна  "));
        QCOMPARE(life().count(all.id)->expected, 3); // K4 left on the count date
        const IdResult dayBefore = life().startCount(QDate(2026, 3, 30), 0, 0, QString());
        // An asset is in use up to the day before it leaves: K4, gone on 31.03, is still expected
        // on 30.03 and no longer a day later.
        QCOMPARE(life().count(dayBefore.id)->expected, 4);
        QCOMPARE(life().counts().constFirst().id, all.id); // same date, later first

        QVERIFY(life().mark(both.id, a, true, QStringLiteral("на място")).ok());
        // Marking again changes the same line, and an empty note leaves the earlier one standing,
        // as the lines below show.
        QVERIFY(life().mark(both.id, a, false, QString()).ok());
        // The inventory number serves as a code too, with blanks around it dropped. K3 is not
        // expected in this count, so finding it adds a line.
        QVERIFY(life().markByCode(both.id, QStringLiteral(" K3 ")).ok()); // surplus
        QCOMPARE(life().markByCode(both.id, QStringLiteral("  ")).error,
                 QStringLiteral("Въведете или сканирайте номера от етикета."));
        QList<AssetCountLine> lines = life().countLines(both.id);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).assetId, a);
        QVERIFY(lines.at(0).expected && !lines.at(0).found);
        QCOMPARE(lines.at(0).note, QStringLiteral("на място"));
        QCOMPARE(lines.at(0).place, QStringLiteral("Магазин"));
        QCOMPARE(lines.at(0).custodian, QStringLiteral("Мария"));
        QCOMPARE(lines.at(0).bookValue, eur(12000));
        QVERIFY(!lines.at(1).expected && lines.at(1).found);
        // The number found includes the surplus: K1 is expected but not found, and K3 alone makes
        // the 1.
        QCOMPARE(life().count(both.id)->found, 1);
        // A surplus line exists only while the asset is found, so taking the mark off removes it.
        // The line of an expected asset stays, as its absence is a result of the count.
        QVERIFY(life().mark(both.id, c, false, QString()).ok());
        QCOMPARE(life().countLines(both.id).size(), 1);

        QVERIFY(life().closeCount(both.id).ok());
        QVERIFY(life().count(both.id)->closed);
        QCOMPARE(life().mark(both.id, a, true, QString()).error, QStringLiteral("Инвентаризацията е приключена."));
        QCOMPARE(life().closeCount(4242).error, QStringLiteral("Инвентаризацията не съществува."));
        Q_UNUSED(b);
    }
};

} // namespace

// With Q_OBJECT in a .cpp the moc output has to be included after the class, as it needs the full
// definition; without it the test functions are not found and the program does not link.
BRINMARK_TEST(TstAssetLife)
#include "tst_asset_life.moc"

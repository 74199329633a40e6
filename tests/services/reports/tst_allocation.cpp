// Cost-allocation rules: what saving accepts, and how a rule shares the
// expenses of its source among its targets.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"

#include "services/reports/AllocationService.h"
#include "services/reports/SegmentService.h"
#include "views/reports/ProjectViews.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const ReportRange march{QDate(2026, 3, 1), QDate(2026, 3, 31)};

} // namespace

// Qt Test runs each private slot as a test, and shares() and saving() once per row of their _data
// slots. The helpers use the members that init() fills, so they work only from inside a test.
class TestAllocation : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 centres = 0;
    qint64 office = 0, shop = 0, store = 0;

    // The code doubles as the name, so the segment rows further down can be compared by name with
    // СКЛ and ТЪРГ.
    qint64 value(const QString &code)
    {
        return db->exec(QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name) VALUES (?, ?, ?)"),
                        {centres, code, code})
            .lastInsertId()
            .toLongLong();
    }

    // A posted line with its centre (0: none).
    void line(const QString &date, const QString &debit, const QString &credit, qint64 cents, qint64 centre)
    {
        const qint64 doc = insertDraft(*db, QDate::fromString(date, Qt::ISODate));
        db->exec(QStringLiteral("UPDATE entries SET debit_code = ?, credit_code = ?, amount_cents = ? WHERE document_id = ?"),
                 {debit, credit, cents, doc});
        // Centre 0 writes no entry_dims row: a line without a centre is one that lacks this row,
        // which is what a rule with source 0 picks up.
        if (centre > 0)
            db->exec(QStringLiteral("INSERT INTO entry_dims (entry_id, dimension_id, value_id) "
                                    "SELECT id, ?, ? FROM entries WHERE document_id = ?"),
                     {centres, centre, doc});
        // Posting comes last, when accounts, amount and centre are in place. The number is the
        // document id padded to ten digits, id 7 giving 0000000007, so lines of one test don't
        // share a number.
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                 {QStringLiteral("%1").arg(doc, 10, 10, QLatin1Char('0')), doc});
    }

    qint64 rule(const QString &name, const QString &key, const QString &targets, qint64 source = 0,
                const QString &accounts = QStringLiteral("602"))
    {
        AllocationRule r;
        r.name = name;
        r.dimensionId = centres;
        r.sourceValueId = source;
        r.keyKind = key;
        r.accounts = accounts;
        const IdResult saved = AllocationService(*db, chief).save(r, targets);
        // QVERIFY and QCOMPARE leave with a bare return, which a function returning an id can't
        // do; qFatal ends the whole test program and prints why the rule was refused.
        if (!saved.ok())
            qFatal("%s", qPrintable(saved.error));
        return saved.id;
    }

private Q_SLOTS:
    // Runs before every test and every data row, so each has its own company and fresh ids. The
    // dimension goes in first because value() writes its id into each row.
    void init()
    {
        db = openCompany();
        centres = db->exec(QStringLiteral("INSERT INTO dimensions (code, name) VALUES ('ЦЕН', 'Центрове')"))
                      .lastInsertId()
                      .toLongLong();
        office = value(QStringLiteral("ОФИС"));
        shop = value(QStringLiteral("ТЪРГ"));
        store = value(QStringLiteral("СКЛ"));
    }

    void shares_data()
    {
        // Qt Test compares the type of each value with its column at run time, hence the qint64
        // casts in the rows.
        QTest::addColumn<qint64>("source");
        QTest::addColumn<QList<qint64>>("weights");
        QTest::addColumn<QList<qint64>>("expected");
        // 40 % is 4000,4 cents, expected as 4000, and the other share is 6001: the shares must add
        // up to the source to the cent. In the next row the cent left over after 3 x 33 is
        // expected in the last share.
        QTest::newRow("40/60 of 100,01") << qint64(10001) << QList<qint64>{40, 60} << QList<qint64>{4000, 6001};
        QTest::newRow("three equal") << qint64(100) << QList<qint64>{1, 1, 1} << QList<qint64>{33, 33, 34};
        QTest::newRow("negative source") << qint64(-100) << QList<qint64>{1, 3} << QList<qint64>{-25, -75};
        // From here on the result is an empty list, not a list of zeros: the weights sum to 0, or
        // to -5 + 2 = -3, or there are none.
        QTest::newRow("zero weights share nothing") << qint64(100) << QList<qint64>{0, 0} << QList<qint64>{};
        QTest::newRow("a negative sum shares nothing") << qint64(100) << QList<qint64>{-5, 2} << QList<qint64>{};
        QTest::newRow("no targets") << qint64(100) << QList<qint64>{} << QList<qint64>{};
    }
    void shares()
    {
        QFETCH(qint64, source);
        QFETCH(QList<qint64>, weights);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(AllocationService::shares(source, weights), expected);
    }

    void saving_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("targets");
        QTest::addColumn<bool>("withSource");
        // Empty for a rule that must be accepted, otherwise the exact message save() must return.
        // withSource makes ОФИС the source; without it the source is 0.
        QTest::addColumn<QString>("error");
        QTest::newRow("fixed") << "fixed" << "602 603" << "ТЪРГ=60; СКЛ=40" << true << "";
        QTest::newRow("bad accounts") << "fixed" << "60x" << "ТЪРГ=60" << true
                                      << "Въведете сметките, чиито разходи се разпределят, например 602, 603.";
        QTest::newRow("SQL in the accounts") << "fixed" << "6' OR 1=1 --" << "ТЪРГ=60" << true
                                             << "Въведете сметките, чиито разходи се разпределят, например 602, 603.";
        QTest::newRow("no accounts") << "fixed" << " " << "ТЪРГ=60" << true
                                     << "Въведете сметките, чиито разходи се разпределят, например 602, 603.";
        QTest::newRow("the source as a target") << "fixed" << "602" << "ОФИС=1" << true
                                                << "Центърът, от който се разпределя, не може да е и получател.";
        QTest::newRow("twice") << "fixed" << "602" << "ТЪРГ=1; ТЪРГ=2" << true << "„ТЪРГ“ е посочен два пъти.";
        QTest::newRow("no weight") << "fixed" << "602" << "ТЪРГ" << true << "Въведете тегло за „ТЪРГ“, например ТЪРГ=40.";
        QTest::newRow("zero weight") << "fixed" << "602" << "ТЪРГ=0" << true << "Въведете тегло за „ТЪРГ“, например ТЪРГ=40.";
        QTest::newRow("unknown code") << "fixed" << "602" << "ХХХ=1" << false << "Няма стойност с код „ХХХ“ в избрания признак.";
        // A semicolon opens another piece even when only blanks follow, and that piece is looked
        // up as an empty code, so a trailing separator is refused and not ignored.
        QTest::newRow("blank piece") << "fixed" << "602" << "ТЪРГ=1;  " << false << "Няма стойност с код „“ в избрания признак.";
        QTest::newRow("revenue ignores weights") << "revenue" << "602" << "ТЪРГ=60" << false << "";
        QTest::newRow("unknown key") << "Fixed" << "602" << "ТЪРГ=60" << false << "Изберете ключ на разпределение.";
    }
    void saving()
    {
        QFETCH(QString, key);
        QFETCH(QString, accounts);
        QFETCH(QString, targets);
        QFETCH(bool, withSource);
        QFETCH(QString, error);
        AllocationRule r;
        r.name = QStringLiteral("  Общи   разходи ");
        r.dimensionId = centres;
        r.sourceValueId = withSource ? office : 0;
        r.keyKind = key;
        r.accounts = accounts;
        const AllocationService service(*db, chief);
        const IdResult saved = service.save(r, targets);
        QCOMPARE(saved.error, error);
        if (!error.isEmpty())
            return;
        const AllocationRule back = *service.load(saved.id);
        QCOMPARE(back.name, QStringLiteral("Общи разходи"));
        if (key == QLatin1String("fixed")) {
            // The accounts come back with a comma between them and the targets in the order of
            // their codes, СКЛ first, though both were typed otherwise. For a revenue rule the
            // typed 60 is gone and only the code remains.
            QCOMPARE(back.accounts, QStringLiteral("602, 603"));
            QCOMPARE(service.targetsText(back), QStringLiteral("СКЛ=40; ТЪРГ=60"));
        } else {
            QCOMPARE(service.targetsText(back), QStringLiteral("ТЪРГ"));
        }
    }

    void fixedRuleSharesTheSource()
    {
        line(QStringLiteral("2026-03-10"), QStringLiteral("602"), QStringLiteral("401"), 10001, office);
        line(QStringLiteral("2026-03-11"), QStringLiteral("602"), QStringLiteral("401"), 500, shop);
        rule(QStringLiteral("Офис"), QStringLiteral("fixed"), QStringLiteral("ТЪРГ=60; СКЛ=40"), office);
        // Only the 10001 of the source is divided; the 500 that shop spent itself stays out. Store
        // gets 4000, shop 6001 and office -10001, which sum to zero: a rule moves cost and adds
        // none.
        const QHash<qint64, qint64> a = AllocationService(*db, chief).allocated(centres, march);
        QCOMPARE(a.value(store), 4000);
        QCOMPARE(a.value(shop), 6001);
        QCOMPARE(a.value(office), -10001);
    }

    // The segment results by centre show each centre's own figures beside
    // what the rules allocate to it; the rules screen lists the rule.
    void segmentsAndRulesScreen()
    {
        line(QStringLiteral("2026-03-10"), QStringLiteral("411"), QStringLiteral("702"), 100000, shop);
        line(QStringLiteral("2026-03-11"), QStringLiteral("601"), QStringLiteral("302"), 30000, 0);
        line(QStringLiteral("2026-03-12"), QStringLiteral("702"), QStringLiteral("304"), 20000, shop); // cost, not less revenue
        rule(QStringLiteral("Без център"), QStringLiteral("fixed"), QStringLiteral("СКЛ=1"), 0, QStringLiteral("601"));
        const QList<SegmentRow> rows = SegmentService(*db).byDimension(centres, march);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).name, QStringLiteral("СКЛ"));
        QCOMPARE(rows.at(0).allocated.cents, 30000);
        QCOMPARE(rows.at(1).name, QStringLiteral("ТЪРГ"));
        QCOMPARE(rows.at(1).revenue.cents, 100000);
        QCOMPARE(rows.at(1).cost.cents, 20000);
        QCOMPARE(rows.at(2).name, QStringLiteral("Без стойност"));
        // The lines without a centre keep their own cost of 30000 and show -30000 as allocated, so
        // their result is zero and store bears the cost.
        QCOMPARE(rows.at(2).cost.cents, 30000);
        QCOMPARE(rows.at(2).allocated.cents, -30000);

        const views::Table seg = views::segmentsView(contextFor(*db, chief, QDate(2026, 3, 1)));
        QCOMPARE(seg.title, QStringLiteral("Приходи, разходи и резултат по „Центрове“"));
        QCOMPARE(seg.columns.at(4).title, QStringLiteral("Разпределени"));
        // Shop earns 100000 - 20000 = 80000, which is 80,00 % of its revenue and the largest
        // result, so its bar is full. The last row sums the results: 80000 - 30000 + 0 = 50000.
        QCOMPARE(seg.rows.at(1).cells.at(5).style, QStringLiteral("right bar:100 ok bold"));
        QCOMPARE(seg.rows.at(1).cells.at(6).text, QStringLiteral("80,00 %"));
        QCOMPARE(seg.rows.last().cells.at(5).text, Money{50000}.toString());

        const views::Table rules = views::allocationRulesView(contextFor(*db, chief, QDate(2026, 3, 1)));
        QCOMPARE(rules.rows.size(), 1);
        QCOMPARE(rules.rows.first().cells.at(2).text, QStringLiteral("разходите без стойност"));
        QCOMPARE(rules.rows.first().cells.at(5).text, QStringLiteral("СКЛ=1"));
        QCOMPARE(rules.rows.first().key, QStringLiteral("allocrule:delete:%1").arg(db->scalar(QStringLiteral("SELECT id FROM allocation_rules")).toLongLong()));
    }

    void revenueRuleWithoutRevenueSharesNothing()
    {
        line(QStringLiteral("2026-03-10"), QStringLiteral("602"), QStringLiteral("401"), 10000, 0);
        rule(QStringLiteral("По приходи"), QStringLiteral("revenue"), QStringLiteral("ТЪРГ; СКЛ"));
        // Without revenue both weights are zero and nothing moves; the hash lacks even the
        // negative figure of the source.
        QVERIFY(AllocationService(*db, chief).allocated(centres, march).isEmpty());
        // with revenue of the shop alone, the shop takes everything from the lines without a centre
        line(QStringLiteral("2026-03-12"), QStringLiteral("411"), QStringLiteral("703"), 3000, shop);
        const QHash<qint64, qint64> a = AllocationService(*db, chief).allocated(centres, march);
        QCOMPARE(a.value(shop), 10000);
        // value() gives 0 for a missing key too, so store passes with a zero share or with none.
        // Key 0 stands for the lines without a centre.
        QCOMPARE(a.value(store), 0);
        QCOMPARE(a.value(0), -10000);
    }
};

} // namespace

BRINMARK_TEST(TestAllocation)
#include "tst_allocation.moc"

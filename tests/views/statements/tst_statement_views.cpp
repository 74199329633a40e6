// The statement screens: the router, the range, the rows of the forms in
// full and short form, the checks above the tables, the cash flow, equity,
// asset schedule and ratio screens, and the comparison with the previous year.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"
#include "services/statements/StatementForms.h"
#include "views/Routing.h"
#include "views/statements/StatementViews.h"

#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::views;

// A line starting with "+" adds to the entry above it. The expected amounts follow from these
// postings: the profit is 3 000 − 1 800 − 50 − 40 = 1 110, and the cash is 9 500 in 503 and 150 in
// 501. Assets are 9 650 cash, 2 360 machine and 200 goods, 12 210 in all. They equal 10 000
// capital, 1 110 profit, 600 tax and 500 owed to the supplier. Changing a posting changes several
// tests.
const char *const year2026 = R"(
2026-01-05 МО 503/101 10000,00
2026-01-10 МО 204/503 2400,00
2026-02-03 МО 411/702 3000,00 Алфа
+ 411/4532 600,00
2026-02-04 МО 702/304 1800,00
2026-02-05 МО 304/401 2000,00 Бета
2026-02-20 МО 503/411 3600,00 Алфа
2026-03-01 МО 401/503 1500,00 Бета
2026-03-02 МО 501/503 200,00
2026-03-10 МО 602/501 50,00
2026-03-31 МО 603/241 40,00
)";

using test::chief;
using test::chipsOf;

// Keeps the column order, so one comparison checks the number, order and wording of the titles at
// once.
QStringList titlesOf(const Table &t)
{
    QStringList out;
    for (const Column &c : t.columns)
        out << c.title;
    return out;
}

// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *rowWithCode(Table &&, const QString &code) = delete;
// Searches the second cell, where these screens keep the code of a line. Rows with a single cell
// are passed over, which keeps at(1) within range. A missing code gives nullptr, which some tests
// use to show that a line is left out.
const Row *rowWithCode(const Table &t, const QString &code)
{
    for (const Row &r : t.rows) {
        if (r.cells.size() > 1 && r.cells.at(1).text == code)
            return &r;
    }
    return nullptr;
}

// The tests share one company, loaded once, so the books must stay as they are. A test that needs
// another posting opens its own company, and one that changes a setting puts it back.
class TestStatementViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Sets the first quarter of 2026 as the range. Without the explicit dates the screens would
    // cover March alone and miss most of the postings.
    Context ctx(const QString &arg = QString(), const QDate &from = QDate(2026, 1, 1),
                const QDate &to = QDate(2026, 3, 31)) const
    {
        Context c = test::contextFor(*db, chief, QDate(2026, 3, 1));
        c.arg = arg;
        c.from = from;
        c.to = to;
        return c;
    }

private Q_SLOTS:
    // QTest runs this once before the first test, not before each one.
    void initTestCase()
    {
        db = test::openCompany();
        test::loadLedger(*db, QString::fromUtf8(year2026));
    }
    void cleanupTestCase() { db.reset(); }

    void router_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("balance sheet") << "fs.b" << "Счетоводен баланс";
        QTest::newRow("income statement") << "fs.pl" << "Отчет за приходите и разходите";
        QTest::newRow("second-book balance sheet") << "fs.bkb" << "Отчет за финансовото състояние";
        QTest::newRow("second-book income statement") << "fs.bkp" << "Отчет за приходите и разходите";
        QTest::newRow("direct") << "fs.cf" << "Отчет за паричните потоци · пряк метод";
        // Only the lower-case "i" asks for the indirect method; the capital letter is treated like
        // any other argument and leaves the direct one.
        QTest::newRow("capital I is direct") << "fs.cf:I" << "Отчет за паричните потоци · пряк метод";
        QTest::newRow("indirect") << "fs.cf:i" << "Отчет за паричните потоци · косвен метод";
        QTest::newRow("equity") << "fs.eq:all" << "Отчет за собствения капитал";
        QTest::newRow("assets") << "fs.nca" << "Справка за нетекущите (дълготрайните) активи";
        QTest::newRow("ratios") << "fs.rat" << "Финансови коефициенти";
    }
    void router()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        const Builder b = builderFor(key);
        QVERIFY(b);
        // The argument goes in twice: within the key that chooses the builder, and through the
        // context that the builder reads.
        Context c = ctx(key.section(QLatin1Char(':'), 1));
        const Table t = b(c);
        QCOMPARE(t.title, title);
        QVERIFY(!t.placeholder);
    }

    // A receivable set off against a loan moves no cash and no line of
    // section А names it: the screen says how much the lines leave out.
    void indirectCashFlowNamesWhatNoLineExplains()
    {
        // The additional posting would change the receivables and the balance for the other tests
        // if it went into the shared company.
        const auto own = test::openCompany();
        // The ledger text ends in a line break, so the added posting starts a line of its own.
        test::loadLedger(*own, QString::fromUtf8(year2026) + QStringLiteral("2026-03-20 МО 152/411 1000,00 Алфа\n"));
        Context c = test::contextFor(*own, chief, QDate(2026, 3, 1));
        c.arg = QStringLiteral("i");
        c.from = QDate(2026, 1, 1);
        c.to = QDate(2026, 3, 31);
        const Table t = builderFor(QStringLiteral("fs.cf:i"))(c);
        // The same screen over the shared books, where the chip must not appear, shows that the
        // set-off alone brings it up.
        const Table plain = builderFor(QStringLiteral("fs.cf:i"))(ctx(QStringLiteral("i")));
        QCOMPARE(chipsOf(plain), QStringLiteral("подредба на програмата"));
        // The set-off lowers the receivables by 1 000,00 as if the customer had paid, yet no cash
        // came in. The unexplained part is therefore −1 000,00, or −100000 in cents.
        QCOMPARE(chipsOf(t), QStringLiteral("подредба на програмата | !Раздел А не обяснява %1 (операция без пари)")
                                 .arg(Money{-100000}.toString()));
    }

    void routerLeavesOthers()
    {
        // A null builder is how a module says that a key is not its own. Names are matched by case
        // here: "B" is refused although "fs.b" is a screen.
        QVERIFY(!formsBuilder(QStringLiteral("B")));
        QVERIFY(!formsBuilder(QStringLiteral("c")));
        QVERIFY(!statementBuilder(QStringLiteral("fs")));
        QVERIFY(!statementBuilder(QStringLiteral("GFO")));
        // the month-end screen of this tab is automation's
        QVERIFY(!statementBuilder(QStringLiteral("me")));
    }

    void screenRange()
    {
        // With only a period set, the range is that month. Setting `from` alone moves the start
        // and leaves the end at the last day of the month.
        Context c = test::contextFor(*db, chief, QDate(2025, 3, 1));
        QCOMPARE(statementRange(c).from, QDate(2025, 3, 1));
        QCOMPARE(statementRange(c).to, QDate(2025, 3, 31));
        c.from = QDate(2025, 1, 1);
        QCOMPARE(statementRange(c).from, QDate(2025, 1, 1));
        QCOMPARE(statementRange(c).to, QDate(2025, 3, 31));
    }

    void balanceSheet()
    {
        // The form's length is a setting in the shared company, so it is set here rather than
        // taken as given.
        db->exec(QStringLiteral("UPDATE settings SET value = '0' WHERE key = 'statements.short'"));
        const Table t = balanceSheetView(ctx(), false);
        QCOMPARE(t.subtitle, QStringLiteral("към 31.03.2026 · пълна форма"));
        // A balance is compared with the end of the previous year, not with the same day a year
        // before as the income statement does.
        QCOMPARE(titlesOf(t), (QStringList{"Раздели, групи, статии", "Код", "Към 31.03.2026", "Към 31.12.2025"}));
        // amounts convert under the leva switch, codes never
        QVERIFY(!t.columns.at(1).amount);
        QVERIFY(t.columns.at(2).amount && t.columns.at(3).amount);
        QCOMPARE(chipsOf(t), QStringLiteral("Актив = Пасив ✓"));
        QCOMPARE(t.buttons.at(0).label, QStringLiteral("По раздели и групи"));
        QCOMPARE(t.buttons.at(1).key, QStringLiteral("go:fs.map:BS"));
        // from 2026 the cash in leva is cash in euro; one account links to its ledger
        const Row *cash = rowWithCode(t, QStringLiteral("03411"));
        QVERIFY(cash);
        QCOMPARE(cash->cells.at(0).text, QString(6, QChar(0xA0)) + QStringLiteral("Касови наличности в евро"));
        // 200,00 moved into the cash box less 50,00 paid from it, in cents.
        QCOMPARE(cash->cells.at(2).text, Money{15000}.toString());
        QCOMPARE(cash->link, QStringLiteral("rep.gl:501"));
        const Row *total = rowWithCode(t, QStringLiteral("04500"));
        QVERIFY(total);
        QCOMPARE(total->kind, QStringLiteral("total"));
        // A total without an amount still shows zero, while an ordinary line without one, such as
        // 02110 below, stays blank.
        QCOMPARE(total->cells.at(3).text, Money{0}.toString());
        const Row *empty = rowWithCode(t, QStringLiteral("02110"));
        QVERIFY(empty);
        QCOMPARE(empty->cells.at(2).text, QString());
        // МСС rows stay out under НСС
        QVERIFY(!rowWithCode(t, QStringLiteral("02150")));
    }

    void shortForm()
    {
        db->exec(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'statements.short'"));
        const Table t = balanceSheetView(ctx(), false);
        // Put back before the first check, not at the end: a failed QCOMPARE leaves the function
        // at once, and the short form would then stay on for the tests that follow.
        db->exec(QStringLiteral("UPDATE settings SET value = '0' WHERE key = 'statements.short'"));
        QCOMPARE(t.subtitle, QStringLiteral("към 31.03.2026 · по раздели и групи"));
        QCOMPARE(t.buttons.at(0).label, QStringLiteral("Пълна форма"));
        const Row *group = rowWithCode(t, QStringLiteral("02200"));
        QVERIFY(group);
        QCOMPARE(group->cells.at(0).text, QStringLiteral("II. Дълготрайни материални активи"));
        QCOMPARE(group->kind, QStringLiteral("row"));
        // The short form stops at the groups: 02200 is kept, and 02220 within it is dropped.
        QVERIFY(!rowWithCode(t, QStringLiteral("02220")));
        QVERIFY(rowWithCode(t, QStringLiteral("01000")));
        QCOMPARE(rowWithCode(t, QStringLiteral("04500"))->kind, QStringLiteral("total"));
    }

    void secondBook()
    {
        const Table t = balanceSheetView(ctx(), true);
        QVERIFY(t.subtitle.endsWith(QStringLiteral(" · втора книга по МСС")));
        QCOMPARE(t.buttons.at(1).label, QStringLiteral("Втора книга"));
        // The same code must be missing from the first book, which balanceSheet checks, so the
        // pair shows that the flag changes the set of lines and not just the subtitle.
        QVERIFY(rowWithCode(t, QStringLiteral("02150")));
    }

    void incomeStatement()
    {
        const Table t = incomeStatementView(ctx(), false);
        QCOMPARE(t.subtitle, QStringLiteral("01.01–31.03.2026 · пълна форма"));
        // The comparison covers the same days one year earlier, not the whole of the previous
        // year.
        QCOMPARE(titlesOf(t).at(3), QStringLiteral("01.01–31.03.2025 · няма данни"));
        QCOMPARE(chipsOf(t), QStringLiteral("Печалба ") + Money{(3000 - 1800 - 50 - 40) * 100}.toString());
        QCOMPARE(rowWithCode(t, QStringLiteral("15120"))->cells.at(2).text, Money{300000}.toString());
        // the books start in 2026: the year before is not known, not 0,00
        QCOMPARE(rowWithCode(t, QStringLiteral("15120"))->cells.at(3).text, QStringLiteral("н. д."));
        QCOMPARE(rowWithCode(t, QStringLiteral("10000"))->cells.at(3).text, QStringLiteral("н. д."));
    }

    void unmappedChip_data()
    {
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QString>("chip");
        // The rows stand on both sides of the limit: eight accounts are listed in full, the ninth
        // is replaced by an ellipsis, and with none there is no chip at all.
        QTest::newRow("none") << 0 << "";
        QTest::newRow("eight") << 8 << "!Сметки без ред в отчета: 801, 802, 803, 804, 805, 806, 807, 808";
        QTest::newRow("nine") << 9 << "!Сметки без ред в отчета: 801, 802, 803, 804, 805, 806, 807, 808 …";
    }
    void unmappedChip()
    {
        QFETCH(int, accounts);
        QFETCH(QString, chip);
        // Filled by hand with nothing but the unmapped codes, as the chip depends on no other part
        // of the statement and needs no books.
        FormStatement st;
        for (int i = 1; i <= accounts; ++i)
            st.unmapped << QString::number(800 + i);
        Table t;
        // The qualifier is needed: within the class the plain name means this test slot, which
        // hides the function in the namespace.
        views::unmappedChip(t, st);
        QCOMPARE(chipsOf(t), chip);
    }

    void cashFlowColumns_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<int>("columns");
        QTest::newRow("main") << "" << 6;
        QTest::newRow("all") << "all" << 8;
        QTest::newRow("indirect") << "i" << 3;
    }
    void cashFlowColumns()
    {
        QFETCH(QString, arg);
        QFETCH(int, columns);
        const Table t = cashFlowView(ctx(arg));
        QCOMPARE(t.columns.size(), columns);
        // The indirect layout is fixed at 16 rows. The checks after this branch are for the direct
        // form, so the test stops here.
        if (arg == QLatin1String("i")) {
            QCOMPARE(chipsOf(t), QStringLiteral("подредба на програмата"));
            QCOMPARE(t.rows.size(), 16);
            return;
        }
        QVERIFY(chipsOf(t).startsWith(QStringLiteral("Изменение = край − начало ✓")));
        const Row *end = rowWithCode(t, QStringLiteral("61580"));
        QVERIFY(end);
        // The 200,00 moved from 503 to 501 is missing from the sum because it stays within cash.
        // That leaves 9 650,00.
        QCOMPARE(end->cells.at(4).text, Money{(10000 - 2400 + 3600 - 1500 - 50) * 100}.toString());
        // An "x" marks a cell of the form that takes no amount. The full view has two more columns
        // than the main one and two more crosses in this row.
        int crosses = 0;
        for (const Cell &c : end->cells)
            crosses += c.text == QLatin1String("x") ? 1 : 0;
        QCOMPARE(crosses, arg == QLatin1String("all") ? 4 : 2);
    }

    void equityColumns()
    {
        const Table some = equityView(ctx());
        QVERIFY(some.subtitle.endsWith(QStringLiteral(" · колоните без суми са скрити")));
        // Only capital and the current result have amounts in these books. Columns keep their
        // numbers when others are hidden, so 10 comes right after 1.
        QCOMPARE(titlesOf(some),
                 (QStringList{"Показатели", "Код", "1. Записан капитал", "10. Текущ резултат", "11. Общо"}));
        // Fewer columns leave room for wider ones; the full view with its 13 columns narrows them
        // to 86.
        QCOMPARE(some.columns.at(2).width, 130);
        const Table all = equityView(ctx(QStringLiteral("all")));
        QCOMPARE(all.columns.size(), 13);
        QCOMPARE(all.columns.at(2).width, 86);
        int totals = 0;
        for (const Row &r : all.rows)
            totals += r.kind == QLatin1String("total") ? 1 : 0;
        QCOMPARE(totals, 1);
        QCOMPARE(rowWithCode(all, QStringLiteral("61740"))->kind, QStringLiteral("total"));
    }

    void assetScheduleColumns()
    {
        const Table main = assetScheduleView(ctx());
        QCOMPARE(main.columns.size(), 11);
        // The number in the title is the form's own and not the position: six columns are hidden
        // in this view, and the fifteenth still says 15.
        QCOMPARE(main.columns.at(10).title, QStringLiteral("15. Балансова"));
        QCOMPARE(main.columns.at(2).width, 88);
        const Row *machines = rowWithCode(main, QStringLiteral("6220"));
        QVERIFY(machines);
        QCOMPARE(machines->cells.at(3).text, Money{240000}.toString());
        const Table all = assetScheduleView(ctx(QStringLiteral("all")));
        QCOMPARE(all.columns.size(), 17);
        QCOMPARE(all.columns.at(2).width, 62);
    }

    void ratioTexts_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        // Values are in millionths. 45500000 is 45,5 and rounds up to 46 days, and 12345000 is
        // 12,345 and becomes 12,35 %. The singular is chosen after rounding, so 1,2 days reads "1
        // ден". In the first row the 0 is only a filler, as `present` is false.
        QTest::newRow("none") << qint64(0) << false << "" << "—";
        QTest::newRow("days round half away") << qint64(45500000) << true << "дни" << "46 дни";
        QTest::newRow("one day") << qint64(1200000) << true << "дни" << "1 ден";
        QTest::newRow("five days") << qint64(5000000) << true << "дни" << "5 дни";
        QTest::newRow("percent") << qint64(12345000) << true << "%" << "12,35 %";
        QTest::newRow("coefficient") << qint64(1500000) << true << "" << "1,50";
    }
    void ratioTexts()
    {
        QFETCH(qint64, value);
        QFETCH(bool, present);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        // A ratio that cannot be worked out is an empty optional and not a zero, which would be
        // shown as a number.
        const std::optional<Decimal> v = present ? std::optional<Decimal>(Decimal{value}) : std::nullopt;
        QCOMPARE(ratioText(v, unit), text);
    }

    void ratiosGrouped()
    {
        const Table t = ratiosView(ctx());
        int sections = 0;
        for (const Row &r : t.rows)
            sections += r.kind == QLatin1String("section") ? 1 : 0;
        // Four headings among 16 rows leave twelve ratios. The check after this one finds its
        // ratio by position, so adding or moving a ratio above it means changing that index as
        // well.
        QCOMPARE(sections, 4);
        QCOMPARE(t.rows.size(), 16);
        // no sales a year earlier: no previous value
        QCOMPARE(t.rows.at(10).cells.at(3).text, QStringLiteral("—"));
    }

    void comparisonWithPreviousYear()
    {
        Context c = ctx(QStringLiteral("y"));
        const Table t = builderFor(QStringLiteral("rep.cmp:y"))(c);
        QCOMPARE(t.title, QStringLiteral("Сравнение с предходната година"));
        QCOMPARE(t.subtitle, QStringLiteral("01.01–31.03.2026 спрямо 01.01–31.03.2025"));
        QCOMPARE(titlesOf(t), (QStringList{"Приходи и разходи", "Текущ период", "Предходна година", "Изменение", "%"}));
        // Without this flag the test would pass even if the sales row were missing, as the checks
        // inside the loop would not run.
        bool sales = false;
        for (const Row &r : t.rows) {
            // value(0) gives an empty cell for a row without cells, where at(0) would stop the
            // program.
            if (r.cells.value(0).text == QStringLiteral("Нетни приходи от продажби")) {
                sales = true;
                QCOMPARE(r.cells.at(1).text, Money{300000}.toString());
                // Nothing was sold in the same quarter of 2025, so there is no base for a
                // percentage, and a dash stands in its place.
                QCOMPARE(r.cells.at(4).text, QStringLiteral("—"));
            }
        }
        QVERIFY(sales);
        QCOMPARE(t.emptyText, defaultEmptyText());
    }
};

} // namespace

BRINMARK_TEST(TestStatementViews)
#include "tst_statement_views.moc"

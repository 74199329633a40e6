// The statement engine and the forms: the previous period, prefix matching,
// measures, depreciation shares, roll-up and formulas.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "TestSupport.h"
#include "data/Database.h"
#include "services/statements/StatementEngine.h"
#include "services/statements/StatementForms.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::statements;

// Builds a form definition in memory, so finish() can be tested on a handful of lines without a
// database. A non-empty formula alone makes a line a total. The formula is stored for plain lines
// too, as an empty string, so each code passed in has an entry in def.formulas.
Def defOf(const QList<std::tuple<QString, QString, QString>> &lines)
{
    // code, parent, formula
    Def def;
    for (const auto &[code, parent, formula] : lines) {
        FormLine line;
        line.code = code;
        line.parent = parent;
        line.kind = formula.isEmpty() ? QStringLiteral("line") : QStringLiteral("total");
        // The size is read before the append below, so it is the position the line is about to
        // take: 0 for the first, 1 for the second. Taken after the append, the index would point
        // one line too far.
        def.index.insert(code, int(def.lines.size()));
        def.formulas.insert(code, formula);
        def.lines.append(line);
    }
    return def;
}

// Renders shares as one comparable string, for example "02212=-40000 02220=-80000" in cents. An
// empty hash gives an empty string, which is how the rows below expect "no share at all".
QString sharesText(const QHash<QString, Money> &shares)
{
    QStringList keys = shares.keys();
    // QHash hands out its keys in no fixed order, so without the sort the same shares could
    // compare unequal from run to run.
    std::sort(keys.begin(), keys.end());
    QStringList out;
    for (const QString &k : keys)
        out << k + QLatin1Char('=') + QString::number(shares.value(k).cents);
    return out.join(QLatin1Char(' '));
}

// The slots that need a database open their own, in memory or in a temporary directory, so nothing
// one of them changes in the map or the ledger is seen by another. The roll-up tests use only
// defOf() and finish().
class TestStatementEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows for the comparative period. An end that is the last day of its month must land on the
    // last day of that month a year earlier; other days keep their number.
    void previousPeriod_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("wholeYear");
        QTest::addColumn<QDate>("expectedFrom");
        QTest::addColumn<QDate>("expectedTo");
        // 29.02 does not exist in 2023, so the end has to fall back to the 28th.
        QTest::newRow("leap February") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << false << QDate(2023, 2, 1)
                                       << QDate(2023, 2, 28);
        // The opposite case: 28.02.2025 is a month's end, so it becomes 29.02.2024. Merely taking
        // a year off the date would give the 28th and lose a day of the comparative February.
        QTest::newRow("February before a leap one")
            << QDate(2025, 2, 1) << QDate(2025, 2, 28) << false << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("March") << QDate(2025, 3, 1) << QDate(2025, 3, 31) << false << QDate(2024, 3, 1)
                               << QDate(2024, 3, 31);
        // Neither day is a month's end, so both the 5th and the 20th are kept as they are.
        QTest::newRow("mid-month days") << QDate(2025, 3, 5) << QDate(2025, 3, 20) << false << QDate(2024, 3, 5)
                                        << QDate(2024, 3, 20);
        // across a year end both ends go back, never an empty period
        QTest::newRow("across a year end") << QDate(2024, 7, 1) << QDate(2025, 6, 30) << false << QDate(2023, 7, 1)
                                           << QDate(2024, 6, 30);
        // With wholeYear set the months asked for do not matter: a second quarter of 2025 is
        // compared with the calendar year 2024, from 1 January to 31 December.
        QTest::newRow("whole year") << QDate(2025, 4, 1) << QDate(2025, 6, 30) << true << QDate(2024, 1, 1)
                                    << QDate(2024, 12, 31);
    }
    void previousPeriod()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, wholeYear);
        QFETCH(QDate, expectedFrom);
        QFETCH(QDate, expectedTo);
        const ReportRange r = StatementForms::previousOf({from, to}, wholeYear);
        QCOMPARE(r.from, expectedFrom);
        QCOMPARE(r.to, expectedTo);
        // Holds for all rows, whatever dates they expect: the comparative period must not end
        // before it starts.
        QVERIFY(r.from <= r.to);
    }

    void formsAndMeasures()
    {
        // Lists are compared in order, so this fixes the order in which the forms are offered as
        // well as their codes.
        QCOMPARE(StatementForms::forms(), (QStringList{"BS", "PL", "CF", "EQ"}));
        QCOMPARE(StatementForms::measures(QStringLiteral("EQ")), (QStringList{"credit_minus", "result", "year_result"}));
        // A measure without a name comes back as its own code, so a caller has something to
        // display instead of an empty text.
        QCOMPARE(StatementForms::measureName(QStringLiteral("nothing")), QStringLiteral("nothing"));
        QCOMPARE(StatementForms::formName(QStringLiteral("CF")), QStringLiteral("Отчет за паричните потоци"));
    }

    // A company file of the program before gets the corrected rows of the
    // map; a row the user made for an account stays the only one for it.
    void upgradedMap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("older.bmk"));
        // A file from before the migration that upgrades the map, whatever
        // migrations came after it.
        const int before =
            int(Database::migrationResources().indexOf(QStringLiteral(":/sql/059_statement_map2.sql")));
        // The position in the list equals the number of migrations ahead of this one, which makes
        // it the version to build. indexOf() gives -1 for a resource that is not listed, and 0
        // would leave no earlier version to start from, so both stop the test here.
        QVERIFY(before > 0);
        test::buildFileAtVersion(path, before);
        {
            // The block bounds the lifetime of raw and conn. Qt wants no QSqlDatabase copy of a
            // connection left when removeDatabase() is called, so both must be gone before that
            // call below.
            Database raw(QStringLiteral("map-old"), path);
            // The connection is registered under raw's own connection name and opened before
            // raw.exec() is used; the file is written at its old version, without Database::open()
            // touching it yet.
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            // Two links of the user's own, marked builtin 0: 151 on a line other than the
            // short-term loans' one, and 425 in the cash flow. The upgrade has to leave them alone
            // and add no shipped row beside them.
            raw.exec(QStringLiteral("INSERT INTO form_map (form, prefix, measure, line_code, builtin) VALUES "
                                    "('BS', '151', 'credit_minus', '07202', 0), ('CF', '425', 'flow', '61538', 0)"));
            // Turns a shipped row into one of the user's without changing its line, to see that
            // the upgrade goes by the builtin mark.
            raw.exec(QStringLiteral("UPDATE form_map SET builtin = 0 WHERE form = 'EQ' AND prefix = '123'"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("map-old"));
        // Opening the file is what runs the remaining migrations on it; the checks from here on
        // read the upgraded map.
        const std::unique_ptr<Database> db = Database::open(path);
        // Joins all rows of one form and prefix into one text, with the builtin mark last.
        // Comparing the whole text therefore also proves that no further row exists for that
        // prefix.
        const auto rows = [&](const char *form, const char *prefix) {
            QStringList out;
            QSqlQuery q = db->exec(QStringLiteral("SELECT measure || ' ' || line_code || ' ' || builtin FROM form_map "
                                                  "WHERE form = ? AND prefix = ? ORDER BY 1"),
                                   {QString::fromLatin1(form), QString::fromLatin1(prefix)});
            while (q.next())
                out << q.value(0).toString();
            return out.join(QStringLiteral(", "));
        };
        // Only the user's row is there. A shipped row for 151 added next to it would put the same
        // loan on two lines.
        QCOMPARE(rows("BS", "151"), QStringLiteral("credit_minus 07202 0"));
        QCOMPARE(rows("CF", "425"), QStringLiteral("flow 61538 0"));
        QCOMPARE(rows("CF", "451"), QStringLiteral("flow 61537 1"));
        QCOMPARE(rows("CF", "454"), QStringLiteral("flow 61533 1"));
        QCOMPARE(rows("BS", "111"), QStringLiteral("credit_minus 05410 1"));
        QCOMPARE(rows("EQ", "111"), QStringLiteral("credit_minus 4 1"));
        // Account group 42 can stand on either side: a credit balance goes to the liabilities, a
        // debit balance to the receivables, so it needs one row for each.
        QCOMPARE(rows("BS", "42"),
                 QStringLiteral("credit_balance 07801 1, debit_balance 03240 1"));
        QCOMPARE(rows("BS", "421"),
                 QStringLiteral("credit_balance 07801 1, credit_balance 07811 1, debit_balance 03240 1"));
        QCOMPARE(rows("BS", "123"), QStringLiteral("year_result 05600 1"));
        // The row marked as the user's above keeps its 0, while the balance-sheet row of the same
        // account, just before, is a built-in one.
        QCOMPARE(rows("EQ", "123"), QStringLiteral("credit_minus 10 0"));
        // the defaults are those of a new file
        const std::unique_ptr<Database> fresh = Database::openInMemory();
        // Reads form_map_defaults, not form_map, so the user's links in the older file do not
        // enter the comparison. Upgraded and new files must agree here, row by row.
        const auto defaults = [](const Database &d) {
            QStringList out;
            QSqlQuery q = d.exec(QStringLiteral("SELECT form || prefix || measure || line_code FROM form_map_defaults "
                                                "ORDER BY 1"));
            while (q.next())
                out << q.value(0).toString();
            return out;
        };
        QCOMPARE(defaults(*db), defaults(*fresh));
    }

    void seededForms()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        // Runs a counting query on a new database. The numbers of lines are exact, so a line added
        // to or dropped from a form by a migration has to be matched here.
        const auto count = [&](const char *sql) { return db->scalar(QString::fromUtf8(sql)).toInt(); };
        QCOMPARE(count("SELECT COUNT(*) FROM form_lines WHERE form = 'BS'"), 161);
        QCOMPARE(count("SELECT COUNT(*) FROM form_lines WHERE form = 'PL'"), 69);
        QCOMPARE(count("SELECT COUNT(*) FROM form_lines WHERE form = 'CF'"), 30);
        // classes 6 and 7 are the current result, never balance-sheet rows of their own
        QCOMPARE(count("SELECT COUNT(*) FROM form_map WHERE form = 'BS' AND prefix IN ('65', '75')"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM form_map_defaults WHERE form = 'BS' AND prefix IN ('65', '75')"), 0);
        // In a new file the working map and the defaults hold the same number of rows; they part
        // only when the user changes a link.
        QCOMPARE(count("SELECT COUNT(*) FROM form_map"), count("SELECT COUNT(*) FROM form_map_defaults"));
    }

    // The expected text lists measure and line of the matched rows. Only the longest matching
    // prefix counts, but all of its rows do.
    void longestPrefix_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("expected");
        // No row is written for 4011 itself, so the match falls back to 40, which has one row for
        // a credit and one for a debit balance; both are wanted.
        QTest::newRow("4011 takes both rows of 40") << "BS" << "4011" << false << "credit_balance>07401 debit_balance>03210";
        QTest::newRow("503 is cash") << "CF" << "503" << false << "cash>61580";
        QTest::newRow("999 falls to the catch-all") << "CF" << "999" << false << "flow>61538";
        // The same account as two rows above, but with cash and flow rows filtered out, nothing is
        // left. An empty answer is valid and does not fall back to a filtered row.
        QTest::newRow("cash is no balance row") << "CF" << "503" << true << "";
        QTest::newRow("catch-all is no balance row") << "CF" << "999" << true << "";
        // There is no row for 65, as seededForms checks, so 651 is caught by another row, the one
        // that carries the result to 05600.
        QTest::newRow("651 is the current result") << "BS" << "651" << false << "result>05600";
    }
    void longestPrefix()
    {
        QFETCH(QString, form);
        QFETCH(QString, account);
        QFETCH(bool, filtered);
        QFETCH(QString, expected);
        const std::unique_ptr<Database> db = Database::openInMemory();
        // The filter returns true for rows to keep. The unfiltered cases pass an empty MapFilter
        // instead, which lets cash and flow rows through.
        const MapFilter noCashFlow = [](const MapRow &r) {
            return r.measure != QLatin1String("cash") && r.measure != QLatin1String("flow");
        };
        QStringList got;
        for (const MapRow &r : matchRows(loadMap(*db, form), account, filtered ? noCashFlow : MapFilter{}))
            got << r.measure + QLatin1Char('>') + r.lineCode;
        // The order of the matched rows is not part of what is tested, so both sides are put in
        // text order.
        std::sort(got.begin(), got.end());
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
    }

    // T is the total under test, A and B are plain lines with the given cents.
    void rollUpAndFormulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("sum") << "A+B" << qint64(1000) << qint64(2000) << qint64(3000);
        // The "pos:" prefix cuts the final result, not its parts: 1000 - 2000 = -1000 becomes 0.
        // Without the prefix a negative result is kept, as the row "negative parts" shows with
        // -3000.
        QTest::newRow("pos clamps") << "pos:A-B" << qint64(1000) << qint64(2000) << qint64(0);
        QTest::newRow("pos keeps a gain") << "pos:B-A" << qint64(1000) << qint64(2000) << qint64(1000);
        QTest::newRow("negative parts") << "A+B" << qint64(-1000) << qint64(-2000) << qint64(-3000);
        // Ordinary and no-break spaces are skipped, and Z, which the form does not have, counts as
        // nothing: 5 + 0 + 6 = 11.
        QTest::newRow("spaces and unknown code") << " A + Z\u00a0+ B " << qint64(5) << qint64(6) << qint64(11);
        QTest::newRow("leading minus") << "-A+B" << qint64(5) << qint64(6) << qint64(1);
        // Of two operators in a row the later one wins, so this reads as A-B: 5 - 6 = -1.
        QTest::newRow("last operator decides") << "A+-B" << qint64(5) << qint64(6) << qint64(-1);
        // A total that refers to itself must neither recurse without end nor count twice; its own
        // code adds nothing, which leaves A alone.
        QTest::newRow("names itself") << "A+T" << qint64(5) << qint64(6) << qint64(5);
    }
    void rollUpAndFormulas()
    {
        QFETCH(QString, formula);
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, expected);
        // T is placed ahead of the lines it adds up, so its value must not depend on the operands
        // coming first in the form.
        const Def def = defOf({{"T", "", formula}, {"A", "", ""}, {"B", "", ""}});
        const QHash<QString, Money> done = finish(def, {{"A", Money{a}}, {"B", Money{b}}});
        QCOMPARE(done.value(QStringLiteral("T")).cents, expected);
    }

    // 02211 = 10 and 02212 = 20 under 02210 mapped to 5 directly: 35, counted once by the total
    void rollUpOnce()
    {
        // Parent and formula are two separate ways up: 02211 and 02212 reach 02210 by their
        // parent, while 02200 has no children and gets its amount by formula alone.
        const Def def = defOf({{"02210", "", ""},
                               {"02211", "02210", ""},
                               {"02212", "02210", ""},
                               {"02220", "", ""},
                               {"02200", "", "02210+02220"}});
        const QHash<QString, Money> done =
            finish(def, {{"02210", Money{500}}, {"02211", Money{1000}}, {"02212", Money{2000}}, {"02220", Money{1}}});
        QCOMPARE(done.value(QStringLiteral("02210")).cents, 3500);
        // 3500 + 1. The formula takes 02210 with its children already inside; adding the children
        // again would give 6501.
        QCOMPARE(done.value(QStringLiteral("02200")).cents, 3501);
    }

    void spreadShares_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("w204");
        QTest::addColumn<qint64>("w203");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("noted");
        // -120000 is split by 80000 to 40000, that is two thirds and one third: -80000 and -40000.
        QTest::newRow("in proportion") << qint64(-120000) << qint64(80000) << qint64(40000)
                                       << "02212=-40000 02220=-80000" << false;
        // Exact thirds of -100 do not exist in cents. Cutting both down would give -33 and -66 and
        // lose a cent; the parts must add up to the total again, hence -67.
        QTest::newRow("remainder on the last") << qint64(-100) << qint64(1) << qint64(2) << "02212=-67 02220=-33"
                                               << false;
        // With no asset to go by, the whole amount stays on the line handed to spread() as the
        // fallback, and no note is due.
        QTest::newRow("no asset: own row") << qint64(-500) << qint64(0) << qint64(0) << "02230=-500" << false;
        QTest::newRow("zero total") << qint64(0) << qint64(100) << qint64(100) << "" << false;
        // a register whose weights add up to nothing: evenly, and said
        QTest::newRow("weights cancel") << qint64(-1001) << qint64(500) << qint64(-500) << "02212=-501 02220=-500"
                                        << true;
        // In proportion this would come out as -750 and -250, but weights with a sum below zero
        // are not used as a measure; the halves are taken and a note is given.
        QTest::newRow("negative sum") << qint64(-1000) << qint64(-300) << qint64(-100) << "02212=-500 02220=-500"
                                      << true;
        // The sum, 800, is positive, yet a proportional split would give -1125 and +125, raising
        // the value of one asset line. One negative weight is enough for the even split.
        QTest::newRow("one negative weight") << qint64(-1000) << qint64(900) << qint64(-100)
                                             << "02212=-500 02220=-500" << true;
    }
    void spreadShares()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, w204);
        QFETCH(qint64, w203);
        QFETCH(QString, expected);
        QFETCH(bool, noted);
        const std::unique_ptr<Database> db = Database::openInMemory();
        // A zero weight is left out altogether, so the row without assets passes an empty hash and
        // not two entries of 0.
        QHash<QString, Money> byAsset;
        if (w204 != 0)
            byAsset.insert(QStringLiteral("204"), Money{w204});
        if (w203 != 0)
            byAsset.insert(QStringLiteral("203"), Money{w203});
        QString note;
        // The balance-sheet map tells which line an asset account belongs to. 02230 is the
        // fallback line, and 241 is the depreciation account, which the note must name.
        const QHash<QString, Money> shares =
            spread(Money{total}, byAsset, loadMap(*db, QStringLiteral("BS")), QStringLiteral("02230"),
                   QStringLiteral("241"), &note);
        QCOMPARE(sharesText(shares), expected);
        // The note is the sign that the split was even; a proportional split, the fallback line
        // and a zero total must leave it empty.
        QCOMPARE(!note.isEmpty(), noted);
        if (noted)
            QVERIFY(note.contains(QStringLiteral("241")));
    }

    // An even share shows on the balance sheet as a note, and the total stays whole.
    void spreadNoteReachesTheStatement()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        test::seedChart(*db);
        test::ensureAccount(*db, QStringLiteral("204"));
        test::ensureAccount(*db, QStringLiteral("203"));
        test::ensureAccount(*db, QStringLiteral("241"));
        // The four balances add up to zero, 100000 + 100000 - 30000 - 170000, so the two sides of
        // the balance sheet can agree.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES "
                                "('204', 2025, 100000), ('203', 2025, 100000), ('241', 2025, -30000), "
                                "('101', 2025, -170000)"));
        // Opening depreciation of 20000 here and -20000 on the second asset cancel out, which
        // forces the even split. The tax category is taken from the seeded table, since its exact
        // value does not matter; LIMIT 1 keeps it to one inserted asset.
        db->exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, tax_rate_micros, "
                                "opening_accumulated_cents) SELECT ?, ?, ?, '241', '601', code, '2024-01-01', 100000, "
                                "1, 1, ? FROM tax_categories LIMIT 1"),
                 {QStringLiteral("A1"), QStringLiteral("Компютър"), QStringLiteral("204"), 20000});
        db->exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, tax_rate_micros, "
                                "opening_accumulated_cents) SELECT ?, ?, ?, '241', '601', code, '2024-01-01', 100000, "
                                "1, 1, ? FROM tax_categories LIMIT 1"),
                 {QStringLiteral("A2"), QStringLiteral("Сграда"), QStringLiteral("203"), -20000});
        const FormStatement bs = StatementForms(*db, QString()).balanceSheet({QDate(2025, 1, 1), QDate(2025, 1, 31)});
        // Half of the -30000 on 241 comes off the building's line and half off the computer's
        // below, so both show 85000.
        QCOMPARE(bs.amount(QStringLiteral("02212")).cents, 100000 - 15000);
        QCOMPARE(bs.amount(QStringLiteral("02220")).cents, 100000 - 15000);
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
        // One note for the one depreciation account, although two lines were affected by its
        // split.
        QCOMPARE(bs.notes.size(), 1);
    }

    // Goods of 1 200,00 sold for 2 000,00 (Дт 411 / Кт 702, Дт 702 / Кт
    // 304). A customer's return of part, its revenue of 500,00 and its cost
    // of 300,00 taken back into stock (Дт 304 / Кт 702), leaves 1 500,00 of
    // sales and 900,00 of carrying amount sold; a sale reversed whole
    // leaves neither; a return in the next year of goods sold before lowers
    // that year's carrying amount sold below nothing.
    void goodsTakenBackLowerTheCarryingAmountSold_data()
    {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<qint64>("sales");
        QTest::addColumn<qint64>("carrying");
        // The sale common to three of the rows: revenue of 200000 cents and carrying amount of
        // 120000, both inside the reported year 2026.
        const QString sale = QStringLiteral("2026-03-10 МО 411/702 2000,00\n2026-03-10 МО 702/304 1200,00\n");
        QTest::newRow("a return of part")
            << sale + QStringLiteral("2026-04-02 МО 702/411 500,00\n2026-04-02 МО 304/702 300,00\n")
            << qint64(150000) << qint64(90000);
        QTest::newRow("a sale reversed")
            << sale + QStringLiteral("2026-04-02 МО 702/411 2000,00\n2026-04-02 МО 304/702 1200,00\n") << qint64(0)
            << qint64(0);
        // The sale itself lies in 2025, outside the period, so only the return is counted: -50000
        // of sales and -30000 of carrying amount. Neither may be cut off at zero.
        QTest::newRow("a return of a sale of the year before")
            << QStringLiteral("2025-12-10 МО 411/702 2000,00\n2025-12-10 МО 702/304 1200,00\n"
                              "2026-04-02 МО 702/411 500,00\n2026-04-02 МО 304/702 300,00\n")
            << qint64(-50000) << qint64(-30000);
        // Goods of 600,00 given for a machine worth 1 000,00 are a sale like
        // any other: the machine is not goods coming back.
        QTest::newRow("goods bartered for a machine")
            << sale + QStringLiteral("2026-05-02 МО 204/702 1000,00\n2026-05-02 МО 702/304 600,00\n") << qint64(300000)
            << qint64(180000);
    }
    void goodsTakenBackLowerTheCarryingAmountSold()
    {
        QFETCH(QString, ledger);
        QFETCH(qint64, sales);
        QFETCH(qint64, carrying);
        const std::unique_ptr<Database> db = Database::openInMemory();
        test::seedChart(*db);
        // Stock of 5000,00 is bought first, dated before the other entries, so account 304 can
        // cover the largest cost taken out, 1800,00. The purchase does not touch 702, so it
        // changes neither expected amount.
        test::loadLedger(*db, QStringLiteral("2025-01-05 МО 304/401 5000,00\n") + ledger);
        const FormStatement pl = StatementForms(*db, QString()).incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl.amount(QStringLiteral("15120")).cents, sales);
        // Goods coming back (304/702) reduce this amount, while 204/702 in the barter row counts
        // as sales though it too debits an asset: 1200 + 600 = 1800,00 sold against 2000 + 1000 =
        // 3000,00 of sales.
        QCOMPARE(pl.amount(QStringLiteral("10510")).cents, carrying);
        // Ties the two lines to the result. For the return of last year's sale it is -50000 +
        // 30000 = -20000, a loss of the margin once earned.
        QCOMPARE(StatementForms::netResult(pl, false).cents, sales - carrying);
    }
};

} // namespace

// The class with Q_OBJECT is declared in this .cpp, so the generated .moc has to be included after
// it, or its meta-object would be missing when linking.
BRINMARK_TEST(TestStatementEngine)
#include "tst_statement_engine.moc"

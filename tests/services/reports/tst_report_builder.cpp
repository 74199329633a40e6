// The report builder: what a definition may name, how it runs over the
// ledger, and its screen.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/sales/ForecastService.h"
#include "services/reports/ReportBuilder.h"
#include "services/sales/ReceivablesService.h"
#include "services/statements/ClosingService.h"
#include "views/reports/AnalysisViews.h"
#include "views/Routing.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// Each line gives date, document type, debit/credit accounts, amount and, where there is one, the
// partner. March adds up to 175,50, of which 120,00 are expenses and 55,50 revenue; the line of
// 01.04 lies one day past the range used by most tests, to show that it is left out.
const char *const builderJournal = R"(
2026-03-02 МО 602/401 100,00 Доставчик Гама
2026-03-05 МО 602/503 20,00
2026-03-09 МО 411/703 55,50 Клиент Бета
2026-04-01 МО 602/401 7,00 Доставчик Гама
)";

// Every spec gets the same name, so saving two of them in one company clashes unless the second
// carries the id of the first.
ReportSpec spec(const QStringList &groups, const QStringList &measures = {QStringLiteral("debit"), QStringLiteral("credit")})
{
    ReportSpec s;
    s.name = QStringLiteral("Разходи");
    s.groups = groups;
    s.measures = measures;
    return s;
}

const ReportRange marchRange{QDate(2026, 3, 1), QDate(2026, 3, 31)};

} // namespace

class TestReportBuilder : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    // Ids in the order of the journal's lines, so docs.at(0) is the document of 100,00 from
    // Доставчик Гама.
    QList<qint64> docs;

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        docs = loadLedger(*db, QString::fromUtf8(builderJournal));
    }

    void problems_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("measures");
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("counters");
        QTest::addColumn<QString>("problem");
        const QStringList sums = {QStringLiteral("debit")};
        // Commas, semicolons and spaces all separate the pieces, also mixed in one list, and a
        // single digit such as 7 is accepted as the beginning of an account number.
        QTest::newRow("fine") << QStringList{"account", "month"} << sums << "60, 61;62 7" << "" << "";
        QTest::newRow("no group") << QStringList{} << sums << "" << ""
                                  << "Изберете поне едно поле, по което да се групира справката.";
        QTest::newRow("SQL as a group key")
            << QStringList{"account) UNION SELECT sql FROM sqlite_master --"} << sums << "" << ""
            << "Непознато поле за групиране: account) UNION SELECT sql FROM sqlite_master --.";
        // A key for a dimension is "dim:" followed by its id, and the right form is not enough:
        // the dimension has to exist.
        QTest::newRow("a dimension that does not exist") << QStringList{"dim:999"} << sums << "" << ""
                                                         << "Непознато поле за групиране: dim:999.";
        QTest::newRow("case matters") << QStringList{"Account"} << sums << "" << "" << "Непознато поле за групиране: Account.";
        QTest::newRow("twice") << QStringList{"month", "month"} << sums << "" << "" << "Едно поле е избрано два пъти.";
        QTest::newRow("no sum") << QStringList{"month"} << QStringList{} << "" << ""
                                << "Изберете поне една сума: дебит, кредит, разлика или брой.";
        QTest::newRow("SQL as a sum") << QStringList{"month"} << QStringList{"debit), (SELECT 1"} << "" << ""
                                      << "Непозната сума: debit), (SELECT 1.";
        // A repeated sum is accepted where a repeated group field is refused.
        QTest::newRow("a sum twice is fine") << QStringList{"month"} << QStringList{"debit", "debit"} << "" << "" << "";
        // Both lists are wrong here and the message names 6a, so the accounts are checked before
        // the counter accounts.
        QTest::newRow("bad account piece") << QStringList{"month"} << sums << "60, 6a" << "x"
                                           << "„6a“ не е сметка: въведете номера или начала на номера, разделени със запетая.";
        // The text is split at the space before it is checked, so the message quotes only the
        // first bad piece, 7', and not the whole input.
        QTest::newRow("quote in the counters") << QStringList{"month"} << sums << "" << "7' OR '1'='1"
                                               << "„7'“ не е сметка: въведете номера или начала на номера, разделени със запетая.";
    }
    void problems()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, measures);
        QFETCH(QString, accounts);
        QFETCH(QString, counters);
        QFETCH(QString, problem);
        ReportSpec s = spec(groups, measures);
        s.accounts = accounts;
        s.counters = counters;
        const ReportBuilder builder(*db, chief);
        QCOMPARE(builder.problem(s), problem);
        // a definition that does not validate never reaches the database
        if (!problem.isEmpty()) {
            // run() has no error to return: a refused definition gives a result with neither rows
            // nor group titles, and the caller has to ask problem() for the reason. save() returns
            // that same text.
            QVERIFY(builder.run(s, marchRange).rows.isEmpty());
            QVERIFY(builder.run(s, marchRange).groupTitles.isEmpty());
            QCOMPARE(builder.save(s).error, problem);
        }
    }

    void runs()
    {
        const ReportBuilder builder(*db, chief);
        // each line counts on both its sides
        const ReportResult byPartner = builder.run(spec({QStringLiteral("partner")}, {QStringLiteral("debit"),
                                                         QStringLiteral("credit"), QStringLiteral("count")}), marchRange);
        QCOMPARE(byPartner.rows.size(), 3);
        // March's three lines add up to 100,00 + 20,00 + 55,50 = 175,50. Each is seen once from
        // its debit and once from its credit account, so both sums are equal and the count is 6.
        QCOMPARE(byPartner.totals, (QList<qint64>{17550, 17550, 6}));
        // The flags tell a number of entries from an amount in cents, so that 6 is not shown as
        // 0,06.
        QCOMPARE(byPartner.countColumns, (QList<bool>{false, false, true}));

        // Limited to 602, a line is seen from that side only, and its counter account is the other
        // one: 401 for the 100,00 and 503 for the 20,00.
        ReportSpec costs = spec({QStringLiteral("counter")}, {QStringLiteral("debit"), QStringLiteral("balance")});
        costs.accounts = QStringLiteral("602");
        const ReportResult byCounter = builder.run(costs, marchRange);
        QCOMPARE(byCounter.rows.size(), 2);
        QCOMPARE(byCounter.rows.at(0).cells, QStringList{QStringLiteral("401")});
        // The balance is debit less credit; 602 has no credit in March, so both values are 100,00.
        QCOMPARE(byCounter.rows.at(0).values, (QList<qint64>{10000, 10000}));
        QCOMPARE(byCounter.rows.at(0).account, QStringLiteral("602"));
        // One entry stands behind this row, and the result carries its document.
        QCOMPARE(byCounter.rows.at(0).documentId, docs.at(0));

        ReportSpec text = spec({QStringLiteral("month")});
        text.text = QStringLiteral("%' OR 1=1 --"); // only ever a LIKE pattern
        QVERIFY(builder.run(text, marchRange).rows.isEmpty());
        const ReportResult months = builder.run(spec({QStringLiteral("month")}), ReportRange{QDate(2026, 1, 1), QDate(2026, 12, 31)});
        // Row 1 is April because months without entries get no row; with January and February
        // listed it would be further down.
        QCOMPARE(months.rows.at(1).cells, QStringList{QStringLiteral("04.2026")});
    }

    // The year's closing carries the expenses into the result: a report of
    // the expenses is the same before and after it, and the closing shows
    // only when its documents are asked for by their type.
    void reportLeavesTheClosingOut()
    {
        const ReportBuilder builder(*db, chief);
        ReportSpec expenses = spec({QStringLiteral("account")}, {QStringLiteral("balance")});
        // One digit is enough to take in every account that begins with it, 602 among them.
        expenses.accounts = QStringLiteral("6");
        const ReportRange year{QDate(2026, 1, 1), QDate(2026, 12, 31)};
        const ReportResult before = builder.run(expenses, year);
        // Without this check the comparison after the closing would also pass if both reports were
        // empty. The journal's expenses for the year are 100,00 + 20,00 + 7,00 = 127,00.
        QVERIFY(before.totals.value(0) > 0);
        const IdResult closed = ClosingService(*db, chief).closeYear(2026);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        const ReportResult after = builder.run(expenses, year);
        QCOMPARE(after.totals, before.totals);
        QCOMPARE(after.rows.size(), before.rows.size());
        ReportSpec closing = expenses;
        closing.docType = QStringLiteral("ПС");
        // The closing takes the expenses out on the opposite side, so its own documents show the
        // same sum with a minus. value(0) gives 0 on an empty result, so a missing closing fails
        // the comparison instead of stopping the test.
        QCOMPARE(builder.run(closing, year).totals.value(0), -before.totals.value(0));
    }

    void savingAndRemoving()
    {
        const ReportBuilder builder(*db, chief);
        const IdResult saved = builder.save(spec({QStringLiteral("account")}));
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QCOMPARE(builder.save(spec({QStringLiteral("month")})).error, QStringLiteral("Вече има справка с това име."));
        // The loaded definition carries its id, so saving it again is a change and does not clash
        // with its own name.
        ReportSpec again = *builder.load(saved.id);
        QCOMPARE(again.groups, QStringList{QStringLiteral("account")});
        QVERIFY(builder.save(again).ok());
        // A schedule points to a saved report only through the text of its key, "rep.q:" and the
        // id, so remove() has to clear it along with the report.
        db->exec(QStringLiteral("INSERT INTO report_schedules (view_key, title, recipients, frequency, owner) "
                                "VALUES (?, 'Разходи', 'a@example.bg', 'daily', ?)"),
                 {QStringLiteral("rep.q:%1").arg(saved.id), chief});
        QVERIFY(builder.remove(saved.id).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM report_schedules")).toInt(), 0);
        QVERIFY(builder.remove(12345).ok());
        // Unreadable JSON gives a definition without groups, and problem() refuses such a
        // definition, so it cannot run by accident.
        QCOMPARE(ReportBuilder::fromJson(QStringLiteral("not json")).groups, QStringList());
    }

    // The partner a saved definition names, as the file holds it ("ID"
    // stands for Доставчик Гама's id): a value that is no partner refuses
    // the report instead of running it for some other partner or for all.
    void storedPartner_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("problem");
        const QString refused = QStringLiteral("Контрагентът на справката не съществува. Изберете го отново с „Промени“.");
        QTest::newRow("its partner") << "ID" << QStringList{"Доставчик Гама", "Общо"} << "";
        // 0 stands for no choice of partner. The entry without a partner then shows as a dash,
        // after the named ones and before the total.
        QTest::newRow("every partner") << "0" << QStringList{"Доставчик Гама", "Клиент Бета", "—", "Общо"} << "";
        // 1e19 is above the largest 64-bit signed number, about 9,22e18, so it cannot be turned
        // into an id at all.
        QTest::newRow("past every id") << "1e19" << QStringList{} << refused;
        // Cutting off the fraction would give Доставчик Гама's own id and run the report for it.
        QTest::newRow("a fraction") << "ID.9" << QStringList{} << refused;
        QTest::newRow("below 0") << "-ID" << QStringList{} << refused;
        QTest::newRow("no such partner") << "987654" << QStringList{} << refused;
        // The digits are right but stand in a JSON string, and only a JSON number is taken as an
        // id.
        QTest::newRow("not a number") << "\"ID\"" << QStringList{} << refused;
    }
    void storedPartner()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, rows);
        QFETCH(QString, problem);
        const QString gamma = QString::number(partnerId(*db, QStringLiteral("Доставчик Гама")));
        // The row is written directly, because the test needs exact JSON text, such as a fraction
        // or a quoted number, that a ReportSpec passed through save() may not be able to hold.
        db->exec(QStringLiteral("INSERT INTO report_templates (name, spec, created_by) VALUES ('По контрагент', ?, ?)"),
                 {QStringLiteral(R"({"groups":["partner"],"measures":["debit"],"partner":%1})")
                      .arg(stored.replace(QStringLiteral("ID"), gamma)),
                  chief});
        const qint64 id = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // load() has to succeed even for a bad partner: the definition must open so that it can be
        // changed, and problem() is what refuses to run it.
        QCOMPARE(ReportBuilder(*db, chief).problem(*ReportBuilder(*db, chief).load(id)), problem);
        views::Context ctx = contextFor(*db, chief, QDate(2026, 3, 1));
        ctx.arg = QString::number(id);
        const views::Table t = views::reportBuilderView(ctx);
        QStringList shown;
        for (const views::Row &row : t.rows)
            shown << row.cells.first().text;
        // A refused report shows no rows at all, not even a total of zero, and the reason stands
        // in their place.
        QCOMPARE(shown, rows);
        if (!problem.isEmpty())
            QCOMPARE(t.emptyText, problem);
    }

    void comparisonByMonth()
    {
        views::Context ctx = contextFor(*db, chief, QDate(2026, 3, 1));
        const views::Table t = views::comparisonView(ctx);
        QStringList titles;
        for (const views::Column &c : t.columns)
            titles << c.title;
        QCOMPARE(titles, QStringList({QStringLiteral("Сметка"), QStringLiteral("01.2026"), QStringLiteral("02.2026"),
                                      QStringLiteral("03.2026"), QStringLiteral("От 01.01")}));
        QCOMPARE(t.rows.size(), 7);
        QCOMPARE(t.rows.at(0).cells.at(0).text, QStringLiteral("Приходи"));
        QVERIFY(t.rows.at(1).cells.at(0).text.startsWith(QStringLiteral("703 ")));
        // Column 0 is the account and the months begin at 1, so March is column 3 and the sum
        // since the start of the year is column 4.
        QCOMPARE(t.rows.at(1).cells.at(3).text, Money{5550}.toString());
        QCOMPARE(t.rows.at(1).link, QStringLiteral("rep.gl:703"));
        // April's 7,00 lies after the current month and never counts
        QCOMPARE(t.rows.at(4).cells.at(4).text, Money{12000}.toString());
        QCOMPARE(t.rows.last().kind, QStringLiteral("total"));
        // 55,50 of revenue less 120,00 of expenses is -64,50, and a loss gets the warning style.
        QCOMPARE(t.rows.last().cells.at(4).text, Money{-6450}.toString());
        QCOMPARE(t.rows.last().cells.at(4).style, QStringLiteral("right warn"));
        ctx.period = QDate(2026, 9, 1);
        // For March the columns begin with January, the start of the year. For September they
        // begin with April, which makes six months up to the chosen one.
        QCOMPARE(views::comparisonView(ctx).columns.at(1).title, QStringLiteral("04.2026"));
        ctx.period = QDate(2025, 3, 1);
        QCOMPARE(views::comparisonView(ctx).emptyText, QStringLiteral("През 2025 г. няма приходи и разходи."));
    }

    void cashForecast()
    {
        const qint64 client = partnerId(*db, QStringLiteral("Клиент Бета"));
        const QString item = QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, "
                                            "amount_cents) VALUES (?, ?, ?, '2026-02-01', ?, ?)");
        db->exec(item, {client, QStringLiteral("411"), QStringLiteral("1"), QStringLiteral("2026-03-04"), 10000}); // due on the day: not late yet
        db->exec(item, {client, QStringLiteral("411"), QStringLiteral("2"), QStringLiteral("2026-03-13"), 2000});  // ninth day: week 2
        // Eight weeks counted from 05.03 end on 29.04, so this invoice falls one day outside and
        // must not reach the last balance.
        db->exec(item, {client, QStringLiteral("411"), QStringLiteral("3"), QStringLiteral("2026-04-30"), 999});   // beyond the horizon
        db->exec(item, {client, QStringLiteral("401"), QStringLiteral("4"), QStringLiteral("2026-03-01"), 500});   // overdue payable
        const qint64 loan = db->exec(QStringLiteral(
                                         "INSERT INTO loans (kind, name, principal_cents, rate_micros, start_date, first_due, "
                                         "instalments, method, principal_account, interest_account) VALUES ('taken', 'Кредит', "
                                         "100000, 0, '2026-01-01', '2026-02-15', 1, 'bullet', '401', '602')"))
                                .lastInsertId()
                                .toLongLong();
        // Unpaid since February: 300,00 of principal and 1,00 of interest, which the forecast has
        // to add up to 301,00.
        db->exec(QStringLiteral("INSERT INTO loan_schedule (loan_id, no, due_date, principal_cents, interest_cents, balance_cents, "
                                "rate_micros) VALUES (?, 1, '2026-02-15', 30000, 100, 0, 0)"),
                 {loan});
        const QDate wednesday(2026, 3, 4);
        const CashForecast f = ForecastService(*db).cash(wednesday, 8);
        QCOMPARE(f.weeks.size(), 8);
        // The first week begins on the day after the forecast, and 56 days from 05.03 end on
        // 29.04.
        QCOMPARE(f.weeks.first().from, QDate(2026, 3, 5));
        QCOMPARE(f.weeks.last().to, QDate(2026, 4, 29));
        // Whatever is due on or before the forecast's date goes into the first week, so today's
        // invoice, the late payable and the February instalment are all found there.
        QCOMPARE(f.weeks.at(0).receipts.cents, 10000);
        QCOMPARE(f.weeks.at(1).receipts.cents, 2000);
        QCOMPARE(f.weeks.at(0).payments.cents, 500);
        QCOMPARE(f.weeks.at(0).loans.cents, 30100);
        QCOMPARE(f.dueReceivables.cents, 0);
        QCOMPARE(f.duePayables.cents, 500);
        // The last balance is the cash at the start plus all eight weeks: 100,00 + 20,00 received,
        // less 5,00 to the supplier and 301,00 for the loan. It is measured from f.cash because
        // the journal has already moved the bank account.
        QCOMPARE(f.weeks.last().balance, f.cash + Money{12000 - 500 - 30100});
        QVERIFY(ForecastService(*db).cash(wednesday, 0).weeks.isEmpty());

        // The instalment paid leaves the weeks; its payment reversed by a
        // storno, it is due again, as the loan's schedule shows it: the
        // 301,00 is back in week 1.
        const qint64 paid = loadLedger(*db, QStringLiteral("2026-03-02 МО 401/503 301,00\n")).first();
        // The link to a posted document marks the instalment as paid; posting the payment alone
        // does not tie it to the schedule.
        db->exec(QStringLiteral("UPDATE loan_schedule SET document_id = ? WHERE loan_id = ?"), {paid, loan});
        const CashForecast afterPayment = ForecastService(*db).cash(wednesday, 8);
        QCOMPARE(afterPayment.weeks.at(0).loans.cents, 0);
        // The 301,00 has already left the cash that the weeks start from, so keeping it in week 1
        // would take it off twice.
        QCOMPARE(afterPayment.weeks.last().balance, afterPayment.cash + Money{12000 - 500});
        const IdResult storno = DocumentService(*db, chief, PostingAccounts::standard()).storno(paid, QDate(2026, 3, 3));
        QVERIFY2(storno.ok(), qPrintable(storno.error));
        const CashForecast afterStorno = ForecastService(*db).cash(wednesday, 8);
        QCOMPARE(afterStorno.weeks.at(0).loans.cents, 30100);
        QCOMPARE(afterStorno.weeks.at(0).balance, afterStorno.cash + Money{10000 - 500 - 30100});
        // The second week adds the 20,00 of invoice 2, which is the whole difference from the
        // balance of week 1 above.
        QCOMPARE(afterStorno.weeks.last().balance, afterStorno.cash + Money{12000 - 500 - 30100});

        views::Context ctx = contextFor(*db, chief, QDate(2026, 3, 1));
        // The screen counts its weeks from ctx.today, not from the first day of the chosen period.
        ctx.today = wednesday;
        const views::Table t = views::cashForecastView(ctx);
        QCOMPARE(t.subtitle, QStringLiteral("осем седмици от 04.03.2026"));
        QCOMPARE(t.rows.at(1).cells.at(0).text, QStringLiteral("05.03 – 11.03.2026"));
        // One row stands before the eight weeks and one after them, which is why the first week is
        // row 1.
        QCOMPARE(t.rows.size(), 1 + 8 + 1);
        // On its last day to pay invoice 1 is not overdue yet; the day
        // after it is.
        QCOMPARE(t.chips.size(), 1);
        QCOMPARE(t.chips.at(0).text, QStringLiteral("просрочени задължения ") + Money{500}.toString());
        ctx.today = wednesday.addDays(1);
        const views::Table next = views::cashForecastView(ctx);
        QCOMPARE(next.chips.size(), 2);
        QCOMPARE(next.chips.at(0).text, QStringLiteral("В първата седмица: просрочени вземания ") + Money{10000}.toString());
        QVERIFY(!next.chips.at(0).warn);
        QVERIFY(next.chips.at(1).warn);
    }

    // Money due on a day off is expected on the next working day: on
    // Wednesday 24.02.2027 an invoice due on 03.03.2027, a national holiday,
    // is expected on Thursday 04.03, in the second week, and so is a loan's
    // instalment of that day; one due on Sunday 28.02 is expected on Monday
    // 01.03, in the first. On Saturday 26.12.2026 an invoice due on Christmas
    // (25.12) may still be paid on Tuesday 29.12, since Monday 28.12 is off
    // in place of the Saturday holiday: it is in the first week, and among
    // the overdue receivables only from Wednesday 30.12, as in the ageing
    // and the notice (ЗЗД, чл. 72).
    void cashForecastExpectsMoneyOnAWorkingDay_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("due");
        // The week is an index from 0, so 1 means the second week; the overdue amount concerns
        // receivables only.
        QTest::addColumn<int>("week");
        QTest::addColumn<qint64>("overdue");
        // The first week runs from 25.02 to 03.03, so the holiday is its last day and moving to
        // the next working day carries the money over into the second week.
        QTest::newRow("national holiday") << QDate(2027, 2, 24) << "2027-03-03" << 1 << qint64(0);
        QTest::newRow("sunday") << QDate(2027, 2, 24) << "2027-02-28" << 0 << qint64(0);
        // Saturday 20.02 moves to Monday 22.02, which is still before the forecast's date: the
        // whole 1 000,00 is overdue and expected in the first week.
        QTest::newRow("saturday before the date") << QDate(2027, 2, 24) << "2027-02-20" << 0 << qint64(100000);
        QTest::newRow("christmas, forecast on the saturday") << QDate(2026, 12, 26) << "2026-12-25" << 0 << qint64(0);
        QTest::newRow("christmas, forecast on the monday off") << QDate(2026, 12, 28) << "2026-12-25" << 0 << qint64(0);
        QTest::newRow("christmas, forecast on the tuesday, its last day to pay")
            << QDate(2026, 12, 29) << "2026-12-25" << 0 << qint64(0);
        QTest::newRow("christmas, forecast on the wednesday") << QDate(2026, 12, 30) << "2026-12-25" << 0 << qint64(100000);
    }

    void cashForecastExpectsMoneyOnAWorkingDay()
    {
        QFETCH(QDate, date);
        QFETCH(QString, due);
        QFETCH(int, week);
        QFETCH(qint64, overdue);
        // What the journal's own items add is left out.
        const CashForecast before = ForecastService(*db).cash(date, 8);
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, amount_cents) "
                                "VALUES (?, '411', '7', '2026-12-01', ?, 100000)"),
                 {partnerId(*db, QStringLiteral("Клиент Бета")), due});
        const qint64 loan = db->exec(QStringLiteral(
                                         "INSERT INTO loans (kind, name, principal_cents, rate_micros, start_date, first_due, "
                                         "instalments, method, principal_account, interest_account) VALUES ('taken', 'Кредит', "
                                         "50000, 0, '2026-12-01', ?, 1, 'bullet', '401', '602')"),
                                     {due})
                                .lastInsertId()
                                .toLongLong();
        db->exec(QStringLiteral("INSERT INTO loan_schedule (loan_id, no, due_date, principal_cents, interest_cents, balance_cents, "
                                "rate_micros) VALUES (?, 1, ?, 50000, 0, 0, 0)"),
                 {loan, due});
        // The invoice and the instalment share one due date, so a single forecast shows whether
        // both follow the same rule. Subtracting the forecast made before them leaves only what
        // they add.
        const CashForecast f = ForecastService(*db).cash(date, 8);
        for (int k = 0; k < 2; ++k) {
            // The full amount must be in the expected week and nothing in the other, which also
            // catches money counted in both.
            QCOMPARE((f.weeks.at(k).receipts - before.weeks.at(k).receipts).cents, k == week ? 100000 : 0);
            QCOMPARE((f.weeks.at(k).loans - before.weeks.at(k).loans).cents, k == week ? 50000 : 0);
        }
        QCOMPARE((f.dueReceivables - before.dueReceivables).cents, overdue);
    }

    // The forecast expects what the ageing says is owed: Клиент Бета's
    // invoice of 1 000,00 due on 10.03.2026, paid on 02.03 by a line that
    // names no invoice, brings nothing more, and Клиент Алфа's opening
    // balance of 800,00 that no invoice details is owed since before the
    // books began, so it is overdue and expected in the first week.
    void cashForecastExpectsWhatTheAgeingOwes()
    {
        const QDate wednesday(2026, 3, 4);
        const CashForecast before = ForecastService(*db).cash(wednesday, 8);
        const qint64 beta = partnerId(*db, QStringLiteral("Клиент Бета"));
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, amount_cents) "
                                "VALUES (?, '411', 'Б-1', '2026-02-01', '2026-03-10', 100000)"),
                 {beta});
        // Клиент Бета's opening balance is the ledger side of invoice Б-1, while Клиент Алфа's has
        // no open item behind it. The forecast therefore cannot rely on open items alone.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                "VALUES ('411', 2026, ?, 100000), ('411', 2026, ?, 80000)"),
                 {beta, partnerId(*db, QStringLiteral("Клиент Алфа"))});
        loadLedger(*db, QStringLiteral("2026-03-02 БИ 503/411 1 000,00 Клиент Бета\n"));
        const CashForecast f = ForecastService(*db).cash(wednesday, 8);
        // The invoice due on 10.03 would fall in this same week, so a payment that was not set
        // against it would show here as 180 000 cents instead of 80 000.
        QCOMPARE((f.weeks.at(0).receipts - before.weeks.at(0).receipts).cents, 80000);
        QCOMPARE((f.dueReceivables - before.dueReceivables).cents, 80000);
        QCOMPARE((f.cash - before.cash).cents, 100000);
        // The bank has already received 1 000,00 and another 800,00 is expected; the paid invoice
        // adds nothing on top.
        QCOMPARE((f.weeks.last().balance - before.weeks.last().balance).cents, 100000 + 80000);
    }

    void dashboard()
    {
        const views::Table t = views::dashboardView(contextFor(*db, chief, QDate(2026, 3, 1)));
        QCOMPARE(t.subtitle, QStringLiteral("към 31.03.2026"));
        // The pointer leads into t and is null when no row has the label, so a row that may be
        // missing is checked before it is used.
        auto row = [&t](const QString &label) -> const views::Row * {
            for (const views::Row &r : t.rows)
                if (r.cells.value(0).text == label)
                    return &r;
            return nullptr;
        };
        QVERIFY(row(QStringLiteral("Общо парични средства")));
        // The books open without a bank balance, so the 20,00 paid from 503 leaves cash below
        // zero.
        QCOMPARE(row(QStringLiteral("Общо парични средства"))->cells.at(1).text, Money{-2000}.toString());
        QCOMPARE(row(QStringLiteral("Приходи за периода"))->cells.at(1).text, Money{5550}.toString());
        QCOMPARE(row(QStringLiteral("Разходи за периода"))->cells.at(1).text, Money{12000}.toString());
        const views::Row *result = row(QStringLiteral("Резултат за периода"));
        QCOMPARE(result->cells.at(1).text, Money{-6450}.toString());
        QVERIFY(result->cells.at(3).style.endsWith(QStringLiteral(" warn")));
        QCOMPARE(row(QStringLiteral("   в т. ч. просрочени"))->cells.at(2).text, QStringLiteral("няма просрочие"));
        QVERIFY(row(QStringLiteral("03.2026")));
        QCOMPARE(row(QStringLiteral("03.2026"))->cells.at(3).style, QStringLiteral("right bar:100 ok"));
        // The board ends on 31.03, so April gets no row although the journal has an entry in it.
        QVERIFY(!row(QStringLiteral("04.2026")));
    }

    // A month in which a subcontractor's 4 000,00 of work goes into the
    // company's product and a sale of 1 000,00 is made, on a start of
    // 10 000,00 of capital in cash: the board's figures are the income
    // statement's, the change in production among the revenue, and its
    // five ratios are those of the ratios screen.
    void dashboardFiguresAreTheIncomeStatements()
    {
        // A company of its own, because the journal that init() loads into db would change the
        // amounts and the ratios.
        const auto company = openCompany();
        // Credit balances are entered with a minus: 10 000,00 of capital in 101 against the same
        // amount in the bank.
        company->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                     "VALUES ('101', 2026, NULL, -1000000), ('503', 2026, NULL, 1000000)"));
        loadLedger(*company, QStringLiteral("2026-03-05 МО 611/401 4000,00 Подизпълнител ООД\n"
                                            "2026-03-20 МО 303/611 4000,00\n"
                                            "2026-03-25 МО 411/702 1000,00 Клиент ООД\n"));
        const views::Table t = views::dashboardView(contextFor(*company, chief, QDate(2026, 3, 1)));
        const auto rowOf = [&t](const QString &label) {
            for (const views::Row &r : t.rows)
                if (r.cells.value(0).text == label)
                    return r.cells.value(1).text + QLatin1Char('|') + r.cells.value(2).text;
            return QStringLiteral("none");
        };
        // Revenue is the sale of 1 000,00 plus 4 000,00 of production taken into stock. With
        // expenses of 4 000,00 the result is 1 000,00; without the stock it would look like a loss
        // of 3 000,00.
        QCOMPARE(rowOf(QStringLiteral("Приходи за периода")), Money{500000}.toString() + QStringLiteral("|от 01.01: ")
                                                                 + Money{500000}.toString());
        QCOMPARE(rowOf(QStringLiteral("Разходи за периода")).section(QLatin1Char('|'), 0, 0), Money{400000}.toString());
        QCOMPARE(rowOf(QStringLiteral("Резултат за периода")).section(QLatin1Char('|'), 0, 0), Money{100000}.toString());
        // Current assets are 10 000,00 in the bank, 4 000,00 of products and 1 000,00 owed by the
        // customer: 15 000,00 over 4 000,00 of debt is 3,75. Leaving out the products gives 11
        // 000,00 over 4 000,00, the 2,75 of the next ratio.
        QCOMPARE(rowOf(QStringLiteral("Обща ликвидност")).section(QLatin1Char('|'), 0, 0), QStringLiteral("3,75"));
        QCOMPARE(rowOf(QStringLiteral("Бърза ликвидност")).section(QLatin1Char('|'), 0, 0), QStringLiteral("2,75"));
        // The profit of 1 000,00 is set against sales alone, also 1 000,00. Measured against all 5
        // 000,00 of revenue it would be 20 %.
        QCOMPARE(rowOf(QStringLiteral("Рентабилност на приходите от продажби")).section(QLatin1Char('|'), 0, 0),
                 QStringLiteral("100,00 %"));
        // Equity is the capital of 10 000,00 plus the result of 1 000,00, set against 4 000,00 of
        // debt.
        QCOMPARE(rowOf(QStringLiteral("Финансова автономност")).section(QLatin1Char('|'), 0, 0), QStringLiteral("2,75"));
        // 1 000,00 owed over 1 000,00 of sales, times the 90 days from 01.01 to 31.03.
        QCOMPARE(rowOf(QStringLiteral("Събиране на вземанията от клиенти")).section(QLatin1Char('|'), 0, 0),
                 QStringLiteral("90 дни"));
        QCOMPARE(rowOf(QStringLiteral("Незабавна ликвидност")), QStringLiteral("none"));
    }

    // An August invoice paid in September: August's board, at 31.08, still
    // counts it among what customers owe, past due since 20.08.
    void dashboardOwedAtItsEnd()
    {
        const auto company = openCompany();
        const qint64 client = partnerId(*company, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        DocumentService documents(*company, chief, PostingAccounts::standard());
        DocumentInput sale;
        sale.typeCode = QStringLiteral("ФА");
        sale.date = QDate(2026, 8, 10);
        sale.dueDate = QDate(2026, 8, 20);
        sale.partnerId = client;
        sale.basis = QStringLiteral("Услуга");
        DocLine line;
        line.description = QStringLiteral("Услуга");
        // The price is without VAT: 1 000,00 and 20 % make the invoice of 1 200,00 that the
        // payment below settles in full.
        line.price = Decimal{1000 * Decimal::scale};
        sale.docLines = {line};
        const IdResult sold = documents.save(sale, true);
        QVERIFY2(sold.ok(), qPrintable(sold.error));
        DocumentInput pay;
        pay.typeCode = QStringLiteral("БИ");
        pay.date = QDate(2026, 9, 15);
        pay.basis = QStringLiteral("Плащане");
        // The settlement names the invoice by "doc:" and its id, so this payment is tied to one
        // document and not only to the customer's account.
        pay.settlements = {SettlementInput{1, QStringLiteral("doc:%1").arg(sold.id), Money{120000}, Money{}}};
        EntryLine entry;
        entry.debit = QStringLiteral("503");
        entry.credit = QStringLiteral("411");
        entry.amount = Money{120000};
        QVERIFY(documents.saveLines(pay, {entry}, true).ok());

        // The counter goes down only on rows that have the label, so it tells how many of them to
        // skip. Left at 0 it gives the first one, which matters for a label that can stand under
        // more than one heading.
        const auto rowOf = [](const views::Table &t, const QString &label, int after = 0) -> QString {
            for (qsizetype i = 0; i < t.rows.size(); ++i)
                if (t.rows.at(i).cells.value(0).text == label && after-- == 0)
                    return t.rows.at(i).cells.value(1).text;
            return QStringLiteral("none");
        };
        const views::Table august = views::dashboardView(contextFor(*company, chief, QDate(2026, 8, 1)));
        QCOMPARE(august.subtitle, QStringLiteral("към 31.08.2026"));
        QCOMPARE(rowOf(august, QStringLiteral("Вземания от клиенти")), Money{120000}.toString());
        QCOMPARE(rowOf(august, QStringLiteral("   в т. ч. просрочени")), Money{120000}.toString());
        const views::Table september = views::dashboardView(contextFor(*company, chief, QDate(2026, 9, 1)));
        QCOMPARE(rowOf(september, QStringLiteral("Вземания от клиенти")), Money{}.toString());
        // Seen on 18.08, while August runs, the invoice due 20.08 is not yet
        // past due.
        views::Context running = contextFor(*company, chief, QDate(2026, 8, 1));
        // With today inside the period, lateness is judged at today and not at 31.08; otherwise
        // the invoice due on 20.08 would already count as late.
        running.today = QDate(2026, 8, 18);
        const views::Table early = views::dashboardView(running);
        QCOMPARE(rowOf(early, QStringLiteral("Вземания от клиенти")), Money{120000}.toString());
        QCOMPARE(rowOf(early, QStringLiteral("   в т. ч. просрочени")), Money{}.toString());
    }

    // Invoices of 1 200,00 due 20.08 and of 600,00 due 25.09, and 1 200,00
    // paid on 25.08 by a bank line that names no invoice: the board owes
    // what the ageing owes, 600,00, none of it past due.
    void dashboardOwedAsTheAgeing()
    {
        const auto company = openCompany();
        const qint64 client = partnerId(*company, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        DocumentService documents(*company, chief, PostingAccounts::standard());
        // Net prices of 1 000,00 and 500,00 become 1 200,00 and 600,00 with VAT, so the bank line
        // of 1 200,00 covers exactly the invoice that falls due first.
        for (const auto &[due, price] : {std::pair{QDate(2026, 8, 20), 1000}, std::pair{QDate(2026, 9, 25), 500}}) {
            DocumentInput sale;
            sale.typeCode = QStringLiteral("ФА");
            sale.date = QDate(2026, 8, 10);
            sale.dueDate = due;
            sale.partnerId = client;
            sale.basis = QStringLiteral("Услуга");
            DocLine line;
            line.description = QStringLiteral("Услуга");
            line.price = Decimal{price * Decimal::scale};
            sale.docLines = {line};
            const IdResult sold = documents.save(sale, true);
            QVERIFY2(sold.ok(), qPrintable(sold.error));
        }
        loadLedger(*company, QStringLiteral("2026-08-25 БИ 503/411 1200,00 Клиент ООД"));
        const views::Table august = views::dashboardView(contextFor(*company, chief, QDate(2026, 8, 1)));
        QStringList owed;
        // The overdue row has no link of its own that the test could look for, so it is taken as
        // the one after the row linked to the ageing. A second row with that link would make the
        // list longer and fail the comparison.
        for (qsizetype i = 0; i < august.rows.size(); ++i)
            if (august.rows.at(i).link == QLatin1String("sales.age"))
                owed << august.rows.at(i).cells.value(1).text << august.rows.value(i + 1).cells.value(1).text;
        QCOMPARE(owed, (QStringList{Money{60000}.toString(), Money{}.toString()}));
        Money ageing;
        // The board is also compared with the ageing itself at the same date, so the two cannot
        // drift apart unnoticed.
        for (const AgeingRow &row : ReceivablesService(*company, chief).ageing(SettlementSide::Receivable, QDate(2026, 8, 31)))
            ageing += row.total();
        QCOMPARE(ageing, Money{60000});
    }

    void screen()
    {
        const ReportBuilder builder(*db, chief);
        ReportSpec s = spec({QStringLiteral("account")});
        // The two spaces are deliberate: the accounts are shown with a single space between them,
        // both in the list and in the report's subtitle.
        s.accounts = QStringLiteral("602  603");
        const qint64 id = builder.save(s).id;
        views::Context ctx = contextFor(*db, chief, QDate(2026, 3, 1));
        for (const QString &arg : {QString(), QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("999")}) {
            ctx.arg = arg;
            const views::Table list = views::reportBuilderView(ctx);
            QCOMPARE(list.title, QStringLiteral("Генератор на справки"));
            QCOMPARE(list.rows.size(), 1);
            QCOMPARE(list.rows.first().cells.at(3).text, QStringLiteral("сметки 602 603"));
        }
        ctx.arg = QString::number(id);
        const views::Table run = views::reportBuilderView(ctx);
        QCOMPARE(run.title, QStringLiteral("Разходи"));
        QCOMPARE(run.subtitle, QStringLiteral("01.03–31.03.2026 · сметки 602 603"));
        // One row for 602 and the total: 603 is part of the filter but has no entries, so it gets
        // no row.
        QCOMPARE(run.rows.size(), 2);
        QCOMPARE(run.rows.first().link, QStringLiteral("rep.gl:602"));
        QCOMPARE(run.rows.last().kind, QStringLiteral("total"));
        // 100,00 + 20,00 of March; the 7,00 of April stays out because the screen runs the report
        // for the period in ctx.
        QCOMPARE(run.rows.last().cells.at(1).text, Money{12000}.toString());
        QVERIFY(views::builderFor(QStringLiteral("rep.q:1")));
    }
};

} // namespace

BRINMARK_TEST(TestReportBuilder)
#include "tst_report_builder.moc"

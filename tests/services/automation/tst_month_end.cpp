// The month-end procedures: what waits in a month, one run through the
// owning areas, and what a closed month or a draft depreciation order does.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "services/assets/AssetService.h"
#include "services/automation/MonthEndService.h"
#include "services/automation/TaskService.h"
#include "services/bank/CashAccountService.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// The name the services here work under, except in the test that sets up a clerk with fewer
// rights.
const QString monthEndUser = QStringLiteral("Иван");

// The helpers and tests share one database pointer. init() fills it before each test function and
// each data row, and cleanup() drops it, so the helpers may be called only from inside a test.
class TestMonthEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Builds a new service for every call, so each check sees what is in the database and nothing
    // a previous object might have kept.
    MonthEndService service() const { return MonthEndService(*db, monthEndUser); }

    // A machine at 10 % a year, on the books and for tax.
    static FixedAsset machine(const QString &number, Money cost, const QDate &commissioned)
    {
        // The amounts follow from cost and rate: a cost of 12 000,00 at 10 % gives 1 200,00 a year
        // and 100,00 a month. Book and tax rates are equal here, so the two depreciations differ
        // only where a test changes the opening values.
        FixedAsset a;
        a.inventoryNo = number;
        a.name = QStringLiteral("Машина ") + number;
        a.taxCategory = QStringLiteral("V");
        a.commissionedOn = commissioned;
        a.cost = cost;
        // Decimal takes scaled units, so 10 % is written as 10 times the scale.
        a.rate = Decimal{10 * Decimal::scale};
        a.taxRate = Decimal{10 * Decimal::scale};
        return a;
    }

    // A machine of 12 000,00: 100,00 a month from January.
    void addMachine() const
    {
        // Money counts cents: 1200000 is 12 000,00. Commissioned in December 2025, the machine
        // starts to depreciate in the month after.
        const IdResult r =
            AssetService(*db, monthEndUser).save(machine(QStringLiteral("1"), Money{1200000}, QDate(2025, 12, 10)));
        // Aborts the whole test program. A QVERIFY here would merely return from the helper, and
        // the calling test would go on without its data.
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
    }

    // An insurance recognised over the twelve months from March.
    void addInsurance() const
    {
        // 1 200,00 spread over March 2026 to February 2027 makes twelve parts, and March is the
        // first. A test that looks at March therefore finds exactly one part waiting.
        Deferral d;
        d.name = QStringLiteral("Застраховка");
        d.total = Money{120000};
        d.start = QDate(2026, 3, 1);
        d.end = QDate(2027, 2, 28);
        d.balanceAccount = QStringLiteral("614");
        d.resultAccount = QStringLiteral("613");
        const IdResult r = DeferralService(*db, monthEndUser).save(d);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
    }

    // The rent, copied as a draft on the 5th of every month.
    void addMonthlyRent() const
    {
        // A template copies an existing document, so a real one is loaded first and its id is kept
        // for the row below.
        const qint64 rent = loadLedger(*db, QStringLiteral("2026-02-05 МО 602/401 120,00 Наемодател ООД")).constFirst();
        // The last_period of February marks that month as already copied, which makes March the
        // next one due; with day 5 its copy is dated 2026-03-05.
        db->exec(QStringLiteral("INSERT INTO doc_templates (name, document_id, monthly, day, last_period) "
                                "VALUES ('Наем', ?, 1, 5, '2026-02')"),
                 {rent});
    }

    QStringList states(int year, int month) const
    {
        // Keeps the order in which the service returns the steps, so comparing the list also fixes
        // that order. The tests rely on it when they pick a step by position.
        QStringList out;
        for (const MonthEndStep &step : service().steps(year, month))
            out << step.key + QLatin1Char(' ') + step.state;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each test function and each data row, so every one starts
        // from an empty in-memory database with a seeded chart.
        db = Database::openInMemory();
        seedChart(*db);
        // Accounts the tests need besides the seeded chart: among them 603 for depreciation, 614
        // and 613 for the deferral, 152 and 621 for the loan.
        for (const char *code : {"204", "241", "603", "2412", "613", "614", "152", "621"})
            ensureAccount(*db, QString::fromLatin1(code));
    }
    void cleanup() { db.reset(); }

    void emptyMonthHasNothingToDo()
    {
        const QList<MonthEndStep> steps = service().steps(2026, 3);
        // The steps are returned even when there is nothing to do; such a step carries the state
        // "none" instead of being left out.
        QCOMPARE(steps.size(), 5);
        QStringList seen;
        for (const MonthEndStep &step : steps)
            seen << QStringList{step.key, step.title, step.detail, step.state, step.viewKey}.join(QLatin1Char('|'));
        // The first four steps are compared with all their texts; for the fifth only the key and
        // state are fixed below.
        QCOMPARE(seen.mid(0, 4),
                 (QStringList{QStringLiteral("depreciation|Амортизации|няма активи за амортизиране|none|fa.p"),
                              QStringLiteral("deferrals|Разсрочени разходи и приходи|няма разсрочвания|none|fs.df"),
                              QStringLiteral("interest|Лихви по кредити, лизинги и депозити|"
                                             "няма кредити, лизинги и депозити|none|bank.ln"),
                              QStringLiteral("recurring|Периодични операции|няма месечни шаблони|none|nom.t")}));
        QCOMPARE(steps.at(4).key, QStringLiteral("revaluation"));
        QCOMPARE(steps.at(4).state, QStringLiteral("none"));
        QCOMPARE(service().pending(2026, 3), 0);
        QStringList lines;
        const IdResult run = service().run(2026, 3, true, &lines);
        // The id of a run is the number of steps it did, not a row id. With nothing pending it is
        // 0, the error names the month, and no line is written.
        QCOMPARE(run.id, qint64(0));
        QCOMPARE(run.error, QStringLiteral("Няма чакащи месечни процедури за 03.2026."));
        QVERIFY(lines.isEmpty());
    }

    // Depreciation, a deferral part and a monthly template wait; one run
    // does all three and a second run finds nothing.
    void oneRunDoesEveryPendingStep()
    {
        // Each helper feeds one step: the machine the depreciation, the insurance the deferrals,
        // the rent the recurring documents. Interest and revaluation have no data and stay at
        // "none" throughout.
        addMachine();
        addInsurance();
        addMonthlyRent();
        QCOMPARE(states(2026, 3), (QStringList{QStringLiteral("depreciation pending"),
                                               QStringLiteral("deferrals pending"),
                                               QStringLiteral("interest none"),
                                               QStringLiteral("recurring pending"),
                                               QStringLiteral("revaluation none")}));
        const QList<MonthEndStep> before = service().steps(2026, 3);
        QCOMPARE(before.at(0).detail, QStringLiteral("100,00 EUR за 1 актив"));
        QCOMPARE(before.at(1).detail, QStringLiteral("1 част за признаване"));
        QCOMPARE(before.at(3).detail, QStringLiteral("1 шаблон чака документ за месеца"));
        // Counts the steps that are pending, not the entries inside them; here 3 of the 5.
        QCOMPARE(service().pending(2026, 3), 3);

        QStringList lines;
        const IdResult run = service().run(2026, 3, true, &lines);
        QCOMPARE(run.error, QString());
        QCOMPARE(run.id, qint64(3));
        // One line for each step that was pending; steps with the state "none" are passed over
        // without a line.
        QCOMPARE(lines, (QStringList{QStringLiteral("Амортизации: готово"),
                                     QStringLiteral("Разсрочени разходи и приходи: готово"),
                                     QStringLiteral("Периодични операции: готово")}));
        QCOMPARE(states(2026, 3), (QStringList{QStringLiteral("depreciation done"),
                                               QStringLiteral("deferrals done"),
                                               QStringLiteral("interest none"),
                                               QStringLiteral("recurring done"),
                                               QStringLiteral("revaluation none")}));
        const MonthEndStep depreciation = service().steps(2026, 3).constFirst();
        // Once booked, the step gives the id of its document, which the next check uses to see
        // that the third argument of run() had it posted.
        QVERIFY(depreciation.documentId > 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {depreciation.documentId})
                     .toString(),
                 QStringLiteral("posted"));
        // The template's copy is a draft even in a posting run.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' "
                                           "AND doc_date = '2026-03-05'"))
                     .toInt(),
                 1);
        // The list of lines is optional; without it the result alone carries the answer.
        QCOMPARE(service().run(2026, 3, true).error, QStringLiteral("Няма чакащи месечни процедури за 03.2026."));
    }

    // A receivable in dollars blocks the step while its currency has no rate
    // at the month's end, waits once the rate moved it, and the run posts the
    // difference.
    void revaluationOfPositions()
    {
        const qint64 partner = partnerId(*db, QStringLiteral("Client Inc."), QStringLiteral("US"));
        // The item is carried at 900,00 EUR for 1 000,00 USD, both stored in cents.
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, amount_cents, "
                                "currency, fx_amount_cents) VALUES (?, '411', 'INV-7', '2026-01-10', 90000, 'USD', 100000)"),
                 {partner});
        QCOMPARE(states(2026, 3).constLast(), QStringLiteral("revaluation blocked"));
        // A blocked step does not count as pending, so run() would not try it.
        QCOMPARE(service().pending(2026, 3), 0);
        // The rate is in millionths of a dollar for one euro: 1081100 is 1,0811.
        db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) "
                                "VALUES ('2026-03-31', 'USD', 1081100)"));
        QCOMPARE(states(2026, 3).constLast(), QStringLiteral("revaluation pending"));
        // 1 000,00 / 1,0811 = 924,98 EUR; less the 900,00 on the books, 24,98 is left to post.
        QCOMPARE(service().steps(2026, 3).constLast().detail, QStringLiteral("1 позиция с курсови разлики общо 24,98 EUR"));
        const IdResult run = service().run(2026, 3, true);
        QCOMPARE(run.error, QString());
        QCOMPARE(run.id, qint64(1));
        QCOMPARE(states(2026, 3).constLast(), QStringLiteral("revaluation done"));
        // Like the depreciation step, a finished revaluation points to the document it made.
        QVERIFY(service().steps(2026, 3).constLast().documentId > 0);
    }

    // A loan of 12 000,00 at 6 % received on 01.08, its first instalment on
    // 01.09: August's 60,00 of interest waits for August's end, one run
    // books it, and a second finds it booked.
    void loanInterestOfTheMonth()
    {
        CashAccountService::seedDefaults(*db, QStringLiteral("BG80BNBG96611020345678"));
        Loan l;
        l.name = QStringLiteral("Банка АД");
        l.principal = Money{1200000};
        // 12 000,00 at 6 % is 720,00 a year, so 60,00 a month.
        l.rate = Decimal{6 * Decimal::scale};
        l.start = QDate(2026, 8, 1);
        l.firstDue = QDate(2026, 9, 1);
        l.principalAccount = QStringLiteral("152");
        l.interestAccount = QStringLiteral("621");
        const LoanService loans(*db, monthEndUser);
        const IdResult loan = loans.save(l);
        QVERIFY2(loan.ok(), qPrintable(loan.error));
        QVERIFY(loans.drawdown(loan.id, QDate(), true).ok());
        // Interest is the third step, hence position 2. In July the loan exists but has not
        // started, so the text differs from the one shown when there are no loans at all.
        QCOMPARE(service().steps(2026, 7).at(2).detail, QStringLiteral("няма лихва за начисляване"));
        MonthEndStep step = service().steps(2026, 8).at(2);
        QCOMPARE(step.state, QStringLiteral("pending"));
        QCOMPARE(step.detail, QStringLiteral("60,00 EUR по 1 договор"));
        // Nothing is booked for August yet, so there is no document to point to.
        QCOMPARE(step.documentId, 0);

        QStringList lines;
        const IdResult run = service().run(2026, 8, true, &lines);
        QCOMPARE(run.error, QString());
        QCOMPARE(lines, QStringList{QStringLiteral("Лихви по кредити, лизинги и депозити: готово")});
        // 6000 cents is the one month of interest. The same balance is compared after the second
        // run and after the instalment, so a double booking would show as 12000.
        QCOMPARE(postedBalance(*db, QStringLiteral("621")), Money{6000});
        step = service().steps(2026, 8).at(2);
        QCOMPARE(step.state, QStringLiteral("done"));
        QCOMPARE(step.detail, QStringLiteral("начислени"));
        // Date and status are joined in SQL so that one comparison covers both: the accrual is
        // dated at the month's end and posted.
        QCOMPARE(db->scalar(QStringLiteral("SELECT doc_date || ' ' || status FROM documents WHERE id = ?"), {step.documentId})
                     .toString(),
                 QStringLiteral("2026-08-31 posted"));
        QCOMPARE(service().run(2026, 8, true).error, QStringLiteral("Няма чакащи месечни процедури за 08.2026."));
        QCOMPARE(postedBalance(*db, QStringLiteral("621")), Money{6000});

        // The instalment of 01.09 clears the accrual instead of a second
        // 60,00; September's own interest waits for September's end.
        const IdResult paid = loans.pay(loans.schedule(loan.id).constFirst().id, QDate(), std::nullopt, true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(postedBalance(*db, QStringLiteral("621")), Money{6000});
        // Paying on 01.09 settles August's interest and must not mark September's as done.
        QCOMPARE(service().steps(2026, 9).at(2).state, QStringLiteral("pending"));
    }

    // The planned task works on the month before its date and leaves drafts.
    void plannedTaskLeavesDrafts()
    {
        addMachine();
        addMonthlyRent();
        const TaskService tasks(*db, monthEndUser);
        QString message;
        // The task takes the month before the given date, so 2 April means March, and the message
        // joins the lines of the run with semicolons.
        const IdResult run = tasks.runMonthly(QDate(2026, 4, 2), &message);
        QCOMPARE(run.error, QString());
        QCOMPARE(run.id, qint64(2));
        QCOMPARE(message, QStringLiteral("Амортизации: готово; Периодични операции: готово"));
        // The query is limited to March because the rent document the template copies is itself
        // posted, in February.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'posted' "
                                           "AND doc_date BETWEEN '2026-03-01' AND '2026-03-31'"))
                     .toInt(),
                 0);
        // A draft depreciation still waits for its posting; running again
        // replaces it rather than adding a second one.
        const int drafts = db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft'")).toInt();
        // 20 April still means March. The draft depreciation is pending again, the template's copy
        // is not, so the number of drafts has to stay as it was.
        QVERIFY(tasks.runMonthly(QDate(2026, 4, 20), &message).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft'")).toInt(), drafts);
        // A month with nothing to do says which month it looked at.
        const IdResult quiet = tasks.runMonthly(QDate(2025, 12, 3), &message);
        // Unlike MonthEndService::run(), which returns an error when nothing is pending, the task
        // treats this as success with a count of 0 and puts the text into the message. A quiet
        // month is no failed task.
        QCOMPARE(quiet.id, qint64(0));
        QVERIFY(quiet.ok());
        QCOMPARE(message, QStringLiteral("няма чакащи процедури за 11.2025"));
    }

    // A subscription copied for February, the program closed from 20.03 to
    // 03.05: the planned task of 03.05 runs once, for April, and still
    // makes March's copy before April's.
    void plannedTaskAfterAGapMakesEveryMonth()
    {
        const qint64 invoice = loadLedger(*db, QStringLiteral("2026-01-31 МО 602/401 120,00 Наемодател ООД")).constFirst();
        // Day 31 with February already copied leaves March and April due. April has no 31st, so
        // its copy must fall on the 30th.
        db->exec(QStringLiteral("INSERT INTO doc_templates (name, document_id, monthly, day, last_period) "
                                "VALUES ('Абонамент', ?, 1, 31, '2026-02')"),
                 {invoice});
        QString message;
        QVERIFY(TaskService(*db, monthEndUser).runMonthly(QDate(2026, 5, 3), &message).ok());
        // The inner query sorts the drafts before they are joined, so the result can be compared
        // as one text. Two dates also mean exactly one copy for each month.
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(doc_date, ' ') FROM (SELECT doc_date FROM documents "
                                           "WHERE status = 'draft' ORDER BY doc_date)"))
                     .toString(),
                 QStringLiteral("2026-03-31 2026-04-30"));
        // Both months must count as done, though the run was asked for April alone.
        QVERIFY(states(2026, 3).contains(QStringLiteral("recurring done")));
        QVERIFY(states(2026, 4).contains(QStringLiteral("recurring done")));
    }

    void draftDepreciationWaitsUntilPosted()
    {
        addMachine();
        // The false asks for a draft, the same state a planned task leaves behind.
        const IdResult draft = AssetService(*db, monthEndUser).accrue(2026, 3, false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        MonthEndStep step = service().steps(2026, 3).constFirst();
        // A draft does not finish the step: it stays pending, but already gives the id of the
        // draft, unlike a step for which nothing was made.
        QCOMPARE(step.state, QStringLiteral("pending"));
        QCOMPARE(step.detail, QStringLiteral("ордерът е в чернова"));
        QCOMPARE(step.documentId, draft.id);
        QStringList lines;
        // Posting what is in draft counts as a step done, so the run returns 1.
        QCOMPARE(service().run(2026, 3, true, &lines).id, qint64(1));
        QCOMPARE(lines, QStringList{QStringLiteral("Амортизации: готово")});
        step = service().steps(2026, 3).constFirst();
        QCOMPARE(step.state, QStringLiteral("done"));
        QCOMPARE(step.detail, QStringLiteral("начислени"));
    }

    // A clerk who may enter documents but not book the assets: the
    // template's copy is made, the depreciation refused, and the run goes on.
    // The depreciation step waits for what the month's run would still book:
    // a machine entered after March was booked, or a month whose only
    // depreciation is for tax, which would otherwise never be recorded.
    void depreciationWaitsForWhatIsLeft_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<qint64>("booked"); // cents of 603 after the run
        // Machine 1 has 100,00 booked; machine 2 costs 1 200,00 at 10 %, which adds 120,00 / 12 =
        // 10,00. So 10,00 waits, and 603 ends at 110,00, or 11000 cents.
        QTest::newRow("machine entered later") << "later" << "още 10,00 EUR за 1 актив" << qint64(11000);
        // The machine is fully written off in the books, so 603 stays at 0 while its tax
        // depreciation still has to be recorded.
        QTest::newRow("tax depreciation alone") << "tax" << "данъчни амортизации за 1 актив" << qint64(0);
    }

    void depreciationWaitsForWhatIsLeft()
    {
        QFETCH(QString, left);
        QFETCH(QString, detail);
        QFETCH(qint64, booked);
        FixedAsset a = machine(QStringLiteral("2"), Money{120000}, QDate(2026, 1, 10));
        if (left == QLatin1String("later")) {
            addMachine();
            // March is booked before the second machine is saved below; saved earlier, it would be
            // part of this order and nothing would be left to wait.
            QCOMPARE(AssetService(*db, monthEndUser).accrue(2026, 3, true).error, QString());
        } else {
            // done in the books, 1 200,00 of tax value left
            a.openingAccum = a.cost;
            // The books are settled up to the end of February, which makes March the first month
            // the service has to look at. The tax side gets no opening value and goes on.
            a.openingUntil = QDate(2026, 2, 28);
        }
        QVERIFY(AssetService(*db, monthEndUser).save(a).ok());
        const MonthEndStep waiting = service().steps(2026, 3).constFirst();
        QCOMPARE(waiting.state, QStringLiteral("pending"));
        QCOMPARE(waiting.detail, detail);
        QStringList lines;
        QCOMPARE(service().run(2026, 3, true, &lines).error, QString());
        QCOMPARE(lines.constFirst(), QStringLiteral("Амортизации: готово"));
        QCOMPARE(postedBalance(*db, QStringLiteral("603")).cents, booked);
        // In both rows the last entry is the second machine: 1 200,00 at 10 % gives 10,00 of tax
        // depreciation for March, or 1000 cents.
        QCOMPARE(AssetService(*db, monthEndUser).booked(2026).constLast().taxAnnual, Money{1000});
        // With an order in the ledger the step ends as "done". With tax alone nothing reaches 603,
        // and once the amount is recorded the step falls back to "none" and stops waiting.
        QCOMPARE(service().steps(2026, 3).constFirst().state,
                 left == QLatin1String("later") ? QStringLiteral("done") : QStringLiteral("none"));
    }

    void failingStepDoesNotStopTheNext()
    {
        addMachine();
        addMonthlyRent();
        // The role gets the single right to enter documents. The service is then given the user's
        // full name, not the login.
        db->exec(QStringLiteral("INSERT INTO roles (code, name) VALUES ('clerk', 'Деловодител')"));
        db->exec(QStringLiteral("INSERT INTO role_rights (role_code, right_key) VALUES ('clerk', 'ops.enter')"));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('clerk', 'Деловодител', 'clerk')"));
        const MonthEndService clerk(*db, QStringLiteral("Деловодител"));
        QStringList lines;
        const IdResult run = clerk.run(2026, 3, false, &lines);
        // A run that did at least one step has no error, even if another step was refused; the
        // refusal is found in the lines.
        QCOMPARE(run.error, QString());
        QCOMPARE(run.id, qint64(1));
        // Three lines for two pending steps: the refusal, the step that was done, and a closing
        // count of those not done.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("Амортизации: Нямате право за това действие")),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("Периодични операции: готово"));
        QCOMPARE(lines.at(2), QStringLiteral("Не са направени: 1"));

        // Only the refused step is left: its refusal is the whole answer.
        lines.clear();
        // The template's copy exists by now, so the refused depreciation is the one step left.
        // With 0 steps done the refusal becomes the error, and the closing count is left out.
        const IdResult again = clerk.run(2026, 3, false, &lines);
        QCOMPARE(again.id, qint64(0));
        QCOMPARE(again.error, lines.constFirst());
        QCOMPARE(lines.size(), 1);
    }

    void closedMonthIsBlocked()
    {
        addMachine();
        // The update changes nothing if the month has no row yet; the count below detects that and
        // inserts a closed one, so the test works either way.
        db->exec(QStringLiteral("UPDATE periods SET status = 'closed' WHERE year = 2026 AND month = 3"));
        if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM periods WHERE status = 'closed'")).toInt() == 0)
            db->exec(QStringLiteral("INSERT INTO periods (year, month, status) VALUES (2026, 3, 'closed')"));
        const MonthEndStep step = service().steps(2026, 3).constFirst();
        QCOMPARE(step.state, QStringLiteral("blocked"));
        // The amount is still worked out for a closed month, with the reason for the block added
        // behind it.
        QCOMPARE(step.detail, QStringLiteral("100,00 EUR за 1 актив · периодът е приключен"));
        QCOMPARE(service().pending(2026, 3), 0);
        // The run answers with the closed period rather than with the message that nothing is
        // pending, although pending() is 0.
        QCOMPARE(service().run(2026, 3, false).error, QStringLiteral("Период 03.2026 е приключен."));
        // Asking for drafts does not get round the closed month: no depreciation row may be
        // written.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM asset_depreciation")).toInt(), 0);
    }
};

} // namespace

BRINMARK_TEST(TestMonthEnd)
#include "tst_month_end.moc"

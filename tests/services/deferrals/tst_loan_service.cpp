// Loans with their schedules: the checks of a contract, the documents of the
// principal and of each instalment, the order of payments and a new rate.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "services/bank/CashAccountService.h"
#include "services/deferrals/LoanService.h"
#include "services/sales/ForecastService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/StatementForms.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class LoanCompany : public DocumentCompany {
public:
    LoanCompany()
    {
        ensureAccount(*db, QStringLiteral("152"));
        ensureAccount(*db, QStringLiteral("622"));
        ensureAccount(*db, QStringLiteral("272"));
        ensureAccount(*db, QStringLiteral("722"));
        ensureAccount(*db, QStringLiteral("621"));
        ensureAccount(*db, QStringLiteral("721"));
        CashAccountService::seedDefaults(*db, QStringLiteral("BG80BNBG96611020345678"));
        bank = partnerId(*db, QStringLiteral("Банка АД"));
    }

    LoanService loans() const { return LoanService(*db, QStringLiteral("Иван")); }

    Loan loan(qint64 principal, qint64 rate, int count, const QString &method = QStringLiteral("annuity")) const
    {
        Loan l;
        l.name = QStringLiteral("  Банка АД   договор 7 ");
        l.partnerId = bank;
        l.principal = Money{principal};
        l.rate = Decimal{rate};
        l.start = QDate(2026, 1, 15);
        l.firstDue = QDate(2026, 2, 15);
        l.instalments = count;
        l.method = method;
        l.principalAccount = QStringLiteral("152");
        l.interestAccount = QStringLiteral("622");
        return l;
    }

    qint64 saved(const Loan &l) const
    {
        const IdResult r = loans().save(l);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    // Debit minus credit of the posted entries on an account.
    qint64 balance(const QString &account) const
    {
        return db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) - "
                                         "SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                                         "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted'"),
                          {account, account})
            .toLongLong();
    }

    // The same for the posted entries dated from `from` to `to`, or of one
    // document only.
    qint64 movement(const QString &account, const QDate &from, const QDate &to, qint64 documentId = 0) const
    {
        return db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) - "
                                         "SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                                         "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' "
                                         "AND d.doc_date BETWEEN ? AND ? AND (? = 0 OR d.id = ?)"),
                          {account, account, isoDate(from), isoDate(to), documentId, documentId})
            .toLongLong();
    }

    // 12 000,00 at 6 % a year in twelve monthly instalments from `start`.
    qint64 drawnLoan(const QString &kind, const QDate &start, const QString &basis = QStringLiteral("month")) const
    {
        Loan l = loan(1200000, 6000000, 12);
        l.kind = kind;
        l.start = start;
        l.firstDue = start.addMonths(1);
        l.dayBasis = basis;
        const bool borrowing = LoanService::isBorrowing(kind);
        l.principalAccount = borrowing ? QStringLiteral("152") : QStringLiteral("272");
        l.interestAccount = borrowing ? QStringLiteral("621") : QStringLiteral("721");
        const qint64 id = saved(l);
        const IdResult draw = loans().drawdown(id, QDate(), true);
        if (!draw.ok())
            qFatal("%s", qPrintable(draw.error));
        return id;
    }

    // A loan without interest in equal monthly instalments, drawn down.
    qint64 drawnWithoutInterest(qint64 principal, int count, const QDate &start, const QDate &firstDue) const
    {
        Loan l = loan(principal, 0, count, QStringLiteral("linear"));
        l.start = start;
        l.firstDue = firstDue;
        const qint64 id = saved(l);
        if (const IdResult draw = loans().drawdown(id, QDate(), true); !draw.ok())
            qFatal("%s", qPrintable(draw.error));
        return id;
    }

    // 36 000,00 at 6 % in 36 annuity instalments from 15.02.2026, eleven
    // paid from the plan and 10 000,00 repaid early by hand on 20.12.2026.
    qint64 prepaidLoan() const
    {
        const qint64 id = saved(loan(3600000, 6000000, 36));
        if (const IdResult draw = loans().drawdown(id, QDate(), true); !draw.ok())
            qFatal("%s", qPrintable(draw.error));
        const QList<LoanInstalment> rows = loans().schedule(id);
        for (int i = 0; i < 11; ++i) {
            if (const IdResult paid = loans().pay(rows.at(i).id, rows.at(i).due, std::nullopt, true); !paid.ok())
                qFatal("%s", qPrintable(paid.error));
        }
        loadLedger(*db, QStringLiteral("2026-12-20 МО 152/503 10 000,00 Банка АД"));
        return id;
    }

    qint64 bank = 0;
};

class TestLoanService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusesBadContracts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("no name") << "name" << " " << "Въведете наименование, например банката и номера на договора.";
        QTest::newRow("unknown method") << "method" << "balloon" << "Изберете вид, начин на погасяване и база за лихвата.";
        QTest::newRow("no principal") << "principal" << "0" << "Въведете главницата.";
        QTest::newRow("rate above 100 %") << "rate" << "100000001" << "Годишната лихва е от 0 до 100 %.";
        QTest::newRow("negative rate") << "rate" << "-1000000" << "Годишната лихва е от 0 до 100 %.";
        QTest::newRow("601 instalments") << "count" << "601" << "Вноските са от 1 до 600.";
        QTest::newRow("no instalments") << "count" << "0" << "Вноските са от 1 до 600.";
        QTest::newRow("first due before the start") << "first" << "2026-01-14" << "Първата вноска не е преди началната дата.";
        QTest::newRow("one account for both") << "interest" << "152" << "Изберете сметка за главницата и различна сметка за лихвите.";
        QTest::newRow("no such cash account") << "cash" << "999" << "Изберете банковата сметка или касата на плащанията.";
        QTest::newRow("600 instalments") << "count" << "600" << "";
        QTest::newRow("exactly 100 %") << "rate" << "100000000" << "";
        QTest::newRow("first due on the start") << "first" << "2026-01-15" << "";
    }
    void refusesBadContracts()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);
        LoanCompany company;
        Loan l = company.loan(1000000, 6000000, 12);
        if (field == QLatin1String("name"))
            l.name = value;
        else if (field == QLatin1String("method"))
            l.method = value;
        else if (field == QLatin1String("principal"))
            l.principal = Money{value.toLongLong()};
        else if (field == QLatin1String("rate"))
            l.rate = Decimal{value.toLongLong()};
        else if (field == QLatin1String("count"))
            l.instalments = value.toInt();
        else if (field == QLatin1String("first"))
            l.firstDue = QDate::fromString(value, Qt::ISODate);
        else if (field == QLatin1String("interest"))
            l.interestAccount = value;
        else if (field == QLatin1String("cash"))
            l.cashAccountId = value.toLongLong();
        const IdResult r = company.loans().save(l);
        QCOMPARE(r.error, error);
        QCOMPARE(company.count(QStringLiteral("loans")), error.isEmpty() ? 1 : 0);
        if (error.isEmpty())
            QCOMPARE(company.count(QStringLiteral("loan_schedule")), qint64(l.instalments));
    }

    // Sixty instalments of a 100 000,00 annuity paid one after another leave
    // nothing on the principal account and the schedule's interest on 622.
    void payingEveryInstalmentClearsThePrincipal()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(10000000, 5500000, 60));
        QCOMPARE(loans.load(id)->name, QStringLiteral("Банка АД договор 7"));
        const IdResult draw = loans.drawdown(id, QDate(), true);
        QVERIFY2(draw.ok(), qPrintable(draw.error));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {draw.id}).toString(),
                 QStringLiteral("2026-01-15"));
        QCOMPARE(company.balance(QStringLiteral("152")), -10000000);
        qint64 interest = 0;
        for (const LoanInstalment &row : loans.schedule(id)) {
            QCOMPARE(row.principal.cents + row.interest.cents, row.number < 60 ? 191012 : row.principal.cents + row.interest.cents);
            interest += row.interest.cents;
            const IdResult paid = loans.pay(row.id, QDate(), std::nullopt, true);
            QVERIFY2(paid.ok(), qPrintable(paid.error));
        }
        QCOMPARE(company.balance(QStringLiteral("152")), 0);
        QCOMPARE(company.balance(QStringLiteral("622")), interest);
        QCOMPARE(loans.outstanding(id).cents, 0);
        QVERIFY(!loans.nextDue(id));
        QCOMPARE(trialBalanceProblem(*company.db), QString());
        QCOMPARE(company.loans().remove(id).error,
                 QStringLiteral("Вече има документи по този договор. Може да бъде спрян, но не и изтрит."));
    }

    // Interest arises day by day: each month's end books what arose in the
    // month and no instalment of the month carries, each instalment books
    // only what was not accrued before, and over the whole term the interest
    // account holds the schedule's interest to the cent.
    void interestAccruesMonthByMonth_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<qint64>("august");     // the interest of August: expense of a loan, income of a deposit
        QTest::addColumn<qint64>("firstPayment"); // what the first instalment's own document books of it
        // 12 000,00 × 6 % / 12 = 60,00, all of it August's
        QTest::newRow("loan received on 01.08") << "taken" << QDate(2026, 8, 1) << "month" << qint64(6000) << qint64(0);
        // 12 000,00 × 6 % × 31 / 365 = 61,15: 17 of its 31 days in August
        // (33,53), the other 14 in September (27,62)
        QTest::newRow("loan received on 15.08, actual/365")
            << "taken" << QDate(2026, 8, 15) << "act365" << qint64(3353) << qint64(2762);
        QTest::newRow("deposit placed on 01.08") << "deposit" << QDate(2026, 8, 1) << "month" << qint64(6000) << qint64(0);
        // 12 000,00 × 6 % × 31 / 360 = 62,00: 34,00 and 28,00
        QTest::newRow("deposit placed on 15.08, actual/360")
            << "deposit" << QDate(2026, 8, 15) << "act360" << qint64(3400) << qint64(2800);
    }
    void interestAccruesMonthByMonth()
    {
        QFETCH(QString, kind);
        QFETCH(QDate, start);
        QFETCH(QString, basis);
        QFETCH(qint64, august);
        QFETCH(qint64, firstPayment);
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.drawnLoan(kind, start, basis);
        const Loan loan = *loans.load(id);
        const qint64 sign = LoanService::isBorrowing(kind) ? 1 : -1;
        qint64 scheduled = 0;
        for (const LoanInstalment &row : loans.schedule(id))
            scheduled += row.interest.cents;
        qint64 firstDocument = 0;
        const QDate lastDue = loans.schedule(id).constLast().due;
        for (QDate month(2026, 8, 1); month <= lastDue; month = month.addMonths(1)) {
            const QDate last = month.addMonths(1).addDays(-1);
            for (const LoanInstalment &row : loans.schedule(id)) {
                if (row.due < month || row.due > last)
                    continue;
                const IdResult paid = loans.pay(row.id, QDate(), std::nullopt, true);
                QVERIFY2(paid.ok(), qPrintable(paid.error));
                firstDocument = firstDocument == 0 ? paid.id : firstDocument;
            }
            if (!loans.interestDue(month.year(), month.month()).isEmpty()) {
                const IdResult accrued = loans.accrueInterest(month.year(), month.month(), true);
                QVERIFY2(accrued.ok(), qPrintable(accrued.error));
                QCOMPARE(loans.interestDocument(month.year(), month.month()), accrued.id);
            }
            // A second run of the month finds nothing left.
            QVERIFY(loans.interestDue(month.year(), month.month()).isEmpty());
            QVERIFY(!loans.accrueInterest(month.year(), month.month(), true).ok());
        }
        QCOMPARE(sign * company.movement(loan.interestAccount, QDate(2026, 8, 1), QDate(2026, 8, 31)), august);
        QCOMPARE(sign * company.movement(loan.interestAccount, QDate(2026, 9, 1), QDate(2026, 9, 30), firstDocument),
                 firstPayment);
        QCOMPARE(sign * company.balance(loan.interestAccount), scheduled);
        QCOMPARE(company.balance(loan.principalAccount), 0);
        QCOMPARE(trialBalanceProblem(*company.db), QString());
    }

    // Interest accrued at a month's end is due within a year: it waits on an
    // account of its own, which the balance sheet shows within a year, and
    // the principal account holds the principal alone. A deposit's interest
    // is a receivable, not money in the bank.
    void accruedInterestIsDueWithinAYear()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        Loan taken = company.loan(1800000, 7500000, 12);
        taken.start = QDate(2026, 3, 12);
        taken.firstDue = QDate(2026, 4, 12);
        taken.dayBasis = QStringLiteral("act365");
        taken.interestAccount = QStringLiteral("621");
        const qint64 loanId = company.saved(taken);
        QVERIFY(loans.drawdown(loanId, QDate(), true).ok());
        ensureAccount(*company.db, QStringLiteral("5035"));
        Loan deposit = company.loan(5000000, 3000000, 12);
        deposit.name = QStringLiteral("Депозит 12 месеца");
        deposit.kind = QStringLiteral("deposit");
        deposit.start = QDate(2026, 5, 15);
        deposit.firstDue = QDate(2027, 5, 15);
        deposit.instalments = 1;
        deposit.method = QStringLiteral("bullet");
        deposit.dayBasis = QStringLiteral("act365");
        deposit.principalAccount = QStringLiteral("5035");
        deposit.interestAccount = QStringLiteral("721");
        const qint64 depositId = company.saved(deposit);
        QVERIFY(loans.drawdown(depositId, QDate(), true).ok());

        // March: 18 000,00 × 7,5 % × 20 / 365 = 73,97, owed on 12.04.
        const IdResult march = loans.accrueInterest(2026, 3, true);
        QVERIFY2(march.ok(), qPrintable(march.error));
        QCOMPARE(company.balance(QStringLiteral("152")), -1800000);
        QCOMPARE(company.balance(QStringLiteral("499")), -7397);
        // All twelve instalments fall due by 12.03.2027, within a year of
        // 31.03.2026: the whole principal is due within a year.
        const FormStatement sheet = StatementForms(*company.db, QString()).balanceSheet({QDate(2026, 1, 1), QDate(2026, 3, 31)});
        QCOMPARE(sheet.amount(QStringLiteral("07201")).cents, 1800000);
        QCOMPARE(sheet.amount(QStringLiteral("07202")).cents, 0);
        QCOMPARE(sheet.amount(QStringLiteral("07801")).cents, 7397);
        // The instalment pays it and clears it.
        const IdResult paid = loans.pay(loans.schedule(loanId).constFirst().id, QDate(2026, 4, 12), std::nullopt, true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(company.balance(QStringLiteral("499")), 0);

        // May: 50 000,00 × 3 % × 17 / 365 = 69,86 receivable; 5035 holds the deposit.
        QVERIFY(loans.accrueInterest(2026, 4, true).ok());
        QVERIFY(loans.accrueInterest(2026, 5, true).ok());
        QCOMPARE(company.balance(QStringLiteral("5035")), 5000000);
        QCOMPARE(company.balance(QStringLiteral("498")), 6986);
        QCOMPARE(trialBalanceProblem(*company.db), QString());
    }

    // 24 000,00 without interest in 24 monthly instalments of 1 000,00 from
    // 30.04.2026: at 31.03.2026 the twelve due by 31.03.2027 are a liability
    // within a year and the other twelve one beyond it (НСС 1; МСС 1.69). At
    // 31.12.2026, eight paid, the ninth (due that day) and the next twelve
    // are due within a year, 13 000,00, and 3 000,00 beyond; the ninth paid
    // that day, 12 000,00 and 3 000,00.
    void loanSplitByItsInstalmentPlan()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.drawnWithoutInterest(2400000, 24, QDate(2026, 3, 15), QDate(2026, 4, 30));
        const StatementForms forms(*company.db, QString());
        const FormStatement march = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 3, 31)});
        QCOMPARE(march.amount(QStringLiteral("07201")).cents, 1200000);
        QCOMPARE(march.amount(QStringLiteral("07202")).cents, 1200000);
        const QList<LoanInstalment> rows = loans.schedule(id);
        for (int i = 0; i < 8; ++i)
            QVERIFY(loans.pay(rows.at(i).id, rows.at(i).due, std::nullopt, true).ok());
        const FormStatement december = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(december.amount(QStringLiteral("07201")).cents, 1300000);
        QCOMPARE(december.amount(QStringLiteral("07202")).cents, 300000);
        // Paid on its day, the ninth leaves 12 000,00 within a year.
        QVERIFY(loans.pay(rows.at(8).id, rows.at(8).due, std::nullopt, true).ok());
        const FormStatement paid = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(paid.amount(QStringLiteral("07201")).cents, 1200000);
        QCOMPARE(paid.amount(QStringLiteral("07202")).cents, 300000);
        // The balance sheet of March still shows the plan as it stood then.
        QCOMPARE(forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 3, 31)}).amount(QStringLiteral("07201")).cents, 1200000);
    }

    // 36 000,00 at 6 % in 36 annuity instalments of 1 095,19 from 15.02.2026,
    // eleven paid from the plan, then 10 000,00 repaid early by hand on
    // 20.12.2026: 15 677,42 owed at 31.12.2026. A prepayment shortens the
    // term, so the twelve instalments of 2027 still fall due: 11 926,07
    // within a year and 3 751,35 beyond it (МСС 1.69), not 1 926,07 and
    // 13 751,35 as if the next instalments had been paid.
    void earlyRepaymentComesOffTheLastInstalments()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(3600000, 6000000, 36));
        QVERIFY(loans.drawdown(id, QDate(), true).ok());
        const QList<LoanInstalment> rows = loans.schedule(id);
        QCOMPARE((rows.first().principal + rows.first().interest).cents, 109519);
        for (int i = 0; i < 11; ++i)
            QVERIFY(loans.pay(rows.at(i).id, rows.at(i).due, std::nullopt, true).ok());
        loadLedger(*company.db, QStringLiteral("2026-12-20 МО 152/503 10 000,00 Банка АД"));
        QCOMPARE(company.balance(QStringLiteral("152")), -1567742);
        const FormStatement sheet =
            StatementForms(*company.db, QString()).balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(sheet.amount(QStringLiteral("07201")).cents, 1192607);
        QCOMPARE(sheet.amount(QStringLiteral("07202")).cents, 375135);
        // The closing of December asks for the bank's new plan.
        const ClosingChecklist list = ClosingService(*company.db, QStringLiteral("Иван")).checklist(2026, 12);
        const auto row = std::find_if(list.items.cbegin(), list.items.cend(), [](const ChecklistItem &item) {
            return item.title == QStringLiteral("Вноските по кредити, лизинги и депозити имат документ");
        });
        QVERIFY(row != list.items.cend());
        QCOMPARE(row->state, 1);
        QVERIFY2(row->detail.contains(QStringLiteral("Главница, платена преди падежа извън погасителния план: „Банка АД "
                                                     "договор 7“ 10\u00A0000,00 EUR; въведете новия план на банката")),
                 qPrintable(row->detail));
    }

    // The loan above with the bank's new plan entered from 21.12.2026, after
    // the 10 000,00 paid early. Re-amortised over the 25 months left, the
    // plan asks 668,67 a month and 7 281,46 of principal in 2027, so
    // 8 395,96 is beyond a year; shortened, it keeps 1 095,19 a month with
    // interest on what is left, 15 instalments, 12 542,83 in 2027 and
    // 3 134,59 after. The balance sheet of 30.11.2026 still reads the plan
    // it had, and December's closing no longer asks for a plan.
    void bankPlanAfterEarlyRepayment_data()
    {
        QTest::addColumn<bool>("shortened");
        QTest::addColumn<qint64>("within");
        QTest::addColumn<qint64>("beyond");
        QTest::addColumn<int>("count");
        QTest::newRow("re-amortised") << false << qint64(728146) << qint64(839596) << 25;
        QTest::newRow("term shortened") << true << qint64(1254283) << qint64(313459) << 15;
    }

    void bankPlanAfterEarlyRepayment()
    {
        QFETCH(bool, shortened);
        QFETCH(qint64, within);
        QFETCH(qint64, beyond);
        QFETCH(int, count);
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.prepaidLoan();
        const StatementForms forms(*company.db, QString());
        const FormStatement november = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 11, 30)});

        // The bank's table, as it would be pasted: due date, principal, interest.
        QList<PlanInstalment> plan;
        if (shortened) {
            qint64 left = 1567742;
            for (QDate due(2027, 1, 15); left > 0; due = due.addMonths(1)) {
                const qint64 interest = (left * 5 + 500) / 1000;
                const qint64 principal = std::min(109519 - interest, left);
                plan.append({due, Money{principal}, Money{interest}});
                left -= principal;
            }
        } else {
            for (const ScheduleLine &line : repaymentSchedule(Money{1567742}, Decimal{6000000}, QDate(2026, 12, 15),
                                                              QDate(2027, 1, 15), 25, RepaymentMethod::Annuity, DayBasis::Month))
                plan.append({line.due, line.principal, line.interest});
            QCOMPARE((plan.first().principal + plan.first().interest).cents, 66867);
        }
        QString pasted;
        for (const PlanInstalment &row : std::as_const(plan))
            pasted += QStringLiteral("%1\t%2\t%3\n").arg(row.due.toString(QStringLiteral("dd.MM.yyyy")), row.principal.toString(),
                                                        row.interest.toString());
        QString error;
        QCOMPARE(LoanService::parsePlan(pasted, &error).size(), plan.size());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(plan.size() == count);
        const QDate from(2026, 12, 21);
        const IdResult replaced = loans.replacePlan(id, from, LoanService::parsePlan(pasted, &error));
        QVERIFY2(replaced.ok(), qPrintable(replaced.error));

        const FormStatement sheet = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(sheet.amount(QStringLiteral("07201")).cents, within);
        QCOMPARE(sheet.amount(QStringLiteral("07202")).cents, beyond);
        QCOMPARE(loans.outstanding(id).cents, 1567742);
        QCOMPARE(loans.schedule(id).size(), 11 + count);
        QCOMPARE(loans.nextDue(id)->number, 12);
        QCOMPARE(loans.nextDue(id)->due, QDate(2027, 1, 15));
        const FormStatement before = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 11, 30)});
        QCOMPARE(before.amount(QStringLiteral("07201")), november.amount(QStringLiteral("07201")));
        QCOMPARE(before.amount(QStringLiteral("07202")), november.amount(QStringLiteral("07202")));
        const ClosingChecklist list = ClosingService(*company.db, QStringLiteral("Иван")).checklist(2026, 12);
        for (const ChecklistItem &item : list.items)
            QVERIFY2(!item.detail.contains(QStringLiteral("новия план")), qPrintable(item.detail));
        // The next instalment is paid from the new plan.
        const LoanInstalment next = *loans.nextDue(id);
        QVERIFY(loans.pay(next.id, next.due, std::nullopt, true).ok());
        QCOMPARE(company.balance(QStringLiteral("152")), -(1567742 - plan.first().principal.cents));
    }

    // What the bank's plan is refused for, leaving the plan as it was.
    void bankPlanRefusals_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("principal not what is owed")
            << "21.12.2026" << "15.01.2027; 10 000,00; 78,39\n15.02.2027; 5 000,00; 28,39"
            << "Главницата по новия план е 15 000,00 EUR, а по договора към 21.12.2026 се дължат 15 677,42 EUR.";
        QTest::newRow("due before its date") << "21.12.2026" << "15.12.2026; 15 677,42; 78,39"
                                             << "Вноска 1 е с падеж преди 21.12.2026, от която важи новият план.";
        QTest::newRow("over a paid instalment") << "01.12.2026" << "15.01.2027; 15 677,42; 78,39"
                                                << "Вноска 11 с падеж 15.12.2026 вече има документ";
        QTest::newRow("dates out of order") << "21.12.2026" << "15.02.2027; 7 000,00; 0,00\n15.01.2027; 8 677,42; 0,00"
                                            << "вноска 2 е на 15.01.2027";
        QTest::newRow("a cell missing") << "21.12.2026" << "15.01.2027; 15 677,42" << "Ред 1 („15.01.2027; 15 677,42“): "
                                                                                       "въведете падеж, главница и лихва";
        QTest::newRow("no date") << "21.12.2026" << "януари 15 677,42 0,00" << "Ред 1 („януари 15 677,42 0,00“): ";
        QTest::newRow("nothing entered") << "21.12.2026" << "\n  \n" << "Въведете вноските на новия план";
    }

    void bankPlanRefusals()
    {
        QFETCH(QString, from);
        QFETCH(QString, lines);
        QFETCH(QString, refusal);
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.prepaidLoan();
        QString error;
        const QList<PlanInstalment> plan = LoanService::parsePlan(lines, &error);
        QString got = error.isEmpty()
            ? loans.replacePlan(id, QDate::fromString(from, QStringLiteral("dd.MM.yyyy")), plan).error
            : error;
        got.replace(QChar(0x00A0), QLatin1Char(' '));
        QVERIFY2(got.contains(refusal), qPrintable(got));
        QCOMPARE(loans.schedule(id).size(), 36);
        QCOMPARE(loans.outstanding(id).cents, 2567742);
    }

    // The same 24 000,00, its first eight instalments paid by bank documents
    // entered by hand (Дт 152 / Кт 503 1 000,00 each) rather than from the
    // plan: the plan still shows them unpaid, but the books owe 16 000,00,
    // and what is paid goes first against what fell due first. At 31.12.2026
    // the three due after 31.12.2027 (3 000,00) are beyond a year and the
    // other 13 000,00 within it, as if paid from the plan. A lease
    // of 36 000,00 from 01.07.2026 in 36 instalments of 1 000,00, its asset
    // booked on 01.07 (Дт 204 / Кт 159), six paid: 12 000,00 within a year
    // and 18 000,00 beyond it, though a lease has no drawdown document.
    void loanSplitWhenThePlanIsNotWhatWasPaid()
    {
        LoanCompany company;
        company.drawnWithoutInterest(2400000, 24, QDate(2026, 3, 15), QDate(2026, 4, 30));
        QString paid;
        for (int month = 4; month <= 11; ++month)
            paid += QStringLiteral("2026-%1-28 МО 152/503 1 000,00\n").arg(month, 2, 10, QLatin1Char('0'));
        loadLedger(*company.db, paid);
        QCOMPARE(company.balance(QStringLiteral("152")), -1600000);
        const StatementForms forms(*company.db, QString());
        const FormStatement december = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(december.amount(QStringLiteral("07201")).cents, 1300000);
        QCOMPARE(december.amount(QStringLiteral("07202")).cents, 300000);

        LoanCompany leasing;
        ensureAccount(*leasing.db, QStringLiteral("159"));
        ensureAccount(*leasing.db, QStringLiteral("204"));
        Loan lease = leasing.loan(3600000, 0, 36, QStringLiteral("linear"));
        lease.kind = QStringLiteral("lease");
        lease.start = QDate(2026, 7, 1);
        lease.firstDue = QDate(2026, 7, 31);
        lease.principalAccount = QStringLiteral("159");
        const qint64 leaseId = leasing.saved(lease);
        loadLedger(*leasing.db, QStringLiteral("2026-07-01 МО 204/159 36 000,00 Банка АД\n2026-07-01 МО 503/101 10 000,00"));
        const QList<LoanInstalment> rows = leasing.loans().schedule(leaseId);
        for (int i = 0; i < 6; ++i)
            QVERIFY(leasing.loans().pay(rows.at(i).id, rows.at(i).due, std::nullopt, true).ok());
        QCOMPARE(leasing.balance(QStringLiteral("159")), -3000000);
        const FormStatement sheet = StatementForms(*leasing.db, QString()).balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(sheet.amount(QStringLiteral("07201")).cents, 1200000);
        QCOMPARE(sheet.amount(QStringLiteral("07202")).cents, 1800000);
    }

    // 12 000,00 at 6 % from 01.03, the first instalment due 01.05: March and
    // April accrue its 120,00 on 499. The bank then charges 100,00 of
    // interest: the payment clears 100,00 and takes 20,00 back off 621, so
    // 499 is 0 and the interest expense is 100,00.
    void twoMonthsAccruedThenPaidShort()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        Loan l = company.loan(1200000, 6000000, 12);
        l.start = QDate(2026, 3, 1);
        l.firstDue = QDate(2026, 5, 1);
        l.dayBasis = QStringLiteral("month");
        l.interestAccount = QStringLiteral("621");
        const qint64 id = company.saved(l);
        QVERIFY(loans.drawdown(id, QDate(), true).ok());
        // 12 000,00 × 6 % × 60 / 360 = 120,00 for the two months; on the
        // month basis each month counts 30 days, so March and April accrue
        // 60,00 each (by calendar days it would be 60,98 and 59,02).
        QCOMPARE(loans.schedule(id).constFirst().interest.cents, 12000);
        QCOMPARE(loans.interestDue(2026, 3).constFirst().amount.cents, 6000);
        QVERIFY(loans.accrueInterest(2026, 3, true).ok());
        QCOMPARE(loans.interestDue(2026, 4).constFirst().amount.cents, 6000);
        QVERIFY(loans.accrueInterest(2026, 4, true).ok());
        QCOMPARE(company.balance(QStringLiteral("499")), -12000);
        QCOMPARE(company.balance(QStringLiteral("621")), 12000);
        const LoanInstalment first = loans.schedule(id).constFirst();
        const IdResult paid = loans.pay(first.id, QDate(2026, 5, 1), Money{10000}, true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(company.balance(QStringLiteral("499")), 0);
        QCOMPARE(company.balance(QStringLiteral("621")), 10000);
        QCOMPARE(company.movement(QStringLiteral("503"), QDate(2026, 5, 1), QDate(2026, 5, 1)), -(first.principal.cents + 10000));
        QCOMPARE(company.balance(QStringLiteral("152")), -(1200000 - first.principal.cents));
        // May accrues nothing of instalment 1 again.
        for (const auto &due : loans.interestDue(2026, 5))
            QVERIFY(due.amount.cents < 12000);
        QCOMPARE(trialBalanceProblem(*company.db), QString());
    }

    // 12 000,00 at 6 % from 01.11.2026, due on the 1st from 01.12: November
    // accrues 60,00 and December 55,14 (11 027,20 × 0,5 %) on 499, both
    // owed at 31.12.2026. Both instalments are paid late on 11.01.2027: they
    // clear 499 and book no interest in 2027; January accrues instalment
    // 3's 50,25 (10 049,54 × 0,5 %).
    void accruedInterestPaidLateInTheNewYear()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        Loan l = company.loan(1200000, 6000000, 12);
        l.start = QDate(2026, 11, 1);
        l.firstDue = QDate(2026, 12, 1);
        l.dayBasis = QStringLiteral("month");
        l.interestAccount = QStringLiteral("621");
        const qint64 id = company.saved(l);
        QVERIFY(loans.drawdown(id, QDate(), true).ok());
        const QList<LoanInstalment> rows = loans.schedule(id);
        QCOMPARE(rows.at(0).interest.cents, 6000);
        QCOMPARE(rows.at(0).principal.cents, 97280);
        QCOMPARE(rows.at(1).interest.cents, 5514);
        QCOMPARE(rows.at(2).interest.cents, 5025);
        QVERIFY(loans.accrueInterest(2026, 11, true).ok());
        QVERIFY(loans.accrueInterest(2026, 12, true).ok());
        const QDate yearEnd(2026, 12, 31);
        QCOMPARE(company.movement(QStringLiteral("499"), QDate(2026, 1, 1), yearEnd), -(6000 + 5514));
        QCOMPARE(company.movement(QStringLiteral("621"), QDate(2026, 1, 1), yearEnd), 6000 + 5514);
        const FormStatement sheet = StatementForms(*company.db, QString()).balanceSheet({QDate(2026, 1, 1), yearEnd});
        QCOMPARE(sheet.amount(QStringLiteral("07801")).cents, 6000 + 5514);
        // The last instalment falls due on 01.11.2027, within a year of
        // 31.12.2026, and the two unpaid ones are due already.
        QCOMPARE(sheet.amount(QStringLiteral("07201")).cents, 1200000);
        QCOMPARE(sheet.amount(QStringLiteral("07202")).cents, 0);
        const QDate late(2027, 1, 11);
        for (int i = 0; i < 2; ++i) {
            const IdResult paid = loans.pay(rows.at(i).id, late, std::nullopt, true);
            QVERIFY2(paid.ok(), qPrintable(paid.error));
        }
        QCOMPARE(company.balance(QStringLiteral("499")), 0);
        QCOMPARE(company.movement(QStringLiteral("621"), QDate(2027, 1, 1), late), 0);
        QCOMPARE(company.movement(QStringLiteral("503"), late, late), -(rows.at(0).principal.cents + rows.at(0).interest.cents + rows.at(1).principal.cents + rows.at(1).interest.cents));
        QCOMPARE(company.balance(QStringLiteral("152")), -(1200000 - rows.at(0).principal.cents - rows.at(1).principal.cents));
        QCOMPARE(loans.interestDue(2027, 1).constFirst().amount.cents, 5025);
        QCOMPARE(trialBalanceProblem(*company.db), QString());
    }

    // The month's interest order is undone as any month-end order: a deleted
    // draft or a reversed order leaves the month to accrue again, and a
    // payment never clears what a draft has accrued.
    void interestOrderIsUndoneLikeAnyMonthEnd()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.drawnLoan(QStringLiteral("taken"), QDate(2026, 8, 1));
        const LoanInstalment first = loans.schedule(id).constFirst();
        QCOMPARE(loans.interestDue(2026, 8).size(), 1);
        QCOMPARE(loans.interestDue(2026, 8).constFirst().amount, Money{6000});
        // July has nothing: the loan starts in August; September's part is
        // the next instalment's.
        QVERIFY(loans.interestDue(2026, 7).isEmpty());

        const IdResult draft = loans.accrueInterest(2026, 8, false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        QVERIFY(loans.interestDue(2026, 8).isEmpty());
        QCOMPARE(loans.accrueInterest(2026, 8, true).error,
                 QStringLiteral("За 08.2026 няма лихва за начисляване: няма кредит или депозит с лихва за месеца без "
                                "вноска в него, или вече е начислена."));
        QCOMPARE(loans.pay(first.id, QDate(), std::nullopt, true).error,
                 QStringLiteral("Лихвата по вноска 1 е начислена с чернова. Осчетоводете я или я изтрийте от „Операции“."));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT e.debit_code || '/' || e.credit_code || ' ' || e.note "
                                                   "FROM entries e WHERE e.document_id = ?"),
                                    {draft.id})
                     .toString(),
                 QStringLiteral("621/499 Банка АД договор 7 · лихва за 08.2026 · вноска 1"));
        QVERIFY(company.service().deleteDraft(draft.id).ok());
        QCOMPARE(loans.interestDue(2026, 8).size(), 1);

        const IdResult posted = loans.accrueInterest(2026, 8, true);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
        QVERIFY(company.service().storno(posted.id, QDate(2026, 8, 31)).ok());
        QCOMPARE(loans.interestDue(2026, 8).size(), 1);
        QCOMPARE(loans.interestDocument(2026, 8), 0);
        QVERIFY(loans.accrueInterest(2026, 8, true).ok());
        QCOMPARE(company.balance(QStringLiteral("621")), 6000);

        // The bank charged 58,00: the payment clears the 60,00 and takes the
        // 2,00 accrued above it back.
        const IdResult paid = loans.pay(first.id, QDate(2026, 9, 1), Money{5800}, true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(company.balance(QStringLiteral("621")), 5800);
        QCOMPARE(company.balance(QStringLiteral("152")), -(1200000 - first.principal.cents));
        QVERIFY(loans.interestDue(2026, 8).isEmpty());
        // The August order reversed after the payment cleared it: August
        // accrues it again, or the cleared 60,00 would be nobody's expense.
        QVERIFY(company.service().storno(loans.interestDocument(2026, 8), QDate(2026, 9, 2)).ok());
        QCOMPARE(loans.interestDue(2026, 8).size(), 1);
        QCOMPARE(loans.interestDue(2026, 8).constFirst().amount, Money{6000});
        QVERIFY(loans.accrueInterest(2026, 8, true).ok());
        QCOMPARE(company.balance(QStringLiteral("621")), 5800);
        QCOMPARE(company.balance(QStringLiteral("152")), -(1200000 - first.principal.cents));
        // A payment made before its month's end, with nothing accrued, has
        // booked all its interest itself: nothing is accrued for it later.
        const LoanInstalment second = loans.schedule(id).at(1);
        QVERIFY(loans.pay(second.id, QDate(2026, 9, 25), std::nullopt, true).ok());
        QVERIFY(loans.interestDue(2026, 9).isEmpty());
        QCOMPARE(company.balance(QStringLiteral("621")), 5800 + second.interest.cents);
    }

    void paysInOrder()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(1200000, 6000000, 5, QStringLiteral("linear")));
        const QList<LoanInstalment> rows = loans.schedule(id);
        QCOMPARE(loans.pay(rows[2].id, QDate(), std::nullopt, false).error,
                 QStringLiteral("Преди това платете вноска 1 с падеж 15.02.2026."));
        QVERIFY(loans.pay(rows[0].id, QDate(), std::nullopt, true).ok());
        QCOMPARE(loans.pay(rows[0].id, QDate(), std::nullopt, true).error, QStringLiteral("Вноската вече е платена."));
        // A draft of instalment 2 lets 3 be paid.
        QVERIFY(loans.pay(rows[1].id, QDate(2026, 3, 20), Money{0}, false).ok());
        QCOMPARE(loans.pay(rows[1].id, QDate(), std::nullopt, false).error,
                 QStringLiteral("За вноската има чернова. Осчетоводете я или я изтрийте от „Операции“."));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT interest_cents FROM loan_schedule WHERE id = ?"), {rows[1].id}).toLongLong(), 0);
        QVERIFY(loans.pay(rows[2].id, QDate(), std::nullopt, false).ok());
        QCOMPARE(loans.nextDue(id)->number, 4);
        QCOMPARE(loans.dueBy(QDate(2026, 12, 31)).size(), 2);
        // A reversed payment makes its instalment due again.
        QVERIFY(company.service().storno(loans.schedule(id)[0].documentId, QDate(2026, 2, 20)).ok());
        QCOMPARE(loans.schedule(id)[0].state, QStringLiteral("due"));
        QCOMPARE(loans.nextDue(id)->number, 1);
        // The interest of the new rate runs from the first instalment
        // without a document; earlier ones keep theirs.
        QCOMPARE(loans.changeRate(id, 2, Decimal{7000000}).error,
                 QStringLiteral("Вноска 2 вече има документ. Новата лихва важи от вноска без документ нататък."));
        QCOMPARE(loans.changeRate(id, 6, Decimal{7000000}).error, QStringLiteral("Изберете вноска от плана."));
        const QList<LoanInstalment> before = loans.schedule(id);
        QVERIFY(loans.changeRate(id, 4, Decimal{12000000}).ok());
        const QList<LoanInstalment> after = loans.schedule(id);
        QCOMPARE(after[2].interest, before[2].interest);
        QCOMPARE(after[3].interest.cents, before[2].balance.cents / 100);
        QCOMPARE(after[4].balance.cents, 0);
        QCOMPARE(loans.load(id)->rate, Decimal{12000000});
    }

    // A bullet loan at 0 % has nothing to pay before its last instalment:
    // those instalments stand aside instead of blocking it for ever.
    void emptyInstalmentsAreSettled()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(500000, 0, 3, QStringLiteral("bullet")));
        const QList<LoanInstalment> rows = loans.schedule(id);
        QCOMPARE(rows[0].state, QStringLiteral("empty"));
        QCOMPARE(rows[1].state, QStringLiteral("empty"));
        QCOMPARE(loans.nextDue(id)->number, 3);
        QCOMPARE(loans.dueBy(QDate(2026, 3, 31)).size(), 0);
        QCOMPARE(loans.pay(rows[0].id, QDate(), std::nullopt, false).error, QStringLiteral("Вноската е без сума."));
        const IdResult paid = loans.pay(rows[2].id, QDate(), std::nullopt, true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(loans.outstanding(id).cents, 0);
    }

    // A reversed or deleted principal document leaves room for a new one.
    void drawsDownAgainAfterReversal()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        Loan lease = company.loan(100000, 0, 2);
        lease.kind = QStringLiteral("lease");
        QCOMPARE(loans.drawdown(company.saved(lease), QDate(), false).error,
                 QStringLiteral("Задължението по лизинг възниква с документа за актива, не с постъпление на пари."));
        Loan deposit = company.loan(200000, 3000000, 2);
        deposit.kind = QStringLiteral("deposit");
        deposit.principalAccount = QStringLiteral("272");
        deposit.interestAccount = QStringLiteral("722");
        const qint64 id = company.saved(deposit);
        const IdResult first = loans.drawdown(id, QDate(2026, 1, 16), true);
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {first.id}).toString(),
                 QStringLiteral("БИ"));
        QCOMPARE(company.balance(QStringLiteral("272")), 200000);
        QCOMPARE(loans.drawdown(id, QDate(), true).error, QStringLiteral("Вече има документ за главницата."));
        QVERIFY(loans.hasLivePrincipalDocument(*loans.load(id)));
        QVERIFY(company.service().storno(first.id, QDate(2026, 1, 20)).ok());
        QVERIFY(!loans.hasLivePrincipalDocument(*loans.load(id)));
        const IdResult again = loans.drawdown(id, QDate(2026, 1, 21), false);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(loans.load(id)->drawdownDocId, again.id);
    }

    void forecastTakesAReversedInstalmentAsDue()
    {
        // 12 000,00 at 6 % in twelve annuities of 1 032,80 from 04.05.2026;
        // the first, paid on 29.05, is reversed on 30.05: on 01.06 the bank
        // holds the 12 000,00 drawn and the instalment of 04.06 is due again.
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.drawnLoan(QStringLiteral("taken"), QDate(2026, 5, 4));
        const QList<LoanInstalment> rows = loans.schedule(id);
        QCOMPARE(rows.at(0).principal + rows.at(0).interest, Money{103280});
        const IdResult paid = loans.pay(rows.at(0).id, QDate(2026, 5, 29), std::nullopt, true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(ForecastService(*company.db).cash(QDate(2026, 6, 1), 8).weeks.at(0).loans.cents, 0);
        QVERIFY(company.service().storno(paid.id, QDate(2026, 5, 30)).ok());
        const CashForecast f = ForecastService(*company.db).cash(QDate(2026, 6, 1), 8);
        QCOMPARE(f.cash.cents, 1200000);
        QCOMPARE(f.weeks.at(0).loans.cents, 103280);
        QCOMPARE(f.weeks.at(0).balance.cents, 1200000 - 103280);
        QCOMPARE(f.weeks.last().balance.cents, 1200000 - 2 * 103280); // 04.06 and 04.07
    }

    void termsFreezeWithTheFirstPayment()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(600000, 6000000, 6));
        Loan changed = *loans.load(id);
        changed.instalments = 3;
        QVERIFY(loans.save(changed).ok());
        QCOMPARE(company.count(QStringLiteral("loan_schedule")), 3);
        QVERIFY(loans.pay(loans.schedule(id)[0].id, QDate(), std::nullopt, true).ok());
        changed = *loans.load(id);
        changed.name = QStringLiteral("Нов  надпис");
        QVERIFY(loans.save(changed).ok());
        QCOMPARE(loans.schedule(id)[0].state, QStringLiteral("paid"));
        changed.rate = Decimal{7000000};
        QCOMPARE(loans.save(changed).error,
                 QStringLiteral("Вече има платени вноски: главницата, срокът и начинът не се променят. Нова лихва се "
                                "задава от „Нова лихва“."));
    }

    void cashDeskGivesCashOrders()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        Loan l = company.loan(100000, 0, 1);
        l.cashAccountId = company.db->scalar(QStringLiteral("SELECT id FROM cash_accounts WHERE kind = 'cash' LIMIT 1")).toLongLong();
        QVERIFY(l.cashAccountId > 0);
        const qint64 id = company.saved(l);
        const IdResult draw = loans.drawdown(id, QDate(), false);
        QVERIFY2(draw.ok(), qPrintable(draw.error));
        const IdResult paid = loans.pay(loans.schedule(id)[0].id, QDate(), std::nullopt, false);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {draw.id}).toString(),
                 QStringLiteral("ПКО"));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {paid.id}).toString(),
                 QStringLiteral("РКО"));
    }
};

} // namespace

BRINMARK_TEST(TestLoanService)
#include "tst_loan_service.moc"

// The monthly payroll: the calculation against hand-computed amounts, the
// payroll document and its posting, the salary file, the leave provision and
// the pay due at termination.
#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "PeerTools.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/bank/BankService.h"
#include "services/bank/BankStatement.h"
#include "services/bank/CashAccountService.h"
#include "services/bank/SalaryFile.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/common/LegalParams.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString runIban = QStringLiteral("BG80BNBG96611020345678");

class TstPayrollRun : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    qint64 hire(const QString &name, qint64 cents, const QString &kind = QStringLiteral("labour"),
                const QDate &hired = QDate(2026, 1, 5), const QDate &left = QDate())
    {
        Employee e;
        e.name = name;
        e.hiredOn = hired;
        e.leftOn = left;
        e.salary = Money{cents};
        e.contractKind = kind;
        e.iban = runIban;
        const IdResult saved = PayrollService(*db, chief).saveEmployee(e);
        if (!saved.ok())
            qFatal("cannot hire: %s", qPrintable(saved.error));
        if (kind != QLatin1String("labour")) {
            EmployeeFile file;
            file.contractKind = kind;
            HrService(*db, chief).setFile(saved.id, file);
        }
        return saved.id;
    }

    PayrollLine lineOf(const Payroll &payroll, qint64 employee)
    {
        for (const PayrollLine &l : payroll.lines) {
            if (l.employeeId == employee)
                return l;
        }
        return PayrollLine{};
    }

    void addDeduction(qint64 employee, int year, int month, qint64 cents)
    {
        db->exec(QStringLiteral("INSERT OR IGNORE INTO pay_elements (code, name, kind, calc, account) "
                                "VALUES ('ЗАПОР', 'Запор', 'deduction', 'fixed', '4229')"));
        db->exec(QStringLiteral("INSERT INTO pay_entries (employee_id, year, month, element_code, amount_cents) "
                                "VALUES (?, ?, ?, 'ЗАПОР', ?)"),
                 {employee, year, month, cents});
    }

    qint64 prepareAndPost(int year, int month)
    {
        const IdResult prepared = PayrollService(*db, chief).prepare(year, month);
        if (!prepared.ok())
            qFatal("cannot prepare: %s", qPrintable(prepared.error));
        DocumentService docs(*db, chief, PostingAccounts::standard());
        const IdResult posted = docs.post(prepared.id);
        if (!posted.ok())
            qFatal("cannot post: %s", qPrintable(posted.error));
        return prepared.id;
    }

    // The credit balance of an account over the entries of one document.
    qint64 creditBalance(qint64 document, const QString &account)
    {
        return db
            ->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN credit_code = ? THEN amount_cents ELSE 0 END) - "
                                    "SUM(CASE WHEN debit_code = ? THEN amount_cents ELSE 0 END), 0) FROM ledger_lines "
                                    "WHERE document_id = ?"),
                     {account, account, document})
            .toLongLong();
    }

    // A posted bank document paying a person on 421.
    IdResult payOn421(qint64 employee, const QDate &date, Money amount, const QString &basis)
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("БИ");
        in.date = date;
        in.basis = basis;
        EntryLine line;
        line.debit = QStringLiteral("421");
        line.credit = QStringLiteral("503");
        line.amount = amount;
        line.employeeId = employee;
        return DocumentService(*db, chief, PostingAccounts::standard()).saveLines(in, {line}, true);
    }

    void useBankAccount()
    {
        if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM cash_accounts WHERE kind = 'bank'")).toInt() == 0)
            db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, iban, is_default) "
                                    "VALUES ('bank', 'Разплащателна', '503', ?, 1)"),
                     {runIban});
        else
            db->exec(QStringLiteral("UPDATE cash_accounts SET iban = ? WHERE kind = 'bank'"), {runIban});
    }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        if (!db->scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = '4229')")).toBool())
            db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) SELECT '4229', 'Удръжки', kind FROM accounts "
                                    "WHERE code = '421'"));
    }

    // Hand-computed for March 2026, third category of labour, accident rate 0,9 %.
    void amounts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("salary");
        QTest::addColumn<bool>("insuredElsewhere");
        QTest::addColumn<qint64>("insurable");
        QTest::addColumn<qint64>("employee");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<qint64>("net");
        QTest::addColumn<qint64>("employer");
        QTest::newRow("salary 2000") << "labour" << 200000LL << false << 200000LL << 27560LL << 17244LL << 155196LL << 38840LL;
        QTest::newRow("salary above the maximum")
            << "labour" << 300000LL << false << 211164LL << 29098LL << 27090LL << 243812LL << 41008LL;
        QTest::newRow("civil fee below the minimum wage")
            << "civil" << 50000LL << false << 0LL << 0LL << 3750LL << 46250LL << 0LL;
        // 1 000,00 less 25 % is 750,00, above 620,20: 11,98 % and 15,82 % on it.
        QTest::newRow("civil fee above the minimum wage")
            << "civil" << 100000LL << false << 75000LL << 8985LL << 6602LL << 84413LL << 11865LL;
        QTest::newRow("civil fee of one insured elsewhere")
            << "civil" << 50000LL << true << 37500LL << 4493LL << 3301LL << 42206LL << 5933LL;
    }

    void amounts()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, salary);
        QFETCH(bool, insuredElsewhere);
        const qint64 id = hire(QStringLiteral("Иван Петров"), salary, kind);
        if (insuredElsewhere)
            QVERIFY(HrService(*db, chief).setInsuredElsewhere(id, true).ok());
        const Payroll p = PayrollService(*db, chief).calculate(2026, 3);
        QCOMPARE(p.lines.size(), 1);
        const PayrollLine l = p.lines.first();
        QTEST(l.insurable.cents, "insurable");
        QTEST(l.employee.cents, "employee");
        QTEST(l.tax.cents, "tax");
        QTEST(l.net.cents, "net");
        QTEST(l.employer.cents, "employer");
        QCOMPARE(l.gross.cents, salary);
    }

    // 1 500,00 raised to 2 000,00 by an agreement: April 2026 has 20
    // working days, 7 before the 10th and 13 from it (10 and 13 April are
    // holidays), and each part is paid at the salary then agreed.
    void raiseWithinTheMonth_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<qint64>("gross");
        QTest::addColumn<qint64>("employee");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<qint64>("net");
        QTest::addColumn<qint64>("employer");
        QTest::addColumn<qint64>("mayLeave"); // five days in May at April's day
        // 1 500,00 × 7/20 + 2 000,00 × 13/20 = 1 825,00; 91,25 a day.
        QTest::newRow("from the 10th") << QDate(2026, 4, 10) << 182500LL << 25149LL << 15735LL << 141616LL << 35442LL << 45625LL;
        QTest::newRow("from the 1st") << QDate(2026, 4, 1) << 200000LL << 27560LL << 17244LL << 155196LL << 38840LL << 50000LL;
        // A cut leaves the days before it at the old salary: 2 000,00 × 7/20
        // + 1 500,00 × 13/20 = 1 675,00.
        QTest::newRow("a cut from the 10th") << QDate(2026, 4, 10) << 167500LL << 23082LL << 14442LL << 129976LL << 32529LL
                                             << 41875LL;
    }

    void raiseWithinTheMonth()
    {
        QFETCH(QDate, from);
        const bool cut = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("a cut"));
        const qint64 id = hire(QStringLiteral("Иван Петров"), cut ? 200000 : 150000);
        HrService hr(*db, chief);
        Agreement raise;
        raise.employeeId = id;
        raise.changeDate = from;
        raise.salary = Money{cut ? 150000 : 200000};
        const IdResult agreed = hr.addAgreement(raise);
        QVERIFY2(agreed.ok(), qPrintable(agreed.error));
        const PayrollLine april = lineOf(PayrollService(*db, chief).calculate(2026, 4), id);
        QTEST(april.gross.cents, "gross");
        QTEST(april.employee.cents, "employee");
        QTEST(april.tax.cents, "tax");
        QTEST(april.net.cents, "net");
        QTEST(april.employer.cents, "employer");

        prepareAndPost(2026, 4);
        Absence leave;
        leave.employeeId = id;
        leave.kind = QStringLiteral("paid_leave");
        leave.from = QDate(2026, 5, 11);
        leave.to = QDate(2026, 5, 15);
        QVERIFY(hr.addAbsence(leave).ok());
        QTEST(lineOf(PayrollService(*db, chief).calculate(2026, 5), id).leave.cents, "mayLeave");
    }

    // Ten years of service credited in the personnel file, on 2 000,00 in
    // April 2026: at least 0,6 % a year whether or not the company entered
    // a rate (НСОРЗ, art. 12), more when it agreed more.
    void seniorityPay_data()
    {
        QTest::addColumn<QString>("rate"); // entered by the company, or none
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("seniority");
        QTest::newRow("nothing entered") << "" << "" << 12000LL;
        QTest::newRow("1,0 entered") << "1.0" << "" << 20000LL;
        QTest::newRow("0,5 refused")
            << "0.5"
            << "Допълнителното възнаграждение за трудов стаж е не по-малко от 0,6 % от основната заплата за всяка година "
               "(НСОРЗ, чл. 12, ал. 1)."
            << 12000LL;
    }

    void seniorityPay()
    {
        QFETCH(QString, rate);
        QFETCH(QString, error);
        QFETCH(qint64, seniority);
        const qint64 id = hire(QStringLiteral("Иван Петров"), 200000);
        EmployeeFile file;
        file.seniority = Decimal{10 * Decimal::scale};
        QVERIFY(HrService(*db, chief).setFile(id, file).ok());
        if (!rate.isEmpty())
            QCOMPARE(LegalParamService(*db, chief).set(QStringLiteral("payroll.seniority_rate"), QDate(2026, 1, 1), rate, QString()).error,
                     error);
        const PayrollLine april = lineOf(PayrollService(*db, chief).calculate(2026, 4), id);
        QCOMPARE(april.seniority.cents, seniority);
        QCOMPARE(april.gross.cents, 200000 + seniority);
    }

    // 2 000,00 from 05.01.2026 with 7 years 6 months of earlier service:
    // 7 years 11 months 25 days at the end of June, 8 years 0 months 26
    // days at the end of July, which pays 8 x 0,6 % = 96,00: July's gross
    // 2 096,00, contributions 288,83, tax 180,72, net 1 626,45. Days
    // entered with the earlier service add to the days here, thirty to the
    // month.
    void seniorityCountsMonthsAndDays_data()
    {
        QTest::addColumn<int>("years");
        QTest::addColumn<int>("months");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("month");
        QTest::addColumn<qint64>("seniority");
        QTest::addColumn<qint64>("net");
        QTest::newRow("June") << 7 << 6 << 0 << 6 << 8400LL << 161714LL;
        QTest::newRow("July") << 7 << 6 << 0 << 7 << 9600LL << 162645LL;
        QTest::newRow("five days more, June") << 7 << 6 << 5 << 6 << 9600LL << 162645LL;
    }

    void seniorityCountsMonthsAndDays()
    {
        QFETCH(int, years);
        QFETCH(int, months);
        QFETCH(int, days);
        QFETCH(int, month);
        const qint64 id = hire(QStringLiteral("Иван Петров"), 200000);
        EmployeeFile file;
        file.seniority = ServiceLength{years, months, days}.toYears();
        QVERIFY(HrService(*db, chief).setFile(id, file).ok());
        const PayrollLine line = lineOf(PayrollService(*db, chief).calculate(2026, month), id);
        QTEST(line.seniority.cents, "seniority");
        QCOMPARE(line.gross.cents, 200000 + line.seniority.cents);
        QTEST(line.net.cents, "net");
        if (month == 7 && days == 0) {
            QCOMPARE(line.employee.cents, 28883);
            QCOMPARE(line.tax.cents, 18072);
            QCOMPARE(line.employer.cents, 40704);
        }
        // A length stored as 7,5 years reads as 7 years and 6 months.
        const ServiceLength stored = ServiceLength::ofYears(Decimal{7500000});
        QCOMPARE(stored.years * 100 + stored.months * 10 + stored.days, 760);
    }

    // 2 000,00: a sick note from Wednesday 30.09.2026; September (20
    // working days, 19 worked) is posted with its employer's day at 70 % of
    // 1 900,00 / 19 = 100,00. October's day of the same incapacity is paid
    // at September's average too, 70,00, not at October's 90,91: gross
    // 1 363,64 + 70,00 = 1 433,64; contributions on the pay for the 15 days
    // worked, 1 363,64 x 13,78 % = 187,91; tax 124,57; net 1 121,16.
    void sickDayOfASpellBegunInThePreviousMonth_data()
    {
        QTest::addColumn<QList<QDate>>("notes"); // from, to, from, to...
        QTest::newRow("continuation notes") << QList<QDate>{QDate(2026, 9, 30), QDate(2026, 9, 30), QDate(2026, 10, 1),
                                                            QDate(2026, 10, 5), QDate(2026, 10, 6), QDate(2026, 10, 9)};
        QTest::newRow("a single note") << QList<QDate>{QDate(2026, 9, 30), QDate(2026, 10, 9)};
    }

    void sickDayOfASpellBegunInThePreviousMonth()
    {
        QFETCH(QList<QDate>, notes);
        const qint64 id = hire(QStringLiteral("Иван Петров"), 200000);
        HrService hr(*db, chief);
        const auto addNote = [&](const QDate &from, const QDate &to) {
            Absence sick;
            sick.employeeId = id;
            sick.kind = QStringLiteral("sick");
            sick.from = from;
            sick.to = to;
            const IdResult added = hr.addAbsence(sick);
            QVERIFY2(added.ok(), qPrintable(added.error));
        };
        addNote(notes.at(0), notes.at(1));
        prepareAndPost(2026, 9);
        const PayrollLine september = lineOf(PayrollService(*db, chief).payroll(2026, 9), id);
        QCOMPARE(september.employerSickDays, 1);
        QCOMPARE(september.sick.cents, 7000);
        for (qsizetype i = 2; i + 1 < notes.size(); i += 2)
            addNote(notes.at(i), notes.at(i + 1));
        const PayrollLine october = lineOf(PayrollService(*db, chief).calculate(2026, 10), id);
        QCOMPARE(october.employerSickDays, 1);
        QCOMPARE(october.sick.cents, 7000);
        QCOMPARE(october.gross.cents, 143364);
        QCOMPARE(october.insurable.cents, 136364);
        QCOMPARE(october.employee.cents, 18791);
        QCOMPARE(october.tax.cents, 12457);
        QCOMPARE(october.net.cents, 112116);
    }

    // A May of 18 working days on 1 800,00: 13 worked and a sick note of 5
    // days, 2 of them the employer's at 70 % of 100,00. The 140,00 is a
    // benefit for incapacity: taxed, but insured is only the 1 300,00 for
    // the days worked. Contributions 179,14, tax 126,09, net 1 134,77,
    // employer 252,46; Declaration 1 states 1 300,00 insured.
    void employerSickDaysAreTaxedNotInsured()
    {
        const qint64 id = hire(QStringLiteral("Иван Петров"), 180000);
        db->exec(QStringLiteral("UPDATE employees SET seniority_micros = 250000 WHERE id = ?"), {id}); // six months insured by May
        Absence sick;
        sick.employeeId = id;
        sick.kind = QStringLiteral("sick");
        sick.from = QDate(2026, 5, 11);
        sick.to = QDate(2026, 5, 15);
        QVERIFY(HrService(*db, chief).addAbsence(sick).ok());
        const PayrollLine may = lineOf(PayrollService(*db, chief).calculate(2026, 5), id);
        QCOMPARE(may.workingDays, 18);
        QCOMPARE(may.workedDays, 13);
        QCOMPARE(may.base.cents, 130000);
        QCOMPARE(may.sick.cents, 14000);
        QCOMPARE(may.gross.cents, 144000);
        QCOMPARE(may.insurable.cents, 130000);
        QCOMPARE(may.employee.cents, 17914);
        QCOMPARE(may.tax.cents, 12609);
        QCOMPARE(may.net.cents, 113477);
        QCOMPARE(may.employer.cents, 25246 + may.healthExtra.cents);
    }

    // 2 000,00 with 2 years 11 months of earlier service. A year completes
    // at the end of its last day and counts from the next: joining on
    // 01.06 completes the third year with June's last day, so June pays
    // 2 x 0,6 % = 24,00 (net 1 570,58) and July 3 x 0,6 % = 36,00 (net
    // 1 579,90). Service ends with the day a person leaves: joining on
    // 01.05 and leaving on 29.05, after all of May's 18 working days, the
    // third year never completes here, and May pays 24,00 too.
    void seniorityYearCountsFromTheNextDay_data()
    {
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QDate>("left");
        QTest::addColumn<int>("month");
        QTest::addColumn<qint64>("seniority");
        QTest::addColumn<qint64>("net");
        QTest::newRow("June from 01.06") << QDate(2026, 6, 1) << QDate() << 6 << 2400LL << 157058LL;
        QTest::newRow("July after it") << QDate(2026, 6, 1) << QDate() << 7 << 3600LL << 157990LL;
        QTest::newRow("leaving on 29.05") << QDate(2026, 5, 1) << QDate(2026, 5, 29) << 5 << 2400LL << 157058LL;
    }

    void seniorityYearCountsFromTheNextDay()
    {
        QFETCH(QDate, hired);
        QFETCH(QDate, left);
        QFETCH(int, month);
        const qint64 id = hire(QStringLiteral("Иван Петров"), 200000, QStringLiteral("labour"), hired, left);
        EmployeeFile file;
        file.seniority = ServiceLength{2, 11, 0}.toYears();
        QVERIFY(HrService(*db, chief).setFile(id, file).ok());
        const PayrollLine line = lineOf(PayrollService(*db, chief).calculate(2026, month), id);
        QCOMPARE(line.base.cents, 200000);
        QTEST(line.seniority.cents, "seniority");
        QCOMPARE(line.gross.cents, 200000 + line.seniority.cents);
        QTEST(line.net.cents, "net");
    }

    // The bonus is for service already acquired: a year completed on a
    // month's last day counts from the next month. Hired 01.01.2026 on
    // 1 500,00: the year completes with 31.12 itself, so December pays no
    // seniority: gross 1 500,00, contributions 206,70, tax 129,33,
    // net 1 163,97. Hired 01.03.2025 on 1 000,00: the year completes with
    // 28.02.2026, February pays nothing and March 1 × 0,6 % = 6,00.
    void seniorityYearCompletedOnAMonthsLastDay_data()
    {
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<qint64>("salary");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<qint64>("seniority");
        QTest::addColumn<qint64>("net");
        QTest::newRow("December of the first year") << QDate(2026, 1, 1) << 150000LL << 2026 << 12 << 0LL << 116397LL;
        QTest::newRow("February, the year's last month") << QDate(2025, 3, 1) << 100000LL << 2026 << 2 << 0LL << 77598LL;
        // 1 006,00: contributions 138,63, tax 86,74, net 780,63.
        QTest::newRow("March after it") << QDate(2025, 3, 1) << 100000LL << 2026 << 3 << 600LL << 78063LL;
    }

    void seniorityYearCompletedOnAMonthsLastDay()
    {
        QFETCH(QDate, hired);
        QFETCH(qint64, salary);
        QFETCH(int, year);
        QFETCH(int, month);
        const qint64 id = hire(QStringLiteral("Иван Петров"), salary, QStringLiteral("labour"), hired);
        const PayrollLine line = lineOf(PayrollService(*db, chief).calculate(year, month), id);
        QTEST(line.seniority.cents, "seniority");
        QCOMPARE(line.gross.cents, salary + line.seniority.cents);
        QTEST(line.net.cents, "net");
        // The lengths themselves: 11 months 30 days and 27 days more are no
        // year; 31 days make a month.
        QCOMPARE((ServiceLength{0, 11, 30}.plus(ServiceLength{})).years, 0);
        QCOMPARE((ServiceLength{0, 11, 27}.plus(ServiceLength{})).years, 0);
        const ServiceLength carried = ServiceLength{7, 6, 5}.plus(ServiceLength{0, 5, 26});
        QCOMPARE(carried.years * 10000 + carried.months * 100 + carried.days, 80001);
    }

    // Leave in May after an April of 1 800,00 with or without a one-off
    // bonus of 500,00: the bonus is not of a permanent nature, so the day
    // stays 1 800,00 / 20 = 90,00 (НСОРЗ, art. 17, para. 1) and the five
    // days 450,00. May: 13 of 18 days worked, 1 300,00.
    void leaveAfterABonusMonth_data()
    {
        QTest::addColumn<qint64>("bonus");
        QTest::newRow("a bonus in April") << 50000LL;
        QTest::newRow("no bonus") << 0LL;
    }

    void leaveAfterABonusMonth()
    {
        QFETCH(qint64, bonus);
        const qint64 id = hire(QStringLiteral("Иван Петров"), 180000);
        HrService hr(*db, chief);
        if (bonus > 0) {
            PayEntry entry;
            entry.employeeId = id;
            entry.year = 2026;
            entry.month = 4;
            entry.elementCode = QStringLiteral("БОНУС");
            entry.amount = Money{bonus};
            QVERIFY(hr.addEntry(entry).ok());
        }
        prepareAndPost(2026, 4);
        Absence leave;
        leave.employeeId = id;
        leave.kind = QStringLiteral("paid_leave");
        leave.from = QDate(2026, 5, 11);
        leave.to = QDate(2026, 5, 15);
        QVERIFY(hr.addAbsence(leave).ok());
        const PayrollLine may = lineOf(PayrollService(*db, chief).calculate(2026, 5), id);
        QCOMPARE(may.leave.cents, 45000);
        QCOMPARE(may.gross.cents, 175000);
        QCOMPARE(may.employee.cents, 24115);
        QCOMPARE(may.tax.cents, 15089);
        QCOMPARE(may.net.cents, 135796);
        QCOMPARE(may.employer.cents, 33985);

        // An element marked of a permanent nature counts in the day.
        for (PayElement element : hr.elements(false)) {
            if (element.code == QStringLiteral("БОНУС")) {
                QVERIFY(!element.permanent);
                element.permanent = true;
                QVERIFY(hr.saveElement(element).ok());
            } else if (element.calc == QLatin1String("overtime")) {
                QVERIFY(element.permanent);
            }
        }
    }

    // Five sick working days at 2 200,00 in June 2026 (22 working days).
    void sickDaysPaidByTheEmployer()
    {
        const qint64 id = hire(QStringLiteral("Мария Колева"), 220000);
        db->exec(QStringLiteral("UPDATE employees SET seniority_micros = 250000 WHERE id = ?"), {id}); // six months insured by June
        Absence a;
        a.employeeId = id;
        a.kind = QStringLiteral("sick");
        a.from = QDate(2026, 6, 8);
        a.to = QDate(2026, 6, 12);
        QVERIFY(HrService(*db, chief).addAbsence(a).ok());
        const PayrollLine l = PayrollService(*db, chief).calculate(2026, 6).lines.value(0);
        QCOMPARE(l.workingDays, 22);
        QCOMPARE(l.sickDays, 5);
        QCOMPARE(l.employerSickDays, 2);
        QCOMPARE(l.benefitDays, 3);
        QCOMPARE(l.workedDays, 17);
        QCOMPARE(l.base.cents, 170000);
        QCOMPARE(l.sick.cents, 14000);
        QCOMPARE(l.gross.cents, 184000);
        // The days the employer pays are part of the gross and taxed, but
        // they are a benefit for incapacity: the insurable income is the pay
        // for the days worked.
        QCOMPARE(l.insurable.cents, 170000);
        QCOMPARE(l.employee.cents, 23426); // 13,78 % of 1 700,00
        QCOMPARE(l.tax.cents, 16057);      // 10 % of 1 840,00 - 234,26
    }

    void monthsOutsideEmployment()
    {
        hire(QStringLiteral("Напуснал"), 200000, QStringLiteral("labour"), QDate(2025, 1, 6), QDate(2026, 2, 28));
        hire(QStringLiteral("Нов"), 200000, QStringLiteral("labour"), QDate(2026, 4, 1));
        const qint64 first = hire(QStringLiteral("Последен ден"), 210000, QStringLiteral("labour"), QDate(2025, 1, 6),
                                  QDate(2026, 3, 2));
        const Payroll p = PayrollService(*db, chief).calculate(2026, 3);
        QCOMPARE(p.lines.size(), 1);
        QCOMPARE(p.lines.first().employeeId, first);
        QCOMPARE(p.lines.first().workedDays, 1);
        QCOMPARE(p.lines.first().base.cents, 10000); // 2 100,00 × 1 / 21
        QCOMPARE(PayrollService(*db, chief).calculate(2026, 4).lines.size(), 1);
    }

    // The ВЗ leaves exactly the net pay on 421, also when a person outside
    // the month's payroll has a deduction entered for it.
    void postedPayrollLeavesNetPayOn421()
    {
        try {
        const qint64 a = hire(QStringLiteral("Иван Петров"), 200000);
        hire(QStringLiteral("Петя Илиева"), 300000);
        const qint64 gone =
            hire(QStringLiteral("Напуснал"), 150000, QStringLiteral("labour"), QDate(2025, 1, 6), QDate(2026, 1, 31));
        addDeduction(a, 2026, 3, 5000);
        addDeduction(gone, 2026, 3, 7000);
        const qint64 doc = prepareAndPost(2026, 3);
        const Payroll p = PayrollService(*db, chief).payroll(2026, 3);
        QVERIFY(p.posted);
        QCOMPARE(p.documentId, doc);
        QCOMPARE(p.total().net.cents, 155196 - 5000 + 243812);
        QCOMPARE(creditBalance(doc, QStringLiteral("421")), p.total().net.cents);
        QCOMPARE(creditBalance(doc, QStringLiteral("4229")), 5000);
        QCOMPARE(creditBalance(doc, QStringLiteral("454")), 17244 + 27090);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM payroll_lines WHERE document_id = ?"), {doc}).toInt(), 2);
        } catch (const DbError &e) { QFAIL(qPrintable(e.message)); }
    }

    // Each person's 421 holds that person's net pay, and the bank's
    // transfers to their IBANs settle each of them there: 421 by employee is
    // what each is still owed.
    void payrollAndItsPaymentSettleEachEmployeeOn421()
    {
        const qint64 first = hire(QStringLiteral("Петър Иванов Петров"), 200000);
        const qint64 second = hire(QStringLiteral("Мария Георгиева"), 160000);
        addDeduction(first, 2026, 3, 5000);
        db->exec(QStringLiteral("UPDATE persons SET iban = ? WHERE id = (SELECT person_id FROM employees WHERE id = ?)"), {QStringLiteral("BG72UNCR70001522734456"), first});
        db->exec(QStringLiteral("UPDATE persons SET iban = ? WHERE id = (SELECT person_id FROM employees WHERE id = ?)"), {QStringLiteral("BG18RZBB91550123456789"), second});
        useBankAccount();
        const qint64 doc = prepareAndPost(2026, 3);
        const Payroll march = PayrollService(*db, chief).payroll(2026, 3);
        const auto owed = [&](qint64 employee) {
            return db
                ->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN credit_code = '421' THEN amount_cents ELSE 0 END) - "
                                        "SUM(CASE WHEN debit_code = '421' THEN amount_cents ELSE 0 END), 0) FROM ledger_lines "
                                        "WHERE employee_id = ?"),
                         {employee})
                .toLongLong();
        };
        // 1 551,96 less a deduction of 50,00; the second is paid her net.
        QCOMPARE(owed(first), 150196);
        QCOMPARE(owed(second), lineOf(march, second).net.cents);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_lines WHERE document_id = ? AND employee_id IS NULL "
                                           "AND (debit_code = '421' OR credit_code = '421')"),
                            {doc})
                     .toInt(),
                 0);

        // The second one's pay was entered by hand before the statement
        // came: the statement's transfer to her is tied to it, not booked again.
        const IdResult hand = payOn421(second, QDate(2026, 4, 9), lineOf(march, second).net, QStringLiteral("Заплата за м. 03.2026"));
        QVERIFY2(hand.ok(), qPrintable(hand.error));
        BankStatement statement;
        statement.iban = runIban;
        statement.reference = QStringLiteral("ЗАПЛАТИ-04");
        statement.date = QDate(2026, 4, 10);
        for (const auto &[iban, amount] : {std::pair{QStringLiteral("BG72UNCR70001522734456"), Money{150196}},
                                           std::pair{QStringLiteral("BG18RZBB91550123456789"), lineOf(march, second).net}}) {
            BankStatementLine line;
            line.credit = false;
            line.amount = amount;
            line.date = statement.date;
            line.iban = iban;
            line.details = QStringLiteral("Заплата за м. 03.2026");
            statement.lines.append(line);
        }
        const std::optional<CashAccount> bank = CashAccountService(*db, chief).defaultOf(QStringLiteral("bank"));
        QVERIFY(bank);
        const IdResult imported = BankService(*db, chief).importParsed(statement, *bank, QStringLiteral("salaries.xml"),
                                                                       QStringLiteral("salaries.xml"));
        QVERIFY2(imported.ok(), qPrintable(imported.error));
        const IdResult posted = DocumentService(*db, chief, PostingAccounts::standard()).post(imported.id);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
        QCOMPARE(owed(first), 0);
        QCOMPARE(owed(second), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(debit_code || '/' || credit_code || ' ' || amount_cents) "
                                           "FROM ledger_lines WHERE document_id = ?"),
                            {imported.id})
                     .toString(),
                 QStringLiteral("421/503 150196"));
    }

    // The advance of 500,00 and the salaries come from the bank's
    // statements: the advance on 15.03 is booked on the first person's 421,
    // the salary file pays 1 051,96 and 1 241,57 (1 600,00 less 220,48 and
    // 137,95), and the statement of 10.04 paying them leaves both at 0.
    void advanceAndSalariesFromTheStatements()
    {
        const qint64 first = hire(QStringLiteral("Петър Иванов Петров"), 200000);
        const qint64 second = hire(QStringLiteral("Мария Георгиева"), 160000);
        const QString firstIban = QStringLiteral("BG72UNCR70001522734456");
        const QString secondIban = QStringLiteral("BG18RZBB91550123456789");
        db->exec(QStringLiteral("UPDATE persons SET iban = ? WHERE id = (SELECT person_id FROM employees WHERE id = ?)"), {firstIban, first});
        db->exec(QStringLiteral("UPDATE persons SET iban = ? WHERE id = (SELECT person_id FROM employees WHERE id = ?)"), {secondIban, second});
        useBankAccount();
        const std::optional<CashAccount> bank = CashAccountService(*db, chief).defaultOf(QStringLiteral("bank"));
        QVERIFY(bank);
        const auto book = [&](const QString &reference, const QDate &date, const QList<std::pair<QString, Money>> &transfers,
                              const QString &text) {
            BankStatement statement;
            statement.iban = runIban;
            statement.reference = reference;
            statement.date = date;
            for (const auto &[iban, amount] : transfers) {
                BankStatementLine line;
                line.credit = false;
                line.amount = amount;
                line.date = date;
                line.iban = iban;
                line.details = text;
                statement.lines.append(line);
            }
            const IdResult imported = BankService(*db, chief).importParsed(statement, *bank, reference, reference);
            QVERIFY2(imported.ok(), qPrintable(imported.error));
            const IdResult posted = DocumentService(*db, chief, PostingAccounts::standard()).post(imported.id);
            QVERIFY2(posted.ok(), qPrintable(posted.error));
        };
        const auto owed = [&](qint64 employee) {
            return db
                ->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN credit_code = '421' THEN amount_cents ELSE 0 END) - "
                                        "SUM(CASE WHEN debit_code = '421' THEN amount_cents ELSE 0 END), 0) FROM ledger_lines "
                                        "WHERE employee_id = ?"),
                         {employee})
                .toLongLong();
        };
        book(QStringLiteral("АВАНС-03"), QDate(2026, 3, 15), {{firstIban, Money{50000}}}, QStringLiteral("Аванс заплата 03.2026"));
        QCOMPARE(owed(first), -50000);
        prepareAndPost(2026, 3);
        QCOMPARE(owed(first), 105196);
        QCOMPARE(owed(second), 124157);
        const SalaryFilePlan plan = SalaryFileService(*db, chief).plan(2026, 3);
        QList<std::pair<QString, Money>> transfers;
        QStringList amounts;
        for (const SepaPayment &p : plan.payments) {
            transfers.append({p.creditorIban, p.amount});
            amounts << QString::number(p.amount.cents);
        }
        QCOMPARE(amounts, (QStringList{"105196", "124157"}));
        book(QStringLiteral("ЗАПЛАТИ-04"), QDate(2026, 4, 10), transfers, QStringLiteral("Заплата за м. 03.2026"));
        QCOMPARE(owed(first), 0);
        QCOMPARE(owed(second), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_lines WHERE (debit_code = '421' OR credit_code = '421') "
                                           "AND employee_id IS NULL")).toInt(),
                 0);
    }

    void prepareReplacesTheDraftAndRefusesAPostedMonth()
    {
        hire(QStringLiteral("Иван Петров"), 200000);
        PayrollService service(*db, chief);
        const IdResult first = service.prepare(2026, 3);
        QVERIFY2(first.ok(), qPrintable(first.error));
        const IdResult second = service.prepare(2026, 3);
        QVERIFY(second.ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE type_code = 'ВЗ'")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM payroll_lines")).toInt(), 1);
        QVERIFY(DocumentService(*db, chief, PostingAccounts::standard()).post(second.id).ok());
        QCOMPARE(service.prepare(2026, 3).error,
                 QStringLiteral("Ведомостта за 03.2026 е осчетоводена. Сторнирайте я, за да я изчислите отново."));
        // A month before the euro was accrued in leva, in the books of its
        // year; a parameter missing is named in words, never by its key.
        QCOMPARE(service.prepare(2025, 11).error,
                 QStringLiteral("Заплатите за 11.2025 се начисляват в лева, в книгите за 2025 г.: тук заплатите се изчисляват от "
                                "01.2026, в евро. Неизплатените към 01.01.2026 суми се въвеждат с началните салда, превалутирани по "
                                "1,95583."));
        db->exec(QStringLiteral("DELETE FROM legal_params WHERE key = 'payroll.income_tax'"));
        QCOMPARE(service.prepare(2026, 4).error, QStringLiteral("Липсва законов параметър „Данък върху доходите, %“ към 01.04.2026: "
                                                                "въведете го във „Файл › Настройки › Законови параметри“."));
        QVERIFY(!PayrollService(*db, nobody).prepare(2026, 4).ok());
    }

    // A posted month is what was filed: a later change of a rate, a salary
    // or a legal parameter leaves it as it was stored.
    void postedMonthIsReadAsStored()
    {
        const qint64 id = hire(QStringLiteral("Иван Петров"), 200000);
        prepareAndPost(2026, 3);
        QVERIFY(PayrollService(*db, chief).setTzpbRate(QStringLiteral("0.5")).ok());
        db->exec(QStringLiteral("UPDATE employees SET salary_cents = 250000 WHERE id = ?"), {id});
        db->exec(QStringLiteral("DELETE FROM legal_params WHERE key = 'payroll.income_tax'"));
        const Payroll p = PayrollService(*db, chief).payroll(2026, 3);
        QCOMPARE(p.employerRate.value, 19420000);
        QCOMPARE(p.tzpbRate.value, 900000);
        const PayrollLine l = lineOf(p, id);
        QCOMPARE(l.gross.cents, 200000);
        QCOMPARE(l.employer.cents, 38840);
        QCOMPARE(l.net.cents, 155196);
        QCOMPARE(l.workingDays, 21);
    }

    void salaryFile()
    {
        hire(QStringLiteral("Иван Петров"), 200000);
        hire(QStringLiteral("Петя Илиева"), 300000);
        const qint64 zero = hire(QStringLiteral("Стоян Запоров"), 100000);
        addDeduction(zero, 2026, 3, 90000);
        useBankAccount();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("salaries.xml"));
        SalaryFileService files(*db, chief);
        QCOMPARE(files.write(2026, 3, path).error, QStringLiteral("Първо осчетоводете ведомостта за 03.2026."));
        prepareAndPost(2026, 3);
        const SalaryFileResult written = files.write(2026, 3, path);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(written.transfers, 2);
        QCOMPARE(written.leftOut, QStringList{QStringLiteral("Стоян Запоров")});

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch sum = QRegularExpression(QStringLiteral("<CtrlSum>([0-9.]+)</CtrlSum>")).match(xml);
        QVERIFY(sum.hasMatch());
        QCOMPARE(sum.captured(1), QStringLiteral("3990.08")); // 1 551,96 + 2 438,12
        QVERIFY(xml.contains(QStringLiteral("TOLMO-SAL-032026-")));
        QVERIFY(!xml.contains(QStringLiteral("Стоян")));

        // A name of 69 letters and an emoji is 71 UTF-16 units: cut by
        // units, the file lost its tail; one with a control character is
        // carried with a blank and named.
        const QString longName = QString(69, QChar(0x0416)) + QString::fromUcs4(U"\U0001F600");
        db->exec(QStringLiteral("UPDATE persons SET name = ? WHERE name = 'Иван Петров'"), {longName});
        db->exec(QStringLiteral("UPDATE persons SET name = 'Петя' || char(1) || 'Илиева' WHERE name = 'Петя Илиева'"));
        const QString named = dir.filePath(QStringLiteral("named.xml"));
        const SalaryFileResult carried = files.write(2026, 3, named);
        QVERIFY2(carried.ok(), qPrintable(carried.error));
        QCOMPARE(carried.cleaned.size(), 1);
        QVERIFY2(carried.cleaned.first().endsWith(QStringLiteral(" към „Петя Илиева“")), qPrintable(carried.cleaned.first()));
        QFile namedFile(named);
        QVERIFY(namedFile.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(namedFile.readAll()).contains(QStringLiteral("<Nm>%1</Nm>").arg(longName)));
        db->exec(QStringLiteral("UPDATE persons SET name = 'Петя Илиева' WHERE name LIKE 'Петя%'"));

        // A name of control characters alone leaves the bank an empty name:
        // no file, and the employee is named by what is left of them.
        db->exec(QStringLiteral("UPDATE persons SET name = char(1) || char(2), egn = '8001010003' WHERE name = 'Петя Илиева'"));
        const QString nameless = dir.filePath(QStringLiteral("nameless.xml"));
        QCOMPARE(files.write(2026, 3, nameless).error,
                 QStringLiteral("Файлът за банката не е записан: липсва името на служителя с ЕГН 8001010003 (празно е или е "
                                "само от знаци, които файлът не допуска). Поправете го и опитайте отново."));
        QVERIFY(!QFile::exists(nameless));
        db->exec(QStringLiteral("UPDATE persons SET name = 'Петя Илиева' WHERE egn = '8001010003'"));

        db->exec(QStringLiteral("UPDATE persons SET iban = NULL WHERE name = 'Петя Илиева'"));
        QCOMPARE(files.write(2026, 3, dir.filePath(QStringLiteral("other.xml"))).error,
                 QStringLiteral("Липсва IBAN на: Петя Илиева."));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("other.xml"))));

        // The bank's schema, last: a clone of the project alone has none.
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QSKIP("xmllint is not installed");
        const QString schema = QStringLiteral("sepa/pain.001.001.03.xsd");
        if (validatorFile(schema).isEmpty())
            QSKIP(validatorMissing(schema).constData());
        for (const QString &written : {path, named}) {
            QProcess lint;
            lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), validatorFile(schema), written});
            QVERIFY(lint.waitForFinished(30000));
            QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
        }
    }

    // A salary advance paid from the bank is taken off that person's
    // transfer in the salary file: the month's net is not paid in full again.
    void salaryFileTakesOffTheAdvance()
    {
        const qint64 first = hire(QStringLiteral("Петър Иванов Петров"), 200000);
        const qint64 second = hire(QStringLiteral("Мария Георгиева"), 160000);
        useBankAccount();
        const IdResult paid = payOn421(first, QDate(2026, 3, 15), Money{50000}, QStringLiteral("Аванс за м. 03.2026"));
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        prepareAndPost(2026, 3);
        const Payroll march = PayrollService(*db, chief).payroll(2026, 3);
        QCOMPARE(lineOf(march, first).net.cents, 155196);

        const SalaryFilePlan plan = SalaryFileService(*db, chief).plan(2026, 3);
        QStringList transfers;
        for (const SepaPayment &p : plan.payments)
            transfers << QStringLiteral("%1 %2").arg(p.creditorName, p.amount.toString());
        // 1 551,96 less the advance of 500,00 is 1 051,96; the second is paid her net.
        QCOMPARE(transfers, (QStringList{QStringLiteral("Петър Иванов Петров 1\u00A0051,96"),
                                         QStringLiteral("Мария Георгиева %1").arg(lineOf(march, second).net.toString())}));
        QCOMPARE(plan.paidBefore,
                 QStringList{QStringLiteral("Петър Иванов Петров: изплатени 500,00 EUR аванс за 03.2026")});
        QVERIFY(plan.complete());
    }

    // Travel money sent to an employee's IBAN is paid besides the pay and
    // accounted for (КТ чл. 215): the statement of 10.03 paying 300,00
    // "Аванс командировка Варна" books it on 422 in his name, and the salary
    // file of March still pays his whole net of 1 551,96.
    void salaryFileAfterATravelAdvance()
    {
        const qint64 first = hire(QStringLiteral("Петър Иванов Петров"), 200000);
        db->exec(QStringLiteral("UPDATE persons SET iban = 'BG18RZBB91550123456789' WHERE id = (SELECT person_id FROM employees WHERE id = ?)"), {first});
        useBankAccount();
        const QByteArray statement = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
            "<BkToCstmrStmt><GrpHdr><MsgId>S-0310</MsgId><CreDtTm>2026-03-10T18:00:00</CreDtTm></GrpHdr>"
            "<Stmt><Id>S-0310</Id><CreDtTm>2026-03-10T18:00:00</CreDtTm><Acct><Id><IBAN>%1</IBAN></Id><Ccy>EUR</Ccy></Acct>"
            "<Bal><Tp><CdOrPrtry><Cd>ITBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">0.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
            "<Dt><Dt>2026-03-10</Dt></Dt></Bal><Ntry><Amt Ccy=\"EUR\">300.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>"
            "<Sts>BOOK</Sts><BookgDt><Dt>2026-03-10</Dt></BookgDt><BkTxCd><Prtry><Cd>NTRF</Cd></Prtry></BkTxCd>"
            "<NtryDtls><TxDtls><RltdPties><Cdtr><Nm>Петър Петров</Nm></Cdtr>"
            "<CdtrAcct><Id><IBAN>BG18RZBB91550123456789</IBAN></Id></CdtrAcct></RltdPties><RmtInf>"
            "<Ustrd>Аванс командировка Варна 12-14.03.2026</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>")
                                          .arg(runIban)
                                          .toUtf8();
        const IdResult imported = BankService(*db, chief).importStatement(statement, QStringLiteral("0310.xml"), 0);
        QVERIFY2(imported.ok(), qPrintable(imported.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents || ' ' || employee_id "
                                           "FROM entries WHERE document_id = ?"),
                            {imported.id})
                     .toString(),
                 QStringLiteral("422/503 30000 %1").arg(first));
        QVERIFY2(DocumentService(*db, chief, PostingAccounts::standard()).post(imported.id).ok(), "the statement posts");
        prepareAndPost(2026, 3);
        QCOMPARE(lineOf(PayrollService(*db, chief).payroll(2026, 3), first).net.cents, 155196);
        const SalaryFilePlan plan = SalaryFileService(*db, chief).plan(2026, 3);
        QCOMPARE(plan.payments.size(), 1);
        QCOMPARE(plan.payments.first().amount.cents, 155196);
        QCOMPARE(plan.paidBefore, QStringList());
    }

    // Two advances in March (300,00 on 05.03 and 200,00 on 15.03) are both
    // taken off; February's salary paid on 10.03 is February's, no advance.
    void salaryFileTakesOffTwoAdvancesNotLastMonthsPay()
    {
        const qint64 first = hire(QStringLiteral("Петър Иванов Петров"), 200000);
        hire(QStringLiteral("Мария Георгиева"), 160000);
        useBankAccount();
        prepareAndPost(2026, 2);
        const Money february = lineOf(PayrollService(*db, chief).payroll(2026, 2), first).net;
        QVERIFY(february.cents > 0);
        const auto pay = [&](const QDate &date, const Money &amount, const QString &basis) {
            const IdResult paid = payOn421(first, date, amount, basis);
            QVERIFY2(paid.ok(), qPrintable(paid.error));
        };
        pay(QDate(2026, 3, 5), Money{30000}, QStringLiteral("Аванс за м. 03.2026"));
        pay(QDate(2026, 3, 10), february, QStringLiteral("Заплата за м. 02.2026"));
        pay(QDate(2026, 3, 15), Money{20000}, QStringLiteral("Аванс за м. 03.2026"));
        prepareAndPost(2026, 3);
        const SalaryFilePlan plan = SalaryFileService(*db, chief).plan(2026, 3);
        QString transfer;
        for (const SepaPayment &p : plan.payments) {
            if (p.creditorName == QStringLiteral("Петър Иванов Петров"))
                transfer = p.amount.toString();
        }
        // 1 551,96 less 300,00 and 200,00 is 1 051,96.
        QCOMPARE(transfer, QStringLiteral("1\u00A0051,96"));
        QCOMPARE(plan.paidBefore,
                 QStringList{QStringLiteral("Петър Иванов Петров: изплатени 500,00 EUR аванс за 03.2026")});
    }

    // A leaver earns leave only up to the month of leaving.
    void leaveProvisionStopsAtTheLeavingMonth()
    {
        const qint64 stays = hire(QStringLiteral("Остава"), 220000, QStringLiteral("labour"), QDate(2026, 1, 5));
        const qint64 leaves =
            hire(QStringLiteral("Напуска"), 220000, QStringLiteral("labour"), QDate(2026, 1, 5), QDate(2026, 3, 15));
        LeaveBalance kept;
        LeaveBalance gone;
        for (const LeaveBalance &b : HrService(*db, chief).leave(2026, QDate(2026, 6, 30))) {
            if (b.employeeId == stays)
                kept = b;
            if (b.employeeId == leaves)
                gone = b;
        }
        // 20 days a year: 10 by June (5 months 26 days), 4 by 15 March (2
        // months 11 days, 3,94), paid out with the last pay (КТ, чл. 224):
        // at the end of June the leaver is owed nothing and has no provision.
        QCOMPARE(kept.provision.cents, 10 * kept.dayRate.cents);
        QCOMPARE(HrService(*db, chief).termination(leaves, QDate(2026, 3, 15), Decimal{}, Decimal{}).unusedDays, 4);
        QCOMPARE(gone.unused, 0);
        QCOMPARE(gone.provision, Money{});
    }

    void leaveProvisionBooksTheDifference()
    {
        hire(QStringLiteral("Остава"), 220000, QStringLiteral("labour"), QDate(2026, 1, 5));
        HrService hr(*db, chief);
        const QString wages = QStringLiteral("604");
        const QString contributions = QStringLiteral("605");
        const QString provision = QStringLiteral("4229");
        QCOMPARE(hr.accrueLeaveProvision(2027, QDate(2026, 12, 31), wages, contributions, provision, true).error,
                 QStringLiteral("Датата е в годината, за която е провизията."));
        QCOMPARE(hr.accrueLeaveProvision(2026, QDate(2026, 6, 30), wages, provision, provision, true).error,
                 QStringLiteral("Изберете сметките за разхода за възнаграждения, за разхода за осигуровки и за провизията."));
        const IdResult june = hr.accrueLeaveProvision(2026, QDate(2026, 6, 30), wages, contributions, provision, true);
        QVERIFY2(june.ok(), qPrintable(june.error));
        QCOMPARE(hr.accrueLeaveProvision(2026, QDate(2026, 6, 30), wages, contributions, provision, true).error,
                 QStringLiteral("Провизията за неизползвани отпуски към 30.06.2026 вече е начислена."));
        const IdResult december = hr.accrueLeaveProvision(2026, QDate(2026, 12, 31), wages, contributions, provision, true);
        QVERIFY2(december.ok(), qPrintable(december.error));
        // The two documents together hold the balance at the year's end.
        qint64 total = 0;
        for (const LeaveBalance &b : hr.leave(2026, QDate(2026, 12, 31)))
            total += b.provision.cents + b.contributions.cents;
        QCOMPARE(creditBalance(june.id, provision) + creditBalance(december.id, provision), total);
    }

    // Salary 2 200,00, and in December a supplement of 200,00 of a
    // permanent nature: December's payroll pays 2 400,00 for its 20 days
    // worked, 120,00 a day. A day of the leave left is paid at that gross of
    // a day worked (КТ, чл. 177), as the payroll itself pays leave, so the
    // provision of 31.12.2026 values each day at 120,00, not at the salary's
    // 110,00.
    void leaveProvisionAtTheGrossOfADayWorked()
    {
        const qint64 id = hire(QStringLiteral("С добавка"), 220000);
        db->exec(QStringLiteral("INSERT INTO pay_elements (code, name, kind, calc, account, permanent) VALUES ('ДОБ', "
                                "'Допълнително възнаграждение', 'earning', 'fixed', '604', 1)"));
        db->exec(QStringLiteral("INSERT INTO pay_entries (employee_id, year, month, element_code, amount_cents) "
                                "VALUES (?, 2026, 12, 'ДОБ', 20000)"),
                 {id});
        prepareAndPost(2026, 12);
        const PayrollLine december = lineOf(PayrollService(*db, chief).payroll(2026, 12), id);
        QCOMPARE(december.gross, Money{240000});
        QCOMPARE(december.workedDays, 20);
        const LeaveBalance row = HrService(*db, chief).leave(2026, QDate(2026, 12, 31)).constFirst();
        QCOMPARE(row.dayRate, Money{12000});
        QVERIFY(row.unused > 0);
        QCOMPARE(row.provision, Money{row.unused * 12000LL});
    }

    // The contributions on the provision are the employer's of the person's
    // kind of insured, as the payroll charges them: second category at
    // 21,52 % and the accident fund's 0,9 %. 10 days by June at 2 200,00
    // over June's 22 working days: 1 000,00. June's maximum insurable income
    // of 2 111,64 insures 959,84 of the ten days (КСО, чл. 6, ал. 3), as the
    // payroll of June insures them: 215,20 on it, not 224,20.
    void leaveProvisionContributionsFollowTheKindOfInsured()
    {
        const qint64 id = hire(QStringLiteral("Втора категория"), 220000, QStringLiteral("labour"), QDate(2026, 1, 5));
        HrService hr(*db, chief);
        EmployeeFile file;
        file.insuranceProfile = QStringLiteral("T2");
        QVERIFY(hr.setFile(id, file).ok());
        QVERIFY(hr.saveProfile(QStringLiteral("T2"), QStringLiteral("Трудов договор, втора категория труд"), Decimal{13780000},
                               Decimal{21520000}, QDate(2026, 1, 1))
                    .ok());
        const QDate june(2026, 6, 30);
        LeaveBalance row;
        for (const LeaveBalance &b : hr.leave(2026, june)) {
            if (b.employeeId == id)
                row = b;
        }
        QCOMPARE(row.provision.cents, 100000LL);
        QCOMPARE(row.contributions.cents, 21520LL);
        const PayrollLine line = lineOf(PayrollService(*db, chief).calculate(2026, 6), id);
        QCOMPARE(line.insurable, Money{211164});
        QCOMPARE(percentOf(Money{mulDivRound(line.insurable.cents, 10, 22)}, line.employerRate).cents,
                 row.contributions.cents);
    }

    // Salary 2 200,00, 20 days a year, leaving on 31.03.2026 with no payroll
    // posted: a day is the salary over February's 20 working days, 110,00.
    // Days not taken in the year before are carried and paid out with this
    // year's.
    void terminationPaysTheUntakenLeave_data()
    {
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QDate>("leaveFrom"); // paid leave of five working days, or none
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("pay");
        QTest::newRow("hired this year") << QDate(2026, 1, 5) << QDate() << 5 << 55000LL;
        // A year of service by March: the day carries 0,6 % seniority,
        // 2 213,20 / 20 = 110,66.
        QTest::newRow("a year before carried") << QDate(2025, 1, 1) << QDate() << 25 << 276650LL;
        QTest::newRow("carried, five taken") << QDate(2025, 1, 1) << QDate(2026, 2, 9) << 20 << 221320LL;
    }

    void terminationPaysTheUntakenLeave()
    {
        QFETCH(QDate, hired);
        QFETCH(QDate, leaveFrom);
        const qint64 id = hire(QStringLiteral("Напуска"), 220000, QStringLiteral("labour"), hired);
        HrService hr(*db, chief);
        if (leaveFrom.isValid()) {
            Absence leave;
            leave.employeeId = id;
            leave.kind = QStringLiteral("paid_leave");
            leave.from = leaveFrom;
            leave.to = leaveFrom.addDays(4);
            const IdResult added = hr.addAbsence(leave);
            QVERIFY2(added.ok(), qPrintable(added.error));
        }
        const QDate leaving(2026, 3, 31);
        const TerminationPay pay = hr.termination(id, leaving, Decimal{}, Decimal{});
        QTEST(pay.unusedDays, "days");
        QTEST(pay.leavePay.cents, "pay");
        // The same days as the leave balance and the provision.
        for (const LeaveBalance &b : hr.leave(2026, leaving)) {
            if (b.employeeId == id)
                QCOMPARE(b.unused, pay.unusedDays);
        }
    }

    // Hired on 01.10.2025 at 1 800,00 with 20 days a year, leaving on
    // 31.08.2026: 5 days carried and 13 earned, 18 untaken. They are paid
    // at the gross of a day worked in the last month before August with at
    // least ten days worked: July 1 800,00 / 23 = 78,26 a day, and
    // 1 800,00 × 18 / 23 = 1 408,70 (rounded once); never at August's 21
    // days (85,71, 1 542,78).
    void terminationPaysLeaveAtTheDayWorked_data()
    {
        QTest::addColumn<QList<int>>("posted"); // payroll months posted before the leaving
        QTest::addColumn<int>("julyUnpaid");    // working days of unpaid leave from 1 July
        QTest::addColumn<qint64>("julyBonus");
        QTest::addColumn<qint64>("dayRate");
        QTest::addColumn<QDate>("rateMonth");
        QTest::addColumn<qint64>("leavePay");
        QTest::newRow("a full July") << QList<int>{6, 7} << 0 << 0LL << 7826LL << QDate(2026, 7, 1) << 140870LL;
        // 8 days worked in July: June's 1 800,00 over its 22 days.
        QTest::newRow("July under ten days") << QList<int>{6, 7} << 15 << 0LL << 8182LL << QDate(2026, 6, 1) << 147273LL;
        // A one-off bonus is not of a permanent nature: July's day stays
        // 1 800,00 / 23 = 78,26, not 2 030,00 / 23 = 88,26.
        QTest::newRow("July with a bonus") << QList<int>{6, 7} << 0 << 23000LL << 7826LL << QDate(2026, 7, 1) << 140870LL;
        // The salary in force over July's 23 working days.
        QTest::newRow("no payroll") << QList<int>{} << 0 << 0LL << 7826LL << QDate() << 140870LL;
    }

    void terminationPaysLeaveAtTheDayWorked()
    {
        QFETCH(QList<int>, posted);
        QFETCH(int, julyUnpaid);
        QFETCH(qint64, julyBonus);
        const QDate leaving(2026, 8, 31);
        const qint64 id = hire(QStringLiteral("Напуска"), 180000, QStringLiteral("labour"), QDate(2025, 10, 1), leaving);
        HrService hr(*db, chief);
        if (julyUnpaid > 0) {
            Absence unpaid;
            unpaid.employeeId = id;
            unpaid.kind = QStringLiteral("unpaid_leave");
            unpaid.from = QDate(2026, 7, 1);
            unpaid.to = QDate(2026, 7, 21);
            QCOMPARE(PayrollService::workingDays(unpaid.from, unpaid.to), julyUnpaid);
            const IdResult added = hr.addAbsence(unpaid);
            QVERIFY2(added.ok(), qPrintable(added.error));
        }
        if (julyBonus > 0) {
            PayEntry bonus;
            bonus.employeeId = id;
            bonus.year = 2026;
            bonus.month = 7;
            bonus.elementCode = QStringLiteral("БОНУС");
            bonus.amount = Money{julyBonus};
            const IdResult added = hr.addEntry(bonus);
            QVERIFY2(added.ok(), qPrintable(added.error));
        }
        for (int month : posted)
            prepareAndPost(2026, month);
        // The leaving month's own payroll is no basis for its leave.
        if (!posted.isEmpty())
            prepareAndPost(2026, 8);

        const TerminationPay pay = hr.termination(id, leaving, Decimal{}, Decimal{});
        QCOMPARE(pay.unusedDays, 18);
        QTEST(pay.dayRate.cents, "dayRate");
        QTEST(pay.dayRateMonth, "rateMonth");
        QTEST(pay.leavePay.cents, "leavePay");
        // The compensations in months rest on July's gross, or the salary.
        QCOMPARE(pay.grossPosted, !posted.isEmpty());
        // The provision keeps its own day: the salary over the working days
        // of the month of its date, 1 800,00 / 21.
        for (const LeaveBalance &b : hr.leave(2026, leaving)) {
            if (b.employeeId == id)
                QCOMPARE(qMakePair(b.unused, b.dayRate.cents), qMakePair(18, 8571LL));
        }
    }

    // The untaken leave of a leaver is due in proportion to the service
    // (Labour Code, art. 224, para. 1), months and days, not every month
    // touched as a whole. 20 days a year, none taken, February to May
    // posted: from 02.02 to 12.06 is 4 months 11 days, 20 × 4 11/30 / 12
    // = 7,28, 7 days at May's 1 500,00 / 18 = 583,33; from 27.02 to 03.06
    // is 3 months 8 days, 5,44, 5 days at 1 800,00 / 18 = 500,00. The
    // provision reads the same days.
    void terminationLeaveInMonthsAndDays_data()
    {
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QDate>("leaving");
        QTest::addColumn<qint64>("salary");
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("pay");
        QTest::newRow("4 months 11 days") << QDate(2026, 2, 2) << QDate(2026, 6, 12) << 150000LL << 7 << 58333LL;
        QTest::newRow("3 months 8 days") << QDate(2026, 2, 27) << QDate(2026, 6, 3) << 180000LL << 5 << 50000LL;
    }

    void terminationLeaveInMonthsAndDays()
    {
        QFETCH(QDate, hired);
        QFETCH(QDate, leaving);
        QFETCH(qint64, salary);
        const qint64 id = hire(QStringLiteral("Напуска"), salary, QStringLiteral("labour"), hired, leaving);
        for (int month = 2; month <= 5; ++month)
            prepareAndPost(2026, month);
        HrService hr(*db, chief);
        const TerminationPay pay = hr.termination(id, leaving, Decimal{}, Decimal{});
        QTEST(pay.unusedDays, "days");
        QCOMPARE(pay.dayRateMonth, QDate(2026, 5, 1));
        QTEST(pay.leavePay.cents, "pay");
        for (const LeaveBalance &b : hr.leave(2026, leaving)) {
            if (b.employeeId == id)
                QCOMPARE(b.unused, pay.unusedDays);
        }
    }

    void terminationPay()
    {
        const qint64 id = hire(QStringLiteral("Напуска"), 220000, QStringLiteral("labour"), QDate(2026, 1, 5));
        const qint64 civil = hire(QStringLiteral("Граждански"), 100000, QStringLiteral("civil"));
        HrService hr(*db, chief);
        const TerminationPay none = hr.termination(id, QDate(2026, 6, 30), Decimal{}, Decimal{});
        QCOMPARE(none.gross.cents, 220000); // no posted payroll in May: the salary
        QCOMPARE(none.unusedDays, 10);
        QCOMPARE(none.notice.cents, 0);
        QCOMPARE(none.other.cents, 0);
        QVERIFY(none.leavePay.cents > 0);
        prepareAndPost(2026, 5);
        const TerminationPay pay = hr.termination(id, QDate(2026, 6, 30), Decimal{1500000}, Decimal{1000000});
        QCOMPARE(pay.gross.cents, 220000);
        QCOMPARE(pay.notice.cents, 330000);
        QCOMPARE(pay.other.cents, 220000);
        const TerminationPay contractor = hr.termination(civil, QDate(2026, 6, 30), Decimal{1000000}, Decimal{});
        QCOMPARE(contractor.unusedDays, 0);
        QCOMPARE(contractor.leavePay.cents, 0);
        QCOMPARE(contractor.notice.cents, 100000);
        QCOMPARE(hr.termination(9999, QDate(2026, 6, 30), Decimal{1000000}, Decimal{}).notice.cents, 0);
    }
};

} // namespace

BRINMARK_TEST(TstPayrollRun)
#include "tst_payroll_run.moc"

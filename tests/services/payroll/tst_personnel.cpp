// Employees, their files and agreements, absences and the leave balance,
// pay elements and entries, kinds of insured persons and the timesheet.
#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// Drives the payroll and HR services against an in-memory company and compares the Bulgarian
// messages word for word, so a reworded refusal breaks a row here. The two upgrade tests build
// their own old databases and leave db alone; the others go through db, the helpers below and a
// service made for one user. Expected day counts rest on the Bulgarian holidays of the dates used,
// so moving a date means counting again.
class TstPersonnel : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Returns the new employee's id. The default pay of 2 000,00 lies well above the minimum wage,
    // so a labour contract made here passes that check. A failure ends the program through qFatal,
    // because QVERIFY leaves by a plain return and cannot be used in a function that returns a
    // value.
    qint64 hire(const QString &name, const QDate &hired, qint64 cents = 200000, const QString &kind = QStringLiteral("labour"))
    {
        Employee e;
        e.name = name;
        e.hiredOn = hired;
        e.salary = Money{cents};
        e.contractKind = kind;
        const IdResult saved = PayrollService(*db, chief).saveEmployee(e);
        if (!saved.ok())
            qFatal("cannot hire: %s", qPrintable(saved.error));
        // Another kind of contract also gets a personnel file, which setFile completes with what
        // belongs to the kind. The 20 days meet the least leave that a management contract is held
        // to.
        if (kind != QLatin1String("labour")) {
            EmployeeFile file;
            file.contractKind = kind;
            file.leaveDays = 20;
            HrService(*db, chief).setFile(saved.id, file);
        }
        return saved.id;
    }

    // Hands back the whole result and checks nothing itself, so a test can expect either success
    // or an exact refusal from the same call.
    IdResult absent(qint64 employee, const QString &kind, const QDate &from, const QDate &to)
    {
        Absence a;
        a.employeeId = employee;
        a.kind = kind;
        a.from = from;
        a.to = to;
        return HrService(*db, chief).addAbsence(a);
    }

    // A posted payroll document of the month, as the payroll run leaves it.
    qint64 postPayrollOf(const QDate &date)
    {
        // Written straight into the table: what the services look for is a posted document of kind
        // payroll dated in the month. The number comes from the date, so 31.03.2026 gives
        // ВЗ-202603. The id returned lets a test point a reversal at the document.
        QSqlQuery q = db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status) "
                                              "VALUES ('ВЗ', 'payroll', ?, ?, 'posted')"),
                               {QStringLiteral("ВЗ-%1").arg(date.toString(QStringLiteral("yyyyMM"))), isoDate(date)});
        return q.lastInsertId().toLongLong();
    }

    // Picks one employee out of the balances of the whole company. An employee who is not among
    // them gives a default balance and no error, so a comparison with the expected figures is what
    // reveals the absence.
    LeaveBalance balanceOf(qint64 employee, int year, const QDate &reference)
    {
        for (const LeaveBalance &b : HrService(*db, chief).leave(year, reference)) {
            if (b.employeeId == employee)
                return b;
        }
        return LeaveBalance{};
    }

private Q_SLOTS:
    // A file of the version before the persons: the records of one ЕГН,
    // blanks around it or not, become one person, numbered by the first of
    // them; a record without an ЕГН is a person of its own. The person's own
    // facts move onto her: the newest contract's, a blank of it filled from
    // an older one, and the audit log names each contract that differed. A
    // contract that differed keeps its copy for the months declared by then
    // (March here); the others keep none. A later record of the ЕГН, written
    // by an older tool, joins its person and leaves her facts as they are.
    void personsFromTheRecordsByEgn()
    {
        // The rows have to go in while the schema is still at this version, since migrate() is the
        // step under test. Ids are given by hand because the expected texts name them.
        auto old = Database::openInMemoryAtVersion(101);
        // Contracts 1 and 2 share an ЕГН, the second with blanks around it. The second is newer,
        // so its name wins, while its missing IBAN has to come from the first. Contracts 3 and 4
        // cover NULL and an empty ЕГН, which must not join each other, and 5 is the ordinary case.
        old->exec(QStringLiteral("INSERT INTO employees (id, name, egn, hired_on, salary_cents, iban) VALUES "
                                 "(1, 'Иван Петров', '8501011234', '2026-01-05', 150000, 'BG80BNBG96611020345678'), "
                                 "(2, 'Иван П. Петров', ' 8501011234 ', '2026-02-01', 100000, NULL), "
                                 "(3, 'Мария Колева', NULL, '2026-01-05', 120000, NULL), "
                                 "(4, 'Петя Илиева', '', '2026-01-05', 120000, NULL), "
                                 "(5, 'Георги Димов', '9002021230', '2026-01-05', 120000, NULL)"));
        // This filed declaration is what makes March 2026 a declared month; it is the source of
        // the 202603 in the contracts below.
        old->exec(QStringLiteral("INSERT INTO declaration_log (kind, year, month, file_name) VALUES ('form1', 2026, 3, 'EMPL2021.TXT')"));
        // Turns a query into one string per record, fields joined by a bar. NULL becomes "-" and
        // an empty text stays empty, so "3|3||-|-" shows a name that was emptied beside an ЕГН
        // that is NULL.
        const auto rows = [&](const QString &sql) {
            QStringList out;
            QSqlQuery q = old->exec(sql);
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
                out << row.join(QLatin1Char('|'));
            }
            return out;
        };
        const QString contracts = QStringLiteral("SELECT id, person_id, name, COALESCE(egn, '-'), COALESCE(iban, '-'), hired_on, "
                                                 "salary_cents, COALESCE(facts_filed_through, '-') FROM employees ORDER BY id");
        const QString persons = QStringLiteral("SELECT id, name, egn, iban FROM persons ORDER BY id");
        old->migrate();
        // There is no person 2: that record joined person 1 and the number was left out. The ЕГН
        // is kept without the blanks.
        QCOMPARE(rows(persons), (QStringList{QStringLiteral("1|Иван П. Петров|8501011234|BG80BNBG96611020345678"),
                                             QStringLiteral("3|Мария Колева|-|-"), QStringLiteral("4|Петя Илиева|-|-"),
                                             QStringLiteral("5|Георги Димов|9002021230|-")}));
        // Contracts 1 and 2 each differ from the person, one in the name and one in the IBAN, so
        // both keep their copy as it was written, blanks of the ЕГН included. In 3, 4 and 5 the
        // name is emptied and the ЕГН is NULL, even where it was an empty text before.
        QCOMPARE(rows(contracts),
                 (QStringList{QStringLiteral("1|1|Иван Петров|8501011234|BG80BNBG96611020345678|2026-01-05|150000|202603"),
                              QStringLiteral("2|1|Иван П. Петров| 8501011234 |-|2026-02-01|100000|202603"),
                              QStringLiteral("3|3||-|-|2026-01-05|120000|-"), QStringLiteral("4|4||-|-|2026-01-05|120000|-"),
                              QStringLiteral("5|5||-|-|2026-01-05|120000|-")}));
        // Both entries carry the person's id, 1, and the text names the contract. The blanks
        // around the ЕГН of contract 2 are not reported as a difference; its missing IBAN is.
        QCOMPARE(rows(QStringLiteral("SELECT entity_id, details FROM audit_log WHERE entity = 'person' ORDER BY id")),
                 (QStringList{QStringLiteral("1|Договор № 1 се различаваше по: име „Иван Петров“ вместо „Иван П. Петров“"),
                              QStringLiteral("1|Договор № 2 се различаваше по: IBAN")}));
        // March names each contract as it was filed; April names the person.
        const auto named = [&](int month) {
            QStringList out;
            for (const Employee &e : PayrollService(*old, chief).employeesAsDeclared(2026, month))
                out << e.name;
            return out.join(QLatin1Char('|'));
        };
        // The copies are filed through 202603, so March still reads "Иван Петров" from contract 1,
        // and April, being later, reads the person's name for both contracts. Contract 2, hired a
        // month after the others, comes last.
        QCOMPARE(named(3), QStringLiteral("Иван Петров|Мария Колева|Петя Илиева|Георги Димов|Иван П. Петров"));
        QCOMPARE(named(4), QStringLiteral("Иван П. Петров|Мария Колева|Петя Илиева|Георги Димов|Иван П. Петров"));

        // Plain SQL without a person_id, as a tool that knows nothing of persons would write it.
        // No service takes part, so the database itself has to find or make the person.
        old->exec(QStringLiteral("INSERT INTO employees (id, name, egn, hired_on, salary_cents) VALUES "
                                 "(6, 'Иван Петров', '8501011234', '2027-01-04', 160000), "
                                 "(7, 'Нина Стоева', '7703031235', '2027-01-04', 160000)"));
        // Contract 6 joins person 1 and loses its own name, and the person keeps "Иван П. Петров"
        // although the new record says otherwise. Contract 7 has an unknown ЕГН: the 0 says it did
        // not land on person 1, and the name shows a person made for it.
        QCOMPARE(rows(QStringLiteral("SELECT e.id, e.person_id = 1, e.name, p.name FROM employees e JOIN persons p ON p.id = e.person_id "
                                     "WHERE e.id > 5 ORDER BY e.id")),
                 (QStringList{QStringLiteral("6|1||Иван П. Петров"), QStringLiteral("7|0||Нина Стоева")}));
    }

    // A file of the earlier program holds the trigger that moved a record
    // whose ЕГН changed to another person; the upgrade drops it before it
    // clears the contracts' copies, so no contract leaves its person.
    void upgradeKeepsTheContractsOfAPersonTogether()
    {
        // A later starting point than in the test above: here the persons table and the contracts'
        // person_id exist already, so the rows can name their person directly.
        auto old = Database::openInMemoryAtVersion(106);
        // The trigger that moved a record whose ЕГН changed, as the file of that version holds it.
        QVERIFY(old->scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'employees_person_egn')")).toBool());
        // The person is bare, and the name and ЕГН still stand on the contracts. The upgrade
        // therefore has copies to clear, which is the moment when a live trigger would see a
        // changed ЕГН.
        old->exec(QStringLiteral("INSERT INTO persons (id) VALUES (1)"));
        old->exec(QStringLiteral("INSERT INTO employees (id, name, egn, hired_on, salary_cents, person_id) VALUES "
                                 "(1, 'Иван Петров', '8501011234', '2026-01-05', 150000, 1), "
                                 "(2, 'Иван Петров', '8501011234', '2026-02-01', 100000, 1)"));
        old->migrate();
        // Both contracts must still point at person 1, and the count after it shows that no second
        // person was made on the way. The last check confirms that the trigger does not survive
        // the upgrade.
        QCOMPARE(old->scalar(QStringLiteral("SELECT group_concat(person_id) FROM employees")).toString(), QStringLiteral("1,1"));
        QCOMPARE(old->scalar(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt(), 1);
        QVERIFY(!old->scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'employees_person_egn')")).toBool());
    }

    // Qt Test calls this before each test function and before each row of a data-driven one. A row
    // therefore starts with no employees, and the counts and constLast() calls below rely on that.
    void init() { db = openCompany(); }

    // Both ends of the period count, so a single Monday is 1. An invalid or reversed period gives
    // 0 rather than a negative number or an error.
    void workingDays_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("days");
        QTest::newRow("invalid start") << QDate() << QDate(2026, 3, 2) << 0;
        QTest::newRow("end before start") << QDate(2026, 3, 5) << QDate(2026, 3, 4) << 0;
        QTest::newRow("one working day") << QDate(2026, 3, 2) << QDate(2026, 3, 2) << 1;
        QTest::newRow("a Saturday") << QDate(2026, 3, 7) << QDate(2026, 3, 7) << 0;
        // Monday to Friday is five weekdays, less Tuesday the 3rd: 4.
        QTest::newRow("3 March is a holiday") << QDate(2026, 3, 2) << QDate(2026, 3, 6) << 4;
        // 26 December 2026 is a Saturday: Monday the 28th is the day off instead.
        QTest::newRow("moved day off") << QDate(2026, 12, 21) << QDate(2026, 12, 31) << 6;
        // Ten weekdays, less 28 December and 1 January: 8. The period crosses a year, so the
        // holidays of both years have to be looked up.
        QTest::newRow("across the new year") << QDate(2026, 12, 28) << QDate(2027, 1, 8) << 8;
    }

    void workingDays()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, days);
        // The count is a static function that needs neither a user nor the company's database.
        QCOMPARE(PayrollService::workingDays(from, to), days);
    }

    void yearsAndSalaryInForce()
    {
        Employee e;
        e.hiredOn = QDate(2020, 3, 15);
        // A year counts from its anniversary on: 15 March 2025 completes the fifth, the day before
        // still gives 4. The result is a Decimal in whole years, hence the factor of the scale.
        QCOMPARE(PayrollService::yearsOfService(e, QDate(2025, 3, 15)).value, 5 * Decimal::scale);
        QCOMPARE(PayrollService::yearsOfService(e, QDate(2025, 3, 14)).value, 4 * Decimal::scale);
        // Two and a half years of earlier service. Three years here make 5,5, which is cut to 5.
        // On a date before the hiring the time here adds nothing, and 2,5 becomes 2.
        e.seniority = Decimal{2500000};
        QCOMPARE(PayrollService::yearsOfService(e, QDate(2023, 3, 15)).value, 5 * Decimal::scale);
        QCOMPARE(PayrollService::yearsOfService(e, QDate(2019, 1, 1)).value, 2 * Decimal::scale);
        Employee leap;
        // 2025 has no 29 February, so the year is full on the 28th and does not wait for 1 March.
        leap.hiredOn = QDate(2024, 2, 29);
        QCOMPARE(PayrollService::yearsOfService(leap, QDate(2025, 2, 28)).value, 1 * Decimal::scale);

        const qint64 id = hire(QStringLiteral("Петър Колев"), QDate(2025, 1, 6));
        const HrService hr(*db, chief);
        Agreement first;
        first.employeeId = id;
        first.changeDate = QDate(2026, 2, 1);
        first.salary = Money{250000};
        first.position = QStringLiteral("  Старши   счетоводител ");
        QVERIFY(hr.addAgreement(first).ok());
        // Two agreements of the same date: the one entered later decides the salary, 2 600,00 and
        // not 2 500,00. Its position is blank, which means unchanged, so the one from the first
        // agreement stays, with its spare blanks removed.
        Agreement second = first;
        second.salary = Money{260000};
        second.position.clear();
        QVERIFY(hr.addAgreement(second).ok());
        Employee stored = PayrollService(*db, chief).employees().constLast();
        QCOMPARE(stored.position, QStringLiteral("Старши счетоводител"));
        const PayrollService payroll(*db, chief);
        // The day before the change still has the salary of the hiring, and the new one holds from
        // the change date itself.
        QCOMPARE(payroll.salaryAt(stored, QDate(2026, 1, 31)).cents, 200000);
        QCOMPARE(payroll.salaryAt(stored, QDate(2026, 2, 1)).cents, 260000);
        // One day before the hiring on 6 January 2025, the nearest date that must be refused.
        Agreement early = first;
        early.changeDate = QDate(2025, 1, 5);
        QCOMPARE(hr.addAgreement(early).error, QStringLiteral("Въведете датата (не преди постъпването) и новото възнаграждение."));
    }

    // In the error column an empty text means that the save succeeds, "*" that it is refused with
    // whatever words, and anything else is the exact message.
    void saveEmployee_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("egn");
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QDate>("left");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("iban");
        QTest::addColumn<QString>("error");
        const QDate hired(2026, 1, 5);
        QTest::newRow("auditor") << auditor << "Иван" << "" << hired << QDate() << qint64(100000) << "" << "*";
        QTest::newRow("blank name") << chief << "   " << "" << hired << QDate() << qint64(100000) << ""
                                    << "Въведете име на служителя.";
        // The last digit is the check digit. The weighted sum of the first nine is 137, which
        // leaves 5 when divided by 11, so 8503151235 would pass and this number, ending in 4, does
        // not.
        QTest::newRow("bad egn") << chief << "Иван" << "8503151234" << hired << QDate() << qint64(100000) << ""
                                 << "ЕГН 8503151234 е невалидно. За личен номер на чужденец първо го отбележете в „Данни за декларациите“.";
        QTest::newRow("no hiring") << chief << "Иван" << "" << QDate() << QDate() << qint64(100000) << ""
                                   << "Въведете дата на постъпване (дд.мм.гггг).";
        QTest::newRow("left before") << chief << "Иван" << "" << hired << hired.addDays(-1) << qint64(100000) << ""
                                     << "Датата на напускане е преди датата на постъпване.";
        QTest::newRow("no salary") << chief << "Иван" << "" << hired << QDate() << qint64(0) << "" << "Въведете основна заплата.";
        // The message repeats the IBAN with its inner blanks but without the outer ones, so the
        // user recognises what was typed.
        QTest::newRow("bad iban") << chief << "Иван" << "" << hired << QDate() << qint64(100000) << " BG80 BNBG 0000 "
                                  << "IBAN BG80 BNBG 0000 е невалиден.";
        // The boundary of the row "left before": a contract that ends on its first day is
        // accepted.
        QTest::newRow("left on hiring day") << chief << "Иван" << "" << hired << hired << qint64(100000) << "" << "";
    }

    void saveEmployee()
    {
        QFETCH(QString, user);
        QFETCH(QString, name);
        QFETCH(QString, egn);
        QFETCH(QDate, hired);
        QFETCH(QDate, left);
        QFETCH(qint64, cents);
        QFETCH(QString, iban);
        QFETCH(QString, error);
        Employee e;
        e.name = name;
        e.egn = egn;
        e.hiredOn = hired;
        e.leftOn = left;
        e.salary = Money{cents};
        e.iban = iban;
        // Counting before and after shows that a refusal leaves no record behind, and that a
        // success adds exactly one.
        const int before = db->scalar(QStringLiteral("SELECT COUNT(*) FROM employees")).toInt();
        const IdResult result = PayrollService(*db, user).saveEmployee(e);
        if (error == QLatin1String("*"))
            QVERIFY(!result.ok());
        else
            QCOMPARE(result.error, error);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM employees")).toInt(), before + (result.ok() ? 1 : 0));
    }

    // From 01.01.2026 a labour contract agrees at least the minimum wage of
    // 620,20 for a full working day, in proportion for a shorter one
    // (Labour Code, art. 244).
    void salaryBelowTheMinimumWage_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        // At 8 hours the message gives the full minimum alone. For a shorter day it goes on to
        // name the hours and the proportional amount, as the row with 310,09 expects.
        const QString full = QStringLiteral("Заплатата по трудов договор е не по-малко от минималната работна заплата 620,20 EUR "
                                            "за пълен работен ден (КТ, чл. 244).");
        QTest::newRow("600,00 at 8 hours") << 60000LL << 8 << "labour" << full;
        QTest::newRow("500,00 at 8 hours") << 50000LL << 8 << "labour" << full;
        QTest::newRow("620,20 at 8 hours") << 62020LL << 8 << "labour" << "";
        // 620,20 × 4 / 8 = 310,10: the exact amount passes, and the next row, one cent lower, does
        // not.
        QTest::newRow("310,10 at 4 hours") << 31010LL << 4 << "labour" << "";
        QTest::newRow("310,09 at 4 hours")
            << 31009LL << 4 << "labour"
            << QStringLiteral("Заплатата по трудов договор е не по-малко от минималната работна заплата 620,20 EUR за пълен "
                              "работен ден (КТ, чл. 244): при 4 часа на ден – не по-малко от 310,10 EUR.");
        // The same 600,00 that is too little for 8 hours is enough here, since 620,20 × 6 / 8 =
        // 465,15.
        QTest::newRow("600,00 at 6 hours") << 60000LL << 6 << "labour" << "";
        // The minimum binds labour contracts; a civil fee below it is saved.
        QTest::newRow("a civil fee of 500,00") << 50000LL << 8 << "civil" << "";
    }

    void salaryBelowTheMinimumWage()
    {
        QFETCH(qint64, cents);
        QFETCH(int, hours);
        QFETCH(QString, kind);
        QFETCH(QString, error);
        Employee e;
        e.name = QStringLiteral("Иван Петров");
        e.hiredOn = QDate(2026, 3, 2);
        e.salary = Money{cents};
        e.hoursPerDay = hours;
        e.contractKind = kind;
        const IdResult saved = PayrollService(*db, chief).saveEmployee(e);
        QCOMPARE(saved.error, error);
        // The company has no employees before this save, so the count is the outcome itself. The
        // hours are read back because the minimum depends on them.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM employees")).toInt(), saved.ok() ? 1 : 0);
        if (saved.ok())
            QCOMPARE(db->scalar(QStringLiteral("SELECT hours_per_day FROM employees")).toInt(), hours);

        // A new salary by an agreement is held to the same minimum.
        const qint64 id = hire(QStringLiteral("Мария Колева"), QDate(2026, 1, 5), 200000);
        Agreement a;
        a.employeeId = id;
        a.changeDate = QDate(2026, 4, 1);
        a.salary = Money{cents};
        const int before = db->scalar(QStringLiteral("SELECT COUNT(*) FROM employee_agreements")).toInt();
        const IdResult agreed = HrService(*db, chief).addAgreement(a);
        // The row's message fits her only where the row too is a full day under a labour contract.
        // For the other rows it is enough that the number of agreements follows the result.
        if (hours == 8 && kind == QLatin1String("labour"))
            QCOMPARE(agreed.error, error);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM employee_agreements")).toInt(), before + (agreed.ok() ? 1 : 0));
    }

    void personalDataAreStoredCleanAndMaskedInTheTrail()
    {
        // Each text is untidy in its own way: blanks around and inside the name, lower case and
        // groups in the IBAN, and a contract made of blanks alone, which is stored as the default
        // "Трудов договор".
        Employee e;
        e.name = QStringLiteral("  Мария   Иванова ");
        e.egn = QStringLiteral("8503151235");
        e.hiredOn = QDate(2026, 1, 5);
        e.salary = Money{180000};
        e.iban = QStringLiteral(" bg80 bnbg 9661 1020 3456 78 ");
        e.contract = QStringLiteral("  ");
        const IdResult saved = PayrollService(*db, chief).saveEmployee(e);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const Employee stored = PayrollService(*db, chief).employees().constLast();
        QCOMPARE(stored.name, QStringLiteral("Мария Иванова"));
        QCOMPARE(stored.iban, QStringLiteral("BG80BNBG96611020345678"));
        QCOMPARE(stored.contract, QStringLiteral("Трудов договор"));
        QCOMPARE(lastAuditRow(*db), QStringLiteral("Добавен служител Мария Иванова|employee|%1").arg(saved.id));
        const QString details = db->scalar(QStringLiteral("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1")).toString();
        // Without this check the two below would also pass on an empty text. The trail has to say
        // something, and yet hold neither the ЕГН nor the IBAN in full.
        QVERIFY(!details.isEmpty());
        QVERIFY(!details.contains(QStringLiteral("8503151235")));
        QVERIFY(!details.contains(QStringLiteral("BG80BNBG96611020345678")));
        // A foreigner's number, once marked, passes where an EGN would not.
        db->exec(QStringLiteral("UPDATE employees SET id_kind = 2 WHERE id = ?"), {saved.id});
        Employee again = stored;
        again.egn = QStringLiteral("1234567890");
        QVERIFY(PayrollService(*db, chief).saveEmployee(again).ok());
    }

    void personnelFile()
    {
        // One file goes through the whole test. Each step mends the field refused last and spoils
        // another, so a message can have a single cause; a step put elsewhere would change which
        // refusal comes first.
        const qint64 id = hire(QStringLiteral("Георги Димитров"), QDate(2026, 1, 5));
        const HrService hr(*db, chief);
        EmployeeFile file;
        // A civil contract may have no paid leave, so 0 days pass here. The chosen T2 does not
        // stay either: the stored kind of insured is CIV, and the contract's title follows the
        // kind.
        file.contractKind = QStringLiteral("civil");
        file.insuranceProfile = QStringLiteral("T2");
        file.leaveDays = 0;
        // The payslip's address is checked when it is typed.
        file.email = QStringLiteral("georgi@firma");
        QCOMPARE(hr.setFile(id, file).error, QStringLiteral("„georgi@firma“ не е адрес на електронна поща."));
        // Several addresses may stand in the field, parted by a semicolon. They are checked one by
        // one, and the message quotes the faulty one alone.
        file.email = QStringLiteral("georgi@firma.bg; g.dimitrov@");
        QCOMPARE(hr.setFile(id, file).error, QStringLiteral("„g.dimitrov@“ не е адрес на електронна поща."));
        // Blanks count as no address, which is allowed.
        file.email = QStringLiteral("   ");
        QVERIFY(hr.setFile(id, file).ok());
        Employee stored = PayrollService(*db, chief).employees().constLast();
        QCOMPARE(stored.insuranceProfile, QStringLiteral("CIV"));
        QCOMPARE(stored.contract, QStringLiteral("Граждански договор"));
        // The 0 days that were fine for a civil contract are now refused: changing the kind brings
        // the minimum of 20 with it.
        file.contractKind = QStringLiteral("management");
        QCOMPARE(hr.setFile(id, file).error,
                 QStringLiteral("Платеният годишен отпуск е не по-малко от 20 работни дни (КТ, чл. 155, ал. 4)."));
        file.leaveDays = 20;
        file.hoursPerDay = 13;
        QCOMPARE(hr.setFile(id, file).error, QStringLiteral("Стажът не може да е отрицателен, а работният ден е от 1 до 12 часа."));
        // The upper limit is included: with 12 hours the check moves on to the next faulty field,
        // the kind of insured.
        file.hoursPerDay = 12;
        file.insuranceProfile = QStringLiteral("X9");
        QCOMPARE(hr.setFile(id, file).error, QStringLiteral("Изберете вид осигурен."));
        file.insuranceProfile = QStringLiteral("T1");
        // A centre id that points at nothing is refused, whereas the -3 below goes through, so the
        // check for existence does not apply to it.
        file.centreValueId = 999;
        QCOMPARE(hr.setFile(id, file).error, QStringLiteral("Разходният център не съществува."));
        file.centreValueId = -3;
        QVERIFY(hr.setFile(id, file).ok());
        QCOMPARE(lastAuditRow(*db), QStringLiteral("Досие на служител: договор за управление и контрол|employee|%1").arg(id));
        // The same file has just been accepted from the chief, so the refusal can only come from
        // the user's role. The next line again uses a valid file, with an id that nobody has.
        QVERIFY(!HrService(*db, auditor).setFile(id, file).ok());
        QCOMPARE(HrService(*db, chief).setFile(id + 100, file).error, QStringLiteral("Служителят не съществува."));
    }

    void absenceRules()
    {
        const qint64 id = hire(QStringLiteral("Елена Стоянова"), QDate(2026, 2, 2));
        const qint64 civil = hire(QStringLiteral("Стефан Гражданов"), QDate(2026, 1, 5), 100000, QStringLiteral("civil"));
        // An unknown kind is refused with the same message as missing dates.
        QCOMPARE(absent(id, QStringLiteral("vacation"), QDate(2026, 3, 2), QDate(2026, 3, 2)).error,
                 QStringLiteral("Изберете вида на отсъствието и въведете от коя до коя дата е."));
        // The period starts one day before the hiring on 2 February. A single day outside the
        // employment is enough to refuse the whole absence.
        QCOMPARE(absent(id, QStringLiteral("sick"), QDate(2026, 2, 1), QDate(2026, 2, 3)).error,
                 QStringLiteral("Отсъствието е извън времето, през което лицето е на работа."));
        QCOMPARE(absent(civil, QStringLiteral("sick"), QDate(2026, 2, 2), QDate(2026, 2, 3)).error,
                 QStringLiteral("По граждански договор няма отпуски и болнични."));
        QVERIFY(absent(id, QStringLiteral("sick"), QDate(2026, 2, 2), QDate(2026, 2, 6)).ok());
        // The two share one day, Friday the 6th, which is enough for a refusal. Starting on the
        // 7th makes them neighbours, and that is accepted.
        QCOMPARE(absent(id, QStringLiteral("unpaid_leave"), QDate(2026, 2, 6), QDate(2026, 2, 9)).error,
                 QStringLiteral("За тези дни вече има въведено отсъствие."));
        QVERIFY(absent(id, QStringLiteral("unpaid_leave"), QDate(2026, 2, 7), QDate(2026, 2, 9)).ok());
        // February to December: 11 months of 20 days a year, 18 days.
        QCOMPARE(balanceOf(id, 2026, QDate(2026, 12, 31)).entitlement, 18);
        // June 2026 begins on a Monday: to the 25th there are 19 working days, one more than is
        // due, and to the 24th exactly 18, which uses up the balance.
        QCOMPARE(absent(id, QStringLiteral("paid_leave"), QDate(2026, 6, 1), QDate(2026, 6, 25)).error,
                 QStringLiteral("Остават 18 дни платен отпуск за 2026 г."));
        QVERIFY(absent(id, QStringLiteral("paid_leave"), QDate(2026, 6, 1), QDate(2026, 6, 24)).ok());
        // The third part of the row is the id of the absence, which is left out because the test
        // did not keep it.
        QCOMPARE(lastAuditRow(*db).section(QLatin1Char('|'), 0, 1),
                 QStringLiteral("Платен отпуск на Елена Стоянова: 01.06.2026 – 24.06.2026|absence"));

        postPayrollOf(QDate(2026, 3, 31));
        // Most of the period lies in February, which is open, yet the three days in March touch a
        // posted payroll and block it all.
        QCOMPARE(absent(id, QStringLiteral("sick"), QDate(2026, 2, 26), QDate(2026, 3, 3)).error,
                 QStringLiteral("Ведомостта за 03.2026 е осчетоводена: сторнирайте я, за да въведете отсъствието."));
        const HrService hr(*db, chief);
        QCOMPARE(hr.removeAbsence(424242).error, QStringLiteral("Отсъствието не съществува."));
        // The first absence of the year is the sickness of 2 to 6 February, a month without a
        // posted payroll, so it may still be deleted. The auditor tries first, while there is
        // something to refuse.
        const qint64 sick = hr.absences(2026, id).first().id;
        QVERIFY(!HrService(*db, auditor).removeAbsence(sick).ok());
        QVERIFY(hr.removeAbsence(sick).ok());
        QCOMPARE(lastAuditRow(*db), QStringLiteral("Изтрито отсъствие|absence|%1").arg(sick));
    }

    // Leave carried over from the two years before counts, so leave that is
    // due is not refused; leave older than that has lapsed.
    void carriedLeaveCounts()
    {
        // Hired early in 2023, so 2026 has two earlier years, 2024 and 2025, that may be carried
        // and one, 2023, that may not.
        const qint64 id = hire(QStringLiteral("Николай Тодоров"), QDate(2023, 1, 9));
        QVERIFY(absent(id, QStringLiteral("paid_leave"), QDate(2025, 7, 1), QDate(2025, 7, 14)).ok());
        // The days of 2025 were charged to 2023, which lapsed with 2025:
        // all of 2024 and 2025 are still due.
        QCOMPARE(balanceOf(id, 2026, QDate(2026, 12, 31)).carried, 40);
        // 27 working days (6 September falls on a Sunday and moves to the
        // 7th): more than one year's 20, less than the 60 due.
        const IdResult long_ = absent(id, QStringLiteral("paid_leave"), QDate(2026, 9, 1), QDate(2026, 10, 9));
        QVERIFY2(long_.ok(), qPrintable(long_.error));
        const LeaveBalance b = balanceOf(id, 2026, QDate(2026, 12, 31));
        // 40 carried + 20 of the year − 27 taken = 33.
        QCOMPARE(b.used, 27);
        QCOMPARE(b.remaining(), 33);
        // 38 working days.
        QCOMPARE(absent(id, QStringLiteral("paid_leave"), QDate(2026, 11, 2), QDate(2026, 12, 23)).error,
                 QStringLiteral("Остават 33 дни платен отпуск за 2026 г."));
        // 32 working days leave one, which the refusal names in the singular.
        QVERIFY(absent(id, QStringLiteral("paid_leave"), QDate(2026, 11, 2), QDate(2026, 12, 15)).ok());
        QCOMPARE(absent(id, QStringLiteral("paid_leave"), QDate(2026, 12, 16), QDate(2026, 12, 17)).error,
                 QStringLiteral("Остава 1 ден платен отпуск за 2026 г."));
    }

    // One employee over three years: leave across two new years, leave
    // carried over, a sickness and a maternity leave, counted by hand.
    void yearByHand()
    {
        const qint64 id = hire(QStringLiteral("Мария Петрова Иванова"), QDate(2024, 3, 1));
        // 2024: March to December, 17 days; 4 taken in 2024, 2 in 2025.
        QVERIFY(absent(id, QStringLiteral("paid_leave"), QDate(2024, 12, 23), QDate(2025, 1, 3)).ok());
        QVERIFY(absent(id, QStringLiteral("paid_leave"), QDate(2025, 7, 14), QDate(2025, 7, 25)).ok());
        QVERIFY(absent(id, QStringLiteral("sick"), QDate(2026, 3, 9), QDate(2026, 3, 13)).ok());
        QVERIFY(absent(id, QStringLiteral("paid_leave"), QDate(2026, 8, 3), QDate(2026, 8, 14)).ok());
        QVERIFY(absent(id, QStringLiteral("maternity"), QDate(2026, 10, 12), QDate(2026, 11, 20)).ok());
        // 6 working days in 2026 (the 28th is the day off for the 26th), 5 in 2027.
        QVERIFY(absent(id, QStringLiteral("paid_leave"), QDate(2026, 12, 21), QDate(2027, 1, 8)).ok());

        // 2025 took 12 days: 12 of the 13 left of 2024, so 1 of 2024 and 20
        // of 2025 are carried into 2026; 2026 takes 10 + 6.
        const LeaveBalance y2026 = balanceOf(id, 2026, QDate(2026, 12, 31));
        // After 2024 there are 17 − 4 = 13 days left, and 2025 takes its 2 + 10 from them. That
        // leaves 1 + 20 = 21 to carry, and 21 + 20 − 16 = 25 at the end of 2026.
        QCOMPARE(y2026.carried, 21);
        QCOMPARE(y2026.entitlement, 20);
        QCOMPARE(y2026.used, 16);
        QCOMPARE(y2026.remaining(), 25);
        // The day left of 2024 lapses with 2026; 2027 starts with 5 + 20.
        const LeaveBalance y2027 = balanceOf(id, 2027, QDate(2027, 12, 31));
        QCOMPARE(y2027.carried, 25);
        // The part of the leave after New Year: 4 to 8 January, as the 1st is a holiday.
        QCOMPARE(y2027.used, 5);

        const HrService hr(*db, chief);
        // The marks have one place per calendar day, counted from 0, so place 27 is the 28th and
        // place 20 is the 21st, the first day of the leave.
        const TimesheetRow december = hr.timesheet(2026, 12).constFirst();
        QCOMPARE(december.marks.size(), 31);
        QCOMPARE(december.marks.at(27), QStringLiteral("-")); // 28 December
        QCOMPARE(december.marks.at(20), QStringLiteral("О"));
        // December 2026 has 20 working days; 6 are leave, which leaves 14, and 14 × 8 = 112 hours.
        QCOMPARE(december.workedDays, 14);
        QCOMPARE(december.leaveDays, 6);
        QCOMPARE(december.hours, 112);
        // Each working day falls into exactly one of the four counts. This ties the timesheet to
        // workingDays(), so a holiday known to one and not to the other shows here.
        QCOMPARE(december.workedDays + december.leaveDays + december.sickDays + december.otherDays,
                 PayrollService::workingDays(QDate(2026, 12, 1), QDate(2026, 12, 31)));
        const TimesheetRow march = hr.timesheet(2026, 3).constFirst();
        QCOMPARE(march.marks.at(2), QStringLiteral("-")); // 3 March
        QCOMPARE(march.sickDays, 5);
        // 22 weekdays less 3 March are 21, of which 16 were worked and 5 were sickness.
        QCOMPARE(march.workedDays + march.sickDays, 21);
        // Maternity goes under the other days: 12 to 31 October holds three working weeks.
        QCOMPARE(hr.timesheet(2026, 10).constFirst().otherDays, 15);
        // The leave that began in December 2026 belongs to 2027 as well, because a year lists the
        // absences that touch it. Its day count is that of the whole absence, 6 + 5 = 11,
        // whichever year is asked for.
        QCOMPARE(hr.absences(2027, id).size(), 1);
        QCOMPARE(hr.absences(2026, id).constLast().days, 11);
    }

    void timesheetRows()
    {
        // Of three people one row remains. A civil contract has no timesheet, and the third left
        // on 31 January, the day before the month begins.
        const qint64 late = hire(QStringLiteral("Късен"), QDate(2026, 2, 10));
        db->exec(QStringLiteral("UPDATE employees SET hours_per_day = 6 WHERE id = ?"), {late});
        hire(QStringLiteral("Граждански"), QDate(2026, 1, 5), 100000, QStringLiteral("civil"));
        const qint64 gone = hire(QStringLiteral("Напуснал"), QDate(2025, 1, 6));
        db->exec(QStringLiteral("UPDATE employees SET left_on = '2026-01-31' WHERE id = ?"), {gone});
        const QList<TimesheetRow> rows = HrService(*db, chief).timesheet(2026, 2);
        QCOMPARE(rows.size(), 1);
        // The nine days before the hiring are empty, and the mark of a day worked is the number of
        // its hours, here 6 and not 8.
        QCOMPARE(rows.first().marks.mid(0, 10), QStringList(9, QString()) << QStringLiteral("6"));
        QCOMPARE(rows.first().hours, 6 * rows.first().workedDays);
    }

    void elementsAndEntries()
    {
        const HrService hr(*db, chief);
        QStringList codes;
        for (const PayElement &e : hr.elements(false))
            codes << e.code;
        // The codes come in the order of text and not of numbers, so ИЗВ100 stands before ИЗВ50.
        QCOMPARE(codes, (QStringList{"БОНУС", "ДНЕВНИ", "ИЗВ100", "ИЗВ50", "ИЗВ75"}));
        PayElement deduction;
        deduction.code = QStringLiteral("заем");
        deduction.name = QStringLiteral("Удръжка за заем");
        deduction.kind = QStringLiteral("deduction");
        // A deduction has to be a fixed sum with an account. The account is already given, so the
        // calculation by the hour is what gets it refused, and changing that alone is enough.
        deduction.calc = QStringLiteral("hourly");
        deduction.account = QStringLiteral("421");
        QCOMPARE(hr.saveElement(deduction).error, QStringLiteral("Удръжката е сума и има сметка, по която се отнася."));
        deduction.calc = QStringLiteral("fixed");
        const IdResult saved = hr.saveElement(deduction);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        // The element and its own audit entry commit together.
        QCOMPARE(lastAuditRow(*db), QStringLiteral("Елемент на заплатата ЗАЕМ: Удръжка за заем|pay_element|-"));
        PayElement twoWords = deduction;
        twoWords.code = QStringLiteral("ДВЕ ДУМИ");
        QCOMPARE(hr.saveElement(twoWords).error, QStringLiteral("Въведете код без интервали и наименование на елемента."));
        PayElement overtime;
        overtime.code = QStringLiteral("НОЩ");
        overtime.name = QStringLiteral("Нощен труд");
        // An element for overtime needs the percentage of its increase, which is left out here.
        overtime.calc = QStringLiteral("overtime");
        QCOMPARE(hr.saveElement(overtime).error, QStringLiteral("Въведете увеличението в проценти."));

        // Борис is hired before Антон on purpose, so that the list below can show the order of
        // names and not that of ids or of entry.
        const qint64 b = hire(QStringLiteral("Борис"), QDate(2026, 1, 5));
        const qint64 a = hire(QStringLiteral("Антон"), QDate(2026, 1, 5));
        PayEntry entry;
        entry.employeeId = b;
        entry.year = 2026;
        entry.month = 3;
        entry.elementCode = QStringLiteral("БОНУС");
        // The entry carries both an amount and a quantity, and the element decides which of them
        // counts. БОНУС keeps the 150,00 and drops the 3; ИЗВ50 keeps the 3 hours and drops the
        // amount. Both are read back as 0 below.
        entry.amount = Money{15000};
        entry.quantity = Decimal{3 * Decimal::scale};
        const IdResult first = hr.addEntry(entry);
        QVERIFY(first.ok());
        QCOMPARE(lastAuditRow(*db), QStringLiteral("Запис за заплатата на Борис за 03.2026: БОНУС 150,00|pay_entry|%1").arg(first.id));
        entry.employeeId = a;
        entry.elementCode = QStringLiteral("ИЗВ50");
        QVERIFY(hr.addEntry(entry).ok());
        const QList<PayEntry> entries = hr.entries(2026, 3);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().employeeName, QStringLiteral("Антон"));
        QCOMPARE(entries.first().amount.cents, 0);
        QCOMPARE(entries.last().quantity.value, 0);
        entry.month = 13;
        QCOMPARE(hr.addEntry(entry).error, QStringLiteral("Въведете месеца."));
        entry.month = 3;
        // For an overtime element no hours is no entry, even though the amount is still filled in.
        entry.quantity = Decimal{};
        QCOMPARE(hr.addEntry(entry).error, QStringLiteral("Въведете броя часове."));
        QVERIFY(!HrService(*db, auditor).addEntry(entry).ok());

        // The first element is БОНУС, which already has an entry. Retiring it bars new entries,
        // while the count below shows that the old one stays.
        PayElement retired = hr.elements(false).first();
        retired.active = false;
        QVERIFY(hr.saveElement(retired).ok());
        entry.elementCode = retired.code;
        entry.amount = Money{100};
        QCOMPARE(hr.addEntry(entry).error, QStringLiteral("Изберете елемент на заплатата."));
        QCOMPARE(hr.entries(2026, 3).size(), 2);

        // Removing an entry that does not exist counts as done, unlike removeAbsence, which
        // reports an unknown id.
        QVERIFY(hr.removeEntry(987654).ok());
        const qint64 posted = postPayrollOf(QDate(2026, 3, 31));
        QCOMPARE(hr.removeEntry(first.id).error, QStringLiteral("Ведомостта за месеца е осчетоводена."));
        // A reversed payroll opens its month again.
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status, storno_of) "
                                "VALUES ('ВЗ', 'payroll', 'ВЗ-С', '2026-03-31', 'posted', ?)"),
                 {posted});
        // Two posted payroll documents now stand in March, but one reverses the other, so the
        // month counts as open and the entry refused a moment ago can go.
        QVERIFY(!hr.monthPosted(2026, 3));
        const int audits = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt();
        QVERIFY(hr.removeEntry(first.id).ok());
        // The removal leaves exactly one record in the audit log.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(), audits + 1);
    }

    void profiles()
    {
        const HrService hr(*db, chief);
        const QList<InsuranceProfile> seeded = hr.profiles(QDate(2026, 3, 31));
        QCOMPARE(seeded.size(), 4);
        QCOMPARE(seeded.first().code, QStringLiteral("T3"));
        // The rates are read as of the date given. The second kind differs from T3 by ten points
        // on the employer's side, 28,52 against 18,52.
        QCOMPARE(seeded.first().employeeRate.toString(), QStringLiteral("13,78"));
        QCOMPARE(seeded.first().employerRate.toString(), QStringLiteral("18,52"));
        QCOMPARE(seeded.at(1).employerRate.toString(), QStringLiteral("28,52"));
        // The kind is still listed for a date before its rates begin; ratesSet is what tells a
        // missing rate from a rate of zero.
        QVERIFY(!hr.profiles(QDate(2025, 12, 31)).at(1).ratesSet);

        QCOMPARE(hr.saveProfile(QStringLiteral("T3"), QStringLiteral("x"), Decimal{}, Decimal{}, QDate(2026, 1, 1)).error,
                 QStringLiteral("Вноските за трета категория труд се сменят от „Законови параметри“."));
        // The hyphen is neither a letter nor a digit, so the code is refused although it is short
        // enough.
        QCOMPARE(hr.saveProfile(QStringLiteral("A-1"), QStringLiteral("x"), Decimal{}, Decimal{}, QDate(2026, 1, 1)).error,
                 QStringLiteral("Въведете код до 8 букви и цифри и наименование."));
        // A Decimal holds millionths, so this is 100,000001 %, the least above the limit. Exactly
        // 100 % is accepted further down.
        QCOMPARE(hr.saveProfile(QStringLiteral("ab"), QStringLiteral("x"), Decimal{100000001}, Decimal{}, QDate(2026, 1, 1)).error,
                 QStringLiteral("Въведете вноските в проценти и датата, от която важат."));
        QVERIFY(!HrService(*db, accountant).saveProfile(QStringLiteral("ab"), QStringLiteral("x"), Decimal{}, Decimal{},
                                                       QDate(2026, 1, 1))
                     .ok());
        QVERIFY(hr.saveProfile(QStringLiteral("ав"), QStringLiteral("Авторски"), Decimal{100 * Decimal::scale},
                               Decimal{15820000}, QDate(2026, 2, 1))
                    .ok());
        // The rates hold from 1 February itself. A day earlier the kind is in the list without
        // them.
        const InsuranceProfile added = hr.profiles(QDate(2026, 2, 1)).constLast();
        QCOMPARE(added.code, QStringLiteral("АВ"));
        QVERIFY(added.ratesSet);
        QCOMPARE(added.employerRate.toString(), QStringLiteral("15,82"));
        QVERIFY(!hr.profiles(QDate(2026, 1, 31)).constLast().ratesSet);
        // The rates are kept as legal parameters, with the code in capitals inside the key. Code
        // that looks them up has to build the same key.
        QCOMPARE(db->scalar(QStringLiteral("SELECT value FROM legal_params WHERE key = 'ins.АВ.employee'")).toString(),
                 QStringLiteral("100"));
    }

    // Two values of the person's rate and none of the employer's are one
    // rate, not two: the kind has no rates, and the payroll hears why.
    void incompleteProfileIsRefusedByName()
    {
        // Written by SQL to bring about a state with half of the rates. The sort of 50 puts the
        // kind at the end of the list, where constLast() finds it.
        db->exec(QStringLiteral("INSERT INTO insurance_profiles (code, name, sort) VALUES ('ДУ', 'Договор за управление', 50)"));
        db->exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value) VALUES ('ins.ДУ.employee', '2026-01-01', '13.78'), "
                                "('ins.ДУ.employee', '2026-02-01', '14.00')"));
        const HrService hr(*db, chief);
        const InsuranceProfile shown = hr.profiles(QDate(2026, 3, 31)).constLast();
        QCOMPARE(shown.code, QStringLiteral("ДУ"));
        QVERIFY(!shown.ratesSet);
        QString why;
        // By 1 March both values of the person's rate have come into force, so a check that merely
        // counted rows would find two and be satisfied.
        QVERIFY(!hr.profileRates(QStringLiteral("ДУ"), QDate(2026, 3, 1), &why));
        QCOMPARE(why, QStringLiteral("Видът осигурен „Договор за управление“ (ДУ) няма вноски за сметка на лицето и на "
                                     "работодателя към 01.03.2026: въведете ги във „Видове осигурени“."));
        // The seeded T2 has both rates on the same day, which shows that the refusal concerns the
        // incomplete kind and not the date.
        QVERIFY(hr.profileRates(QStringLiteral("T2"), QDate(2026, 3, 1), &why));
    }

    // The program's contribution rates start in 2026. The leave of 2025
    // still shows its days, its day rate and its provision, and a leaver of
    // that year is paid; only the contributions wait for the year's rate,
    // and the provision is not booked without them.
    void leaveOfAYearBeforeTheRates()
    {
        const qint64 id = hire(QStringLiteral("Николай Тодоров"), QDate(2024, 1, 8), 210000);
        // Ten working days, charged to the 20 days of 2024.
        QVERIFY(absent(id, QStringLiteral("paid_leave"), QDate(2025, 7, 1), QDate(2025, 7, 14)).ok());
        HrService hr(*db, chief);
        const QString missing = QStringLiteral("Осигуровките върху провизията не са изчислени: няма законов параметър "
                                               "„Осигуровки за сметка на работодателя без ТЗПБ, %“ към 31.12.2025 "
                                               "(Файл › Настройки › Законови параметри).");
        const QDate yearEnd(2025, 12, 31);
        QString why;
        QList<LeaveBalance> rows = hr.leave(2025, yearEnd, &why);
        // The reason comes back through the pointer while the rows are still filled in: a missing
        // rate does not empty the list.
        QCOMPARE(why, missing);
        QCOMPARE(rows.size(), 1);
        // 20 carried + 20 due − 10 taken; December 2025 has 20 working days
        // (24–26 December are holidays): a day is 105,00.
        const LeaveBalance b = rows.first();
        QCOMPARE((QList<int>{b.carried, b.entitlement, b.used, b.remaining(), b.unused}), (QList<int>{20, 20, 10, 30, 30}));
        // 2 100,00 / 20 = 105,00 a day, and 30 unused days make 3 150,00.
        QCOMPARE(qMakePair(b.dayRate.cents, b.provision.cents), qMakePair(10500LL, 315000LL));
        QCOMPARE(b.contributions.cents, 0LL);

        const int documents = db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
        // Here the missing rate is an error and not a remark, and the count of documents below
        // shows that nothing was booked.
        QCOMPARE(hr.accrueLeaveProvision(2025, yearEnd, QStringLiteral("604"), QStringLiteral("605"), QStringLiteral("421"), true)
                     .error,
                 missing);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), documents);
        // Leaving at the year's end: the 30 days at November's 2 100,00 / 20.
        const TerminationPay pay = hr.termination(id, yearEnd, Decimal{}, Decimal{});
        QCOMPARE(qMakePair(pay.unusedDays, pay.leavePay.cents), qMakePair(30, 315000LL));

        // With the year's rate entered, 18,92 % and the accident fund's 0,9 %.
        QVERIFY(LegalParamService(*db, chief).set(QStringLiteral("payroll.employer_rate"), QDate(2025, 1, 1), QStringLiteral("18.92"),
                                                  QString())
                    .ok());
        rows = hr.leave(2025, yearEnd, &why);
        // The text still held the earlier message, so the call has to clear it when nothing is
        // missing. The pointer may also be left out, as the last line does.
        QCOMPARE(why, QString());
        // 18,92 + 0,9 = 19,82 %, and 3 150,00 × 19,82 % = 624,33.
        QCOMPARE(rows.first().contributions.cents, 62433LL);
        QCOMPARE(hr.leave(2025, yearEnd).first().contributions.cents, 62433LL);
    }

    void accidentRate()
    {
        const PayrollService payroll(*db, chief);
        QCOMPARE(payroll.tzpbRate().toString(), QStringLiteral("0,9"));
        // Typed with a decimal comma and stored with a point; input with a point is accepted too,
        // as the 1.1 below shows.
        QVERIFY(payroll.setTzpbRate(QStringLiteral("0,7")).ok());
        QCOMPARE(settingText(*db, QStringLiteral("payroll.tzpb_rate")), QStringLiteral("0.7"));
        QCOMPARE(payroll.setTzpbRate(QStringLiteral("1,2")).error,
                 QStringLiteral("Вноската за ТЗПБ е между 0,4 и 1,1 % според основната икономическа дейност (приложения № 2 и 2А "
                                "към ЗБДОО)."));
        // The upper limit itself is allowed.
        QVERIFY(payroll.setTzpbRate(QStringLiteral("1.1")).ok());
        QVERIFY(!PayrollService(*db, accountant).setTzpbRate(QStringLiteral("0,5")).ok());
        // With the setting gone there is no silent default: reading the rate throws, and so does
        // the leave balance, which needs it for the contributions on the provision.
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'payroll.tzpb_rate'"));
        QVERIFY_THROWS_EXCEPTION(DbError, payroll.tzpbRate());
        QVERIFY_THROWS_EXCEPTION(DbError, HrService(*db, chief).leave(2026, QDate(2026, 3, 31)));
        // The sickness days the employer pays stay as the law has them.
        QCOMPARE(db->scalar(QStringLiteral("SELECT value FROM legal_params WHERE key = 'payroll.sick_employer_days'")).toString(),
                 QStringLiteral("2"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT value FROM legal_params WHERE key = 'payroll.sick_employer_rate'")).toString(),
                 QStringLiteral("70"));
    }
};

} // namespace

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// generates for it is included below, after the full definition.
BRINMARK_TEST(TstPersonnel)
#include "tst_personnel.moc"

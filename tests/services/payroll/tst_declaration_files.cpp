// Declarations 1 and 6, the payment date, the budget payments and the files
// written with their log, from payroll months stored as a posted month
// stores them.
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/formats/Cp1251.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

struct StoredLine {
    qint64 employee;
    qint64 gross, insurable, employeeContrib, tax, net, employer;
    int working, worked, sick, employerSick, benefit;
    QString profile;
};

class TstDeclarationFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    qint64 employee(const QString &name, const QString &egn, const QString &hired, const QString &kind = QStringLiteral("labour"),
                    const QString &profile = QStringLiteral("T3"), const QString &left = QString(), qint64 salary = 100000)
    {
        db->exec(QStringLiteral("INSERT INTO employees (name, egn, hired_on, left_on, salary_cents, contract_kind, insurance_profile, "
                                "qual_group) VALUES (?, ?, ?, ?, ?, ?, ?, 2)"),
                 {name, egn, hired, left.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(left), salary, kind,
                  profile});
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }

    // The month as the payroll calculates, stores and posts it.
    void postedByThePayroll(int year, int month)
    {
        const IdResult prepared = PayrollService(*db, chief).prepare(year, month);
        QVERIFY2(prepared.ok(), qPrintable(prepared.error));
        const IdResult posted = DocumentService(*db, chief, PostingAccounts::standard()).post(prepared.id);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
    }

    // The payroll document of the month with its stored lines, as posting
    // the month leaves them.
    qint64 payrollMonth(int year, int month, const QList<StoredLine> &lines, bool posted = true)
    {
        const QDate end = QDate(year, month, 1).addMonths(1).addDays(-1);
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status, basis) VALUES ('ВЗ', 'payroll', ?, ?, ?, 'Заплати')"),
                 {posted ? QVariant(QString::number(month)) : QVariant(QMetaType(QMetaType::QString)), isoDate(end),
                  posted ? QStringLiteral("posted") : QStringLiteral("draft")});
        const qint64 doc = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        for (const StoredLine &l : lines)
            db->exec(QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, employee_cents, "
                                    "tax_cents, net_cents, employer_cents, base_cents, working_days, worked_days, sick_days, "
                                    "employer_sick_days, benefit_days, profile) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {doc, l.employee, l.gross, l.insurable, l.employeeContrib, l.tax, l.net, l.employer, l.gross, l.working,
                      l.worked, l.sick, l.employerSick, l.benefit, l.profile});
        return doc;
    }

    // March 2026 (21 working days): the checks of 2026, third category.
    // Salary 2 000,00: 275,60 / 172,44 / 1 551,96, employer 388,40 (19,42 %);
    // salary 3 000,00: insurable 2 111,64, 290,98 / 270,90 / 2 438,12,
    // employer 410,08; a civil contract of 500,00 without contributions: tax
    // 37,50, net 462,50.
    void workedMarch()
    {
        const qint64 ivan = employee(QStringLiteral("Иван Петров Иванов"), QStringLiteral("8501011234"), QStringLiteral("2025-01-10"));
        const qint64 maria =
            employee(QStringLiteral("Мария Георгиева Стоянова"), QStringLiteral("9002021234"), QStringLiteral("2026-03-02"));
        const qint64 petar = employee(QStringLiteral("Петър Николов Димитров"), QStringLiteral("7703031234"),
                                      QStringLiteral("2026-03-01"), QStringLiteral("civil"), QStringLiteral("CIV"),
                                      QStringLiteral("2026-03-31"));
        payrollMonth(2026, 3,
                     {{ivan, 200000, 200000, 27560, 17244, 155196, 38840, 21, 21, 0, 0, 0, QStringLiteral("T3")},
                      {maria, 300000, 211164, 29098, 27090, 243812, 41008, 21, 20, 0, 0, 0, QStringLiteral("T3")},
                      {petar, 50000, 0, 0, 3750, 46250, 0, 0, 0, 0, 0, 0, QStringLiteral("CIV")}});
    }

    // The person of a contract gets her name and ЕГН corrected, as the
    // employee form saves them.
    void correctThePerson(qint64 contract, const QString &name, const QString &egn)
    {
        const PayrollService payroll(*db, chief);
        Employee corrected;
        for (const Employee &e : payroll.employees()) {
            if (e.id == contract)
                corrected = e;
        }
        corrected.name = name;
        corrected.egn = egn;
        const IdResult saved = payroll.saveEmployee(corrected);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
    }

    QByteArray golden(const QString &name)
    {
        QFile f(QStringLiteral(BRINMARK_TESTS_DIR "/services/payroll/golden/") + name);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("no golden file %s", qPrintable(name));
        return f.readAll();
    }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('payroll.tzpb_rate', '0.9') "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        DeclarationSettings s;
        s.activityRow = 5;
        s.kid = QStringLiteral("6201");
        s.email = QStringLiteral("zaplati@test.bg");
        s.phone = QStringLiteral("029876543");
        QVERIFY(DeclarationService(*db, chief).saveSettings(s).ok());
    }

    // Both files of a worked month against the agency's layouts: 53 fields
    // per person in Declaration 1, four groups of 13 fields between the
    // company's 6 and the developer's EIK in Declaration 6; Windows-1251,
    // CR LF and the end byte. The civil contract bears no contributions and
    // is not in Declaration 1.
    void goldenFilesOfMarch()
    {
        workedMarch();
        const DeclarationService service(*db, chief);
        QString error;
        int count = 0;
        const QByteArray d1 = service.form1File(2026, 3, &error, &count);
        QVERIFY2(!d1.isEmpty(), qPrintable(error));
        QCOMPARE(count, 2);
        QCOMPARE(d1, golden(QStringLiteral("EMPL2021_032026.TXT")));
        QVERIFY(d1.endsWith("\r\n\x1a"));
        for (const QByteArray &line : d1.chopped(3).split('\n'))
            QCOMPARE(line.chopped(line.endsWith('\r') ? 1 : 0).split(',').size(), 53);

        const QByteArray d6 = service.form6File(service.form6(2026, 3), &error);
        QVERIFY2(!d6.isEmpty(), qPrintable(error));
        QCOMPARE(d6, golden(QStringLiteral("NRA62007_032026.TXT")));
        QCOMPARE(d6.chopped(3).split(',').size(), 59);
    }

    void fundsAddUpToTheContributions()
    {
        workedMarch();
        const FundTotals labour = DeclarationService(*db, chief).funds(2026, 3, QStringLiteral("labour"));
        QCOMPARE(labour[0].cents, 83055);
        QCOMPARE(labour[2].cents, 20558);
        QCOMPARE(labour[4].cents, 32893);
        QCOMPARE(labour[0].cents + labour[2].cents + labour[3].cents + labour[4].cents, 27560 + 38840 + 29098 + 41008);
        QCOMPARE(labour[6].cents, 17244 + 27090);
        // The civil contract of 500,00 pays no contributions, and its tax is
        // not in Declaration 6: only the labour group is there.
        const QList<Form6Group> groups = DeclarationService(*db, chief).form6(2026, 3);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().paymentKind, 5);
        QCOMPARE(groups.first().amounts[6].cents, 0);
    }

    // Pay of March paid on 10 April is the tax of April in Declaration 6.
    void taxOfTheMonthOfPayment()
    {
        workedMarch();
        const DeclarationService service(*db, chief);
        QVERIFY(!service.paidOn(2026, 3).isValid());
        QCOMPARE(service.setPaidOn(2026, 3, QDate(2026, 2, 28)).error,
                 QStringLiteral("Денят на изплащане не може да е преди месеца на ведомостта."));
        QCOMPARE(service.setPaidOn(2026, 4, QDate(2026, 4, 10)).error, QStringLiteral("Първо осчетоводете ведомостта за 04.2026."));
        QVERIFY(service.setPaidOn(2026, 3, QDate(2026, 4, 10)).ok());
        QCOMPARE(service.paidOn(2026, 3), QDate(2026, 4, 10));
        QVERIFY(service.form6Tax(2026, 3).isEmpty());
        const QList<Form6Group> april = service.form6Tax(2026, 4);
        QCOMPARE(april.size(), 1);
        QCOMPARE(april.first().paymentKind, 8);
        QCOMPARE(april.first().date, QDate(2026, 4, 30));
        QCOMPARE(april.first().amounts[6].cents, 17244 + 27090);
        const QByteArray file = service.form6File(april);
        QVERIFY(file.contains(",04,2026,30/04/2026,0,8,,,,,,,443.34,,"));
    }

    // A civil contract's tax goes to the quarterly art. 55 declaration, due
    // at the end of the month after the quarter.
    void civilContractsInTheQuarterlyDeclaration()
    {
        workedMarch();
        const DeclarationService service(*db, chief);
        const QList<CivilTaxRow> rows = service.civilTax(2026, 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, QStringLiteral("Петър Николов Димитров"));
        QCOMPARE(rows.first().tax.cents, 3750);
        QCOMPARE(rows.first().contributions.cents, 0);
        QCOMPARE(DeclarationService::civilTaxDue(2026, 1), QDate(2026, 4, 30));
        // 31.10.2026 is a Saturday and 31.01.2027 a Sunday: the declaration
        // is due on the next working day, as the tax calendar has it.
        QCOMPARE(DeclarationService::civilTaxDue(2026, 3), QDate(2026, 11, 2));
        QCOMPARE(DeclarationService::civilTaxDue(2026, 4), QDate(2027, 2, 1));
        // Paid in April, the tax belongs to the second quarter.
        QVERIFY(service.setPaidOn(2026, 3, QDate(2026, 4, 10)).ok());
        QVERIFY(service.civilTax(2026, 1).isEmpty());
        QCOMPARE(service.civilTax(2026, 2).size(), 1);
        QTemporaryDir dir;
        const DeclarationExport written = service.exportTo(QStringLiteral("civil"), QStringLiteral("2026-2"), dir.path(), QDate(2026, 7, 5));
        QVERIFY2(written.error.isEmpty(), qPrintable(written.error));
        QFile f(written.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\"123456786\",2026,2,\"7703031234\",\"\xcf\xc5\xd2\xda\xd0 \xcd\xc8\xca\xce\xcb\xce\xc2 "
                                         "\xc4\xc8\xcc\xc8\xd2\xd0\xce\xc2\",03.2026,500.00,0,37.50\r\n\x1a"));
    }

    // Five sick days (8–12 June 2026) at 2 200,00 over 22 working days, as
    // the payroll calculates and posts the month, with a year of service
    // at 0,6 %: 1 700,00 for the 17 days worked and 10,20 seniority; the
    // employer pays 2 × 70 % × 100,60 = 140,84, a benefit that is taxed but
    // bears no contributions: insured are 1 710,20, taxable the whole gross
    // of 1 851,04. Declaration 1 shows 2 employer-paid days and 3 days of
    // the social security.
    void employerPaidSickDays()
    {
        const qint64 e = employee(QStringLiteral("Елена Колева"), QStringLiteral("8804041234"), QStringLiteral("2025-05-05"),
                                  QStringLiteral("labour"), QStringLiteral("T3"), QString(), 220000);
        Absence sick;
        sick.employeeId = e;
        sick.kind = QStringLiteral("sick");
        sick.from = QDate(2026, 6, 8);
        sick.to = QDate(2026, 6, 12);
        QVERIFY(HrService(*db, chief).addAbsence(sick).ok());
        postedByThePayroll(2026, 6);
        const QList<Form1Record> records = DeclarationService(*db, chief).form1(2026, 6);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().employerSickDays, 2);
        QCOMPARE(records.first().benefitDays, 3);
        QCOMPARE(records.first().insuredDays, 17);
        const QStringList fields = DeclarationService::form1Fields(records.first(), 2026, 6, QStringLiteral("123456786"),
                                                                   QStringLiteral("123456786"));
        QCOMPARE(fields.at(18), QStringLiteral("\"2288\""));
        QCOMPARE(fields.at(20), QStringLiteral("3"));
        QCOMPARE(fields.at(24), QStringLiteral("2"));
        QCOMPARE(fields.at(33), QStringLiteral("1710.20"));
        QCOMPARE(fields.at(47), QStringLiteral("1851.04"));
    }

    // June 2026 (22 working days), 13,78 % and 19,42 %. A manager under a
    // contract of management is insured on no less than the minimum
    // insurable income and no more than the ceiling; the tax is on what
    // was paid less the contributions: (500,00 - 85,46) x 10 % = 41,45. A
    // labour contract is held to the amount the company entered for the
    // person's group.
    void insuredOnTheMinimum_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("salary");
        QTest::addColumn<QString>("groupMinimum"); // the company's amount for group 1, none when empty
        QTest::addColumn<qint64>("employeeContrib");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<qint64>("net");
        QTest::addColumn<qint64>("employer");
        QTest::addColumn<QString>("field34");
        QTest::newRow("manager paid 500,00") << "management" << 50000LL << QString() << 8546LL << 4145LL << 37309LL
                                             << 12044LL << QStringLiteral("620.20");
        QTest::newRow("manager above the ceiling") << "management" << 300000LL << QString() << 29098LL << 27090LL
                                                   << 243812LL << 41008LL << QStringLiteral("2111.64");
        // 900,00 x 13,78 % = 124,02; (800,00 - 124,02) x 10 % = 67,60.
        QTest::newRow("labour below the group's amount") << "labour" << 80000LL << QStringLiteral("900.00") << 12402LL
                                                         << 6760LL << 60838LL << 17478LL << QStringLiteral("900.00");
        QTest::newRow("labour above it") << "labour" << 100000LL << QStringLiteral("900.00") << 13780LL << 8622LL
                                         << 77598LL << 19420LL << QStringLiteral("1000.00");
    }

    void insuredOnTheMinimum()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, salary);
        QFETCH(QString, groupMinimum);
        const qint64 person = employee(QStringLiteral("Георги Стоянов Петров"), QStringLiteral("8501011234"),
                                       QStringLiteral("2026-01-05"), kind, QStringLiteral("T3"), QString(), salary);
        db->exec(QStringLiteral("UPDATE employees SET qual_group = 1, kid = '6920' WHERE id = ?"), {person});
        if (!groupMinimum.isEmpty())
            QVERIFY(LegalParamService(*db, chief)
                        .set(QStringLiteral("payroll.min_insurable.1"), QDate(2026, 1, 1), groupMinimum, QString())
                        .ok());
        postedByThePayroll(2026, 6);
        const PayrollLine line = PayrollService(*db, chief).payroll(2026, 6).lines.value(0);
        QCOMPARE(line.gross.cents, salary);
        QTEST(line.employee.cents, "employeeContrib");
        QTEST(line.tax.cents, "tax");
        QTEST(line.net.cents, "net");
        QTEST(line.employer.cents, "employer");
        const QList<Form1Record> records = DeclarationService(*db, chief).form1(2026, 6);
        QCOMPARE(records.size(), 1);
        const QStringList fields = DeclarationService::form1Fields(records.first(), 2026, 6, QStringLiteral("123456786"),
                                                                   QStringLiteral("123456786"));
        QTEST(fields.at(33), "field34");
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The posted payroll of the month reversed.
    void reversePayroll(int year, int month)
    {
        const qint64 document = PayrollService(*db, chief).payrollDocument(year, month);
        const IdResult reversed = DocumentService(*db, chief, PostingAccounts::standard())
                                      .storno(document, QDate(year, month, 1).addMonths(1).addDays(-1));
        QVERIFY2(reversed.ok(), qPrintable(reversed.error));
    }

    // April 2026 on 2 000,00 and 1 500,00: social insurance 707,00, the
    // universal pension fund 175,00 and health 280,00, the tax withheld in
    // May 301,77. A bonus of 300,00 takes them to 729,55 / 180,58 / 288,93
    // (2 111,64 insurable) and the tax to 330,23: the agency adds a regular
    // file to what it holds, so the second file carries only the rises. The
    // bonus taken back, the column falls: a correction with its full data.
    void secondDeclarationSixCarriesTheChanges()
    {
        const qint64 ivan = employee(QStringLiteral("Иван Петров Иванов"), QStringLiteral("8501011234"),
                                     QStringLiteral("2026-01-05"), QStringLiteral("labour"), QStringLiteral("T3"), QString(),
                                     200000);
        employee(QStringLiteral("Мария Колева Стоянова"), QStringLiteral("8804041234"), QStringLiteral("2026-01-05"),
                 QStringLiteral("labour"), QStringLiteral("T3"), QString(), 150000);
        postedByThePayroll(2026, 4);
        const DeclarationService service(*db, chief);
        QVERIFY(service.setPaidOn(2026, 4, QDate(2026, 5, 8)).ok());
        QTemporaryDir dir;
        const auto write = [&](const QString &kind, const QString &period) {
            return service.exportTo(kind, period, dir.path(), QDate(2026, 5, 20));
        };
        const DeclarationExport filed = write(QStringLiteral("d6"), QStringLiteral("2026-4"));
        const DeclarationExport filedTax = write(QStringLiteral("d6tax"), QStringLiteral("2026-5"));
        QVERIFY2(filed.error.isEmpty() && filedTax.error.isEmpty(), qPrintable(filed.error + filedTax.error));
        const QByteArray filedBytes = fileBytes(filed.path);
        const QByteArray filedTaxBytes = fileBytes(filedTax.path);
        QVERIFY2(filedBytes.contains(",04,2026,30/04/2026,0,5,707.00,,175.00,,280.00,,,,"), filedBytes.constData());
        QVERIFY2(filedTaxBytes.contains(",05,2026,31/05/2026,0,8,,,,,,,301.77,,"), filedTaxBytes.constData());

        reversePayroll(2026, 4);
        PayEntry bonus;
        bonus.employeeId = ivan;
        bonus.year = 2026;
        bonus.month = 4;
        bonus.elementCode = QStringLiteral("БОНУС");
        bonus.amount = Money{30000};
        const IdResult added = HrService(*db, chief).addEntry(bonus);
        QVERIFY2(added.ok(), qPrintable(added.error));
        postedByThePayroll(2026, 4);
        const DeclarationExport rise = write(QStringLiteral("d6"), QStringLiteral("2026-4"));
        const DeclarationExport taxRise = write(QStringLiteral("d6tax"), QStringLiteral("2026-5"));
        QVERIFY2(rise.error.isEmpty() && taxRise.error.isEmpty(), qPrintable(rise.error + taxRise.error));
        QVERIFY(rise.path != filed.path);
        QCOMPARE(fileBytes(filed.path), filedBytes);
        QCOMPARE(fileBytes(filedTax.path), filedTaxBytes);
        const QByteArray riseBytes = fileBytes(rise.path);
        QVERIFY2(riseBytes.contains(",04,2026,30/04/2026,0,5,22.55,,5.58,,8.93,,,,"), riseBytes.constData());
        QVERIFY2(fileBytes(taxRise.path).contains(",05,2026,31/05/2026,0,8,,,,,,,28.46,,"), fileBytes(taxRise.path).constData());

        reversePayroll(2026, 4);
        QVERIFY(HrService(*db, chief).removeEntry(added.id).ok());
        postedByThePayroll(2026, 4);
        const DeclarationExport fall = write(QStringLiteral("d6"), QStringLiteral("2026-4"));
        const DeclarationExport taxFall = write(QStringLiteral("d6tax"), QStringLiteral("2026-5"));
        QVERIFY2(fall.error.isEmpty() && taxFall.error.isEmpty(), qPrintable(fall.error + taxFall.error));
        QVERIFY(fall.path != rise.path && fall.path != filed.path);
        QCOMPARE(fileBytes(rise.path), riseBytes);
        const QByteArray fallBytes = fileBytes(fall.path);
        QVERIFY2(fallBytes.contains(",04,2026,30/04/2026,1,5,707.00,,175.00,,280.00,,,,"), fallBytes.constData());
        QVERIFY2(fileBytes(taxFall.path).contains(",05,2026,31/05/2026,1,8,,,,,,,301.77,,"), fileBytes(taxFall.path).constData());

        // Nothing changed since: nothing is written.
        const int logged = db->scalar(QStringLiteral("SELECT COUNT(*) FROM declaration_log")).toInt();
        QCOMPARE(write(QStringLiteral("d6"), QStringLiteral("2026-4")).error,
                 QStringLiteral("Сумите за 04.2026 са същите като в подадената декларация 6: няма какво да се подава."));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM declaration_log")).toInt(), logged);
    }

    // September 2026, one employee on 1 500,00: Declaration 6 declares ДОО
    // 303,00 (20,2 % with the accident fund's 0,9 %), ДЗПО 75,00 (5 %) and
    // health 120,00 (8 %), 498,00 in all. The payroll reversed and not run
    // again, what was filed stands: the month offers the correcting files,
    // the column of labour at nothing (code 1) and the person's record of
    // Declaration 1 taken back ("З"). Once filed, nothing stands; the month
    // run again is declared anew as regular data.
    void reversedPayrollLeavesItsDeclarationsToCorrect()
    {
        employee(QStringLiteral("Стоян Петров Илиев"), QStringLiteral("8001010008"), QStringLiteral("2026-01-05"),
                 QStringLiteral("labour"), QStringLiteral("T3"), QString(), 150000);
        postedByThePayroll(2026, 9);
        const DeclarationService service(*db, chief);
        QTemporaryDir dir;
        const auto write = [&](const QString &kind) {
            return service.exportTo(kind, QStringLiteral("2026-9"), dir.path(), QDate(2026, 10, 20));
        };
        const DeclarationExport six = write(QStringLiteral("d6"));
        const DeclarationExport one = write(QStringLiteral("d1"));
        QVERIFY2(six.error.isEmpty() && one.error.isEmpty(), qPrintable(six.error + one.error));
        QVERIFY2(fileBytes(six.path).contains(",09,2026,30/09/2026,0,5,303.00,,75.00,,120.00,,,,"), fileBytes(six.path).constData());
        QVERIFY(!service.standingWithoutPayroll(2026, 9).any());

        reversePayroll(2026, 9);
        const StandingDeclarations standing = service.standingWithoutPayroll(2026, 9);
        QCOMPARE(standing.form6[0], Money{30300});
        QCOMPARE(standing.form6[2] + standing.form6[3], Money{7500});
        QCOMPARE(standing.form6[4], Money{12000});
        QVERIFY(standing.form1);
        const DeclarationExport sixAtNothing = write(QStringLiteral("d6"));
        const DeclarationExport oneTakenBack = write(QStringLiteral("d1"));
        QVERIFY2(sixAtNothing.error.isEmpty() && oneTakenBack.error.isEmpty(), qPrintable(sixAtNothing.error + oneTakenBack.error));
        QVERIFY(sixAtNothing.path != six.path && oneTakenBack.path != one.path);
        QVERIFY2(fileBytes(sixAtNothing.path).contains(",09,2026,30/09/2026,1,5,,,,,,,,,"), fileBytes(sixAtNothing.path).constData());
        const QList<QByteArray> records = fileBytes(oneTakenBack.path).split('\n');
        QCOMPARE(records.size(), 2); // one record and the end byte after the last CR LF
        // The eleventh field marks the correction: "З" in Windows-1251.
        QCOMPARE(records.first().split(',').value(10), QByteArray("\"\xC7\""));
        QVERIFY(records.first().contains("\"8001010008\""));
        QVERIFY(!service.standingWithoutPayroll(2026, 9).any());
        QCOMPARE(write(QStringLiteral("d6")).error, QStringLiteral("Първо осчетоводете ведомостта за 09.2026."));
        QCOMPARE(write(QStringLiteral("d1")).error, QStringLiteral("Първо осчетоводете ведомостта за 09.2026."));

        postedByThePayroll(2026, 9);
        const DeclarationExport sixAgain = write(QStringLiteral("d6"));
        const DeclarationExport oneAgain = write(QStringLiteral("d1"));
        QVERIFY2(sixAgain.error.isEmpty() && oneAgain.error.isEmpty(), qPrintable(sixAgain.error + oneAgain.error));
        QVERIFY2(fileBytes(sixAgain.path).contains(",09,2026,30/09/2026,0,5,303.00,,75.00,,120.00,,,,"),
                 fileBytes(sixAgain.path).constData());
        QCOMPARE(fileBytes(oneAgain.path).split('\n').first().split(',').value(10), QByteArray("0"));
    }

    // A civil fee below the minimum wage bears no contributions unless the
    // person is insured elsewhere that month: then it gives no insurance
    // time and is left out of Declaration 1. March 2026: 1 000,00 less 25 %
    // is 750,00, above the minimum wage.
    void civilContractsInDeclarationOne_data()
    {
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<bool>("insuredElsewhere");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("insurable"); // field 34 of the person's line
        QTest::newRow("fee below the minimum wage") << 50000LL << false << 1 << QString();
        QTest::newRow("insured elsewhere") << 50000LL << true << 2 << QStringLiteral("375.00");
        QTest::newRow("fee above the minimum wage") << 100000LL << false << 2 << QStringLiteral("750.00");
    }

    void civilContractsInDeclarationOne()
    {
        QFETCH(qint64, fee);
        QFETCH(bool, insuredElsewhere);
        QFETCH(QString, insurable);
        employee(QStringLiteral("Иван Петров Иванов"), QStringLiteral("8501011234"), QStringLiteral("2025-01-10"));
        const qint64 civil = employee(QStringLiteral("Петър Николов Димитров"), QStringLiteral("7703031234"),
                                      QStringLiteral("2026-03-01"), QStringLiteral("civil"), QStringLiteral("CIV"),
                                      QStringLiteral("2026-03-31"), fee);
        if (insuredElsewhere)
            QVERIFY(HrService(*db, chief).setInsuredElsewhere(civil, true).ok());
        postedByThePayroll(2026, 3);
        const DeclarationService service(*db, chief);
        QString error;
        int count = 0;
        const QByteArray d1 = service.form1File(2026, 3, &error, &count);
        QVERIFY2(!d1.isEmpty(), qPrintable(error));
        QTEST(count, "records");
        QString line;
        for (const QByteArray &l : d1.split('\n')) {
            if (l.contains("\"7703031234\""))
                line = QString::fromLatin1(l);
        }
        QCOMPARE(line.isEmpty() ? QString() : line.split(QLatin1Char(',')).at(33), insurable);
        // The tax stays in the quarterly declaration of civil contracts.
        QCOMPARE(service.civilTax(2026, 1).size(), 1);
    }

    // A month in which nobody earned anything is still declared.
    void zeroMonthIsFiled()
    {
        const qint64 e = employee(QStringLiteral("Никола Тодоров"), QStringLiteral("8805051234"), QStringLiteral("2025-05-05"));
        payrollMonth(2026, 5, {{e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("T3")}});
        QString error;
        int count = 0;
        const QByteArray d1 = DeclarationService(*db, chief).form1File(2026, 5, &error, &count);
        QVERIFY2(!d1.isEmpty(), qPrintable(error));
        QCOMPARE(count, 1);
        const QList<QByteArray> fields = d1.split(',');
        QCOMPARE(fields.at(33), QByteArray("0"));
        QCOMPARE(fields.at(34), QByteArray("0"));
        QCOMPARE(DeclarationService(*db, chief).form6File(DeclarationService(*db, chief).form6(2026, 5), &error), QByteArray());
        QCOMPARE(error, QStringLiteral("Няма суми за деклариране."));
    }

    void form1Refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("draft") << "draft" << "Първо осчетоводете ведомостта за 03.2026.";
        QTest::newRow("eik") << "eik" << "Фирмата няма ЕИК от 9, 10 или 13 цифри: „Файл › Данни за фирмата“.";
        QTest::newRow("no lines") << "empty" << "Във ведомостта за 03.2026 няма осигурени лица.";
        QTest::newRow("missing data") << "noegn" << "Без Егн: няма ЕГН (ЛНЧ) от 9 или 10 цифри.";
    }

    void form1Refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        const qint64 e = employee(QStringLiteral("Без Егн"), setup == QLatin1String("noegn") ? QString() : QStringLiteral("8501011234"),
                                  QStringLiteral("2025-01-10"));
        QList<StoredLine> lines;
        if (setup != QLatin1String("empty"))
            lines.append({e, 100000, 100000, 13780, 8622, 77598, 19420, 21, 21, 0, 0, 0, QStringLiteral("T3")});
        payrollMonth(2026, 3, lines, setup != QLatin1String("draft"));
        if (setup == QLatin1String("eik"))
            db->exec(QStringLiteral("UPDATE company SET eik = '12345678901'"));
        QString message;
        QCOMPARE(DeclarationService(*db, chief).form1File(2026, 3, &message), QByteArray());
        QCOMPARE(message, error);
    }

    // The files are read back by iconv as the agency's Windows-1251.
    void iconvRestoresTheNames()
    {
        const QString iconv = tool(QStringLiteral("iconv"));
        if (iconv.isEmpty())
            QSKIP("iconv is not installed");
        workedMarch();
        QTemporaryDir dir;
        const DeclarationExport d1 = DeclarationService(*db, chief).exportTo(QStringLiteral("d1"), QStringLiteral("2026-3"), dir.path(),
                                                                              QDate(2026, 4, 20));
        QVERIFY2(d1.error.isEmpty(), qPrintable(d1.error));
        const ToolRun run = runTool(iconv, {QStringLiteral("-f"), QStringLiteral("WINDOWS-1251"), QStringLiteral("-t"),
                                            QStringLiteral("UTF-8"), d1.path});
        QVERIFY2(run.ok(), qPrintable(run.report()));
        const QString text = QString::fromUtf8(run.out);
        QVERIFY(text.contains(QStringLiteral("\"СТОЯНОВА\",\"МГ\"")));
        QVERIFY(text.contains(QStringLiteral("\"ИВАНОВ\",\"ИП\",1")));
    }

    // January 2026 filed for Иван Петров Иванов, ЕГН 8501011234; then his
    // name is corrected to Стоянов and his ЕГН to 8501021232. January's
    // Declaration 1 is made again byte for byte, February declares the new
    // facts, and January reversed and run again goes out as a correction:
    // the record filed under the wrong ЕГН taken back ("З"), the person
    // declared under the right one.
    void factsCorrectedAfterAMonthWasFiled()
    {
        const qint64 ivan = employee(QStringLiteral("Иван Петров Иванов"), QStringLiteral("8501011234"), QStringLiteral("2026-01-05"),
                                     QStringLiteral("labour"), QStringLiteral("T3"), QString(), 150000);
        postedByThePayroll(2026, 1);
        const DeclarationService service(*db, chief);
        QTemporaryDir dir;
        const DeclarationExport january = service.exportTo(QStringLiteral("d1"), QStringLiteral("2026-1"), dir.path(), QDate(2026, 2, 20));
        QVERIFY2(january.error.isEmpty(), qPrintable(january.error));
        const QByteArray filed = fileBytes(january.path);
        QVERIFY2(filed.contains(toCp1251(QStringLiteral("\"8501011234\",0,\"ИВАНОВ\",\"ИП\",1,5,0,0,"))), filed.constData());

        correctThePerson(ivan, QStringLiteral("Иван Петров Стоянов"), QStringLiteral("8501021232"));
        QCOMPARE(service.form1File(2026, 1), filed);
        postedByThePayroll(2026, 2);
        const Form1Record february = service.form1(2026, 2).value(0);
        QCOMPARE((QStringList{february.egn, february.surname}), (QStringList{QStringLiteral("8501021232"), QStringLiteral("СТОЯНОВ")}));

        reversePayroll(2026, 1);
        postedByThePayroll(2026, 1);
        const DeclarationExport correction =
            service.exportTo(QStringLiteral("d1"), QStringLiteral("2026-1"), dir.path(), QDate(2026, 2, 25));
        QVERIFY2(correction.error.isEmpty(), qPrintable(correction.error));
        QVERIFY(correction.path != january.path);
        QCOMPARE(fileBytes(january.path), filed);
        const QList<QByteArray> records = fileBytes(correction.path).split('\n');
        QCOMPARE(correction.records, 2);
        QVERIFY2(records.value(0).contains(toCp1251(QStringLiteral("\"8501011234\",0,\"ИВАНОВ\",\"ИП\",1,5,0,\"З\","))),
                 records.value(0).constData());
        QVERIFY2(records.value(1).contains(toCp1251(QStringLiteral("\"8501021232\",0,\"СТОЯНОВ\",\"ИП\",1,5,0,0,"))),
                 records.value(1).constData());
    }

    // A filed civil-contract declaration and a filed annual report keep the
    // person as they named her: after Иван Петров Иванов, ЕГН 8501011234, is
    // corrected to Стоянов, 8501021232, the filed period made again is the
    // same byte for byte, and the next period names the corrected person.
    void filedFilesKeepTheirPersons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("nextYear");
        QTest::addColumn<int>("nextMonth");
        QTest::addColumn<QString>("surname");
        QTest::newRow("civil contracts, 1st quarter then 2nd") << "civil" << "civil" << "2026-1" << "2026-2" << 2026 << 4 << "СТОЯНОВ";
        QTest::newRow("annual report, 2026 then 2027") << "spr73" << "labour" << "2026" << "2027" << 2027 << 1 << "Стоянов";
    }

    void filedFilesKeepTheirPersons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, contract);
        QFETCH(QString, period);
        QFETCH(QString, next);
        QFETCH(int, nextYear);
        QFETCH(int, nextMonth);
        QFETCH(QString, surname);
        const bool civil = contract == QLatin1String("civil");
        const QString profile = civil ? QStringLiteral("CIV") : QStringLiteral("T3");
        const qint64 ivan = employee(QStringLiteral("Иван Петров Иванов"), QStringLiteral("8501011234"), QStringLiteral("2026-01-05"),
                                     contract, profile, QString(), 150000);
        // 1 500,00 on a labour contract: 206,70 contributions, 129,33 tax;
        // a civil fee of 500,00: 37,50 tax.
        const StoredLine pay = civil ? StoredLine{ivan, 50000, 0, 0, 3750, 46250, 0, 0, 0, 0, 0, 0, profile}
                                     : StoredLine{ivan, 150000, 150000, 20670, 12933, 116397, 29130, 21, 21, 0, 0, 0, profile};
        payrollMonth(2026, 1, {pay});
        const DeclarationService service(*db, chief);
        QTemporaryDir dir;
        const DeclarationExport filed = service.exportTo(kind, period, dir.path(), QDate(2026, 12, 20));
        QVERIFY2(filed.error.isEmpty(), qPrintable(filed.error));
        const QByteArray bytes = fileBytes(filed.path);
        QVERIFY2(bytes.contains("8501011234"), bytes.constData());

        correctThePerson(ivan, QStringLiteral("Иван Петров Стоянов"), QStringLiteral("8501021232"));

        QTemporaryDir again;
        const DeclarationExport remade = service.exportTo(kind, period, again.path(), QDate(2026, 12, 21));
        QVERIFY2(remade.error.isEmpty(), qPrintable(remade.error));
        QCOMPARE(fileBytes(remade.path), bytes);

        payrollMonth(nextYear, nextMonth, {pay});
        QTemporaryDir later;
        const DeclarationExport following = service.exportTo(kind, next, later.path(), QDate(nextYear, 12, 20));
        QVERIFY2(following.error.isEmpty(), qPrintable(following.error));
        const QByteArray nextBytes = fileBytes(following.path);
        QVERIFY2(nextBytes.contains("8501021232") && !nextBytes.contains("8501011234"), nextBytes.constData());
        QVERIFY2(nextBytes.contains(toCp1251(surname)), nextBytes.constData());
    }

    // The annual report of 2026 filed with January and December's 1 500,00
    // each: December paid on 01.02.2027 is income of 2027 (ЗДДФЛ, чл. 49),
    // so the filed person's figures would change, which only a correcting
    // report does (чл. 73, ал. 9). The pay day says so, and the report is
    // not made again as a second original; paid back by 31.01 it is made
    // again as filed.
    void annualReportFiledKeepsItsFigures()
    {
        const qint64 ivan = employee(QStringLiteral("Иван Петров Иванов"), QStringLiteral("8501011234"), QStringLiteral("2026-01-05"),
                                     QStringLiteral("labour"), QStringLiteral("T3"), QString(), 150000);
        const StoredLine pay{ivan, 150000, 150000, 20670, 12933, 116397, 29130, 21, 21, 0, 0, 0, QStringLiteral("T3")};
        payrollMonth(2026, 1, {pay});
        payrollMonth(2026, 12, {pay});
        const DeclarationService service(*db, chief);
        QTemporaryDir dir;
        const DeclarationExport filed = service.exportTo(QStringLiteral("spr73"), QStringLiteral("2026"), dir.path(), QDate(2027, 2, 10));
        QVERIFY2(filed.error.isEmpty(), qPrintable(filed.error));
        QString told;
        QVERIFY(service.setPaidOn(2026, 12, QDate(2027, 2, 1), &told).ok());
        QCOMPARE(told, QStringLiteral("Справката по чл. 73 за 2026 г. е подадена: промените в нея се подават с коригираща справка до "
                                      "30.09.2027 г. (ЗДДФЛ, чл. 73, ал. 9)."));
        QTemporaryDir again;
        QCOMPARE(service.exportTo(QStringLiteral("spr73"), QStringLiteral("2026"), again.path(), QDate(2027, 2, 11)).error,
                 QStringLiteral("Справката по чл. 73 за 2026 г. е подадена с други суми за Иван Петров Иванов: промените се подават с "
                                "коригираща справка (ЗДДФЛ, чл. 73, ал. 9) до 30.09.2027 г., не с нова справка."));
        QVERIFY(service.setPaidOn(2026, 12, QDate(2027, 1, 31)).ok());
        const DeclarationExport remade = service.exportTo(QStringLiteral("spr73"), QStringLiteral("2026"), again.path(), QDate(2027, 2, 12));
        QVERIFY2(remade.error.isEmpty(), qPrintable(remade.error));
        QCOMPARE(fileBytes(remade.path), fileBytes(filed.path));
    }

    // A foreigner's number is the person's: marked on one of her contracts
    // it is marked on all, a new contract of hers takes it, and January's
    // Declaration 1, filed with it, is made again byte for byte after she
    // gets an ЕГН, while February declares the ЕГН as an ЕГН.
    void foreignNumberIsThePersons()
    {
        const QString lnch = QStringLiteral("1000000001");
        const qint64 first = employee(QStringLiteral("Джон Майкъл Смит"), lnch, QStringLiteral("2026-01-05"), QStringLiteral("labour"),
                                      QStringLiteral("T3"), QString(), 150000);
        const qint64 second = employee(QStringLiteral("Джон Майкъл Смит"), lnch, QStringLiteral("2026-01-05"),
                                       QStringLiteral("management"), QStringLiteral("T3"), QString(), 100000);
        const DeclarationService service(*db, chief);
        InsuredData data = service.insured(first);
        data.idKind = 2;
        const IdResult marked = service.saveInsured(first, data);
        QVERIFY2(marked.ok(), qPrintable(marked.error));
        QCOMPARE(service.insured(second).idKind, 2);
        Employee third;
        third.name = QStringLiteral("Джон Майкъл Смит");
        third.egn = lnch;
        third.hiredOn = QDate(2026, 1, 5);
        third.salary = Money{100000};
        third.contract = QStringLiteral("Граждански договор");
        const IdResult added = PayrollService(*db, chief).saveEmployee(third);
        QVERIFY2(added.ok(), qPrintable(added.error));
        QCOMPARE(service.insured(added.id).idKind, 2);

        payrollMonth(2026, 1,
                     {{first, 150000, 150000, 20670, 12933, 116397, 27780, 20, 20, 0, 0, 0, QStringLiteral("T3")},
                      {second, 100000, 100000, 13780, 8622, 77598, 18520, 20, 20, 0, 0, 0, QStringLiteral("T3")}});
        QTemporaryDir dir;
        const DeclarationExport january = service.exportTo(QStringLiteral("d1"), QStringLiteral("2026-1"), dir.path(), QDate(2026, 2, 20));
        QVERIFY2(january.error.isEmpty(), qPrintable(january.error));
        const QByteArray filed = fileBytes(january.path);
        QVERIFY2(filed.contains(toCp1251(QStringLiteral("\"1000000001\",2,\"СМИТ\""))), filed.constData());

        data = service.insured(first);
        data.idKind = 0;
        QVERIFY(service.saveInsured(first, data).ok());
        correctThePerson(first, QStringLiteral("Джон Майкъл Смит"), QStringLiteral("8501021232"));
        QCOMPARE(service.form1File(2026, 1), filed);
        payrollMonth(2026, 2,
                     {{first, 150000, 150000, 20670, 12933, 116397, 27780, 20, 20, 0, 0, 0, QStringLiteral("T3")},
                      {second, 100000, 100000, 13780, 8622, 77598, 18520, 20, 20, 0, 0, 0, QStringLiteral("T3")}});
        for (const Form1Record &r : service.form1(2026, 2))
            QCOMPARE((QStringList{r.egn, QString::number(r.idKind)}), (QStringList{QStringLiteral("8501021232"), QStringLiteral("0")}));
    }

    // The file goes whole into the declaration's subfolder, the log names it,
    // and a log that cannot be written is reported with the written path.
    void exportAndLog()
    {
        workedMarch();
        const DeclarationService service(*db, chief);
        QTemporaryDir dir;
        QVERIFY(!service.lastFile(QStringLiteral("D1"), 2026, 3));
        const DeclarationExport d1 = service.exportTo(QStringLiteral("d1"), QStringLiteral("2026-3"), dir.path(), QDate(2026, 4, 20));
        QVERIFY2(d1.error.isEmpty(), qPrintable(d1.error));
        QCOMPARE(d1.path, dir.filePath(QStringLiteral("Декларация 1 за 03-2026/EMPL2021.TXT")));
        QCOMPARE(d1.records, 2);
        const std::optional<DeclarationFile> logged = service.lastFile(QStringLiteral("D1"), 2026, 3);
        QVERIFY(logged);
        QCOMPARE(logged->fileName, QStringLiteral("EMPL2021.TXT"));
        QCOMPARE(logged->records, 2);
        QCOMPARE(logged->createdBy, chief);
        QVERIFY(QDir(dir.filePath(QStringLiteral("Декларация 1 за 03-2026"))).entryList(QDir::Files | QDir::Hidden).size() == 1);

        QCOMPARE(service.exportTo(QStringLiteral("d6tax"), QStringLiteral("2026-3"), dir.path(), QDate(2026, 4, 20)).error,
                 QStringLiteral("През 03.2026 няма удържан данък: отбележете кога са изплатени заплатите."));
        QCOMPARE(service.exportTo(QStringLiteral("spr"), QStringLiteral("2026-3"), dir.path(), QDate(2026, 4, 20)).error,
                 QStringLiteral("Непознат вид файл."));
        QCOMPARE(DeclarationService(*db, nobody).exportTo(QStringLiteral("d1"), QStringLiteral("2026-3"), dir.path(), QDate()).error.isEmpty(),
                 false);

        // A folder that cannot be made: nothing is logged.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(service.exportTo(QStringLiteral("d6"), QStringLiteral("2026-3"), blocker.fileName(), QDate(2026, 4, 20))
                    .error.startsWith(QStringLiteral("Папката „")));
        QVERIFY(!service.lastFile(QStringLiteral("D6"), 2026, 3));

        db->exec(QStringLiteral("CREATE TRIGGER no_log BEFORE INSERT ON declaration_log BEGIN SELECT RAISE(ABORT, 'дневникът е заключен'); END"));
        const DeclarationExport d6 = service.exportTo(QStringLiteral("d6"), QStringLiteral("2026-3"), dir.path(), QDate(2026, 4, 20));
        QVERIFY(QFile::exists(d6.path));
        QVERIFY2(d6.error.contains(QStringLiteral("не е вписан в дневника")), qPrintable(d6.error));
        QVERIFY(!service.lastFile(QStringLiteral("D6"), 2026, 3));
    }

    void budgetPayments()
    {
        workedMarch();
        const DeclarationService service(*db, chief);
        QVERIFY(!service.paymentsOrdered(2026, 3));
        const IdResult ordered = service.orderPayments(2026, 3);
        QVERIFY2(ordered.ok(), qPrintable(ordered.error));
        QCOMPARE(ordered.id, 4);
        QVERIFY(service.paymentsOrdered(2026, 3));
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents FROM budget_payments WHERE account_code = 'tax'")).toLongLong(),
                 17244 + 27090);
        QCOMPARE(db->scalar(QStringLiteral("SELECT basis FROM budget_payments WHERE account_code = 'doo'")).toString(),
                 QStringLiteral("Вноски за ДОО върху заплатите за м. 03.2026"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT SUM(amount_cents) FROM budget_payments WHERE account_code <> 'tax'")).toLongLong(),
                 27560 + 38840 + 29098 + 41008);
        QCOMPARE(service.orderPayments(2026, 3).error,
                 QStringLiteral("Плащанията към бюджета за 03.2026 вече са наредени: „Банка и каса › Плащания към бюджета“."));
    }

    void budgetPaymentsRefused()
    {
        workedMarch();
        db->exec(QStringLiteral("UPDATE company SET eik = ''"));
        QCOMPARE(DeclarationService(*db, chief).orderPayments(2026, 3).error,
                 QStringLiteral("Фирмата няма ЕИК. Въведете го в „Файл › Данни за фирмата“: преводът към НАП го изисква."));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM budget_payments")).toInt(), 0);
        QCOMPARE(DeclarationService(*db, chief).orderPayments(2026, 4).error, QStringLiteral("Първо осчетоводете ведомостта за 04.2026."));
    }
};

} // namespace

BRINMARK_TEST(TstDeclarationFiles)
#include "tst_declaration_files.moc"

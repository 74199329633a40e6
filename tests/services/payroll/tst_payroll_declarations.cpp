// A month of pay from the employees to the filed declarations: the payroll
// is calculated and posted, and Declarations 1 and 6 and the quarterly list
// of civil contracts are written from what was posted.
#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "PayrollFixture.h"

#include "data/Database.h"
#include "services/documents/DocumentService.h"
#include "services/formats/Cp1251.h"
#include "services/documents/PostingEngine.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstPayrollDeclarations : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 ivan = 0;
    qint64 petya = 0;
    qint64 petar = 0;
    qint64 maria = 0;

    qint64 hire(const QString &name, const QString &egn, qint64 cents, const QString &kind = QStringLiteral("labour"),
                const QDate &hired = QDate(2026, 1, 5), const QDate &left = QDate())
    {
        Employee e;
        e.name = name;
        e.egn = egn;
        e.hiredOn = hired;
        e.leftOn = left;
        e.salary = Money{cents};
        e.contractKind = kind;
        const IdResult saved = PayrollService(*db, chief).saveEmployee(e);
        if (!saved.ok())
            qFatal("cannot hire: %s", qPrintable(saved.error));
        if (kind != QLatin1String("labour")) {
            EmployeeFile file;
            file.contractKind = kind;
            HrService(*db, chief).setFile(saved.id, file);
        }
        InsuredData data;
        data.qualGroup = 2;
        if (!DeclarationService(*db, chief).saveInsured(saved.id, data).ok())
            qFatal("cannot save the insured data");
        return saved.id;
    }

    qint64 creditBalance(qint64 document, const QString &account) { return -documentDebit(*db, document, account); }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The fields of Declaration 1 by the person's EGN.
    static QHash<QByteArray, QList<QByteArray>> recordsOf(const QByteArray &file)
    {
        QHash<QByteArray, QList<QByteArray>> records;
        for (const QByteArray &line : file.chopped(3).split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() > 3)
                records.insert(fields.at(3), fields);
        }
        return records;
    }

    // Cents from a file's amount, "1551.96"; an empty field is nothing.
    static qint64 centsOf(const QByteArray &amount)
    {
        const QList<QByteArray> parts = amount.split('.');
        return parts.value(0).toLongLong() * 100 + parts.value(1).leftJustified(2, '0').left(2).toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        db = openPayrollCompany();
        DeclarationSettings s = DeclarationService(*db, chief).settings();
        s.email = QStringLiteral("zaplati@test.bg");
        s.phone = QStringLiteral("029876543");
        QVERIFY(DeclarationService(*db, chief).saveSettings(s).ok());
        ivan = hire(QStringLiteral("Иван Петров Иванов"), QStringLiteral("8501011234"), 200000);
        petya = hire(QStringLiteral("Петя Георгиева Илиева"), QStringLiteral("9002021230"), 300000);
        petar = hire(QStringLiteral("Петър Николов Димитров"), QStringLiteral("7703031235"), 50000, QStringLiteral("civil"),
                     QDate(2026, 6, 1), QDate(2026, 6, 30));
        maria = hire(QStringLiteral("Мария Колева Стоянова"), QStringLiteral("8804041233"), 220000);
        creditService(*db, maria);
        Absence sick;
        sick.employeeId = maria;
        sick.kind = QStringLiteral("sick");
        sick.from = QDate(2026, 6, 8);
        sick.to = QDate(2026, 6, 12);
        QVERIFY(HrService(*db, chief).addAbsence(sick).ok());
    }

    qint64 postMonth(int year, int month)
    {
        const IdResult prepared = PayrollService(*db, chief).prepare(year, month);
        if (!prepared.ok())
            qFatal("cannot prepare: %s", qPrintable(prepared.error));
        const IdResult posted = DocumentService(*db, chief, PostingAccounts::standard()).post(prepared.id);
        if (!posted.ok())
            qFatal("cannot post: %s", qPrintable(posted.error));
        return prepared.id;
    }

    IdResult absent(qint64 employee, const QString &kind, const QDate &from, const QDate &to)
    {
        Absence a;
        a.employeeId = employee;
        a.kind = kind;
        a.from = from;
        a.to = to;
        return HrService(*db, chief).addAbsence(a);
    }

    // The fields of the person's record in the month's Declaration 1.
    QList<QByteArray> form1Record(int year, int month, const QByteArray &egn)
    {
        QTemporaryDir dir;
        const DeclarationExport d1 = DeclarationService(*db, chief)
                                         .exportTo(QStringLiteral("d1"), QStringLiteral("%1-%2").arg(year).arg(month), dir.path(),
                                                   QDate(year, month, 1).addMonths(1));
        if (!d1.error.isEmpty())
            qFatal("no Declaration 1: %s", qPrintable(d1.error));
        return recordsOf(readAll(d1.path)).value('"' + egn + '"');
    }

    // A sick note and the one that carries the incapacity on from the next
    // day, for an employee on 2 000,00 hired 05.01.2026; the first month is
    // posted before the second note is entered. May 2026 has 18 working
    // days. The employer pays the first two days of the incapacity only
    // (КСО, art. 40, para. 5): a continuation takes none of its own.
    void continuedSickNote_data()
    {
        QTest::addColumn<QDate>("firstFrom");
        QTest::addColumn<QDate>("firstTo");
        QTest::addColumn<QDate>("nextFrom");
        QTest::addColumn<QDate>("nextTo");
        QTest::addColumn<int>("employerDays");
        QTest::addColumn<int>("benefitDays");
        QTest::addColumn<qint64>("gross");
        QTest::addColumn<qint64>("net");
        QTest::addColumn<int>("nextEmployerDays"); // the second note in the list of benefits
        // May: 4 and 5 of the first note, 7, 8, 11 and 12 of the second; 12
        // days worked, 2 000,00 × 12 / 18 = 1 333,33.
        QTest::newRow("into May") << QDate(2026, 4, 27) << QDate(2026, 5, 6) << QDate(2026, 5, 7) << QDate(2026, 5, 12) << 0 << 6
                                  << 133333LL << 103464LL << 0;
        // 28–30 April, then 4, 5, 7 and 8 May: 14 days worked in May.
        QTest::newRow("continued from the 1st") << QDate(2026, 4, 28) << QDate(2026, 4, 30) << QDate(2026, 5, 1)
                                                << QDate(2026, 5, 8) << 0 << 4 << 155556LL << 120708LL << 0;
        // A new incapacity after a day at work (5 May): its own two days
        // again, 2 × 70 % × 111,11 = 155,55, beside 13 days worked; the
        // 155,55 is taxed but bears no contributions.
        QTest::newRow("a new note after a break") << QDate(2026, 4, 27) << QDate(2026, 5, 4) << QDate(2026, 5, 7)
                                                  << QDate(2026, 5, 12) << 2 << 3 << 159999LL << 126085LL << 2;
    }

    void continuedSickNote()
    {
        QFETCH(QDate, firstFrom);
        QFETCH(QDate, firstTo);
        QFETCH(QDate, nextFrom);
        QFETCH(QDate, nextTo);
        const qint64 id = hire(QStringLiteral("Елена Колева Стоянова"), QStringLiteral("8805051236"), 200000,
                               QStringLiteral("labour"), QDate(2026, 1, 5));
        creditService(*db, id);
        QVERIFY(absent(id, QStringLiteral("sick"), firstFrom, firstTo).ok());
        postMonth(2026, 4);
        QVERIFY(absent(id, QStringLiteral("sick"), nextFrom, nextTo).ok());
        postMonth(2026, 5);

        PayrollLine may;
        for (const PayrollLine &l : PayrollService(*db, chief).payroll(2026, 5).lines) {
            if (l.employeeId == id)
                may = l;
        }
        QTEST(may.employerSickDays, "employerDays");
        QTEST(may.benefitDays, "benefitDays");
        QTEST(may.gross.cents, "gross");
        QCOMPARE(may.insurable, may.gross - may.sick);
        QTEST(may.net.cents, "net");
        if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("into May")) {
            QCOMPARE(may.employee.cents, 18373);
            QCOMPARE(may.tax.cents, 11496);
            // 258,93 on the pay and 8,81 of health on the six benefit days.
            QCOMPARE(may.employer.cents, 25893 + 881);
        }
        const QList<QByteArray> record = form1Record(2026, 5, "8805051236");
        QCOMPARE(record.value(20).toInt(), may.benefitDays);
        QCOMPARE(record.value(24).toInt(), may.employerSickDays);

        QFETCH(int, nextEmployerDays);
        bool listed = false;
        for (const BenefitRow &row : DeclarationService(*db, chief).benefits(2026)) {
            if (row.employeeId != id)
                continue;
            if (row.from == firstFrom)
                QCOMPARE(row.employerDays, 2);
            if (row.from == nextFrom) {
                QCOMPARE(row.employerDays, nextEmployerDays);
                listed = true;
            }
        }
        QVERIFY(listed);
    }

    // An employee on 2 000,00 on unpaid leave at her own request. Health
    // insurance is due on half the minimum income of the self-insured,
    // 550,66 / 2 = 275,33 for a whole month, 8 % = 22,03, wholly at her
    // expense and paid through the employer (ЗЗО, art. 40, para. 1, item 1,
    // letter "б"). Unpaid leave counts as service only up to 30 working
    // days a year (КСО, art. 9, para. 2, item 3): June's 22 leave 8 for July.
    void unpaidLeaveAtHerRequest_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QByteArray>("julyDays"); // field 19
        QTest::addColumn<int>("julyUnpaid");      // field 24
        QTest::newRow("June and July") << QDate(2026, 6, 1) << QByteArray("\"0888\"") << 8;
        QTest::newRow("July only") << QDate(2026, 7, 1) << QByteArray("\"2388\"") << 23;
    }

    void unpaidLeaveAtHerRequest()
    {
        QFETCH(QDate, from);
        const qint64 ana = hire(QStringLiteral("Ана Иванова Петкова"), QStringLiteral("9106061235"), 200000,
                                QStringLiteral("labour"), QDate(2026, 1, 5));
        QVERIFY(absent(ana, QStringLiteral("unpaid_leave"), from, QDate(2026, 7, 31)).ok());
        const qint64 june = postMonth(2026, 6);
        const qint64 july = postMonth(2026, 7);
        const DeclarationService declarations(*db, chief);
        const PayrollService payroll(*db, chief);

        if (from.month() == 6) {
            // Her June line owes the 22,03: nothing paid, 22,03 to get back.
            PayrollLine line;
            qint64 contributions = 0;
            for (const PayrollLine &l : payroll.payroll(2026, 6).lines) {
                contributions += l.employee.cents + l.employer.cents;
                if (l.employeeId == ana)
                    line = l;
            }
            QCOMPARE(line.gross.cents, 0);
            QCOMPARE(line.employee.cents, 2203);
            QCOMPARE(line.tax.cents, 0);
            QCOMPARE(line.net.cents, -2203);
            QCOMPARE(line.employer.cents, 0);
            // Posted to 461 with the others' contributions, 1 935,47 (the
            // employer's sick days of Мария bear none but the health on the
            // minimum of the self-insured, as her other days of the note:
            // 550,66 × 5 / 22 × 4,8 % = 6,01), and her 22,03.
            QCOMPARE(creditBalance(june, QStringLiteral("461")), contributions);
            QCOMPARE(contributions, 193547 + 2203);
            // Declaration 6 counts it in the health slot, not in social
            // insurance: 160,00 + 168,93 + 136,00 + 6,01 of the others.
            const QList<Form6Group> groups = declarations.form6(2026, 6);
            QCOMPARE(groups.size(), 1);
            QCOMPARE(groups.first().amounts[4].cents, 47094 + 2203);
            QCOMPARE(groups.first().amounts[0].cents + groups.first().amounts[2].cents + groups.first().amounts[4].cents,
                     contributions);
            const QList<QByteArray> record = form1Record(2026, 6, "9106061235");
            QCOMPARE(record.value(18), QByteArray("\"2288\""));
            QCOMPARE(record.value(23), QByteArray("22"));
            QCOMPARE(record.value(43), QByteArray("275.33"));
            QCOMPARE(record.value(44), QByteArray("8"));
            QCOMPARE(record.value(49), QByteArray("0"));
        }
        QVERIFY(july > 0);
        const QList<QByteArray> record = form1Record(2026, 7, "9106061235");
        QFETCH(QByteArray, julyDays);
        QFETCH(int, julyUnpaid);
        QCOMPARE(record.value(18), julyDays);
        QCOMPARE(record.value(23).toInt(), julyUnpaid);
        // Health is due on every day of the leave.
        QCOMPARE(record.value(43), QByteArray("275.33"));
    }

    // April is posted and its Declaration 1 filed; then April is reversed,
    // Иван gets a bonus of 300,00 and the month is run and posted again. The
    // filed file stays as it was filed, and the changed data go to a
    // correcting file of their own, marked "К" for Иван only: taxable
    // 2 300,00, tax 200,90, net 1 808,12 on insurable 2 111,64.
    void reversedMonthIsCorrected()
    {
        const qint64 first = postMonth(2026, 4);
        const DeclarationService declarations(*db, chief);
        QTemporaryDir dir;
        const DeclarationExport filed =
            declarations.exportTo(QStringLiteral("d1"), QStringLiteral("2026-4"), dir.path(), QDate(2026, 5, 25));
        QVERIFY2(filed.error.isEmpty(), qPrintable(filed.error));
        const QByteArray filedBytes = readAll(filed.path);
        QCOMPARE(recordsOf(filedBytes).value("\"8501011234\"").value(10), QByteArray("0"));

        DocumentService docs(*db, chief, PostingAccounts::standard());
        const IdResult reversed = docs.storno(first, QDate(2026, 4, 30));
        QVERIFY2(reversed.ok(), qPrintable(reversed.error));
        PayEntry bonus;
        bonus.employeeId = ivan;
        bonus.year = 2026;
        bonus.month = 4;
        bonus.elementCode = QStringLiteral("БОНУС");
        bonus.amount = Money{30000};
        QVERIFY(HrService(*db, chief).addEntry(bonus).ok());
        postMonth(2026, 4);

        const DeclarationExport corrected =
            declarations.exportTo(QStringLiteral("d1"), QStringLiteral("2026-4"), dir.path(), QDate(2026, 5, 26));
        QVERIFY2(corrected.error.isEmpty(), qPrintable(corrected.error));
        QVERIFY(corrected.path != filed.path);
        QCOMPARE(readAll(filed.path), filedBytes);
        QCOMPARE(corrected.records, 1);
        const QHash<QByteArray, QList<QByteArray>> records = recordsOf(readAll(corrected.path));
        QCOMPARE(records.size(), 1);
        const QList<QByteArray> f = records.value("\"8501011234\"");
        QCOMPARE(f.size(), 53);
        QCOMPARE(f.at(10), toCp1251(QStringLiteral("\"К\"")));
        QCOMPARE(f.at(33), QByteArray("2111.64"));
        QCOMPARE(f.at(47), QByteArray("2300.00"));
        QCOMPARE(f.at(48), QByteArray("200.90"));
        QCOMPARE(f.at(49), QByteArray("1808.12"));
        // The log tells the two files apart.
        QCOMPARE(declarations.lastFile(QStringLiteral("D1"), 2026, 4)->fileName, QStringLiteral("EMPL2021.TXT, корекция 1"));

        // Written again, the correction replaces itself, never the filed file.
        const DeclarationExport again =
            declarations.exportTo(QStringLiteral("d1"), QStringLiteral("2026-4"), dir.path(), QDate(2026, 5, 27));
        QCOMPARE(again.path, corrected.path);
        QCOMPARE(readAll(filed.path), filedBytes);
    }

    // June 2026, 22 working days, third category of labour, accident rate 0,9 %.
    void postedMonthIsDeclared()
    {
        try {
            PayrollService payroll(*db, chief);
            const IdResult prepared = payroll.prepare(2026, 6);
            QVERIFY2(prepared.ok(), qPrintable(prepared.error));
            const IdResult posted = DocumentService(*db, chief, PostingAccounts::standard()).post(prepared.id);
            QVERIFY2(posted.ok(), qPrintable(posted.error));

            // What the payroll computed, against the hand figures.
            const Payroll month = payroll.payroll(2026, 6);
            QVERIFY(month.posted);
            QHash<qint64, PayrollLine> lines;
            for (const PayrollLine &l : month.lines)
                lines.insert(l.employeeId, l);
            QCOMPARE(lines.size(), 4);
            const PayrollLine a = lines.value(ivan);
            QCOMPARE(a.insurable.cents, 200000);
            QCOMPARE(a.employee.cents, 27560);
            QCOMPARE(a.tax.cents, 17244);
            QCOMPARE(a.net.cents, 155196);
            QCOMPARE(a.employer.cents, 38840);
            const PayrollLine b = lines.value(petya);
            QCOMPARE(b.insurable.cents, 211164);
            QCOMPARE(b.employee.cents, 29098);
            QCOMPARE(b.tax.cents, 27090);
            QCOMPARE(b.net.cents, 243812);
            QCOMPARE(b.employer.cents, 41008);
            const PayrollLine c = lines.value(petar);
            QCOMPARE(c.insurable.cents, 0);
            QCOMPARE(c.employee.cents + c.employer.cents, 0);
            QCOMPARE(c.tax.cents, 3750);
            const PayrollLine d = lines.value(maria);
            QCOMPARE(d.employerSickDays, 2);
            QCOMPARE(d.gross.cents, 184000);

            // 421 is left with the net pay of the four.
            QCOMPARE(creditBalance(prepared.id, QStringLiteral("421")), a.net.cents + b.net.cents + c.net.cents + d.net.cents);

            const DeclarationService declarations(*db, chief);
            QTemporaryDir dir;
            const DeclarationExport d1 =
                declarations.exportTo(QStringLiteral("d1"), QStringLiteral("2026-6"), dir.path(), QDate(2026, 7, 20));
            QVERIFY2(d1.error.isEmpty(), qPrintable(d1.error));
            // The civil fee bears no contributions: no insurance time, so
            // the civil contractor is not in Declaration 1.
            QCOMPARE(d1.records, 3);
            const QByteArray form1 = readAll(d1.path);
            const QHash<QByteArray, QList<QByteArray>> records = recordsOf(form1);
            QCOMPARE(records.size(), 3);
            for (const auto &[egn, line] : {std::pair{QByteArray("\"8501011234\""), a}, std::pair{QByteArray("\"9002021230\""), b},
                                            std::pair{QByteArray("\"8804041233\""), d}}) {
                const QList<QByteArray> f = records.value(egn);
                QCOMPARE(f.size(), 53);
                QCOMPARE(centsOf(f.at(33)), line.insurable.cents);
                QCOMPARE(centsOf(f.at(47)), line.gross.cents);
                QCOMPARE(centsOf(f.at(48)), line.tax.cents);
                QCOMPARE(centsOf(f.at(49)), line.net.cents);
                QCOMPARE(f.at(38), QByteArray("0.9"));
            }
            const QList<QByteArray> sickRecord = records.value("\"8804041233\"");
            QCOMPARE(sickRecord.at(19), QByteArray("17"));
            QCOMPARE(sickRecord.at(20), QByteArray("3"));
            QCOMPARE(sickRecord.at(24), QByteArray("2"));
            QVERIFY(!records.contains("\"7703031235\""));

            // Declaration 6: the contributions of the three on labour
            // contracts by fund, and no tax of the civil contract.
            const DeclarationExport d6 =
                declarations.exportTo(QStringLiteral("d6"), QStringLiteral("2026-6"), dir.path(), QDate(2026, 7, 20));
            QVERIFY2(d6.error.isEmpty(), qPrintable(d6.error));
            const QByteArray form6 = readAll(d6.path);
            const QByteArray head("06,2026,30/06/2026,0,5,");
            const qsizetype at = form6.indexOf(head);
            QVERIFY2(at >= 0, form6.constData());
            QVERIFY(!form6.contains(",0,4,"));
            const QList<QByteArray> funds = form6.mid(at + head.size()).split(',');
            qint64 contributions = 0;
            for (int i = 0; i < 6; ++i)
                contributions += centsOf(funds.at(i));
            QCOMPARE(contributions, a.employee.cents + a.employer.cents + b.employee.cents + b.employer.cents
                                        + d.employee.cents + d.employer.cents);
            QCOMPARE(centsOf(funds.at(6)), 0);

            // The tax of the civil contract is in the quarter's art. 55 list.
            const QList<CivilTaxRow> civil = declarations.civilTax(2026, 2);
            QCOMPARE(civil.size(), 1);
            QCOMPARE(civil.first().employeeId, petar);
            QCOMPARE(civil.first().income.cents, 50000);
            QCOMPARE(civil.first().contributions.cents, 0);
            QCOMPARE(civil.first().tax.cents, 3750);

            // Settings changed after posting: what was filed is filed again.
            QVERIFY(payroll.setTzpbRate(QStringLiteral("0.5")).ok());
            db->exec(QStringLiteral("UPDATE employees SET salary_cents = 250000 WHERE id = ?"), {ivan});
            db->exec(QStringLiteral("DELETE FROM legal_params WHERE key = 'payroll.income_tax'"));
            QCOMPARE(declarations.form1File(2026, 6), form1);
            QCOMPARE(declarations.form6File(declarations.form6(2026, 6)), form6);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message));
        }
    }
};

} // namespace

BRINMARK_TEST(TstPayrollDeclarations)
#include "tst_payroll_declarations.moc"

// One person's year as an accountant files it: several contracts in one
// month under the maximum insurable income, income insured elsewhere beside
// a civil contract, a leaver whose other contract goes on, the annual
// equalisation and its refund, a month reversed and run again, per diems
// beside a sick note, seniority across a year end and the reliefs for
// children. Rates of 2026: 13,78 % the person, 18,52 % and 0,9 % accident
// insurance the employer, civil contracts 11,98 % and 15,82 %, tax 10 %; the
// maximum insurable income 2 111,64 to July.
#include "BrinmarkTest.h"
#include "PayrollFixture.h"

#include "services/bank/SalaryFile.h"
#include "services/statements/ClosingService.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstPayrollCases : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    qint64 hire(qint64 cents, const QString &kind, const QDate &hired, const QDate &left = QDate(),
                const QString &egn = personEgn)
    {
        return hirePerson(*db, egn, cents, kind, hired, left);
    }

    qint64 postMonth(int year, int month) { return postPayrollMonth(*db, year, month); }

    // Posts the months and records each as paid on its last day.
    void postAndPay(int year, int from, int to)
    {
        for (int month = from; month <= to; ++month) {
            postMonth(year, month);
            const QDate paid = QDate(year, month, 1).addMonths(1).addDays(-1);
            if (!DeclarationService(*db, chief).setPaidOn(year, month, paid).ok())
                qFatal("cannot record the payment");
        }
    }

    IdResult absent(qint64 employee, const QString &kind, const QDate &from, const QDate &to)
    {
        return enterAbsence(*db, employee, kind, from, to);
    }

    IdResult entry(qint64 employee, int year, int month, const QString &element, qint64 cents, int days = 0)
    {
        return enterPay(*db, employee, year, month, element, cents, days);
    }

    static QList<qint64> figures(const PayrollLine &l) { return lineFigures(l); }

    Form1Record form1Of(int year, int month, qint64 employee) { return form1Record(*db, year, month, employee); }

    // 1 500,00 a month from 01.01.2026, January to November paid by the
    // month's end, December posted; with children's relief of 3 067,75 the
    // settlement refunds 306,77 and books an order.
    void yearOf1500(bool withRelief)
    {
        const qint64 id = hire(150000, QStringLiteral("labour"), QDate(2026, 1, 1));
        postAndPay(2026, 1, 11);
        postMonth(2026, 12);
        if (withRelief)
            QVERIFY(DeclarationService(*db, chief)
                        .addRelief(TaxRelief{0, 2026, id, QString(), QStringLiteral("children"), Money{306775}, QString()})
                        .ok());
    }

private Q_SLOTS:
    void init() { db = openPayrollCompany(); }

    // July 2026 (23 working days) of one person on three contracts: a labour
    // contract of 1 800,00 ending on 15.07 (11 days, 860,87), a contract of
    // management of 700,00 and a new labour contract of 2 000,00 from 16.07
    // (12 days, 1 043,48). The maximum of 2 111,64 is reached on the third:
    // 860,87 + 700,00 leave 550,77 of it (КСО, art. 6, para. 10).
    //   first:  118,63 and 167,18, tax (860,87 − 118,63) × 10 % = 74,22
    //   manager: 96,46 and 135,94, tax (700,00 − 96,46) × 10 % = 60,35
    //   second:  75,90 and 106,96, tax (1 043,48 − 75,90) × 10 % = 96,76
    // Declaration 1 carries each contract with its days and its part.
    void threeContractsUnderTheMaximum()
    {
        const qint64 first = hire(180000, QStringLiteral("labour"), QDate(2026, 1, 5), QDate(2026, 7, 15));
        const qint64 manager = hire(70000, QStringLiteral("management"), QDate(2026, 1, 5));
        const qint64 second = hire(200000, QStringLiteral("labour"), QDate(2026, 7, 16));
        const Payroll july = PayrollService(*db, chief).calculate(2026, 7);
        QCOMPARE(lineOf(july, first).workingDays, 23);
        QCOMPARE(figures(lineOf(july, first)), (QList<qint64>{86087, 86087, 11863, 16718, 7422, 66802}));
        QCOMPARE(figures(lineOf(july, manager)), (QList<qint64>{70000, 70000, 9646, 13594, 6035, 54319}));
        QCOMPARE(figures(lineOf(july, second)), (QList<qint64>{104348, 55077, 7590, 10696, 9676, 87082}));
        postMonth(2026, 7);
        const Form1Record r1 = form1Of(2026, 7, first);
        const Form1Record r2 = form1Of(2026, 7, second);
        QCOMPARE((QList<int>{r1.leaveDay, r1.insuredDays, r2.hireDay, r2.insuredDays}), (QList<int>{15, 11, 16, 12}));
        QCOMPARE((QList<qint64>{r1.insurable.cents, form1Of(2026, 7, manager).insurable.cents, r2.insurable.cents}),
                 (QList<qint64>{86087, 70000, 55077}));
        const FundTotals funds = DeclarationService(*db, chief).funds(2026, 7, QStringLiteral("labour"));
        qint64 contributions = 0;
        for (size_t i = 0; i < 6; ++i)
            contributions += funds[i].cents;
        QCOMPARE(contributions, 11863LL + 16718 + 9646 + 13594 + 7590 + 10696);
        QCOMPARE(funds[6].cents, 7422LL + 6035 + 9676);
    }

    // A civil contract of a person who declared 1 800,00 insured with
    // another employer in July: insured on another basis, the fee less 25 %
    // bears contributions whatever its size (КСО, art. 4, para. 3, item 5),
    // up to what the maximum leaves, 311,64.
    //   1 000,00: 750,00, insured 311,64: 37,33 and 49,30, tax (750,00 −
    //             37,33) × 10 % = 71,27, net 891,40
    //   400,00:   300,00 below the minimum wage, insured all the same: 35,94
    //             and 47,46, tax 26,41, net 337,65
    void civilContractBesideIncomeInsuredElsewhere_data()
    {
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<QList<qint64>>("figures");
        QTest::newRow("above the room left") << 100000LL << QList<qint64>{100000, 31164, 3733, 4930, 7127, 89140};
        QTest::newRow("below the minimum wage") << 40000LL << QList<qint64>{40000, 30000, 3594, 4746, 2641, 33765};
    }

    void civilContractBesideIncomeInsuredElsewhere()
    {
        QFETCH(qint64, fee);
        const qint64 civil = hire(fee, QStringLiteral("civil"), QDate(2026, 7, 1), QDate(2026, 7, 31));
        QVERIFY(HrService(*db, chief)
                    .addIncomeElsewhere(IncomeElsewhere{0, civil, QString(), 2026, 7, Money{180000}, QString()})
                    .ok());
        QTEST(figures(lineOf(PayrollService(*db, chief).calculate(2026, 7), civil)), "figures");
        postMonth(2026, 7);
        const Form1Record r = form1Of(2026, 7, civil);
        QCOMPARE(r.insuredCode, QStringLiteral("14"));
        QCOMPARE(r.insurable.cents, lineOf(PayrollService(*db, chief).payroll(2026, 7), civil).insurable.cents);
    }

    // Hired 02.02.2026 on a labour contract of 1 500,00 (20 days of leave a
    // year, none taken) and a contract of management of 900,00, both going
    // on; the labour contract ends on 12.06.2026, February to May posted.
    // The leave earned is 20 × 4 months 11 days / 12 = 7 days (Labour Code,
    // art. 224, para. 1), at May's 1 500,00 / 18: 583,33, entered in June
    // as an insured earning. June has 22 working days, 10 of them worked:
    // 681,82 + 583,33 = 1 265,15, insured in full (174,34 and 245,69, tax
    // (1 265,15 − 174,34) × 10 % = 109,08); the management contract fills
    // the maximum, 846,49 (116,65 and 164,39, tax (900,00 − 116,65) × 10 %
    // = 78,34). Declaration 1 ends the labour contract on the 12th with 10
    // days; Declaration 6 carries 701,07 of contributions and 187,42 of tax.
    void leaverWhoseOtherContractGoesOn()
    {
        const qint64 labour = hire(150000, QStringLiteral("labour"), QDate(2026, 2, 2));
        const qint64 manager = hire(90000, QStringLiteral("management"), QDate(2026, 2, 2));
        postAndPay(2026, 2, 5);
        Employee leaving;
        for (const Employee &e : PayrollService(*db, chief).employees()) {
            if (e.id == labour)
                leaving = e;
        }
        leaving.leftOn = QDate(2026, 6, 12);
        QVERIFY(PayrollService(*db, chief).saveEmployee(leaving).ok());
        const TerminationPay pay = HrService(*db, chief).termination(labour, QDate(2026, 6, 12), Decimal{}, Decimal{});
        QCOMPARE(pay.unusedDays, 7);
        QCOMPARE(pay.leavePay.cents, 58333);
        PayElement compensation;
        compensation.code = QStringLiteral("ОБЕЗЩ224");
        compensation.name = QStringLiteral("Обезщетение за неизползван отпуск");
        QVERIFY(HrService(*db, chief).saveElement(compensation).ok());
        QVERIFY(entry(labour, 2026, 6, QStringLiteral("ОБЕЗЩ224"), pay.leavePay.cents).ok());

        const Payroll june = PayrollService(*db, chief).calculate(2026, 6);
        QCOMPARE(lineOf(june, labour).workingDays, 22);
        QCOMPARE(figures(lineOf(june, labour)), (QList<qint64>{126515, 126515, 17434, 24569, 10908, 98173}));
        QCOMPARE(figures(lineOf(june, manager)), (QList<qint64>{90000, 84649, 11665, 16439, 7834, 70501}));
        postMonth(2026, 6);
        const Form1Record ended = form1Of(2026, 6, labour);
        QCOMPARE((QList<int>{ended.leaveDay, ended.insuredDays}), (QList<int>{12, 10}));
        QCOMPARE(ended.insurable.cents, 126515);
        QCOMPARE(form1Of(2026, 6, manager).insurable.cents, 84649);
        const QList<Form6Group> d6 = DeclarationService(*db, chief).form6(2026, 6);
        QCOMPARE(d6.size(), 1);
        qint64 contributions = 0;
        for (const Money &m : d6.first().amounts)
            contributions += m.cents;
        QCOMPARE(contributions, 70107);
        QVERIFY(DeclarationService(*db, chief).setPaidOn(2026, 6, QDate(2026, 6, 30)).ok());
        QCOMPARE(DeclarationService(*db, chief).form6Tax(2026, 6).value(0).amounts[6].cents, 18742);
    }

    // A labour contract of 1 200,00 from 02.01 to 30.06.2026 and a contract
    // of management of 800,00 from 02.01.2026 on, one child: the
    // equalisation is the person's, with the company as the main employer on
    // 31 December (ЗДДФЛ, art. 49). 7 200,00 + 9 600,00 = 16 800,00, less
    // contributions 992,16 + 1 322,88 and 3 067,75 for the child (art.
    // 22в): 11 417,21, tax 1 141,72 against 620,76 + 827,76 withheld, 306,80
    // to refund, to the contract still in force.
    void equalisationOfTwoContractsOneEnded()
    {
        const qint64 labour = hire(120000, QStringLiteral("labour"), QDate(2026, 1, 2), QDate(2026, 6, 30));
        const qint64 manager = hire(80000, QStringLiteral("management"), QDate(2026, 1, 2));
        const DeclarationService service(*db, chief);
        QVERIFY(service.addRelief(TaxRelief{0, 2026, manager, QString(), QStringLiteral("children"), Money{306775}, QString()}).ok());
        postAndPay(2026, 1, 12);
        const QList<AnnualTaxRow> rows = service.annualTax(2026);
        QCOMPARE(rows.size(), 1);
        const AnnualTaxRow &year = rows.first();
        QVERIFY(year.mainEmployer);
        QCOMPARE((QList<qint64>{year.income.cents, year.insurance.cents, year.taxBase.cents, year.tax.cents, year.withheld.cents,
                                year.diff.cents}),
                 (QList<qint64>{1680000, 231504, 1141721, 114172, 144852, -30680}));
        QCOMPARE(year.employeeId, manager);
        Q_UNUSED(labour);
    }

    // One person on a labour contract of 1 000,00 and a contract of
    // management of 700,00 from 02.01.2026, one child, 2026 settled on
    // 20.01.2027 (ЗДДФЛ, art. 49, para. 6): 20 400,00 less contributions
    // 2 811,12 and 3 067,75 for the child is 14 521,13, tax 1 452,11
    // against 1 758,84 withheld, 306,73 refunded, booked Дт 454 / Кт 421.
    // The refund is owed to the person on 421 and is paid with January's
    // salary transfer, named in its text and in the plan.
    void refundPaidWithTheNextSalaryTransfer()
    {
        const qint64 labour = hire(100000, QStringLiteral("labour"), QDate(2026, 1, 2));
        const qint64 manager = hire(70000, QStringLiteral("management"), QDate(2026, 1, 2));
        db->exec(QStringLiteral("UPDATE persons SET iban = 'BG80BNBG96611020345678'"));
        const DeclarationService service(*db, chief);
        QVERIFY(service.addRelief(TaxRelief{0, 2026, labour, QString(), QStringLiteral("children"), Money{306775}, QString()}).ok());
        postAndPay(2026, 1, 12);
        const AnnualTaxRow row = service.annualTax(2026).value(0);
        QCOMPARE(row.diff.cents, -30673);
        QVERIFY(service.settleAnnualTax(2026, QDate(2027, 1, 20), true).ok());
        QCOMPARE(SalaryFileService(*db, chief).plan(2026, 12).equalised, QStringList());
        postMonth(2027, 1);
        const Payroll january = PayrollService(*db, chief).payroll(2027, 1);
        const SalaryFilePlan plan = SalaryFileService(*db, chief).plan(2027, 1);
        QCOMPARE(plan.equalised,
                 QStringList{QStringLiteral("Иван Петров Иванов: 306,73 EUR възстановен данък от изравняването за 2026 г.")});
        qint64 transferred = 0;
        for (const SepaPayment &p : plan.payments) {
            transferred += p.amount.cents;
            const qint64 net = lineOf(january, p.endToEndId.endsWith(QString::number(labour)) ? labour : manager).net.cents;
            if (p.amount.cents != net)
                QCOMPARE(p.remittance, QStringLiteral("Заплата за м. 01.2027 и възстановен данък от изравняването за 2026 г."));
        }
        QCOMPARE(transferred, january.total().net.cents + 30673);
        QVERIFY(plan.complete());
    }

    // A leaver has no line in January's payroll: her refund is a transfer
    // of its own, named after the equalisation. 1 000,00 from 02.01 to
    // 31.12.2026 (the main employer on 31 December, ЗДДФЛ, art. 49, para.
    // 1), one child: 12 000,00 − 1 653,60 − 3 067,75 = 7 278,65, tax 727,87
    // against 1 034,64 withheld, 306,77 refunded with January's file.
    void refundToALeaverIsATransferOfItsOwn()
    {
        const qint64 leaver = hire(100000, QStringLiteral("labour"), QDate(2026, 1, 2), QDate(2026, 12, 31));
        hire(150000, QStringLiteral("labour"), QDate(2026, 1, 2), QDate(), QStringLiteral("9002021230"));
        db->exec(QStringLiteral("UPDATE persons SET iban = 'BG80BNBG96611020345678'"));
        const DeclarationService service(*db, chief);
        QVERIFY(service.addRelief(TaxRelief{0, 2026, leaver, QString(), QStringLiteral("children"), Money{306775}, QString()}).ok());
        postAndPay(2026, 1, 12);
        QVERIFY(service.settleAnnualTax(2026, QDate(2027, 1, 20), true).ok());
        postMonth(2027, 1);
        const SalaryFilePlan plan = SalaryFileService(*db, chief).plan(2027, 1);
        QCOMPARE(plan.equalised,
                 QStringList{QStringLiteral("Иван Петров Иванов: 306,77 EUR възстановен данък от изравняването за 2026 г.")});
        QStringList own;
        for (const SepaPayment &p : plan.payments) {
            if (p.remittance.startsWith(QStringLiteral("Възстановен")))
                own << QStringLiteral("%1 %2").arg(p.amount.toString(), p.remittance);
        }
        QCOMPARE(own, QStringList{QStringLiteral("306,77 Възстановен данък от изравняването за 2026 г.")});
    }

    // Twelve months of 1 500,00 in 2026, each paid on its last day but
    // December's: its pay is income of 2026 when paid by 31 January 2027
    // (ЗДДФЛ, art. 49), so the equalisation counts twelve months: 18 000,00,
    // contributions 2 480,40, tax 1 551,96, withheld 1 551,96. Paid on
    // 05.02.2027 it is income of 2027: 2026 has eleven months, 16 500,00.
    void decemberPaidInJanuary_data()
    {
        QTest::addColumn<QDate>("paid");
        QTest::addColumn<QList<qint64>>("year"); // income, contributions, tax, withheld of 2026
        QTest::addColumn<qint64>("next");        // the income of 2027
        QTest::newRow("15.01.2027") << QDate(2027, 1, 15) << QList<qint64>{1800000, 248040, 155196, 155196} << qint64(0);
        QTest::newRow("31.01.2027, the last day") << QDate(2027, 1, 31) << QList<qint64>{1800000, 248040, 155196, 155196} << qint64(0);
        QTest::newRow("01.02.2027, the day after") << QDate(2027, 2, 1) << QList<qint64>{1650000, 227370, 142263, 142263}
                                                    << qint64(150000);
        QTest::newRow("05.02.2027") << QDate(2027, 2, 5) << QList<qint64>{1650000, 227370, 142263, 142263} << qint64(150000);
    }

    void decemberPaidInJanuary()
    {
        QFETCH(QDate, paid);
        hire(150000, QStringLiteral("labour"), QDate(2026, 1, 1));
        postAndPay(2026, 1, 11);
        postMonth(2026, 12);
        const DeclarationService service(*db, chief);
        QVERIFY(service.setPaidOn(2026, 12, paid).ok());
        const AnnualTaxRow row = service.annualTax(2026).value(0);
        QTEST((QList<qint64>{row.income.cents, row.insurance.cents, row.tax.cents, row.withheld.cents}), "year");
        QTEST(service.annualTax(2027).value(0).income.cents, "next");
    }

    // 2026 settled on 20.01.2027 with December posted and not yet paid: the
    // settlement counts twelve months, 18 000,00 and tax 1 551,96. A day of
    // payment of December after 31.01.2027 would make it income of 2027
    // (ЗДДФЛ, art. 49) and leave the settlement with figures the year no
    // longer has: it is refused, naming the settlement. A day by 31 January
    // keeps December in 2026 and is taken. Nothing was booked, so the year
    // can be settled again.
    // 1 500,00 a month from 01.01.2026, January to November paid by the
    // month's end, December posted; 2026 settled on 20.01.2027 at 18 000,00
    // income and 1 551,96 tax. December paid in February is income of 2027
    // (ЗДДФЛ, чл. 49): 16 500,00 and 1 422,63. A settlement that booked
    // nothing is undone by the pay day and made again; one with an order
    // keeps the day refused, naming the order to reverse.
    void payDayAfterASettledYear_data()
    {
        QTest::addColumn<QDate>("firstPaid");
        QTest::addColumn<QDate>("paid");
        QTest::addColumn<bool>("booked");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<qint64>("income");
        QTest::addColumn<qint64>("tax");
        QTest::newRow("01.02.2027, nothing booked")
            << QDate() << QDate(2027, 2, 1) << false << QString()
            << QStringLiteral("Изравняването за 2026 г. от 20.01.2027 не е осчетоводило нищо и е отменено: изплатени на 01.02.2027, "
                              "заплатите за 12.2026 са доход за 2027 г. (ЗДДФЛ, чл. 49); доход 18 000,00 → 16 500,00 EUR, данък "
                              "1 551,96 → 1 422,63 EUR. След 31.01.2027 г. работодателят не изравнява 2026 г. отново (ЗДДФЛ, чл. 49): изравняването му за годината отпада и "
                              "лицето декларира доходите си за 2026 г. с годишна данъчна декларация (чл. 50), а служебната бележка по "
                              "чл. 45 следва ведомостите.")
            << 1650000LL << 142263LL;
        QTest::newRow("31.01.2027") << QDate() << QDate(2027, 1, 31) << false << QString() << QString() << 1800000LL << 155196LL;
        QTest::newRow("into the settled year, nothing booked")
            << QDate(2027, 2, 5) << QDate(2027, 1, 25) << false << QString()
            << QStringLiteral("Изравняването за 2026 г. от 20.01.2027 не е осчетоводило нищо и е отменено: изплатени на 25.01.2027, "
                              "заплатите за 12.2026 са доход за 2026 г. (ЗДДФЛ, чл. 49); доход 16 500,00 → 18 000,00 EUR, данък "
                              "1 422,63 → 1 551,96 EUR. Изравнете 2026 г. отново до 31.01.2027 г.")
            << 1800000LL << 155196LL;
        QTest::newRow("cleared, nothing booked")
            << QDate(2027, 2, 5) << QDate() << false << QString()
            << QStringLiteral("Изравняването за 2026 г. от 20.01.2027 не е осчетоводило нищо и е отменено: без ден на изплащане "
                              "заплатите за 12.2026 са доход за 2026 г. (ЗДДФЛ, чл. 49); доход 16 500,00 → 18 000,00 EUR, данък "
                              "1 422,63 → 1 551,96 EUR. Изравнете 2026 г. отново до 31.01.2027 г.")
            << 1800000LL << 155196LL;
        QTest::newRow("no day to clear") << QDate() << QDate() << false << DeclarationService::payDayUnreadable() << QString()
                                         << 1800000LL << 155196LL;
        QTest::newRow("01.02.2027, a refund booked")
            << QDate() << QDate(2027, 2, 1) << true
            << QStringLiteral("Годишният данък за 2026 г. е изравнен на 20.01.2027. Изплатени на 01.02.2027, заплатите за 12.2026 "
                              "стават доход за 2027 г. (ЗДДФЛ, чл. 49) и изравняването ще остане с други суми. Първо сторнирайте "
                              "мемориалния ордер № %1 от 20.01.2027 на изравняването, после отбележете деня. След 31.01.2027 г. работодателят не изравнява 2026 г. отново (ЗДДФЛ, чл. 49): изравняването му за годината отпада и "
                              "лицето декларира доходите си за 2026 г. с годишна данъчна декларация (чл. 50), а служебната бележка по "
                              "чл. 45 следва ведомостите. Или "
                              "изберете ден до 31.01.2027 г.")
            << QString() << 1800000LL << 124519LL;
    }

    void payDayAfterASettledYear()
    {
        QFETCH(QDate, firstPaid);
        QFETCH(QDate, paid);
        QFETCH(bool, booked);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        QFETCH(qint64, income);
        QFETCH(qint64, tax);
        yearOf1500(booked);
        const DeclarationService service(*db, chief);
        if (firstPaid.isValid())
            QVERIFY(service.setPaidOn(2026, 12, firstPaid).ok());
        const IdResult settled = service.settleAnnualTax(2026, QDate(2027, 1, 20), true);
        QVERIFY2(settled.ok(), qPrintable(settled.error));
        QCOMPARE(settled.id != 0, booked);
        QVERIFY(service.settlementDrifts(QDate(2027, 1, 20)).isEmpty());
        QString told;
        const IdResult marked = service.setPaidOn(2026, 12, paid, &told);
        if (booked)
            error = error.arg(db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {settled.id}).toString());
        QCOMPARE(marked.error, error);
        QCOMPARE(told, notice);
        QCOMPARE(service.paidOn(2026, 12), error.isEmpty() ? paid : firstPaid);
        // Undone, the year waits to be settled again by 31 January, and is,
        // with the figures the pay day gave it; after that day it is left
        // to the person. One that booked an order stays.
        QCOMPARE(service.settledOn(2026).isValid(), notice.isEmpty());
        const QDate againOn = qMax(paid, QDate(2027, 1, 28));
        const IdResult again = service.settleAnnualTax(2026, againOn, true);
        QCOMPARE(again.ok(), !booked && againOn <= QDate(2027, 1, 31));
        const AnnualTaxRow row = service.annualTax(2026).value(0);
        QCOMPARE(row.income.cents, income);
        QCOMPARE(row.tax.cents, tax);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(income_cents || ':' || tax_cents) FROM annual_tax WHERE year = 2026"))
                     .toString(),
                 again.ok() || booked ? QStringLiteral("%1:%2").arg(income).arg(tax) : QString());
        QVERIFY(service.settlementDrifts(againOn).isEmpty());
    }

    // A file settled before pay days were checked can hold a year whose
    // figures moved since, and a settlement's order can be reversed: the
    // month's checklist says so until the year is settled again, by 31
    // January, or that the person declares it after that day.
    void aSettledYearThatNoLongerAgreesIsOnTheChecklist_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("month"); // of the checklist, in 2027
        QTest::addColumn<QString>("drift");
        const QString moved = QStringLiteral("Изравняването за 2026 г. от 20.01.2027 не съответства на ведомостите: доход 18 000,00 → "
                                             "16 500,00 EUR, данък 1 551,96 → 1 422,63 EUR. ");
        const QString late = QStringLiteral("След 31.01.2027 г. работодателят не изравнява 2026 г. отново (ЗДДФЛ, чл. 49): изравняването "
                                            "му за годината отпада и лицето декларира доходите си за 2026 г. с годишна данъчна "
                                            "декларация (чл. 50), а служебната бележка по чл. 45 следва ведомостите.");
        QTest::newRow("pay day moved, January") << false << 1 << moved + QStringLiteral("Изравнете 2026 г. отново до 31.01.2027 г.");
        QTest::newRow("pay day moved, February") << false << 2 << moved + late;
        QTest::newRow("order reversed")
            << true << 2
            << QStringLiteral("Годишният данък за 2026 г. не е изравнен: ордерът на изравняването от 20.01.2027 е сторниран или изтрит. ")
                   + late;
    }

    void aSettledYearThatNoLongerAgreesIsOnTheChecklist()
    {
        QFETCH(bool, reversed);
        QFETCH(int, month);
        QFETCH(QString, drift);
        yearOf1500(reversed);
        const DeclarationService service(*db, chief);
        const IdResult settled = service.settleAnnualTax(2026, QDate(2027, 1, 20), true);
        QVERIFY(settled.ok());
        if (reversed) {
            QVERIFY(DocumentService(*db, chief, PostingAccounts::standard()).storno(settled.id, QDate(2027, 1, 25)).ok());
            QVERIFY(service.setPaidOn(2026, 12, QDate(2027, 2, 1)).ok());
        } else {
            db->exec(QStringLiteral("INSERT INTO payroll_payments (year, month, paid_on) VALUES (2026, 12, '2027-02-05')"));
        }
        const QDate asOf = QDate(2027, month, 1).addMonths(1).addDays(-1);
        QCOMPARE(service.settlementDrifts(asOf), QStringList{drift});
        const auto row = [&]() {
            for (const ChecklistItem &item : ClosingService(*db, chief).checklist(2027, month).items) {
                if (item.title == QStringLiteral("Годишното изравняване на данъка съответства на ведомостите"))
                    return item;
            }
            return ChecklistItem{};
        };
        QCOMPARE(row().state, 1);
        QCOMPARE(row().detail, drift);
        QVERIFY(service.settleAnnualTax(2026, QDate(2027, 1, 28), true).ok());
        QCOMPARE(row().state, 0);
    }

    // Hired 05.01.2026 with 20 days of leave a year and unpaid leave from
    // 02.03 to 30.04.2026, 41 working days: the first 30, to 15.04, are
    // service, the 15 days from 16.04 on are not (Labour Code, art. 160,
    // para. 2), so leave is earned on 15 days less (art. 155, 224). The
    // year, 11 months 27 days: 20 × (357 − 15) / 360 = 19 days, not 20;
    // leaving on 30.06, 5 months 26 days: 20 × (176 − 15) / 360 = 8,94, 9
    // days, not 10.
    void unpaidLeaveBeyondThirtyDaysEarnsNoLeave()
    {
        const qint64 id = hire(150000, QStringLiteral("labour"), QDate(2026, 1, 5));
        QVERIFY(absent(id, QStringLiteral("unpaid_leave"), QDate(2026, 3, 2), QDate(2026, 4, 30)).ok());
        QCOMPARE(PayrollService::workingDays(QDate(2026, 3, 2), QDate(2026, 4, 30)), 41);
        QCOMPARE(HrService(*db, chief).leave(2026, QDate(2026, 12, 31)).value(0).entitlement, 19);
        QCOMPARE(HrService(*db, chief).termination(id, QDate(2026, 6, 30), Decimal{}, Decimal{}).unusedDays, 9);
    }

    // The seniority pay is for service acquired (НСОРЗ, art. 12), and unpaid
    // leave beyond 30 working days a year is none (Labour Code, art. 160,
    // para. 2). Hired 01.03.2025 on 1 000,00, unpaid leave from 02.06 to
    // 30.09.2025: June's 21 working days and July's first 9 are service,
    // the 79 days from 14.07 on are not. The first year completes 79 days
    // after 28.02.2026: March and April pay nothing (1 year 1 month less 79
    // days is 10 months 11 days), May 6,00.
    void seniorityAfterLongUnpaidLeave_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<qint64>("seniority");
        QTest::newRow("March") << 3 << 0LL;
        QTest::newRow("April") << 4 << 0LL;
        QTest::newRow("May") << 5 << 600LL;
    }

    void seniorityAfterLongUnpaidLeave()
    {
        QFETCH(int, month);
        const qint64 id = hire(100000, QStringLiteral("labour"), QDate(2025, 3, 1));
        QVERIFY(absent(id, QStringLiteral("unpaid_leave"), QDate(2025, 6, 2), QDate(2025, 9, 30)).ok());
        QCOMPARE(PayrollService(*db, chief).daysOutOfService(id, QDate(2025, 3, 1), QDate(2026, 3, 31)), 79);
        QTEST(lineOf(PayrollService(*db, chief).calculate(2026, month), id).seniority.cents, "seniority");
    }

    // One person on two contracts, July posted and its Declaration 6 filed;
    // the person then declares 500,00 insured elsewhere for July, and July
    // is reversed and run again. The second labour contract keeps 50,77 of
    // the maximum: 7,00 and 9,86, tax (1 043,48 − 7,00) × 10 % = 103,65.
    // The contributions fell, so the column is filed again with the
    // correction code and its full data: 535,07 (КСО; Наредба № Н-13, the
    // data of a corrected column replace those filed).
    void reversedAndRunAgain()
    {
        const qint64 first = hire(180000, QStringLiteral("labour"), QDate(2026, 1, 5), QDate(2026, 7, 15));
        hire(70000, QStringLiteral("management"), QDate(2026, 1, 5));
        const qint64 second = hire(200000, QStringLiteral("labour"), QDate(2026, 7, 16));
        const qint64 july = postMonth(2026, 7);
        DeclarationService service(*db, chief);
        QTemporaryDir dir;
        const DeclarationExport filed = service.exportTo(QStringLiteral("d6"), QStringLiteral("2026-7"), dir.path(), QDate(2026, 8, 20));
        QVERIFY2(filed.error.isEmpty(), qPrintable(filed.error));
        QVERIFY(service.exportTo(QStringLiteral("d1"), QStringLiteral("2026-7"), dir.path(), QDate(2026, 8, 20)).error.isEmpty());
        QVERIFY(DocumentService(*db, chief, PostingAccounts::standard()).storno(july, QDate(2026, 7, 31)).ok());
        QVERIFY(HrService(*db, chief)
                    .addIncomeElsewhere(IncomeElsewhere{0, first, QString(), 2026, 7, Money{50000}, QString()})
                    .ok());
        postMonth(2026, 7);
        QCOMPARE(figures(lineOf(PayrollService(*db, chief).payroll(2026, 7), second)),
                 (QList<qint64>{104348, 5077, 700, 986, 10365, 93283}));
        const DeclarationExport corrected =
            service.exportTo(QStringLiteral("d6"), QStringLiteral("2026-7"), dir.path(), QDate(2026, 8, 21));
        QVERIFY2(corrected.error.isEmpty(), qPrintable(corrected.error));
        QFile file(corrected.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = file.readAll().split(',');
        // The group: month, year, date, correction, kind, seven amounts.
        QCOMPARE(fields.mid(6, 5), (QList<QByteArray>{"07", "2026", "31/07/2026", "1", "5"}));
        qint64 contributions = 0;
        for (const QByteArray &amount : fields.mid(11, 6))
            contributions += qRound64(amount.toDouble() * 100);
        QCOMPARE(contributions, 53507);
        // Declaration 1 corrects the one contract whose data changed, with
        // its full data: the others stand as filed.
        const DeclarationExport d1 = service.exportTo(QStringLiteral("d1"), QStringLiteral("2026-7"), dir.path(), QDate(2026, 8, 21));
        QVERIFY2(d1.error.isEmpty(), qPrintable(d1.error));
        QCOMPARE(d1.records, 1);
        QFile records(d1.path);
        QVERIFY(records.open(QIODevice::ReadOnly));
        const QList<QByteArray> record = records.readAll().split(',');
        QCOMPARE((QList<QByteArray>{record.at(8), record.at(10), record.at(33)}), (QList<QByteArray>{"16", "\"\xCA\"", "50.77"})); // К in Windows-1251
    }

    // An employee on 1 800,00 in July 2026 (23 working days) sick from 20 to
    // 22.07, the employer paying the 20th and the 21st, and 3 days of a trip.
    // Per diems are no pay: the free part stays out of the average the sick
    // days are paid at (КСО, art. 40, para. 5), out of the pay insured and
    // out of the expense for wages; they are a travel expense on 609, owed
    // to the employee on 421. 20 days worked, 1 565,22.
    //   66,00 (22,00 a day, all free): 2 × 70 % × 78,26 = 109,56; gross
    //     1 740,78, insured 1 565,22, 215,69, tax (1 740,78 − 66,00 −
    //     215,69) × 10 % = 145,91
    //   180,00 (60,00 a day, 48,00 above 44,00 a day): the 48,00 is taxed
    //     and insured pay, 2 × 70 % × (1 565,22 + 48,00) / 20 = 112,92;
    //     gross 1 858,14, insured 1 613,22, 222,30, tax (1 858,14 − 132,00
    //     − 222,30) × 10 % = 150,38
    // Declaration 1's gross pay for the guaranteed-receivables fund is the
    // pay insured, sick days and free per diems left out.
    void perDiemsBesideASickNote_data()
    {
        QTest::addColumn<qint64>("perDiems");
        QTest::addColumn<qint64>("sick");
        QTest::addColumn<QList<qint64>>("figures"); // gross, insurable, the person's, tax
        QTest::newRow("under twice the norm") << 6600LL << 10956LL << QList<qint64>{174078, 156522, 21569, 14591};
        QTest::newRow("over twice the norm") << 18000LL << 11292LL << QList<qint64>{185814, 161322, 22230, 15038};
    }

    void perDiemsBesideASickNote()
    {
        QFETCH(qint64, perDiems);
        QFETCH(QList<qint64>, figures);
        const qint64 id = hire(180000, QStringLiteral("labour"), QDate(2026, 1, 5));
        QVERIFY(absent(id, QStringLiteral("sick"), QDate(2026, 7, 20), QDate(2026, 7, 22)).ok());
        QVERIFY(entry(id, 2026, 7, QStringLiteral("ДНЕВНИ"), perDiems, 3).ok());
        const PayrollLine line = lineOf(PayrollService(*db, chief).calculate(2026, 7), id);
        QCOMPARE(line.employerSickDays, 2);
        QTEST(line.sick.cents, "sick");
        QCOMPARE((QList<qint64>{line.gross.cents, line.insurable.cents, line.employee.cents, line.tax.cents}), figures);
        const qint64 document = postMonth(2026, 7);
        QCOMPARE(documentDebit(*db, document, QStringLiteral("609")), perDiems);
        QCOMPARE(documentDebit(*db, document, QStringLiteral("604")), line.gross.cents - perDiems);
        QCOMPARE(-documentDebit(*db, document, QStringLiteral("421")), line.net.cents);
        QCOMPARE(form1Of(2026, 7, id).gvrsBase.cents, figures.at(1));
    }

    // 1 500,00 from 01.07.2026 with 1 year 6 months of earlier service and
    // 0,6 % a year: the second year completes with 31.12.2026, so December
    // pays one year, 9,00, and January 2027 two, 18,00 (НСОРЗ, art. 12).
    void seniorityAcrossTheYearEnd_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<qint64>("seniority");
        QTest::newRow("December") << 2026 << 12 << 900LL;
        QTest::newRow("January") << 2027 << 1 << 1800LL;
    }

    void seniorityAcrossTheYearEnd()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        const qint64 id = hire(150000, QStringLiteral("labour"), QDate(2026, 7, 1));
        EmployeeFile file;
        file.seniority = ServiceLength{1, 6, 0}.toYears();
        QVERIFY(HrService(*db, chief).setFile(id, file).ok());
        const PayrollLine line = lineOf(PayrollService(*db, chief).calculate(year, month), id);
        QTEST(line.seniority.cents, "seniority");
        QCOMPARE(line.gross.cents, 150000 + line.seniority.cents);
    }

    // Twelve months of 1 500,00 and two children, one of them with a
    // disability: 6 135,50 for the two (ЗДДФЛ, art. 22в) and 6 135,50 for
    // the one (art. 22г). 18 000,00 − 2 480,40 − 12 271,00 = 3 248,60, tax
    // 324,86 against 1 551,96 withheld: 1 227,10 refunded on 20.01.2027,
    // which the company takes off the tax it owes the budget from then on
    // until it is used up (art. 49, para. 6 and 7). From January 2027 the
    // year of service pays 9,00 more: tax (1 509,00 − 207,94) × 10 % =
    // 130,11, declared and paid as nothing from January to September; of
    // October's, 1 227,10 − 9 × 130,11 = 56,11 is left to take: 74,00
    // declared and paid.
    void refundOfTwoChildrenOneDisabled()
    {
        const qint64 id = hire(150000, QStringLiteral("labour"), QDate(2026, 1, 1));
        const DeclarationService service(*db, chief);
        QVERIFY(service.addRelief(TaxRelief{0, 2026, id, QString(), QStringLiteral("children"), Money{613550}, QString()}).ok());
        QVERIFY(service.addRelief(TaxRelief{0, 2026, id, QString(), QStringLiteral("children_disabled"), Money{613550}, QString()})
                    .ok());
        postAndPay(2026, 1, 12);
        const AnnualTaxRow row = service.annualTax(2026).value(0);
        QCOMPARE((QList<qint64>{row.taxBase.cents, row.tax.cents, row.withheld.cents, row.diff.cents}),
                 (QList<qint64>{324860, 32486, 155196, -122710}));
        const IdResult settled = service.settleAnnualTax(2026, QDate(2027, 1, 20), true);
        QVERIFY(settled.ok());
        postAndPay(2027, 1, 10);
        QVERIFY(service.form6Tax(2027, 1).isEmpty());
        QVERIFY(service.form6Tax(2027, 9).isEmpty());
        const QList<Form6Group> october = service.form6Tax(2027, 10);
        QCOMPARE(october.size(), 1);
        QCOMPARE(october.first().paymentKind, 8);
        QCOMPARE(october.first().amounts[6].cents, 7400);
        QVERIFY(service.orderPayments(2027, 1).ok());
        QVERIFY(service.orderPayments(2027, 10).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM budget_payments WHERE account_code = 'tax' AND basis LIKE '%01.2027'"))
                     .toInt(),
                 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents FROM budget_payments WHERE account_code = 'tax' AND basis LIKE '%10.2027'"))
                     .toLongLong(),
                 7400LL);
        // A refund reversed is no refund: the tax is owed in full again.
        QVERIFY(DocumentService(*db, chief, PostingAccounts::standard()).storno(settled.id, QDate(2027, 1, 31)).ok());
        QCOMPARE(service.form6Tax(2027, 1).value(0).amounts[6].cents, 13011);
    }
};

} // namespace

BRINMARK_TEST(TstPayrollCases)
#include "tst_payroll_cases.moc"

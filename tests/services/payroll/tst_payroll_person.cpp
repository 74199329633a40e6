// The payroll by the person: one ЕГН on several contracts, income insured
// elsewhere, a civil contract of the company's own employee, the reliefs
// once a person; per diems, the relief for children, the compensations at
// leaving and a month posted before its sick note's month of onset. Rates of
// 2026: 13,78 % the person, 18,52 % and 0,9 % accident insurance the
// employer, tax 10 %; the maximum insurable income 2 111,64.
#include "BrinmarkTest.h"
#include "PayrollFixture.h"

#include "services/currency/CurrencyService.h"

#include <QFile>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString ivanEgn = personEgn;

class TstPayrollPerson : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    qint64 hire(const QString &egn, qint64 cents, const QString &kind = QStringLiteral("labour"),
                const QDate &hired = QDate(2026, 1, 5), const QDate &left = QDate())
    {
        return hirePerson(*db, egn, cents, kind, hired, left);
    }

    qint64 postMonth(int year, int month) { return postPayrollMonth(*db, year, month); }

    IdResult sickNote(qint64 employee, const QDate &from, const QDate &to)
    {
        return enterAbsence(*db, employee, QStringLiteral("sick"), from, to);
    }

    // The Declaration 1 record of a line: its code and the insurable income.
    std::pair<QString, qint64> form1Of(int year, int month, qint64 employee)
    {
        const Form1Record r = form1Record(*db, year, month, employee);
        return {r.insuredCode, r.employeeId == 0 ? -1 : r.insurable.cents};
    }

    static QList<qint64> figures(const PayrollLine &l) { return lineFigures(l); }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        QVERIFY(PayrollService(*db, chief).setTzpbRate(QStringLiteral("0.9")).ok());
    }

    // A labour contract of 1 800,00 and a contract of management of
    // 1 000,00 of one person: contributions on the sum, at most 2 111,64
    // (КСО, art. 6, para. 10). The labour contract is insured in full
    // (248,04 and 349,56); the management contract on 311,64: 42,94 and
    // 60,52, tax (1 000,00 − 42,94) × 10 % = 95,71, net 861,35; in all
    // 290,98 and 410,08. Declaration 1 carries 1 800,00 and 311,64.
    void twoContractsOfOnePerson()
    {
        const qint64 labour = hire(ivanEgn, 180000);
        const qint64 management = hire(ivanEgn, 100000, QStringLiteral("management"));
        const Payroll july = PayrollService(*db, chief).calculate(2026, 7);
        QCOMPARE(figures(lineOf(july, labour)), (QList<qint64>{180000, 180000, 24804, 34956, 15520, 139676}));
        QCOMPARE(figures(lineOf(july, management)), (QList<qint64>{100000, 31164, 4294, 6052, 9571, 86135}));
        QCOMPARE(july.total().employee.cents, 29098);
        QCOMPARE(july.total().employer.cents, 41008);
        postMonth(2026, 7);
        QCOMPARE(form1Of(2026, 7, labour).second, 180000);
        QCOMPARE(form1Of(2026, 7, management), (std::pair<QString, qint64>{QStringLiteral("10"), 31164}));
    }

    // A manager on 900,00 insured on 1 800,00 with another employer in
    // July: this company insures up to the maximum, 311,64: 42,94 and
    // 60,52, tax (900,00 − 42,94) × 10 % = 85,71, net 771,35; Declaration 1
    // carries 311,64. The entry is the person's: it holds on every record of
    // the ЕГН, once a month, and not in a posted month.
    void incomeInsuredElsewhere()
    {
        const qint64 manager = hire(ivanEgn, 90000, QStringLiteral("management"));
        const qint64 again = hire(ivanEgn, 50000, QStringLiteral("civil"), QDate(2026, 8, 1));
        HrService hr(*db, chief);
        const IdResult entered =
            hr.addIncomeElsewhere(IncomeElsewhere{0, manager, QString(), 2026, 7, Money{180000}, QStringLiteral("декларация")});
        QVERIFY2(entered.ok(), qPrintable(entered.error));
        QCOMPARE(hr.addIncomeElsewhere(IncomeElsewhere{0, again, QString(), 2026, 7, Money{10000}, QString()}).error,
                 QStringLiteral("За Иван Петров Иванов вече е въведен доход при други осигурители за 07.2026."));
        QCOMPARE(hr.incomeElsewhere(2026, 7).size(), 1);
        const PayrollLine line = lineOf(PayrollService(*db, chief).calculate(2026, 7), manager);
        QCOMPARE(figures(line), (QList<qint64>{90000, 31164, 4294, 6052, 8571, 77135}));
        postMonth(2026, 7);
        QCOMPARE(form1Of(2026, 7, manager).second, 31164);
        QCOMPARE(hr.addIncomeElsewhere(IncomeElsewhere{0, manager, QString(), 2026, 7, Money{1}, QString()}).error,
                 QStringLiteral("Ведомостта за 07.2026 е осчетоводена: сторнирайте я, за да въведете дохода при други осигурители."));
    }

    // A labour contract of 1 000,00 and a civil contract of 400,00 of one
    // person from 01.07.2026: insured that month by this very company, the
    // person is insured on another basis, so the fee less 25 % bears
    // contributions whatever its size (КСО, art. 4, para. 3, item 5):
    // 300,00, 35,94 and 47,46, tax (300,00 − 35,94) × 10 % = 26,41, net
    // 337,65, a Declaration 1 record of code 14. Another person's fee of
    // 400,00 stays below the minimum wage and uninsured: tax 30,00.
    void civilContractOfTheCompanysEmployee()
    {
        hire(ivanEgn, 100000, QStringLiteral("labour"), QDate(2026, 7, 1));
        const qint64 civil = hire(ivanEgn, 40000, QStringLiteral("civil"), QDate(2026, 7, 1));
        const qint64 stranger = hire(QStringLiteral("9002021230"), 40000, QStringLiteral("civil"), QDate(2026, 7, 1));
        const Payroll july = PayrollService(*db, chief).calculate(2026, 7);
        QCOMPARE(figures(lineOf(july, civil)), (QList<qint64>{40000, 30000, 3594, 4746, 2641, 33765}));
        QCOMPARE(figures(lineOf(july, stranger)), (QList<qint64>{40000, 0, 0, 0, 3000, 37000}));
        postMonth(2026, 7);
        QCOMPARE(form1Of(2026, 7, civil), (std::pair<QString, qint64>{QStringLiteral("14"), 30000}));
        QCOMPARE(form1Of(2026, 7, stranger).second, -1);
    }

    // A labour contract of 1 200,00 and a contract of management of 800,00
    // of one person with reduced working capacity, January to December: the
    // monthly relief of 337,45 is the person's, taken once (ЗДДФЛ, art. 18,
    // para. 2): tax (1 200,00 − 165,36 − 337,45) × 10 % = 69,72 and
    // (800,00 − 110,24) × 10 % = 68,98. The year is one row: 24 000,00 −
    // 3 307,20 − 4 049,43 = 16 643,37, tax 1 664,34 against 1 664,40
    // withheld.
    void reliefOnceAPerson()
    {
        const qint64 labour = hire(ivanEgn, 120000, QStringLiteral("labour"), QDate(2026, 1, 2));
        const qint64 management = hire(ivanEgn, 80000, QStringLiteral("management"), QDate(2026, 1, 2));
        for (const qint64 id : {labour, management}) {
            EmployeeFile file;
            file.contractKind = id == labour ? QStringLiteral("labour") : QStringLiteral("management");
            file.disability = true;
            QVERIFY(HrService(*db, chief).setFile(id, file).ok());
        }
        const Payroll january = PayrollService(*db, chief).calculate(2026, 1);
        QCOMPARE(lineOf(january, labour).tax.cents, 6972);
        QCOMPARE(lineOf(january, labour).relief.cents, 33745);
        QCOMPARE(lineOf(january, management).tax.cents, 6898);
        QCOMPARE(lineOf(january, management).relief.cents, 0);
        for (int month = 1; month <= 12; ++month)
            postMonth(2026, month);
        const QList<AnnualTaxRow> rows = DeclarationService(*db, chief).annualTax(2026);
        QCOMPARE(rows.size(), 1);
        const AnnualTaxRow &year = rows.first();
        QCOMPARE(year.income.cents, 2400000);
        QCOMPARE(year.insurance.cents, 330720);
        QCOMPARE(year.disabilityRelief.cents, 404943);
        QCOMPARE(year.taxBase.cents, 1664337);
        QCOMPARE(year.tax.cents, 166434);
        QCOMPARE(year.withheld.cents, 166440);
        QCOMPARE(year.diff.cents, -6);
    }

    // Per diems of a 3-day trip in July to an employee on 1 500,00: free of
    // tax and contributions up to twice the norm of 22,00 a day (ЗДДФЛ,
    // art. 24, para. 2, item 5), 132,00. At 22,00 a day all 66,00 is free:
    // insured 1 500,00, 206,70 and 291,30, tax 129,33, the 66,00 paid on
    // top. At 50,00 a day 18,00 of the 150,00 is taxed and insured: insured
    // 1 518,00, 209,18 and 294,80, tax 130,88. Declaration 1 takes the
    // taxable income without the free part.
    // A trip abroad is free up to twice the norm of its country (Наредба за
    // служебните командировки и специализации в чужбина, приложение № 2):
    // 180,00 for 3 days in Germany, 3 × 2 × 35,00 EUR = 210,00, all free:
    // insured 1 500,00, 206,70, 291,30, tax 129,33; the same 180,00 at home
    // is free only up to 132,00: insured 1 548,00, 213,31, tax 133,47. In
    // Georgia, 30 USD a day at 1,17 USD for 1 EUR on the trip's first day:
    // 180 USD / 1,17 = 153,85 free, insured 1 526,15, 210,30 and 296,38,
    // tax (1 526,15 − 210,30) × 10 % = 131,59.
    void perDiemsFreeUpToTwiceTheNorm_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QList<qint64>>("figures");
        QTest::addColumn<qint64>("taxable");
        QTest::newRow("22,00 a day") << 6600LL << QString() << QList<qint64>{156600, 150000, 20670, 29130, 12933, 122997}
                                     << 150000LL;
        QTest::newRow("50,00 a day") << 15000LL << QString() << QList<qint64>{165000, 151800, 20918, 29480, 13088, 130994}
                                     << 151800LL;
        QTest::newRow("60,00 a day at home") << 18000LL << QString()
                                             << QList<qint64>{168000, 154800, 21331, 30062, 13347, 133322} << 154800LL;
        QTest::newRow("60,00 a day in Germany") << 18000LL << QStringLiteral("DE")
                                                << QList<qint64>{168000, 150000, 20670, 29130, 12933, 134397} << 150000LL;
        // 250,00 for 3 days in Germany: 210,00 free, 40,00 insured and
        // taxed: 1 540,00, 212,21 and 299,07, tax (1 540,00 − 212,21) × 10 %
        // = 132,78, net 1 750,00 − 212,21 − 132,78 = 1 405,01.
        QTest::newRow("250,00 in Germany") << 25000LL << QStringLiteral("DE")
                                           << QList<qint64>{175000, 154000, 21221, 29907, 13278, 140501} << 154000LL;
        QTest::newRow("60,00 a day in Georgia") << 18000LL << QStringLiteral("GE")
                                                << QList<qint64>{168000, 152615, 21030, 29638, 13159, 133811} << 152615LL;
    }

    void perDiemsFreeUpToTwiceTheNorm()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, country);
        const qint64 id = hire(ivanEgn, 150000);
        QVERIFY(CurrencyService(*db, chief).setRate(QStringLiteral("USD"), QDate(2026, 7, 6), Decimal{1170000}).ok());
        HrService hr(*db, chief);
        PayEntry trip;
        trip.employeeId = id;
        trip.year = 2026;
        trip.month = 7;
        trip.elementCode = QStringLiteral("ДНЕВНИ");
        trip.amount = Money{amount};
        QCOMPARE(hr.addEntry(trip).error,
                 QStringLiteral("Въведете броя дни на командировката в полето за часове: дневните пари са свободни от данък и "
                                "осигуровки до лимит на ден."));
        trip.quantity = Decimal{3 * Decimal::scale};
        trip.country = country;
        if (!country.isEmpty()) {
            QCOMPARE(hr.addEntry(trip).error,
                     QStringLiteral("Въведете първия ден на командировката в чужбина: към него се четат нормата на дневните "
                                    "пари и курсът на валутата ѝ."));
            trip.tripFrom = QDate(2026, 7, 6);
            PayEntry unknown = trip;
            unknown.country = QStringLiteral("ZZ");
            QCOMPARE(hr.addEntry(unknown).error,
                     QStringLiteral("Няма норма на дневните пари за ZZ към 06.07.2026: въведете я в „Законови параметри“ като сума "
                                    "и валута („35 EUR“)."));
        }
        QVERIFY(hr.addEntry(trip).ok());
        const PayrollLine line = lineOf(PayrollService(*db, chief).calculate(2026, 7), id);
        QTEST(figures(line), "figures");
        postMonth(2026, 7);
        for (const Form1Record &r : DeclarationService(*db, chief).form1(2026, 7))
            QTEST(r.taxableIncome.cents, "taxable");
    }

    // A country the program does not list is added with its norm from the
    // annex, in the currency the annex gives it in, and a per diem there is
    // free up to twice it: France, 35 EUR a day from 01.01.2026 (3 × 2 ×
    // 35,00 = 210,00 ≥ 180,00: insured 1 500,00 as in Germany). What is
    // not a country's code, a date, a norm or a known currency is refused.
    void perDiemNormOfANewCountry_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("error");
        const QDate from(2026, 1, 1);
        QTest::newRow("France") << "fr " << "Франция" << from << qint64(35000000) << "eur" << "";
        QTest::newRow("three letters") << "FRA" << "Франция" << from << qint64(35000000) << "EUR"
                                       << "Кодът на държавата е от две латински букви (ISO 3166), например „FR“.";
        QTest::newRow("no name") << "FR" << "" << from << qint64(35000000) << "EUR" << "Въведете името на държавата.";
        QTest::newRow("no date") << "FR" << "Франция" << QDate() << qint64(35000000) << "EUR"
                                 << "Въведете датата, от която важи нормата (дд.мм.гггг).";
        QTest::newRow("nothing a day") << "FR" << "Франция" << from << qint64(0) << "EUR"
                                       << "Въведете нормата на ден: сума, по-голяма от нула.";
        QTest::newRow("unknown currency") << "FR" << "Франция" << from << qint64(35000000) << "ФРА"
                                          << "Валутата „ФРА“ не е в списъка с валути: въведете кода ѝ от три букви (EUR, USD, "
                                             "GBP…) или я добавете в „Валути“.";
    }

    void perDiemNormOfANewCountry()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QDate, from);
        QFETCH(qint64, amount);
        QFETCH(QString, currency);
        QFETCH(QString, error);
        const PayrollService payroll(*db, chief);
        const IdResult saved = payroll.savePerDiemNorm(code, name, from, Decimal{amount}, currency);
        QCOMPARE(saved.error, error);
        if (!error.isEmpty()) {
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM legal_params WHERE key LIKE '%.FR'")).toInt(), 0);
            return;
        }
        QVERIFY(payroll.perDiemCountries().contains(std::pair{QStringLiteral("FR"), QStringLiteral("Франция")}));
        const qint64 id = hire(ivanEgn, 150000);
        QVERIFY(enterPay(*db, id, 2026, 7, QStringLiteral("ДНЕВНИ"), 18000, 3, QStringLiteral("FR"), QDate(2026, 7, 6)).ok());
        QCOMPARE(figures(lineOf(payroll.calculate(2026, 7), id)), (QList<qint64>{168000, 150000, 20670, 29130, 12933, 134397}));
    }

    // The relief for children is what the law gives (ЗДДФЛ, art. 22в and
    // 22г): 3 067,75 / 6 135,50 / 9 203,25 for one, two, three or more
    // children, 6 135,50 for each child with a disability. Twelve months of
    // 1 500,00 and one child: 18 000,00 − 2 480,40 − 3 067,75 = 12 451,85,
    // tax 1 245,19 against 1 551,96 withheld, 306,77 refunded.
    void reliefForChildren()
    {
        const qint64 id = hire(ivanEgn, 150000, QStringLiteral("labour"), QDate(2026, 1, 1));
        const DeclarationService service(*db, chief);
        const auto claim = [&](const char *kind, qint64 cents) {
            return service.addRelief(TaxRelief{0, 2026, id, QString(), QString::fromLatin1(kind), Money{cents}, QString()}).error;
        };
        QCOMPARE(claim("children", 2000000),
                 QStringLiteral("Облекчението за деца е 3 067,75 EUR за едно дете, 6 135,50 EUR за две и 9 203,25 EUR за три и "
                                "повече деца (ЗДДФЛ, чл. 22в)."));
        QCOMPARE(claim("children_disabled", 306775),
                 QStringLiteral("Облекчението за дете с увреждания е 6 135,50 EUR за всяко дете (ЗДДФЛ, чл. 22г)."));
        QCOMPARE(claim("children", 306775), QString());
        QCOMPARE(claim("children", 613550),
                 QStringLiteral("Облекчението „За деца (чл. 22в)“ за 2026 г. вече е въведено за лицето: изтрийте го, за да въведете "
                                "друга сума."));
        for (int month = 1; month <= 12; ++month)
            postMonth(2026, month);
        const AnnualTaxRow year = service.annualTax(2026).value(0);
        QCOMPARE(year.taxBase.cents, 1245185);
        QCOMPARE(year.tax.cents, 124519);
        QCOMPARE(year.withheld.cents, 155196);
        QCOMPARE(year.diff.cents, -30677);
    }

    // A month posted before the month its sick note began in, the month of
    // onset prepared but not posted: the employer's day of the later month
    // is paid at the earlier month's average, as when that month is posted
    // first (КСО, art. 40, para. 5), and stays so once it is posted.
    //   1 800,00, a note from 29.05 to 05.06.2026, the employer's days 29.05
    //   and 01.06: 01.06 is paid at 0,7 × 1 700,00 / 17 = 70,00; June gross
    //   1 390,91 + 70,00 = 1 460,91, contributions 191,67, tax 126,92, net
    //   1 142,32.
    //   2 200,00, a note from Tuesday 30.06 to 03.07.2026, the employer's
    //   days 30.06 and 01.07: 01.07 is paid at 70 % of 2 200,00 × 21 / 22
    //   over 21 days = 70,00, not at July's 66,96. July: 20 of 23 days
    //   worked, 1 913,04 + 70,00 = 1 983,04, insured 1 913,04: 263,62, tax
    //   (1 983,04 − 263,62) × 10 % = 171,94, net 1 547,48.
    void monthPostedBeforeTheMonthOfOnset_data()
    {
        QTest::addColumn<qint64>("salary");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // gross, insurable, the person's contributions, tax, net of the later month
        QTest::addColumn<QList<qint64>>("later");
        QTest::newRow("May and June") << qint64(180000) << QDate(2026, 5, 29) << QDate(2026, 6, 5)
                                      << QList<qint64>{146091, 139091, 19167, 12692, 114232};
        QTest::newRow("June and July") << qint64(220000) << QDate(2026, 6, 30) << QDate(2026, 7, 3)
                                       << QList<qint64>{198304, 191304, 26362, 17194, 154748};
    }

    void monthPostedBeforeTheMonthOfOnset()
    {
        QFETCH(qint64, salary);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<qint64>, later);
        const qint64 id = hire(ivanEgn, salary);
        creditService(*db, id);
        QVERIFY(sickNote(id, from, to).ok());
        QVERIFY(PayrollService(*db, chief).prepare(2026, from.month()).ok());
        postMonth(2026, to.month());
        const PayrollLine line = lineOf(PayrollService(*db, chief).payroll(2026, to.month()), id);
        QCOMPARE(line.sick.cents, 7000);
        QCOMPARE((QList<qint64>{line.gross.cents, line.insurable.cents, line.employee.cents, line.tax.cents, line.net.cents}),
                 later);
        postMonth(2026, from.month());
        QCOMPARE(figures(lineOf(PayrollService(*db, chief).payroll(2026, to.month()), id)), figures(line));
        QCOMPARE(lineOf(PayrollService(*db, chief).payroll(2026, from.month()), id).sick.cents, 7000);
    }

    // The health base of the days of incapacity: the minimum income of the
    // self-insured over the month's working days for every day of the note,
    // the employer's days among them (ЗЗО, art. 40, para. 1, item 5), within
    // the room the person's pay leaves under the maximum.
    // Accident insurance at 0,4 %: the employer's rate is 18,92 %.
    //   3 000,00, a note from 29.10 to 03.11.2026: November's insurable
    //   income is already the maximum 2 300,00, so its two days of benefit
    //   add no base: employer 2 300,00 × 18,92 % = 435,16 (not 438,00 with
    //   2,84 on a base of 59,07), Declaration 1 health base 0.
    //   1 500,00, a note of five working days 09–13.03.2026 (21 working
    //   days, 3 March a holiday): 550,66 × 5 / 21 = 131,11, not 78,67 for
    //   the three days of benefit alone; employer 1 142,86 × 18,92 % =
    //   216,23 and 131,11 × 4,8 % = 6,29, 222,52.
    void healthBaseOfTheDaysOfIncapacity_data()
    {
        QTest::addColumn<qint64>("salary");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("month");
        QTest::addColumn<qint64>("healthBase");
        QTest::addColumn<qint64>("employer");
        QTest::newRow("at the maximum") << qint64(300000) << QDate(2026, 10, 29) << QDate(2026, 11, 3) << 11 << qint64(0)
                                        << qint64(43516);
        QTest::newRow("employer's days in the base") << qint64(150000) << QDate(2026, 3, 9) << QDate(2026, 3, 13) << 3
                                                     << qint64(13111) << qint64(22252);
        // 2 900,00 with a note 23–27.11.2026, 5 of November's 21 working days:
        // 2 900,00 × 16 / 21 = 2 209,52 insured leaves 90,48 under the
        // maximum of 2 300,00, less than 620,20 × 5 / 21 = 147,67: the base
        // is 90,48; employer 2 209,52 × 18,92 % = 418,04 and 90,48 × 4,8 % =
        // 4,34, 422,38.
        QTest::newRow("the room under the maximum") << qint64(290000) << QDate(2026, 11, 23) << QDate(2026, 11, 27) << 11
                                                    << qint64(9048) << qint64(42238);
    }

    void healthBaseOfTheDaysOfIncapacity()
    {
        QFETCH(qint64, salary);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, month);
        QFETCH(qint64, healthBase);
        QFETCH(qint64, employer);
        QVERIFY(PayrollService(*db, chief).setTzpbRate(QStringLiteral("0.4")).ok());
        const qint64 id = hire(ivanEgn, salary);
        QVERIFY(sickNote(id, from, to).ok());
        if (from.month() != month)
            postMonth(2026, from.month());
        postMonth(2026, month);
        const PayrollLine line = lineOf(PayrollService(*db, chief).payroll(2026, month), id);
        QCOMPARE(line.healthBase.cents, healthBase);
        QCOMPARE(line.employer.cents, employer);
        QCOMPARE(form1Record(*db, 2026, month, id).healthBase.cents, healthBase);
    }

    // The room under the maximum is the person's: a labour contract of
    // 2 000,00 and a contract of management of 1 000,00, a note 23–27.11.2026
    // (5 of 21 working days). Insured 2 000,00 × 16 / 21 = 1 523,81 and
    // 1 000,00 × 16 / 21 = 761,90, 2 285,71 in all, leaves 14,29 under
    // 2 300,00: the health base of the note is 14,29, not 147,67, once.
    void healthRoomOfAPersonOnTwoContracts()
    {
        const qint64 labour = hire(ivanEgn, 200000);
        const qint64 management = hire(ivanEgn, 100000, QStringLiteral("management"));
        QVERIFY(sickNote(labour, QDate(2026, 11, 23), QDate(2026, 11, 27)).ok());
        postMonth(2026, 10);
        postMonth(2026, 11);
        const Payroll november = PayrollService(*db, chief).payroll(2026, 11);
        const PayrollLine first = lineOf(november, labour);
        const PayrollLine second = lineOf(november, management);
        QCOMPARE((QList<qint64>{first.insurable.cents, second.insurable.cents}), (QList<qint64>{152381, 76190}));
        QCOMPARE(first.healthBase.cents + second.healthBase.cents, 1429);
        QCOMPARE(form1Record(*db, 2026, 11, labour).healthBase.cents + form1Record(*db, 2026, 11, management).healthBase.cents, 1429);
    }

    // One person on a labour contract of 1 500,00 and a contract of
    // management of 1 000,00, a sick note 06–10.07.2026 entered on the
    // labour contract, June and July posted. The note is the person's and
    // reaches both contracts (КСО, art. 40, para. 5, for art. 4, para. 1,
    // items 1 and 7 alike). July has 23 working days. Labour: 2 employer
    // days at 70 % of 65,22, 91,31; insured 1 173,91. Management: 18 days
    // worked, 1 000,00 × 18 / 23 = 782,61, the employer's days 2 × 1 000,00
    // / 23 × 70 % = 60,87; insured 782,61, 107,84 and 151,98, tax
    // (843,48 − 107,84) × 10 % = 73,56, net 662,08; Declaration 1: 18 days
    // insured, 3 of benefit, 2 of the employer. The health of the note's
    // days is the person's, once, on the labour line. The note is entered
    // once: on the other contract it is refused.
    void sickNoteReachesEveryContractOfThePerson()
    {
        const qint64 labour = hire(ivanEgn, 150000);
        const qint64 management = hire(ivanEgn, 100000, QStringLiteral("management"));
        QVERIFY(sickNote(labour, QDate(2026, 7, 6), QDate(2026, 7, 10)).ok());
        QCOMPARE(sickNote(management, QDate(2026, 7, 8), QDate(2026, 7, 9)).error,
                 QStringLiteral("За тези дни лицето има отсъствие по друг свой договор, а болничният и отпускът по майчинство са "
                                "на лицето: важат за всичките му договори и се въвеждат веднъж."));
        postMonth(2026, 6);
        postMonth(2026, 7);
        const Payroll july = PayrollService(*db, chief).payroll(2026, 7);
        const PayrollLine first = lineOf(july, labour);
        QCOMPARE(first.sick.cents, 9131);
        QCOMPARE(first.insurable.cents, 117391);
        QVERIFY(first.healthBase.cents > 0);
        const PayrollLine second = lineOf(july, management);
        QCOMPARE((QList<qint64>{second.workedDays, second.employerSickDays, second.benefitDays}), (QList<qint64>{18, 2, 3}));
        QCOMPARE(second.base.cents, 78261);
        QCOMPARE(second.sick.cents, 6087);
        QCOMPARE(figures(second), (QList<qint64>{84348, 78261, 10784, 15198, 7356, 66208}));
        QCOMPARE(second.healthBase.cents, 0);
        const Form1Record r = form1Record(*db, 2026, 7, management);
        QCOMPARE((QList<qint64>{r.insuredDays, r.benefitDays, r.employerSickDays, r.insurable.cents}),
                 (QList<qint64>{18, 3, 2, 78261}));
        // The timesheet of the management contract marks the note's days too.
        for (const TimesheetRow &row : HrService(*db, chief).timesheet(2026, 7))
            QCOMPARE((QList<int>{row.workedDays, row.sickDays}), (QList<int>{18, 5}));
    }

    // Hired 01.06.2026 on 1 500,00, sick 06–10.07.2026 (5 working days of
    // July's 23). The employer's first two days, like the benefit, are the
    // right of a person with six months of insured service, or under 18
    // (КСО, art. 40, para. 1, 2 and 5). With nothing credited at the
    // hiring, 1 month 5 days: no employer days, sick pay 0, July's pay
    // 1 500,00 × 18 / 23 = 1 173,91, all 5 days incapacity. With 6 months
    // credited, or a person of 17: 2 × 65,22 × 70 % = 91,31 and 3 days of
    // benefit.
    // Sick 06–10.07.2026, 5 of July's 23 working days. With the right: 2 ×
    // 65,22 × 70 % = 91,31 and 1 500,00 × 18 / 23 = 1 173,91 (КСО, чл. 40,
    // ал. 5). The right asks six months of insured service, or the person
    // under 18, her birth date stored or read from the ЕГН (0943011232:
    // 01.03.2009). Hired 05.01.2026 with unpaid leave 02.03–30.04.2026, 41
    // working days, 11 of them are no service (КСО, чл. 9, ал. 2, т. 3): 6
    // months 1 day less 11 days is under six months.
    // The service is the person's across her contracts here: a gap between
    // two contracts is none, and unpaid leave past 30 working days on an
    // earlier contract takes its days out unless another contract insured
    // them. Earlier 02.01–27.02.2026 and this one from 01.04: 1 month 26
    // days and 3 months 5 days, 5 months 1 day. Earlier 05.01–30.04 with
    // the same unpaid leave, this one from 01.05: 3 months 11 days and 2
    // months 5 days. A work accident or an occupational disease needs no
    // service (КСО, чл. 40, ал. 2): the employer pays its two days.
    void employerSickDaysNeedSixMonthsOfService_data()
    {
        QTest::addColumn<qint64>("credited"); // years, in millionths
        QTest::addColumn<QString>("egn");
        QTest::addColumn<QString>("born");
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QList<QDate>>("unpaid"); // its unpaid leave, from and to
        QTest::addColumn<QString>("otherKind"); // another contract of the person, empty for none
        QTest::addColumn<QList<QDate>>("other"); // its hiring and leaving
        QTest::addColumn<QList<QDate>>("otherUnpaid");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QList<qint64>>("july"); // employer days, benefit days, sick pay, gross
        const QDate june(2026, 6, 1);
        const QString general = QStringLiteral("general");
        const QString labour = QStringLiteral("labour");
        const QList<qint64> none{0, 5, 0, 117391};
        const QList<qint64> two{2, 3, 9131, 126522};
        const QList<QDate> noLeave;
        const QList<QDate> marchApril{QDate(2026, 3, 2), QDate(2026, 4, 30)};
        QTest::newRow("1 month 5 days") << qint64(0) << ivanEgn << QString() << june << noLeave << QString() << QList<QDate>{} << noLeave
                                        << general << none;
        QTest::newRow("4 months credited") << qint64(333333) << ivanEgn << QString() << june << noLeave << QString() << QList<QDate>{}
                                           << noLeave << general << none;
        QTest::newRow("6 months credited") << qint64(500000) << ivanEgn << QString() << june << noLeave << QString() << QList<QDate>{}
                                           << noLeave << general << two;
        QTest::newRow("17 years old") << qint64(0) << ivanEgn << QStringLiteral("2009-03-01") << june << noLeave << QString()
                                      << QList<QDate>{} << noLeave << general << two;
        QTest::newRow("17 years old by the ЕГН") << qint64(0) << QStringLiteral("0943011232") << QString() << june << noLeave << QString()
                                                 << QList<QDate>{} << noLeave << general << two;
        QTest::newRow("6 months 1 day, 41 days unpaid") << qint64(0) << ivanEgn << QString() << QDate(2026, 1, 5) << marchApril << QString()
                                                        << QList<QDate>{} << noLeave << general << none;
        QTest::newRow("6 months 1 day") << qint64(0) << ivanEgn << QString() << QDate(2026, 1, 5) << noLeave << QString()
                                        << QList<QDate>{} << noLeave << general << two;
        QTest::newRow("two contracts with a gap") << qint64(0) << ivanEgn << QString() << QDate(2026, 4, 1) << noLeave << labour
                                                  << QList<QDate>{QDate(2026, 1, 2), QDate(2026, 2, 27)} << noLeave << general << none;
        QTest::newRow("unpaid leave on the earlier contract")
            << qint64(0) << ivanEgn << QString() << QDate(2026, 5, 1) << noLeave << labour
            << QList<QDate>{QDate(2026, 1, 5), QDate(2026, 4, 30)} << marchApril << general << none;
        QTest::newRow("unpaid leave while the other contract insures")
            << qint64(0) << ivanEgn << QString() << QDate(2026, 1, 5) << marchApril << QStringLiteral("management")
            << QList<QDate>{QDate(2026, 1, 5), QDate()} << noLeave << general << two;
        // 20 working days on each of two contracts in a row are 40 of the
        // person's year: 10 are no service, 5 months 21 days in all.
        QTest::newRow("20 + 20 days unpaid on two contracts in a row")
            << qint64(0) << ivanEgn << QString() << QDate(2026, 4, 1) << QList<QDate>{QDate(2026, 6, 1), QDate(2026, 6, 26)} << labour
            << QList<QDate>{QDate(2026, 1, 5), QDate(2026, 3, 31)} << QList<QDate>{QDate(2026, 2, 2), QDate(2026, 2, 27)} << general
            << none;
        QTest::newRow("work accident, 1 month 5 days") << qint64(0) << ivanEgn << QString() << june << noLeave << QString()
                                                       << QList<QDate>{} << noLeave << QStringLiteral("work_accident") << two;
        QTest::newRow("occupational disease, 1 month 5 days") << qint64(0) << ivanEgn << QString() << june << noLeave << QString()
                                                              << QList<QDate>{} << noLeave << QStringLiteral("occupational_disease")
                                                              << two;
    }

    void employerSickDaysNeedSixMonthsOfService()
    {
        QFETCH(qint64, credited);
        QFETCH(QString, egn);
        QFETCH(QString, born);
        QFETCH(QDate, hired);
        QFETCH(QList<QDate>, unpaid);
        QFETCH(QString, otherKind);
        QFETCH(QList<QDate>, other);
        QFETCH(QList<QDate>, otherUnpaid);
        QFETCH(QString, cause);
        QFETCH(QList<qint64>, july);
        const QString general = QStringLiteral("general");
        const qint64 earlier = otherKind.isEmpty() ? 0 : hire(egn, 100000, otherKind, other.value(0), other.value(1));
        const qint64 labour = hire(egn, 150000, QStringLiteral("labour"), hired);
        db->exec(QStringLiteral("UPDATE employees SET seniority_micros = ? WHERE id = ?"), {credited, labour});
        if (!born.isEmpty())
            db->exec(QStringLiteral("UPDATE persons SET birth_date = ?"), {born});
        if (!unpaid.isEmpty())
            QVERIFY(enterAbsence(*db, labour, QStringLiteral("unpaid_leave"), unpaid.at(0), unpaid.at(1)).ok());
        if (!otherUnpaid.isEmpty())
            QVERIFY(enterAbsence(*db, earlier, QStringLiteral("unpaid_leave"), otherUnpaid.at(0), otherUnpaid.at(1)).ok());
        Absence note;
        note.employeeId = labour;
        note.kind = QStringLiteral("sick");
        note.cause = cause;
        note.from = QDate(2026, 7, 6);
        note.to = QDate(2026, 7, 10);
        const IdResult entered = HrService(*db, chief).addAbsence(note);
        QVERIFY2(entered.ok(), qPrintable(entered.error));
        for (int month = earlier != 0 ? 1 : hired.month(); month <= 7; ++month) {
            if (PayrollService(*db, chief).anyoneOnRoll(2026, month))
                postMonth(2026, month);
        }
        const PayrollLine line = lineOf(PayrollService(*db, chief).payroll(2026, 7), labour);
        QCOMPARE((QList<qint64>{line.employerSickDays, line.benefitDays, line.sick.cents, line.gross.cents}), july);
        const Form1Record r = form1Record(*db, 2026, 7, labour);
        QCOMPARE((QList<qint64>{r.employerSickDays, r.benefitDays}), july.mid(0, 2));
        // The list of sick notes for the social security names the cause and
        // the same employer days.
        const BenefitRow listed = DeclarationService(*db, chief).benefits(2026).value(0);
        QCOMPARE((QList<qint64>{listed.employerDays, listed.workingDays}), (QList<qint64>{july.at(0), 5}));
        QCOMPARE(listed.cause, cause);
        // The cause decides the posted July's employer days: it changes only
        // after July is reversed.
        QCOMPARE(DeclarationService(*db, chief)
                     .setSickNote(entered.id, QString(), QDate(),
                                  cause == general ? QStringLiteral("work_accident") : QStringLiteral("general"))
                     .error,
                 QStringLiteral("Ведомостта за 07.2026 е осчетоводена: сторнирайте я, за да промените причината на болничния."));
    }

    // The same person, a note 29.06–03.07.2026 entered on the management
    // contract: 29 and 30 June are the employer's two days on both
    // contracts (КСО, art. 40, para. 5), 1–3 July the social security's.
    // June, 22 working days: labour 1 500,00 × 20 / 22 = 1 363,64 and 2 ×
    // 68,18 × 70 % = 95,45; management 909,09 and 2 × 45,45 × 70 % = 63,63
    // (the day's average in cents, as the payslip shows it). July, 23: 20 days
    // worked on each, 1 304,35 and 869,57, 3 days of benefit, none of the
    // employer's.
    void sickNoteAcrossTwoMonthsFromTheOtherContract()
    {
        const qint64 labour = hire(ivanEgn, 150000);
        const qint64 management = hire(ivanEgn, 100000, QStringLiteral("management"));
        creditService(*db, labour);
        QVERIFY(sickNote(management, QDate(2026, 6, 29), QDate(2026, 7, 3)).ok());
        postMonth(2026, 5);
        postMonth(2026, 6);
        postMonth(2026, 7);
        const PayrollService payroll(*db, chief);
        const auto days = [&](int month, qint64 id) {
            const PayrollLine l = lineOf(payroll.payroll(2026, month), id);
            return QList<qint64>{l.workedDays, l.employerSickDays, l.benefitDays, l.base.cents, l.sick.cents};
        };
        QCOMPARE(days(6, labour), (QList<qint64>{20, 2, 0, 136364, 9545}));
        QCOMPARE(days(6, management), (QList<qint64>{20, 2, 0, 90909, 6363}));
        QCOMPARE(days(7, labour), (QList<qint64>{20, 0, 3, 130435, 0}));
        QCOMPARE(days(7, management), (QList<qint64>{20, 0, 3, 86957, 0}));
    }

    // Hired 01.06.2026 on 1 500,00, a general illness from Tuesday 30.06
    // carried on by a note of 01–03.07, July posted: a work accident would
    // make 30.06 and 01.07 the employer's days (КСО, чл. 40, ал. 2 and 5),
    // one of them in the posted July, so June's note keeps its cause until
    // July is reversed. A note the next does not carry on leaves July alone.
    void theCauseOfANoteCarriedIntoAPostedMonth_data()
    {
        QTest::addColumn<QDate>("nextFrom");
        QTest::addColumn<QString>("error");
        QTest::newRow("carried on") << QDate(2026, 7, 1)
                                    << QStringLiteral("Ведомостта за 07.2026 е осчетоводена: сторнирайте я, за да промените причината "
                                                      "на болничния.");
        QTest::newRow("a day between") << QDate(2026, 7, 2) << QString();
    }

    void theCauseOfANoteCarriedIntoAPostedMonth()
    {
        QFETCH(QDate, nextFrom);
        QFETCH(QString, error);
        const qint64 id = hire(ivanEgn, 150000, QStringLiteral("labour"), QDate(2026, 6, 1));
        const IdResult june = sickNote(id, QDate(2026, 6, 30), QDate(2026, 6, 30));
        QVERIFY(june.ok());
        QVERIFY(sickNote(id, nextFrom, QDate(2026, 7, 3)).ok());
        postMonth(2026, 7);
        QCOMPARE(DeclarationService(*db, chief).setSickNote(june.id, QString(), QDate(), QStringLiteral("work_accident")).error, error);
    }

    // On 2 000,00 with a sick note from 10 to 12.06.2026, June posted: the
    // compensations at leaving on 15.07 rest on June's gross for the days
    // worked over those days, times June's working days (Labour Code, art.
    // 228, para. 1): 1 727,27 / 19 × 22 = 2 000,00; a month of notice
    // 2 000,00, two other months 4 000,00 (not 1 854,54 with the sick pay).
    void compensationsAfterAMonthNotFullyWorked()
    {
        const qint64 id = hire(ivanEgn, 200000);
        creditService(*db, id);
        QVERIFY(sickNote(id, QDate(2026, 6, 10), QDate(2026, 6, 12)).ok());
        postMonth(2026, 6);
        QCOMPARE(lineOf(PayrollService(*db, chief).payroll(2026, 6), id).gross.cents, 185454);
        const TerminationPay pay = HrService(*db, chief).termination(id, QDate(2026, 7, 15), Decimal{Decimal::scale},
                                                                     Decimal{2 * Decimal::scale});
        QVERIFY(pay.grossPosted);
        QCOMPARE(pay.gross.cents, 200000);
        QCOMPARE(pay.notice.cents, 200000);
        QCOMPARE(pay.other.cents, 400000);
    }

    // The person's own facts are kept on her, once: a name, IBAN, birth
    // date or disability mark typed on one contract is hers on all of them.
    // A corrected ЕГН is the person's too; it moves a contract to the person
    // of that ЕГН only when the contract is its person's only one.
    void theFactsAreThePersons()
    {
        const qint64 labour = hire(ivanEgn, 150000);
        const qint64 management = hire(ivanEgn, 100000, QStringLiteral("management"));
        const PayrollService payroll(*db, chief);
        const auto record = [&](qint64 id) {
            for (const Employee &e : payroll.employees()) {
                if (e.id == id)
                    return e;
            }
            return Employee{};
        };
        Employee e = record(management);
        e.name = QStringLiteral("Иван Петров Стоянов");
        e.iban = QStringLiteral("BG80 BNBG 9661 1020 3456 78");
        QVERIFY(payroll.saveEmployee(e).ok());
        EmployeeFile file;
        file.contractKind = QStringLiteral("labour");
        file.birthDate = QDate(1985, 1, 1);
        file.disability = true;
        QVERIFY(HrService(*db, chief).setFile(labour, file).ok());
        for (const qint64 id : {labour, management}) {
            const Employee r = record(id);
            QCOMPARE((QStringList{r.name, r.iban, r.birthDate.toString(Qt::ISODate), QString::number(r.disability)}),
                     (QStringList{QStringLiteral("Иван Петров Стоянов"), QStringLiteral("BG80BNBG96611020345678"),
                                  QStringLiteral("1985-01-01"), QStringLiteral("1")}));
        }
        const qint64 other = hire(QStringLiteral("7703031235"), 120000);
        e.egn = QStringLiteral("7703031235");
        QCOMPARE(payroll.saveEmployee(e).error,
                 QStringLiteral("ЕГН 7703031235 е на друго лице, което има свои договори с фирмата: коригирайте ЕГН на него."));
        Employee moved = record(other);
        moved.egn = ivanEgn;
        QVERIFY(payroll.saveEmployee(moved).ok());
        QCOMPARE(record(other).personId, record(labour).personId);
        QCOMPARE(record(other).name, QStringLiteral("Иван Петров Иванов"));
        e.egn = QStringLiteral("9002021230");
        QVERIFY(payroll.saveEmployee(e).ok());
        for (const qint64 id : {labour, management, other})
            QCOMPARE(record(id).egn, QStringLiteral("9002021230"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt(), 1);
    }

    // A Declaration 1 filed while each contract kept the person's facts
    // apart is made again byte for byte once they are the person's: up to
    // the last month filed, a contract whose copy differed names the person
    // as it did. The facts then are the newest contract's, and a later
    // month names her so on every contract.
    void aDeclarationFiledBeforeTheFactsMovedIsMadeAgain()
    {
        db = openPayrollCompany();
        const qint64 labour = hire(ivanEgn, 120000);
        const qint64 management = hire(ivanEgn, 70000, QStringLiteral("management"));
        // As a file of the earlier version held them: two copies of the
        // facts, the management contract's under another name.
        db->exec(QStringLiteral("INSERT INTO persons (name, egn) VALUES ('Иван П. Иванов', ?)"), {ivanEgn});
        const qint64 second = db->scalar(QStringLiteral("SELECT MAX(id) FROM persons")).toLongLong();
        db->exec(QStringLiteral("UPDATE employees SET person_id = ? WHERE id = ?"), {second, management});
        postMonth(2026, 3);
        const DeclarationService declarations(*db, chief);
        QString error;
        const QByteArray filed = declarations.form1File(2026, 3, &error);
        QVERIFY2(!filed.isEmpty(), qPrintable(error));
        QVERIFY(declarations.logFile(QStringLiteral("form1"), 2026, 3, QStringLiteral("EMPL2021.TXT"), 2).ok());
        db->exec(QStringLiteral("UPDATE employees SET name = (SELECT p.name FROM persons p WHERE p.id = employees.person_id), "
                                "egn = (SELECT p.egn FROM persons p WHERE p.id = employees.person_id)"));
        db->exec(QStringLiteral("UPDATE employees SET person_id = (SELECT person_id FROM employees WHERE id = ?)"), {labour});
        db->exec(QStringLiteral("DELETE FROM persons WHERE id = ?"), {second});
        // What the upgrade does with the rows.
        QFile migration(QStringLiteral(":/sql/107_person_facts.sql"));
        QVERIFY(migration.open(QIODevice::ReadOnly));
        for (const QString &statement : splitSqlScript(QString::fromUtf8(migration.readAll()))) {
            if (statement.startsWith(QLatin1String("UPDATE")) || statement.startsWith(QLatin1String("INSERT")))
                db->exec(statement);
        }
        QCOMPARE(declarations.form1File(2026, 3), filed);
        postMonth(2026, 4);
        QCOMPARE((QStringList{form1Record(*db, 2026, 4, labour).name, form1Record(*db, 2026, 4, management).name}),
                 (QStringList{QStringLiteral("Иван П. Иванов"), QStringLiteral("Иван П. Иванов")}));
        QCOMPARE((QStringList{form1Record(*db, 2026, 3, labour).name, form1Record(*db, 2026, 3, management).name}),
                 (QStringList{QStringLiteral("Иван Петров Иванов"), QStringLiteral("Иван П. Иванов")}));
    }
};

} // namespace

BRINMARK_TEST(TstPayrollPerson)
#include "tst_payroll_person.moc"

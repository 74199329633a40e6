// The declaration settings, the split of the contributions by fund and the
// data of the insured person.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstDeclarationData : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

private Q_SLOTS:
    void init() { db = openCompany(); }

    void settings_data()
    {
        QTest::addColumn<QString>("eik");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("kid");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("storedKid");
        const QString kidError =
            QStringLiteral("Кодът на икономическата дейност е клас по КИД-2008: 4 цифри, например 69.20 или 6920.");
        QTest::newRow("empty") << "" << 0 << "" << "" << "";
        QTest::newRow("13 digits trimmed") << " 1234567890123 " << 99 << "6201" << "" << "6201";
        QTest::newRow("class as written") << "" << 68 << " 69.20 " << "" << "6920";
        QTest::newRow("11 digits") << "12345678901" << 1 << "" << "ЕИК на разработчика е 9, 10 или 13 цифри; оставете празно, за да се записва ЕИК на фирмата." << "";
        QTest::newRow("row 100") << "" << 100 << "" << "Поредният номер на основната икономическа дейност е от 1 до 99." << "";
        QTest::newRow("row -1") << "" << -1 << "" << "Поредният номер на основната икономическа дейност е от 1 до 99." << "";
        QTest::newRow("kid of 3") << "" << 5 << "620" << kidError << "";
        QTest::newRow("group, not class") << "" << 5 << "69.2" << kidError << "";
        QTest::newRow("class with a letter") << "" << 5 << "М69.20" << kidError << "";
    }

    void settings()
    {
        QFETCH(QString, eik);
        QFETCH(int, row);
        QFETCH(QString, kid);
        QFETCH(QString, error);
        const DeclarationService service(*db, chief);
        DeclarationSettings s;
        s.sourceEik = eik;
        s.activityRow = row;
        s.kid = kid;
        s.activityName = QStringLiteral("  Счетоводни и   одиторски дейности ");
        QCOMPARE(service.saveSettings(s).error, error);
        if (error.isEmpty()) {
            QCOMPARE(service.settings().sourceEik, eik.trimmed());
            QCOMPARE(service.settings().activityRow, row);
            QTEST(service.settings().kid, "storedKid");
            QCOMPARE(service.settings().activityName, QStringLiteral("Счетоводни и одиторски дейности"));
        }
    }

    // The seeded kinds give the contributions of 2026: 13,78 % of the person
    // born after 1959 and 18,52 % of the employer, to which the company's
    // accident rate is added (0,4 % at the least: 18,92 %).
    void seededRatesOf2026()
    {
        const DeclarationService service(*db, chief);
        QVERIFY(!service.rates(QStringLiteral("T3"), false, QDate(2025, 12, 31)));
        const FundRates young = *service.rates(QStringLiteral("T3"), false, QDate(2026, 1, 1));
        QCOMPARE(young.dooEmployee.value + young.healthEmployee.value + young.upfEmployee.value, 13780000);
        const qint64 employer = young.dooEmployer.value + young.healthEmployer.value + young.ppf.value + young.upfEmployer.value;
        QCOMPARE(employer, 18520000);
        const InsuranceProfile t3 = HrService(*db, chief).profiles(QDate(2026, 6, 30)).first();
        QCOMPARE(t3.employeeRate.value, 13780000);
        QCOMPARE(t3.employerRate.value, employer);
        QVERIFY(PayrollService(*db, chief).setTzpbRate(QStringLiteral("0,4")).ok());
        QCOMPARE(t3.employerRate.value + PayrollService(*db, chief).tzpbRate().value, 18920000);
        QCOMPARE(service.rates(QStringLiteral("T3"), true, QDate(2026, 1, 1))->upfEmployee.value, 0);

        const QList<FundSplit> splits = service.splits(QDate(2026, 3, 1));
        QCOMPARE(splits.size(), 8);
        for (const FundSplit &s : splits)
            QVERIFY2(s.matchesLegal, qPrintable(s.profile + s.cohort));
        legal::detail::store(*db, QStringLiteral("ins.T1.employer"), QDate(2026, 3, 1), QStringLiteral("34"), QStringLiteral("потребител"), QString(), chief);
        const QList<FundSplit> changed = service.splits(QDate(2026, 3, 1));
        QVERIFY(!changed.at(4).matchesLegal);
        QVERIFY(!changed.at(5).matchesLegal);
        QVERIFY(changed.at(6).matchesLegal);

        FundRates r = young;
        QCOMPARE(service.saveSplit(QStringLiteral("T3"), QStringLiteral("NEW"), QDate(2026, 1, 1), r).error,
                 QStringLiteral("Изберете вид осигурен и дали лицето е родено преди 1960 г."));
        r.ppf = Decimal{-500000};
        QCOMPARE(service.saveSplit(QStringLiteral("T3"), QStringLiteral("new"), QDate(2026, 1, 1), r).error,
                 QStringLiteral("Вноските са проценти от 0 до 100."));
        r.ppf = Decimal{100 * Decimal::scale};
        QVERIFY(service.saveSplit(QStringLiteral("T3"), QStringLiteral("new"), QDate(2026, 1, 1), r).ok());
        QCOMPARE(service.rates(QStringLiteral("T3"), false, QDate(2026, 1, 1))->ppf.value, 100 * Decimal::scale);
    }

    void insuredPerson()
    {
        Employee e;
        e.name = QStringLiteral("Иван Петров");
        e.hiredOn = QDate(2026, 1, 5);
        e.salary = Money{100000};
        const qint64 id = PayrollService(*db, chief).saveEmployee(e).id;
        const DeclarationService service(*db, chief);
        InsuredData d;
        QCOMPARE(service.saveInsured(id + 5, d).error, QStringLiteral("Служителят не съществува."));
        d.idKind = 1;
        QCOMPARE(service.saveInsured(id, d).error,
                 QStringLiteral("Изберете дали лицето е с ЕГН, или с личен номер на чужденец или служебен номер."));
        d.idKind = 2;
        d.insuredCode = QStringLiteral("1");
        QCOMPARE(service.saveInsured(id, d).error, QStringLiteral("Кодът за вид осигурен е две цифри, например 01."));
        d.insuredCode = QStringLiteral(" 01 ");
        d.qualGroup = 10;
        QCOMPARE(service.saveInsured(id, d).error, QStringLiteral("Квалификационната група е от 1 до 9."));
        d.qualGroup = 0;
        d.termDate = QDate(2026, 12, 31);
        QVERIFY(!DeclarationService(*db, auditor).saveInsured(id, d).ok());
        QCOMPARE(service.saveInsured(id, d).id, id);
        const InsuredData stored = service.insured(id);
        QCOMPARE(stored.insuredCode, QStringLiteral("01"));
        QCOMPARE(stored.idKind, 2);
        QCOMPARE(stored.termDate, QDate(2026, 12, 31));
        QCOMPARE(service.insured(id + 5).mainJob, true);
    }

    void staticRules()
    {
        auto parts = DeclarationService::nameParts(QStringLiteral("  Иван   Петров "));
        QCOMPARE(parts[0], QStringLiteral("Иван"));
        QCOMPARE(parts[1], QString());
        QCOMPARE(parts[2], QStringLiteral("Петров"));
        parts = DeclarationService::nameParts(QStringLiteral("Анна Мария Петрова Иванова"));
        QCOMPARE(parts[1], QStringLiteral("Мария"));
        QCOMPARE(parts[2], QStringLiteral("Петрова Иванова"));
        Employee e;
        e.egn = QStringLiteral("5912010000");
        QVERIFY(DeclarationService::bornBefore1960(e));
        e.egn = QStringLiteral("6001010000");
        QVERIFY(!DeclarationService::bornBefore1960(e));
        e.egn = QStringLiteral("0041010000");
        QVERIFY(!DeclarationService::bornBefore1960(e));
        e.birthDate = QDate(1959, 12, 31);
        QVERIFY(DeclarationService::bornBefore1960(e));
        QCOMPARE(DeclarationService::insuredCodeTitle(QStringLiteral("05")), QStringLiteral("код 05"));
        e.insuranceProfile = QStringLiteral("T2");
        QCOMPARE(DeclarationService::insuredCodeOf(e, InsuredData{}), QStringLiteral("03"));
        e.contractKind = QStringLiteral("management");
        QCOMPARE(DeclarationService::insuredCodeOf(e, InsuredData{}), QStringLiteral("10"));
        QCOMPARE(DeclarationService(*db, chief).employmentFileName(), QStringLiteral("ETZ123456786.XML"));
    }
};

} // namespace

BRINMARK_TEST(TstDeclarationData)
#include "tst_declaration_data.moc"

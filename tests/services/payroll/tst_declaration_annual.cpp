// The employment-register notices, the reliefs and the annual tax
// equalisation, the annual report of paid incomes and the sick notes.
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/PayrollService.h"

#include <QTemporaryDir>
#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstDeclarationAnnual : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    int nextDocument = 700;

    qint64 employee(const QString &name, const QString &egn, const QString &hired, const QString &left = QString())
    {
        db->exec(QStringLiteral("INSERT INTO employees (name, egn, hired_on, left_on, salary_cents, iban) VALUES (?, ?, ?, ?, 200000, NULL)"),
                 {name, egn, hired, left.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(left)});
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }

    // A posted payroll document of the month with one line per person:
    // gross, own contributions and tax withheld in cents.
    void postedMonth(int year, int month, const QList<std::array<qint64, 4>> &lines, const QString &profile = QStringLiteral("T3"))
    {
        const int doc = nextDocument++;
        db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, number, doc_date, status) VALUES (?, 'ВЗ', 'payroll', ?, ?, 'posted')"),
                 {doc, QString::number(doc), isoDate(QDate(year, month, 1).addMonths(1).addDays(-1))});
        for (const auto &l : lines)
            db->exec(QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, employee_cents, "
                                    "tax_cents, net_cents, employer_cents, profile) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                     {doc, l[0], l[1], l[1], l[2], l[3], l[1] - l[2] - l[3], profile});
    }

    QString xmlTool(const QString &name)
    {
        return tool(name);
    }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        nextDocument = 700;
    }

    void reliefRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<int>("year");
        QTest::newRow("capital letter") << "Voluntary" << qint64(1000) << 2026;
        QTest::newRow("zero") << "voluntary" << qint64(0) << 2026;
        QTest::newRow("1999") << "retire" << qint64(1000) << 1999;
    }

    void reliefRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, cents);
        QFETCH(int, year);
        const qint64 e = employee(QStringLiteral("Иван Иванов"), QStringLiteral("8501011234"), QStringLiteral("2025-01-10"));
        QCOMPARE(DeclarationService(*db, chief).addRelief(TaxRelief{0, year, e, QString(), kind, Money{cents}, QString()}).error,
                 QStringLiteral("Изберете облекчението и въведете сума, по-голяма от нула."));
    }

    // The year's income is the pay accrued for its months and paid by 31
    // January of the next (ЗДДФЛ, art. 49): December of the year before
    // paid in January is that year's, December of this year paid in
    // January counts, and civil contracts never. Income 15 555,00 and
    // contributions 1 378,00: a voluntary claim of 3 000,00 enters as
    // 1 417,70; tax (15 555,00 − 1 378,00 − 1 417,70) × 10 % = 1 275,93.
    void equalisationOfTheYear()
    {
        const qint64 e = employee(QStringLiteral("Иван Иванов"), QStringLiteral("8501011234"), QStringLiteral("2025-01-10"));
        postedMonth(2025, 12, {{e, 1000000, 137800, 86220}});
        postedMonth(2026, 6, {{e, 1000000, 137800, 86220}});
        postedMonth(2026, 12, {{e, 555500, 0, 0}});
        postedMonth(2026, 7, {{e, 999900, 0, 99990}}, QStringLiteral("CIV"));
        const DeclarationService service(*db, chief);
        db->exec(QStringLiteral("INSERT INTO payroll_payments VALUES (2025, 12, '2026-01-10'), (2026, 12, '2027-01-10')"));
        QVERIFY(service.addRelief(TaxRelief{0, 2026, e, QString(), QStringLiteral("voluntary"), Money{300000}, QStringLiteral("  ДОО   фонд ")}).ok());
        const QList<AnnualTaxRow> rows = service.annualTax(2026);
        QCOMPARE(rows.size(), 1);
        const AnnualTaxRow &r = rows.first();
        QCOMPARE(r.income.cents, 1555500);
        QCOMPARE(r.insurance.cents, 137800);
        QVERIFY(r.mainEmployer);
        QCOMPARE(r.reliefs.value(QStringLiteral("voluntary")).cents, 141770);
        QCOMPARE(r.taxBase.cents, 1555500 - 137800 - 141770);
        QCOMPARE(r.tax.cents, 127593);
        QCOMPARE(r.diff.cents, 127593 - 86220);
        QCOMPARE(service.reliefs(2026).first().note, QStringLiteral("ДОО фонд"));
    }

    // Hired on 01.12.2026 at 2 000,00 after January to November elsewhere,
    // whose certificate states 22 000,00 of income, 3 031,60 of
    // contributions and 1 896,84 of tax withheld; 2 000,00 of voluntary
    // pension insurance claimed. The main employer takes the earlier
    // income in (ЗДДФЛ, art. 49): 24 000,00 less 3 307,20 is 20 692,80,
    // whose tenth caps the relief at 2 069,28, so all 2 000,00 count. The
    // base is 18 692,80, the tax 1 869,28, withheld 2 069,28: 200,00 back.
    void equalisationWithAnEarlierEmployer()
    {
        const qint64 e = employee(QStringLiteral("Ана Петрова"), QStringLiteral("8501011234"), QStringLiteral("2026-12-01"));
        postedMonth(2026, 12, {{e, 200000, 27560, 17244}});
        const DeclarationService service(*db, chief);
        for (const auto &[kind, cents] : {std::pair{"other_income", 2200000LL}, std::pair{"other_insurance", 303160LL},
                                          std::pair{"other_withheld", 189684LL}, std::pair{"voluntary", 200000LL}}) {
            const IdResult added =
                service.addRelief(TaxRelief{0, 2026, e, QString(), QString::fromLatin1(kind), Money{cents}, QString()});
            QVERIFY2(added.ok(), qPrintable(added.error));
        }
        QVERIFY(DeclarationService::reliefTitle(QStringLiteral("other_income")).contains(QStringLiteral("друг работодател")));
        const QList<AnnualTaxRow> rows = service.annualTax(2026);
        QCOMPARE(rows.size(), 1);
        const AnnualTaxRow &r = rows.first();
        QCOMPARE(r.yearIncome().cents, 2400000);
        QCOMPARE(r.yearInsurance().cents, 330720);
        QCOMPARE(r.yearWithheld().cents, 206928);
        // The company's own figures stay its own, for its certificate and report.
        QCOMPARE(r.income.cents, 200000);
        QCOMPARE(r.reliefTotal().cents, 200000);
        QCOMPARE(r.taxBase.cents, 1869280);
        QCOMPARE(r.tax.cents, 186928);
        QCOMPARE(r.diff.cents, -20000);

        QVERIFY(service.settleAnnualTax(2026, QDate(2027, 1, 15), true).ok());
        QSqlQuery settled = db->exec(QStringLiteral("SELECT tax_cents, diff_cents, income_cents FROM annual_tax WHERE employee_id = ?"), {e});
        QVERIFY(settled.next());
        QCOMPARE(settled.value(0).toLongLong(), 186928);
        QCOMPARE(settled.value(1).toLongLong(), -20000);
        QCOMPARE(settled.value(2).toLongLong(), 2400000);
        QCOMPARE(service.annualTax(2026).first().diff.cents, -20000);
    }

    // A settlement is made after the year and by 31 January: after that the
    // annual report no longer takes it, so it is refused with that reason.
    void settlementDates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("31 December") << QDate(2026, 12, 31) << false;
        QTest::newRow("15 January") << QDate(2027, 1, 15) << true;
        QTest::newRow("31 January") << QDate(2027, 1, 31) << true;
        QTest::newRow("1 February") << QDate(2027, 2, 1) << false;
        QTest::newRow("15 March") << QDate(2027, 3, 15) << false;
    }

    void settlementDates()
    {
        QFETCH(QDate, date);
        QFETCH(bool, accepted);
        const qint64 a = employee(QStringLiteral("Анна Петрова"), QStringLiteral("8501011234"), QStringLiteral("2025-01-10"));
        const qint64 b = employee(QStringLiteral("Борис Колев"), QStringLiteral("8601011234"), QStringLiteral("2025-01-10"));
        postedMonth(2026, 6, {{a, 100000, 13780, 8745}, {b, 100000, 13780, 4122}});
        const DeclarationService service(*db, chief);
        const IdResult settled = service.settleAnnualTax(2026, date, true);
        QCOMPARE(settled.ok(), accepted);
        if (!accepted) {
            QVERIFY(settled.error.contains(QStringLiteral("2026")));
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM annual_tax")).toInt(), 0);
            return;
        }
        QVERIFY(settled.id > 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ?"), {settled.id}).toInt(), 2);
        QCOMPARE(db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ':' || amount_cents FROM entries WHERE "
                                           "document_id = ? ORDER BY id LIMIT 1"),
                            {settled.id})
                     .toString(),
                 QStringLiteral("454/421:123"));
        QCOMPARE(service.settleAnnualTax(2026, date, true).error, QStringLiteral("Годишният данък за 2026 г. вече е изравнен."));
        QCOMPARE(service.addRelief(TaxRelief{0, 2026, a, QString(), QStringLiteral("retire"), Money{100}, QString()}).error,
                 QStringLiteral("Годишният данък на лицето за 2026 г. вече е изравнен."));
        // The settled tax to withhold is the tax of Declaration 6 of its
        // month, less the 1,23 refunded to the other, which is taken off it
        // (ЗДДФЛ, art. 49, para. 7).
        const QList<Form6Group> groups = service.form6Tax(date.year(), date.month());
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().paymentKind, 9);
        QCOMPARE(groups.first().amounts[6].cents, 8622 - 4122 - 123);
    }

    // Two persons settled on 20.01.2027: Анна's 86,22 withheld to the cent
    // (nothing to book), Борис's 85,00, so 1,22 more is withheld (Дт 421 /
    // Кт 454). The memorial order reversed undoes the whole settlement,
    // Анна's nil row with it: the year is settled again, not refused as
    // settled already.
    void aReversedSettlementIsMadeAgain()
    {
        const qint64 a = employee(QStringLiteral("Анна Петрова"), QStringLiteral("8501011234"), QStringLiteral("2025-01-10"));
        const qint64 b = employee(QStringLiteral("Борис Колев"), QStringLiteral("8601011234"), QStringLiteral("2025-01-10"));
        postedMonth(2026, 6, {{a, 100000, 13780, 8622}, {b, 100000, 13780, 8500}});
        const DeclarationService service(*db, chief);
        const IdResult settled = service.settleAnnualTax(2026, QDate(2027, 1, 20), true);
        QVERIFY2(settled.ok(), qPrintable(settled.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ':' || amount_cents FROM entries WHERE "
                                           "document_id = ?"),
                            {settled.id})
                     .toString(),
                 QStringLiteral("421/454:122"));
        QCOMPARE(service.settledOn(2026), QDate(2027, 1, 20));
        QVERIFY(DocumentService(*db, chief, PostingAccounts::standard()).storno(settled.id, QDate(2027, 1, 25)).ok());
        QCOMPARE(service.settledOn(2026), QDate());
        const IdResult again = service.settleAnnualTax(2026, QDate(2027, 1, 28), true);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) || ':' || MIN(settled_on) FROM annual_tax WHERE year = 2026")).toString(),
                 QStringLiteral("2:2027-01-28"));
    }

    // The annual report reads back through xmllint and iconv: the names in
    // Cyrillic, a refund of 5 cents as -0.05 and a zero tax as 0.00.
    void annualReportXml()
    {
        const qint64 a = employee(QStringLiteral("Анна Иванова Петрова"), QStringLiteral("8501011234"), QStringLiteral("2025-01-10"));
        const qint64 b = employee(QStringLiteral("Борис Колев & син"), QStringLiteral("8601011234"), QStringLiteral("2025-01-10"),
                                  QStringLiteral("2026-06-30"));
        postedMonth(2026, 6, {{a, 100000, 13780, 8627}, {b, 50000, 6890, 0}});
        const DeclarationService service(*db, chief);
        QVERIFY(service.settleAnnualTax(2026, QDate(2027, 1, 20), true).ok());
        // Only the one still employed at the year's end is settled.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log WHERE action LIKE 'Годишно изравняване%'")).toString(),
                 QStringLiteral("Годишно изравняване на данъка за 2026 г.: 1 лице"));
        QString error;
        int count = 0;
        const QByteArray xml = service.report73(2026, &error, &count);
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        QCOMPARE(count, 2);
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<dec736><year>2026</year>"));
        QVERIFY(xml.contains("<diff18>-0.05</diff18><sum19refund>0.05</sum19refund></taxbase49><sumtaxdeducted>86.22</sumtaxdeducted>"));
        QVERIFY(xml.contains("<ismainemployer>0</ismainemployer>"));
        QVERIFY(xml.contains("<advancetax>0.00</advancetax>"));

        QTemporaryDir dir;
        const DeclarationExport written = service.exportTo(QStringLiteral("spr73"), QStringLiteral("2026"), dir.path(), QDate(2027, 1, 25));
        QVERIFY2(written.error.isEmpty(), qPrintable(written.error));
        QCOMPARE(written.path, dir.filePath(QStringLiteral("Справка по чл. 73 за 2026/SPR73_6.xml")));
        QVERIFY(service.lastFile(QStringLiteral("SPR73"), 2026, 0));
        if (const QString xmllint = xmlTool(QStringLiteral("xmllint")); !xmllint.isEmpty()) {
            const ToolRun run = runTool(xmllint, {QStringLiteral("--noout"), written.path});
            QVERIFY2(run.ok(), qPrintable(run.report()));
        }
        if (const QString iconv = xmlTool(QStringLiteral("iconv")); !iconv.isEmpty()) {
            const ToolRun run = runTool(iconv, {QStringLiteral("-f"), QStringLiteral("WINDOWS-1251"), QStringLiteral("-t"),
                                                QStringLiteral("UTF-8"), written.path});
            QVERIFY2(run.ok(), qPrintable(run.report()));
            const QString text = QString::fromUtf8(run.out);
            QVERIFY(text.contains(QStringLiteral("<firstname>Анна</firstname><secondname>Иванова</secondname><thirdname>Петрова</thirdname>")));
            QVERIFY(text.contains(QStringLiteral("<secondname>Колев</secondname><thirdname>&amp; син</thirdname>")));
        }
    }

    // Notices of a contract made, a change and an end; those with missing
    // data stay out of the file and wait.
    void employmentRegister()
    {
        const qint64 a = employee(QStringLiteral("Анна Иванова Петрова"), QStringLiteral("8501011234"), QStringLiteral("2026-02-02"));
        const qint64 b = employee(QStringLiteral("Борис"), QStringLiteral("860101123"), QStringLiteral("2026-03-02"));
        employee(QStringLiteral("Стар Договор"), QStringLiteral("7001011234"), QStringLiteral("2025-05-31"));
        DeclarationService service(*db, chief);
        InsuredData data;
        data.nkpd = QStringLiteral("24111001");
        data.kid = QStringLiteral("6201");
        data.ekatte = QStringLiteral("68134");
        data.contractBasis = QStringLiteral("011");
        QVERIFY(service.saveInsured(a, data).ok());
        db->exec(QStringLiteral("INSERT INTO employee_agreements (employee_id, change_date, salary_cents) VALUES (?, '2026-05-04', 250000)"), {a});
        const qint64 agreement = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();

        QList<EmploymentRecord> records = service.employmentRecords(false);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(0).due, QDate(2026, 2, 5));
        QCOMPARE(records.at(1).employeeId, b);
        QCOMPARE(records.at(1).problems,
                 (QStringList{QStringLiteral("няма ЕГН (ЛНЧ) от 10 цифри"), QStringLiteral("името е без фамилия"),
                              QStringLiteral("няма код на основанието на договора"),
                              QStringLiteral("липсва код по НКПД, код на дейността, код по ЕКАТТЕ")}));
        QCOMPARE(records.at(2).problems, QStringList{QStringLiteral("няма код на основанието за изменение")});
        QCOMPARE(service.setAgreementBasis(agreement, QStringLiteral("1a2")).error, QStringLiteral("Кодът на основанието за изменение е 3 цифри."));
        QVERIFY(service.setAgreementBasis(agreement, QStringLiteral(" 012 ")).ok());

        QTemporaryDir dir;
        const DeclarationExport written = service.exportTo(QStringLiteral("etz"), QStringLiteral("0"), dir.path(), QDate(2026, 5, 6));
        QVERIFY2(written.error.isEmpty(), qPrintable(written.error));
        QCOMPARE(written.records, 2);
        QCOMPARE(written.path, dir.filePath(QStringLiteral("Трудови записи от 06-05-2026/ETZ123456786.XML")));
        records = service.employmentRecords(true);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().employeeId, b);
        QCOMPARE(service.exportTo(QStringLiteral("etz"), QStringLiteral("0"), dir.path(), QDate(2026, 5, 7)).error,
                 QStringLiteral("Няма трудови записи, готови за подаване."));
        QFile f(written.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        QVERIFY(xml.contains("<documenttype>2</documenttype>"));
        QVERIFY(xml.contains("<salary>2500.00</salary>"));
        QVERIFY(xml.contains("<changedate>2026-05-04</changedate><entrydate>2026-05-04</entrydate>"));
        if (const QString xmllint = xmlTool(QStringLiteral("xmllint")); !xmllint.isEmpty()) {
            const ToolRun run = runTool(xmllint, {QStringLiteral("--noout"), written.path});
            QVERIFY2(run.ok(), qPrintable(run.report()));
        }
    }

    void benefitsAndSickNotes()
    {
        const qint64 e = employee(QStringLiteral("Елена Колева"), QStringLiteral("8804041234"), QStringLiteral("2025-05-05"));
        db->exec(QStringLiteral("INSERT INTO absences (id, employee_id, kind, from_date, to_date) VALUES (1, ?, 'sick', '2025-12-28', '2026-01-05'), "
                                "(2, ?, 'maternity', '2026-03-02', '2026-03-31'), (3, ?, 'paid_leave', '2026-04-01', '2026-04-03'), "
                                "(4, ?, 'sick', '2026-06-01', '2026-06-01')"),
                 {e, e, e, e});
        const DeclarationService service(*db, chief);
        const QList<BenefitRow> rows = service.benefits(2026);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).workingDays, PayrollService::workingDays(QDate(2025, 12, 28), QDate(2026, 1, 5)));
        QCOMPARE(rows.at(0).employerDays, 2);
        QCOMPARE(rows.at(1).employerDays, 0);
        QCOMPARE(rows.at(2).employerDays, 1);
        QCOMPARE(service.benefits(2025).size(), 1);
        QCOMPARE(service.setSickNote(3, QStringLiteral("1"), QDate()).error, QStringLiteral("Отсъствието не е по болничен лист."));
        QCOMPARE(service.setSickNote(1, QStringLiteral("123456789012345678901"), QDate()).error,
                 QStringLiteral("Номерът на болничния лист е до 20 знака."));
        QVERIFY(service.setSickNote(1, QStringLiteral(" Е2026  123 "), QDate(2025, 12, 28)).ok());
        QCOMPARE(service.benefits(2026).first().sickNoteNo, QStringLiteral("Е2026 123"));
        QCOMPARE(service.benefits(2026).first().issuedOn, QDate(2025, 12, 28));
        // A work accident or an occupational disease is a sick note's cause,
        // kept with its number; a birth leave has none.
        const QString onlySick = QStringLiteral("Трудова злополука и професионална болест се отбелязват само на болничен.");
        QCOMPARE(service.setSickNote(2, QString(), QDate(), QStringLiteral("work_accident")).error, onlySick);
        QCOMPARE(service.setSickNote(4, QString(), QDate(), QStringLiteral("accident")).error, onlySick);
        QVERIFY(service.setSickNote(4, QStringLiteral("Е2026 200"), QDate(), QStringLiteral("occupational_disease")).ok());
        QVERIFY(service.setSickNote(4, QStringLiteral("Е2026 201"), QDate()).ok());
        QCOMPARE(service.benefits(2026).at(2).cause, QStringLiteral("occupational_disease"));
        QCOMPARE(service.benefits(2026).at(2).sickNoteNo, QStringLiteral("Е2026 201"));
        QCOMPARE(service.benefits(2026).at(1).cause, QStringLiteral("general"));
    }
};

} // namespace

BRINMARK_TEST(TstDeclarationAnnual)
#include "tst_declaration_annual.moc"

// The declaration screens of a month: the overview, Declaration 1 and the
// split of the contributions, with the keys they carry.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/payroll/DeclarationService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/payroll/DeclarationViews.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

QVariantMap fieldNamed(const QVariantMap &form, const QString &key)
{
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList()) {
        if (f.toMap().value(QStringLiteral("key")).toString() == key)
            return f.toMap();
    }
    return {};
}

QStringList cellTexts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

class TstDeclarationViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    Context march() const { return contextFor(*db, chief, QDate(2026, 3, 1)); }

    // Two persons of March, the second without a qualification group.
    void postedMarch(bool posted = true)
    {
        db->execScript(QStringLiteral(
            "INSERT INTO employees (id, name, egn, hired_on, salary_cents, qual_group, email) VALUES "
            " (1, 'Иван Петров Иванов', '8501011234', '2025-01-10', 200000, 2, 'ivan@test.bg'),"
            " (2, 'Мария Стоянова', '9002021234', '2025-02-01', 300000, 0, '   ');\n"
            "INSERT INTO settings (key, value) VALUES ('payroll.tzpb_rate', '0.4'), ('payroll.kid', '6201'), "
            " ('payroll.activity_row', '5') ON CONFLICT (key) DO UPDATE SET value = excluded.value;\n"));
        db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, number, doc_date, status) VALUES (500, 'ВЗ', 'payroll', ?, "
                                "'2026-03-31', ?)"),
                 {posted ? QVariant(QStringLiteral("1")) : QVariant(QMetaType(QMetaType::QString)),
                  posted ? QStringLiteral("posted") : QStringLiteral("draft")});
        db->execScript(QStringLiteral(
            "INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, employee_cents, tax_cents, net_cents, "
            " employer_cents, working_days, worked_days, employer_sick_days, benefit_days, profile) VALUES "
            " (500, 1, 200000, 200000, 27560, 17244, 155196, 37840, 21, 16, 2, 3, 'T3'),"
            " (500, 2, 300000, 211164, 29098, 27090, 243812, 39952, 21, 21, 0, 0, 'T3');\n"));
    }

private Q_SLOTS:
    void init() { db = openCompany(); }

    void routedInsteadOfStageCards()
    {
        for (const char *key : {"hr.d", "hr.d1", "hr.is", "hr.etz", "hr.at", "hr.noi"}) {
            const Builder b = builderFor(QString::fromLatin1(key));
            QVERIFY(b);
            QVERIFY(!b(march()).placeholder);
        }
    }

    void overviewWithoutPayroll()
    {
        const Table t = declarationsView(march());
        QCOMPARE(t.title, QStringLiteral("Декларации и файлове за 03.2026"));
        QCOMPARE(t.rows.size(), 12);
        for (int i : {1, 2, 6, 7, 8, 10, 11}) {
            QCOMPARE(t.rows.at(i).cells.at(2).text, QStringLiteral("Няма ведомост"));
            QVERIFY(t.rows.at(i).action.isEmpty());
        }
        QCOMPARE(t.rows.at(3).cells.at(2).text, QStringLiteral("Няма изплатени заплати"));
    }

    void overviewOfAPostedMonth()
    {
        postedMarch();
        const DeclarationService service(*db, chief);
        QVERIFY(service.setPaidOn(2026, 3, QDate(2026, 3, 31)).ok());
        Table t = declarationsView(march());
        QCOMPARE(cellTexts(t.rows.at(1)).mid(1), (QStringList{QStringLiteral("данни за 2 осигурени лица · EMPL2021.TXT"),
                                                              QStringLiteral("Липсват данни за 1 лице")}));
        QVERIFY(t.rows.at(1).action.isEmpty());
        QCOMPARE(t.rows.at(1).link, QStringLiteral("hr.d1"));
        QCOMPARE(t.rows.at(2).key, QStringLiteral("ui:declFile:d6:2026-3"));
        QCOMPARE(t.rows.at(2).action, QStringLiteral("Файл"));
        QCOMPARE(t.rows.at(3).cells.at(1).text, QStringLiteral("удържан през 03.2026: 443,34 EUR"));
        QCOMPARE(t.rows.at(4).cells.at(2).text, QStringLiteral("Няма суми"));
        QCOMPARE(t.rows.at(6).cells.at(2).text, QStringLiteral("Изплатени на 31.03.2026"));
        QCOMPARE(t.rows.at(7).key, QStringLiteral("declpay:2026-3"));
        QCOMPARE(t.rows.at(7).action, QStringLiteral("Нареди"));
        QCOMPARE(t.rows.at(11).cells.at(1).text, QStringLiteral("1 от 2 служители има имейл в досието"));

        // The row's key orders the payments; the row then says so.
        bool ok = false;
        QCOMPARE(runAction(march(), t.rows.at(7).key, &ok),
                 QStringLiteral("Наредени са 4 плащания към бюджета. Те влизат в следващия SEPA файл за банката."));
        QVERIFY(ok);
        t = declarationsView(march());
        QCOMPARE(t.rows.at(7).cells.at(2).text, QStringLiteral("Наредени"));
        QVERIFY(t.rows.at(7).action.isEmpty());
    }

    // March's payroll reversed after its Declaration 6 (ДОО 707,00, ДЗПО
    // 175,00, health 280,00) and Declaration 1 were filed, and not run again:
    // the month says what the filed declarations still declare, why the
    // contributions are still owed, and offers the files that correct them.
    void aReversedMonthOffersItsCorrections()
    {
        postedMarch();
        const DeclarationService service(*db, chief);
        QVERIFY(service.logFile(QStringLiteral("D6"), 2026, 3, QStringLiteral("NRA62007.TXT"), 1, 0,
                                QStringLiteral("5:2026:3:2026-03-31:70700,0,17500,0,28000,0,0")).ok());
        QVERIFY(service.logFile(QStringLiteral("D1"), 2026, 3, QStringLiteral("EMPL2021.TXT"), 2, 500).ok());
        QCOMPARE(declarationsView(march()).rows.at(2).action, QStringLiteral("Файл"));
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status, storno_of) VALUES "
                                "('СТ', 'payroll', '1', '2026-03-31', 'posted', 500)"));
        const Table t = declarationsView(march());
        QVERIFY2(t.rows.at(1).cells.at(0).text.startsWith(QStringLiteral("Ведомостта за 03.2026 е сторнирана, а подадените "
                                                                         "декларации стоят.")),
                 qPrintable(t.rows.at(1).cells.at(0).text));
        QVERIFY(t.rows.at(1).cells.at(0).text.contains(QStringLiteral("(КСО, чл. 6, ал. 3)")));
        QCOMPARE(cellTexts(t.rows.at(2)).mid(1),
                 (QStringList{QStringLiteral("корекция: подадените записи се заличават (код „З“) · EMPL2021.TXT"),
                              QStringLiteral("Сторнирана след подаване")}));
        QCOMPARE(t.rows.at(2).action, QStringLiteral("Корекция"));
        QCOMPARE(t.rows.at(2).key, QStringLiteral("ui:declFile:d1:2026-3"));
        QCOMPARE(cellTexts(t.rows.at(3)).mid(1),
                 (QStringList{QStringLiteral("подадени ДОО 707,00 · ДЗПО 175,00 · здравни 280,00 EUR · корекцията ги нулира"),
                              QStringLiteral("Сторнирана след подаване")}));
        QCOMPARE(t.rows.at(3).action, QStringLiteral("Корекция"));
        QCOMPARE(t.rows.at(3).key, QStringLiteral("ui:declFile:d6:2026-3"));
    }

    // The salary file's row says how many transfers the file holds and for
    // how much, names who is not in it, and says "Готово" only when everyone
    // of the payroll is. The net pays are 1 551,96 and 2 438,12.
    void salaryFileRow_data()
    {
        QTest::addColumn<QString>("ivanIban");
        QTest::addColumn<QString>("mariaIban");
        QTest::addColumn<qint64>("mariaNet");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("action");
        const QString iban = QStringLiteral("BG80BNBG96611020345678");
        QTest::newRow("everyone in the file") << iban << iban << 243812LL << "2 превода · 3\u00a0990,08 EUR · SEPA pain.001"
                                              << "Готово" << "Създай";
        QTest::newRow("one without an IBAN") << iban << QString() << 243812LL << "1 превод · 1\u00a0551,96 EUR · SEPA pain.001"
                                             << "Без IBAN: Мария Стоянова" << "";
        QTest::newRow("one with nothing to receive")
            << iban << iban << 0LL << "1 превод · 1\u00a0551,96 EUR · SEPA pain.001"
            << "Без превод (няма сума за получаване): Мария Стоянова" << "Създай";
    }

    void salaryFileRow()
    {
        QFETCH(QString, ivanIban);
        QFETCH(QString, mariaIban);
        QFETCH(qint64, mariaNet);
        postedMarch();
        db->exec(QStringLiteral("UPDATE persons SET iban = NULLIF(?, '') WHERE id = (SELECT person_id FROM employees WHERE id = 1)"), {ivanIban});
        db->exec(QStringLiteral("UPDATE persons SET iban = NULLIF(?, '') WHERE id = (SELECT person_id FROM employees WHERE id = 2)"), {mariaIban});
        db->exec(QStringLiteral("UPDATE payroll_lines SET net_cents = ? WHERE employee_id = 2"), {mariaNet});
        const Row row = declarationsView(march()).rows.at(8);
        QCOMPARE(row.cells.at(0).text, QStringLiteral("Файл за масово изплащане на заплати"));
        QTEST(row.cells.at(1).text, "content");
        QTEST(row.cells.at(2).text, "state");
        QTEST(row.action, "action");
    }

    // The art. 55 row lists the civil contracts of the month's quarter.
    void civilContractsRow()
    {
        postedMarch();
        db->exec(QStringLiteral("UPDATE payroll_lines SET profile = 'CIV', insurable_cents = 0, employee_cents = 0, employer_cents = 0, "
                                "tax_cents = 3750, gross_cents = 50000 WHERE employee_id = 2"));
        const Row row = declarationsView(march()).rows.at(4);
        QCOMPARE(row.cells.at(1).text, QStringLiteral("1 лице · данък 37,50 EUR за 1 тримесечие"));
        QCOMPARE(row.cells.at(2).text, QStringLiteral("срок 30.04.2026"));
        QCOMPARE(row.key, QStringLiteral("ui:declFile:civil:2026-1"));
        QCOMPARE(row.action, QStringLiteral("Файл"));
    }

    void form1Rows()
    {
        postedMarch(false);
        Table t = form1View(march());
        QCOMPARE(t.chips.size(), 1);
        QCOMPARE(t.buttons.size(), 1);
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(cellTexts(t.rows.at(0)).mid(3, 3),
                 (QStringList{QStringLiteral("16 отраб. · 5 болн."), QStringLiteral("2\u00a0000,00"), QStringLiteral("13,78 + 18,92")}));
        QCOMPARE(t.rows.at(0).rowKey, QStringLiteral("empdecl:1"));
        // What is missing is named alone, with where it is set, on as many
        // lines as it takes.
        QCOMPARE(t.rows.at(1).cells.at(8).style, QStringLiteral("warn wrap"));
        QCOMPARE(t.rows.at(1).cells.at(8).text,
                 QStringLiteral("липсва „Квалификационна група“ (бутон „Данни за НАП“ на служителя)"));
        // The declaration's gross taxable income, not the payroll's tax base.
        QCOMPARE(t.columns.at(6).title, QStringLiteral("Облагаем доход"));
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'payroll.activity_row'"));
        t = form1View(march());
        QCOMPARE(t.rows.at(0).cells.at(8).text, QStringLiteral("липсва „Основна икономическа дейност, пореден номер“ "
                                                               "(ТРЗ › Декларации › „Данни за НАП“)"));
    }

    void splitRows()
    {
        const Table t = insuranceSplitView(march());
        QCOMPARE(t.subtitle, QStringLiteral("към 31.03.2026 · в проценти от осигурителния доход · без ТЗПБ"));
        QCOMPARE(t.rows.size(), 8);
        QCOMPARE(cellTexts(t.rows.at(1)).mid(1, 5), (QStringList{QStringLiteral("преди 1960 г."), QStringLiteral("13,72 + 10,58"),
                                                                QStringLiteral("4,8 + 3,2"), QString(), QString()}));
        QCOMPARE(t.rows.at(1).rowKey, QStringLiteral("inssplit:T3:old"));
        QCOMPARE(t.rows.at(0).cells.at(8).text, QStringLiteral("Съвпада с вида"));
    }

    // A contract dated 2 March 2026 is due on the 5th: on the 6th it is late.
    void employmentRecordRows()
    {
        db->execScript(QStringLiteral(
            "INSERT INTO employees (id, name, egn, hired_on, salary_cents, nkpd, kid, ekatte, contract_basis) VALUES "
            " (1, 'Иван Петров Иванов', '8501011234', '2026-03-02', 200000, '24111001', '6201', '68134', '011'),"
            " (2, 'Мария Стоянова', '9002021234', '2026-03-02', 300000, '', '6201', '68134', '011');\n"
            "INSERT INTO employee_agreements (id, employee_id, change_date, salary_cents) VALUES (17, 1, '2026-03-03', 210000);\n"));
        Context ctx = march();
        ctx.today = QDate(2026, 3, 6);
        Table t = employmentRecordsView(ctx);
        QCOMPARE(t.rows.size(), 3);
        QVERIFY(t.buttons.size() == 1 && t.buttons.first().label == QStringLiteral("Файл за НАП (1)"));
        QCOMPARE(t.rows.at(0).cells.at(3).style, QStringLiteral("danger"));
        QCOMPARE(t.rows.at(0).cells.at(5).text, QStringLiteral("Срокът е изтекъл"));
        QCOMPARE(t.rows.at(1).key, QStringLiteral("form:empdecl:2"));
        QCOMPARE(t.rows.at(2).key, QStringLiteral("form:etzcode:17"));
        ctx.today = QDate(2026, 3, 5);
        QCOMPARE(employmentRecordsView(ctx).rows.at(0).cells.at(5).text, QStringLiteral("Готов за подаване"));
    }

    void annualTaxRows()
    {
        postedMarch();
        Context ctx = march();
        ctx.arg = QStringLiteral("1999");
        Table t = annualTaxView(ctx);
        QCOMPARE(t.title, QStringLiteral("Годишен данък за 2026 г."));
        QCOMPARE(t.subtitle, QStringLiteral("изравняване до 31.01.2027 · справка до 28.02.2027"));
        QCOMPARE(t.buttons.last().key, QStringLiteral("form:annualtax:2026"));
        QCOMPARE(t.rows.size(), 3);
        QCOMPARE(t.rows.at(2).kind, QStringLiteral("total"));
        QVERIFY(DeclarationService(*db, chief).settleAnnualTax(2026, QDate(2027, 1, 15), true).ok());
        t = annualTaxView(ctx);
        QCOMPARE(t.chips.size(), 1);
        QCOMPARE(t.rows.at(0).cells.at(8).text, QStringLiteral("Изравнен на 15.01.2027"));
        QCOMPARE(t.buttons.size(), 3);
    }

    void benefitRows()
    {
        postedMarch();
        db->execScript(QStringLiteral("INSERT INTO absences (id, employee_id, kind, from_date, to_date, sick_note_no, issued_on) VALUES "
                                      "(5, 1, 'sick', '2026-03-02', '2026-03-06', '1234567', '2026-03-03'), "
                                      "(6, 2, 'maternity', '2026-04-01', '2026-04-30', '', NULL);\n"));
        Context ctx = march();
        ctx.arg = QStringLiteral("x");
        const Table t = benefitsView(ctx);
        QCOMPARE(t.title, QStringLiteral("Болнични листове за 2026 г."));
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.rows.at(0).cells.at(7).text, QStringLiteral("1234567 от 03.03.2026"));
        QCOMPARE(t.rows.at(0).rowKey, QStringLiteral("sicknote:5"));
        QCOMPARE(t.rows.at(1).cells.at(2).text, QStringLiteral("Майчинство"));
        QCOMPARE(t.rows.at(1).cells.at(6).text, QString());
        QCOMPARE(t.rows.at(1).cells.at(7).style, QStringLiteral("warn"));
        // A sick note marked as a work accident says so, and its form
        // changes the cause.
        db->execScript(QStringLiteral("INSERT INTO absences (id, employee_id, kind, from_date, to_date, cause) VALUES "
                                      "(7, 1, 'sick', '2026-05-04', '2026-05-06', 'work_accident');\n"));
        QCOMPARE(benefitsView(ctx).rows.at(2).cells.at(2).text, QStringLiteral("Болничен · Трудова злополука"));
        const forms::FormContext formCtx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20), false, 100};
        QCOMPARE(fieldNamed(forms::formFor(formCtx, QStringLiteral("sicknote:7")), QStringLiteral("cause")).value(QStringLiteral("value")).toString(),
                 QStringLiteral("work_accident"));
        QVERIFY(fieldNamed(forms::formFor(formCtx, QStringLiteral("sicknote:6")), QStringLiteral("cause")).isEmpty());
        QString password;
        forms::SubmitContext submitCtx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        QVERIFY(forms::submitForm(submitCtx, forms::FormKey::split(QStringLiteral("sicknote:7")),
                                  {{"number", "7654321"}, {"issued", ""}, {"cause", "occupational_disease"}})
                    .value(QStringLiteral("ok"))
                    .toBool());
        QCOMPARE(benefitsView(ctx).rows.at(2).cells.at(2).text, QStringLiteral("Болничен · Професионална болест"));
    }

    void declarationForms()
    {
        postedMarch();
        db->exec(QStringLiteral("UPDATE employees SET contract_kind = 'civil' WHERE id = 2"));
        const forms::FormContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20), false, 100};
        QVariantMap form = forms::formFor(ctx, QStringLiteral("empdecl:2"));
        QCOMPARE(fieldNamed(form, QStringLiteral("insured")).value(QStringLiteral("placeholder")).toString(), QStringLiteral("по договора: 14"));
        QVERIFY(fieldNamed(form, QStringLiteral("main")).value(QStringLiteral("value")).toBool());
        form = forms::formFor(ctx, QStringLiteral("paypaid:2024-02"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Изплащане на заплатите за 02.2024"));
        QCOMPARE(fieldNamed(form, QStringLiteral("date")).value(QStringLiteral("value")).toString(), QStringLiteral("29.02.2024"));
        form = forms::formFor(ctx, QStringLiteral("inssplit:T3:old"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Вноски по фондове: T3, родени преди 1960 г."));
        QCOMPARE(fieldNamed(form, QStringLiteral("doo_er")).value(QStringLiteral("value")).toString(), QStringLiteral("13,72"));
        form = forms::formFor(ctx, QStringLiteral("taxrelief:x"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Данъчно облекчение за x г."));
        QVERIFY(form.value(QStringLiteral("fields")).toList().isEmpty());
        form = forms::formFor(ctx, QStringLiteral("annualtax:2026"));
        QCOMPARE(fieldNamed(form, QStringLiteral("date")).value(QStringLiteral("value")).toString(), QStringLiteral("31.01.2027"));
    }

    void declarationSubmissions()
    {
        postedMarch();
        db->execScript(QStringLiteral("INSERT INTO absences (id, employee_id, kind, from_date, to_date) VALUES (5, 1, 'sick', '2026-03-02', '2026-03-06');\n"));
        QString password;
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        const auto submit = [&ctx](const QString &key, const QVariantMap &values) {
            return forms::submitForm(ctx, forms::FormKey::split(key), values);
        };
        QVariantMap answer = submit(QStringLiteral("paypaid:2026-3"), {{"date", "10.04.2026"}});
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Изплащането на заплатите за 03.2026 е отбелязано."));
        QCOMPARE(DeclarationService(*db, chief).paidOn(2026, 3), QDate(2026, 4, 10));
        // An unreadable day changes nothing; an empty one clears the day.
        QCOMPARE(submit(QStringLiteral("paypaid:2026-3"), {{"date", "32.13.2026"}}).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Въведете деня на изплащане във вид ДД.ММ.ГГГГ."));
        QCOMPARE(DeclarationService(*db, chief).paidOn(2026, 3), QDate(2026, 4, 10));
        QCOMPARE(submit(QStringLiteral("paypaid:2026-3"), {{"date", ""}}).value(QStringLiteral("message")).toString(),
                 QStringLiteral("Денят на изплащане на заплатите за 03.2026 е изчистен."));
        QVERIFY(!DeclarationService(*db, chief).paidOn(2026, 3).isValid());
        QVERIFY(submit(QStringLiteral("paypaid:2026-3"), {{"date", "10.04.2026"}}).value(QStringLiteral("ok")).toBool());
        QCOMPARE(submit(QStringLiteral("sicknote:5"), {{"number", "1"}, {"issued", "32.13.2026"}}).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Датата на издаване е във вида дд.мм.гггг."));
        QVERIFY(submit(QStringLiteral("sicknote:5"), {{"number", "1234567"}, {"issued", ""}}).value(QStringLiteral("ok")).toBool());
        QCOMPARE(submit(QStringLiteral("inssplit:T3:old"), {{"from", "01.01.2027"}, {"doo_er", "x"}}).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Вноските са числа, например 10,92."));
        QVERIFY(submit(QStringLiteral("inssplit:T3:old"), {{"from", "01.01.2027"}}).value(QStringLiteral("ok")).toBool());
        QCOMPARE(submit(QStringLiteral("empdecl:1"), {{"term", "скоро"}}).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Срокът на договора е дата във вида дд.мм.гггг."));
        QVERIFY(submit(QStringLiteral("declset:0"), {{"row", "7"}, {"kid", "6201"}}).value(QStringLiteral("ok")).toBool());
        QCOMPARE(DeclarationService(*db, chief).settings().activityRow, 7);
        QCOMPARE(submit(QStringLiteral("taxrelief:2026"), {{"employee", "1"}, {"kind", "children"}, {"amount", ""}}).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Въведете сумата на облекчението."));
        answer = submit(QStringLiteral("annualtax:2026"), {{"date", "01.02.2027"}, {"post", true}});
        QVERIFY(!answer.value(QStringLiteral("ok")).toBool());
        answer = submit(QStringLiteral("annualtax:2026"), {{"date", "20.01.2027"}, {"post", true}});
        QCOMPARE(answer.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Годишният данък за 2026 г. е изравнен без разлики."));
    }
};

} // namespace

BRINMARK_TEST(TstDeclarationViews)
#include "tst_declaration_views.moc"

// The declaration screens of a month: the overview, Declaration 1 and the
// split of the contributions, with the keys they carry.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/payroll/DeclarationService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/payroll/DeclarationViews.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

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
        for (const char *key : {"hr.d", "hr.d1", "hr.is"}) {
            const Builder b = builderFor(QString::fromLatin1(key));
            QVERIFY(b);
            QVERIFY(!b(march()).placeholder);
        }
    }

    void overviewWithoutPayroll()
    {
        const Table t = declarationsView(march());
        QCOMPARE(t.title, QStringLiteral("Декларации и файлове за 03.2026"));
        QCOMPARE(t.rows.size(), 11);
        for (int i : {1, 2, 5, 6, 7, 9, 10}) {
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
                                                              QStringLiteral("Липсват данни за 1 лица")}));
        QVERIFY(t.rows.at(1).action.isEmpty());
        QCOMPARE(t.rows.at(1).link, QStringLiteral("hr.d1"));
        QCOMPARE(t.rows.at(2).key, QStringLiteral("ui:declFile:d6:2026-3"));
        QCOMPARE(t.rows.at(2).action, QStringLiteral("Файл"));
        QCOMPARE(t.rows.at(3).cells.at(1).text, QStringLiteral("удържан през 03.2026: 443,34 EUR"));
        QCOMPARE(t.rows.at(5).cells.at(2).text, QStringLiteral("Изплатени на 31.03.2026"));
        QCOMPARE(t.rows.at(6).key, QStringLiteral("declpay:2026-3"));
        QCOMPARE(t.rows.at(6).action, QStringLiteral("Нареди"));
        QCOMPARE(t.rows.at(10).cells.at(1).text, QStringLiteral("1 от 2 служители имат имейл в досието"));

        // The row's key orders the payments; the row then says so.
        bool ok = false;
        QCOMPARE(runAction(march(), t.rows.at(6).key, &ok),
                 QStringLiteral("Наредени са 4 плащания към бюджета. Те влизат в следващия SEPA файл за банката."));
        QVERIFY(ok);
        t = declarationsView(march());
        QCOMPARE(t.rows.at(6).cells.at(2).text, QStringLiteral("Наредени"));
        QVERIFY(t.rows.at(6).action.isEmpty());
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
        QCOMPARE(t.rows.at(1).cells.at(8).style, QStringLiteral("warn"));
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
};

} // namespace

BRINMARK_TEST(TstDeclarationViews)
#include "tst_declaration_views.moc"

#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "data/Money.h"
#include "services/common/Access.h"
#include "views/Routing.h"
#include "views/Table.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

class TestViewRouting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("arg");

        QTest::newRow("plain") << "sales.inv" << "sales.inv" << "sales" << "inv" << "";
        QTest::newRow("argument") << "rep.gl:503" << "rep.gl" << "rep" << "gl" << "503";
        QTest::newRow("argument with colons") << "fs.map:BS:x" << "fs.map" << "fs" << "map" << "BS:x";
        QTest::newRow("second dot ignored") << "fs.b.x" << "fs.b.x" << "fs" << "b" << "";
        QTest::newRow("no dot") << "nom" << "nom" << "nom" << "" << "";
        QTest::newRow("empty") << "" << "" << "" << "" << "";
        QTest::newRow("empty argument") << "rep.gl:" << "rep.gl" << "rep" << "gl" << "";
        QTest::newRow("dot in argument") << "help.g:rep.tb" << "help.g" << "help" << "g" << "rep.tb";
        QTest::newRow("leading dot") << ".x" << ".x" << "" << "x" << "";
        QTest::newRow("kept as typed") << " Sales.inv " << " Sales.inv " << " Sales" << "inv " << "";
    }
    void parseKey()
    {
        QFETCH(QString, key);
        const ViewKey parts = ViewKey::parse(key);
        QTEST(parts.head, "head");
        QTEST(parts.module, "module");
        QTEST(parts.sub, "sub");
        QTEST(parts.arg, "arg");
    }

    // Each area's router is reached with what it expects: the sales and
    // operations routers with the head, the others with the sub-key.
    void routing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title"); // empty: no builder

        QTest::newRow("sales by head") << "sales.inv" << "Издадени фактури";
        QTest::newRow("buy by head") << "buy.inv" << "Фактури от доставчици";
        QTest::newRow("buy lacks a sales screen") << "buy.q" << "";
        QTest::newRow("vat by sub-key") << "vat.p" << "Дневник за покупките";
        QTest::newRow("hr by head") << "hr.v" << "Ведомост за заплати";
        QTest::newRow("fa by head") << "fa.p" << "Амортизационен план";
        QTest::newRow("inv by head") << "inv.s" << "Наличности";
        QTest::newRow("rep with argument") << "rep.gl:503" << "Главна книга · 503 Разплащателна сметка в евро";
        QTest::newRow("fs with argument") << "fs.map:BS:x" << "Връзка между сметките и редовете";
        QTest::newRow("fs second dot") << "fs.b.x" << "Счетоводен баланс";
        QTest::newRow("bank") << "bank.bp" << "Плащания към бюджета";
        QTest::newRow("backstage page") << "file.users" << "Потребители и права";
        QTest::newRow("master data") << "nom.p" << "Контрагенти";
        QTest::newRow("help") << "help.k" << "Клавишни комбинации";
        QTest::newRow("help guide of a tab") << "help.g:rep" << "Ръководство";
        QTest::newRow("nom without sub-key") << "nom" << "";
        QTest::newRow("ops has only the journal") << "ops.j" << "";
        QTest::newRow("unknown module") << "admin.x" << "";
        QTest::newRow("case-sensitive") << "Sales.inv" << "";
        QTest::newRow("unknown screen") << "vat.zz" << "";
        QTest::newRow("empty key") << "" << "";
        QTest::newRow("not trimmed") << "sales.inv " << "";
    }
    void routing()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        const Builder builder = builderFor(key);
        QCOMPARE(bool(builder), !title.isEmpty());
        if (!builder)
            return;
        auto db = test::openCompany();
        const Table table = builder(test::contextFor(*db, test::chief, QDate(2026, 3, 1)));
        // The title says which router answered; the rows are the area's own.
        QCOMPARE(table.title, title);
    }

    void viewRights_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("right");

        QTest::newRow("report with argument") << "rep.gl:503" << "rep.view";
        QTest::newRow("sales") << "sales.inv" << "sales.view";
        QTest::newRow("operations") << "ops.j" << "ops.view";
        QTest::newRow("master data bare") << "nom" << "nom.view";
        QTest::newRow("audit with argument") << "file.audit:3" << "admin.audit";
        QTest::newRow("sign-ins") << "file.signins" << "admin.audit";
        QTest::newRow("other backstage page") << "file.users" << "admin.view";
        QTest::newRow("company list") << "file.open" << "";
        QTest::newRow("help") << "help.k" << "";
        QTest::newRow("empty key") << "" << "";
        QTest::newRow("unknown module") << "xyz.a" << "xyz.view";
    }
    void viewRights()
    {
        QFETCH(QString, key);
        QTEST(viewRight(key), "right");
    }

    // A screen is built only for a user who holds its right; the others see
    // the refusal table, which names the right.
    void buildWithRights_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("emptyText");

        const QString empty = QStringLiteral("Няма данни за показване.");
        QTest::newRow("chief sees reports") << test::chief << "rep.tb" << "Оборотна ведомост"
                                            << "Няма движения за периода.";
        QTest::newRow("auditor sees reports") << test::auditor << "rep.gl:503"
                                              << "Главна книга · 503 Разплащателна сметка в евро" << empty;
        QTest::newRow("no report right")
            << test::nobody << "rep.tb" << "Няма достъп"
            << "Нямате право да преглеждате този раздел (Справки · преглед).";
        QTest::newRow("accountant sees the audit trail") << test::accountant << "file.audit" << "Одитна следа" << empty;
        QTest::newRow("no audit right")
            << test::nobody << "file.audit" << "Няма достъп"
            << "Нямате право да преглеждате този раздел (Администрация · одитна следа и журнал на входовете).";
        QTest::newRow("company list needs no right") << test::nobody << "file.open" << "Фирми" << empty;
        QTest::newRow("help needs no right") << test::nobody << "help.a" << "За програмата" << empty;
        QTest::newRow("unknown signed-in name") << "Непознат" << "sales.inv" << "Няма достъп"
                                                << "Нямате право да преглеждате този раздел (Продажби · преглед).";
        QTest::newRow("system user") << access::System << "nom.cur" << "Валути" << empty;
    }
    void buildWithRights()
    {
        QFETCH(QString, user);
        QFETCH(QString, key);
        auto db = test::openCompany();
        const std::optional<Table> table = buildView(test::contextFor(*db, user, QDate(2026, 3, 1)), key);
        QVERIFY(table.has_value());
        QTEST(table->title, "title");
        QTEST(table->emptyText, "emptyText");
        if (table->title == QStringLiteral("Няма достъп")) {
            QVERIFY(table->rows.isEmpty());
            QVERIFY(table->columns.isEmpty());
        }
    }

    void buildUnknownKey()
    {
        auto db = test::openCompany();
        QVERIFY(!buildView(test::contextFor(*db, test::chief, QDate(2026, 3, 1)), QStringLiteral("ops.j")).has_value());
        QVERIFY(!buildView(test::contextFor(*db, test::nobody, QDate(2026, 3, 1)), QString()).has_value());
    }

    // Without active users nobody is asked for a right.
    void companyWithoutUsers()
    {
        auto db = Database::openInMemory();
        const std::optional<Table> table =
            buildView(test::contextFor(*db, QStringLiteral("Администратор"), QDate(2026, 3, 1)), QStringLiteral("vat.d"));
        QVERIFY(table.has_value());
        QCOMPARE(table->title, QStringLiteral("Справка-декларация по ЗДДС"));
    }

    void formatting_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");

        const QString nbsp(QChar(0x00A0));
        QTest::newRow("zero has no side") << qint64(0) << "0,00";
        QTest::newRow("credit") << qint64(-150000) << QString(QStringLiteral("1") + nbsp + QStringLiteral("500,00 Кт"));
        QTest::newRow("one cent debit") << qint64(1) << "0,01 Дт";
        QTest::newRow("large debit") << qint64(123456789) << QString(QStringLiteral("1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("567,89 Дт"));
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min()
                                       << Money{std::numeric_limits<qint64>::min()}.toString().mid(1)
                                              + QStringLiteral(" Кт");
    }
    void formatting()
    {
        QFETCH(qint64, cents);
        QTEST(balanceText(cents), "text");
    }

    void smallHelpers()
    {
        QCOMPARE(date(QDate()), QString());
        QCOMPARE(date(QDate(2025, 2, 30)), QString());
        QCOMPARE(date(QDate(2025, 3, 5)), QStringLiteral("05.03.2025"));
        const Cell c = cell(QStringLiteral("12,00"), QStringLiteral("right mono"));
        QCOMPARE(c.text, QStringLiteral("12,00"));
        QCOMPARE(c.style, QStringLiteral("right mono"));
        QCOMPARE(cell(QStringLiteral("x")).style, QString());
    }

    void defaults()
    {
        const Table table;
        QCOMPARE(table.emptyText, QStringLiteral("Няма данни за показване."));
        QVERIFY(table.title.isEmpty() && table.subtitle.isEmpty());
        QVERIFY(table.columns.isEmpty() && table.rows.isEmpty() && table.chips.isEmpty() && table.buttons.isEmpty());
        const Row row;
        QCOMPARE(row.kind, QStringLiteral("row"));
        QCOMPARE(row.docId, qint64(0));
        QVERIFY(row.cells.isEmpty() && row.action.isEmpty() && row.rowKey.isEmpty() && row.link.isEmpty());
        const Column column;
        QCOMPARE(column.width, 0);
        QCOMPARE(column.flex, 1);
        QVERIFY(!column.right);
        QVERIFY(!Chip().warn);
        QVERIFY(!Button().primary);
    }
};

} // namespace

BRINMARK_TEST(TestViewRouting)
#include "tst_view_routing.moc"

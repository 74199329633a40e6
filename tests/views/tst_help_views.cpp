#include "ViewsFixture.h"

#include "data/Database.h"
#include "views/HelpViews.h"
#include "views/Routing.h"

#include <QTest>

using namespace tolmo;
using views::Table;

namespace {

QStringList column(const Table &table, int i)
{
    QStringList list;
    for (const views::Row &row : table.rows)
        list.append(i < row.cells.size() ? row.cells.at(i).text : QString());
    return list;
}

Table guideFor(const Database &db, const QString &arg, const QString &filter)
{
    views::Context ctx = test::contextFor(db, test::chief, QDate(2026, 3, 1));
    ctx.arg = arg;
    ctx.filter = filter;
    return views::guide(ctx);
}

} // namespace

class TestHelpViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void router_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("title");
        QTest::newRow("guide") << "help.g" << true << "Ръководство";
        QTest::newRow("guide of a tab") << "help.g:sales" << true << "Ръководство";
        QTest::newRow("keys") << "help.k" << true << "Клавишни комбинации";
        QTest::newRow("legal") << "help.n" << true << "Нормативна база";
        QTest::newRow("about") << "help.a" << true << "За програмата";
        QTest::newRow("licences") << "help.l" << true << "Лицензи";
        QTest::newRow("two letters") << "help.gk" << false << "";
        QTest::newRow("unknown") << "help.x" << false << "";
        QTest::newRow("no sub-key") << "help" << false << "";
    }

    void router()
    {
        QFETCH(QString, key);
        QFETCH(bool, exists);
        auto db = test::openCompany();
        const views::Builder builder = views::builderFor(key);
        QCOMPARE(bool(builder), exists);
        QVERIFY(views::viewRight(key).isEmpty());
        if (exists) {
            views::Context ctx = test::contextFor(*db, test::nobody, QDate(2026, 3, 1));
            ctx.arg = views::ViewKey::parse(key).arg;
            QTEST(views::buildView(ctx, key)->title, "title");
        }
    }

    void guideOrder()
    {
        auto db = test::openCompany();
        const Table all = guideFor(*db, QString(), QString());
        QCOMPARE(all.rows.size(), 29);
        QCOMPARE(all.rows.first().cells.at(1).text, QStringLiteral("Нова фирма"));
        QCOMPARE(all.rows.last().cells.at(1).text, QStringLiteral("Достъпност"));
        QCOMPARE(all.rows.first().cells.at(0).style, QStringLiteral("muted"));
        QCOMPARE(all.rows.first().cells.at(1).style, QStringLiteral("bold"));
        QCOMPARE(all.rows.first().cells.at(2).style, QStringLiteral("wrap"));
        QCOMPARE(all.buttons.size(), 3);
        QCOMPARE(all.buttons.at(0).key, QStringLiteral("ui:manual"));
        QCOMPARE(all.columns.at(0).width, 140);

        const Table sales = guideFor(*db, QStringLiteral("sales"), QString());
        QCOMPARE(sales.rows.size(), 29);
        QCOMPARE(column(sales, 1).mid(0, 3),
                 (QStringList{"Фактура с редове", "Вземания", "Нова фирма"}));
        QStringList rest = column(all, 1);
        rest.removeAll(QStringLiteral("Фактура с редове"));
        rest.removeAll(QStringLiteral("Вземания"));
        QCOMPARE(column(sales, 1).mid(2), rest);
    }

    void guideSearch_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("topics");
        QTest::newRow("ctrl") << "ctrl" << QStringList{"Нов документ", "Грешен документ", "Търсене"};
        QTest::newRow("capitals and spaces") << "  SEPA  " << QStringList{"Плащане към доставчици"};
        QTest::newRow("section") << "ддс" << QStringList{"Дневници и декларация", "Вид на сделката"};
        QTest::newRow("inner spaces") << "нова   фирма" << QStringList{"Нова фирма"};
        QTest::newRow("nothing") << "зебра" << QStringList();
    }

    void guideSearch()
    {
        QFETCH(QString, filter);
        auto db = test::openCompany();
        const Table table = guideFor(*db, QString(), filter);
        QTEST(column(table, 1), "topics");
        QCOMPARE(table.emptyText, QStringLiteral("Няма тема с този текст."));
    }

    void pairTableStyles_data()
    {
        QTest::addColumn<bool>("mono");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("mono") << true << false << "mono bold" << "wrap";
        QTest::newRow("muted") << false << true << "muted" << "bold wrap";
        QTest::newRow("plain") << false << false << "bold" << "muted wrap";
    }

    void pairTableStyles()
    {
        QFETCH(bool, mono);
        QFETCH(bool, muted);
        const Table table = views::pairTable(QStringLiteral("Т"), QStringLiteral("п"), QStringLiteral("А"), 180,
                                             QStringLiteral("Б"), {{QStringLiteral("1"), QStringLiteral("2")}}, mono, muted);
        QCOMPARE(table.columns.size(), 2);
        QCOMPARE(table.columns.at(0).width, 180);
        QCOMPARE(table.columns.at(1).width, 0);
        QCOMPARE(table.emptyText, views::defaultEmptyText());
        QTEST(table.rows.at(0).cells.at(0).style, "first");
        QTEST(table.rows.at(0).cells.at(1).style, "second");
    }

    void shortcuts()
    {
        auto db = test::openCompany();
        const Table table = views::shortcutsView(test::contextFor(*db, test::chief, QDate(2026, 3, 1)));
        QCOMPARE(table.rows.size(), 13);
        QCOMPARE(table.columns.at(0).title, QStringLiteral("Клавиш"));
        QCOMPARE(table.rows.at(0).cells.at(0).style, QStringLiteral("mono bold"));
#ifdef Q_OS_MACOS
        QCOMPARE(table.rows.at(0).cells.at(0).text, QStringLiteral("⌘K"));
#else
        QCOMPARE(column(table, 0).mid(0, 5),
                 (QStringList{"Ctrl+K", "В търсенето", "Ctrl+N", "Ctrl+Enter", "Ctrl+S"}));
#endif
        QCOMPARE(table.rows.at(5).cells.at(0).text, QStringLiteral("Tab / Shift+Tab"));
        QCOMPARE(table.rows.at(11).cells.at(0).text, QStringLiteral("F1"));
    }

    void legalBasis()
    {
        auto db = test::openCompany();
        const Table table = views::legalBasisView(test::contextFor(*db, test::chief, QDate(2026, 3, 1)));
        QCOMPARE(table.rows.size(), 9);
        QCOMPARE(table.subtitle, QStringLiteral("какво покрива тази версия"));
        QCOMPARE(table.rows.last().cells.at(1).text,
                 QStringLiteral("Функционална валута евро и превалутиране по курс 1,95583 със закръгляване до цент"));
    }

    void about()
    {
        auto db = test::openCompany();
        db->exec(QStringLiteral("DELETE FROM legal_params"));
        db->exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value) VALUES ('x', '2026-01-01', '1'), "
                                "('x', '2026-07-01', '2')"));
        const Table table = views::aboutView(test::contextFor(*db, test::chief, QDate(2026, 3, 1)));
        QCOMPARE(table.rows.size(), 10);
        QCOMPARE(column(table, 1).at(0), QStringLiteral("Brinmark 1.0.1"));
        QCOMPARE(column(table, 1).at(3), QStringLiteral("Тест ООД"));
        QCOMPARE(column(table, 1).at(4), QStringLiteral("EUR"));
        QCOMPARE(column(table, 1).at(6), QStringLiteral("валидни от 01.07.2026"));
        QVERIFY(column(table, 1).at(7).endsWith(QStringLiteral(" · схема %1").arg(Database::latestSchemaVersion())));
        QCOMPARE(table.rows.at(0).cells.at(0).style, QStringLiteral("muted"));
        QCOMPARE(table.buttons.at(0).key, QStringLiteral("ui:checkUpdate"));
        QCOMPARE(table.buttons.at(1).key, QStringLiteral("go:help.l"));
    }

    // A file without a company record and without legal parameters.
    void aboutBareFile()
    {
        auto db = Database::openInMemory();
        db->exec(QStringLiteral("DELETE FROM legal_params"));
        const Table table = views::aboutView(test::contextFor(*db, QString(), QDate(2026, 3, 1)));
        QCOMPARE(column(table, 1).at(3), QString());
        QCOMPARE(column(table, 1).at(4), QStringLiteral("EUR"));
        QCOMPARE(column(table, 1).at(6), QStringLiteral("валидни от "));
    }

    void licences()
    {
        auto db = test::openCompany();
        const Table table = views::licensesView(test::contextFor(*db, test::chief, QDate(2026, 3, 1)));
        QCOMPARE(table.rows.size(), 7);
        QCOMPARE(table.columns.size(), 4);
        QCOMPARE(table.buttons.at(0).key, QStringLiteral("license:THIRD-PARTY.md"));
        for (const views::Row &row : table.rows) {
            const bool sqlite = row.cells.at(0).text == QLatin1String("SQLite");
            QCOMPARE(row.cells.size(), sqlite ? 4 : 3);
            QCOMPARE(row.action, sqlite ? QString() : QStringLiteral("Текст"));
            QCOMPARE(row.key.startsWith(QLatin1String("license:")), !sqlite);
        }
        QCOMPARE(table.rows.at(0).key, QStringLiteral("license:LGPL-3.0.txt"));
        QVERIFY(table.rows.at(0).cells.at(0).text.startsWith(QStringLiteral("Qt ")));
    }
};

QTEST_GUILESS_MAIN(TestHelpViews)
#include "tst_help_views.moc"

#include "BrinmarkTest.h"
#include "NavigationCatalogue.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "views/HelpViews.h"
#include "views/Routing.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

using namespace tolmo;
using views::Table;

namespace {

QStringList helpColumn(const Table &table, int i)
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


QString sourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QString qmlText(const QString &relative)
{
    return sourceText(QStringLiteral(BRINMARK_TESTS_DIR "/../qml/") + relative);
}

QStringList matches(const QString &text, const QString &pattern)
{
    QStringList found;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// Every name a user can click or read as a heading: the labels and titles of
// the navigation, the ribbon and the "Нов" page, and the titles, buttons and row buttons
// of every table the catalogue opens.
QSet<QString> controlNames(const Database &db)
{
    const QString labels = QStringLiteral("(?:label|title): \"([^\"]+)\"");
    QSet<QString> names;
    for (const QString &file : {QStringLiteral("Navigation.qml"), QStringLiteral("shell/Ribbon.qml"),
                                QStringLiteral("backstage/NewPage.qml")}) {
        for (const QString &name : matches(qmlText(file), labels))
            names.insert(name);
    }
    for (const QString &key : test::catalogueViewKeys()) {
        views::Context ctx = test::contextFor(db, test::chief, QDate(2026, 3, 1));
        ctx.arg = views::ViewKey::parse(key).arg;
        const std::optional<Table> table = views::buildView(ctx, key);
        if (!table)
            continue;
        names.insert(table->title);
        for (const views::Button &button : table->buttons)
            names.insert(button.label);
        for (const views::Row &row : table->rows)
            names.insert(row.action);
    }
    names.remove(QString());
    return names;
}

// Every key sequence the window and its dialogs bind.
QSet<QString> boundSequences()
{
    QSet<QString> sequences;
    QDirIterator files(QStringLiteral(BRINMARK_TESTS_DIR "/../qml"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString text = sourceText(files.next());
        for (const QString &bound : matches(text, QStringLiteral("sequences?: (\"[^\"]*\"|\\[[^\\]]*\\])")))
            for (const QString &sequence : matches(bound, QStringLiteral("\"([^\"]+)\"")))
                sequences.insert(sequence);
    }
    return sequences;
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
        QCOMPARE(all.rows.size(), 26);
        QCOMPARE(all.rows.first().cells.at(1).text, QStringLiteral("Нова фирма"));
        QCOMPARE(all.rows.last().cells.at(1).text, QStringLiteral("SAF-T"));
        QCOMPARE(all.rows.first().cells.at(0).style, QStringLiteral("muted"));
        QCOMPARE(all.rows.first().cells.at(1).style, QStringLiteral("bold"));
        QCOMPARE(all.rows.first().cells.at(2).style, QStringLiteral("wrap"));
        QCOMPARE(all.buttons.size(), 3);
        QCOMPARE(all.buttons.at(0).key, QStringLiteral("ui:manual"));
        QCOMPARE(all.columns.at(0).width, 140);

        const Table sales = guideFor(*db, QStringLiteral("sales"), QString());
        QCOMPARE(sales.rows.size(), 26);
        QCOMPARE(helpColumn(sales, 1).mid(0, 3),
                 (QStringList{"Фактура с редове", "Вземания", "Нова фирма"}));
        QStringList rest = helpColumn(all, 1);
        rest.removeAll(QStringLiteral("Фактура с редове"));
        rest.removeAll(QStringLiteral("Вземания"));
        QCOMPARE(helpColumn(sales, 1).mid(2), rest);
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
        QTEST(helpColumn(table, 1), "topics");
        QCOMPARE(table.emptyText, QStringLiteral("Няма тема с този текст."));
    }

    void pairTableStyles_data()
    {
        QTest::addColumn<bool>("mono");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("mono") << true << false << "mono bold wrap" << "wrap";
        QTest::newRow("muted") << false << true << "muted wrap" << "bold wrap";
        QTest::newRow("plain") << false << false << "bold wrap" << "muted wrap";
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
        QCOMPARE(table.rows.at(0).cells.at(0).style, QStringLiteral("mono bold wrap"));
#ifdef Q_OS_MACOS
        QCOMPARE(table.rows.at(0).cells.at(0).text, QStringLiteral("⌘K"));
#else
        QCOMPARE(helpColumn(table, 0).mid(0, 5),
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
        QCOMPARE(helpColumn(table, 1).at(0), QStringLiteral("Brinmark 1.0.1"));
        QCOMPARE(helpColumn(table, 1).at(3), QStringLiteral("Тест ООД"));
        QCOMPARE(helpColumn(table, 1).at(4), QStringLiteral("EUR"));
        QCOMPARE(helpColumn(table, 1).at(6), QStringLiteral("валидни от 01.07.2026"));
        QVERIFY(helpColumn(table, 1).at(7).endsWith(QStringLiteral(" · схема %1").arg(Database::latestSchemaVersion())));
        QCOMPARE(table.rows.at(0).cells.at(0).style, QStringLiteral("muted wrap"));
        QCOMPARE(table.buttons.at(0).key, QStringLiteral("ui:checkUpdate"));
        QCOMPARE(table.buttons.at(1).key, QStringLiteral("go:help.l"));
    }

    // A file without a company record and without legal parameters.
    void aboutBareFile()
    {
        auto db = Database::openInMemory();
        db->exec(QStringLiteral("DELETE FROM legal_params"));
        const Table table = views::aboutView(test::contextFor(*db, QString(), QDate(2026, 3, 1)));
        QCOMPARE(helpColumn(table, 1).at(3), QString());
        QCOMPARE(helpColumn(table, 1).at(4), QStringLiteral("EUR"));
        QCOMPARE(helpColumn(table, 1).at(6), QStringLiteral("валидни от "));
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

    // Every name the guide, the keys page and the full manual quote, each
    // step of a path apart, is a control or a heading of the window:
    // renaming a control without its help fails here.
    void quotedNamesAreControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("known");
        auto db = test::openCompany();
        // An unpaid supplier invoice: its row in "Задължения" carries the
        // button that orders the payment.
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, "
                                "amount_cents) VALUES (?, '401', '77', '2026-02-01', '2026-04-30', 5000)"),
                 {test::partnerId(*db, QStringLiteral("Доставчик ООД"))});
        const QSet<QString> names = controlNames(*db);
        // Named in the help but not a control of the main window: the title
        // of the document window that Ctrl+N opens.
        const QSet<QString> notControls = {QStringLiteral("Нов документ")};
        // Each text that may quote a name, with where it stands.
        QList<QPair<QString, QString>> texts;
        for (const QString &page : {QStringLiteral("g"), QStringLiteral("k")}) {
            const Table table = views::helpBuilder(page)(test::contextFor(*db, test::chief, QDate(2026, 3, 1)));
            for (const views::Row &row : table.rows) {
                for (const views::Cell &cell : row.cells)
                    texts.append({cell.text, row.cells.at(page == QLatin1String("g") ? 1 : 0).text});
            }
        }
        for (const QString &line :
             sourceText(QStringLiteral(BRINMARK_TESTS_DIR "/../resources/docs/rukovodstvo.md")).split(QLatin1Char('\n')))
            texts.append({line, QStringLiteral("rukovodstvo.md")});
        QSet<QString> seen;
        for (const auto &[text, where] : texts) {
            for (const QString &quoted : matches(text, QStringLiteral("„([^“]+)“"))) {
                for (const QString &step : quoted.split(QStringLiteral(" › "))) {
                    if (seen.contains(step))
                        continue;
                    seen.insert(step);
                    QTest::newRow(qPrintable(step)) << step << where
                                                    << (names.contains(step) || notControls.contains(step));
                }
            }
        }
        if (seen.size() < 20)
            qFatal("the help pages quote too few names: %lld", qlonglong(seen.size()));
    }

    void quotedNamesAreControls()
    {
        QFETCH(QString, name);
        QFETCH(QString, where);
        QFETCH(bool, known);
        QVERIFY2(known, qPrintable(QStringLiteral("„%1“ (%2) is no control of the window").arg(name, where)));
    }

    // The keys the help pages and the manual name are bound in the window or
    // its dialogs.
    void namedKeysAreBound_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("bound");
#ifdef Q_OS_MACOS
        QSKIP("the keys page shows the symbols of macOS");
#endif
        auto db = test::openCompany();
        const views::Context ctx = test::contextFor(*db, test::chief, QDate(2026, 3, 1));
        const Table keys = views::shortcutsView(ctx);
        const Table guide = views::guide(ctx);
        QStringList named;
        for (const views::Row &row : keys.rows) {
            const QString key = row.cells.at(0).text;
            if (QRegularExpression(QStringLiteral("^(?:(?:Ctrl|Shift|Alt)\\+)*\\w+$")).match(key).hasMatch())
                named.append(key);
        }
        QString prose = guide.subtitle;
        for (const views::Row &row : guide.rows)
            prose += QLatin1Char(' ') + row.cells.at(2).text;
        prose += sourceText(QStringLiteral(BRINMARK_TESTS_DIR "/../resources/docs/rukovodstvo.md"));
        named += matches(prose, QStringLiteral("\\b((?:Ctrl|Shift|Alt)\\+\\w+|F\\d+|Esc)\\b"));
        const QSet<QString> sequences = boundSequences();
        // Ctrl+D deletes a line only inside the grids of entries and invoice
        // lines: their key handlers take it, not a Shortcut of the window.
        // Shift+Tab moves the focus back as in every Qt window.
        const QSet<QString> notShortcuts = {QStringLiteral("Ctrl+D"), QStringLiteral("Shift+Tab")};
        QSet<QString> seen;
        for (const QString &key : named) {
            if (!seen.contains(key))
                QTest::newRow(qPrintable(key)) << key << (sequences.contains(key) || notShortcuts.contains(key));
            seen.insert(key);
        }
        if (seen.size() < 8)
            qFatal("the help pages name too few keys: %lld", qlonglong(seen.size()));
    }

    void namedKeysAreBound()
    {
        QFETCH(QString, key);
        QFETCH(bool, bound);
        QVERIFY2(bound, qPrintable(key + QStringLiteral(" is bound by no Shortcut in qml/")));
    }
};

} // namespace

BRINMARK_TEST(TestHelpViews)
#include "tst_help_views.moc"

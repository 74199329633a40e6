/*
 * Checks the model that stands between the view builders and the tables on screen: its roles,
 * selection, range, search, hidden columns, second currency and row actions. A view key such as
 * "rep.gl:503" has a head that picks the builder and an argument that the builder receives; the
 * model runs the builder, then takes out hidden columns and converts amounts. Here many screens
 * come from a scripted subclass that counts its builds, so a test can tell a rebuild from a mere
 * signal. The model finds the company through the controller that exists, which therefore has to
 * be made first, and it rebuilds on the controller's signals.
 */
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "TableModel.h"

#include "LedgerFixture.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/common/ViewPrefs.h"
#include "views/Routing.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

using namespace tolmo;
using views::Column;
using views::Row;
using views::Table;

namespace {

// Right alignment and being an amount are separate on purpose: the conversion to another currency
// goes by the amount flag, and a count is aligned right too.
Column modelColumn(const QString &title, bool right = false, bool amount = false)
{
    Column c;
    c.title = title;
    c.right = right;
    c.amount = amount;
    return c;
}

// A document id of 0 and an empty row key mean that the row has none. A row with neither cannot be
// selected.
Row row(const QStringList &texts, const QString &kind = QStringLiteral("row"), qint64 docId = 0,
        const QString &rowKey = QString())
{
    Row r;
    for (const QString &text : texts)
        r.cells.append(views::cell(text));
    r.kind = kind;
    r.docId = docId;
    r.rowKey = rowKey;
    return r;
}

QStringList titles(const Table &table)
{
    QStringList list;
    for (const Column &c : table.columns)
        list.append(c.title);
    return list;
}

// Cells are reduced to their texts, so that two lists can be compared at once and the styles play
// no part.
QStringList texts(const Row &r)
{
    QStringList list;
    for (const views::Cell &c : r.cells)
        list.append(c.text);
    return list;
}

// A report of three columns: a code, a count and an amount in euro.
Table report()
{
    Table table;
    table.title = QStringLiteral("Справка");
    table.subtitle = QStringLiteral("март 2026");
    // The count is aligned right but is no amount, so 12 has to stay 12 in any currency. The title
    // with "EUR" changes with the currency.
    table.columns = {modelColumn(QStringLiteral("Сметка")), modelColumn(QStringLiteral("Брой"), true),
                     modelColumn(QStringLiteral("Сума EUR"), true, true)};
    // The total's amount carries the suffix "Дт", which has to survive the conversion: 100,00 Дт
    // becomes 195,58 Дт in leva.
    table.rows = {row({QStringLiteral("503"), QStringLiteral("12"), QStringLiteral("100,00")}),
                  row({QStringLiteral("Общо"), QStringLiteral("12"), QStringLiteral("100,00 Дт")},
                      QStringLiteral("total"))};
    return table;
}

} // namespace

// A table model whose screens the test makes: every key whose head it knows
// gets that table, through the same build as the real routing's screens.
class ScriptedModel : public TableModel {
public:
    // Keyed by the head alone, so the table under "rep.t" also answers for "rep.t:503" and
    // "rep.t:411".
    QHash<QString, Table> screens;
    // Counts the runs of scripted tables; the two failing builders and the real ones leave it
    // alone. It is mutable because builderOf is const and the builder counts through this model.
    mutable int builds = 0;

protected:
    // The failing heads come first, then the scripted tables, and any other key goes to the real
    // routing. The result is a function that runs later, so the exceptions come out of the build
    // and not out of the choice of builder.
    views::Builder builderOf(const QString &key) const override
    {
        const QString head = views::ViewKey::parse(key).head;
        if (head == QLatin1String("rep.fail"))
            return [](const views::Context &) -> Table { throw DbError(QStringLiteral("no such table: x")); };
        if (head == QLatin1String("rep.huge"))
            return [](const views::Context &) -> Table { throw std::overflow_error("Money multiplication overflow"); };
        if (!screens.contains(head))
            return TableModel::builderOf(key);
        // The builder keeps its own copy of the table. A later change in screens shows once the
        // model asks for a builder again, as reload does.
        const Table table = screens.value(head);
        // The builder holds a pointer to the model, so it must not outlive it.
        return [table, this](const views::Context &ctx) {
            ++builds;
            Table copy = table;
            // Lets a test see the search text and argument it was built with.
            if (!ctx.filter.isEmpty())
                copy.rows.erase(std::remove_if(copy.rows.begin(), copy.rows.end(),
                                               [&ctx](const Row &r) { return !texts(r).join(' ').contains(ctx.filter); }),
                                copy.rows.end());
            copy.subtitle += ctx.arg.isEmpty() ? QString() : QStringLiteral(" · ") + ctx.arg;
            return copy;
        };
    }
};

class TestTableModel : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    QString newCompany() { return fixture.copy(); }

    // A controller with a fresh copy of the company, its chief signed in.
    std::unique_ptr<AppController> openApp()
    {
        // Owned by the caller, so that a test can end the controller early. QVERIFY returns
        // without a value, which a function with a result cannot do; hence the qFatal, which stops
        // the whole program.
        auto app = std::make_unique<AppController>(nullptr);
        if (!app->openCompany(newCompany(), false))
            qFatal("cannot open the company");
        return app;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
    }

    void cleanupTestCase() { QSettings().clear(); }

    void roles()
    {
        auto app = openApp();
        ScriptedModel model;
        // The first row gets a value for each role and the total is left bare, so the tests see
        // both a filled and an empty answer.
        Table table = report();
        table.rows[0].action = QStringLiteral("Отвори");
        table.rows[0].key = QStringLiteral("post:1");
        table.rows[0].confirmTitle = QStringLiteral("Осчетоводяване");
        table.rows[0].confirmText = QStringLiteral("Сигурни ли сте?");
        table.rows[0].confirmOk = QStringLiteral("Да");
        table.rows[0].link = QStringLiteral("rep.gl:503");
        table.rows[0].rowKey = QStringLiteral("account:503");
        model.screens.insert(QStringLiteral("rep.t"), table);
        model.setView(QStringLiteral("rep.t"));

        // The numbers run from 257, one above Qt::UserRole, to 264. Used in these tests are 257
        // for the cells, 258 for the row's kind, 260 for the button's text, 261 for being
        // selected, 263 for the confirmation and 264 for the row key.
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.value(257), QByteArray("cells"));
        QCOMPARE(names.value(264), QByteArray("rowKey"));
        QCOMPARE(names.size(), 8);
        QVERIFY(model.available());
        QCOMPARE(model.rowCount(), 2);
        // The model is a flat list: a row asked for its children has none.
        QCOMPARE(model.rowCount(model.index(0)), 0);

        const QModelIndex first = model.index(0);
        const QVariantList cells = model.data(first, 257).toList();
        QCOMPARE(cells.size(), 3);
        QCOMPARE(cells.at(2).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("100,00"));
        QCOMPARE(model.data(first, 260).toString(), QStringLiteral("Отвори"));
        const QVariantMap confirm = model.data(first, 263).toMap();
        QCOMPARE(confirm.value(QStringLiteral("title")).toString(), QStringLiteral("Осчетоводяване"));
        QCOMPARE(confirm.value(QStringLiteral("ok")).toString(), QStringLiteral("Да"));
        // A row without confirmation texts gives an empty map, which tells the table to ask
        // nothing.
        QVERIFY(model.data(model.index(1), 263).toMap().isEmpty());
        QCOMPARE(model.data(model.index(1), 258).toString(), QStringLiteral("total"));
        // Row 2 is past the end, so index gives an invalid index and the model must answer with an
        // invalid value instead of reading beyond its rows.
        QVERIFY(!model.data(model.index(2), 257).isValid());
        QVERIFY(!model.data(first, Qt::DisplayRole).isValid());

        const QVariantMap amountColumn = model.columns().at(2).toMap();
        QCOMPARE(amountColumn.value(QStringLiteral("title")).toString(), QStringLiteral("Сума EUR"));
        QCOMPARE(amountColumn.value(QStringLiteral("right")).toBool(), true);

        QSignalSpy navigate(&model, &TableModel::navigateRequested);
        // Opening follows the row's link. The total has no link and row 5 does not exist; both
        // give false and navigate nowhere.
        QVERIFY(model.open(0));
        QCOMPARE(navigate.constLast().at(0).toString(), QStringLiteral("rep.gl:503"));
        QVERIFY(!model.open(1));
        QVERIFY(!model.open(5));
    }

    // A screen of an area still to come is no table to show: the model says
    // so and keeps its heading; a built screen of the same model is shown.
    void placeholderScreens_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("title");
        QTest::newRow("asset counts") << "fa.cnt" << true << "";
        QTest::newRow("currency positions") << "rep.fx" << true << "";
        QTest::newRow("notices page") << "file.nt" << true << "";
        QTest::newRow("SAF-T page") << "file.sf" << true << "";
        QTest::newRow("loans") << "bank.ln" << true << "";
        QTest::newRow("bank book") << "bank.b" << true << "";
    }

    void placeholderScreens()
    {
        QFETCH(QString, view);
        QFETCH(QString, title);
        auto app = openApp();
        // A plain TableModel, not the scripted one: the real builders run on the template company.
        TableModel model;
        model.setView(view);
        QTEST(model.available(), "available");
        if (title.isEmpty())
            return;
        QCOMPARE(model.title(), title);
        QCOMPARE(model.rowCount(), 0);
    }

    void emptyKeyAndNoCompany()
    {
        auto app = openApp();
        TableModel model;
        // With no key there is nothing to build, and the model falls back to its general text for
        // an empty table.
        model.reload();
        QVERIFY(!model.available());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.emptyText(), QStringLiteral("Няма данни за показване."));
        QSignalSpy navigate(&model, &TableModel::navigateRequested);
        // A "go:" key needs an open company but no table, so it works on a model without a view.
        QVERIFY(model.runKey(QStringLiteral("go:nom.ch")));
        QCOMPARE(navigate.constLast().at(0).toString(), QStringLiteral("nom.ch"));
        QVERIFY(!model.runKey(QString()));
        // The first controller ends here, before the next one is made, so the second model cannot
        // find the open company.
        app.reset();

        AppController closed(nullptr);
        TableModel without;
        without.setView(QStringLiteral("help.k"));
        QVERIFY(!without.available());
        // Without a company even plain navigation is refused, and with no period the range has no
        // dates to show.
        QVERIFY(!without.runKey(QStringLiteral("go:nom.ch")));
        QVERIFY(without.rangeFromText().isEmpty());
        QVERIFY(without.rangeToText().isEmpty());
    }

    // A user without the view's right sees the refusal, and no columns the
    // user hid in that view are looked for.
    void refusal()
    {
        const QString path = newCompany();
        {
            // The connection is closed at the end of this scope, before the controller opens the
            // file and looks for a user to sign in.
            auto db = Database::open(path);
            db->execScript(QStringLiteral("UPDATE users SET active = 0;\n"
                                          "INSERT INTO roles (code, name) VALUES ('empty', 'Без права');\n"
                                          "INSERT INTO users (login, full_name, role) VALUES ('none', 'Без права', 'empty');\n"));
        }
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        // Makes sure that the user without rights was the one signed in; otherwise the checks
        // below would prove nothing.
        QCOMPARE(app.userName(), QStringLiteral("Без права"));
        // Hides a column of the real report. The refusal has no columns at all, so looking for
        // this one in it would go wrong.
        QVERIFY(ViewPrefs(*app.database(), app.userName()).setHidden(QStringLiteral("rep.tb"), {"Сума"}).ok());
        TableModel model;
        model.setView(QStringLiteral("rep.tb"));
        // A refusal counts as a table to show: it has a title and a text, unlike a failed build,
        // which leaves the model unavailable.
        QVERIFY(model.available());
        QCOMPARE(model.title(), QStringLiteral("Няма достъп"));
        QVERIFY(model.columns().isEmpty());
        QCOMPARE(model.rowCount(), 0);
        // The name of the right is asked for, not written out, so the test follows a change in its
        // title.
        QCOMPARE(model.emptyText(), QStringLiteral("Нямате право да преглеждате този раздел (%1).")
                                        .arg(access::rightTitle(QStringLiteral("rep.view"))));
    }

    void hideColumns_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("ordinary");
        QTest::addColumn<QStringList>("section");
        QTest::addColumn<QStringList>("total");
        QTest::addColumn<QStringList>("shortRow");
        // The expected lists are the titles, then the texts of an ordinary row, a section heading,
        // a total and a row with fewer cells than columns.
        const QStringList all{"Сметка", "Име", "Сума"};
        QTest::newRow("nothing") << QStringList() << all << QStringList{"503", "Банка", "10,00"}
                                 << QStringList{"Раздел 5", "Парични средства"} << QStringList{"Общо", "", "10,00"}
                                 << QStringList{"504"};
        // The first column names the row, so a stored choice to hide it has no effect.
        QTest::newRow("first column stays") << QStringList{"Сметка"} << all << QStringList{"503", "Банка", "10,00"}
                                            << QStringList{"Раздел 5", "Парични средства"}
                                            << QStringList{"Общо", "", "10,00"} << QStringList{"504"};
        // Titles are matched exactly: "сума" does not hide "Сума".
        QTest::newRow("other case stays") << QStringList{"сума"} << all << QStringList{"503", "Банка", "10,00"}
                                          << QStringList{"Раздел 5", "Парични средства"}
                                          << QStringList{"Общо", "", "10,00"} << QStringList{"504"};
        // The names come in another order than the columns, and two go at once. The total shrinks
        // from three cells to "Общо", while the section heading keeps both of its texts, though
        // the second stands where a hidden column was.
        QTest::newRow("middle and last") << QStringList{"Сума", "Име"} << QStringList{"Сметка"} << QStringList{"503"}
                                         << QStringList{"Раздел 5", "Парични средства"} << QStringList{"Общо"}
                                         << QStringList{"504"};
    }

    void hideColumns()
    {
        QFETCH(QStringList, hidden);
        Table table;
        table.columns = {modelColumn(QStringLiteral("Сметка")), modelColumn(QStringLiteral("Име")),
                         modelColumn(QStringLiteral("Сума"), true, true)};
        // The last row has one cell against three columns, so removing a cell must first see
        // whether the row reaches that far.
        table.rows = {row({"503", "Банка", "10,00"}), row({"Раздел 5", "Парични средства"}, QStringLiteral("section")),
                      row({"Общо", "", "10,00"}, QStringLiteral("total")), row({"504"})};
        TableModel::hideColumns(table, hidden);
        QTEST(titles(table), "columns");
        QTEST(texts(table.rows.at(0)), "ordinary");
        QTEST(texts(table.rows.at(1)), "section");
        QTEST(texts(table.rows.at(2)), "total");
        QTEST(texts(table.rows.at(3)), "shortRow");
    }

    // The choice stored for "rep.t" holds for every argument of the view,
    // for the signed-in user only.
    void hiddenColumnsOfTheUser()
    {
        auto app = openApp();
        QVERIFY(ViewPrefs(*app->database(), app->userName()).setHidden(QStringLiteral("rep.t"), {"Брой"}).ok());
        // If the choice of another user counted, "Сума EUR" would be missing below as well.
        QVERIFY(ViewPrefs(*app->database(), QStringLiteral("Друг")).setHidden(QStringLiteral("rep.t"), {"Сметка", "Сума EUR"}).ok());
        ScriptedModel model;
        model.screens.insert(QStringLiteral("rep.t"), report());
        // Each key differs from the one before, so the model builds anew and has to find the
        // choice each time.
        for (const QString &key : {QStringLiteral("rep.t:503"), QStringLiteral("rep.t:411"), QStringLiteral("rep.t")}) {
            model.setView(key);
            QCOMPARE(model.columns().size(), 2);
            QCOMPARE(model.columns().at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Сума EUR"));
            // The cells go together with their column: three less one leaves two. Otherwise the
            // amount would stand under the wrong title.
            QCOMPARE(model.data(model.index(0), 257).toList().size(), 2);
        }
    }

    // Only money is converted: an amount column or a cell styled "amount".
    // A count in a right-aligned column keeps its value.
    void secondCurrency_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("total");
        QTest::addColumn<QString>("amountTitle");
        QTest::addColumn<QString>("subtitleEnd");
        // 100,00 × 1,95583 = 195,583, shown as 195,58. The count of 12 does not change.
        QTest::newRow("lev") << "BGN" << "" << QStringList{"503", "12", "195,58"}
                             << QStringList{"Общо", "12", "195,58 Дт"} << "Сума BGN" << " · в лева по 1,95583";
        QTest::newRow("missing setting is lev") << "" << "" << QStringList{"503", "12", "195,58"}
                                                << QStringList{"Общо", "12", "195,58 Дт"} << "Сума BGN"
                                                << " · в лева по 1,95583";
        // The stored 1080000 is in millionths, a rate of 1,08, so 100,00 becomes 108,00. The
        // subtitle names the day of the rate, not the end of the period.
        QTest::newRow("dollar") << "USD" << "2026-03-27" << QStringList{"503", "12", "108,00"}
                                << QStringList{"Общо", "12", "108,00 Дт"} << "Сума USD"
                                << " · в USD по курс 1,08 от 27.03.2026";
        // The rate of 1 April is later than 31 March and must not be used. The amounts and the
        // title then stay in euro, and the subtitle says which rate is missing.
        QTest::newRow("dollar without rate") << "USD" << "2026-04-01" << QStringList{"503", "12", "100,00"}
                                             << QStringList{"Общо", "12", "100,00 Дт"} << "Сума EUR"
                                             << " · няма курс на USD към 31.03.2026";
    }

    void secondCurrency()
    {
        QFETCH(QString, currency);
        QFETCH(QString, rate);
        auto app = openApp();
        const Database &db = *app->database();
        // Any setting that came with the company is removed first, so that an empty currency
        // really tests the missing setting.
        db.exec(QStringLiteral("DELETE FROM settings WHERE key = 'report.currency2'"));
        if (!currency.isEmpty())
            db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('report.currency2', ?)"), {currency});
        if (!rate.isEmpty())
            db.exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros, source) "
                                   "VALUES (?, 'USD', 1080000, 'ЕЦБ')"),
                    {rate});
        // The range is left empty, so the rate is looked for up to the end of the month that
        // starts on 1 March. That is why the rate of 27 March counts, though it is later than the
        // 20th.
        views::Context ctx{db, app->userName(), QString(), QDate(2026, 3, 1), QDate(2026, 3, 20), QString(),
                           QDate(), QDate(), false};
        Table table = report();
        TableModel::convertToBgn(table, ctx);
        QTEST(texts(table.rows.at(0)), "first");
        QTEST(texts(table.rows.at(1)), "total");
        QTEST(table.columns.at(2).title, "amountTitle");
        QFETCH(QString, subtitleEnd);
        QCOMPARE(table.subtitle, QStringLiteral("март 2026") + subtitleEnd);
    }

    void amountStyleAndTexts()
    {
        auto app = openApp();
        views::Context ctx{*app->database(), app->userName(), QString(), QDate(2026, 3, 1), QDate(2026, 3, 20),
                           QString(), QDate(), QDate(), false};
        // Neither column is marked as an amount, so here the style of the single cell decides.
        Table table;
        table.columns = {modelColumn(QStringLiteral("Име")), modelColumn(QStringLiteral("Стойност"), true)};
        Row r;
        r.cells = {views::cell(QStringLiteral("Лихва"), QStringLiteral("bold")),
                   views::cell(QStringLiteral("100,00"), QStringLiteral("right amount"))};
        Row percent;
        // Aligned right and written like money, but without the style "amount": 20,00 is a share
        // and stays.
        percent.cells = {views::cell(QStringLiteral("Дял")), views::cell(QStringLiteral("20,00"), QStringLiteral("right"))};
        Row dash;
        // The style says amount but the text is no number; the dash has to come through as it is.
        dash.cells = {views::cell(QStringLiteral("Без сума")), views::cell(QStringLiteral("—"), QStringLiteral("amount"))};
        table.rows = {r, percent, dash};
        TableModel::convertToBgn(table, ctx);
        QCOMPARE(table.rows.at(0).cells.at(1).text, QStringLiteral("195,58"));
        QCOMPARE(table.rows.at(1).cells.at(1).text, QStringLiteral("20,00"));
        QCOMPARE(table.rows.at(2).cells.at(1).text, QStringLiteral("—"));
    }

    // The switch converts reports and statements only, and rebuilds.
    void bgnSwitch()
    {
        auto app = openApp();
        ScriptedModel model;
        model.screens.insert(QStringLiteral("rep.t"), report());
        model.screens.insert(QStringLiteral("nom.t"), report());
        // Starts on a "nom" view, where the switch is stored and the table rebuilt but the amounts
        // stay in euro.
        model.setView(QStringLiteral("nom.t"));
        QSignalSpy range(&model, &TableModel::rangeChanged);
        const int before = model.builds;
        model.setBgn(true);
        // The switch has no signal of its own in this test; its change is announced through
        // rangeChanged.
        QCOMPARE(range.size(), 1);
        QCOMPARE(model.builds, before + 1);
        QCOMPARE(model.data(model.index(0), 257).toList().at(2).toMap().value("text").toString(), QStringLiteral("100,00"));
        // The switch outlives the change of view, so the report comes up in leva without being
        // asked again.
        model.setView(QStringLiteral("rep.t"));
        QVERIFY(model.bgn());
        QCOMPARE(model.data(model.index(0), 257).toList().at(2).toMap().value("text").toString(), QStringLiteral("195,58"));
        QVERIFY(model.subtitle().endsWith(QStringLiteral(" · в лева по 1,95583")));
    }

    void selection()
    {
        auto app = openApp();
        const Database &db = *app->database();
        // The first of the current month is never in the future and lies in the month that is open
        // today.
        const QDate day(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        const QList<qint64> posted = test::loadLedger(
            db, day.toString(Qt::ISODate) + QStringLiteral(" ФА 411/702 120,00 Клиент ООД\n"));
        Document draft;
        draft.typeCode = QStringLiteral("МО");
        draft.kind = DocKind::order;
        draft.date = day;
        EntryLine line;
        line.debit = QStringLiteral("501");
        line.credit = QStringLiteral("503");
        // Money counts in hundredths: 10000 is 100,00.
        line.amount = Money{10000};
        draft.lines = {line};
        const qint64 draftId = DocumentRepository(db).insertDraft(draft);

        Table table;
        table.columns = {modelColumn(QStringLiteral("Документ"))};
        // Rows 0 and 1 belong to one posted invoice, row 2 to a draft, row 3 has just a key, and
        // row 4 has nothing to select by.
        table.rows = {row({"ФА"}, "row", posted.at(0)), row({"411"}, "row", posted.at(0)), row({"МО"}, "row", draftId),
                      row({"Клиент"}, "row", 0, QStringLiteral("partner:1")), row({"Бележка"})};
        ScriptedModel model;
        model.screens.insert(QStringLiteral("rep.t"), table);
        model.setView(QStringLiteral("rep.t"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // The selection is held by document and not by row, so choosing row 1 marks row 0 as well.
        model.select(1);
        QCOMPARE(model.selectedId(), posted.at(0));
        QVERIFY(model.data(model.index(0), 261).toBool());
        QVERIFY(model.data(model.index(1), 261).toBool());
        QVERIFY(!model.data(model.index(2), 261).toBool());
        // One signal covers the change and names role 261 alone, so the table need not read its
        // cells again.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.constFirst().at(2).value<QList<int>>(), QList<int>{261});
        QVERIFY(model.hasSelection());
        QVERIFY(!model.selectionIsDraft());
        QVERIFY(model.selectionCanStorno());
        QVERIFY(model.selectionCanClone());
        QVERIFY(model.selectionIsPostedSale());
        QVERIFY(model.selectionReference().startsWith(QStringLiteral("ФА ")));

        // Rows before the first and after the last are ignored, and the selection stays where it
        // was.
        model.select(-1);
        model.select(model.rowCount());
        QCOMPARE(model.selectedId(), posted.at(0));

        model.select(2);
        QVERIFY(model.selectionIsDraft());
        // A draft is not in the books, so there is nothing to reverse with a storno.
        QVERIFY(!model.selectionCanStorno());
        QVERIFY(!model.selectionIsPostedSale());

        // A document and a key exclude each other: choosing a row with a key clears the document.
        model.select(3);
        QCOMPARE(model.selectedId(), 0);
        QCOMPARE(model.selectedKey(), QStringLiteral("partner:1"));
        QVERIFY(model.data(model.index(3), 261).toBool());
        QVERIFY(!model.data(model.index(4), 261).toBool());
        // The key goes when no row carries it any more.
        model.setFilter(QStringLiteral("МО"));
        // The search for "МО" leaves the draft's row alone, so the row with "partner:1" is gone
        // from the table.
        QVERIFY(model.selectedKey().isEmpty());
        model.setFilter(QString());
        // So does a document the search hides: no preview, storno or copy
        // of an invoice the table does not show.
        model.select(0);
        QVERIFY(model.selectionCanStorno());
        model.setFilter(QStringLiteral("МО"));
        QCOMPARE(model.selectedId(), 0);
        QVERIFY(!model.hasSelection());
        QVERIFY(!model.selectionCanStorno());
        QVERIFY(!model.selectionCanClone());
        model.setFilter(QString());
        // Clearing the search brings the row back but not its selection.
        QVERIFY(!model.hasSelection());

        // Choosing a row with neither document nor key leaves nothing selected.
        model.select(4);
        QCOMPARE(model.selectedId(), 0);
        QVERIFY(model.selectedKey().isEmpty());
        QVERIFY(!model.hasSelection());

        // The selected draft is deleted elsewhere: the next rebuild drops it.
        model.select(2);
        QCOMPARE(model.selectedId(), draftId);
        // The repository works past the controller, so the model learns of it from
        // documentsModified. The scripted table still holds the row with this id: the selection
        // ends because the document is gone, not because its row is.
        DocumentRepository(db).deleteDraft(draftId);
        app->documentsModified();
        QCOMPARE(model.selectedId(), 0);
        QVERIFY(!model.hasSelection());
        QVERIFY(!model.selectionIsDraft());
    }

    // Changing the view clears the selection and keeps search, range and
    // switches; the signals come in the order of the change.
    void viewChange()
    {
        auto app = openApp();
        ScriptedModel model;
        model.screens.insert(QStringLiteral("rep.t"), report());
        model.screens.insert(QStringLiteral("rep.u"), report());
        model.setView(QStringLiteral("rep.t"));
        // The key is added after the first build, so the model has to reload before it can select
        // by it.
        model.screens[QStringLiteral("rep.t")].rows[0].rowKey = QStringLiteral("account:503");
        model.reload();
        model.select(0);
        QCOMPARE(model.selectedKey(), QStringLiteral("account:503"));
        // An empty answer means that the range was accepted.
        QCOMPARE(model.setRange(QStringLiteral("ytd")), QString());
        model.setAnalytic(true);
        model.setBgn(true);
        model.setFilter(QStringLiteral("503"));

        QStringList order;
        connect(&model, &TableModel::viewChanged, this, [&order] { order << "view"; });
        connect(&model, &QAbstractItemModel::modelReset, this, [&order] { order << "reset"; });
        connect(&model, &TableModel::tableChanged, this, [&order] { order << "table"; });
        connect(&model, &TableModel::selectionChanged, this, [&order] { order << "selection"; });
        model.setView(QStringLiteral("rep.u:503"));
        // The key changes first, then the rows, then the values derived from them. A listener to
        // the last signal finds the new table already in place.
        QCOMPARE(order, (QStringList{"view", "reset", "table", "selection"}));
        QVERIFY(model.selectedKey().isEmpty());
        QCOMPARE(model.rangeMode(), QStringLiteral("ytd"));
        QVERIFY(model.analytic());
        QVERIFY(model.bgn());
        QCOMPARE(model.filter(), QStringLiteral("503"));
        // The search was kept and applies to the new table: of its two rows just the first holds
        // "503".
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.subtitle().contains(QStringLiteral(" · 503")));
        order.clear();
        // The same key again is no change, so it sends no signal at all.
        model.setView(QStringLiteral("rep.u:503"));
        QVERIFY(order.isEmpty());
    }

    void rebuildsOnControllerSignals()
    {
        auto app = openApp();
        ScriptedModel model;
        model.screens.insert(QStringLiteral("rep.t"), report());
        // Making the model builds nothing; the first build comes with the view.
        QCOMPARE(model.builds, 0);
        model.setView(QStringLiteral("rep.t"));
        QCOMPARE(model.builds, 1);
        app->documentsModified();
        QCOMPARE(model.builds, 2);
        app->companiesDir = fixture.dir.path();
        QVERIFY(app->switchCompany(newCompany()));
        // A lower bound, because switching the company may send more than one signal that
        // rebuilds.
        QVERIFY(model.builds >= 3);
        QVERIFY(model.available());
    }

    void range_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fromText");
        QTest::addColumn<QString>("toText");
        QTest::newRow("month") << "month" << "" << "" << "" << "Месец" << "01.03.2026" << "31.03.2026";
        QTest::newRow("ytd") << "ytd" << "" << "" << "" << "От началото на годината" << "01.01.2026" << "31.03.2026";
        // Spaces around a date are dropped, and a day or month of one digit is accepted.
        QTest::newRow("custom with spaces") << "custom" << " 1.3.2026 " << "31.03.2026" << "" << "01.03–31.03.2026"
                                            << "01.03.2026" << "31.03.2026";
        // Start and end may be the same day; the label still writes both.
        QTest::newRow("one day") << "custom" << "15.03.2026" << "15.03.2026" << "" << "15.03–15.03.2026"
                                 << "15.03.2026" << "15.03.2026";
        // A refused range leaves the old one in place, so these rows expect the label and dates of
        // the month.
        const QString unchangedLabel = QStringLiteral("Месец");
        QTest::newRow("two years") << "custom" << "01.12.2025" << "31.01.2026"
                                   << "Периодът трябва да е в рамките на една финансова година." << unchangedLabel
                                   << "01.03.2026" << "31.03.2026";
        QTest::newRow("reversed") << "custom" << "31.03.2026" << "01.03.2026" << "Началната дата е след крайната."
                                  << unchangedLabel << "01.03.2026" << "31.03.2026";
        QTest::newRow("iso dates") << "custom" << "2026-03-01" << "2026-03-31" << "Въведете датите във вид дд.мм.гггг."
                                   << unchangedLabel << "01.03.2026" << "31.03.2026";
        // The day is checked against the calendar, and 31 February gets the same sentence as a
        // date in the wrong form.
        QTest::newRow("no such day") << "custom" << "31.02.2026" << "31.03.2026"
                                     << "Въведете датите във вид дд.мм.гггг." << unchangedLabel << "01.03.2026"
                                     << "31.03.2026";
        QTest::newRow("week") << "week" << "" << "" << "Непознат период." << unchangedLabel << "01.03.2026"
                              << "31.03.2026";
    }

    void range()
    {
        QFETCH(QString, mode);
        QFETCH(QString, from);
        QFETCH(QString, to);
        auto app = openApp();
        // Set before the view and by hand, so that the expected texts do not depend on the period
        // the company opens in.
        app->periodStart = QDate(2026, 3, 1);
        ScriptedModel model;
        model.screens.insert(QStringLiteral("rep.t"), report());
        model.setView(QStringLiteral("rep.t"));
        QSignalSpy changed(&model, &TableModel::rangeChanged);
        const int before = model.builds;
        // setRange returns the sentence of the refusal, or an empty text when it took the range.
        QTEST(model.setRange(mode, from, to), "refusal");
        QFETCH(QString, refusal);
        // A refusal must be without effect: no signal and no rebuild.
        QCOMPARE(changed.size(), refusal.isEmpty() ? 1 : 0);
        QCOMPARE(model.builds, before + (refusal.isEmpty() ? 1 : 0));
        QTEST(model.rangeLabel(), "label");
        QTEST(model.rangeFromText(), "fromText");
        QTEST(model.rangeToText(), "toText");
    }

    // A range belongs to the company it was chosen in: another company
    // starts from the month of its own current period, while a file that
    // does not open leaves the company and its range as they were.
    void rangeStaysWithItsCompany_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("anotherOpens");
        QTest::addColumn<QString>("kept");
        QTest::newRow("custom, another company") << "custom" << true << "month";
        QTest::newRow("year to date, another company") << "ytd" << true << "month";
        QTest::newRow("custom, a file that does not open") << "custom" << false << "custom";
        QTest::newRow("year to date, a file that does not open") << "ytd" << false << "ytd";
    }

    void rangeStaysWithItsCompany()
    {
        QFETCH(QString, mode);
        QFETCH(bool, anotherOpens);
        QFETCH(QString, kept);
        auto app = openApp();
        app->companiesDir = fixture.dir.path();
        ScriptedModel model;
        model.screens.insert(QStringLiteral("rep.t"), report());
        model.setView(QStringLiteral("rep.t"));
        // The dates are made in the year of the company's own period, so the test does not age.
        const int year = app->periodStart.year();
        QCOMPARE(model.setRange(mode, QStringLiteral("01.02.%1").arg(year), QStringLiteral("15.03.%1").arg(year)),
                 QString());
        // The label is kept for the case where the switch fails and the range has to stay as
        // chosen.
        const QString chosen = model.rangeLabel();
        QSignalSpy changed(&model, &TableModel::rangeChanged);

        if (anotherOpens) {
            QVERIFY(app->switchCompany(newCompany()));
        } else {
            const QString bad = fixture.dir.filePath(QStringLiteral("bad.bmk"));
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Four kilobytes of one letter are a file that exists but is no database, so opening
            // it fails.
            file.write(QByteArray(4096, 'x'));
            file.close();
            // The expected warning has to be announced before the call. If it does not come, the
            // test fails.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot open company ")));
            QVERIFY(!app->switchCompany(bad));
            // Removed before the checks, so that a failure does not leave the broken file in the
            // folder the other tests share.
            QFile::remove(bad);
        }
        QCOMPARE(model.rangeMode(), kept);
        QCOMPARE(model.rangeLabel(), anotherOpens ? QStringLiteral("Месец") : chosen);
        QCOMPARE(changed.isEmpty(), !anotherOpens);
        const QDate first(app->periodStart.year(), app->periodStart.month(), 1);
        if (anotherOpens) {
            QCOMPARE(model.rangeFromText(), first.toString(QStringLiteral("dd.MM.yyyy")));
            // One month on and one day back gives the last day of any month: 01.02 becomes 01.03
            // and then 28.02 or 29.02.
            QCOMPARE(model.rangeToText(), first.addMonths(1).addDays(-1).toString(QStringLiteral("dd.MM.yyyy")));
        }
    }

    void runKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("value");
        // The key is split at its first colon; the rest, "rep.gl:503", goes on whole with its own
        // argument.
        QTest::newRow("go") << "go:rep.gl:503" << "navigate" << "rep.gl:503";
        QTest::newRow("form") << "form:partner:12" << "form" << "partner:12";
        QTest::newRow("ui") << "ui:checkUpdate" << "ui" << "checkUpdate";
        // The prefixes are matched with case, so "GO:" is taken for the name of an action, and
        // there is none.
        QTest::newRow("other case is an action") << "GO:rep.gl" << "error" << "Непознато действие.";
        QTest::newRow("unknown") << "nothing:1" << "error" << "Непознато действие.";
    }

    void runKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, signal);
        QFETCH(QString, value);
        auto app = openApp();
        TableModel model;
        QSignalSpy navigate(&model, &TableModel::navigateRequested);
        QSignalSpy form(&model, &TableModel::formRequested);
        QSignalSpy ui(&model, &TableModel::uiActionRequested);
        QSignalSpy toast(app.get(), &AppController::toastRequested);
        const bool ok = model.runKey(key);
        QCOMPARE(ok, signal != QLatin1String("error"));
        // The operands are all named spies, so the expression binds one of them by reference; a
        // QSignalSpy cannot be copied.
        const QSignalSpy &expected = signal == QLatin1String("navigate") ? navigate
                                     : signal == QLatin1String("form")   ? form
                                     : signal == QLatin1String("ui")     ? ui
                                                                         : toast;
        QCOMPARE(expected.size(), 1);
        QCOMPARE(expected.constFirst().at(0).toString(), value);
        // A key has exactly one effect: the sum shows that none of the other signals came along.
        QCOMPARE(navigate.size() + form.size() + ui.size() + toast.size(), 1);
        if (signal == QLatin1String("error"))
            QVERIFY(toast.constFirst().at(1).toBool());
    }

    // A successful action refreshes every table and tells the user; the
    // table's own row runs through activate.
    void actionsThroughTheDispatcher()
    {
        auto app = openApp();
        const Database &db = *app->database();
        const qint64 id = test::insertDraft(db, app->periodStart);

        Table table = report();
        table.rows[0].action = QStringLiteral("Осчетоводи");
        // The row's key carries the document's id, and activate runs it in the same way as runKey
        // does below.
        table.rows[0].key = QStringLiteral("post:%1").arg(id);
        ScriptedModel model;
        model.screens.insert(QStringLiteral("rep.t"), table);
        model.setView(QStringLiteral("rep.t"));
        QSignalSpy documents(app.get(), &AppController::documentsChanged);
        QSignalSpy toast(app.get(), &AppController::toastRequested);
        const int before = model.builds;

        // Row 5 does not exist and row 1 has no key: both are passed over without a message, and
        // the draft stays a draft.
        model.activate(5);
        QVERIFY(toast.isEmpty());
        model.activate(1);
        QVERIFY(toast.isEmpty());
        model.activate(0);
        QCOMPARE(documents.size(), 1);
        // The one signal leads to one rebuild; a second would mean that the table refreshes itself
        // besides the controller.
        QCOMPARE(model.builds, before + 1);
        QCOMPARE(toast.size(), 1);
        QVERIFY2(!toast.constFirst().at(1).toBool(), qPrintable(test::lastToast(toast).first));
        QVERIFY(DocumentRepository(db).load(id)->posted);

        // Posting it again fails: the service's sentence as an error.
        QVERIFY(!model.runKey(QStringLiteral("post:%1").arg(id)));
        // A failed action changed nothing, so no table is refreshed; the count is still that of
        // the first posting.
        QCOMPARE(documents.size(), 1);
        QVERIFY(toast.constLast().at(1).toBool());
    }

    // What the table measures to share its width: the six longest texts of
    // each column, longest first, section headings left out, and a row's
    // button in the column after its cells.
    void samplesOfEachColumn()
    {
        auto app = openApp();
        ScriptedModel model;
        Table table;
        // The third column has no title and no cells of its own: it is the place of the button.
        table.columns = {views::tableColumn(QStringLiteral("Име"), 0, 1), views::fixedColumn(QStringLiteral("Сума"), 100, true),
                         views::fixedColumn(QString(), 90)};
        table.rows << views::sectionRow(QStringLiteral("Раздел с много дълго заглавие, което върви над колоните"));
        // Lengths 1 to 8 stand in rising order, so the test shows that the model sorts and does
        // not take the first six it meets.
        for (int length = 1; length <= 8; ++length)
            table.rows << views::plainRow({views::cell(QString(length, QChar(u'Ш')), QStringLiteral("bold")),
                                           views::cell(QStringLiteral("1,00"))});
        Row withButton = views::plainRow({views::cell(QStringLiteral("Б")), views::cell(QString())});
        withButton.action = QStringLiteral("Данни");
        table.rows << withButton;
        model.screens.insert(QStringLiteral("rep.t"), table);
        model.setView(QStringLiteral("rep.t"));

        const QVariantList samples = model.samples();
        QCOMPARE(samples.size(), 3);
        QStringList names;
        for (const QVariant &sample : samples.at(0).toList())
            names << sample.toMap().value(QStringLiteral("text")).toString();
        // Lengths 8 down to 3. The heading, longer than all of them, is missing because it runs
        // across the columns and must not widen the first.
        QCOMPARE(names, (QStringList{"ШШШШШШШШ", "ШШШШШШШ", "ШШШШШШ", "ШШШШШ", "ШШШШ", "ШШШ"}));
        // The style goes along with the text, since bold letters take more room.
        QCOMPARE(samples.at(0).toList().constFirst().toMap().value(QStringLiteral("style")).toString(), QStringLiteral("bold"));
        // Eight of the nine cells hold the same "1,00" and six are still returned: equal texts are
        // not merged.
        QCOMPARE(samples.at(1).toList().size(), 6);
        // The row has two cells, so its button belongs to the column with index 2. Reading with
        // value gives an empty entry, not a crash, if the button is missing.
        const QVariantMap button = samples.at(2).toList().value(0).toMap();
        QCOMPARE(button.value(QStringLiteral("text")).toString(), QStringLiteral("Данни"));
        QVERIFY(button.value(QStringLiteral("button")).toBool());
    }

    // A failing builder leaves an empty table; nothing escapes the call.
    void buildErrors()
    {
        auto app = openApp();
        ScriptedModel model;
        QSignalSpy toast(app.get(), &AppController::toastRequested);
        // The message has to match to the letter. It names the whole key with its argument, so the
        // log tells which view failed.
        QTest::ignoreMessage(QtWarningMsg, "Cannot build view rep.fail:1: no such table: x");
        model.setView(QStringLiteral("rep.fail:1"));
        QVERIFY(!model.available());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.emptyText(), QStringLiteral("Няма данни за показване."));
        // A database error while building is written to the log and shows as an empty table,
        // without a toast.
        QVERIFY(toast.isEmpty());

        QTest::ignoreMessage(QtWarningMsg, "Action failed: Money multiplication overflow");
        model.setView(QStringLiteral("rep.huge"));
        QVERIFY(!model.available());
        // An exception of another kind takes the way of a failed action: a line in the log and an
        // error toast, again with no table.
        QCOMPARE(toast.size(), 1);
        QVERIFY(toast.constFirst().at(1).toBool());
    }
};

} // namespace

BRINMARK_TEST(TestTableModel)
#include "tst_table_model.moc"

// The master-data screens as data: each view key built on a fresh company,
// then the rules of each screen (filter, order, styles, counts, chips).
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "LedgerFixture.h"

#include "data/Database.h"
#include "views/masterdata/NomenclatureViews.h"
#include "views/Routing.h"
#include "views/Table.h"

#include <QSqlDriver>
#include <QTest>

#include <dlfcn.h>

namespace {

using namespace tolmo;
using namespace tolmo::views;

namespace {

// The day that contextOf() hands to each context. Screens with balances read them up to the end of
// this month unless a range is chosen, which is why ledger lines dated in April below must stay
// out of the expected sums and why the subtitles say 31.03.2026. Moving this date means reworking
// those amounts, the year of the opening balances and the periods of the templates.
const QDate march(2026, 3, 1);

// Filter and argument are set after the fixture has made the context, so a test states only what
// it varies. Tests that need a date range take this context, set from and to themselves and call
// the view function directly, since build() has no parameter for a range.
Context contextOf(const Database &db, const QString &filter = QString(), const QString &arg = QString())
{
    Context ctx = test::contextFor(db, test::chief, march);
    ctx.filter = filter;
    ctx.arg = arg;
    return ctx;
}

// Goes the way a screen key goes: the key is split into head and argument, the head picks the
// builder and the argument travels in the context. For "nom.an:4" the builder is looked up by the
// head and receives "4" as ctx.arg.
Table build(const Database &db, const QString &key, const QString &filter = QString())
{
    const ViewKey parts = ViewKey::parse(key);
    const Builder builder = builderFor(parts.head);
    // An unknown key ends the whole run here. Calling an empty builder would fail without naming
    // the key, and returning an empty table would let the tests that expect no rows pass on a
    // misspelt key.
    if (!builder)
        qFatal("no builder for %s", qPrintable(key));
    return builder(contextOf(db, filter, parts.arg));
}

// Joins the titles into one string so that a single comparison covers their number, order and
// wording. A column without a title still takes its place: the bar at the end of
// "Означение|Наименование|Състояние|" stands for an untitled last column.
QString columnTitles(const Table &table)
{
    QStringList titles;
    for (const Column &c : table.columns)
        titles << c.title;
    return titles.join(QLatin1Char('|'));
}

// Lists just the columns flagged as amounts, in table order, so a lost or misplaced flag shows as
// a different string. A screen without such columns gives an empty string.
QString amountColumns(const Table &table)
{
    QStringList titles;
    for (const Column &c : table.columns) {
        if (c.amount)
            titles << c.title;
    }
    return titles.join(QLatin1Char('|'));
}

// Flattens a row to its texts, leaving styles aside, so a whole row is compared at once, the
// number of cells included. A row may hold fewer cells than the table has columns: a unit row has
// three cells under four columns, and a section row has one.
QStringList texts(const Row &row)
{
    QStringList list;
    for (const Cell &c : row.cells)
        list << c.text;
    return list;
}

// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *rowByKey(Table &&, const QString &rowKey) = delete;
// Returns the first row with this key, or null when there is none, which tests also use to prove
// that a row is hidden. The pointer leads into the rows of the given table, so it holds only while
// that table lives unchanged.
const Row *rowByKey(const Table &table, const QString &rowKey)
{
    for (const Row &row : table.rows) {
        if (row.rowKey == rowKey)
            return &row;
    }
    return nullptr;
}

// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *rowStarting(Table &&, const QString &first) = delete;
// Finds a row by its visible first cell, for screens whose rows may have no key. The first match
// wins, and that matters for document types: an additional range of "ФА" starts with the same text
// as the type itself, but stands further down, after the section row.
const Row *rowStarting(const Table &table, const QString &first)
{
    for (const Row &row : table.rows) {
        // The check for cells must come first, because first() may not be called on an empty list.
        if (!row.cells.isEmpty() && row.cells.first().text == first)
            return &row;
    }
    return nullptr;
}

// A row without cells adds an empty string and is not skipped, so the positions in the list stay
// equal to the positions of the rows and an unexpected row shows up in the comparison.
QStringList firstCells(const Table &table)
{
    QStringList list;
    for (const Row &row : table.rows)
        list << (row.cells.isEmpty() ? QString() : row.cells.first().text);
    return list;
}

// Counts the statements SQLite starts on one connection, through the
// library's own trace hook found in the driver's loaded SQLite.
class StatementCounter {
public:
    // Installs the hook on the connection of this database and leaves the counter unavailable if a
    // step fails, without raising an error. Counting starts at once, so the object has to be
    // created after the test data is in place.
    explicit StatementCounter(const Database &db)
    {
        // RTLD_NOLOAD yields a handle only if the library is already in the process. Loading a
        // second copy would give a trace function that knows nothing of the driver's connection. A
        // successful call still takes a reference, which the destructor gives back.
        library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return;
        trace = reinterpret_cast<TraceFn>(dlsym(library, "sqlite3_trace_v2"));
        // The driver wraps its native handle in a QVariant. The type name is compared before the
        // cast, since the stored bytes may be read as a connection pointer only if they hold an
        // sqlite3*. The variant's data is the address of that pointer, hence the extra
        // dereference.
        const QVariant handle = db.handle().driver()->handle();
        if (trace && handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            connection = *static_cast<void *const *>(handle.constData());
        // SQLite keeps the address of count and writes through it on later statements. The counter
        // therefore has to stay where it is for as long as the hook is installed.
        if (connection)
            trace(connection, 0x01 /* SQLITE_TRACE_STMT */, &StatementCounter::onStatement, &count);
    }
    // Order matters: the hook is removed while the library handle is still held and count still
    // exists. An empty event mask with a null callback switches tracing off, so statements run
    // later do not write into a dead object.
    ~StatementCounter()
    {
        if (connection)
            trace(connection, 0, nullptr, nullptr);
        if (library)
            dlclose(library);
    }
    // False means that nothing is being counted and count stays 0. A test has to ask before it
    // trusts the number, or two zeros would compare as equal and prove nothing.
    bool available() const { return connection != nullptr; }
    int count = 0;

private:
    using TraceFn = int (*)(void *, unsigned, int (*)(unsigned, void *, void *, void *), void *);
    // Called by SQLite as each statement starts. The second argument is the pointer given at
    // installation, here the address of count, and for this event the last one is the statement's
    // text. It is static because a C callback cannot carry an object.
    static int onStatement(unsigned, void *counter, void *, void *sql)
    {
        // Trigger bodies report themselves with a leading "--"; only the
        // statements the program runs count.
        if (!QByteArray(static_cast<const char *>(sql)).startsWith("--"))
            ++*static_cast<int *>(counter);
        // SQLite asks trace callbacks to return zero, though it makes no use of the value at
        // present.
        return 0;
    }
    void *library = nullptr;
    TraceFn trace = nullptr;
    // Set only when the library, the trace function and an sqlite3 handle were all found, so the
    // destructor and available() need to test nothing else. The connection belongs to the driver
    // and is not closed here.
    void *connection = nullptr;
};

} // namespace

// Each test opens its own company and then changes it with plain SQL, so tests do not depend on
// one another's rows or on their order. Within a test the order does count: a table built before
// an UPDATE keeps its old texts. Qt Test runs a slot ending in _data first and then calls the slot
// of the same name once per data row.
class TestNomViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every screen of the area builds on a new company with its head.
    void heads_data()
    {
        // Each row gives a key and what its screen must show: titles, amount columns and buttons
        // as strings joined with bars, then the number of rows. The row counts of the chart,
        // units, VAT deals, document types and posting rules come from the data a new company
        // starts with, so a change to that data has to be made here too.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("amounts");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<int>("rows"); // on a new company

        QTest::newRow("chart") << "nom.ch" << "Сметкоплан" << "Сметка|Наименование|Вид|Аналитичност|Салдо"
                               << "Салдо" << "go:nom.an|go:nom.map|ui:importChart" << 48;
        // The chart takes no argument, so "nom.ch:abc" must give the same head, buttons and 48
        // rows as the plain key.
        QTest::newRow("chart ignores its argument")
            << "nom.ch:abc" << "Сметкоплан" << "Сметка|Наименование|Вид|Аналитичност|Салдо" << "Салдо"
            << "go:nom.an|go:nom.map|ui:importChart" << 48;
        QTest::newRow("units") << "nom.u" << "Мерни единици" << "Означение|Наименование|Състояние|" << ""
                               << "form:unit:new" << 15;
        QTest::newRow("objects") << "nom.ob" << "Обекти" << "Код|Наименование|Вид|Адрес|Състояние|" << ""
                                 << "form:object:new" << 0;
        QTest::newRow("dimensions") << "nom.an" << "Аналитични признаци"
                                    << "Код|Наименование|Стойности|Сметки|Състояние|" << ""
                                    << "go:nom.ch|form:dimension:new" << 0;
        // An argument that is no number falls back to the list of dimensions, with the list's own
        // title and buttons, and not to the values of some dimension 0.
        QTest::newRow("dimensions, argument not a number")
            << "nom.an:abc" << "Аналитични признаци" << "Код|Наименование|Стойности|Сметки|Състояние|" << ""
            << "go:nom.ch|form:dimension:new" << 0;
        // A number that matches no dimension still opens the screen of values: the quoted name in
        // the title is empty, there are no rows, and the id 7 is carried on into the button for a
        // new value.
        QTest::newRow("values of a missing dimension")
            << "nom.an:7" << "Стойности на „“" << "Код|Наименование|Статии|Състояние" << ""
            << "go:nom.an|form:dimvalue:new:7" << 0;
        QTest::newRow("account map") << "nom.map" << "Съответствие на сметки"
                                     << "Стара сметка|Нова сметка|Салдо|Бележка|" << "Салдо"
                                     << "go:nom.ch|form:accmap:new|form:maptransfer" << 0;
        QTest::newRow("partners") << "nom.p" << "Контрагенти"
                                  << "Наименование|Вид|ИН по ДДС|Населено място|Проверка във VIES|Документи" << ""
                                  << "" << 0;
        QTest::newRow("vat deals") << "nom.v" << "ДДС ставки и видове сделки" << "Код|Вид сделка|Ставка|Отразяване"
                                   << "" << "" << 24;
        QTest::newRow("document types") << "nom.d" << "Видове документи и номерация"
                                        << "Код|Вид документ|Следващ номер|Журнал|Автоматично контиране|" << ""
                                        << "form:range:new" << 18;
        QTest::newRow("posting rules") << "nom.r" << "Правила за автоматично контиране"
                                       << "Условие|Дебит|Кредит|Действие|Състояние" << "" << "go:nom.dr" << 4;
        QTest::newRow("opening balances") << "nom.o" << "Начални салда" << "Сметка|Наименование|Контрагент|Дебит|Кредит|Във валута"
                                          << "Дебит|Кредит" << "" << 0;
        QTest::newRow("templates") << "nom.t" << "Шаблони и периодични операции"
                                   << "Шаблон|Документ|Контрагент · основание|Сума|Периодичност|Последно" << "Сума"
                                   << "templates:recurring" << 0;
    }
    // Checks the outline of one screen per data row. The cells are left to the tests further down,
    // so a failure here points to the head, the buttons or the starting data.
    void heads()
    {
        QFETCH(QString, key);
        auto db = test::openCompany();
        const Table table = build(*db, key);
        QTEST(table.title, "title");
        QTEST(columnTitles(table), "columns");
        QTEST(amountColumns(table), "amounts");
        QStringList keys;
        for (const Button &b : table.buttons)
            keys << b.key;
        QTEST(keys.join(QLatin1Char('|')), "buttons");
        QTEST(int(table.rows.size()), "rows");
        // A new company may show one chip at most. The opening balances do show one even when
        // empty, the confirmation that debit equals credit, so the limit cannot be zero.
        QVERIFY(table.chips.size() <= 1);
    }

    // Asks the lookup itself, without the split that build() makes first. It must therefore cut
    // off an argument on its own, as in "nom.an:5", match the letter case exactly and refuse a key
    // with nothing after the dot.
    void routing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::newRow("unknown") << "nom.zz" << false;
        QTest::newRow("empty sub-key") << "nom." << false;
        QTest::newRow("case-sensitive") << "nom.CH" << false;
        QTest::newRow("argument cut off") << "nom.an:5" << true;
        // The lookup is shared by several areas, so a key outside this group of screens has to be
        // found as well.
        QTest::newRow("screen of another area") << "nom.cur" << true;
    }
    void routing()
    {
        QFETCH(QString, key);
        QFETCH(bool, exists);
        QCOMPARE(bool(builderFor(key)), exists);
    }

    // The rule the filtered screens rely on: blanks around the filter are dropped, letter case is
    // ignored, and the rest must occur as one piece inside a single text. An empty filter lets
    // through even a row without texts.
    void filterRule_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty") << "" << QStringList{} << true;
        QTest::newRow("blanks only") << "   " << QStringList{QStringLiteral("x")} << true;
        QTest::newRow("trimmed, any case") << " КГ " << QStringList{QStringLiteral("бр"), QStringLiteral("кг")} << true;
        // The texts are not joined before the search. "кг м" is found in "кг м2" but not across
        // the two cells "кг" and "м", although each half matches a cell of its own.
        QTest::newRow("one string, not words") << "кг м" << QStringList{QStringLiteral("кг"), QStringLiteral("м")}
                                               << false;
        QTest::newRow("whole text found") << "кг м" << QStringList{QStringLiteral("кг м2")} << true;
        QTest::newRow("no match") << "zz" << QStringList{QStringLiteral("a"), QStringLiteral("b")} << false;
    }
    void filterRule()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, texts);
        auto db = test::openCompany();
        QTEST(matchesFilter(contextOf(*db, filter), texts), "passes");
    }

    void chartRows()
    {
        auto db = test::openCompany();
        const Table all = build(*db, QStringLiteral("nom.ch"));
        // The context is dated 1 March, yet the balances run to the 31st: without a chosen range
        // the screen takes the end of the month.
        QCOMPARE(all.subtitle, QStringLiteral("индивидуален · салда към 31.03.2026 · * = задължителен признак"));
        for (const Row &row : all.rows) {
            QVERIFY(row.rowKey.startsWith(QStringLiteral("account:")));
            // Chart rows carry a key of their own but no button, link or document. An action added
            // to the chart would have to change this check.
            QVERIFY(row.action.isEmpty() && row.key.isEmpty() && row.link.isEmpty() && row.docId == 0);
        }
        const Row *section = rowByKey(all, QStringLiteral("account:6"));
        QVERIFY(section);
        QCOMPARE(section->kind, QStringLiteral("section"));
        QCOMPARE(section->cells.at(0).style, QStringLiteral("mono"));
        QVERIFY(section->cells.at(1).text.startsWith(QStringLiteral("Раздел 6 · ")));
        // A group account is an ordinary row by kind, told apart by its text in the third column.
        // Its balance cell is blank and not zero, unlike that of a posting account without
        // movement.
        const Row *group = rowByKey(all, QStringLiteral("account:453"));
        QVERIFY(group);
        QCOMPARE(group->kind, QStringLiteral("row"));
        QCOMPARE(group->cells.at(2).text, QStringLiteral("Групова"));
        QCOMPARE(group->cells.at(4).text, QString());

        // Filter "40": code or name; the section of class 4 is hidden.
        const Table forty = build(*db, QStringLiteral("nom.ch"), QStringLiteral("40"));
        // The rows must be proven to exist first, because the loop below would pass on an empty
        // table without checking anything.
        QVERIFY(!forty.rows.isEmpty());
        QVERIFY(!rowByKey(forty, QStringLiteral("account:4")));
        for (const Row &row : forty.rows)
            QVERIFY(row.cells.at(0).text.contains(QStringLiteral("40")) || row.cells.at(1).text.contains(QStringLiteral("40")));
        const Table none = build(*db, QStringLiteral("nom.ch"), QStringLiteral("няма-такава"));
        QVERIFY(none.rows.isEmpty());
        QCOMPARE(none.emptyText, QStringLiteral("Няма данни за показване."));
    }

    void chartFeaturesAndStates()
    {
        auto db = test::openCompany();
        db->exec(QStringLiteral("UPDATE accounts SET name = 'Каса в лева', active = 0 WHERE code = '501'"));
        // The features of these three accounts are cleared first, so that the expected texts
        // depend only on what is inserted next and not on the starting data.
        db->exec(QStringLiteral("DELETE FROM account_features WHERE account_code IN ('411', '302', '503')"));
        // Quantity is inserted before partner on purpose of the check: the screen must list
        // "Контрагент*" first, so the order is not that of insertion. The star follows the
        // required flag, 1 for partner and 0 for quantity.
        db->exec(QStringLiteral("INSERT INTO account_features (account_code, feature, required) VALUES "
                                "('411', 'quantity', 0), ('411', 'partner', 1)"));
        // The dimension is inactive, so neither 302 nor 503 may show its name, even where the
        // feature is required. Account 302 then falls back to its own analytics text and 503,
        // which has none, to a dash.
        db->exec(QStringLiteral("INSERT INTO dimensions (id, code, name, active) VALUES (3, 'ЦР', 'Център', 0)"));
        db->exec(QStringLiteral("UPDATE accounts SET analytics = 'по обекти' WHERE code = '302'"));
        db->exec(QStringLiteral("INSERT INTO account_features (account_code, feature, required) VALUES "
                                "('302', 'dim:3', 0), ('503', 'dim:3', 1)"));
        db->exec(QStringLiteral("UPDATE accounts SET analytics = NULL WHERE code = '503'"));

        // The filter is in capitals and the stored name is not. The match also shows that an
        // inactive account stays in the chart, muted and with a remark after its name.
        const Table table = build(*db, QStringLiteral("nom.ch"), QStringLiteral("КАСА"));
        const Row *cash = rowByKey(table, QStringLiteral("account:501"));
        QVERIFY(cash);
        QCOMPARE(cash->cells.at(0).style, QStringLiteral("mono bold muted"));
        QCOMPARE(cash->cells.at(1).text, QStringLiteral("Каса в лева (неактивна)"));
        QCOMPARE(cash->cells.at(1).style, QStringLiteral("muted"));

        const Table all = build(*db, QStringLiteral("nom.ch"));
        QCOMPARE(rowByKey(all, QStringLiteral("account:411"))->cells.at(3).text, QStringLiteral("Контрагент*, Количество"));
        QCOMPARE(rowByKey(all, QStringLiteral("account:302"))->cells.at(3).text, QStringLiteral("по обекти"));
        QCOMPARE(rowByKey(all, QStringLiteral("account:503"))->cells.at(3).text, QStringLiteral("—"));
    }

    void chartBalances()
    {
        auto db = test::openCompany();
        // Each line names debit before credit. Account 411 gets 250,00 in credit and 100,00 in
        // debit during March, which leaves 150,00 Кт. The line of 999,00 in April lies past the
        // end of the month and would show at once in the balance if it were counted.
        test::loadLedger(*db, QStringLiteral("2026-03-05 МО 503/411 250,00\n"
                                             "2026-03-06 МО 411/702 100,00\n"
                                             "2026-04-02 МО 411/702 999,00\n"));
        // Only the opening balance of the year shown may count: 50,00 for 2026 plus 250,00 of
        // movement gives 300,00 Дт for 503. The 70,00 of 2025 would make it 370,00.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) "
                                "VALUES ('503', 2026, 5000), ('503', 2025, 7000)"));
        const Table march31 = build(*db, QStringLiteral("nom.ch"));
        QCOMPARE(rowByKey(march31, QStringLiteral("account:411"))->cells.at(4).text,
                 Money{15000}.toString() + QStringLiteral(" Кт"));
        QCOMPARE(rowByKey(march31, QStringLiteral("account:503"))->cells.at(4).text,
                 Money{30000}.toString() + QStringLiteral(" Дт"));
        // An account without movement shows a plain zero with no side after it.
        QCOMPARE(rowByKey(march31, QStringLiteral("account:602"))->cells.at(4).text, Money{0}.toString());

        // A chosen range ends where it ends.
        Context ctx = contextOf(*db);
        // With the range ending on the 5th, the 100,00 posted to 411 on the 6th drops out and its
        // credit balance is 250,00 again, not 150,00.
        ctx.from = QDate(2026, 3, 1);
        ctx.to = QDate(2026, 3, 5);
        const Table fifth = chartView(ctx);
        QVERIFY(fifth.subtitle.contains(QStringLiteral("05.03.2026")));
        QCOMPARE(rowByKey(fifth, QStringLiteral("account:411"))->cells.at(4).text,
                 Money{25000}.toString() + QStringLiteral(" Кт"));
    }

    void unitsAndObjects()
    {
        auto db = test::openCompany();
        // The units of a new company are removed so that positions in the table can be checked
        // exactly.
        db->exec(QStringLiteral("DELETE FROM units"));
        db->exec(QStringLiteral("INSERT INTO units (code, name, active) VALUES ('бр', 'брой', 1), ('кг', 'килограм', 0), "
                                "('м', 'метър', 1)"));
        const Table units = build(*db, QStringLiteral("nom.u"));
        // An inactive unit keeps its place between the active ones. Objects behave differently
        // below, where the inactive one goes to the end although its code "A1" comes first.
        QCOMPARE(firstCells(units), (QStringList{QStringLiteral("бр"), QStringLiteral("кг"), QStringLiteral("м")}));
        const Row &kg = units.rows.at(1);
        QCOMPARE(texts(kg), (QStringList{QStringLiteral("кг"), QStringLiteral("килограм"), QStringLiteral("Неактивна")}));
        QCOMPARE(kg.rowKey, QStringLiteral("unit:кг"));
        QCOMPARE(kg.key, QStringLiteral("form:unit:кг"));
        QCOMPARE(kg.action, QStringLiteral("Промени"));
        // The code is stored in small letters and the filter has capitals and blanks, so this
        // passes only if the screen applies the common filter rule.
        QCOMPARE(firstCells(build(*db, QStringLiteral("nom.u"), QStringLiteral(" КГ "))), QStringList{QStringLiteral("кг")});

        QCOMPARE(build(*db, QStringLiteral("nom.ob")).emptyText, QStringLiteral("Още няма въведени обекти."));
        db->exec(QStringLiteral("INSERT INTO objects (id, code, name, kind, address, active) VALUES "
                                "(1, 'A1', 'Склад стар', 'warehouse', 'Русе', 0), (2, 'B2', 'Магазин', 'store', "
                                "'Варна', 1), (3, 'C3', 'Офис', 'office', 'София', 1)"));
        const Table objects = build(*db, QStringLiteral("nom.ob"));
        // Active objects come first, by code, then the inactive one. For that reason the checks on
        // "A1" below look at the last row.
        QCOMPARE(firstCells(objects), (QStringList{QStringLiteral("B2"), QStringLiteral("C3"), QStringLiteral("A1")}));
        QCOMPARE(objects.rows.at(0).cells.at(2).text, QStringLiteral("Търговски обект"));
        QCOMPARE(objects.rows.at(2).cells.at(4).text, QStringLiteral("Неактивен"));
        QCOMPARE(objects.rows.at(2).key, QStringLiteral("form:object:1"));
        QCOMPARE(firstCells(build(*db, QStringLiteral("nom.ob"), QStringLiteral("варна"))), QStringList{QStringLiteral("B2")});
    }

    void dimensions()
    {
        auto db = test::openCompany();
        db->exec(QStringLiteral("INSERT INTO dimensions (id, code, name, active, sort) VALUES (4, 'ЦР', 'Център', 1, 1), "
                                "(5, 'АВТ', 'Автомобил', 0, 2)"));
        db->exec(QStringLiteral("INSERT INTO dimension_values (id, dimension_id, code, name, active) VALUES "
                                "(41, 4, 'A', 'Администрация', 1), (42, 4, 'П', 'Производство', 0), "
                                "(43, 4, 'Т', 'Търговия', 1)"));
        // Two accounts use the second dimension and none the first, while the three values belong
        // to the first alone. The two count columns thus read 3 and 0, then 0 and 2, and a mix-up
        // of them cannot go unnoticed.
        db->exec(QStringLiteral("INSERT INTO account_features (account_code, feature) VALUES ('602', 'dim:5'), "
                                "('603', 'dim:5')"));
        const Table list = build(*db, QStringLiteral("nom.an"));
        QCOMPARE(list.rows.size(), 2);
        // The count of values includes the inactive one: 3, not 2.
        QCOMPARE(texts(list.rows.at(0)), (QStringList{QStringLiteral("ЦР"), QStringLiteral("Център"), QStringLiteral("3"),
                                                       QStringLiteral("0"), QStringLiteral("активен")}));
        QCOMPARE(texts(list.rows.at(1)), (QStringList{QStringLiteral("АВТ"), QStringLiteral("Автомобил"), QStringLiteral("0"),
                                                       QStringLiteral("2"), QStringLiteral("неактивен")}));
        // A dimension row leads to its values by a key with the id as argument, the same form that
        // build() takes apart further down.
        QCOMPARE(list.rows.at(0).key, QStringLiteral("go:nom.an:4"));
        QCOMPARE(list.rows.at(0).rowKey, QStringLiteral("dimension:4"));

        // Draft lines count as well.
        const qint64 draft = test::insertDraft(*db, QDate(2026, 3, 5));
        // The value is attached through the draft's entries, picked by document, so the test needs
        // no entry ids. Only value 43 is used, and its row must show 1.
        db->exec(QStringLiteral("INSERT INTO entry_dims (entry_id, dimension_id, value_id) "
                                "SELECT id, 4, 43 FROM entries WHERE document_id = ?"),
                 {draft});
        const Table values = build(*db, QStringLiteral("nom.an:4"));
        QCOMPARE(values.title, QStringLiteral("Стойности на „Център“"));
        QCOMPARE(values.rows.size(), 3);
        QCOMPARE(texts(values.rows.at(2)), (QStringList{QStringLiteral("Т"), QStringLiteral("Търговия"), QStringLiteral("1"),
                                                         QStringLiteral("активна")}));
        QCOMPARE(values.rows.at(1).cells.at(3).text, QStringLiteral("неактивна"));
        QVERIFY(values.rows.at(0).action.isEmpty());
        QCOMPARE(values.rows.at(0).rowKey, QStringLiteral("dimvalue:41"));
    }

    void accountMap()
    {
        auto db = test::openCompany();
        test::loadLedger(*db, QStringLiteral("2026-03-05 МО 602/401 10,00\n2026-04-05 МО 602/401 5,00\n"));
        // The ids and the insertion order run against each other: 602 is inserted first with id 9,
        // 601 second with id 8. The screen lists 601 first, so the row under test is the second.
        db->exec(QStringLiteral("INSERT INTO account_map (id, old_code, new_code, note) VALUES (9, '602', '603', 'услуги'), "
                                "(8, '601', '602', '')"));
        const Table map = build(*db, QStringLiteral("nom.map"));
        QVERIFY(map.subtitle.endsWith(QStringLiteral("салда към 31.03.2026")));
        QCOMPARE(map.rows.size(), 2);
        const Row &services = map.rows.at(1);
        QVERIFY(services.rowKey.isEmpty());
        QVERIFY(services.cells.at(0).text.startsWith(QStringLiteral("602 · ")));
        // The balance is that of the old account: 602 has 10,00 in debit up to the end of March.
        // The other row maps 601 to 602 and shows zero, which proves that the new account's
        // balance is not taken.
        QCOMPARE(services.cells.at(2).text, Money{1000}.toString() + QStringLiteral(" Дт"));
        QCOMPARE(services.cells.at(3).text, QStringLiteral("услуги"));
        // The action deletes by the id of the mapping and not by its position or codes. The
        // question asked before it names both codes and says that accounts and entries remain.
        QCOMPARE(services.key, QStringLiteral("accmap:delete:9"));
        QCOMPARE(services.confirmText,
                 QStringLiteral("Редът 602 → 603 ще бъде изтрит от таблицата. Сметките и статиите остават."));
        QCOMPARE(map.rows.at(0).cells.at(2).text, Money{0}.toString());
        // The word stands in neither the codes nor the notes inserted here, so the row can only be
        // found through an account's name, and in any letter case.
        QCOMPARE(build(*db, QStringLiteral("nom.map"), QStringLiteral("МАТЕРИАЛИ")).rows.size(), 1);

        Context ctx = contextOf(*db);
        ctx.from = QDate(2026, 1, 1);
        // The range now takes in the entry of 5 April, so the balance of 602 grows from 10,00 to
        // 10,00 + 5,00 = 15,00.
        ctx.to = QDate(2026, 4, 30);
        QCOMPARE(accountMapView(ctx).rows.at(1).cells.at(2).text, Money{1500}.toString() + QStringLiteral(" Дт"));
    }

    void partners()
    {
        auto db = test::openCompany();
        // Each partner stands for one case of the VIES column: valid, invalid, no VAT number
        // despite a stored result, never checked, and a check date that cannot be read. The
        // inactive partner has the name that would sort first, so a list ordered by name alone
        // would fail.
        db->exec(QStringLiteral(
            "INSERT INTO partners (id, name, role, vat_number, eik, city, active, vies_status, vies_checked_at) VALUES "
            "(1, 'Бета ООД', 'клиент', 'BG175074752', '175074752', 'София', 1, 'valid', '2026-03-04T10:11:12'),"
            "(2, 'Алфа ЕООД', 'доставчик', 'DE811907980', NULL, 'Берлин', 1, 'invalid', '2026-02-01T08:00:00'),"
            "(3, 'Аа стар', 'клиент', NULL, '121212121', 'Пловдив', 0, 'valid', '2026-01-01T00:00:00'),"
            "(4, 'Гама АД', NULL, 'BG999999999', NULL, NULL, 1, NULL, NULL),"
            "(5, 'Делта', 'клиент', 'BG111', NULL, 'Русе', 1, 'valid', 'вчера')"));
        test::loadLedger(*db, QStringLiteral("2026-03-05 МО 411/702 10,00 Бета ООД\n"
                                             "2026-03-06 МО 411/702 10,00 Бета ООД\n"
                                             "2026-03-07 МО 401/503 10,00 Алфа ЕООД\n"));
        test::insertDraft(*db, QDate(2026, 3, 8));
        // The draft is the only one in this company, so the status is enough to pick it. It brings
        // the first partner to three documents, two posted and one draft.
        db->exec(QStringLiteral("UPDATE documents SET partner_id = 1 WHERE status = 'draft'"));

        const Table table = build(*db, QStringLiteral("nom.p"));
        // Active ones by name in code-point order, then the inactive one.
        QCOMPARE(firstCells(table), (QStringList{QStringLiteral("Алфа ЕООД"), QStringLiteral("Бета ООД"),
                                                 QStringLiteral("Гама АД"), QStringLiteral("Делта"),
                                                 QStringLiteral("Аа стар (неактивен)")}));
        QCOMPARE(table.subtitle, QStringLiteral("5 записа · изберете контрагент и „Проверка VIES“"));
        const Row *beta = rowByKey(table, QStringLiteral("partner:1"));
        QVERIFY(beta);
        QCOMPARE(texts(*beta), (QStringList{QStringLiteral("Бета ООД"), QStringLiteral("клиент"),
                                            QStringLiteral("BG175074752"), QStringLiteral("София"),
                                            QStringLiteral("Валиден ✓ · 04.03.2026"), QStringLiteral("3")}));
        QCOMPARE(beta->cells.at(4).style, QStringLiteral("ok"));
        const Row *alfa = rowByKey(table, QStringLiteral("partner:2"));
        QCOMPARE(alfa->cells.at(4).text, QStringLiteral("Невалиден · 01.02.2026"));
        QCOMPARE(alfa->cells.at(4).style, QStringLiteral("danger"));
        QCOMPARE(alfa->cells.at(5).text, QStringLiteral("1"));
        const Row *old = rowByKey(table, QStringLiteral("partner:3"));
        QCOMPARE(old->cells.at(0).style, QStringLiteral("bold muted"));
        QCOMPARE(old->cells.at(2).text, QStringLiteral("121212121"));
        // The missing VAT number outweighs the stored "valid": without a number there is nothing a
        // result could refer to, and the cell is muted. The identifier column falls back to the
        // EIK.
        QCOMPARE(old->cells.at(4).text, QStringLiteral("няма ИН по ДДС"));
        QCOMPARE(old->cells.at(4).style, QStringLiteral("muted"));
        QCOMPARE(rowByKey(table, QStringLiteral("partner:4"))->cells.at(4).text, QStringLiteral("Непроверен"));
        QCOMPARE(rowByKey(table, QStringLiteral("partner:4"))->cells.at(4).style, QStringLiteral("warn"));
        // An unreadable check date leaves the place after the dot empty. The status itself still
        // shows.
        QCOMPARE(rowByKey(table, QStringLiteral("partner:5"))->cells.at(4).text, QStringLiteral("Валиден ✓ · "));

        // Name, VAT number, EIK and city; never the role.
        QCOMPARE(build(*db, QStringLiteral("nom.p"), QStringLiteral(" берлин ")).rows.size(), 1);
        // These digits occur only in the EIK of the inactive partner, so the search reaches
        // inactive partners too.
        QCOMPARE(build(*db, QStringLiteral("nom.p"), QStringLiteral("121212")).rows.size(), 1);
        QCOMPARE(build(*db, QStringLiteral("nom.p"), QStringLiteral("доставчик")).rows.size(), 0);
        const Table none = build(*db, QStringLiteral("nom.p"), QStringLiteral("няма-такъв"));
        // The subtitle counts the rows after filtering, so it says 0 here although five partners
        // are stored.
        QCOMPARE(none.subtitle, QStringLiteral("0 записа · изберете контрагент и „Проверка VIES“"));
    }

    // A company without a VAT number shows its EIK; a natural person's EGN
    // is no VAT number and shows masked, as on the personal-data screen.
    void partnerIdentifiers_data()
    {
        // The order of choice for the identifier cell is the VAT number as stored, then the EIK.
        // Ten digits of an EGN show only the first two, followed by eight dots. The last column
        // shows that an EIK alone does not count as a VAT number.
        QTest::addColumn<QString>("vatNumber");
        QTest::addColumn<QString>("eik");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("vies");
        QTest::newRow("company") << QString() << "175074752" << "175074752" << "няма ИН по ДДС";
        QTest::newRow("VAT number") << "BG175074752" << "175074752" << "BG175074752" << "Непроверен";
        QTest::newRow("natural person") << QString() << "8001011234" << "80••••••••" << "няма ИН по ДДС";
        QTest::newRow("person registered for VAT") << "BG8001011234" << "8001011234" << "BG8001011234"
                                                   << "Непроверен";
        QTest::newRow("foreign company") << "DE811907980" << QString() << "DE811907980" << "Непроверен";
    }
    void partnerIdentifiers()
    {
        QFETCH(QString, vatNumber);
        QFETCH(QString, eik);
        QFETCH(QString, shown);
        QFETCH(QString, vies);
        auto db = test::openCompany();
        // Empty test values are bound as NULL, so the cases describe a partner without the number
        // and not one with an empty text in its place.
        db->exec(QStringLiteral("INSERT INTO partners (id, name, vat_number, eik) VALUES (7, 'Петя Лицева', ?, ?)"),
                 {vatNumber.isEmpty() ? QVariant() : vatNumber, eik.isEmpty() ? QVariant() : eik});
        const Table partners = build(*db, QStringLiteral("nom.p"));
        const Row *row = rowByKey(partners, QStringLiteral("partner:7"));
        QVERIFY(row);
        QCOMPARE(row->cells.at(2).text, shown);
        QCOMPARE(row->cells.at(2).style, QStringLiteral("mono"));
        QCOMPARE(row->cells.at(4).text, vies);
    }

    // A company is found by any part of its EIK, a natural person by the
    // whole EGN only: a part would tell the masked digits one by one.
    void partnerSearchByIdentifier_data()
    {
        // The nine-digit EIK is found by any piece, such as "507475" inside "175074752". The
        // ten-digit EGN is found by all ten digits alone, with blanks around them allowed: neither
        // the two digits on show nor nine of the ten may give a match.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("found");
        const QString person = QStringLiteral("Петя Лицева");
        const QString company = QStringLiteral("Бета ООД");
        QTest::newRow("person by name") << "лицева" << QStringList{person};
        QTest::newRow("person by the whole EGN") << " 8001011234 " << QStringList{person};
        QTest::newRow("person by its shown digits") << "80" << QStringList{};
        QTest::newRow("person by a part of the EGN") << "0101123" << QStringList{};
        QTest::newRow("person by the EGN less a digit") << "800101123" << QStringList{};
        QTest::newRow("company by a part of the EIK") << "507475" << QStringList{company};
        QTest::newRow("company by the whole EIK") << "175074752" << QStringList{company};
    }
    void partnerSearchByIdentifier()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, found);
        auto db = test::openCompany();
        db->exec(QStringLiteral("INSERT INTO partners (id, name, eik, city) VALUES "
                                "(1, 'Бета ООД', '175074752', 'София'), (2, 'Петя Лицева', '8001011234', 'Варна')"));
        // The found names are compared as a list, so a match on the other partner fails the test
        // just as a missing one does.
        QCOMPARE(firstCells(build(*db, QStringLiteral("nom.p"), filter)), found);
    }

    // The list and its document counts cost the same statements for three
    // partners as for thirty: nothing runs per row.
    void partnersRunNothingPerRow()
    {
        auto db = test::openCompany();
        // Posting a line that names a partner also brings that partner into the list, each with
        // one document. The numbers are padded to three digits so that order by name equals order
        // by number.
        auto addPartners = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const QString name = QStringLiteral("Контрагент %1").arg(i, 3, 10, QLatin1Char('0'));
                test::loadLedger(*db, QStringLiteral("2026-03-05 МО 411/702 1,00 %1\n").arg(name));
            }
        };
        addPartners(0, 3);
        int few = 0;
        {
            // The inner block ends the first counter before more partners are added. Otherwise the
            // statements that store them would be traced as well, and two counters would contend
            // for the one hook a connection has.
            StatementCounter counter(*db);
            if (!counter.available())
                QSKIP("SQLite's trace hook is not reachable through the driver here");
            // All that build() does is counted, including the making of the context.
            QCOMPARE(build(*db, QStringLiteral("nom.p")).rows.size(), 3);
            few = counter.count;
        }
        addPartners(3, 30);
        StatementCounter counter(*db);
        const Table many = build(*db, QStringLiteral("nom.p"));
        QCOMPARE(many.rows.size(), 30);
        // The last of the thirty rows has its document count filled in, so the equal number of
        // statements is not owed to counts left out.
        QCOMPARE(many.rows.at(29).cells.at(5).text, QStringLiteral("1"));
        // Equality alone would still allow several fixed statements. The next check pins the
        // number to one, so the partners and their counts must come from a single query.
        QCOMPARE(counter.count, few);
        QCOMPARE(few, 1);
    }

    void vatDeals()
    {
        auto db = test::openCompany();
        db->exec(QStringLiteral("UPDATE vat_deals SET active = 0 WHERE code = '09'"));
        // The rate is kept in millionths of a percent: 9500000 shows as "9,5 %". The sort value is
        // negative, and the deal is still expected at the end of the list.
        db->exec(QStringLiteral("INSERT INTO vat_deals (code, name, rate_micros, reporting, sort) VALUES "
                                "('ZZ', 'Пробна', 9500000, 'никъде', -5)"));
        // The filter matches nothing, yet the rows are all expected: this screen does not filter.
        // The switched-off deal "09" stays listed too.
        const Table table = build(*db, QStringLiteral("nom.v"), QStringLiteral("няма-такава"));
        const QStringList codes = firstCells(table);
        QCOMPARE(codes.first(), QStringLiteral("20"));
        QCOMPARE(codes.last(), QStringLiteral("ZZ"));
        QVERIFY(codes.contains(QStringLiteral("09")));
        QCOMPARE(rowStarting(table, QStringLiteral("20"))->cells.at(2).text, QStringLiteral("20 %"));
        QCOMPARE(rowStarting(table, QStringLiteral("ВОД"))->cells.at(2).text, QStringLiteral("0 %"));
        QCOMPARE(rowStarting(table, QStringLiteral("ZZ"))->cells.at(2).text, QStringLiteral("9,5 %"));
        // A deal without a rate shows a dash, which is not the same as the "0 %" of "ВОД".
        QCOMPARE(rowStarting(table, QStringLiteral("У21"))->cells.at(2).text, QStringLiteral("—"));
    }

    void docTypes()
    {
        auto db = test::openCompany();
        // This screen ignores the filter as well, so a text that matches nothing must still give
        // the types.
        const Table plain = build(*db, QStringLiteral("nom.d"), QStringLiteral("няма-такава"));
        QVERIFY(!plain.rows.isEmpty());
        for (const Row &row : plain.rows)
            QCOMPARE(row.kind, QStringLiteral("row")); // no extra series: no section
        const Row *invoice = rowStarting(plain, QStringLiteral("ФА"));
        // The next number is padded with zeros to the width of its type, ten places for "ФА" and
        // none for "МО" below.
        QCOMPARE(invoice->cells.at(2).text, QStringLiteral("0000000001"));
        QCOMPARE(invoice->rowKey, QStringLiteral("series:ФА"));
        QCOMPARE(invoice->cells.at(4).text, QStringLiteral("Дт 411 · Кт 70х, 4532"));
        const Row *credit = rowStarting(plain, QStringLiteral("КИ"));
        // A type that draws from another type's series, or takes its number from the document,
        // says so in words. It has no row key, since it has no series of its own to name.
        QCOMPARE(credit->cells.at(2).text, QStringLiteral("поредицата на ФА"));
        QVERIFY(credit->rowKey.isEmpty());
        const Row *purchase = rowStarting(plain, QStringLiteral("ФП"));
        QCOMPARE(purchase->cells.at(2).text, QStringLiteral("по документа"));
        QVERIFY(purchase->rowKey.isEmpty());
        QCOMPARE(rowStarting(plain, QStringLiteral("СТ"))->cells.at(2).text, QStringLiteral("по оригинала"));
        QCOMPARE(rowStarting(plain, QStringLiteral("МО"))->cells.at(2).text, QStringLiteral("1"));

        db->exec(QStringLiteral("UPDATE doc_series SET next_no = 12 WHERE type_code = 'ФА'"));
        // Six digits against a width of three: the width only pads, so the number must appear
        // whole as 123456 and not be cut.
        db->exec(QStringLiteral("UPDATE doc_series SET next_no = 123456 WHERE type_code = 'ПР'"));
        db->exec(QStringLiteral("UPDATE doc_types SET pad_width = 3 WHERE code = 'ПР'"));
        // The first range is used up, as its next number 5100 lies past its last, 5099, though it
        // is still switched on. The second has numbers left but is switched off, so the two
        // conditions are seen apart.
        db->exec(QStringLiteral("INSERT INTO doc_number_ranges (id, type_code, name, first_no, next_no, last_no, active) "
                                "VALUES (1, 'ФА', 'Обект Варна', 5000, 5100, 5099, 1), "
                                "(2, 'ФА', 'Обект Русе', 6000, 6001, 6999, 0)"));
        const Table table = build(*db, QStringLiteral("nom.d"));
        QCOMPARE(rowStarting(table, QStringLiteral("ФА"))->cells.at(2).text, QStringLiteral("0000000012"));
        QCOMPARE(rowStarting(table, QStringLiteral("ПР"))->cells.at(2).text, QStringLiteral("123456"));
        // The additional ranges close the table, so they are counted from the end: the section
        // row, then the two ranges. This holds however many document types there are.
        const qsizetype count = table.rows.size();
        QCOMPARE(table.rows.at(count - 3).kind, QStringLiteral("section"));
        QCOMPARE(texts(table.rows.at(count - 3)), QStringList{QStringLiteral("Допълнителни серии")});
        const Row &usedUp = table.rows.at(count - 2);
        QCOMPARE(texts(usedUp), (QStringList{QStringLiteral("ФА"), QStringLiteral("Обект Варна"), QStringLiteral("изчерпана"),
                                             QStringLiteral("5000–5099"),
                                             QStringLiteral("избира се при въвеждане на документа")}));
        QCOMPARE(usedUp.cells.at(2).style, QStringLiteral("danger"));
        // The key names the range and the state it will get, not the one it has: the active range
        // offers 0 and the inactive one 1. Switching either way asks for no confirmation.
        QCOMPARE(usedUp.key, QStringLiteral("range:active:1:0"));
        QCOMPARE(usedUp.action, QStringLiteral("Изключи"));
        const Row &off = table.rows.at(count - 1);
        QCOMPARE(off.cells.at(4).text, QStringLiteral("изключена"));
        QCOMPARE(off.key, QStringLiteral("range:active:2:1"));
        QCOMPARE(off.action, QStringLiteral("Включи"));
        QVERIFY(off.confirmTitle.isEmpty());
    }

    void postingRules()
    {
        auto db = test::openCompany();
        // The rules a new company starts with are removed, so the three below alone decide order
        // and texts.
        db->exec(QStringLiteral("DELETE FROM posting_rules"));
        // The bank rule has the lowest id and must still come last, after the partner rules. The
        // switched-off rule keeps its place at the top.
        db->exec(QStringLiteral("INSERT INTO posting_rules (id, kind, match, debit, credit, vat_rate_micros, note, active) "
                                "VALUES (1, 'bank_text', 'такс', '629', NULL, NULL, 'Банкови такси', 1), "
                                "(2, 'partner', 'Енерго АД', '602', NULL, 20000000, '', 0), "
                                "(3, 'partner', 'Наем ООД', NULL, '401', 9000000, 'наем', 1)"));
        const Table table = build(*db, QStringLiteral("nom.r"), QStringLiteral("няма-такова"));
        QCOMPARE(table.rows.size(), 3);
        // An empty account is filled in by what the rule is for. A partner rule without a credit
        // account shows 401, while one without a debit account, and the bank rule without a credit
        // account, show "банка".
        QCOMPARE(texts(table.rows.at(0)), (QStringList{QStringLiteral("Доставчикът е Енерго АД"), QStringLiteral("602"),
                                                        QStringLiteral("401"), QStringLiteral("ДДС 20 %"),
                                                        QStringLiteral("Изключено")}));
        QCOMPARE(table.rows.at(0).rowKey, QStringLiteral("rule:2"));
        // Note and VAT rate are joined with a dot between them. With an empty note, as in the row
        // above, the rate stands alone and no separator is left over.
        QCOMPARE(texts(table.rows.at(1)), (QStringList{QStringLiteral("Доставчикът е Наем ООД"), QStringLiteral("банка"),
                                                        QStringLiteral("401"), QStringLiteral("наем · ДДС 9 %"),
                                                        QStringLiteral("Активно")}));
        QCOMPARE(texts(table.rows.at(2)), (QStringList{QStringLiteral("Банково движение с текст „такс“"),
                                                        QStringLiteral("629"), QStringLiteral("банка"),
                                                        QStringLiteral("Банкови такси"), QStringLiteral("Активно")}));
    }

    void openingBalances()
    {
        auto db = test::openCompany();
        const qint64 client = test::partnerId(*db, QStringLiteral("Клиент ООД"));
        // With no balances there is no total row either, and the chip reports that both sides
        // agree.
        const Table empty = build(*db, QStringLiteral("nom.o"));
        QVERIFY(empty.rows.isEmpty());
        QCOMPARE(empty.chips.size(), 1);
        QCOMPARE(empty.chips.at(0).text, QStringLiteral("Дт = Кт ✓"));
        QVERIFY(!empty.chips.at(0).warn);

        // The sign tells the side: 120,00 and 30,00 are debit, the negative 100,00 is credit. The
        // entry of 2025 must not appear, which leaves four rows and the total.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                "VALUES ('411', 2026, ?, 12000), ('503', 2026, NULL, 3000), ('101', 2026, NULL, -10000), "
                                "('501', 2026, NULL, 0), ('503', 2025, NULL, 99)"),
                {client});
        const Table all = build(*db, QStringLiteral("nom.o"));
        QCOMPARE(all.subtitle.left(14), QStringLiteral("към 01.01.2026"));
        QCOMPARE(all.rows.size(), 5);
        // A stored zero is listed but leaves both sides blank, so it can be told from a row that
        // was never entered.
        const Row *zero = rowStarting(all, QStringLiteral("501"));
        QCOMPARE(zero->cells.at(3).text, QString());
        QCOMPARE(zero->cells.at(4).text, QString());
        const Row *capital = rowStarting(all, QStringLiteral("101"));
        // The negative amount appears in the credit column without its sign.
        QCOMPARE(capital->cells.at(4).text, Money{10000}.toString());
        QVERIFY(capital->rowKey.startsWith(QStringLiteral("opening:")));
        db->exec(QStringLiteral("UPDATE opening_balances SET currency = 'USD', fx_amount_cents = 3300 WHERE account_code = '503'"));
        const Table withDollars = build(*db, QStringLiteral("nom.o"));
        QCOMPARE(rowStarting(withDollars, QStringLiteral("503"))->cells.at(5).text,
                 Money{3300}.toString() + QStringLiteral(" USD"));
        // Taken from the table built before the currency was set. Debit is 120,00 + 30,00 = 150,00
        // and credit 100,00, which gives the difference of 50,00 in the chip.
        const Row &total = all.rows.last();
        QCOMPARE(total.kind, QStringLiteral("total"));
        QCOMPARE(texts(total), (QStringList{QString(), QStringLiteral("Общо"), QString(), Money{15000}.toString(),
                                            Money{10000}.toString(), QString()}));
        QCOMPARE(all.chips.at(0).text, QStringLiteral("Разлика ") + Money{5000}.toString());
        QVERIFY(all.chips.at(0).warn);

        // Filtered rows sum alone; the chip still speaks of the whole year.
        const Table client411 = build(*db, QStringLiteral("nom.o"), QStringLiteral("клиент"));
        // One balance and its total are left. The credit side of the total reads zero and not
        // blank, unlike a single balance of zero.
        QCOMPARE(client411.rows.size(), 2);
        QCOMPARE(client411.rows.last().cells.at(4).text, Money{0}.toString());
        QCOMPARE(client411.chips.at(0).text, QStringLiteral("Разлика ") + Money{5000}.toString());

        // One closed month in the year is enough for the second chip. The statement works whether
        // or not the month already has a row.
        db->exec(QStringLiteral("INSERT OR REPLACE INTO periods (year, month, status) VALUES (2026, 1, 'closed')"));
        const Table locked = build(*db, QStringLiteral("nom.o"));
        QCOMPARE(locked.chips.size(), 2);
        QCOMPARE(locked.chips.at(1).text, QStringLiteral("Заключени: в годината има приключени месеци"));
        QVERIFY(locked.chips.at(1).warn);
    }

    void openingBalancesBeyondRange()
    {
        // Rows an earlier version let in stay listed to be mended; the totals
        // that no longer fit are not made up.
        auto db = test::openCompany();
        // Each amount fits a signed 64-bit number, whose limit is about 9.22e18, but their sum of
        // 1e19 does not. The rows must show while the sum must not wrap round to a negative total.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES "
                                "('501', 2026, 5000000000000000000), ('503', 2026, 5000000000000000000)"));
        const Table table = build(*db, QStringLiteral("nom.o"));
        QCOMPARE(table.rows.size(), 3);
        // Both totals become dashes, the credit side too, although no credit balance was entered.
        QCOMPARE(texts(table.rows.last()),
                 (QStringList{QString(), QStringLiteral("Общо"), QString(), QStringLiteral("—"), QStringLiteral("—"), QString()}));
        QCOMPARE(table.chips.at(0).text, QStringLiteral("Сумите надхвърлят допустимия размер"));
        QVERIFY(table.chips.at(0).warn);
    }

    void templates()
    {
        auto db = test::openCompany();
        const QList<qint64> docs = test::loadLedger(*db, QStringLiteral("2026-02-05 МО 602/401 120,00 Наем ООД\n"
                                                                        "2026-02-06 МО 602/401 30,00\n"));
        // The fixture writes the basis of the document, so the test reads it back and does not
        // repeat its wording.
        const QString basis =
            db->scalar(QStringLiteral("SELECT basis FROM documents WHERE id = ?"), {docs.at(0)}).toString();
        // The three templates differ in what makes one due: the first is monthly and was last made
        // in February, the second is neither monthly nor active, the third is monthly but already
        // made for March.
        db->exec(QStringLiteral("INSERT INTO doc_templates (id, name, document_id, monthly, day, last_period, active) "
                                "VALUES (1, 'Наем', ?, 1, 5, '2026-02', 1), (2, 'Абонамент', ?, 0, 1, NULL, 0), "
                                "(3, 'Ток', ?, 1, 10, '2026-03', 1)"),
                {docs.at(0), docs.at(1), docs.at(1)});
        const Table table = build(*db, QStringLiteral("nom.t"), QStringLiteral("няма-такъв"));
        // Order is by name alone, so the inactive template comes first, and a filter that matches
        // nothing hides none of them.
        QCOMPARE(firstCells(table), (QStringList{QStringLiteral("Абонамент (изключен)"), QStringLiteral("Наем"),
                                                 QStringLiteral("Ток")}));
        const Row &rent = table.rows.at(1);
        QCOMPARE(rent.rowKey, QStringLiteral("template:1"));
        QVERIFY(rent.cells.at(1).text.startsWith(QStringLiteral("МО ")));
        QCOMPARE(rent.cells.at(2).text, QStringLiteral("Наем ООД · ") + basis);
        QCOMPARE(rent.cells.at(3).text, Money{12000}.toString());
        QCOMPARE(rent.cells.at(4).text, QStringLiteral("всеки месец на 5-о число"));
        QCOMPARE(rent.cells.at(5).text, QStringLiteral("02.2026"));
        const Row &subscription = table.rows.at(0);
        QCOMPARE(subscription.cells.at(0).style, QStringLiteral("bold muted"));
        // The second document names no partner, so the text before the dot is empty while the
        // separator stays.
        QVERIFY(subscription.cells.at(2).text.startsWith(QStringLiteral(" · ")));
        // The stored day 1 is not shown, because the template is not monthly.
        QCOMPARE(subscription.cells.at(4).text, QStringLiteral("при нужда"));
        QCOMPARE(subscription.cells.at(5).text, QStringLiteral("—"));

        // Rent is due in March, the electricity already made.
        QCOMPARE(table.chips.size(), 1);
        QCOMPARE(table.chips.at(0).text, QStringLiteral("1 периодични за 03.2026 не са създадени"));
        // The button for creating the periodic documents stands out only while something is due.
        // It loses that together with the chip once the last period reaches the month shown.
        QVERIFY(table.buttons.at(0).primary);
        db->exec(QStringLiteral("UPDATE doc_templates SET last_period = '2026-03' WHERE id = 1"));
        const Table done = build(*db, QStringLiteral("nom.t"));
        QVERIFY(done.chips.isEmpty());
        QVERIFY(!done.buttons.at(0).primary);
    }
};

} // namespace

// A Q_OBJECT class defined in a .cpp file needs its generated code included in the same file, and
// that include has to stay below the class definition.
BRINMARK_TEST(TestNomViews)
#include "tst_nom_views.moc"

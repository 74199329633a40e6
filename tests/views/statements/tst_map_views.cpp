// The account map of a statement form and the notes to the statements, with
// the forms that add a link and put the built-in links back, and the form of
// the year before the program's first year, whose income statement the first
// statements compare with.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"
#include "data/Database.h"
#include "services/statements/PriorIncome.h"
#include "services/statements/StatementForms.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/statements/StatementViews.h"
#include "views/statements/StatementsForms.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

using test::chief;

// Looks the builder up by the whole key and hands it the rest after the first colon as ctx.arg:
// "fs.map:CF" gives "CF", a plain "fs.map" gives an empty argument. The period is March 2026
// unless the caller names another month.
Table built(const Database &db, const QString &key, const QDate &period = QDate(2026, 3, 1))
{
    const Builder builder = builderFor(key);
    // QVERIFY returns without a value, so it cannot stand in a function that returns a Table.
    // qFatal ends the whole test program instead, which keeps a null builder from being called.
    if (!builder)
        qFatal("no builder for %s", qPrintable(key));
    Context ctx = test::contextFor(db, chief, period);
    ctx.arg = key.section(QLatin1Char(':'), 1);
    return builder(ctx);
}

// The row whose first cell reads `first` and whose fourth reads `line`.
// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *mapRow(Table &&, const QString &first, const QString &line) = delete;
// Gives the first match in table order, or nullptr, so callers check the pointer before they read
// cells. Rows with fewer than four cells are passed over, which keeps at(3) within range. The
// pointer is good for as long as the table it was taken from is alive and unchanged.
const Row *mapRow(const Table &t, const QString &first, const QString &line)
{
    for (const Row &row : t.rows) {
        if (row.cells.size() >= 4 && row.cells.at(0).text == first && row.cells.at(3).text == line)
            return &row;
    }
    return nullptr;
}

// Reads the middle cell of the first plain row with exactly three cells and this caption. The
// "(none)" for a missing caption makes a comparison fail with a readable text, and cannot be
// mistaken for an item whose value is empty.
QString itemValue(const Table &t, const QString &caption)
{
    for (const Row &row : t.rows) {
        if (row.kind == QLatin1String("row") && row.cells.size() == 3 && row.cells.at(0).text == caption)
            return row.cells.at(1).text;
    }
    return QStringLiteral("(none)");
}

// Returns the index of the first row at or after `from` whose first cell is exactly this text, or
// -1. An index rather than a pointer lets a test compare positions, look at the neighbouring row,
// and search again from a later section when the same text occurs twice.
qsizetype rowIndex(const Table &t, const QString &first, qsizetype from = 0)
{
    for (qsizetype i = from; i < t.rows.size(); ++i) {
        if (!t.rows.at(i).cells.isEmpty() && t.rows.at(i).cells.first().text == first)
            return i;
    }
    return -1;
}

// Company name and dates are constants and nothing is read from the clock, so what the tests pass
// to a form is the same on every run.
forms::FormContext formContext(const Database &db)
{
    return forms::FormContext{db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20)};
}

// `entry` picks which property of the field is read, such as "label" or "value". The two
// empty-looking answers differ: "(none)" means the form has no field with this key, while an empty
// string means the field is there but the property is blank or not set.
QString fieldValue(const QVariantMap &form, const QString &key, const QString &entry)
{
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList()) {
        if (f.toMap().value(QStringLiteral("key")).toString() == key)
            return f.toMap().value(entry).toString();
    }
    return QStringLiteral("(none)");
}

// The class holds no state. Each test opens a company of its own, and data-driven tests do so
// again for every data row, so a test may delete links or settings without putting them back.
class TestMapViews : public QObject {
    Q_OBJECT

private Q_SLOTS:

    // A company whose 2025 was kept elsewhere: the income statement of 2026
    // offers the form, the form takes the lines of 2025 as filed, and the
    // statement then compares with them, totals and result included.
    void priorYearIncomeEntered()
    {
        auto db = test::openCompany();
        // This single posting makes 2026 the first year with documents, which is why the button
        // and the form below speak of 2025.
        test::loadLedger(*db, QStringLiteral("2026-03-01 МО 411/703 1000,00 Клиент\n"));
        Context ctx = test::contextFor(*db, chief, QDate(2026, 12, 1));
        // The range is the whole year, so the comparison column covers the whole of 2025, the year
        // the form asks for.
        ctx.from = QDate(2026, 1, 1);
        ctx.to = QDate(2026, 12, 31);
        // A table is a snapshot of the books at the time it was built. The lambda builds a new one
        // at each call, so the statement can be read once before the lines of 2025 are entered and
        // once after.
        const auto statement = [&] { return builderFor(QStringLiteral("fs.pl"))(ctx); };
        Table pl = statement();
        // The pointer leads into the table passed in, and no deleted overload guards against a
        // temporary here as it does for mapRow. Pass only a named table such as `pl`, and take the
        // pointer again after the table is assigned anew.
        const auto button = [](const Table &t) -> const Button * {
            for (const Button &b : t.buttons) {
                if (b.label == QStringLiteral("Сравнителни данни"))
                    return &b;
            }
            return nullptr;
        };
        QVERIFY(button(pl));
        QCOMPARE(button(pl)->key, QStringLiteral("form:priorpl:2025"));
        // The suffix marks a year for which nothing is known. It must be gone once the form is
        // saved, which the same column title shows further down.
        QCOMPARE(pl.columns.at(3).title, QStringLiteral("01.01–31.12.2025 · няма данни"));

        const QVariantMap form = forms::formFor(formContext(*db), QStringLiteral("priorpl:2025"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(),
                 QStringLiteral("Отчет за приходите и разходите за 2025 г."));
        // A label is made of the code, the heading the line stands under, and the line's own name,
        // so that lines with short names can be told apart in a flat form.
        QCOMPARE(fieldValue(form, QStringLiteral("line15130"), QStringLiteral("label")),
                 QStringLiteral("15130 · Нетни приходи от продажби · Услуги"));
        QCOMPARE(fieldValue(form, QStringLiteral("line10510"), QStringLiteral("label")),
                 QStringLiteral("10510 · Други разходи · в това число: балансова стойност на продадените активи"));
        QCOMPARE(fieldValue(form, QStringLiteral("line14200"), QStringLiteral("label")),
                 QStringLiteral("14200 · III. Разходи за данъци от печалбата"));
        // sums and totals are no fields, nor a line of the international standards only
        for (const char *summed : {"line10200", "line10400", "line10410", "line15100", "line14400", "line10413"})
            QCOMPARE(fieldValue(form, QString::fromLatin1(summed), QStringLiteral("label")), QStringLiteral("(none)"));

        QString password;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 12, 1), QString(), password};
        const forms::FormKey key = forms::FormKey::split(QStringLiteral("priorpl:2025"));
        QVariantMap values{{forms::priorIncomeField(QStringLiteral("15130")), QStringLiteral("30 000,00")},
                           {forms::priorIncomeField(QStringLiteral("10220")), QStringLiteral("5 000")},
                           {forms::priorIncomeField(QStringLiteral("10500")), QStringLiteral("пет")}};
        QVariantMap answer = forms::submitForm(submit, key, values);
        QCOMPARE(answer.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Ред 10500 „Други разходи“: сумата е число, например 1 250,00."));
        // A submit is all or nothing: the valid amounts for 15130 and 10220 are not kept when
        // another line is refused.
        QVERIFY(PriorIncome(*db, chief).lines(2025).isEmpty());
        values.insert(forms::priorIncomeField(QStringLiteral("10500")), QStringLiteral("1 200,00"));
        values.insert(forms::priorIncomeField(QStringLiteral("10510")), QStringLiteral("800,00"));
        values.insert(forms::priorIncomeField(QStringLiteral("14200")), QStringLiteral("2 380,00"));
        answer = forms::submitForm(submit, key, values);
        QCOMPARE(answer.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Отчетът за приходите и разходите за 2025 г. е записан като сравнителни данни."));
        QCOMPARE(answer.value(QStringLiteral("go")).toString(), QStringLiteral("fs.pl"));

        // previousOf below reads `pl` by reference, so the statement has to be rebuilt before the
        // amounts are compared.
        pl = statement();
        QCOMPARE(pl.columns.at(3).title, QStringLiteral("01.01–31.12.2025"));
        // Finds a line by its code in the second cell and returns the fourth, the comparison
        // amount. Rows without exactly four cells are passed over, and "(none)" tells a missing
        // line from a blank amount.
        const auto previousOf = [&](const QString &code) {
            for (const Row &row : pl.rows) {
                if (row.cells.size() == 4 && row.cells.at(1).text == code)
                    return row.cells.at(3).text;
            }
            return QStringLiteral("(none)");
        };
        QCOMPARE(previousOf(QStringLiteral("15130")), Money::parse(QStringLiteral("30000"))->toString());
        QCOMPARE(previousOf(QStringLiteral("10200")), Money::parse(QStringLiteral("5000"))->toString());
        QCOMPARE(previousOf(QStringLiteral("10510")), Money::parse(QStringLiteral("800"))->toString());
        QCOMPARE(previousOf(QStringLiteral("13000")), Money::parse(QStringLiteral("6200"))->toString());
        // 30 000,00 − 6 200,00 − 2 380,00 of tax
        QCOMPARE(previousOf(QStringLiteral("14400")), Money::parse(QStringLiteral("21420"))->toString());
        QVERIFY(test::chipsOf(pl).contains(QStringLiteral("2025 г.: въведени сравнителни данни")));
        // the form shows what was entered, to be corrected
        const QVariantMap again = forms::formFor(formContext(*db), QStringLiteral("priorpl:2025"));
        QCOMPARE(fieldValue(again, QStringLiteral("line14200"), QStringLiteral("value")),
                 Money::parse(QStringLiteral("2380"))->toString());
        // An empty string, not "(none)": the field for 10100 is offered again, and a line that was
        // left blank comes back blank rather than as zero.
        QCOMPARE(fieldValue(again, QStringLiteral("line10100"), QStringLiteral("value")), QString());
    }

    // Without documents or openings the program has no first year, and the
    // form says so instead of asking.
    void priorYearIncomeNeedsAFirstYear()
    {
        // No ledger is loaded, and that is the whole setup: a single posting here would give the
        // program a first year and the form its fields.
        auto db = test::openCompany();
        // The key carries no year, unlike "priorpl:2025" above, since there is no first year to
        // take one from.
        const QVariantMap form = forms::formFor(formContext(*db), QStringLiteral("priorpl"));
        QVERIFY(form.value(QStringLiteral("fields")).toList().isEmpty());
        QVERIFY(form.value(QStringLiteral("subtitle")).toString().contains(QStringLiteral("още няма документи")));
    }
    void whichForm_data()
    {
        // `next` is the key of the button that leads to the following form. It has a second use in
        // the test, which works out from it which form the screen should be showing.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("lineColumn");
        QTest::addColumn<QString>("next");
        QTest::newRow("no argument") << "fs.map" << "Счетоводен баланс" << "Ред" << "go:fs.map:PL";
        QTest::newRow("lower case") << "fs.map:bs" << "Счетоводен баланс" << "Ред" << "go:fs.map:PL";
        // The map screen answers an argument that names no form with the balance sheet instead of
        // a placeholder. The link form is stricter and refuses such an argument, see
        // linkFormOfNoForm.
        QTest::newRow("no such form") << "fs.map:XX" << "Счетоводен баланс" << "Ред" << "go:fs.map:PL";
        QTest::newRow("cash flow") << "fs.map:CF" << "Отчет за паричните потоци" << "Ред" << "go:fs.map:EQ";
        // The equity statement is mapped by columns rather than lines, hence the other title for
        // the fourth column. It is also the end of the round, so its next form is the balance
        // sheet.
        QTest::newRow("equity wraps to the balance sheet")
            << "fs.map:EQ" << "Отчет за собствения капитал" << "Колона" << "go:fs.map:BS";
    }
    void whichForm()
    {
        QFETCH(QString, key);
        QFETCH(QString, subtitle);
        QFETCH(QString, lineColumn);
        QFETCH(QString, next);
        auto db = test::openCompany();
        const Table t = built(*db, key);
        QVERIFY(!t.placeholder);
        QCOMPARE(t.title, QStringLiteral("Връзка между сметките и редовете"));
        QCOMPARE(t.subtitle, subtitle);
        QCOMPARE(t.columns.size(), 6);
        QCOMPARE(t.columns.at(3).title, lineColumn);
        QCOMPARE(t.buttons.size(), 3);
        QCOMPARE(t.buttons.at(2).key, next);
        // Works back from the next button to the form on screen: BS follows EQ, EQ follows CF, and
        // any other key is taken as the button of the balance sheet. A data row for the income
        // statement would need a branch of its own, as it would otherwise be checked as BS.
        const QString form = next == QLatin1String("go:fs.map:BS") ? QStringLiteral("EQ")
                             : next == QLatin1String("go:fs.map:EQ") ? QStringLiteral("CF")
                                                                     : QStringLiteral("BS");
        QCOMPARE(t.buttons.at(0).key, QStringLiteral("form:fmap:") + form);
        QVERIFY(t.buttons.at(0).primary);
        QCOMPARE(t.buttons.at(1).key, QStringLiteral("form:fmapreset:") + form);
        // One row for each link and nothing else, so a heading or a total added to this screen
        // would break the count.
        QCOMPARE(t.rows.size(), StatementForms(*db, chief).map(form).size());
        // No link was added in this test, so these are the rows the company came with, and they
        // can be removed just as well as added ones.
        for (const Row &row : t.rows) {
            QCOMPARE(row.action, QStringLiteral("Махни"));
            QVERIFY(row.key.startsWith(QStringLiteral("fmap:remove:")));
        }
    }

    // An exact account shows its name, a prefix says what it takes, the
    // catch-all row says it takes the rest, a cash row names no line.
    void rowNames()
    {
        auto db = test::openCompany();
        StatementForms forms(*db, chief);
        // The map already links prefix 41 to the same line, as the lookup below finds it without
        // adding it. With 411 beside it, the table holds one row for an exact account and one for
        // a group on the same line.
        QVERIFY(forms.addMap(QStringLiteral("BS"), QStringLiteral("411"), QStringLiteral("debit_balance"),
                             QStringLiteral("03210"))
                    .ok());
        const Table bs = built(*db, QStringLiteral("fs.map:BS"));
        const Row *exact = mapRow(bs, QStringLiteral("411"), QStringLiteral("03210"));
        QVERIFY(exact);
        // The name is read from the chart of accounts rather than written out, so rewording an
        // account does not break the test.
        QCOMPARE(exact->cells.at(1).text,
                 db->scalar(QStringLiteral("SELECT name FROM accounts WHERE code = '411'")).toString());
        // An account's name is in plain style, while the explaining text of a prefix is muted.
        // That tells the reader which of the two comes from the chart.
        QCOMPARE(exact->cells.at(1).style, QString());
        QCOMPARE(exact->cells.at(0).style, QStringLiteral("mono bold"));
        QCOMPARE(exact->cells.at(2).text, QStringLiteral("само дебитни салда"));
        const Row *prefix = mapRow(bs, QStringLiteral("41"), QStringLiteral("03210"));
        QVERIFY(prefix);
        QCOMPARE(prefix->cells.at(1).text, QStringLiteral("сметките, които започват с 41"));
        QCOMPARE(prefix->cells.at(1).style, QStringLiteral("muted"));

        const Table cf = built(*db, QStringLiteral("fs.map:CF"));
        // The catch-all has no digits to show, so its first cell holds a dash, and the lookup has
        // to use that dash.
        const Row *rest = mapRow(cf, QStringLiteral("—"), QStringLiteral("61538"));
        QVERIFY(rest);
        QCOMPARE(rest->cells.at(1).text, QStringLiteral("всички останали сметки"));
        // The empty QString is part of the search: it matches the row for 50 whose line cell is
        // blank. The fifth cell then says what the row is used for.
        const Row *cash = mapRow(cf, QStringLiteral("50"), QString());
        QVERIFY(cash);
        QCOMPARE(cash->cells.at(4).text, QStringLiteral("парични средства в началото и в края"));
    }

    // Only the balance sheet and the income statement warn of accounts that
    // feed no line.
    void unmappedChips()
    {
        auto db = test::openCompany();
        // One posting with two accounts, 503 and 702, so the unmapped accounts can only be these
        // two.
        test::loadLedger(*db, QStringLiteral("2026-03-05 МО 503/702 100,00\n"));
        // Takes away whatever could match 503 or 702 at any length: the prefixes from 50 and 70
        // down, the single digits 5 and 7, and the empty prefix. With the empty one left in place,
        // a catch-all would still take both accounts. There is no condition on the form, so CF and
        // EQ lose these links too, and their lack of chips is not owed to a link that remained.
        db->exec(QStringLiteral("DELETE FROM form_map WHERE prefix LIKE '50%' OR prefix LIKE '70%' OR prefix = '5' "
                                "OR prefix = '7' OR prefix = ''"));
        QVERIFY(built(*db, QStringLiteral("fs.map:BS")).chips.size() == 1);
        QVERIFY(built(*db, QStringLiteral("fs.map:PL")).chips.size() == 1);
        QVERIFY(built(*db, QStringLiteral("fs.map:CF")).chips.isEmpty());
        QVERIFY(built(*db, QStringLiteral("fs.map:EQ")).chips.isEmpty());
    }

    void linkForm_data()
    {
        // `measure` is the value the form opens with, which differs from form to form. An empty
        // `firstLine` means that the list of lines is not checked for that row.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("lineLabel");
        QTest::addColumn<QString>("measure");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("balance sheet") << "BS" << "Ред" << "balance" << "";
        QTest::newRow("income statement") << "PL" << "Ред" << "net_debit" << "";
        QTest::newRow("cash flow") << "CF" << "Ред" << "flow" << "";
        QTest::newRow("equity") << "EQ" << "Колона" << "credit_minus" << "1 · Записан капитал";
    }
    void linkForm()
    {
        QFETCH(QString, form);
        QFETCH(QString, lineLabel);
        QFETCH(QString, measure);
        QFETCH(QString, firstLine);
        auto db = test::openCompany();
        const QVariantMap f = forms::formFor(formContext(*db), QStringLiteral("fmap:") + form);
        QCOMPARE(f.value(QStringLiteral("title")).toString(), QStringLiteral("Връзка между сметки и ред"));
        QCOMPARE(f.value(QStringLiteral("ok")).toString(), QStringLiteral("Добави"));
        // Only the start up to the colon is fixed; what the form says after it may change without
        // breaking the test.
        QVERIFY(f.value(QStringLiteral("subtitle")).toString().startsWith(StatementForms::formName(form) + ": "));
        QCOMPARE(fieldValue(f, QStringLiteral("line"), QStringLiteral("label")), lineLabel);
        QCOMPARE(fieldValue(f, QStringLiteral("measure"), QStringLiteral("value")), measure);
        QCOMPARE(fieldValue(f, QStringLiteral("prefix"), QStringLiteral("value")), QString());
        if (!firstLine.isEmpty()) {
            // fieldValue gives back text only, and the options are a list of maps, so the field is
            // looked up by hand. If there were no "line" field the list would stay empty and the
            // size check would fail before first() is reached.
            QVariantList options;
            for (const QVariant &field : f.value(QStringLiteral("fields")).toList()) {
                if (field.toMap().value(QStringLiteral("key")) == QStringLiteral("line"))
                    options = field.toMap().value(QStringLiteral("options")).toList();
            }
            QCOMPARE(options.size(), 10);
            QCOMPARE(options.first().toMap().value(QStringLiteral("text")).toString(), firstLine);
        }
    }

    void linkFormOfNoForm_data()
    {
        // Both arguments open the balance sheet on the map screen. The form that adds a link takes
        // the code exactly as written, so that a link is not added to a statement nobody named.
        QTest::addColumn<QString>("argument");
        QTest::newRow("unknown") << "XX";
        QTest::newRow("lower case") << "bs";
    }
    void linkFormOfNoForm()
    {
        QFETCH(QString, argument);
        auto db = test::openCompany();
        const QVariantMap f = forms::formFor(formContext(*db), QStringLiteral("fmap:") + argument);
        // With no fields there is nothing to fill in, and the subtitle carries the reason.
        QVERIFY(f.value(QStringLiteral("fields")).toList().isEmpty());
        QCOMPARE(f.value(QStringLiteral("subtitle")).toString(), QStringLiteral("няма такъв отчет"));
    }

    // A refused link gets no "go"; a new one opens the map again; the way
    // back restores exactly the shipped rows.
    void submitLinks()
    {
        auto db = test::openCompany();
        QCOMPARE(forms::formFor(formContext(*db), QStringLiteral("fmapreset:PL")).value(QStringLiteral("subtitle"))
                     .toString()
                     .section(QLatin1Char(':'), 0, 0),
                 QStringLiteral("Отчет за приходите и разходите"));
        QVERIFY(forms::formFor(formContext(*db), QStringLiteral("fmapreset:XX")).value(QStringLiteral("subtitle"))
                    .toString()
                    .startsWith(QStringLiteral("Отчет за собствения капитал: ")));
        // Has to be read before the first link is added, because it is the yardstick for the reset
        // at the end.
        const QList<FormMapEntry> shipped = StatementForms(*db, chief).map(QStringLiteral("BS"));
        QString password;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        const forms::FormKey key = forms::FormKey::split(QStringLiteral("fmap:BS"));
        // Measure and line are acceptable and only the prefix is wrong, having a letter after its
        // digit, so the error can only be about the prefix.
        QVariantMap values{{QStringLiteral("prefix"), QStringLiteral("4a")},
                           {QStringLiteral("measure"), QStringLiteral("balance")},
                           {QStringLiteral("line"), QStringLiteral("07101")}};
        QVariantMap answer = forms::submitForm(submit, key, values);
        QCOMPARE(answer.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Въведете сметка или начало на номер на сметки, само с цифри."));
        // The key must be absent altogether, not merely empty, when a submit is refused.
        QVERIFY(!answer.contains(QStringLiteral("go")));
        // Only the prefix changes; measure and line stay in the map. Prefix 40 with this measure
        // and line must not be among the shipped links, or the submit would be refused as a
        // duplicate.
        values.insert(QStringLiteral("prefix"), QStringLiteral("40"));
        answer = forms::submitForm(submit, key, values);
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Връзката е добавена."));
        QCOMPARE(answer.value(QStringLiteral("go")).toString(), QStringLiteral("fs.map:BS"));
        // The same values once more: a link that is already there is refused and not stored a
        // second time.
        answer = forms::submitForm(submit, key, values);
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("Тази връзка вече съществува."));

        // A reset needs no values, as the form to restore is in the key. It has to take away the
        // link for 40 added above.
        answer = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("fmapreset:BS")), {});
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Връзката е върната към вградената."));
        QCOMPARE(answer.value(QStringLiteral("go")).toString(), QStringLiteral("fs.map:BS"));
        const QList<FormMapEntry> back = StatementForms(*db, chief).map(QStringLiteral("BS"));
        // The sizes are compared first because the loop reads both lists by the same index. A
        // failed QCOMPARE leaves the test, so at(i) cannot run past the end of the shipped list.
        QCOMPARE(back.size(), shipped.size());
        // The comparison goes by position, so the order of the links must come back as well as
        // their content. The builtin flag shows that no added link is left among them.
        for (qsizetype i = 0; i < back.size(); ++i) {
            QCOMPARE(back.at(i).prefix, shipped.at(i).prefix);
            QCOMPARE(back.at(i).lineCode, shipped.at(i).lineCode);
            QVERIFY(back.at(i).builtin);
        }
    }

    void notesPolicy_data()
    {
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("rates"); // category=rate, comma-separated
        QTest::addColumn<QString>("thresholdText");
        QTest::addColumn<QString>("depreciationText");
        // The lowest settings: a threshold of 0 is shown as a word rather than as an amount, and
        // without rates the method stands alone with no separator after it.
        QTest::newRow("no threshold, no rates") << "0" << "" << "няма" << "линеен";
        QTest::newRow("a threshold and two rates")
            << "700.00" << "I=4,IV=15,II=0" << "700,00 EUR" << "линеен · I: 4 %, IV: 15 %";
    }
    void notesPolicy()
    {
        QFETCH(QString, threshold);
        QFETCH(QString, rates);
        QFETCH(QString, thresholdText);
        QFETCH(QString, depreciationText);
        auto db = test::openCompany();
        // Leaves only the policies of the current data row, as other rates in the settings would
        // find their way into the expected text.
        db->exec(QStringLiteral("DELETE FROM settings WHERE key LIKE 'policy.%'"));
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('policy.asset_threshold', ?)"), {threshold});
        // An empty string splits into one empty part, which without SkipEmptyParts would be stored
        // as a rate for a category without a name. A pair such as "IV=15" becomes the key
        // policy.depr_rate.IV with the value 15. The pair "II=0" is stored too, and the notes are
        // expected to leave it out.
        for (const QString &pair : rates.split(QLatin1Char(','), Qt::SkipEmptyParts))
            db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
                     {QStringLiteral("policy.depr_rate.") + pair.section(QLatin1Char('='), 0, 0),
                      pair.section(QLatin1Char('='), 1)});
        const Table t = built(*db, QStringLiteral("fs.nt"));
        QCOMPARE(t.title, QStringLiteral("Приложение към финансовия отчет"));
        QCOMPARE(itemValue(t, QStringLiteral("Наименование")), QStringLiteral("Тест ООД"));
        QCOMPARE(itemValue(t, QStringLiteral("Счетоводна база")), QStringLiteral("Национални счетоводни стандарти"));
        // The threshold is stored with a decimal point and shown the way the screens write
        // amounts: "700.00" becomes "700,00 EUR".
        QCOMPARE(itemValue(t, QStringLiteral("Праг за признаване на дълготраен актив")), thresholdText);
        QCOMPARE(itemValue(t, QStringLiteral("Метод на амортизация и годишни норми по категории")), depreciationText);
        QVERIFY(t.chips.isEmpty());
        QCOMPARE(t.buttons.size(), 2);
    }

    // The notes name the methods the assets are depreciated by: one by its
    // name, several with the assets each applies to; a disposed asset no
    // longer counts.
    void notesMethods_data()
    {
        // A pair may end in a colon and the date of disposal, as in "ДМА-2=declining:2025-06-30";
        // without one the asset is still in use.
        QTest::addColumn<QString>("methods"); // inventory number=method, comma-separated
        QTest::addColumn<QString>("text");
        QTest::newRow("no assets") << "" << "линеен";
        QTest::newRow("straight-line") << "ДМА-1=linear" << "линеен";
        QTest::newRow("declining") << "ДМА-1=declining" << "намаляващ остатък";
        // The declining asset is given first on purpose: the text must put the straight-line
        // method first and name the assets under their methods, whatever the order they were
        // entered in.
        QTest::newRow("both") << "ДМА-2=declining,ДМА-1=linear,ДМА-3=linear"
                              << "линеен (ДМА-1, ДМА-3); намаляващ остатък (ДМА-2)";
        // The asset left the books before March 2026, the period of the notes. Only one method
        // remains, so it is named without inventory numbers.
        QTest::newRow("the declining one disposed") << "ДМА-1=linear,ДМА-2=declining:2025-06-30" << "линеен";
    }
    void notesMethods()
    {
        QFETCH(QString, methods);
        QFETCH(QString, text);
        auto db = test::openCompany();
        // Rates by category would be added after the method, and the expected texts have none.
        db->exec(QStringLiteral("DELETE FROM settings WHERE key LIKE 'policy.depr_rate.%'"));
        for (const QString &pair : methods.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Cuts at "=" first and at ":" second, so "ДМА-2=declining:2025-06-30" gives
            // "declining" here and the date below. The dashes in numbers and dates do no harm, as
            // they separate nothing.
            const QString method = pair.section(QLatin1Char('='), 1).section(QLatin1Char(':'), 0, 0);
            // Empty when the pair has no colon. It is then bound as a null value, which leaves
            // disposed_on unset, and not as an empty text.
            const QString disposed = pair.section(QLatin1Char(':'), 1);
            // The category code is selected from tax_categories so that it is one the company has;
            // with that table empty the statement would insert nothing. Number, method and
            // disposal date are the only values that vary between the assets.
            db->exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                    "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, "
                                    "tax_rate_micros, method, disposed_on) SELECT ?, 'Машина', '204', '241', '603', "
                                    "code, '2025-01-01', 100000, 10000000, 10000000, ?, ? FROM tax_categories LIMIT 1"),
                     {pair.section(QLatin1Char('='), 0, 0), method,
                      disposed.isEmpty() ? QVariant() : QVariant(disposed)});
        }
        const Table t = built(*db, QStringLiteral("fs.nt"));
        QCOMPARE(itemValue(t, QStringLiteral("Метод на амортизация и годишни норми по категории")), text);
    }

    // Each line the ledger fills is followed by its accounts with their
    // sides; a line at zero gives nothing.
    void notesBreakdown()
    {
        auto db = test::openCompany();
        // The postings leave 101 with a credit of 1 000,00, 702 with a credit of 250,00, and 401
        // with 30,00 on both sides and so a balance of zero.
        test::loadLedger(*db, QStringLiteral("2026-01-10 МО 503/101 1000,00\n"
                                             "2026-02-05 МО 503/702 250,00\n"
                                             "2026-02-06 МО 401/503 30,00\n"
                                             "2026-02-07 МО 503/401 30,00\n"));
        // The period is February while the capital was paid in during January. Its balance must
        // show all the same, as a balance is counted up to a date and not within the month.
        const Table t = built(*db, QStringLiteral("fs.nt"), QDate(2026, 2, 1));
        const qsizetype section3 = rowIndex(t, QStringLiteral("3. Разшифровка на статиите на баланса"));
        const qsizetype section4 = rowIndex(t, QStringLiteral("4. Разшифровка на приходите и разходите"));
        // rowIndex gives -1 for a missing heading, so this also proves that both headings exist.
        // The two indexes bound the search for the accounts below.
        QVERIFY(section3 > 0 && section4 > section3);
        QCOMPARE(t.rows.at(section3).kind, QStringLiteral("section"));
        // The account rows are indented with six no-break spaces, which are part of the cell text.
        // Ordinary spaces would look the same and not match.
        const QString capital = QString(6, QChar(0x00A0)) + QStringLiteral("101 ")
                                + db->scalar(QStringLiteral("SELECT name FROM accounts WHERE code = '101'")).toString();
        const qsizetype account = rowIndex(t, capital);
        // On failure it prints the index found, where -1 means that there is no such row and any
        // other number that it stands in the wrong section.
        QVERIFY2(account > section3 && account < section4, qPrintable(QString::number(account)));
        // Money counts in cents, so 100000 is the 1 000,00 of the January posting.
        QCOMPARE(t.rows.at(account).cells.at(1).text, QStringLiteral("салдо Кт ") + Money{100000}.toString());
        QCOMPARE(t.rows.at(account).link, QStringLiteral("rep.gl:101"));
        // The line comes straight before its first account. Stepping back by one finds it only
        // because 101 is the first account listed there; another account above it on the same line
        // would shift this. The check on section3 has already made sure that there is a row before
        // it.
        const Row &line = t.rows.at(account - 1);
        QVERIFY(line.cells.at(1).text.startsWith(QStringLiteral("ред ")));
        QCOMPARE(line.cells.at(1).style, QStringLiteral("mono muted"));
        QCOMPARE(line.cells.at(2).style, QStringLiteral("right bold"));
        QVERIFY(line.link.isEmpty());
        const QString sales = QString(6, QChar(0x00A0)) + QStringLiteral("702 ")
                              + db->scalar(QStringLiteral("SELECT name FROM accounts WHERE code = '702'")).toString();
        // The year's running result brings 702 into the balance sheet's part too.
        const qsizetype income = rowIndex(t, sales, section4);
        QVERIFY(income > section4);
        // In this part an account shows its turnover on both sides, zero included, where the
        // balance sheet part shows one balance and its side.
        QCOMPARE(t.rows.at(income).cells.at(1).text, QStringLiteral("обороти Дт 0,00 · Кт 250,00"));
        // A supplier settled to zero leaves its line at zero: no row at all.
        for (const Row &row : t.rows)
            QVERIFY(!row.link.endsWith(QStringLiteral(":401")));
    }
};

} // namespace

// A Q_OBJECT class defined in a source file needs its meta-object code included in that same file,
// after the class. Without the include below, the program would not link.
BRINMARK_TEST(TestMapViews)
#include "tst_map_views.moc"

// The SAF-T screens and forms: what the file screen shows before and after a
// file, the accounts screen's states, and the four forms with their answers.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"
#include "../../services/exchange/SaftFixture.h"

#include "services/exchange/SaftService.h"
#include "views/Routing.h"
#include "views/exchange/SaftViews.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// Checks the SAF-T file and accounts screens and the forms that go with them. The screen tests
// start from the SaftCompany fixture, change its data by SQL or through its service, and build the
// table again to see the new state. The form tests use a plain opened company: one reads the
// fields a form starts with, the other submits values and compares the answer. Two small helpers
// reduce a table to its button keys or find a row by the text of its first cell.
QStringList buttonKeys(const views::Table &t)
{
    QStringList keys;
    for (const views::Button &b : t.buttons)
        keys << b.key;
    return keys;
}

// Returns the first match or null. The pointer leads into the table's own rows, so the table must
// outlive it, and a row found before the table is reassigned must not be used afterwards.
const views::Row *rowWith(const views::Table &t, const QString &text)
{
    for (const views::Row &r : t.rows) {
        // The emptiness test has to come first, because first() may not be called on an empty
        // list.
        if (!r.cells.isEmpty() && r.cells.first().text == text)
            return &r;
    }
    return nullptr;
}

} // namespace

class TestSaftViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileScreenOffersTheFileWhenNothingBlocks()
    {
        SaftCompany company;
        const views::Context ctx = contextFor(*company.db, QStringLiteral("Иван"), QDate(2026, 3, 1));
        views::Table t = views::builderFor(QStringLiteral("file.sf"))(ctx);
        QCOMPARE(t.title, QStringLiteral("SAF-T за 03.2026"));
        QCOMPARE(t.subtitle, QStringLiteral("стандартен одитен файл · месечен · схема 1.0.3"));
        // The order of the buttons counts as well. The month has no leading zero in the key,
        // "2026-3", though the title shows "03.2026".
        QCOMPARE(buttonKeys(t), (QStringList{QStringLiteral("form:saftset:0"), QStringLiteral("go:file.sfa"),
                                             QStringLiteral("ui:declFile:saft:2026-3")}));
        QCOMPARE(t.chips.first().text, QStringLiteral("Готов за създаване ✓"));
        const views::Row *person = nullptr;
        // No early exit, so the last matching row wins. The cell count is tested before the third
        // cell is read, as rows may differ in length.
        for (const views::Row &r : t.rows) {
            if (r.cells.size() == 3 && r.cells.at(2).text == QStringLiteral("За преглед") && r.key.startsWith(QStringLiteral("form:partner:")))
                person = &r;
        }
        QVERIFY(person);
        QCOMPARE(person->action, QStringLiteral("Оправи"));
        // Nothing has been saved yet; the same row is expected once the file is written below.
        QVERIFY(!rowWith(t, QStringLiteral("Последен създаден файл")));

        QTemporaryDir dir;
        QVERIFY(company.saft().saveMonthly(2026, 3, dir.path(), nullptr, nullptr).ok());
        // The table is a snapshot, so it is built again after the save. From here the earlier row
        // pointer is stale.
        t = views::saftView(ctx);
        const views::Row *last = rowWith(t, QStringLiteral("Последен създаден файл"));
        QVERIFY(last);
        // The name is made of the company's ЕИК, the two-digit month and the year. Only the start
        // is compared, leaving free what follows the separator.
        QVERIFY(last->cells.at(1).text.startsWith(QStringLiteral("204000123_03_2026.xml · ")));
    }

    void fileScreenListsWhatBlocks()
    {
        SaftCompany company;
        // Two digits are neither 9 nor 13, which creates exactly one obstacle and the count of 1
        // in the chip.
        company.db->exec(QStringLiteral("UPDATE company SET eik = '12'"));
        const views::Table t = views::saftView(contextFor(*company.db, QStringLiteral("Иван"), QDate(2026, 3, 1)));
        QCOMPARE(t.chips.first().text, QStringLiteral("1 пречки"));
        QVERIFY(t.chips.first().warn);
        // While something blocks, the button that creates the file is left out altogether.
        QVERIFY(!buttonKeys(t).contains(QStringLiteral("ui:declFile:saft:2026-3")));
        // The problem's own text is the first cell, so the helper can find it; its key leads to
        // the screen where the number is corrected.
        const views::Row *eik = rowWith(t, QStringLiteral("Фирмата няма ЕИК от 9 или 13 цифри: „Файл › Данни за фирмата“."));
        QVERIFY(eik);
        QCOMPARE(eik->key, QStringLiteral("go:file.co"));
        QCOMPARE(eik->cells.at(2).text, QStringLiteral("Спира файла"));
        QCOMPARE(rowWith(t, QStringLiteral("Счетоводни сметки"))->cells.at(1).text, QStringLiteral("0"));
        // A month without documents: its problem has no place to fix it.
        company.db->exec(QStringLiteral("UPDATE company SET eik = '204000123'"));
        // The ЕИК is put right first so that it no longer blocks. The context date then moves the
        // screen from March to April, which has no documents.
        const views::Table april = views::saftView(contextFor(*company.db, QStringLiteral("Иван"), QDate(2026, 4, 1)));
        const views::Row *none = rowWith(april, QStringLiteral("През 04.2026 няма осчетоводени документи"));
        QVERIFY(none);
        QVERIFY(none->action.isEmpty());
    }

    void accountsScreenShowsEachState()
    {
        SaftCompany company;
        // Two extra accounts for the edge states: "98" stays active but has nothing to correspond
        // to, while "99" is switched off next and must vanish from the list.
        company.db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES ('98', 'Странна', 'active'), "
                                        "('99', 'Стара', 'active')"));
        company.db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '99'"));
        // The account is mapped to its own code on purpose: an explicit choice shows as "Избрана"
        // even so, whereas "503", with no stored choice, shows "По кода".
        QVERIFY(company.saft().mapAccount(QStringLiteral("411"), QStringLiteral("411")).ok());
        // Sets the starting state explicitly: not reviewed means the review button is offered and
        // there is no chip. Setting it to true further down reverses both.
        QVERIFY(company.saft().setAccountsReviewed(false).ok());
        const views::Context ctx = contextFor(*company.db, QStringLiteral("Иван"), QDate(2026, 3, 1));
        views::Table t = views::builderFor(QStringLiteral("file.sfa"))(ctx);
        QCOMPARE(buttonKeys(t), (QStringList{QStringLiteral("go:file.sf"), QStringLiteral("saft:reviewed")}));
        QVERIFY(t.chips.isEmpty());
        QCOMPARE(rowWith(t, QStringLiteral("98"))->cells.at(4).text, QStringLiteral("Няма съответствие"));
        QCOMPARE(rowWith(t, QStringLiteral("411"))->cells.at(4).text, QStringLiteral("Избрана"));
        QCOMPARE(rowWith(t, QStringLiteral("503"))->cells.at(4).text, QStringLiteral("По кода"));
        QCOMPARE(rowWith(t, QStringLiteral("503"))->rowKey, QStringLiteral("saftacc:503"));
        QVERIFY(!rowWith(t, QStringLiteral("99")));
        QVERIFY(company.saft().setAccountsReviewed(true).ok());
        t = views::saftAccountsView(ctx);
        QCOMPARE(t.chips.first().text, QStringLiteral("Прегледано ✓"));
        QCOMPARE(buttonKeys(t), QStringList{QStringLiteral("go:file.sf")});
    }

    void formsStartFromTheStoredValues()
    {
        auto db = openCompany();
        const forms::FormContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20), false, 100};
        QVariantMap form = forms::formFor(ctx, QStringLiteral("saftset:0"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Данни за файла SAF-T"));
        // Fields arrive as a list of maps; they are gathered by key so the checks do not depend on
        // their order.
        QMap<QString, QString> values;
        for (const QVariant &f : form.value(QStringLiteral("fields")).toList())
            values.insert(f.toMap().value(QStringLiteral("key")).toString(), f.toMap().value(QStringLiteral("value")).toString());
        QCOMPARE(values.value(QStringLiteral("basis")), QStringLiteral("A"));
        QCOMPARE(values.value(QStringLiteral("group")), QStringLiteral("5"));
        QCOMPARE(values.value(QStringLiteral("city")), QString());

        form = forms::formFor(ctx, QStringLiteral("saftacc:6021"));
        const QVariantList options = form.value(QStringLiteral("fields")).toList().first().toMap().value(QStringLiteral("options")).toList();
        QCOMPARE(options.first().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("— по кода на сметката —"));
        // The first option stands for no explicit choice. The next one begins with "60", the first
        // two digits of account 6021.
        QVERIFY(options.at(1).toMap().value(QStringLiteral("value")).toString().startsWith(QStringLiteral("60")));
        // Nothing is stored for this account, so the form starts on the empty value rather than on
        // a guessed code.
        QCOMPARE(form.value(QStringLiteral("fields")).toList().first().toMap().value(QStringLiteral("value")).toString(), QString());

        // No code was saved in this test, yet the unit already starts with one.
        form = forms::formFor(ctx, QStringLiteral("saftunit:бр"));
        QCOMPARE(form.value(QStringLiteral("fields")).toList().first().toMap().value(QStringLiteral("value")).toString(),
                 QStringLiteral("H87"));
        // The company has no partner 999, so the form comes back without fields and only offers to
        // close.
        form = forms::formFor(ctx, QStringLiteral("saftparty:999"));
        QCOMPARE(form.value(QStringLiteral("ok")).toString(), QStringLiteral("Затвори"));
        QVERIFY(form.value(QStringLiteral("fields")).toList().isEmpty());
    }

    // An accepted row has an empty error and a refused one an empty message; the test relies on
    // this to decide what to compare.
    void formsAnswerWithTheirTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");
        QTest::newRow("settings") << "saftset:0"
                                  << QVariantMap{{"city", "Варна"}, {"basis", "A"}, {"group", "5"}}
                                  << "Данните за файла SAF-T са записани." << "";
        // Differs from the accepted row only in the group, so the refusal can come from nothing
        // else.
        QTest::newRow("settings refused") << "saftset:0" << QVariantMap{{"city", "Варна"}, {"basis", "A"}, {"group", "x"}}
                                          << "" << "Изберете дали фирмата е част от група.";
        QTest::newRow("account") << "saftacc:602" << QVariantMap{{"saft", "60202"}} << "Съответствието на сметката е записано."
                                 << "";
        // The code is given in lower case and is still accepted.
        QTest::newRow("unit") << "saftunit:кашон" << QVariantMap{{"code", "xct"}} << "Кодът на мерната единица е записан." << "";
        // Written in the right pattern, but February has no 31st day, so a check of the pattern
        // alone would not refuse it.
        QTest::newRow("party bad date") << "saftparty:1" << QVariantMap{{"related", true}, {"from", "31.02.2025"}} << ""
                                        << "Датата е във вида дд.мм.гггг.";
    }
    void formsAnswerWithTheirTexts()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, values);
        QFETCH(QString, message);
        QFETCH(QString, error);
        auto db = openCompany();
        // The partner must exist under id 1, the one in the "saftparty:1" key, for the refusal to
        // be about the date and not about a missing partner.
        db->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (1, 'Клиент')"));
        QString password;
        const forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        const QVariantMap answer = forms::submitForm(submit, forms::FormKey::split(key), values);
        // Compared for every row: an answer without an error entry reads as an empty string, which
        // is what accepted rows expect.
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), error);
        if (!message.isEmpty())
            QCOMPARE(answer.value(QStringLiteral("message")).toString(), message);
    }
};

} // namespace

BRINMARK_TEST(TestSaftViews)
#include "tst_saft_views.moc"

#include "BrinmarkTest.h"
#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/admin/UserService.h"
#include "services/company/CompanyAdmin.h"
#include "views/forms/FormOptions.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormValues.h"

#include "LedgerFixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QStringList valuesOf(const QVariantList &options)
{
    QStringList values;
    for (const QVariant &option : options)
        values.append(option.toMap().value(QStringLiteral("value")).toString());
    return values;
}

QStringList keysOf(const QVariantList &fields)
{
    return valuesOf([&fields] {
        QVariantList renamed;
        for (const QVariant &field : fields)
            renamed.append(QVariantMap{{QStringLiteral("value"), field.toMap().value(QStringLiteral("key"))}});
        return renamed;
    }());
}

User user(const QString &login, const QString &role, const QString &lastLogin)
{
    User u;
    u.login = login;
    u.role = role;
    u.lastLogin = lastLogin;
    return u;
}

} // namespace

// The builders every form kind shares: the descriptor maps, the company
// fields, dates and file arguments, the readers of submitted values and the
// option lists read from a company.
class TestFormBuilders : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void fieldAndFormHoldExactlyTheirEntries()
    {
        const QVariantMap field = makeField(QStringLiteral("k"), QString(), QVariant(), QStringLiteral("text"));
        QCOMPARE(field.keys(), (QStringList{"half", "key", "label", "options", "placeholder", "readOnly", "type",
                                           "value"}));
        QCOMPARE(field.value("readOnly"), QVariant(false));
        QCOMPARE(field.value("placeholder"), QVariant(QString()));
        QCOMPARE(makeForm({}, {}, {}, {}).keys(), (QStringList{"closable", "fields", "ok", "subtitle", "title"}));
        QCOMPARE(makeOption("1", "a").keys(), (QStringList{"text", "value"}));
        const QVariantMap closed = closedForm("Колони", "изгледът няма таблица");
        QCOMPARE(closed.value("ok").toString(), QStringLiteral("Затвори"));
        QVERIFY(closed.value("fields").toList().isEmpty());
        QVERIFY(closed.value("closable").toBool());
    }

    void companyFieldsInOrder_data()
    {
        QTest::addColumn<bool>("withYear");
        QTest::addColumn<QStringList>("keys");
        const QStringList ten{"name",    "eik",  "vat",       "address", "representative",
                              "basis",   "vatFrom", "iban", "legalForm", "category"};
        // Only a company already set up ends its VAT registration.
        QStringList open = ten;
        open.insert(7, QStringLiteral("vatUntil"));
        QTest::newRow("open company") << false << open;
        QTest::newRow("new company") << true << (QStringList(ten) << "year");
    }

    void companyFieldsInOrder()
    {
        QFETCH(bool, withYear);
        CompanyInfo company;
        company.vatRegisteredOn = QDate(2024, 3, 5);
        const QVariantList fields = companyFields(company, withYear, 2025);
        QTEST(keysOf(fields), "keys");
        QStringList full;
        for (const QVariant &field : fields) {
            if (!field.toMap().value("half").toBool())
                full.append(field.toMap().value("key").toString());
        }
        QCOMPARE(full, (QStringList{"name", "address"}));
        QCOMPARE(fields.at(6).toMap().value("value").toString(), QStringLiteral("05.03.2024"));
        QCOMPARE(fields.at(6).toMap().value("placeholder").toString(), QStringLiteral("дд.мм.гггг"));
        QCOMPARE(fields.at(2).toMap().value("placeholder").toString(), QStringLiteral("празно, ако не е регистрирана"));
        if (withYear)
            QCOMPARE(fields.at(10).toMap().value("value"), QVariant(QStringLiteral("2025")));
        QCOMPARE(valuesOf(fields.at(5).toMap().value("options").toList()), (QStringList{"НСС", "МСС"}));
    }

    void datesAsText()
    {
        QCOMPARE(dateText(QDate()), QString());
        QCOMPARE(dateText(QDate(2026, 1, 7)), QStringLiteral("07.01.2026"));
        QCOMPARE(lastDayOfMonth(2024, 2), QDate(2024, 2, 29));
        QCOMPARE(lastDayOfMonth(2023, 12), QDate(2023, 12, 31));
        QCOMPARE(decimalField("r", "Курс", *Decimal::parse("1,95583")).value("value").toString(),
                 QStringLiteral("1,95583"));
    }

    // Only a local file URL becomes a path; a plain path stays as typed and
    // every other URL is refused.
    void localFilePaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::newRow("file URL") << "file:///tmp/a%20b.txt" << "/tmp/a b.txt";
        QTest::newRow("plain path") << "/tmp/a b.txt" << "/tmp/a b.txt";
        QTest::newRow("relative path") << "archive.bmk" << "archive.bmk";
        QTest::newRow("capital scheme") << "FILE:///tmp/a.txt" << "";
        QTest::newRow("web") << "https://example.com/a.bmk" << "";
        QTest::newRow("resource") << "qrc:/sql/001_init.sql" << "";
        QTest::newRow("other host") << "file://server/share/a.bmk" << "";
        QTest::newRow("empty") << "" << "";
    }

    void localFilePaths()
    {
        QFETCH(QString, text);
        QTEST(localFilePath(text), "path");
    }

    void missingOption()
    {
        QVERIFY(lacksOption({}, QString()));
        const QVariantList roles{makeOption("Клиент", "Клиент")};
        QVERIFY(lacksOption(roles, QStringLiteral("клиент")));
        QVERIFY(!lacksOption(roles, QStringLiteral("Клиент")));
    }

    void keysSplitAtTheFirstColon_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("argument");
        QTest::newRow("no colon") << "unit" << "unit" << "";
        QTest::newRow("empty argument") << "unit:" << "unit" << "";
        QTest::newRow("nested") << "company:new:МСС" << "company" << "new:МСС";
        QTest::newRow("view key") << "columns:rep.gl:411" << "columns" << "rep.gl:411";
        QTest::newRow("blank kept") << "role: x " << "role" << " x ";
    }

    void keysSplitAtTheFirstColon()
    {
        QFETCH(QString, key);
        const FormKey split = FormKey::split(key);
        QTEST(split.kind, "kind");
        QTEST(split.argument, "argument");
    }

    void valuesRead()
    {
        const QVariantMap values{{"a", " 12 "}, {"flag", true}, {"n", 42}};
        QCOMPARE(formValue(values, "a"), QStringLiteral("12"));
        QCOMPARE(formValue(values, "missing"), QString());
        QCOMPARE(formValue(values, "flag"), QStringLiteral("true"));
        QVERIFY(formFlag(values, "flag"));
        QVERIFY(!formFlag(values, "missing"));
        QCOMPARE(formId(values, "n"), 42);
        QCOMPARE(idOf("new"), 0);
        QCOMPARE(idOf(""), 0);
        QCOMPARE(idOf("12a"), 0);
        QCOMPARE(idOf("9223372036854775807"), Q_INT64_C(9223372036854775807));
        QCOMPARE(idOf("9223372036854775808"), 0);
        QVERIFY(!formInt({{"y", "2147483648"}}, "y"));
        QCOMPARE(formInt({{"y", "2026"}}, "y"), std::optional<int>(2026));
        QVERIFY(allDigits(QString()));
        QVERIFY(!allDigits("12a"));
        QVERIFY(variantOrNull(QString()).isNull());
        QCOMPARE(variantOrNull("x"), QVariant("x"));
    }

    void datesParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("one digit") << "1.2.2025" << QDate(2025, 2, 1);
        QTest::newRow("two digits, blanks") << " 01.02.2025 " << QDate(2025, 2, 1);
        QTest::newRow("ISO") << "2025-02-01" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("31 February") << "31.02.2025" << QDate();
        QTest::newRow("two-digit year") << "1.2.25" << QDate();
    }

    void datesParsed()
    {
        QFETCH(QString, text);
        QTEST(parseFormDate(text), "date");
    }

    void monthsParsed()
    {
        QCOMPARE(formMonth({{"m", "3.2025"}}, "m"), QDate(2025, 3, 1));
        QVERIFY(!formMonth({{"m", ""}}, "m").isValid());
        QVERIFY(!formMonth({{"m", "13.2025"}}, "m").isValid());
        QVERIFY(!formMonth({{"m", "x.2025"}}, "m").isValid());
    }

    void amountsParsed()
    {
        QCOMPARE(optionalMoney({{"a", ""}}, "a"), std::optional<Money>(Money{0}));
        QCOMPARE(optionalMoney({{"a", "12,5"}}, "a"), std::optional<Money>(Money{1250}));
        QVERIFY(!optionalMoney({{"a", "abc"}}, "a"));
        QVERIFY(!optionalMoney({{"a", "1,234"}}, "a"));
        QVERIFY(optionalDecimal({{"d", "1,234567"}}, "d"));
        QVERIFY(!optionalDecimal({{"d", "1,2345678"}}, "d"));
        bool bad = false;
        const QVariantMap values{{"a", "1"}, {"b", "x"}, {"c", "2,5"}};
        QCOMPARE(flaggedDecimal(values, "a", bad).value, Decimal::scale);
        QVERIFY(!bad);
        QCOMPARE(flaggedDecimal(values, "b", bad).value, 0);
        QVERIFY(bad);
        QCOMPARE(flaggedDecimal(values, "c", bad).value, 5 * Decimal::scale / 2);
        QVERIFY(bad);
    }

    void results()
    {
        const QVariantMap refused = errorResult(QStringLiteral("Невалидна сума."));
        QCOMPARE(refused.value("ok"), QVariant(false));
        QCOMPARE(refused.value("error").toString(), QStringLiteral("Невалидна сума."));
        QCOMPARE(refused.value("message").toString(), QString());
        const QVariantMap done = formResult(IdResult::success(3), QStringLiteral("Записано."));
        QVERIFY(done.value("ok").toBool());
        QCOMPARE(done.value("message").toString(), QStringLiteral("Записано."));
        QVERIFY(!done.contains("id"));
    }

    void optionListsOfACompany()
    {
        auto db = Database::open(dir.filePath(QStringLiteral("options.bmk")));
        QCOMPARE(valuesOf(partnerOptions(*db)), QStringList{"0"});
        test::seedChart(*db);
        const qint64 client = test::partnerId(*db, QStringLiteral("Клиент ООД"));
        const qint64 gone = test::partnerId(*db, QStringLiteral("Стар ООД"));
        db->exec(QStringLiteral("UPDATE partners SET active = 0 WHERE id = ?"), {gone});
        QCOMPARE(valuesOf(partnerOptions(*db)), (QStringList{"0", QString::number(client)}));

        db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '304'"));
        const QStringList all = valuesOf(accountOptions(*db, false));
        const QStringList liabilities = valuesOf(accountOptions(*db, true));
        for (const char *code : {"401", "503"}) {
            QVERIFY(all.contains(code));
            QVERIFY(liabilities.contains(code));
        }
        for (const char *code : {"602", "702"}) {
            QVERIFY(all.contains(code));
            QVERIFY(!liabilities.contains(code));
        }
        QVERIFY(!all.contains("304"));
        QVERIFY(!all.contains("4"));
        QCOMPARE(accountOptions(*db, false).constFirst().toMap().value("text").toString().count(QStringLiteral(" · ")), 1);

        QCOMPARE(valuesOf(currencyOptions(*db)).constFirst(), QStringLiteral("EUR"));
        QCOMPARE(valuesOf(partnerRoleOptions()),
                 (QStringList{"Клиент", "Доставчик", "Клиент и доставчик", "Клиент от ЕС", "Доставчик от ЕС", "Друг"}));
    }

    void unitsKeepTheCurrentCode()
    {
        auto db = Database::open(dir.filePath(QStringLiteral("units.bmk")));
        const QStringList active = valuesOf(unitOptions(*db, QString()));
        QVERIFY(!active.isEmpty());
        const QString retired = active.constLast();
        db->exec(QStringLiteral("UPDATE units SET active = 0 WHERE code = ?"), {retired});
        QVERIFY(!valuesOf(unitOptions(*db, QString())).contains(retired));
        QCOMPARE(valuesOf(unitOptions(*db, retired)), active);
        const QStringList missing = valuesOf(unitOptions(*db, QStringLiteral("бъчва")));
        QCOMPARE(missing.constFirst(), QStringLiteral("бъчва"));
    }

    void saftSuggestionsShareThePrefix()
    {
        QStringList codes{"701", "1391", "453", "4532", "139", "141", "4511"};
        saftCodeOrder(codes, QStringLiteral("4531"));
        QCOMPARE(codes, (QStringList{"4511", "453", "4532", "139", "1391", "141", "701"}));
        saftCodeOrder(codes, QStringLiteral("1"));
        QCOMPARE(codes, (QStringList{"139", "1391", "141", "4511", "453", "4532", "701"}));
    }

    void signInOrder()
    {
        QList<User> users{user("a", "accountant", QString()), user("b", "chief_accountant", QString()),
                          user("c", "accountant", "2026-03-01T10:00:00"),
                          user("d", "chief_accountant", "2026-03-01T10:00:00"),
                          user("e", "accountant", "2026-03-02T08:00:00"), user("f", "accountant", QString())};
        sortUsersForLogin(users);
        QStringList order;
        for (const User &u : users)
            order.append(u.login);
        QCOMPARE(order, (QStringList{"e", "d", "c", "b", "a", "f"}));
    }
};

} // namespace

BRINMARK_TEST(TestFormBuilders)
#include "tst_form_builders.moc"

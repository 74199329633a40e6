// The forms of users, the sign-in policy and authenticator-app codes, as
// described and as submitted.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/admin/Totp.h"
#include "services/admin/UserService.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::forms;
using namespace tolmo::test;

// Scans the form's "fields" list in order and returns the first entry with this key. Without a
// match the map is empty, and its values then read as "" or false, so comparing with those alone
// does not show that the field exists.
QVariantMap fieldNamed(const QVariantMap &form, const QString &key)
{
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList()) {
        if (f.toMap().value(QStringLiteral("key")).toString() == key)
            return f.toMap();
    }
    return {};
}

// Each test describes a form through formFor, submits one through submitForm, or does both,
// against its own in-memory company. Users 10 (accountant), 11 (auditor) and 12 (no rights) come
// from openCompany; the chief is created with the company.
class TstAdminForms : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QString mailPassword;

    // The dates are fixed in March 2026, inside the year openCompany sets up, so the described
    // form does not depend on the day the tests run.
    FormContext describing(const QString &user = chief) const
    {
        return FormContext{*db, user, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20), false, 100};
    }
    // Takes the same "kind:argument" text as formFor and splits it first, so "user:10" reaches
    // submitForm as a FormKey. Refusals come back in the map under "error", which errorOf reads;
    // an empty string means the submission was accepted.
    QVariantMap submit(const QString &key, const QVariantMap &values, const QString &user = chief)
    {
        SubmitContext ctx{*db, user, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), mailPassword};
        return submitForm(ctx, FormKey::split(key), values);
    }
    static QString errorOf(const QVariantMap &result) { return result.value(QStringLiteral("error")).toString(); }

private Q_SLOTS:
    // The count is static and so outlives any one company; it is lowered once before the first
    // test, to keep password hashing quick, and set to 0 after the last.
    void initTestCase() { UserService::setTestPasswordIterations(1000); }
    void cleanupTestCase() { UserService::setTestPasswordIterations(0); }
    // A new company for each test and each data row, so a password or app key set by one is gone
    // in the next.
    void init() { db = openCompany(); }

    // Every key here must give the blank form. "010" would be the accountant's id 10 if it were
    // simply read as a number; the leading zero makes it no valid id, so it must not open that
    // user.
    void newUserForm_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("new") << "user:new";
        QTest::newRow("no such id") << "user:999";
        QTest::newRow("leading zero") << "user:010";
    }

    void newUserForm()
    {
        QFETCH(QString, key);
        const QVariantMap form = formFor(describing(), key);
        QCOMPARE(form.value("title").toString(), QStringLiteral("Нов потребител"));
        QCOMPARE(form.value("subtitle").toString(), QStringLiteral("с парола входът става задължителен за всички"));
        QCOMPARE(fieldNamed(form, "role").value("value").toString(), QStringLiteral("accountant"));
        QCOMPARE(fieldNamed(form, "active").value("value").toBool(), true);
        QCOMPARE(fieldNamed(form, "password").value("type").toString(), QStringLiteral("password"));
    }

    void existingUserForm()
    {
        // Both columns are changed from what openCompany leaves: a password hash that is not NULL
        // brings the subtitle about leaving the password empty, and active = 0 must show as an
        // unticked field.
        db->exec(QStringLiteral("UPDATE users SET active = 0, password_hash = 'x' WHERE id = 10"));
        const QVariantMap form = formFor(describing(), "user:10");
        QCOMPARE(form.value("title").toString(), QStringLiteral("Потребител ") + accountant);
        QCOMPARE(form.value("subtitle").toString(), QStringLiteral("оставете паролата празна, за да не се променя"));
        QCOMPARE(fieldNamed(form, "login").value("value").toString(), QStringLiteral("op"));
        QCOMPARE(fieldNamed(form, "active").value("value").toBool(), false);
    }

    // Nobody is locked out of user administration: while no active chief
    // accountant has a password, another user cannot get the first one.
    void firstPasswordGoesToTheChief()
    {
        const QString password = QStringLiteral("Дълга парола 2026!");
        QVariantMap values{{"fullName", accountant}, {"login", "op"}, {"role", "accountant"}, {"active", true},
                           {"password", password}, {"password2", password}};
        QVariantMap result = submit("user:10", values);
        QVERIFY(errorOf(result).startsWith(QStringLiteral("Първо задайте парола на активен главен счетоводител")));
        // The refusal must leave nothing behind: had the accountant's password been stored,
        // sign-in would now be required while the chief has none.
        QVERIFY(!UserService(*db, chief).passwordsRequired());

        // The chief's id and login are looked up because company creation assigns them, unlike the
        // fixed ids 10 to 12.
        const qint64 chiefId = db->scalar("SELECT id FROM users WHERE full_name = ?", {chief}).toLongLong();
        const QString login = db->scalar("SELECT login FROM users WHERE id = ?", {chiefId}).toString();
        QVariantMap chiefValues{{"fullName", chief}, {"login", login}, {"role", "chief_accountant"}, {"active", true},
                                {"password", password}, {"password2", password}};
        result = submit(QStringLiteral("user:%1").arg(chiefId), chiefValues);
        QCOMPARE(errorOf(result), QString());
        QCOMPARE(result.value("message").toString(), QStringLiteral("Потребителят %1 е записан.").arg(chief));
        // The very values refused above now pass; the only thing that changed in between is that
        // the chief has a password.
        QVERIFY(errorOf(submit("user:10", values)).isEmpty());
    }

    void userRefusals_data()
    {
        QTest::addColumn<QString>("password2");
        QTest::addColumn<QString>("error");
        // The first password has no space at the end, so the two differ by that one character. The
        // comparison is exact: trimming either field would let this pair through.
        QTest::newRow("trailing space") << "Дълга парола 2026! " << "Паролите не съвпадат.";
    }

    void userRefusals()
    {
        QFETCH(QString, password2);
        QFETCH(QString, error);
        const QVariantMap values{{"fullName", "Нов"}, {"login", "nov"}, {"role", "accountant"}, {"active", true},
                                 {"password", "Дълга парола 2026!"}, {"password2", password2}};
        QCOMPARE(errorOf(submit("user:new", values)), error);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM users WHERE login = 'nov'").toInt(), 0);
    }

    void securityPolicy_data()
    {
        QTest::addColumn<QString>("minLength");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << "Въведете цели числа.";
        QTest::newRow("fraction") << "12,5" << "Въведете цели числа.";
        QTest::newRow("accepted") << "12" << "";
    }

    // Only minLength varies; lockAfter "4" and lockMinutes "30" are valid in every row. A bad
    // minLength must therefore hold back the good values too: with "12,5" lockAfter stays at the
    // default of SecurityPolicy, with "12" it becomes 4.
    void securityPolicy()
    {
        QFETCH(QString, minLength);
        QFETCH(QString, error);
        const QVariantMap result = submit("security", {{"minLength", minLength}, {"lockAfter", "4"}, {"lockMinutes", "30"}});
        QCOMPARE(errorOf(result), error);
        const SecurityPolicy policy = UserService(*db, chief).policy();
        QCOMPARE(policy.lockAfter, error.isEmpty() ? 4 : SecurityPolicy().lockAfter);
        const QVariantMap form = formFor(describing(), "security:edit");
        // The form is described again after the submission, so it must show the stored policy, not
        // the values just typed.
        QCOMPARE(fieldNamed(form, "lockAfter").value("value").toString(), QString::number(policy.lockAfter));
    }

    // The key waiting for its first code is the same each time the form
    // opens, and it becomes the app codes with a right code.
    void appCodesOfOneself()
    {
        // Opening the form starts the key, and opening it again must not replace it, or an app set
        // up from the first view would produce codes that no longer fit.
        const QVariantMap first = formFor(describing(accountant), "totp:10");
        const QVariantMap second = formFor(describing(accountant), "totp:10");
        const QString shown = fieldNamed(first, "secret").value("value").toString();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(fieldNamed(second, "secret").value("value").toString(), shown);
        QVERIFY(fieldNamed(first, "secret").value("readOnly").toBool());
        QCOMPARE(first.value("ok").toString(), QStringLiteral("Включи"));

        const QString secret = UserService(*db, accountant).pendingAppCodeSecret(10);
        // The form shows the key in groups for reading, while the code is computed from the
        // ungrouped secret.
        QCOMPARE(totp::grouped(secret), shown);
        // App codes depend on the time, so this one is made from the current clock right before it
        // is submitted.
        const QString code = totp::code(secret, QDateTime::currentSecsSinceEpoch());
        QVariantMap result = submit("totp:10", {{"code", code}}, accountant);
        QCOMPARE(errorOf(result), QString());
        QCOMPARE(result.value("message").toString(), QStringLiteral("Кодът от приложение е включен. Ще се иска при всеки вход."));

        const QVariantMap on = formFor(describing(accountant), "totp:10");
        // The same key now leads the other way: with codes on, submitting "totp:10" switches them
        // off.
        QCOMPARE(on.value("ok").toString(), QStringLiteral("Изключи"));
        // The chief switches another user's codes off without that user's password.
        result = submit("totp:10", {{"code", "whatever"}}, chief);
        QCOMPARE(result.value("message").toString(), QStringLiteral("Кодът от приложение е изключен."));
    }

    // The key of someone else's codes is never shown to a user without the
    // right to manage users, and no key is started for them.
    void appCodesOfOthersStayHidden()
    {
        const QVariantMap form = formFor(describing(accountant), "totp:11");
        QCOMPARE(form.value("ok").toString(), QStringLiteral("Затвори"));
        QVERIFY(form.value("fields").toList().isEmpty());
        QVERIFY(!form.value("subtitle").toString().isEmpty());
        // Describing the form must not write either: the auditor's secret is still NULL after the
        // accountant looked.
        QCOMPARE(db->scalar("SELECT totp_secret IS NULL FROM users WHERE id = 11").toInt(), 1);

        // The second half repeats the look with a key in place, so the empty field list is shown
        // to come from the missing right and not from a missing key.
        db->exec(QStringLiteral("UPDATE users SET totp_secret = 'JBFHX9CSUMMI2IFV' WHERE id = 11"));
        QVERIFY(!formFor(describing(accountant), "totp:11").value("fields").toList().size());
        QVERIFY(formFor(describing(chief), "totp:11").value("fields").toList().size() == 2);
        // An unknown id gives no form at all here, whereas "user:999" falls back to the form for a
        // new user.
        QVERIFY(formFor(describing(chief), "totp:999").isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TstAdminForms)
#include "tst_admin_forms.moc"

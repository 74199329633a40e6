/*
 * Tests the role-based access functions against an in-memory database. Two helper lists spell out
 * by hand what the accountant and auditor roles may do, and the tests compare them with what the
 * catalogue and the role lookups return. Tests that need people insert rows into users first and
 * then ask by login or full name whether a key is allowed. Having no active user at all changes
 * the answer, so what a test inserts before asking matters. The answer comes as a bool from can
 * and as a text from denied, where an empty text means allowed.
 */
#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSet>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// Built by combination: 8 modules times 4 operations give 32 keys, and the 6 single ones bring the
// list to 38, the figure rolesList expects for this role. Against the 45 of the catalogue it lacks
// bank.approve, fs.close, nom.manage, admin.company, admin.users, admin.settings and admin.backup.
QStringList accountantRights()
{
    QStringList keys;
    for (const char *module : {"ops", "sales", "buy", "bank", "vat", "fa", "inv", "hr"}) {
        for (const char *op : {"view", "enter", "delete", "post"})
            keys << QStringLiteral("%1.%2").arg(QLatin1String(module), QLatin1String(op));
    }
    keys << QStringLiteral("rep.view") << QStringLiteral("fs.view") << QStringLiteral("nom.view")
         << QStringLiteral("nom.partners") << QStringLiteral("admin.view") << QStringLiteral("admin.audit");
    return keys;
}

// One view key for each of the 12 modules plus admin.audit makes 13, the count rolesList expects.
// The order is just the one written here, so builtInRoles sorts both sides before comparing.
QStringList auditorRights()
{
    QStringList keys;
    for (const char *module : {"ops", "sales", "buy", "bank", "vat", "fa", "inv", "hr", "rep", "fs", "nom", "admin"})
        keys << QStringLiteral("%1.view").arg(QLatin1String(module));
    keys << QStringLiteral("admin.audit");
    return keys;
}

// Keeps the keys in the order the catalogue gives them. catalogueOrder and the chief accountant's
// case in builtInRoles compare positions, so sorting here would break them.
QStringList allKeys()
{
    QStringList keys;
    for (const access::Right &right : access::catalogue())
        keys << right.key;
    return keys;
}

} // namespace

class TestAccess : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // The role is bound as plain text, so a test can give a user a role that has no row in roles,
    // as refusalTexts does with cashier.
    void addUser(const QString &login, const QString &fullName, const QString &role, bool active = true) const
    {
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role, active) VALUES (?, ?, ?, ?)"),
                 {login, fullName, role, active ? 1 : 0});
    }

private Q_SLOTS:
    // Qt Test runs init and cleanup around each test function and around each of its data rows, so
    // users and roles added by one case are gone before the next. That lets builtInRoles insert
    // the login u once per row.
    void init() { db = Database::openInMemory(); }
    void cleanup() { db.reset(); }

    // Pins both the content and the order of the catalogue. The first 4 places belong to ops, so
    // index 5 is the second sales key, sales.enter, and the last 6 of the 45 keys begin at index
    // 39 with admin.view.
    void catalogueOrder()
    {
        const QList<access::Right> list = access::catalogue();
        QCOMPARE(list.size(), 45);
        const QStringList keys = allKeys();
        // A set drops duplicates, so a size that is still 45 proves that no key occurs twice.
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), 45);
        QCOMPARE(keys.mid(0, 4), (QStringList{"ops.view", "ops.enter", "ops.delete", "ops.post"}));
        const qsizetype bank = keys.indexOf(QStringLiteral("bank.view"));
        QCOMPARE(keys.mid(bank, 5), (QStringList{"bank.view", "bank.enter", "bank.delete", "bank.post", "bank.approve"}));
        const qsizetype fs = keys.indexOf(QStringLiteral("fs.view"));
        QCOMPARE(keys.mid(fs, 5), (QStringList{"fs.view", "fs.close", "nom.view", "nom.partners", "nom.manage"}));
        QCOMPARE(keys.mid(39),
                 (QStringList{"admin.view", "admin.audit", "admin.company", "admin.users", "admin.settings",
                              "admin.backup"}));
        QCOMPARE(list.at(5).moduleTitle, QStringLiteral("Продажби"));
        QCOMPARE(list.at(5).module, QStringLiteral("sales"));
        QCOMPARE(list.at(5).title, QStringLiteral("Въвеждане и редакция"));
        QVERIFY(access::isKnown(QStringLiteral("hr.post")));
        // Module and operation must occur together in the catalogue: rep has a view key but no
        // post key. The check after it shows that case matters too.
        QVERIFY(!access::isKnown(QStringLiteral("rep.post")));
        QVERIFY(!access::isKnown(QStringLiteral("Sales.post")));
    }

    // A title joins the module's title and the right's own title with a middle dot. A key outside
    // the catalogue comes back unchanged, which is why the refusal for sales.approve in
    // refusalTexts shows the bare key.
    void rightTitles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("document right") << "sales.post" << "Продажби · осчетоводяване и сторно";
        QTest::newRow("admin right") << "admin.users" << "Администрация · потребители, роли и права";
        QTest::newRow("own right") << "fs.close" << "Отчети · приключване и отключване на периоди и година";
        QTest::newRow("view") << "hr.view" << "ТРЗ · преглед";
        QTest::newRow("unknown") << "sales.approve" << "sales.approve";
        QTest::newRow("empty") << "" << "";
    }
    void rightTitles()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QCOMPARE(access::rightTitle(key), title);
    }

    // The kind decides first, and the type matters for payroll: ВЗ with payroll gives hr, ВЗ with
    // sell gives sales, and ХХ with payroll falls to ops. The kinds order and storno end in ops as
    // well.
    void modules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("module");
        QTest::newRow("invoice") << "ФА" << "sell" << "sales";
        QTest::newRow("purchase") << "ФП" << "buy" << "buy";
        QTest::newRow("protocol") << "ПР" << "vop" << "vat";
        QTest::newRow("cash") << "ПКО" << "cash" << "bank";
        QTest::newRow("bank") << "БИ" << "bank" << "bank";
        QTest::newRow("payroll") << "ВЗ" << "payroll" << "hr";
        QTest::newRow("stock receipt") << "СР" << "stock" << "inv";
        QTest::newRow("memorial order") << "МО" << "order" << "ops";
        QTest::newRow("kind wins") << "ВЗ" << "sell" << "sales";
        QTest::newRow("other payroll type") << "ХХ" << "payroll" << "ops";
        QTest::newRow("storno") << "СТ" << "storno" << "ops";
    }
    void modules()
    {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        QFETCH(QString, module);
        QCOMPARE(access::moduleOf(type, kind), module);
    }

    // While users holds no active row nothing is restricted: a name found nowhere passes for every
    // catalogue key and even for no.such. rightsOfUser still returns just the catalogue, without
    // the unknown key.
    void withoutUsersEverythingPasses()
    {
        const QStringList keys = allKeys() << QStringLiteral("no.such");
        for (const QString &key : keys) {
            QVERIFY(access::can(*db, QStringLiteral("Някой"), key));
            QCOMPARE(access::denied(*db, QStringLiteral("Някой"), key), QString());
        }
        QCOMPARE(access::rightsOfUser(*db, QStringLiteral("Някой")), allKeys());
        // An inactive user does not make the file restricted.
        addUser(QStringLiteral("old"), QStringLiteral("Стар"), QStringLiteral("auditor"), false);
        QVERIFY(access::can(*db, QStringLiteral("Някой"), QStringLiteral("admin.users")));
    }

    void builtInRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("rights");
        QTest::newRow("chief_accountant") << "chief_accountant" << allKeys();
        QTest::newRow("accountant") << "accountant" << accountantRights();
        QTest::newRow("auditor") << "auditor" << auditorRights();
    }
    // Looks at one role from several sides: rightsOf by role code, can by login, denied by full
    // name. The active user added here ends the unrestricted state, so keys outside the expected
    // list must now be refused.
    void builtInRoles()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, rights);
        addUser(QStringLiteral("u"), QStringLiteral("Потребител"), role);
        QStringList held = access::rightsOf(*db, role);
        // Must run before the sort below, which would hide the order in which rightsOf returned
        // the keys.
        if (role == QLatin1String("chief_accountant"))
            QCOMPARE(held, allKeys()); // in catalogue order
        held.sort();
        QStringList expected = rights;
        expected.sort();
        QCOMPARE(held, expected);
        QCOMPARE(access::rightsOfUser(*db, QStringLiteral("Потребител")).size(), rights.size());
        // Walking the whole catalogue tests refusals as well as grants: for the auditor 13 keys
        // must pass and the other 32 must fail.
        for (const QString &key : allKeys()) {
            QCOMPARE(access::can(*db, QStringLiteral("u"), key), rights.contains(key));
            QCOMPARE(access::denied(*db, QStringLiteral("Потребител"), key).isEmpty(), rights.contains(key));
        }
    }

    // A refusal is put together from the right's title and the role's name. When no role can be
    // found for the name, a different sentence is used that mentions no role.
    void refusalTexts()
    {
        addUser(QStringLiteral("ana"), QStringLiteral("Ана Одиторова"), QStringLiteral("auditor"));
        addUser(QStringLiteral("bob"), QStringLiteral("Боб"), QStringLiteral("accountant"));
        addUser(QStringLiteral("gone"), QStringLiteral("Бивш"), QStringLiteral("chief_accountant"), false);
        addUser(QStringLiteral("x"), QStringLiteral("Икс"), QStringLiteral("cashier"));
        QCOMPARE(access::denied(*db, QStringLiteral("ana"), QStringLiteral("sales.post")),
                 QStringLiteral("Нямате право за това действие: Продажби · осчетоводяване и сторно (роля Одитор)."));
        // An unknown key: the accountant is refused with the bare key.
        QCOMPARE(access::denied(*db, QStringLiteral("Боб"), QStringLiteral("sales.approve")),
                 QStringLiteral("Нямате право за това действие: sales.approve (роля Оперативен счетоводител)."));
        // An inactive user has no role.
        QVERIFY(!access::can(*db, QStringLiteral("gone"), QStringLiteral("ops.view")));
        // Three other users are still active here, so the file stays restricted and an inactive
        // login gets an empty role instead of the free pass seen in withoutUsersEverythingPasses.
        QCOMPARE(access::roleOf(*db, QStringLiteral("gone")), QString());
        QCOMPARE(access::denied(*db, QStringLiteral("Бивш"), QStringLiteral("ops.view")),
                 QStringLiteral("Няма влязъл потребител с права за това действие (Операции · преглед)."));
        QCOMPARE(access::rightsOfUser(*db, QStringLiteral("gone")), QStringList());
        // Nobody at all, and the empty user.
        QCOMPARE(access::denied(*db, QString(), QStringLiteral("admin.backup")),
                 QStringLiteral("Няма влязъл потребител с права за това действие "
                                "(Администрация · възстановяване от архив)."));
        // A role without its row in roles is named by its code.
        QCOMPARE(access::roleName(*db, QStringLiteral("cashier")), QStringLiteral("cashier"));
        // Having a role is not enough: cashier grants nothing, so even ops.view is refused, with
        // the sentence for a user whose role is known.
        QCOMPARE(access::denied(*db, QStringLiteral("x"), QStringLiteral("ops.view")),
                 QStringLiteral("Нямате право за това действие: Операции · преглед (роля cashier)."));
        // Names are compared exactly.
        QVERIFY(!access::can(*db, QStringLiteral("ANA"), QStringLiteral("ops.view")));
    }

    // The chief accountant passes even for a key outside the catalogue, where an accountant is
    // refused. System passes without any row in users and holds the full catalogue although active
    // users exist.
    void chiefAndSystem()
    {
        addUser(QStringLiteral("chief"), QStringLiteral("Главна"), QStringLiteral("chief_accountant"));
        addUser(QStringLiteral("ana"), QStringLiteral("Ана"), QStringLiteral("auditor"));
        QVERIFY(access::can(*db, QStringLiteral("chief"), QStringLiteral("no.such")));
        QVERIFY(access::can(*db, access::System, QStringLiteral("admin.backup")));
        QCOMPARE(access::System, QStringLiteral("Система"));
        // The size counts UTF-16 units, one for each Cyrillic letter; the same word in UTF-8 takes
        // 14 bytes.
        QCOMPARE(access::System.size(), 7);
        QCOMPARE(access::rightsOfUser(*db, access::System), allKeys());
        QCOMPARE(access::rightsOfUser(*db, QStringLiteral("Главна")), allKeys());
    }

    // Logins and full names are looked up together, so one text can match two active people. Here
    // ivan is an auditor by login and a chief accountant by full name. No role is chosen between
    // them, and even ops.view, which both roles hold, is refused.
    void nameOfTwoUsersGetsNoRights()
    {
        // The login of one person equals the full name of another.
        addUser(QStringLiteral("ivan"), QStringLiteral("Иван Петров"), QStringLiteral("auditor"));
        addUser(QStringLiteral("chief"), QStringLiteral("ivan"), QStringLiteral("chief_accountant"));
        QCOMPARE(access::roleOf(*db, QStringLiteral("ivan")), QString());
        QVERIFY(!access::can(*db, QStringLiteral("ivan"), QStringLiteral("ops.view")));
        QVERIFY(!access::can(*db, QStringLiteral("ivan"), QStringLiteral("admin.users")));
        QCOMPARE(access::rightsOfUser(*db, QStringLiteral("ivan")), QStringList());
        QCOMPARE(access::denied(*db, QStringLiteral("ivan"), QStringLiteral("admin.users")),
                 QStringLiteral("Нямате право за това действие: Администрация · потребители, роли и права. "
                                "Името „ivan“ отговаря на повече от един активен потребител, затова правата му "
                                "не могат да бъдат определени."));
        // The unambiguous names of both still work.
        QCOMPARE(access::roleOf(*db, QStringLiteral("Иван Петров")), QStringLiteral("auditor"));
        QVERIFY(access::can(*db, QStringLiteral("chief"), QStringLiteral("admin.users")));
        // Once the other person is inactive the name is unique again.
        db->exec(QStringLiteral("UPDATE users SET active = 0 WHERE login = 'chief'"));
        // One active match is left for ivan, so the auditor role applies again.
        QCOMPARE(access::roleOf(*db, QStringLiteral("ivan")), QStringLiteral("auditor"));
        QVERIFY(access::can(*db, QStringLiteral("ivan"), QStringLiteral("ops.view")));
        // A user whose login equals their own full name is one user.
        addUser(QStringLiteral("mira"), QStringLiteral("mira"), QStringLiteral("accountant"));
        // Both columns match, but in the same row: people are counted, not matching columns.
        QCOMPARE(access::roleOf(*db, QStringLiteral("mira")), QStringLiteral("accountant"));
    }

    // Built-in roles are expected first, then added ones. role_z goes in before role_a and is
    // expected before it, so the list is sorted neither by code nor by name.
    void rolesList()
    {
        addUser(QStringLiteral("a"), QStringLiteral("А"), QStringLiteral("accountant"));
        addUser(QStringLiteral("b"), QStringLiteral("Б"), QStringLiteral("accountant"));
        addUser(QStringLiteral("c"), QStringLiteral("В"), QStringLiteral("accountant"), false);
        db->exec(QStringLiteral("INSERT INTO roles (code, name, note) VALUES ('role_z', 'Z', 'бележка')"));
        db->exec(QStringLiteral("INSERT INTO roles (code, name) VALUES ('role_a', 'A')"));
        db->exec(QStringLiteral("INSERT INTO role_rights VALUES ('role_z', 'ops.view'), ('role_z', 'rep.view')"));
        const QList<access::RoleInfo> list = access::roles(*db);
        QCOMPARE(list.size(), 5);
        QStringList codes;
        for (const access::RoleInfo &info : list)
            codes << info.code;
        QCOMPARE(codes, (QStringList{"chief_accountant", "accountant", "auditor", "role_z", "role_a"}));
        QCOMPARE(list.at(0).rights, 45);
        QCOMPARE(list.at(0).name, QStringLiteral("Главен счетоводител"));
        QVERIFY(list.at(0).builtin);
        // Three accountants were added, but the inactive one is not counted.
        QCOMPARE(list.at(1).users, 2);
        QCOMPARE(list.at(1).rights, 38);
        QCOMPARE(list.at(2).rights, 13);
        // An added role has as many rights as it has rows in role_rights, here two.
        QCOMPARE(list.at(3).rights, 2);
        QCOMPARE(list.at(3).note, QStringLiteral("бележка"));
        QVERIFY(!list.at(3).builtin);
        QCOMPARE(access::roleNote(*db, QStringLiteral("auditor")), QStringLiteral("Само преглед и справки"));
        QCOMPARE(access::roleNote(*db, QStringLiteral("nobody")), QString());
        // An unknown role code yields an empty note and an empty list rather than an error.
        QCOMPARE(access::rightsOf(*db, QStringLiteral("nobody")), QStringList());
    }
};

} // namespace

// The .moc file included next holds the generated meta-object code. It is needed because the
// Q_OBJECT class is defined in a .cpp file, and it has to follow the class definition it refers
// to.
BRINMARK_TEST(TestAccess)
#include "tst_access.moc"

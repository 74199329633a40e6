#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestRoles : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    RoleService service(const QString &user = QStringLiteral("Главна")) const { return RoleService(*db, user); }
    int count(const QString &sql, const QVariantList &values = {}) const { return db->scalar(sql, values).toInt(); }
    int rightsOf(const QString &code) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM role_rights WHERE role_code = ?"), {code});
    }
    QString lastAudit() const
    {
        return db->scalar(QStringLiteral("SELECT action || ' | ' || user_name || ' | ' || entity || ' | ' || "
                                         "COALESCE(entity_id, '-') FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }
    int audits() const { return count(QStringLiteral("SELECT COUNT(*) FROM audit_log")); }
    QString custom() const
    {
        QString code;
        const IdResult r = service().create(QStringLiteral("Касиер"), QString(), QStringLiteral("auditor"), &code);
        if (!r.ok())
            qFatal("create failed: %s", qPrintable(r.error));
        return code;
    }

private Q_SLOTS:
    void init()
    {
        db = test::companyWithChief(QStringLiteral("bob"), QStringLiteral("Боб"), QStringLiteral("accountant"));
    }
    void cleanup() { db.reset(); }

    void create_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("copyFrom");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("rights");
        QTest::newRow("copy of auditor") << "  Касиер  " << "auditor" << "role_kasier" << "Касиер" << 13;
        QTest::newRow("copy of chief") << "Заместник главен" << "chief_accountant" << "role_zamestnik_glaven"
                                       << "Заместник главен" << 45;
        QTest::newRow("copy of accountant") << "Склад и   каса" << "accountant" << "role_sklad_i_kasa"
                                            << "Склад и каса" << 38;
        QTest::newRow("no copy") << "Празна" << "" << "role_prazna" << "Празна" << 0;
        QTest::newRow("copy of nothing") << "Никоя" << "no_such" << "role_nikoya" << "Никоя" << 0;
        QTest::newRow("only symbols") << "!!!" << "" << "role_firma" << "!!!" << 0;
    }
    void create()
    {
        QFETCH(QString, name);
        QFETCH(QString, copyFrom);
        QFETCH(QString, code);
        QFETCH(QString, stored);
        QFETCH(int, rights);
        QString newCode;
        const IdResult r = service().create(name, QStringLiteral("  за   касата "), copyFrom, &newCode);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.id, 0);
        QCOMPARE(newCode, code);
        QCOMPARE(access::roleName(*db, code), stored);
        QCOMPARE(access::roleNote(*db, code), QStringLiteral("за касата"));
        QCOMPARE(rightsOf(code), rights);
        QCOMPARE(count(QStringLiteral("SELECT builtin FROM roles WHERE code = ?"), {code}), 0);
        QCOMPARE(lastAudit(), QStringLiteral("Създадена роля %1 с %2 права | Главна | role | -").arg(stored).arg(rights));
        QCOMPARE(rightsOf(QStringLiteral("chief_accountant")), 0);
        if (copyFrom == QLatin1String("chief_accountant")) {
            QStringList keys;
            for (const access::Right &right : access::catalogue())
                keys << right.key;
            QStringList held = access::rightsOf(*db, code);
            held.sort();
            keys.sort();
            QCOMPARE(held, keys);
        }
    }

    void createRefusals()
    {
        custom();
        QCOMPARE(service().create(QStringLiteral("   "), QString(), QString()).error,
                 QStringLiteral("Въведете име на ролята."));
        QCOMPARE(service().create(QStringLiteral(" Касиер "), QString(), QString()).error,
                 QStringLiteral("Вече има роля „Касиер“."));
        QCOMPARE(service().create(QStringLiteral("Одитор"), QString(), QString()).error,
                 QStringLiteral("Вече има роля „Одитор“."));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM roles")), 4);
    }

    void equalSlugsGetCounters()
    {
        QStringList codes;
        for (const QString &name : {QStringLiteral("Касиер"), QStringLiteral("касиер!"), QStringLiteral("КАСИЕР")}) {
            QString code;
            QVERIFY(service().create(name, QString(), QString(), &code).ok());
            codes << code;
        }
        QCOMPARE(codes, (QStringList{"role_kasier", "role_kasier_2", "role_kasier_3"}));
    }

    void rename()
    {
        const QString code = custom();
        QCOMPARE(service().rename(code, QStringLiteral(" Главен   касиер "), QStringLiteral(" нова ")).error, QString());
        QCOMPARE(access::roleName(*db, code), QStringLiteral("Главен касиер"));
        QCOMPARE(access::roleNote(*db, code), QStringLiteral("нова"));
        QCOMPARE(lastAudit(), QStringLiteral("Преименувана роля Главен касиер | Главна | role | -"));
        // Keeping its own name is allowed; the code never changes.
        QVERIFY(service().rename(code, QStringLiteral("Главен касиер"), QString()).ok());
        QCOMPARE(access::roleNote(*db, code), QString());
        QCOMPARE(rightsOf(code), 13);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("error");
        const QString builtin = QStringLiteral("Вградените роли не се променят. Създайте своя роля като копие.");
        const QString none = QStringLiteral("Няма такава роля.");
        for (const char *role : {"chief_accountant", "accountant", "auditor"}) {
            QTest::addRow("rename %s", role) << "rename" << role << "Нова" << builtin;
            QTest::addRow("grant %s", role) << "grant" << role << "fs.close" << builtin;
            QTest::addRow("withdraw %s", role) << "withdraw" << role << "ops.view" << builtin;
            QTest::addRow("remove %s", role) << "remove" << role << "" << "Вградена роля не може да бъде изтрита.";
        }
        QTest::newRow("rename missing") << "rename" << "role_none" << "Нова" << none;
        QTest::newRow("grant missing") << "grant" << "role_none" << "ops.view" << none;
        QTest::newRow("remove missing") << "remove" << "role_none" << "" << none;
        QTest::newRow("rename empty") << "rename" << "custom" << "  " << "Въведете име на ролята.";
        QTest::newRow("rename to taken") << "rename" << "custom" << "Одитор" << "Вече има роля „Одитор“.";
        QTest::newRow("unknown right") << "grant" << "custom" << "sales.approve" << "Непознато право sales.approve.";
        QTest::newRow("unknown withdraw") << "withdraw" << "custom" << " ops.view" << "Непознато право  ops.view.";
        QTest::newRow("remove held by active") << "remove" << "held" << ""
                                               << "Ролята е дадена на потребители. Сменете им ролята и опитайте отново.";
        QTest::newRow("remove held by inactive") << "remove" << "inactive" << ""
                                                 << "Ролята е дадена на потребители. Сменете им ролята и опитайте отново.";
    }
    void refusals()
    {
        QFETCH(QString, op);
        QFETCH(QString, code);
        QFETCH(QString, arg);
        QFETCH(QString, error);
        if (code == QLatin1String("custom") || code == QLatin1String("held") || code == QLatin1String("inactive")) {
            const QString real = custom();
            if (code != QLatin1String("custom"))
                db->exec(QStringLiteral("INSERT INTO users (login, full_name, role, active) VALUES ('x', 'Х', ?, ?)"),
                         {real, code == QLatin1String("held") ? 1 : 0});
            code = real;
        }
        const int before = audits();
        const QString roles = db->scalar(QStringLiteral("SELECT group_concat(code || name || note, ';') FROM roles")).toString();
        const QString rights =
            db->scalar(QStringLiteral("SELECT group_concat(role_code || right_key, ';') FROM role_rights")).toString();
        IdResult r;
        if (op == QLatin1String("rename"))
            r = service().rename(code, arg, QStringLiteral("бележка"));
        else if (op == QLatin1String("grant"))
            r = service().setRight(code, arg, true);
        else if (op == QLatin1String("withdraw"))
            r = service().setRight(code, arg, false);
        else
            r = service().remove(code);
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, 0);
        QCOMPARE(audits(), before);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(code || name || note, ';') FROM roles")).toString(), roles);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(role_code || right_key, ';') FROM role_rights")).toString(),
                 rights);
    }

    void grantAndWithdraw()
    {
        const QString code = custom();
        QVERIFY(service().setRight(code, QStringLiteral("sales.post"), true).ok());
        QCOMPARE(lastAudit(), QStringLiteral("Роля Касиер: дадено право „Продажби · осчетоводяване и сторно“ | Главна | role | -"));
        QCOMPARE(rightsOf(code), 14);
        // A second grant changes nothing and is still recorded.
        QVERIFY(service().setRight(code, QStringLiteral("sales.post"), true).ok());
        QCOMPARE(rightsOf(code), 14);
        QVERIFY(service().setRight(code, QStringLiteral("ops.view"), false).ok());
        QCOMPARE(lastAudit(), QStringLiteral("Роля Касиер: отнето право „Операции · преглед“ | Главна | role | -"));
        QVERIFY(service().setRight(code, QStringLiteral("ops.view"), false).ok());
        QCOMPARE(rightsOf(code), 13);
        QVERIFY(!access::rightsOf(*db, code).contains(QStringLiteral("ops.view")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'Роля Касиер:%'")), 4);
        // The change counts at the very next check of a user of that role.
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('k', 'Касиерка', ?)"), {code});
        QVERIFY(access::can(*db, QStringLiteral("k"), QStringLiteral("sales.post")));
        QVERIFY(service().setRight(code, QStringLiteral("sales.post"), false).ok());
        QVERIFY(!access::can(*db, QStringLiteral("k"), QStringLiteral("sales.post")));
    }

    void removeTakesItsRights()
    {
        const QString code = custom();
        QCOMPARE(service().remove(code).error, QString());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM roles WHERE code = ?"), {code}), 0);
        QCOMPARE(rightsOf(code), 0);
        QCOMPARE(lastAudit(), QStringLiteral("Изтрита роля Касиер | Главна | role | -"));
    }

    void withoutAdminUsers()
    {
        const QString code = custom();
        const QString refusal = QStringLiteral("Нямате право за това действие: Администрация · потребители, роли и права "
                                               "(роля Оперативен счетоводител).");
        const RoleService bob = service(QStringLiteral("Боб"));
        const int before = audits();
        QCOMPARE(bob.create(QStringLiteral("Нова"), QString(), QString()).error, refusal);
        QCOMPARE(bob.rename(code, QStringLiteral("Нова"), QString()).error, refusal);
        QCOMPARE(bob.setRight(code, QStringLiteral("ops.view"), false).error, refusal);
        QCOMPARE(bob.remove(code).error, refusal);
        // Refused before anything else is looked at.
        QCOMPARE(bob.remove(QStringLiteral("role_none")).error, refusal);
        QCOMPARE(audits(), before);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM roles")), 4);
        QCOMPARE(rightsOf(code), 13);
    }

    void failedStatementKeepsNothing()
    {
        db->exec(QStringLiteral("CREATE TRIGGER no_admin BEFORE INSERT ON role_rights WHEN NEW.right_key = 'admin.audit' "
                                "BEGIN SELECT RAISE(ABORT, 'Отказано от базата.'); END"));
        const int before = audits();
        QString code = QStringLiteral("unchanged");
        const IdResult r = service().create(QStringLiteral("Касиер"), QString(), QStringLiteral("auditor"), &code);
        QCOMPARE(r.error, QStringLiteral("Отказано от базата."));
        QCOMPARE(code, QStringLiteral("unchanged"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM roles")), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM role_rights WHERE role_code LIKE 'role_%'")), 0);
        QCOMPARE(audits(), before);
        QCOMPARE(db->depth, 0);
    }
};

} // namespace

BRINMARK_TEST(TestRoles)
#include "tst_roles.moc"

#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"
#include "data/DerivedObjects.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

QString heldSql(const Database &db, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}).toString();
}

qint64 keptBalance(const Database &db, const QString &partner, const QString &account)
{
    return db
        .scalar(QStringLiteral("SELECT b.balance_cents FROM partner_balances b JOIN partners p ON p.id = b.partner_id "
                               "WHERE p.name = ? AND b.account_code = ?"),
                {partner, account})
        .toLongLong();
}

// The views and triggers that keep the open amounts are made from one
// definition each, whatever the file held under their names.
class TestDerivedObjects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aNewCompanyHoldsTheDefinitions()
    {
        auto db = Database::openInMemory();
        QVERIFY(derived::find(QStringLiteral("partner_balances_posting")));
        QCOMPARE(derived::find(QStringLiteral("item_refreshes"))->type, QStringLiteral("view"));
        QCOMPARE(derived::find(QStringLiteral("item_refreshes_work"))->area, QStringLiteral("ledger"));
        QCOMPARE(derived::stale(*db), QStringList());
        for (const derived::DerivedObject &o : derived::objects())
            QCOMPARE(heldSql(*db, o.name), o.sql);
    }

    void whatAnotherToolChangedIsMadeAgain_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QStringList>("stale");
        QTest::newRow("trigger dropped") << QStringList{QStringLiteral("DROP TRIGGER partner_balances_posting")}
                                         << QStringList{QStringLiteral("partner_balances_posting")};
        QTest::newRow("trigger of another text")
            << QStringList{QStringLiteral("DROP TRIGGER partner_balances_posting"),
                           QStringLiteral("CREATE TRIGGER partner_balances_posting AFTER UPDATE OF status ON documents "
                                          "BEGIN SELECT 1; END")}
            << QStringList{QStringLiteral("partner_balances_posting")};
        // The person a new contract is with is given by a trigger of ours too.
        QTest::newRow("person trigger dropped") << QStringList{QStringLiteral("DROP TRIGGER employees_person_insert")}
                                                << QStringList{QStringLiteral("employees_person_insert")};
        // The view takes its own trigger with it.
        QTest::newRow("view dropped") << QStringList{QStringLiteral("DROP VIEW item_refreshes")}
                                      << QStringList{QStringLiteral("item_refreshes"), QStringLiteral("item_refreshes_work")};
    }
    void whatAnotherToolChangedIsMadeAgain()
    {
        QFETCH(QStringList, change);
        QFETCH(QStringList, stale);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        {
            auto db = Database::open(path);
            for (const QString &sql : std::as_const(change))
                db->exec(sql);
            QCOMPARE(derived::stale(*db), stale);
            derived::recreate(*db, stale.first());
            QCOMPARE(derived::stale(*db), QStringList());
            for (const QString &sql : std::as_const(change))
                db->exec(sql);
        }
        // The next open makes them again before anything writes, and the
        // schema is the program's own.
        auto db = Database::open(path);
        QCOMPARE(derived::stale(*db), QStringList());
        QVERIFY(files::trustOwnSchema(*db));
        test::seedChart(*db);
        test::loadLedger(*db, QStringLiteral("2026-03-05 МО 411/702 1200,00 Клиент ООД\n"
                                             "2026-03-09 МО 503/411 700,00 Клиент ООД\n"));
        QCOMPARE(keptBalance(*db, QStringLiteral("Клиент ООД"), QStringLiteral("411")), 50000);
    }

    void aNameOfTheProgramsUnderAnotherKindIsNotDropped()
    {
        auto db = Database::openInMemory();
        db->exec(QStringLiteral("DROP TRIGGER partner_balances_posting"));
        db->exec(QStringLiteral("CREATE TABLE partner_balances_posting (note TEXT)"));
        db->exec(QStringLiteral("INSERT INTO partner_balances_posting VALUES ('kept')"));
        QVERIFY_THROWS_EXCEPTION(DbError, derived::recreate(*db, QStringLiteral("partner_balances_posting")));
        QCOMPARE(db->scalar(QStringLiteral("SELECT note FROM partner_balances_posting")).toString(), QStringLiteral("kept"));
    }
};

} // namespace

BRINMARK_TEST(TestDerivedObjects)
#include "tst_derived_objects.moc"

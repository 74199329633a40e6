#include "BrinmarkTest.h"
#include "data/Database.h"

#include <QRegularExpression>
#include <QTest>

namespace {

using namespace tolmo;

class TestTransaction : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    int rows() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(); }
    void insert(int v) const { db->exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {v}); }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        db->exec(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    }
    void cleanup() { db.reset(); }

    void nestedLevelsAndDepth()
    {
        {
            Transaction a(*db);
            Transaction b(*db);
            Transaction c(*db);
            QCOMPARE(a.nestingLevel(), 1);
            QCOMPARE(b.nestingLevel(), 2);
            QCOMPARE(c.nestingLevel(), 3);
            QCOMPARE(db->depth, 3);
            insert(1);
            c.commit();
            QCOMPARE(db->depth, 2);
            b.commit();
            a.commit();
        }
        QCOMPARE(db->depth, 0);
        QCOMPARE(rows(), 1);
    }

    void innerRollbackKeepsOuterWork()
    {
        {
            Transaction outer(*db);
            insert(1);
            try {
                Transaction inner(*db);
                insert(2);
                throw DbError(QStringLiteral("inner failed"));
            } catch (const DbError &) {
            }
            insert(3);
            outer.commit();
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(v) FROM t")).toString(), QStringLiteral("1,3"));
    }

    void outerRollbackUndoesCommittedInner()
    {
        {
            Transaction outer(*db);
            insert(1);
            {
                Transaction inner(*db);
                insert(2);
                inner.commit();
            }
        }
        QCOMPARE(rows(), 0);
        QCOMPARE(db->depth, 0);
    }

    // Work that an inner transaction failed to undo must not be committed
    // with the outer one as if it had been undone.
    void failedInnerUndoRefusesTheOuterCommit()
    {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Rollback to savepoint sp2 failed: ")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Release of savepoint sp2 failed: ")));
        {
            Transaction outer(*db);
            insert(1);
            try {
                Transaction inner(*db);
                insert(2);
                // Something released the savepoint behind the transaction's
                // back: its undo can no longer reach the row above.
                db->exec(QStringLiteral("RELEASE sp2"));
                throw DbError(QStringLiteral("inner failed"));
            } catch (const DbError &) {
            }
            QVERIFY(db->undoFailed);
            insert(3);
            try {
                outer.commit();
                QFAIL("the outer transaction committed the inner work");
            } catch (const DbError &e) {
                QCOMPARE(e.message, QStringLiteral("Част от действието не можа да бъде отменена. Нищо от действието "
                                                   "не е записано."));
            }
        }
        QCOMPARE(rows(), 0);
        QCOMPARE(db->depth, 0);
        QVERIFY(!db->undoFailed);

        // The next transaction of the file works as before.
        {
            Transaction next(*db);
            insert(4);
            next.commit();
        }
        QCOMPARE(rows(), 1);
    }

    void failedOuterRollbackIsLogged()
    {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Rollback of a transaction failed: ")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The second rollback failed too: ")));
        {
            Transaction outer(*db);
            insert(1);
            // Ended behind the transaction's back: its own rollback fails.
            db->exec(QStringLiteral("COMMIT"));
        }
        QCOMPARE(db->depth, 0);
    }

    void siblingsAreBothOutermost()
    {
        {
            Transaction first(*db);
            QCOMPARE(first.nestingLevel(), 1);
            first.commit();
        }
        Transaction second(*db);
        QCOMPARE(second.nestingLevel(), 1);
    }

    void triggerTextReachesCatcher()
    {
        db->exec(QStringLiteral("INSERT INTO audit_log (user_name, action) VALUES ('x', 'y')"));
        for (const QString &sql : {QStringLiteral("UPDATE audit_log SET details = '{}'"),
                                   QStringLiteral("DELETE FROM audit_log")}) {
            try {
                db->exec(sql);
                QFAIL("the audit log changed");
            } catch (const DbError &e) {
                QCOMPARE(e.message, QStringLiteral("Одитната следа не може да бъде променяна."));
                QCOMPARE(QString::fromUtf8(e.what()), e.message);
            }
        }
    }

    void scalarWithoutRow()
    {
        const QVariant v = db->scalar(QStringLiteral("SELECT v FROM t WHERE v = ?"), {42});
        QVERIFY(v.isNull());
        QCOMPARE(v.toLongLong(), 0);
        QCOMPARE(v.toString(), QString());
    }

    void badStatementThrowsDriverText()
    {
        try {
            db->exec(QStringLiteral("SELECT * FROM missing_table"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.message, QStringLiteral("no such table: missing_table"));
        }
    }
};

} // namespace

BRINMARK_TEST(TestTransaction)
#include "tst_transaction.moc"

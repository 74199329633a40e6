// Rows gathered in memory reach the table as they were added: in order,
// integers as integers, texts byte for byte, nulls as NULL, constants of
// the row as written; a refused row throws SQLite's message and leaves
// nothing of its block behind in the gatherer.
#include "BrinmarkTest.h"
#include "data/BoundRows.h"
#include "data/Database.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;

class TestBoundRows : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Each row as "type:value" cells, the second one's bytes in hex.
    QStringList stored() const
    {
        QStringList out;
        QSqlQuery q = db->exec(QStringLiteral("SELECT typeof(a) || ':' || quote(a), typeof(b) || ':' || hex(b), "
                                              "typeof(c) || ':' || quote(c), kind FROM t ORDER BY rowid"));
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}
                       .join(QLatin1Char(' '));
        return out;
    }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        db->exec(QStringLiteral("CREATE TABLE t (a, b TEXT, c INTEGER CHECK (c IS NULL OR c < 100), kind TEXT)"));
    }
    void cleanup() { db.reset(); }

    void rowsAsAdded()
    {
        BoundRows rows(QStringLiteral("INSERT INTO t (a, b, kind, c)"), QStringLiteral("(?, ?, 'draft', ?)"));
        for (int block = 0; block < 2; ++block) {
            rows.startRow();
            rows.add(qint64(-9007199254740993LL));
            rows.add(QStringLiteral("602"));
            rows.add(qint64(block));
            rows.startRow();
            rows.add(QStringLiteral("Наем „Изток“"));
            rows.add(QString(QChar(0)) + QStringLiteral("x"));
            rows.addNull();
            rows.startRow();
            rows.add(QStringLiteral(""));
            rows.add(QString());
            rows.add(qint64(99));
            QCOMPARE(rows.rows(), 3);
            rows.write(*db);
            QCOMPARE(rows.rows(), 0);
        }
        const QStringList expected{
            QStringLiteral("integer:-9007199254740993 text:363032 integer:0 draft"),
            QStringLiteral("text:'Наем „Изток“' text:0078 null:NULL draft"),
            QStringLiteral("text:'' null: integer:99 draft"),
        };
        const QStringList all = stored();
        QCOMPARE(all.size(), 6);
        QCOMPARE(all.mid(0, 3), expected);
        QCOMPARE(all.at(3), QStringLiteral("integer:-9007199254740993 text:363032 integer:1 draft"));
        QCOMPARE(all.mid(4), expected.mid(1));
        // Nothing to write runs nothing.
        rows.write(*db);
        QCOMPARE(stored().size(), 6);
    }

    void refusedRowThrows()
    {
        BoundRows rows(QStringLiteral("INSERT INTO t (a, b, c, kind)"), QStringLiteral("(?, ?, ?, 'x')"));
        for (const qint64 c : {qint64(1), qint64(100)}) {
            rows.startRow();
            rows.add(c);
            rows.add(QStringLiteral("b"));
            rows.add(c);
        }
        {
            Transaction tx(*db);
            try {
                rows.write(*db);
                QFAIL("the row over 100 was written");
            } catch (const DbError &e) {
                QVERIFY2(e.message.contains(QStringLiteral("CHECK constraint failed")), qPrintable(e.message));
            }
        }
        QCOMPARE(rows.rows(), 0);
        QCOMPARE(stored(), QStringList());
        // The kept statement runs again afterwards.
        rows.startRow();
        rows.add(qint64(7));
        rows.add(QStringLiteral("b"));
        rows.add(qint64(7));
        rows.write(*db);
        QCOMPARE(stored(), QStringList{QStringLiteral("integer:7 text:62 integer:7 x")});
    }

    // Gatherers share the connection's reader: one that fails to prepare
    // leaves the others' kept statements working.
    void gatherersShareTheConnection()
    {
        db->exec(QStringLiteral("CREATE TABLE u (v INTEGER)"));
        BoundRows first(QStringLiteral("INSERT INTO t (a, kind)"), QStringLiteral("(?, 'f')"));
        BoundRows second(QStringLiteral("INSERT INTO u (v)"), QStringLiteral("(?)"));
        BoundRows missing(QStringLiteral("INSERT INTO nowhere (v)"), QStringLiteral("(?)"));
        for (int round = 1; round <= 2; ++round) {
            first.startRow();
            first.add(qint64(round));
            first.write(*db);
            missing.startRow();
            missing.add(qint64(round));
            QVERIFY_THROWS_EXCEPTION(DbError, missing.write(*db));
            second.startRow();
            second.add(qint64(10 * round));
            second.write(*db);
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(a) FROM t")).toString(), QStringLiteral("1,2"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(v) FROM u")).toString(), QStringLiteral("10,20"));
    }
};

} // namespace

BRINMARK_TEST(TestBoundRows)
#include "tst_bound_rows.moc"

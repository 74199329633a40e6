#include "data/Database.h"

#include <QTest>

using namespace tolmo;

// The shape of the schema that later areas rely on: seeds and guards that
// are easy to lose when a migration is edited.
class TestSchema : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

private Q_SLOTS:
    void initTestCase() { db = Database::openInMemory(); }
    void cleanupTestCase() { db.reset(); }

    void integrity()
    {
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY(!db->exec(QStringLiteral("PRAGMA foreign_key_check")).next());
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"

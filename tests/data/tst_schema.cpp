#include "BrinmarkTest.h"
#include "data/AuditCapture.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

// The shape of the schema that later areas rely on.
class TestSchema : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    int count(const QString &sql) const { return db->scalar(sql).toInt(); }

private Q_SLOTS:
    void initTestCase() { db = Database::openInMemory(); }
    void cleanupTestCase() { db.reset(); }

    void everyMigrationIsAResource()
    {
        const QStringList resources = Database::migrationResources();
        // Every script the build ships is a migration, in its order.
        QCOMPARE(resources.size(), QDir(QStringLiteral(":/sql")).entryList({QStringLiteral("*.sql")}, QDir::Files).size());
        QVERIFY(resources.size() >= 62);
        for (int n = 1; n <= resources.size(); ++n) {
            QVERIFY2(resources.at(n - 1).startsWith(QStringLiteral(":/sql/%1_").arg(n, 3, 10, QLatin1Char('0'))),
                     qPrintable(resources.at(n - 1)));
            QVERIFY2(QFile::exists(resources.at(n - 1)), qPrintable(resources.at(n - 1)));
        }
    }

    void everyAuditedTableExistsAndIsCaptured()
    {
        for (const QString &table : audit::capturedTables()) {
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                {table})
                         .toInt(),
                     1);
            QVERIFY2(db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                                {QStringLiteral("audit_cap_%1_u").arg(table)})
                             .toInt()
                         == 1,
                     qPrintable(table));
        }
    }

    void seedsThatEveryCompanyStartsWith()
    {
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM roles")), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM doc_types WHERE code IN "
                                      "('ФА','ФП','ПР','БИ','ПКО','РКО','МО','ВЗ','СР','СТ','КИ','ДИ')")),
                 12);
        // Credit and debit notes number in the invoices' series; no row of their own.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM doc_series WHERE type_code IN ('КИ', 'ДИ', 'ФП', 'СТ')")), 0);
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM vat_deals")) >= 9);
        QCOMPARE(db->scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'check_duplicates'")).toString(),
                 QStringLiteral("1"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key = 'two_factor'")), 0);
    }

    // The build stores the schema every company file is checked against; it
    // is exactly what the migrations and the capture make now.
    void storedSchemaIsTheMigrations()
    {
        QFile stored(QStringLiteral(":/schema/objects"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), files::schemaObjectsImage(*db));
    }

    void schemaCheckOfAFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("problem");
        QTest::newRow("ours") << "" << "";
        // The capture, rebuilt for the file's own columns, gives the column away.
        QTest::newRow("one column more") << "ALTER TABLE partners ADD COLUMN fax TEXT"
                                         << "променен е тригер audit_cap_partners_d";
        QTest::newRow("guard dropped") << "DROP TRIGGER documents_no_delete_posted"
                                       << "липсва тригер documents_no_delete_posted";
        QTest::newRow("view of its own") << "CREATE VIEW zz_view AS SELECT 1" << "чужд изглед zz_view";
    }
    void schemaCheckOfAFile()
    {
        QFETCH(QString, change);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        auto file = Database::open(dir.filePath(QStringLiteral("acme.bmk")));
        if (!change.isEmpty())
            file->exec(change);
        audit::ensureCapture(*file);
        QCOMPARE(files::schemaProblem(*file, true), problem);
    }

    void fileCheckedBySqlite3()
    {
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty())
            QSKIP("sqlite3 is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        Database::open(path);
        QProcess process;
        process.start(sqlite3, {path, QStringLiteral("PRAGMA integrity_check; PRAGMA foreign_key_check; "
                                                     "PRAGMA user_version; PRAGMA journal_mode;")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("ok\n%1\nwal\n").arg(Database::latestSchemaVersion()));
    }
};

} // namespace

BRINMARK_TEST(TestSchema)
#include "tst_schema.moc"

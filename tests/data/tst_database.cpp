#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/Database.h"
#include "data/DerivedObjects.h"
#include "data/KeptStatements.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

class TestDatabase : public QObject {
    Q_OBJECT

private:
    static QStringList backups(const QString &folder)
    {
        return QDir(folder + QStringLiteral("/backups")).entryList(QDir::Files, QDir::Name);
    }

    // What a company file holds and how its connection reads it: every
    // schema object, every row of every table, and the settings that live
    // in the file's header or on the connection.
    static QStringList fileContents(const Database &db)
    {
        QStringList out;
        for (const char *pragma : {"user_version", "page_size", "auto_vacuum", "encoding", "journal_mode",
                                   "synchronous", "foreign_keys", "trusted_schema"})
            out << QStringLiteral("PRAGMA %1 = %2").arg(QLatin1String(pragma), db.scalar(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma))).toString());
        // Each file's mark is its own; what matters is that it has one.
        out << QStringLiteral("marked: %1").arg(db.scalar(QStringLiteral("PRAGMA application_id")).toLongLong() != 0);
        out << QStringLiteral("capture active: %1").arg(db.captureActive);
        QStringList tables;
        QSqlQuery objects = db.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
        while (objects.next()) {
            out << QStringLiteral("%1 %2 on %3: %4").arg(objects.value(0).toString(), objects.value(1).toString(),
                                                         objects.value(2).toString(), objects.value(3).toString());
            if (objects.value(0).toString() == QLatin1String("table"))
                tables << objects.value(1).toString();
        }
        for (const QString &table : std::as_const(tables)) {
            QStringList rows;
            QSqlQuery query = db.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
            while (query.next()) {
                QStringList cells;
                for (int i = 0; i < query.record().count(); ++i)
                    cells << query.record().fieldName(i) + QLatin1Char('=') + query.value(i).toString();
                rows << table + QStringLiteral(": ") + cells.join(QLatin1Char('|'));
            }
            rows.sort();
            out << rows;
        }
        return out;
    }

private Q_SLOTS:
    void newFileInMissingFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a/b/acme.bmk"));
        auto db = Database::open(path);
        QCOMPARE(Database::latestSchemaVersion(), 125);
        QCOMPARE(db->schemaVersion(), Database::latestSchemaVersion());
        QCOMPARE(db->backupPath, QString());
        QCOMPARE(db->upgradedFrom, 0);
        QVERIFY(db->captureActive);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY(!db->exec(QStringLiteral("PRAGMA foreign_key_check")).next());
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
        QVERIFY(!QDir(dir.filePath(QStringLiteral("a/b/backups"))).exists());
    }

    // A disk that fills up during a save is said in words with the folder
    // that is full, and the save leaves nothing behind.
    void fullDiskIsSaidWithItsFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("full.bmk"));
        auto db = Database::open(path);
        const int pages = db->scalar(QStringLiteral("PRAGMA page_count")).toInt();
        // The file may grow by two pages, as if the disk had no more room.
        db->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
        const int before = db->scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt();
        try {
            Transaction tx(*db);
            db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('big', ?)"), {QString(200000, QLatin1Char('x'))});
            tx.commit();
            QFAIL("the save went through");
        } catch (const DbError &e) {
            QCOMPARE(e.code, 13);
            QCOMPARE(e.message, QStringLiteral("Дискът с папката %1 е пълен. Нищо не е записано наполовина: освободете "
                                               "място на диска и опитайте отново.")
                                    .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), before);
    }

    // What SQLite says of a write that breaks a rule of the tables, or of a
    // file that no longer takes writes, reaches the user in Bulgarian, and
    // nothing of the save stays.
    void refusedWritesAreSaidInWords_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("a value twice") << "INSERT INTO settings (key, value) VALUES ('backup_interval_hours', '1'), "
                                          "('backup_interval_hours', '2')"
                                       << "Записът се повтаря: такъв вече има (settings.key). Нищо не е записано.";
        QTest::newRow("a value missing") << "INSERT INTO partners (name) VALUES (NULL)"
                                         << "Липсва задължителна стойност (partners.name). Нищо не е записано.";
        QTest::newRow("a value out of range")
            << "INSERT INTO company (id, name, accounting_basis) VALUES (1, 'А', 'МСФО')"
            << "Стойност е извън допустимото (accounting_basis IN ('НСС', 'МСС')). Нищо не е записано.";
        QTest::newRow("a record that is not there")
            << "INSERT INTO stock_items (code, name, account_code) VALUES ('С1', 'Стол', '999999')"
            << "Записът сочи към запис, който го няма, или към него сочат други записи. Нищо не е записано.";
        QTest::newRow("a file that takes no writes")
            << "PRAGMA query_only = ON\nINSERT INTO partners (name) VALUES ('Нов')"
            << "Файлът „rules.bmk“ е само за четене: нищо не е записано. Проверете правата върху файла и папката му.";
    }
    void refusedWritesAreSaidInWords()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("rules.bmk")));
        const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM settings) || '/' || (SELECT COUNT(*) FROM "
                                              "partners) || '/' || (SELECT COUNT(*) FROM company)");
        const QString before = db->scalar(counts).toString();
        QString said;
        try {
            const QStringList statements = sql.split(QLatin1Char('\n'));
            for (const QString &statement : statements.first(statements.size() - 1))
                db->exec(statement);
            Transaction tx(*db);
            db->exec(statements.last());
            tx.commit();
        } catch (const DbError &e) {
            said = e.message;
        }
        QCOMPARE(said, message);
        db->exec(QStringLiteral("PRAGMA query_only = OFF"));
        QCOMPARE(db->scalar(counts).toString(), before);
    }

    // A new file starts as a copy of the finished schema instead of taking
    // the migrations one by one; it must hold exactly what they would have
    // built, down to the rows they write and the audit capture.
    void newFileHoldsWhatTheMigrationsBuild()
    {
        QTemporaryDir dir;
        const QString migrated = dir.filePath(QStringLiteral("migrated.bmk"));
        test::buildFileAtVersion(migrated, 1);
        auto byMigrations = Database::open(migrated);
        QCOMPARE(byMigrations->upgradedFrom, 1);
        for (const QString &name : {QStringLiteral("first.bmk"), QStringLiteral("second.bmk")}) {
            auto fresh = Database::open(dir.filePath(name));
            QCOMPARE(fresh->upgradedFrom, 0);
            QCOMPARE(fresh->schemaVersion(), Database::latestSchemaVersion());
            const QStringList expected = fileContents(*byMigrations);
            const QStringList actual = fileContents(*fresh);
            for (qsizetype i = 0; i < qMin(expected.size(), actual.size()); ++i)
                QCOMPARE(actual.at(i), expected.at(i));
            QCOMPARE(actual.size(), expected.size());
            QCOMPARE(fresh->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            QCOMPARE(test::fileMode(dir.filePath(name)), 0600);
        }
        // Two files made alike still carry marks of their own, by which a
        // journal or log beside one is told from the other's.
        QVERIFY(Database::open(dir.filePath(QStringLiteral("first.bmk")))->scalar(QStringLiteral("PRAGMA application_id"))
                != Database::open(dir.filePath(QStringLiteral("second.bmk")))->scalar(QStringLiteral("PRAGMA application_id")));
    }

    void reopenChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        QString signature;
        { signature = Database::open(path)->scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'audit.capture'")).toString(); }
        QCOMPARE(signature.size(), 64);
        auto db = Database::open(path);
        QCOMPARE(db->backupPath, QString());
        QCOMPARE(db->upgradedFrom, 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'audit.capture'")).toString(),
                 signature);
        QVERIFY(!QDir(dir.filePath(QStringLiteral("backups"))).exists());
    }

    void upgradeCopiesFirst_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("first") << 1;
        QTest::newRow("middle") << 12;
        QTest::newRow("last but one") << 37;
        // From here on the views and triggers that keep figures are made by
        // their current definitions before the migrations run, and a later
        // migration may still make one of them under its shipped text.
        QTest::newRow("kept definitions") << derived::keptFromVersion;
        QTest::newRow("before the persons") << 101;
        QTest::newRow("the persons made") << 104;
    }
    void upgradeCopiesFirst()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        test::buildFileAtVersion(path, version);

        auto db = Database::open(path);
        QCOMPARE(db->schemaVersion(), Database::latestSchemaVersion());
        QCOMPARE(db->upgradedFrom, version);
        const QStringList copies = backups(dir.path());
        QCOMPARE(copies.size(), 1);
        const QRegularExpression name(QStringLiteral("^acme-schema%1-\\d{8}-\\d{6}\\.bmk$").arg(version));
        QVERIFY2(name.match(copies.first()).hasMatch(), qPrintable(copies.first()));
        QCOMPARE(QFileInfo(db->backupPath).fileName(), copies.first());
        QCOMPARE(Database::openReadOnly(db->backupPath)->schemaVersion(), version);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY(!db->exec(QStringLiteral("PRAGMA foreign_key_check")).next());
    }

    // A company file holds what the migrations of its version made, and its
    // open is checked against them: a migration changed after it shipped
    // makes every file it made look foreign. A change goes into a new
    // migration; when one ships, its count and the digest move on.
    void shippedMigrationsKeepTheirText()
    {
        constexpr int shipped = 116;
        QCryptographicHash digest(QCryptographicHash::Sha256);
        const QStringList &resources = Database::migrationResources();
        QVERIFY(resources.size() >= shipped);
        for (int n = 0; n < shipped; ++n) {
            QFile file(resources.at(n));
            QVERIFY(file.open(QIODevice::ReadOnly));
            digest.addData(file.readAll());
        }
        QVERIFY2(digest.result().toHex()
                     == QByteArrayLiteral("74a7dba99929b0565d66ffa15e047f642e723e3881a63d62ae91dca339c16646"),
                 "a migration that has shipped was changed: make the change in a new migration");
    }

    void newerFileRefusedUntouched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("future.bmk"));
        test::buildFileAtVersion(path, 2);
        {
            Database raw(QStringLiteral("raw-future"), path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(Database::latestSchemaVersion() + 1));
        }
        const QByteArray before = test::fileDigest(path);
        const QString expected = QStringLiteral("Файлът е създаден с по-нова версия на програмата (схема %1).").arg(Database::latestSchemaVersion() + 1);
        for (bool readOnly : {false, true}) {
            try {
                if (readOnly)
                    Database::openReadOnly(path);
                else
                    Database::open(path);
                QFAIL("a newer file was opened");
            } catch (const DbError &e) {
                QCOMPARE(e.message, expected);
            }
        }
        QCOMPARE(test::fileDigest(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QDir(dir.filePath(QStringLiteral("backups"))).exists());
    }

    void foreignDatabaseRefusedUntouched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("other.db"));
        {
            Database raw(QStringLiteral("raw-foreign"), path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            raw.exec(QStringLiteral("CREATE TABLE notes (body TEXT)"));
        }
        const QByteArray before = test::fileDigest(path);
        try {
            Database::open(path);
            QFAIL("another program's database was opened");
        } catch (const DbError &e) {
            QCOMPARE(e.message, QStringLiteral("Файлът „other.db“ не е файл на фирма."));
        }
        QCOMPARE(test::fileDigest(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    // An empty file found under a company's name is not made into a company:
    // only a file created by the open itself gets the schema.
    void emptyFileRefusedUntouched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.bmk"));
        {
            QFile empty(path);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path));
        QCOMPARE(QFileInfo(path).size(), 0);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        // A new name is created and built.
        const QString fresh = dir.filePath(QStringLiteral("new.bmk"));
        QVERIFY(Database::open(fresh)->schemaVersion() > 0);
    }

    void failedMigrationResumesWithNewCopy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        test::buildFileAtVersion(path, 12);
        // A row another tool wrote in the way of migration 13's own makes
        // its INSERT fail. (A table under the name of one a later migration
        // makes is refused before the upgrade.)
        {
            Database raw(QStringLiteral("raw-blocker"), path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            raw.exec(QStringLiteral("INSERT INTO vat_deals (code, name, reporting) VALUES ('Д140', 'x', 'x')"));
        }
        try {
            Database::open(path);
            QFAIL("the migration should have failed");
        } catch (const DbError &e) {
            QVERIFY2(e.message.contains(QStringLiteral("UNIQUE constraint failed: vat_deals.code")), qPrintable(e.message));
            QVERIFY2(e.message.contains(QStringLiteral("\nINSERT INTO vat_deals")), qPrintable(e.message));
        }
        QCOMPARE(Database::openReadOnly(path)->schemaVersion(), 12);
        QCOMPARE(backups(dir.path()).size(), 1);
        // Tried again, as the last company is at every start, it fails
        // again and keeps the one copy of the same bytes.
        test::waitForNextSecond();
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path));
        QCOMPARE(backups(dir.path()).size(), 1);

        {
            Database raw(QStringLiteral("raw-unblock"), path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            raw.exec(QStringLiteral("DELETE FROM vat_deals WHERE code = 'Д140'"));
        }
        test::waitForNextSecond(); // copies are named to the second
        auto db = Database::open(path);
        QCOMPARE(db->schemaVersion(), Database::latestSchemaVersion());
        QCOMPARE(db->upgradedFrom, 12);
        QCOMPARE(backups(dir.path()).size(), 2);
    }

    // A company file edited outside the program is refused before anything
    // writes it, and stays as it came: its log beside it too.
    void editedFileRefusedUntouched_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<bool>("inLog");
        QTest::addColumn<QString>("problem");
        QTest::newRow("trigger held in the log only")
            << QStringList{QStringLiteral("CREATE TRIGGER zz_foreign AFTER UPDATE ON partners BEGIN SELECT 1; END")}
            << true << QStringLiteral("чужд тригер zz_foreign");
        // The integrity check of a restore runs a CHECK on every row.
        QTest::newRow("CHECK in a table under a name of SQLite's")
            << QStringList{QStringLiteral("CREATE TABLE zz_check (a)"), QStringLiteral("INSERT INTO zz_check VALUES (1)"),
                           QStringLiteral("PRAGMA writable_schema = ON"),
                           QStringLiteral("UPDATE sqlite_master SET name = 'sqlite_zz', tbl_name = 'sqlite_zz', "
                                          "sql = 'CREATE TABLE sqlite_zz (a CHECK (length(hex(zeroblob(20000000))) > 0))' "
                                          "WHERE name = 'zz_check'"),
                           QStringLiteral("PRAGMA writable_schema = OFF")}
            << false << QStringLiteral("чужда таблица sqlite_zz");
        // Every delete of a partner would search it, and could be refused.
        QTest::newRow("table referring to ours")
            << QStringList{QStringLiteral("CREATE TABLE zz_ref (a REFERENCES partners ON DELETE RESTRICT)")} << false
            << QStringLiteral("чужда таблица zz_ref");
    }

    void editedFileRefusedUntouched()
    {
        QFETCH(QStringList, edits);
        QFETCH(bool, inLog);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("made.bmk"));
        const QString path = dir.filePath(QStringLiteral("klient.bmk"));
        { Database::open(made); }
        {
            Database raw(QStringLiteral("raw-edit"), made);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(made);
            QVERIFY(conn.open());
            raw.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            for (const QString &edit : edits) {
                QSqlQuery query(conn);
                QVERIFY2(query.exec(edit), qPrintable(query.lastError().text()));
            }
            if (inLog) {
                // As a program that was ended leaves it: the change in the log.
                QVERIFY(QFile::copy(made, path));
                QVERIFY(QFile::copy(made + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
            }
        }
        if (!inLog)
            QVERIFY(QFile::copy(made, path));
        const QByteArray before = test::fileDigest(path);
        const QByteArray logBefore = test::fileDigest(path + QStringLiteral("-wal"));
        try {
            Database::open(path);
            QFAIL("an edited file was opened");
        } catch (const DbError &e) {
            QCOMPARE(e.message, QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: %1.").arg(problem));
        }
        QCOMPARE(test::fileDigest(path), before);
        QCOMPARE(QFile::exists(path + QStringLiteral("-wal")), inLog);
        QCOMPARE(test::fileDigest(path + QStringLiteral("-wal")), logBefore);
    }

    void readOnlyLeavesOlderFileAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.bmk"));
        test::buildFileAtVersion(path, 5);
        const QByteArray before = test::fileDigest(path);
        {
            auto db = Database::openReadOnly(path);
            QCOMPARE(db->schemaVersion(), 5);
            QVERIFY(!db->captureActive);
            QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("DELETE FROM settings")));
        }
        QCOMPARE(test::fileDigest(path), before);
        QVERIFY(!QDir(dir.filePath(QStringLiteral("backups"))).exists());
    }

    void readOnlyOfMissingFile()
    {
        try {
            Database::openReadOnly(QStringLiteral("/nonexistent/x.bmk"));
            QFAIL("opened a missing file");
        } catch (const DbError &e) {
            QCOMPARE(e.message, QStringLiteral("Файлът /nonexistent/x.bmk не съществува."));
        }
    }

    void unopenableFile()
    {
        QTemporaryDir dir;
        const QString before = QSqlDatabase::connectionNames().join(QLatin1Char(','));
        try {
            Database::open(dir.path()); // a folder is no database
            QFAIL("opened a folder");
        } catch (const DbError &e) {
            QVERIFY2(e.message.startsWith(QStringLiteral("Файлът %1 не може да бъде отворен: ").arg(dir.path())),
                     qPrintable(e.message));
        }
        QCOMPARE(QSqlDatabase::connectionNames().join(QLatin1Char(',')), before);
    }

    void inMemoryHasForeignKeysOnly()
    {
        auto db = Database::openInMemory();
        QCOMPARE(db->path, QStringLiteral(":memory:"));
        QCOMPARE(db->schemaVersion(), Database::latestSchemaVersion());
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("memory"));
        QVERIFY(db->captureActive);
    }

    void connectionNamesAreUnique()
    {
        auto a = Database::openInMemory();
        auto b = Database::openInMemory();
        QVERIFY(a->connectionName.startsWith(QStringLiteral("tolmo-")));
        QVERIFY(a->connectionName != b->connectionName);
    }

    // A kept statement writes what Database::exec writes: the same rows, ids,
    // refusals and audit capture, and it runs again after a refusal.
    void keptStatementMatchesExec_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("eiks");
        QTest::addColumn<QList<bool>>("accepted");
        QTest::newRow("series") << QStringList{QStringLiteral("Алфа"), QStringLiteral("Бета"), QStringLiteral("Гама")}
                                << QStringList{QStringLiteral("101"), QString(), QStringLiteral("103")}
                                << QList<bool>{true, true, true};
        QTest::newRow("duplicate name in the middle")
            << QStringList{QStringLiteral("Алфа"), QStringLiteral("Алфа"), QStringLiteral("Гама")}
            << QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")}
            << QList<bool>{true, false, true};
        QTest::newRow("missing name first") << QStringList{QString(), QStringLiteral("Алфа")}
                                            << QStringList{QStringLiteral("101"), QStringLiteral("101")}
                                            << QList<bool>{false, true};
    }

    void keptStatementMatchesExec()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, eiks);
        QFETCH(QList<bool>, accepted);
        const QString insert = QStringLiteral("INSERT INTO partners (name, eik) VALUES (?, ?)");
        auto viaExec = Database::openInMemory();
        auto viaKept = Database::openInMemory();
        const KeptStatement kept(*viaKept, insert);
        // The same statement stepped on the linked SQLite, past the driver.
        auto viaInsert = Database::openInMemory();
        const KeptStatement inserting(*viaInsert, insert);
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QVariantList values{names.at(i).isNull() ? QVariant() : QVariant(names.at(i)),
                                      eiks.at(i).isNull() ? QVariant() : QVariant(eiks.at(i))};
            QVariant execId, keptId;
            qint64 insertedId = 0;
            QString execError, keptError, insertError;
            try {
                execId = viaExec->exec(insert, values).lastInsertId();
            } catch (const DbError &e) {
                execError = e.message;
            }
            try {
                keptId = kept.run(values).lastInsertId();
            } catch (const DbError &e) {
                keptError = e.message;
            }
            try {
                insertedId = inserting.insert(values);
            } catch (const DbError &e) {
                insertError = e.message;
            }
            QCOMPARE(keptError.isEmpty(), accepted.at(i));
            QCOMPARE(keptError, execError);
            QCOMPARE(keptId, execId);
            QCOMPARE(insertError, execError);
            if (accepted.at(i))
                QCOMPARE(insertedId, execId.toLongLong());
        }
        const auto dump = [](const Database &db, const QString &sql) {
            QStringList rows;
            QSqlQuery q = db.exec(sql);
            while (q.next()) {
                QStringList fields;
                for (int c = 0; c < q.record().count(); ++c)
                    fields << q.value(c).toString() + (q.value(c).isNull() ? QStringLiteral("<null>") : QString());
                rows << fields.join(QLatin1Char('|'));
            }
            return rows;
        };
        for (const QString &sql : {QStringLiteral("SELECT id, name, eik FROM partners ORDER BY id"),
                                   QStringLiteral("SELECT entity, entity_key, op, change FROM audit_pending ORDER BY id")}) {
            const QStringList expected = dump(*viaExec, sql);
            QVERIFY(!expected.isEmpty());
            QCOMPARE(dump(*viaKept, sql), expected);
            QCOMPARE(dump(*viaInsert, sql), expected);
        }
    }

    // A kept single value binds and reads every kind of value as the driver
    // does: the same stored type, the same value and the same null.
    void keptScalarReadsAsExec_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no value") << QVariant();
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("text") << QVariant(QStringLiteral("Фактура № 12"));
        QTest::newRow("int") << QVariant(-42);
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("64-bit") << QVariant(qint64(9007199254740993));
        QTest::newRow("unsigned") << QVariant(4000000000u);
        QTest::newRow("double") << QVariant(2.5);
        QTest::newRow("bytes") << QVariant(QByteArray("a\0b", 3));
        QTest::newRow("null bytes") << QVariant(QByteArray());
        QTest::newRow("date") << QVariant(QDate(2026, 3, 5));
        QTest::newRow("null date") << QVariant(QDate());
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(9, 30, 15, 250)));
    }

    void keptScalarReadsAsExec()
    {
        QFETCH(QVariant, value);
        auto db = Database::openInMemory();
        for (const QString &sql : {QStringLiteral("SELECT ?"), QStringLiteral("SELECT typeof(?)")}) {
            const QVariant viaExec = db->scalar(sql, {value});
            const QVariant viaKept = keptScalar(*db, sql, {value});
            QCOMPARE(viaKept.typeId(), viaExec.typeId());
            QCOMPARE(viaKept.isNull(), viaExec.isNull());
            QCOMPARE(viaKept, viaExec);
        }
        // No row is no value at all.
        QVERIFY(!keptScalar(*db, QStringLiteral("SELECT 1 WHERE ? IS NULL AND 0"), {value}).isValid());
        // A trigger's refusal reads the same either way.
        db->exec(QStringLiteral("CREATE TEMP TABLE kept_refusal (v)"));
        db->exec(QStringLiteral("CREATE TEMP TRIGGER kept_refusal_no BEFORE INSERT ON kept_refusal "
                                "BEGIN SELECT RAISE(ABORT, 'Стойността не се приема.'); END"));
        const QString insert = QStringLiteral("INSERT INTO kept_refusal (v) VALUES (?)");
        QString execError, keptError;
        try {
            db->exec(insert, {value});
        } catch (const DbError &e) {
            execError = e.message;
        }
        try {
            keptExec(*db, insert, {value});
        } catch (const DbError &e) {
            keptError = e.message;
        }
        QCOMPARE(execError, QStringLiteral("Стойността не се приема."));
        QCOMPARE(keptError, execError);
    }

    // The connection keeps a statement by its text: every call gets the same
    // one, it follows a change of the schema, a run that failed prepares
    // afresh, and a single value read from a query of many rows leaves
    // nothing open that would keep its table from being dropped.
    void connectionKeepsStatements()
    {
        auto db = Database::openInMemory();
        db->exec(QStringLiteral("CREATE TABLE kept_probe (n INTEGER)"));
        for (int n = 1; n <= 3; ++n)
            keptExec(*db, QStringLiteral("INSERT INTO kept_probe (n) VALUES (?)"), {n});
        const QString first = QStringLiteral("SELECT n FROM kept_probe ORDER BY n");
        QCOMPARE(&keptStatement(*db, first), &keptStatement(*db, first));
        QCOMPARE(keptScalar(*db, first).toInt(), 1);

        db->exec(QStringLiteral("ALTER TABLE kept_probe ADD COLUMN m INTEGER DEFAULT 7"));
        QCOMPARE(keptScalar(*db, QStringLiteral("SELECT m FROM kept_probe WHERE n = ?"), {2}).toInt(), 7);
        QCOMPARE(keptScalar(*db, first).toInt(), 1);

        db->exec(QStringLiteral("DROP TABLE kept_probe"));
        QVERIFY_THROWS_EXCEPTION(DbError, keptScalar(*db, first));
        db->exec(QStringLiteral("CREATE TABLE kept_probe (n INTEGER)"));
        keptExec(*db, QStringLiteral("INSERT INTO kept_probe (n) VALUES (?)"), {5});
        QCOMPARE(keptScalar(*db, first).toInt(), 5);
    }

    // A caller may hold a query and iterate it while it runs the very same
    // statement again: each query keeps its own rows.
    void execHeldWhileSameSqlRuns_data()
    {
        QTest::addColumn<int>("innerFrom");
        QTest::newRow("same values") << 1;
        QTest::newRow("other values") << 3;
    }

    void execHeldWhileSameSqlRuns()
    {
        QFETCH(int, innerFrom);
        auto db = Database::openInMemory();
        const QStringList names{QStringLiteral("Алфа"), QStringLiteral("Бета"), QStringLiteral("Гама"),
                                QStringLiteral("Делта")};
        for (const QString &name : names)
            db->exec(QStringLiteral("INSERT INTO partners (name) VALUES (?)"), {name});
        const QString select = QStringLiteral("SELECT name FROM partners WHERE id >= ? ORDER BY id");
        QStringList outerRows;
        QSqlQuery outer = db->exec(select, {1});
        while (outer.next()) {
            outerRows << outer.value(0).toString();
            QStringList innerRows;
            QSqlQuery inner = db->exec(select, {innerFrom});
            while (inner.next())
                innerRows << inner.value(0).toString();
            QCOMPARE(innerRows, names.mid(innerFrom - 1));
        }
        QCOMPARE(outerRows, names);
    }

    void splitScript_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("trigger and final statement without semicolon")
            << QStringLiteral("CREATE TRIGGER t AFTER INSERT ON x BEGIN\n    UPDATE x SET a = 1;\nEND;\nSELECT 1")
            << QStringList{QStringLiteral("CREATE TRIGGER t AFTER INSERT ON x BEGIN\n    UPDATE x SET a = 1;\nEND;"),
                           QStringLiteral("SELECT 1")};
        QTest::newRow("whole-line comment dropped, trailing comment kept")
            << QStringLiteral("CREATE TABLE x (\n    a INTEGER, -- first\n    -- a comment;\n    b TEXT\n);")
            << QStringList{QStringLiteral("CREATE TABLE x (\n    a INTEGER, -- first\n    b TEXT\n);")};
        QTest::newRow("end with comment does not close a trigger")
            << QStringLiteral("create trigger t before delete on x begin\nSELECT 1;\nEND; -- not yet\nend;\n")
            << QStringList{QStringLiteral("create trigger t before delete on x begin\nSELECT 1;\nEND; -- not yet\nend;")};
        QTest::newRow("empty lines and comments only") << QStringLiteral("\n-- nothing\n   \n") << QStringList{};
        QTest::newRow("two statements on their lines")
            << QStringLiteral("INSERT INTO a VALUES (1);\n  INSERT INTO a VALUES (2);  \n")
            << QStringList{QStringLiteral("INSERT INTO a VALUES (1);"), QStringLiteral("INSERT INTO a VALUES (2);")};
        QTest::newRow("semicolon inside a line does not split")
            << QStringLiteral("SELECT ';' AS a,\n  2;") << QStringList{QStringLiteral("SELECT ';' AS a,\n  2;")};
    }
    void splitScript()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(splitSqlScript(script), statements);
    }

    void scriptErrorNamesStatement()
    {
        auto db = Database::openInMemory();
        const QString longStatement = QStringLiteral("SELECT nope FROM %1;").arg(QString(300, QLatin1Char('x')));
        try {
            db->execScript(QStringLiteral("SELECT 1;\n") + longStatement);
            QFAIL("ran a broken script");
        } catch (const DbError &e) {
            QVERIFY2(e.message.startsWith(QStringLiteral("no such table")), qPrintable(e.message));
            QVERIFY(e.message.endsWith(QLatin1Char('\n') + longStatement.left(200)));
        }
    }

    void isoDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("plain") << QStringLiteral("2026-03-05") << QDate(2026, 3, 5);
        QTest::newRow("leap day") << QStringLiteral("2028-02-29") << QDate(2028, 2, 29);
        QTest::newRow("30 February") << QStringLiteral("2026-02-30") << QDate();
        QTest::newRow("day.month.year") << QStringLiteral("05.03.2026") << QDate();
        QTest::newRow("short month") << QStringLiteral("2026-3-05") << QDate();
        QTest::newRow("29 February of a common year") << QStringLiteral("2026-02-29") << QDate();
        QTest::newRow("31 April") << QStringLiteral("2026-04-31") << QDate();
        QTest::newRow("month 13") << QStringLiteral("2026-13-01") << QDate();
        QTest::newRow("day 0") << QStringLiteral("2026-03-00") << QDate();
        QTest::newRow("year 0") << QStringLiteral("0000-03-05") << QDate();
        QTest::newRow("first year") << QStringLiteral("0001-01-01") << QDate(1, 1, 1);
        QTest::newRow("a letter") << QStringLiteral("2026-0a-05") << QDate();
        QTest::newRow("slashes") << QStringLiteral("2026/03/05") << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }
    void isoDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(fromIsoDate(text), date);
        if (date.isValid())
            QCOMPARE(isoDate(date), text);
        QCOMPARE(isoDate(QDate()), QString());
    }
};

} // namespace

BRINMARK_TEST(TestDatabase)
#include "tst_database.moc"

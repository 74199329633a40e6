#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tolmo;

// Statements run on a plain connection of SQLite's, as another tool would.
void plainExec(const QString &path, const QStringList &statements)
{
    const QString name = QStringLiteral("plain-%1").arg(path);
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(path);
        QVERIFY(conn.open());
        for (const QString &sql : statements) {
            QSqlQuery q(conn);
            QVERIFY2(q.exec(sql), qPrintable(sql + QLatin1Char(' ') + q.lastError().text()));
        }
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
}

class TestCompanyOpening : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A company file as the program leaves it closed: one file, no log.
    QString company(const QString &name) const
    {
        const QString path = dir.filePath(name);
        {
            auto db = Database::open(path);
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        return path;
    }

    static QString refusalOf(const std::function<void()> &open)
    {
        try {
            open();
        } catch (const DbError &e) {
            return e.message;
        }
        return {};
    }

private Q_SLOTS:
    // Before any connection, each side file of SQLite's that is there must
    // be a plain file of its own: a pipe held the list and the open for
    // ever, a link mixed another file into the company. The company is
    // refused with the reason, for work, for viewing and for the list, and
    // nothing is written.
    void sideFilesAreCheckedBeforeAnyConnection_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("a pipe as the journal") << "-journal" << "pipe" << "именуван канал";
        QTest::newRow("a pipe as the log") << "-wal" << "pipe" << "именуван канал";
        QTest::newRow("a pipe as the log's index") << "-shm" << "pipe" << "именуван канал";
        QTest::newRow("the log a link elsewhere") << "-wal" << "link" << "връзка към друг файл";
        QTest::newRow("the index a link elsewhere") << "-shm" << "link" << "връзка към друг файл";
        QTest::newRow("the journal a second name of another file") << "-journal" << "hard" << "второ име на друг файл";
        QTest::newRow("a folder as the log") << "-wal" << "folder" << "папка";
        QTest::newRow("the log a link to a device") << "-wal" << "device" << "връзка към друг файл";
    }
    void sideFilesAreCheckedBeforeAnyConnection()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, kind);
        QFETCH(QString, words);
        const QString path = company(QStringLiteral("side%1.bmk").arg(QTest::currentDataTag()).remove(u' '));
        const QString side = path + suffix;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QFile::remove(elsewhere);
        QVERIFY(QFile(elsewhere).open(QIODevice::WriteOnly));
        if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(side).constData(), 0600), 0);
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, side));
        else if (kind == QLatin1String("hard"))
            QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(side).constData()), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(side));
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), side));
        const QByteArray digest = test::fileDigest(path);
        const QString expected = QStringLiteral("Файлът „%1“ не може да бъде отворен: до файла стои „%2“, който е %3, "
                                                "а не обикновен файл. Махнете го от папката и опитайте отново.")
                                     .arg(QFileInfo(path).fileName(), QFileInfo(side).fileName(), words);
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Working); }), expected);
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Listing); }), expected);
        QCOMPARE(refusalOf([&] { Database::openForViewing(path); }), expected);
        QCOMPARE(refusalOf([&] { Database::openReadOnly(path); }), expected);
        QCOMPARE(test::fileDigest(path), digest);
        QVERIFY(!QDir(dir.filePath(QStringLiteral("backups"))).exists());
        QFileInfo after(side);
        QVERIFY(after.exists() || after.isSymLink());
        QFile::remove(side);
        QDir().rmdir(side);
        QFile::remove(elsewhere);
    }

    // No program writes a negative schema version: such a file is refused
    // as no company first, in every open, and by the migrations themselves,
    // and it stays as it was.
    void aNegativeSchemaVersionIsNoCompany()
    {
        const QString path = company(QStringLiteral("negative.bmk"));
        plainExec(path, {QStringLiteral("PRAGMA user_version = -1")});
        const QByteArray digest = test::fileDigest(path);
        const QString expected = QStringLiteral("Файлът %1 не е файл на фирма.").arg(path);
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Working); }), expected);
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Listing); }), expected);
        QCOMPARE(refusalOf([&] { Database::openReadOnly(path); }), expected);
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Working); }), expected);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(test::fileDigest(path), digest);
        QVERIFY(!QDir(dir.filePath(QStringLiteral("backups"))).exists());

        auto memory = Database::openInMemoryAtVersion(3);
        memory->exec(QStringLiteral("PRAGMA user_version = -1"));
        QVERIFY_THROWS_EXCEPTION(DbError, memory->migrate());
    }

    // The attachment store is compared with the program's exact SQL before
    // the company opens: one of somebody's (a trigger that deletes earlier
    // files, a costly CHECK) leaves the company to open without its
    // attachments, saying so, and the store as it was.
    void theStoreIsComparedWithTheProgramsSchema_data()
    {
        QTest::addColumn<QStringList>("schema");
        QTest::addColumn<QString>("problem");
        const QStringList ours = files::storeSchemaStatements();
        QTest::newRow("the program's") << ours << "";
        QTest::newRow("of the first form") << QStringList{ours.constFirst()} << "";
        QTest::newRow("none yet") << QStringList() << "";
        QTest::newRow("a trigger that deletes the earlier files")
            << (QStringList(ours) << QStringLiteral("CREATE TRIGGER blobs_keep_one AFTER INSERT ON blobs BEGIN DELETE "
                                                    "FROM blobs WHERE sha256 <> NEW.sha256; END"))
            << "чужд тригер blobs_keep_one";
        QTest::newRow("a costly check on the contents")
            << QStringList{QStringLiteral("CREATE TABLE blobs (sha256 TEXT PRIMARY KEY, size INTEGER NOT NULL, data BLOB "
                                          "NOT NULL, text TEXT NOT NULL DEFAULT '' CHECK (length(printf('%.*c', "
                                          "100000000, 'x')) > 0)) WITHOUT ROWID")}
            << "променена е таблица blobs";
        QTest::newRow("a view of its own") << (QStringList(ours) << QStringLiteral("CREATE VIEW zz AS SELECT 1"))
                                           << "чужд изглед zz";
        QTest::newRow("the index of texts gone")
            << (QStringList(ours) << QStringLiteral("DROP INDEX blob_grams_key")) << "липсва индекс blob_grams_key";
    }
    void theStoreIsComparedWithTheProgramsSchema()
    {
        QFETCH(QStringList, schema);
        QFETCH(QString, problem);
        const QString path = company(QStringLiteral("store.bmk"));
        const QString store = files::attachmentStorePath(path);
        QFile::remove(store);
        if (!schema.isEmpty())
            plainExec(store, schema);
        const QByteArray digest = test::fileDigest(store);
        QCOMPARE(files::storeFileProblem(store), problem);
        const companyfile::Opened opened = companyfile::open(path, companyfile::Use::Working);
        QVERIFY(opened.db);
        QCOMPARE(opened.db->storeProblem, opened.storeProblem);
        if (problem.isEmpty())
            QCOMPARE(opened.storeProblem, QString());
        else
            QCOMPARE(opened.storeProblem,
                     QStringLiteral("Прикачените файлове на фирмата не могат да бъдат използвани: хранилището "
                                    "„store.bmk-files“ не е във вида, в който програмата го пази (%1). Фирмата е "
                                    "отворена без тях; върнете файла от архив.")
                         .arg(problem));
        QCOMPARE(test::fileDigest(store), digest);
    }

    // A pipe under the store's name, or beside it, never holds the open: the
    // company opens without its attachments and says why.
    void aPipeAsTheStoreIsNamed_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("the store itself") << "";
        QTest::newRow("the store's journal") << "-journal";
    }
    void aPipeAsTheStoreIsNamed()
    {
        QFETCH(QString, suffix);
        const QString path = company(QStringLiteral("piped.bmk"));
        const QString store = files::attachmentStorePath(path);
        QFile::remove(store);
        if (!suffix.isEmpty())
            plainExec(store, files::storeSchemaStatements());
        QCOMPARE(::mkfifo(QFile::encodeName(store + suffix).constData(), 0600), 0);
        const companyfile::Opened opened = companyfile::open(path, companyfile::Use::Working);
        QVERIFY(opened.db);
        QVERIFY2(opened.storeProblem.contains(suffix.isEmpty() ? QStringLiteral("не е обикновен файл")
                                                               : QStringLiteral("именуван канал")),
                 qPrintable(opened.storeProblem));
        QFile::remove(store + suffix);
        QFile::remove(store);
    }

    // What the restore leaves is settled, and only that: a user's own copy
    // "klient.bmk.old" with its attachments, and a lone "arhiv.bmk.old",
    // stay as they are, however often the company is opened or listed.
    void onlyTheRestoresOwnLeftoversAreSettled()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("klient.bmk"));
        {
            auto db = Database::open(path);
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        plainExec(files::attachmentStorePath(path), files::storeSchemaStatements());
        const QString own = path + QStringLiteral(".old");
        QVERIFY(QFile::copy(path, own));
        QVERIFY(QFile::copy(files::attachmentStorePath(path), own + QStringLiteral("-files")));
        const QString lone = folder.filePath(QStringLiteral("arhiv.bmk.old"));
        QVERIFY(QFile::copy(path, lone));
        // A restore cut off after it put the previous file aside, and its
        // working copy.
        const QString previous = companyfile::previousOfRestore(path);
        QVERIFY(QFile::copy(path, previous));
        QVERIFY(QFile::copy(path, companyfile::workingCopyOfRestore(path)));
        QVERIFY(QFileInfo(previous).isHidden());
        const QByteArray ownDigest = test::fileDigest(own);
        const QByteArray ownStoreDigest = test::fileDigest(own + QStringLiteral("-files"));

        companyfile::settleLostCompanies(folder.path());
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("arhiv.bmk"))));
        QVERIFY(companyfile::open(path, companyfile::Use::Working).db);
        companyfile::open(path, companyfile::Use::Listing);
        QVERIFY(!QFileInfo::exists(previous));
        QVERIFY(!QFileInfo::exists(companyfile::workingCopyOfRestore(path)));
        QCOMPARE(test::fileDigest(own), ownDigest);
        QCOMPARE(test::fileDigest(own + QStringLiteral("-files")), ownStoreDigest);
        QVERIFY(QFileInfo::exists(lone));

        // Where the restore left the company only aside, it takes its name back.
        QVERIFY(QFile::rename(path, previous));
        companyfile::settleLostCompanies(folder.path());
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(previous));
        QCOMPARE(test::fileDigest(own), ownDigest);
    }
};

} // namespace

BRINMARK_TEST(TestCompanyOpening)
#include "tst_company_opening.moc"

#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/attachments/AttachmentStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// A socket of another program's under the name, as bind(2) leaves one.
bool bindSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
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
        QTest::newRow("a socket as the journal") << "-journal" << "socket" << "гнездо за връзка между програми";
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
        else if (kind == QLatin1String("socket"))
            QVERIFY(bindSocket(side));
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
        const QString expected = QStringLiteral("Файлът „negative.bmk“ не е файл на фирма.");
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

    // A pipe under the store's name, or beside it, never holds the open, and
    // a link or a second name of another file never takes the attachments
    // into that file: the company opens without its attachments and says
    // why, and no attachment is written there.
    void whatStandsAsTheStoreIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("a pipe as the store") << "pipe" << "„named.bmk-files“ не е обикновен файл";
        QTest::newRow("a pipe as the store's journal") << "journal pipe" << "именуван канал";
        QTest::newRow("a link to a store elsewhere") << "link" << "„named.bmk-files“ е връзка към друг файл";
        QTest::newRow("a second name of a store elsewhere") << "hard" << "„named.bmk-files“ е второ име на друг файл";
    }
    void whatStandsAsTheStoreIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        const QString path = company(QStringLiteral("named.bmk"));
        const QString store = files::attachmentStorePath(path);
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere-files"));
        for (const QString &name : {store, store + QStringLiteral("-journal"), elsewhere})
            QFile::remove(name);
        plainExec(elsewhere, files::storeSchemaStatements());
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(store).constData(), 0600), 0);
        } else if (kind == QLatin1String("journal pipe")) {
            plainExec(store, files::storeSchemaStatements());
            QCOMPARE(::mkfifo(QFile::encodeName(store + QStringLiteral("-journal")).constData(), 0600), 0);
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, store));
        } else {
            QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(store).constData()), 0);
        }
        const QByteArray digest = test::fileDigest(elsewhere);
        const companyfile::Opened opened = companyfile::open(path, companyfile::Use::Working);
        QVERIFY(opened.db);
        QVERIFY2(opened.storeProblem.contains(words), qPrintable(opened.storeProblem));
        const QByteArray content("договор");
        const IdResult put =
            AttachmentStore(*opened.db).put(AttachmentStore::sha256(content), content, QStringLiteral("договор"));
        QVERIFY2(!put.ok() && put.error.contains(words), qPrintable(put.error));
        QCOMPARE(test::fileDigest(elsewhere), digest);
        for (const QString &name : {store, store + QStringLiteral("-journal"), elsewhere})
            QFile::remove(name);
    }

    // SQLite's own words for a file it cannot read are said in Bulgarian, by
    // every open, naming the file: one that is no database at all, one that
    // is damaged, and one whose schema holds what an untrusted schema may
    // not call; nothing is written.
    void whatSqliteCannotReadIsSaidInWords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no database at all") << "garbage" << "Файлът „unread.bmk“ не е файл на фирма.";
        QTest::newRow("a page of the schema damaged")
            << "damaged" << "Файлът „unread.bmk“ е повреден и не може да бъде прочетен.";
        QTest::newRow("an index calling what an untrusted schema may not")
            << "arrow" << "Файлът не е във вида, в който програмата пази фирмите: схемата му не се чете (zz_notes).";
    }
    void whatSqliteCannotReadIsSaidInWords()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QFile::remove(dir.filePath(QStringLiteral("unread.bmk")));
        const QString path = company(QStringLiteral("unread.bmk"));
        if (kind == QLatin1String("arrow")) {
            plainExec(path, {QStringLiteral("CREATE TABLE notes (text TEXT)"),
                             QStringLiteral("CREATE INDEX zz_notes ON notes (text ->> '$.a')")});
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The header stays for a damaged file, and its schema's first
            // page goes; no database keeps nothing of it.
            QVERIFY(file.seek(kind == QLatin1String("damaged") ? 100 : 0));
            file.write(QByteArray(4096 - (kind == QLatin1String("damaged") ? 100 : 0), 'x'));
        }
        const QByteArray digest = test::fileDigest(path);
        const QString company = QStringLiteral("SELECT name FROM company WHERE id = 1");
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Working); }), refusal);
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Listing).db->scalar(company); }), refusal);
        QCOMPARE(refusalOf([&] { Database::openReadOnly(path)->scalar(company); }), refusal);
        QCOMPARE(test::fileDigest(path), digest);
        QVERIFY(!QDir(dir.filePath(QStringLiteral("backups"))).exists());
    }

    // A journal or log left beside a company is taken only where a copy of
    // the file with it is sound and the same company. Another company's
    // (a writer of druga.bmk in rollback mode that spilled pages and died,
    // or a log closed without its checkpoint, copied beside klient.bmk)
    // was rolled into the books: the partners became the other company's
    // and the next posting called the file damaged. It is set aside under
    // a name of its own and the company read as its file stands; the
    // company's own leftover is taken. A log copied with its index, as a
    // kill leaves both, is no different: nobody holds the index, and SQLite
    // rebuilds it from whatever log lies there. Nor is one that leaves the
    // company row alone and fits the file's pages (another fresh company,
    // 300 partners added): its pages carry that company's mark.
    void aJournalOrLogBesideTheFileIsTakenOnlyWhenItIsTheCompanys_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<bool>("withIndex");
        QTest::addColumn<bool>("adding");
        QTest::addColumn<bool>("unmarked"); // klient.bmk made by an earlier version
        // The log written by the program itself, not by another tool on the file.
        QTest::addColumn<bool>("byProgram");
        // Another company made alike (one partner), one of its partners renamed in place.
        QTest::addColumn<bool>("alike");
        QTest::addColumn<bool>("setAside");
        // Another tool wrote on the company in the same log before the program's own work.
        QTest::addColumn<bool>("toolFirst");
        QTest::newRow("another company's journal") << "-journal" << true << false << false << false << false << false << true << false;
        QTest::newRow("the company's own journal") << "-journal" << false << false << false << false << false << false << false << false;
        QTest::newRow("another company's log") << "-wal" << true << false << false << false << false << false << true << false;
        QTest::newRow("the company's own log") << "-wal" << false << false << false << false << true << false << false << false;
        QTest::newRow("another company's log with its index") << "-wal" << true << true << false << false << false << false << true << false;
        QTest::newRow("the company's own log with its index") << "-wal" << false << true << false << false << true << false << false << false;
        QTest::newRow("another company's journal adding partners") << "-journal" << true << false << true << false << false << false << true << false;
        QTest::newRow("another company's log adding partners") << "-wal" << true << false << true << false << false << false << true << false;
        QTest::newRow("another company's log adding partners, with its index")
            << "-wal" << true << true << true << false << false << false << true << false;
        // A file of an earlier version has no mark: another company's log
        // brings its rows and its mark with pages beyond the first; the
        // company's own log brings neither.
        QTest::newRow("another company's log adding partners, beside a file of an earlier version")
            << "-wal" << true << false << true << true << false << false << true << false;
        QTest::newRow("the company's own log, in a file of an earlier version")
            << "-wal" << false << false << false << true << false << false << false << false;
        // Two companies made alike have the same pages in the same places:
        // one partner renamed in the other one writes a log that leaves page
        // 1 and the file's size alone, and its partner page took the place
        // of this company's. Every commit of the program's carries page 1
        // with the mark; a log with a transaction without it is not taken.
        QTest::newRow("another company made alike, one partner renamed")
            << "-wal" << true << false << false << false << false << true << true << false;
        QTest::newRow("another company made alike, one partner renamed, with its index")
            << "-wal" << true << true << false << false << false << true << true << false;
        // The program's own save after a tool's twenty: the log holds the
        // company's own work, and the tool's rows the window showed.
        QTest::newRow("the company's own log after another tool's writes")
            << "-wal" << false << false << false << false << true << false << false << true;
        QTest::newRow("another tool's log in the company's own file") << "-wal" << false << false << false << false << false << false << true << false;
    }
    void aJournalOrLogBesideTheFileIsTakenOnlyWhenItIsTheCompanys()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, foreign);
        QFETCH(bool, withIndex);
        QFETCH(bool, adding);
        QFETCH(bool, unmarked);
        QFETCH(bool, byProgram);
        QFETCH(bool, alike);
        QFETCH(bool, setAside);
        QFETCH(bool, toolFirst);
        QTemporaryDir folder;
        const auto makeCompany = [&](const QString &name, const QString &firm, int partners) {
            const QString path = folder.filePath(name);
            auto db = Database::open(path);
            db->exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, ?, ?)"),
                     {firm, firm == QStringLiteral("Клиент ЕООД") ? QStringLiteral("123456786") : QStringLiteral("100000086")});
            for (int i = 1; i <= partners; ++i)
                db->exec(QStringLiteral("INSERT INTO partners (name) VALUES (?)"),
                         {QStringLiteral("%1 %2").arg(firm).arg(i)});
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
            return path;
        };
        const QString path = makeCompany(QStringLiteral("klient.bmk"), QStringLiteral("Клиент ЕООД"), 1);
        const QString source = foreign ? makeCompany(QStringLiteral("druga.bmk"), QStringLiteral("Друга ООД"), adding || alike ? 1 : 400)
                                       : folder.filePath(QStringLiteral("pisatel.bmk"));
        if (unmarked) {
            const auto setMark = [](const QString &file, const QString &mark) {
                auto db = Database::open(file);
                db->exec(QStringLiteral("PRAGMA application_id = %1").arg(mark));
                db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
            };
            setMark(path, QStringLiteral("0"));
            if (foreign)
                setMark(source, QStringLiteral("38177486"));
        }
        if (!foreign)
            QVERIFY(QFile::copy(path, source));
        // A writer that dies mid-way: its journal (or its log) copied beside
        // klient.bmk while it still holds the transaction (or the log).
        const QString name = QStringLiteral("writer-%1").arg(source);
        QByteArray side;
        if (byProgram) {
            // The program's own writes, in a transaction and on their own,
            // and the log taken while it still holds it.
            QSqlDatabase tool;
            if (toolFirst) {
                tool = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                tool.setDatabaseName(source);
                QVERIFY(tool.open());
                QSqlQuery q(tool);
                QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
                QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
                for (int i = 0; i < 20; ++i)
                    QVERIFY(q.exec(QStringLiteral("UPDATE partners SET city = 'Живо %1'").arg(i)));
            }
            auto db = Database::open(source);
            db->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            Transaction tx(*db);
            db->exec(QStringLiteral("UPDATE partners SET name = name || ' (нов)' WHERE id <= 30"));
            tx.commit();
            db->exec(QStringLiteral("UPDATE partners SET city = 'Русе' WHERE id = 1"));
            QFile written(source + suffix);
            QVERIFY(written.open(QIODevice::ReadOnly));
            side = written.readAll();
            QFile::remove(path);
            QVERIFY(QFile::copy(source, path));
            QFile beside(path + suffix);
            QVERIFY(beside.open(QIODevice::WriteOnly));
            beside.write(side);
            beside.close();
            if (withIndex) {
                QFile::remove(path + QStringLiteral("-shm"));
                QVERIFY(QFile::copy(source + QStringLiteral("-shm"), path + QStringLiteral("-shm")));
            }
        } else {
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            writer.setDatabaseName(source);
            QVERIFY(writer.open());
            QSqlQuery q(writer);
            const QString added = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                                 "INSERT INTO partners (name, city) SELECT 'Чужд ' || i, printf('%.500c', 'x') FROM n");
            if (suffix == QLatin1String("-journal")) {
                QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size = 2")));
                QVERIFY(q.exec(QStringLiteral("BEGIN")));
                if (adding) {
                    QVERIFY2(q.exec(added), qPrintable(q.lastError().text()));
                } else {
                    QVERIFY(q.exec(QStringLiteral("UPDATE partners SET name = name || ' (нов)'")));
                    QVERIFY(q.exec(QStringLiteral("INSERT INTO partners (name) SELECT name || ' копие' FROM partners")));
                }
            } else if (adding) {
                QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
                QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
                QVERIFY2(q.exec(added), qPrintable(q.lastError().text()));
                // Its company row written over with its own name: read
                // through its log and index, the list showed "Друга ООД".
                if (withIndex)
                    QVERIFY(q.exec(QStringLiteral("UPDATE company SET name = name")));
            } else if (alike) {
                QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
                QVERIFY(q.exec(QStringLiteral("UPDATE partners SET name = 'Гама ООД 1' WHERE id = 1")));
            } else {
                QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
                QVERIFY(q.exec(QStringLiteral("UPDATE partners SET name = name || ' (нов)' WHERE id <= 30")));
            }
            QFile written(source + suffix);
            QVERIFY(written.open(QIODevice::ReadOnly));
            side = written.readAll();
            QVERIFY(side.size() > 32);
            if (!foreign) {
                // The company itself as the writer left it.
                QFile::remove(path);
                QVERIFY(QFile::copy(source, path));
            }
            QFile beside(path + suffix);
            QVERIFY(beside.open(QIODevice::WriteOnly));
            beside.write(side);
            beside.close();
            if (withIndex) {
                QFile index(source + QStringLiteral("-shm"));
                QVERIFY(index.open(QIODevice::ReadOnly));
                QFile indexBeside(path + QStringLiteral("-shm"));
                QVERIFY(indexBeside.open(QIODevice::WriteOnly));
                indexBeside.write(index.readAll());
            }
            if (suffix == QLatin1String("-journal"))
                q.exec(QStringLiteral("ROLLBACK"));
            writer.close();
        }
        QSqlDatabase::removeDatabase(name);
        const QString partners = QStringLiteral("SELECT group_concat(name, '|') FROM (SELECT name FROM partners ORDER BY id)");

        // The list reads the file as it stands, without SQLite's "attempt to
        // write a readonly database".
        QString listed;
        QCOMPARE(refusalOf([&] {
                     listed = companyfile::open(path, companyfile::Use::Listing)
                                  .db->scalar(QStringLiteral("SELECT name FROM company"))
                                  .toString();
                 }),
                 QString());
        QCOMPARE(listed, QStringLiteral("Клиент ЕООД"));
        companyfile::Opened opened = companyfile::open(path, companyfile::Use::Working);
        QCOMPARE(opened.db->scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(opened.db->scalar(QStringLiteral("SELECT name FROM company")).toString(), QStringLiteral("Клиент ЕООД"));
        const QStringList kept =
            QDir(folder.path()).entryList({QStringLiteral("klient.bmk%1-*").arg(suffix)}, QDir::Files | QDir::Hidden);
        if (setAside) {
            QCOMPARE(opened.db->scalar(partners).toString(), QStringLiteral("Клиент ЕООД 1"));
            QCOMPARE(kept.size(), 1);
            QVERIFY2(opened.sideFileNotice.startsWith(QStringLiteral("До файла „klient.bmk“ стоеше „klient.bmk%1“").arg(suffix)),
                     qPrintable(opened.sideFileNotice));
            QVERIFY(opened.sideFileNotice.contains(QStringLiteral("оставен настрана като „%1“").arg(kept.constFirst())));
            // A log with another file's mark holds nothing of this company;
            // a log without any mark (a tool's, or one of a company made
            // alike: its bytes cannot tell) may hold another program's work
            // on this company, and the notice says how it is taken in.
            // SQLite's own words never reach it.
            const bool mayBeOwnWork = !foreign || alike;
            QCOMPARE(opened.sideFileNotice.contains(QStringLiteral("нищо в нея не е променено")), !mayBeOwnWork);
            QCOMPARE(opened.sideFileNotice.contains(QStringLiteral("последната ѝ работа е в него")), mayBeOwnWork);
            QVERIFY2(!opened.sideFileNotice.contains(QRegularExpression(QStringLiteral("[A-Za-z]+ [a-z]+"))),
                     qPrintable(opened.sideFileNotice));
            QFile set(folder.filePath(kept.constFirst()));
            QVERIFY(set.open(QIODevice::ReadOnly));
            QCOMPARE(set.readAll(), side);
        } else {
            // Rolled back, or read through the log, as SQLite would.
            QCOMPARE(opened.db->scalar(partners).toString(), suffix == QLatin1String("-journal")
                                                                  ? QStringLiteral("Клиент ЕООД 1")
                                                                  : QStringLiteral("Клиент ЕООД 1 (нов)"));
            QVERIFY(kept.isEmpty());
            QCOMPARE(opened.sideFileNotice, QString());
        }
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        QVERIFY(QDir(folder.path()).entryList({QStringLiteral(".klient.bmk.check*")}, QDir::Files | QDir::Hidden).isEmpty());
        // The next posting finds the file whole.
        opened.db->exec(QStringLiteral("INSERT INTO partners (name) VALUES ('Нов клиент')"));
        QCOMPARE(opened.db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // The company's own log after a kill -9: mid-way through a write, and
    // idle after its commits with nothing checkpointed. Every transaction
    // the program committed carries page 1 with the file's mark, so the log
    // is taken whole, without a notice, and nothing committed is lost.
    void theCompanysOwnLogIsTakenAfterAKill_data()
    {
        QTest::addColumn<bool>("midWrite");
        QTest::newRow("killed mid-way through a write") << true;
        QTest::newRow("killed idle, nothing checkpointed") << false;
    }
    void theCompanysOwnLogIsTakenAfterAKill()
    {
        QFETCH(bool, midWrite);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("klient.bmk"));
        {
            auto db = Database::open(path);
            db->exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Клиент ЕООД', '123456786')"));
        }
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            auto db = Database::open(path);
            db->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            for (int i = 1;; ++i) {
                {
                    Transaction tx(*db);
                    db->exec(QStringLiteral("INSERT INTO partners (name) VALUES (?)"), {QStringLiteral("Партньор %1").arg(i)});
                    tx.commit();
                }
                // And one written on its own, outside a transaction.
                db->exec(QStringLiteral("UPDATE partners SET city = 'Варна' WHERE id = ?"), {i});
                if (i == 200) {
                    const char done = 1;
                    if (::write(ready[1], &done, 1) != 1)
                        std::_Exit(1);
                    if (!midWrite)
                        for (;;)
                            ::pause();
                }
            }
        }
        ::close(ready[1]);
        char done = 0;
        QCOMPARE(::read(ready[0], &done, 1), ssize_t(1));
        ::close(ready[0]);
        if (midWrite)
            QTest::qWait(30);
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 32);
        const companyfile::Opened opened = companyfile::open(path, companyfile::Use::Working);
        QCOMPARE(opened.sideFileNotice, QString());
        QCOMPARE(opened.db->scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
        const qint64 partners = opened.db->scalar(QStringLiteral("SELECT count(*) FROM partners")).toLongLong();
        if (midWrite)
            QVERIFY2(partners >= 200, qPrintable(QString::number(partners)));
        else
            QCOMPARE(partners, 200);
        // Killed between a partner and its city, the partner stands alone.
        const qint64 inVarna =
            opened.db->scalar(QStringLiteral("SELECT count(*) FROM partners WHERE city = 'Варна'")).toLongLong();
        QVERIFY2(inVarna == partners || (midWrite && inVarna == partners - 1), qPrintable(QString::number(inVarna)));
        QVERIFY(QDir(folder.path()).entryList({QStringLiteral("klient.bmk-wal-*")}, QDir::Files).isEmpty());
    }

    // Every way the program writes carries page 1 with the file's mark,
    // rows changed or not: a log that holds nothing but such a write is the
    // company's own and is taken after a kill.
    void everyWriteOfTheProgramsCarriesTheMark_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("seen"); // what the company then shows
        const QString city = QStringLiteral("SELECT city FROM partners WHERE id = 1");
        const QString analysed = QStringLiteral("SELECT count(*) > 0 FROM sqlite_stat1");
        QTest::newRow("a kept statement run on its own") << "kept" << city;
        QTest::newRow("a script on its own") << "script" << city;
        QTest::newRow("ANALYZE on its own") << "analyze" << analysed;
        QTest::newRow("ANALYZE in a transaction") << "analyze in a transaction" << analysed;
    }
    void everyWriteOfTheProgramsCarriesTheMark()
    {
        QFETCH(QString, way);
        QFETCH(QString, seen);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("klient.bmk"));
        const QString copy = folder.filePath(QStringLiteral("kopie.bmk"));
        {
            auto db = Database::open(path);
            db->exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Клиент ЕООД', '123456786')"));
            db->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (1, 'Партньор')"));
            // Its statistics made once already: ANALYZE then changes
            // neither rows nor the schema.
            if (way.startsWith(QLatin1String("analyze")))
                db->exec(QStringLiteral("ANALYZE"));
            db->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            if (way == QLatin1String("kept")) {
                keptStatement(*db, QStringLiteral("UPDATE partners SET city = ? WHERE id = ?")).run({QStringLiteral("Бургас"), 1});
            } else if (way == QLatin1String("script")) {
                db->execScript(QStringLiteral("UPDATE partners SET city = 'Бургас' WHERE id = 1;\n"));
            } else if (way == QLatin1String("analyze")) {
                db->exec(QStringLiteral("ANALYZE"));
            } else {
                Transaction tx(*db);
                db->exec(QStringLiteral("ANALYZE"));
                tx.commit();
            }
            // The file and its log as a kill leaves them.
            QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 32);
            QVERIFY(QFile::copy(path, copy));
            QVERIFY(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        }
        const companyfile::Opened opened = companyfile::open(copy, companyfile::Use::Working);
        QCOMPARE(opened.sideFileNotice, QString());
        const QString expected = way.startsWith(QLatin1String("analyze")) ? QStringLiteral("1") : QStringLiteral("Бургас");
        QCOMPARE(opened.db->scalar(seen).toString(), expected);
    }

    // The same for the store of the attachments beside the company, which
    // SQLite opens with its own journal: another company's store journal
    // (its writer spilled pages and died) copied beside klient.bmk-files
    // would roll that store's pages into this one's. It is set aside and
    // the attachments read as their store stands; the store's own journal
    // of a write cut off is rolled back, the contents whole.
    void aJournalBesideTheStoreIsTakenOnlyWhenItIsTheStores_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("another store's journal") << true;
        QTest::newRow("the store's own journal") << false;
    }
    void aJournalBesideTheStoreIsTakenOnlyWhenItIsTheStores()
    {
        QFETCH(bool, foreign);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("klient.bmk"));
        const QString store = AttachmentStore::pathFor(path);
        const auto content = [](const char *firm, int i) {
            return QByteArray(firm) + QByteArray::number(i) + QByteArray(3000, char('a' + i % 26));
        };
        {
            auto db = Database::open(path);
            db->exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Клиент ЕООД', '123456786')"));
            for (int i = 0; i < 3; ++i)
                db->exec(QStringLiteral("INSERT INTO attachments (sha256, file_name, size) VALUES (?, ?, 3000)"),
                         {AttachmentStore::sha256(content("klient", i)), QStringLiteral("договор-%1.txt").arg(i)});
        }
        const auto fill = [&](const QString &file, const char *firm, int count) {
            QStringList statements = files::storeSchemaStatements();
            for (int i = 0; i < count; ++i)
                statements << QStringLiteral("INSERT INTO blobs (sha256, size, data, text) VALUES ('%1', 3000, "
                                             "X'%2', '')")
                                  .arg(AttachmentStore::sha256(content(firm, i)),
                                       QString::fromLatin1(content(firm, i).toHex()));
            plainExec(file, statements);
        };
        fill(store, "klient", 3);
        const QString source = folder.filePath(foreign ? QStringLiteral("druga.bmk-files") : QStringLiteral("pisatel"));
        if (foreign)
            fill(source, "druga", 300);
        else
            QVERIFY(QFile::copy(store, source));
        // A writer that dies mid-way: its journal copied beside the store
        // while it still holds the transaction, and for the store's own, the
        // store as the writer left it.
        {
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("store-writer"));
            writer.setDatabaseName(source);
            QVERIFY(writer.open());
            QSqlQuery q(writer);
            QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size = 2")));
            QVERIFY(q.exec(QStringLiteral("BEGIN")));
            QVERIFY(q.exec(QStringLiteral("UPDATE blobs SET data = zeroblob(size)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO blobs (sha256, size, data) SELECT sha256 || 'x', size, data "
                                          "FROM blobs")));
            QVERIFY(QFile::copy(source + QStringLiteral("-journal"), store + QStringLiteral("-journal")));
            if (!foreign) {
                QFile::remove(store);
                QVERIFY(QFile::copy(source, store));
            }
            q.exec(QStringLiteral("ROLLBACK"));
            writer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("store-writer"));

        companyfile::Opened opened = companyfile::open(path, companyfile::Use::Working);
        QVERIFY2(opened.storeProblem.isEmpty(), qPrintable(opened.storeProblem + opened.sideFileNotice));
        const QStringList kept =
            QDir(folder.path()).entryList({QStringLiteral("klient.bmk-files-journal-*")}, QDir::Files | QDir::Hidden);
        if (foreign) {
            QCOMPARE(kept.size(), 1);
            QVERIFY2(opened.sideFileNotice.startsWith(QStringLiteral("До хранилището на прикачените файлове "
                                                                     "„klient.bmk-files“ стоеше „klient.bmk-files-journal“")),
                     qPrintable(opened.sideFileNotice));
        } else {
            QVERIFY(kept.isEmpty());
            QCOMPARE(opened.sideFileNotice, QString());
        }
        // Every content of the company is there and is itself.
        const AttachmentStore attachments(*opened.db);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(attachments.get(AttachmentStore::sha256(content("klient", i))), content("klient", i));
        QVERIFY(!QFileInfo::exists(store + QStringLiteral("-journal")));
        QVERIFY(QDir(folder.path()).entryList({QStringLiteral(".klient.bmk.check*")}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // A kill during a sealed backup left the plain books beside the company
    // (".klient.bmk.seal" with its attachments, or the save file it was
    // written under), and one while an archive was opened left
    // ".otvoren.bmk.opening" with its log: each outlived the company until
    // the next sealing of it. The next open of the company, or the list of
    // the folder, takes them away; a copy this process is still working on
    // stays.
    void plainCopiesAKillLeftAreTakenAway()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("klient.bmk"));
        Database::open(path);
        const QStringList left{QStringLiteral(".klient.bmk.seal"), QStringLiteral(".klient.bmk.seal-files"),
                               QStringLiteral("..klient.bmk.seal.part"), QStringLiteral("..klient.bmk.seal-files.part-wal"),
                               QStringLiteral(".klient.bmk.check-journal")};
        const QStringList opening{QStringLiteral(".otvoren.bmk.opening"), QStringLiteral(".otvoren.bmk.opening-wal"),
                                  QStringLiteral(".otvoren.bmk.opening-files")};
        const QStringList others{QStringLiteral("klient.bmk.seal"), QStringLiteral(".klient.bmk.sealed"),
                                 QStringLiteral("otvoren.bmk.opening")};
        for (const QString &name : left + opening + others) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("SQLite format 3");
        }
        const auto present = [&](const QStringList &names) {
            QStringList there;
            for (const QString &name : names) {
                if (QFileInfo::exists(folder.filePath(name)))
                    there << name;
            }
            return there;
        };
        {
            // An archive being opened right now under that name.
            const companyfile::TransientCopy working(folder.filePath(QStringLiteral("otvoren.bmk")),
                                                     companyfile::TransientCopy::Kind::Opening);
            QVERIFY(QFile(working.path).open(QIODevice::WriteOnly));
            QVERIFY(companyfile::open(path, companyfile::Use::Working).db);
            QCOMPARE(present(left), QStringList());
            companyfile::settleLostCompanies(folder.path());
            QCOMPARE(present(opening), QStringList{QStringLiteral(".otvoren.bmk.opening")});
        }
        QFile(folder.filePath(opening.constLast())).open(QIODevice::WriteOnly);
        companyfile::settleLostCompanies(folder.path());
        QCOMPARE(present(opening), QStringList());
        QCOMPARE(present(others), others);
    }

    // A path with no company file (mistyped, stale, moved away) opened for
    // work gave an empty file with no company in it, listed from then on.
    // It is refused in words and nothing is made; only the first start
    // makes the file of its first company.
    void aMissingFileIsRefusedAndNothingMade_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("missing") << "missing" << "Файлът %1 не съществува.";
        QTest::newRow("a folder under the name") << "folder" << "%1 не е обикновен файл и не може да бъде файл на фирма.";
    }
    void aMissingFileIsRefusedAndNothingMade()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("klient.bmk"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Working); }),
                 refusal.arg(QDir::toNativeSeparators(path)));
        // Nor by a connection beside the window's, on a company moved away meanwhile.
        QCOMPARE(refusalOf([&] { companyfile::openBeside(path); }), refusal.arg(QDir::toNativeSeparators(path)));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QFileInfo(path).isDir(), kind == QLatin1String("folder"));
        QVERIFY(companyfile::open(folder.filePath(QStringLiteral("parva.bmk")), companyfile::Use::Creating).db);
    }

    // A file name of 247 letters was listed, opened and posted to, while
    // every attachment failed and no backup could be made: the names made
    // of it passed 255 bytes. It is refused at once, saying how long a name
    // may be; one at the bound opens and takes attachments.
    void aFileNameTooLongForItsDerivedNamesIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        QTest::newRow("247 Latin letters") << QString(247, u'k') + QStringLiteral(".bmk") << false;
        QTest::newRow("123 Cyrillic letters") << QString(123, u'к') + QStringLiteral(".bmk") << false;
        // The attachments of a backup could not be copied under 215 bytes.
        QTest::newRow("211 Latin letters") << QString(211, u'k') + QStringLiteral(".bmk") << false;
        QTest::newRow("207 Latin letters") << QString(207, u'k') + QStringLiteral(".bmk") << true;
        QTest::newRow("103 Cyrillic letters") << QString(103, u'к') + QStringLiteral(".bmk") << true;
    }
    void aFileNameTooLongForItsDerivedNamesIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        if (!fits) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            const QString refusal = refusalOf([&] { companyfile::open(path, companyfile::Use::Working); });
            QVERIFY2(refusal.startsWith(QStringLiteral("Името на файла „%1…“ е дълго %2 байта")
                                            .arg(name.left(40))
                                            .arg(QFile::encodeName(name).size())),
                     qPrintable(refusal));
            QVERIFY(refusal.contains(QStringLiteral("на име до 211 байта (до 207 латински или 103 кирилски букви")));
            QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Listing); }), refusal);
            QCOMPARE(QFileInfo(path).size(), 0);
            QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
            return;
        }
        QVERIFY(companyfile::open(path, companyfile::Use::Creating).db);
        // The longest names made of it: the previous store of a restore
        // with its journal, the save file of a copy before an upgrade, and
        // the save file of the attachments of a backup being made.
        for (const QString &made : {companyfile::previousOfRestore(path) + QStringLiteral("-files-journal"),
                                    folder.filePath(QStringLiteral(".") + name.chopped(4)
                                                    + QStringLiteral("-schema999-20261229-002150.bmk.part-journal")),
                                    folder.filePath(QStringLiteral("..") + name.chopped(4)
                                                    + QStringLiteral("-20261229-002150.bmk.staged-files.part-journal"))}) {
            QVERIFY2(QFile::encodeName(QFileInfo(made).fileName()).size() <= 255, qPrintable(made));
            QFile file(made);
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
            file.close();
            QVERIFY(file.remove());
        }
    }

    // A kill during an upgrade left the file half way, and the next open
    // kept a second "copy before the upgrade", of the half-way version,
    // among the backups. The upgrade is whole or not at all: one copy.
    void aKillDuringAnUpgradeLeavesOneCopyBeforeIt()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stara.bmk"));
        test::buildFileAtVersion(path, 40);
        QVERIFY(test::killedAt("upgrade:migrated", [&] { Database::open(path); }));
        const auto db = Database::open(path);
        QCOMPARE(db->schemaVersion(), Database::latestSchemaVersion());
        const QStringList copies =
            QDir(folder.filePath(QStringLiteral("backups"))).entryList({QStringLiteral("*.bmk")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies.constFirst().startsWith(QStringLiteral("stara-schema40-")), qPrintable(copies.constFirst()));
    }

    // A guard of ours dropped in a file of an older version is refused, as
    // before, but the refusal now says what to do.
    void aTriggerOfOursMissingInAnOlderFileSaysWhatToDo()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stara.bmk"));
        test::buildFileAtVersion(path, 40);
        plainExec(path, {QStringLiteral("DROP TRIGGER documents_no_delete_posted")});
        const QByteArray before = test::fileDigest(path);
        QCOMPARE(refusalOf([&] { companyfile::open(path, companyfile::Use::Working); }),
                 QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: липсва тригер "
                                "documents_no_delete_posted. Той е на самата програма, изтрит или променен от друга "
                                "програма: програмата го прави отново сама, когато отвори файл от текущата си версия с "
                                "право за запис върху него и папката му; иначе върнете фирмата от архив („Файл › "
                                "Сигурност › Архиви“)."));
        QCOMPARE(test::fileDigest(path), before);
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

    // The restore makes no link and settles none: a link left under its
    // names is nobody's leftover. A lone one once became a company of the
    // list, read from a file elsewhere; one beside a company, under the
    // name of the previous store, took the place of the company's
    // attachments, which were gone. A second name of a file elsewhere under
    // the lone name is nobody's company either.
    void linksUnderTheRestoresNamesAreLeftAlone()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("tuzhda.bmk"));
        {
            auto db = Database::open(outside);
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        plainExec(files::attachmentStorePath(outside), files::storeSchemaStatements());
        const QByteArray outsideDigest = test::fileDigest(outside);
        const QByteArray outsideStoreDigest = test::fileDigest(files::attachmentStorePath(outside));

        const QString lost = folder.filePath(QStringLiteral("zz.bmk"));
        QVERIFY(QFile::link(outside, companyfile::previousOfRestore(lost)));
        const QString twice = folder.filePath(QStringLiteral("dve.bmk"));
        QCOMPARE(::link(QFile::encodeName(outside).constData(),
                        QFile::encodeName(companyfile::previousOfRestore(twice)).constData()),
                 0);
        companyfile::settleLostCompanies(folder.path());
        companyfile::settleInterruptedRestore(twice);
        QVERIFY(!QFileInfo::exists(lost) && !QFileInfo(lost).isSymLink());
        QVERIFY(!QFileInfo::exists(twice));

        const QString path = folder.filePath(QStringLiteral("klient.bmk"));
        {
            auto db = Database::open(path);
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        plainExec(files::attachmentStorePath(path), files::storeSchemaStatements());
        const QByteArray storeDigest = test::fileDigest(files::attachmentStorePath(path));
        QVERIFY(QFile::link(path, companyfile::previousOfRestore(path)));
        QVERIFY(QFile::link(files::attachmentStorePath(outside),
                            files::attachmentStorePath(companyfile::previousOfRestore(path))));
        const companyfile::Opened opened = companyfile::open(path, companyfile::Use::Working);
        QCOMPARE(opened.storeProblem, QString());
        QVERIFY(!QFileInfo(files::attachmentStorePath(path)).isSymLink());
        QCOMPARE(test::fileDigest(files::attachmentStorePath(path)), storeDigest);
        QCOMPARE(test::fileDigest(outside), outsideDigest);
        QCOMPARE(test::fileDigest(files::attachmentStorePath(outside)), outsideStoreDigest);
    }
};

} // namespace

BRINMARK_TEST(TestCompanyOpening)
#include "tst_company_opening.moc"

/*
 * Seals a company file and its attachments into one password-protected archive, opens it again,
 * and checks what the user is told and what is left on disk when either step is refused. A
 * template company is built once, and each test works on its own copy in a new temporary folder,
 * with one folder for companies and one for archives. Most refusals are provoked by taking a
 * sealed archive apart or altering a company copy, sealing the result and opening that. Folder
 * listings taken before and after show whether a refused operation left anything behind.
 */
#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"
#include "services/admin/SealedContainer.h"
#include "services/admin/SecurityService.h"
#include "services/attachments/AttachmentService.h"
#include "services/attachments/AttachmentStore.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>


namespace {

using namespace tolmo;

// Passed both as the user who creates the template company and as the acting user of the services,
// which is why this name may seal while the auditor added in refusals() may not.
const QString backupChief = QStringLiteral("Главна Петрова");
// 16 characters, above the minimum of 12. The wrong-password row differs from it in the last digit
// alone.
const QString goodPassword = QStringLiteral("Зелена ябълка 42");

// A file that cannot be read gives the same empty array as an empty one, so callers compare the
// result with content they expect.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. A failure ends the whole run, since a test that goes on with
// half its input would report something misleading.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Statements run past the program's guards, as another tool would.
void rawStatements(const QString &path, const QStringList &statements)
{
    // The path in the connection name keeps this connection apart from the program's own and from
    // those to other files.
    const QString name = QStringLiteral("raw-%1").arg(path);
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(path);
        if (!conn.open())
            qFatal("cannot open %s", qPrintable(path));
        for (const QString &sql : statements) {
            QSqlQuery q(conn);
            if (!q.exec(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        }
        conn.close();
    }
    // The connection object and its queries must be gone before the name is removed, or Qt warns
    // that the connection is still in use. The inner block above ends their lives in time.
    QSqlDatabase::removeDatabase(name);
}

// Drops the first of the file's own guard triggers.
void dropOneGuard(const QString &path)
{
    const QString name = QStringLiteral("guards-%1").arg(path);
    QString trigger;
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(path);
        conn.open();
        // Ordering by name picks the same trigger on each run. Triggers whose names begin with
        // "audit" are passed over.
        QSqlQuery q(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE 'audit%' "
                                   "ORDER BY name LIMIT 1"),
                    conn);
        if (q.next())
            trigger = q.value(0).toString();
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (trigger.isEmpty())
        qFatal("no guard trigger in %s", qPrintable(path));
    // The lookup connection is already closed here, so the drop runs on a connection of its own.
    // The quotes let the statement take a trigger name of any shape.
    rawStatements(path, {QStringLiteral("DROP TRIGGER \"%1\"").arg(trigger)});
}

// Qt Test calls initTestCase once, then init and cleanup around each test and each data row, and
// cleanupTestCase at the end. Tests may therefore change the company and its folders freely, but
// not the template.
class TestSealedBackup : public QObject {
    Q_OBJECT

    QTemporaryDir templateDir;
    // Set by the registry when the template is created. Afterwards tests copy or read this file
    // and do not write to it.
    QString templateFile;
    // Declared before db so that, even without cleanup(), the database is destroyed first and its
    // folder after it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;

    QString companies() const { return dir->filePath(QStringLiteral("companies")); }
    QString outFolder() const { return dir->filePath(QStringLiteral("usb")); }
    // Hidden names are listed too, because the unfinished archive is written under a name that
    // begins with a dot. The sorting lets a result be compared with a literal list.
    QStringList namesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // What the company folder holds besides the open file and its log.
    QStringList strangersBesideCompany() const
    {
        // The attachment store, "akme-ood.bmk-files", is deliberately left in the result, so tests
        // that attach files expect to see it. Folders are listed as well, which makes a new
        // "backups" folder show up.
        QStringList names = namesIn(companies());
        names.removeAll(QStringLiteral("akme-ood.bmk"));
        names.removeAll(QStringLiteral("akme-ood.bmk-wal"));
        names.removeAll(QStringLiteral("akme-ood.bmk-shm"));
        return names;
    }
    // Opens the archive with the reader written from the layout alone, into
    // `plain` (and `plain` + "-files" for a store). Empty when it did; else
    // "skip: " and why the reader cannot run here, or what it said.
    static QString openIndependently(const QString &sealed, const QString &plain)
    {
        // sqlite3 is required here as well as python3, so that callers who get past the skip can
        // use sqliteSays without looking for it again.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            return QStringLiteral("skip: python3 or sqlite3 is not installed");
        QProcess reader;
        reader.start(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/admin/sealed_open.py"), sealed, plain,
                              goodPassword});
        if (!reader.waitForFinished(120000))
            return QStringLiteral("the reader did not finish");
        // A Python OSError is taken to mean that the library could not be loaded, which skips the
        // test. Any other failing exit is handed back as a real error with the reader's own words.
        const QByteArray said = reader.readAllStandardError();
        if (reader.exitCode() != 0 && said.contains("OSError"))
            return QStringLiteral("skip: libsodium cannot be loaded from Python");
        return reader.exitCode() == 0 ? QString() : QString::fromUtf8(said);
    }
    // Asks the sqlite3 command-line tool and not the program's database code, so a mistake in that
    // code cannot hide itself. The output is trimmed, so a single value compares directly.
    static QByteArray sqliteSays(const QString &file, const QString &sql)
    {
        QProcess check;
        check.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")), {file, sql});
        check.waitForFinished(60000);
        return check.readAllStandardOutput().trimmed();
    }

    // What a sealed archive holds once opened.
    static QByteArray plainOf(const QString &sealed)
    {
        // An archive that does not open gives an empty array. The tests that cut the result apart
        // first rely on the sealing having worked, since they count back from its end.
        return cryptobox::open(bytesOf(sealed), goodPassword).value_or(QByteArray());
    }

    // Seals those plain bytes and opens them as a new company file of the
    // folder; the refusal, or empty.
    QString openedTarget() const { return QDir(companies()).filePath(QStringLiteral("ново.bmk")); }
    // The sealing here takes the bytes as they are, without the checks sealedBackup makes, so a
    // test can put any content inside a properly encrypted archive. What is then refused is the
    // content and not the encryption.
    QString openPlain(const QByteArray &plain) const
    {
        // Kept outside the companies folder, so it does not appear among the strangers there; each
        // call overwrites it.
        const QString source = dir->filePath(QStringLiteral("in.bmk-enc"));
        writeBytes(source, cryptobox::seal(plain, goodPassword));
        return SecurityService::openBackup(source, goodPassword, openedTarget()).error;
    }

    // Gives the path of the new archive, or an empty one when sealing is refused. The reason then
    // goes to the test log, because callers see just the path.
    QString sealNow(const QString &password = goodPassword)
    {
        QString path;
        const IdResult r = SecurityService(*db, backupChief).sealedBackup(outFolder(), password, &path);
        if (!r.ok())
            qWarning("sealing: %s", qPrintable(r.error));
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The cost is a setting of the whole process, not of one object, so it holds for every
        // test until changed. An empty value puts the program's own cost back, as cleanupTestCase
        // does.
        cryptobox::setSealingCostForTests({1, 8192});
        CompanyInfo info;
        info.name = QStringLiteral("Акме ООД");
        info.eik = QStringLiteral("123456786");
        QCOMPARE(CompanyRegistry(templateDir.path()).create(info, 2026, backupChief, &templateFile).error, QString());
        auto made = Database::open(templateFile);
        // One document gives the later count something to find: with an empty table, a copy that
        // lost its rows would still compare equal.
        made->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date) VALUES ('МО', 'order', '2026-01-15')"));
        // In write-ahead mode recent changes may sit in a separate log file. Leaving that mode
        // puts everything into the one file, which init() copies and other tests read as raw
        // bytes.
        made->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    void cleanupTestCase() { cryptobox::setSealingCostForTests({}); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(companies());
        QDir().mkpath(outFolder());
        const QString path = QDir(companies()).filePath(QStringLiteral("akme-ood.bmk"));
        QVERIFY(QFile::copy(templateFile, path));
        // A copied file takes over the permissions of its source, so they are set here to what the
        // database needs for writing.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        db = Database::open(path);
    }
    void cleanup()
    {
        // The database is closed first, while its file and log still exist; removing the folder
        // under an open connection fails on systems that lock open files.
        db.reset();
        dir.reset();
    }

    void sealsAndOpensBack()
    {
        // The plain copy must never go through the shared temporary folder.
        QTemporaryDir sharedTemp;
        // The variable is changed around the sealing alone and put back before the first check,
        // because a failed check leaves the function at once and later tests would inherit the
        // changed value.
        const QByteArray savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(sharedTemp.path()));
        const QString sealed = sealNow();
        qputenv("TMPDIR", savedTmp);
        QVERIFY(!sealed.isEmpty());
        // The plain copy need not reach the disk, but the company file is
        // still forced to it on every commit after the sealing.
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
        QCOMPARE(namesIn(sharedTemp.path()), QStringList());
        QCOMPARE(strangersBesideCompany(), QStringList());
        QVERIFY2(QRegularExpression(QStringLiteral("^Акме ООД-\\d{8}-\\d{6}\\.bmk-enc$"))
                     .match(QFileInfo(sealed).fileName())
                     .hasMatch(),
                 qPrintable(sealed));
        // An exact match with one name also shows that no hidden ".part" file stayed behind.
        QCOMPARE(namesIn(outFolder()), QStringList{QFileInfo(sealed).fileName()});
        // The newest audit entry must name the archive by file name alone, without the folder it
        // went to.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Създаден шифрован архив: ") + QFileInfo(sealed).fileName());
        QVERIFY(bytesOf(sealed).startsWith("BRINMENC2"));

        const QString target = QDir(companies()).filePath(QStringLiteral("копие.bmk"));
        QCOMPARE(SecurityService::openBackup(sealed, goodPassword, target).error, QString());
        // The opened copy holds the company's books unencrypted, so nobody but its owner may read
        // or write it.
        QCOMPARE(test::fileMode(target), 0600);
        QCOMPARE(CompanyRegistry::verifyBackup(target, nullptr).error, QString());
        QCOMPARE(strangersBesideCompany(), QStringList{QStringLiteral("копие.bmk")});
        auto opened = Database::open(target);
        QCOMPARE(CompanyService(*opened).info().name, QStringLiteral("Акме ООД"));
        // The copy is the company as it was when sealed: everything but the
        // audit entry of the sealing itself.
        for (const char *sql : {"SELECT COUNT(*) FROM documents", "SELECT COUNT(*) FROM entries"})
            QCOMPARE(opened->scalar(QString::fromLatin1(sql)).toLongLong(), db->scalar(QString::fromLatin1(sql)).toLongLong());
        QCOMPARE(opened->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 1);
        // The copy is taken before the sealing is logged. If the company has 5 audit entries
        // afterwards, the archive holds 4.
        QCOMPARE(opened->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong() + 1,
                 db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong());
    }

    // A decryptor written from libsodium's documentation alone opens the
    // file, and SQLite finds the result sound.
    void independentReaderOpensIt()
    {
        // The program's own cost, as a user's archive has it.
        cryptobox::setSealingCostForTests({});
        const QString sealed = sealNow();
        // Put back before the result is checked, since a failed check would return and leave the
        // remaining tests at the slower cost.
        cryptobox::setSealingCostForTests({1, 8192});
        QVERIFY(!sealed.isEmpty());
        const QString plain = dir->filePath(QStringLiteral("plain.sqlite"));
        const QString read = openIndependently(sealed, plain);
        if (read.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(read.mid(6)));
        // Whatever the reader printed on standard error becomes the failure message.
        QVERIFY2(read.isEmpty(), qPrintable(read));
        QCOMPARE(sqliteSays(plain, QStringLiteral("PRAGMA integrity_check;")), QByteArray("ok"));

        // The same reader refuses a wrong password.
        QProcess wrong;
        // This run is reached only after the same script has opened the archive with the right
        // password, so a failing exit here cannot come from a missing tool or library.
        wrong.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                    {QStringLiteral(BRINMARK_TESTS_DIR "/services/admin/sealed_open.py"), sealed,
                     dir->filePath(QStringLiteral("no.sqlite")), QStringLiteral("друга парола 12")});
        QVERIFY(wrong.waitForFinished(120000));
        QVERIFY(wrong.exitCode() != 0);
    }

    // The archive carries the attached files: opened, each file of the
    // company gives back its content, and a reader that knows only how the
    // archive is laid out finds both files sound.
    void sealsTheAttachedFiles()
    {
        const AttachmentService files(*db, backupChief);
        // The first and third files have the same content under different names, so the store
        // should keep it once. The 300000 bytes in the middle make the archive's content longer
        // than one chunk.
        const QList<QPair<QString, QByteArray>> attached{{QStringLiteral("бележка.txt"), "бележка за склада"},
                                                         {QStringLiteral("договор.pdf"), QByteArray(300000, 'x')},
                                                         {QStringLiteral("копие.txt"), "бележка за склада"}};
        QList<qint64> ids;
        for (const auto &[name, content] : attached) {
            const IdResult added = files.add(name, content, QString(), 0, 0, QString());
            QVERIFY2(added.ok(), qPrintable(added.error));
            ids << added.id;
        }
        const QString sealed = sealNow();
        QVERIFY(!sealed.isEmpty());
        // The company file, the store and the trailer go to the sealing as
        // one stream, read across the end of a chunk.
        QVERIFY(plainOf(sealed).size() > cryptobox::chunkSize);
        QCOMPARE(strangersBesideCompany(), QStringList{QStringLiteral("akme-ood.bmk-files")});

        const QString target = QDir(companies()).filePath(QStringLiteral("копие.bmk"));
        QCOMPARE(SecurityService::openBackup(sealed, goodPassword, target).error, QString());
        QCOMPARE(test::fileMode(target + QStringLiteral("-files")), 0600);
        QCOMPARE(strangersBesideCompany(), QStringList({QStringLiteral("akme-ood.bmk-files"), QStringLiteral("копие.bmk"),
                                                         QStringLiteral("копие.bmk-files")}));
        {
            // The block closes the opened company before the test goes on to the other archives
            // and files.
            auto opened = Database::open(target);
            const AttachmentService openedFiles(*opened, backupChief);
            // The copy keeps the row ids of the original, so the ids collected while adding still
            // find their files.
            for (qsizetype i = 0; i < ids.size(); ++i) {
                QString error;
                QCOMPARE(openedFiles.contentToRead(ids.at(i), &error).value_or(QByteArray()), attached.at(i).second);
                QCOMPARE(error, QString());
            }
            QCOMPARE(openedFiles.missingContent(), qint64(0));
        }

        // A store already lying under the new name is never taken over.
        const QString second = QDir(companies()).filePath(QStringLiteral("второ.bmk"));
        // Just the store's name is taken; the company file's own name is free. The refusal must
        // come before the company file is left in place, otherwise it would sit next to a store
        // that is not its own.
        writeBytes(second + QStringLiteral("-files"), "someone's store");
        QCOMPARE(SecurityService::openBackup(sealed, goodPassword, second).error,
                 QStringLiteral("Вече има файл „%1“.").arg(QDir::toNativeSeparators(second + QStringLiteral("-files"))));
        QVERIFY(!QFileInfo::exists(second));
        QCOMPARE(bytesOf(second + QStringLiteral("-files")), QByteArray("someone's store"));

        const QString plain = dir->filePath(QStringLiteral("plain.sqlite"));
        const QString read = openIndependently(sealed, plain);
        if (read.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(read.mid(6)));
        QVERIFY2(read.isEmpty(), qPrintable(read));
        QCOMPARE(sqliteSays(plain, QStringLiteral("PRAGMA integrity_check;")), QByteArray("ok"));
        // Three files were attached but two of them share their bytes, and the store holds one row
        // for each distinct content.
        QCOMPARE(sqliteSays(plain + QStringLiteral("-files"), QStringLiteral("SELECT COUNT(*) FROM blobs;")),
                 QByteArray("2"));
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        // Eleven characters, one short of the minimum, even with a digit among them.
        QTest::newRow("eleven") << "abcdefghij1" << "Паролата за архива е поне 12 знака.";
        QTest::newRow("eight, once enough") << "abcdefg1" << "Паролата за архива е поне 12 знака.";
        QTest::newRow("twelve letters") << "абвгдежзийкл" << "";
        // The name of the acting user is part of this password, and it is still accepted. Together
        // with the rows for letters alone and for plain words, it fixes length as the one rule
        // tested here.
        QTest::newRow("the user's name in it") << "петрова12345" << "";
        QTest::newRow("a passphrase of words") << "зелена ябълка под моста" << "";
        QTest::newRow("twelve with a digit") << "абвгдежзийк1" << "";
    }
    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, error);
        QString path;
        QCOMPARE(SecurityService(*db, backupChief).sealedBackup(outFolder(), password, &path).error, error);
        // An accepted password leaves exactly one entry in the folder and a refused one leaves
        // none, so the check comes before anything is written.
        QCOMPARE(namesIn(outFolder()).size(), error.isEmpty() ? 1 : 0);
        QCOMPARE(strangersBesideCompany(), QStringList());
    }

    void refusals()
    {
        const QString missing = dir->filePath(QStringLiteral("няма"));
        QCOMPARE(SecurityService(*db, backupChief).sealedBackup(missing, goodPassword).error,
                 QStringLiteral("Папката „%1“ не съществува.").arg(QDir::toNativeSeparators(missing)));
        // A folder name made of spaces is trimmed to nothing, which is why the message quotes an
        // empty name.
        QCOMPARE(SecurityService(*db, backupChief).sealedBackup(QStringLiteral("  "), goodPassword).error,
                 QStringLiteral("Папката „“ не съществува."));
        // The service is given a full name, so the user row must carry the same "Одитор" for the
        // auditor's role to be found. The message goes on after the part compared here.
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('aud', 'Одитор', 'auditor')"));
        QVERIFY(SecurityService(*db, QStringLiteral("Одитор"))
                    .sealedBackup(outFolder(), goodPassword)
                    .error.startsWith(QStringLiteral("Нямате право за това действие")));
        QCOMPARE(namesIn(outFolder()), QStringList());
        QCOMPARE(strangersBesideCompany(), QStringList());
    }

    // A sealing that fails leaves the archive already there under the same
    // name as it was, and no plain copy anywhere.
    void failureKeepsTheEarlierFile()
    {
        // An archive's name carries the second in which it is made, and that second cannot be
        // known in advance. Preparing the names for this second and the next 29 means a sealing
        // that starts within that time meets a prepared one.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList earlier;
        for (int s = 0; s < 30; ++s) {
            // The company name must be the template's, otherwise the prepared names would differ
            // from the one the service chooses and nothing would stand in its way.
            const QString name = SecurityService::sealedFileName(QStringLiteral("Акме ООД"), now.addSecs(s));
            const QString path = QDir(outFolder()).filePath(name);
            writeBytes(path, "earlier good archive");
            earlier << path;
            // Where the new archive would be written first: taken by a folder.
            QDir().mkpath(QDir(outFolder()).filePath(QStringLiteral(".") + name + QStringLiteral(".part")));
        }
        QString path;
        const IdResult r = SecurityService(*db, backupChief).sealedBackup(outFolder(), goodPassword, &path);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.startsWith(QStringLiteral("Файлът „")), qPrintable(r.error));
        // The path is handed out on success alone, so a caller cannot mistake the earlier archive
        // for a new one.
        QVERIFY(path.isEmpty());
        for (const QString &file : earlier)
            QCOMPARE(bytesOf(file), QByteArray("earlier good archive"));
        QCOMPARE(strangersBesideCompany(), QStringList());
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Акме ООД" << "Акме ООД-20260305-091507.bmk-enc";
        // Each forbidden character turns into one hyphen and runs are not merged: the question
        // mark and the quote after "d" give two.
        QTest::newRow("unsafe characters") << "a/b:c*d?\"e<f>g|h\\i" << "a-b-c-d--e-f-g-h-i-20260305-091507.bmk-enc";
        // Spaces at the ends go, and a run of spaces and tabs inside becomes a single space.
        QTest::newRow("white space") << "  Акме \t  ООД " << "Акме ООД-20260305-091507.bmk-enc";
        // A name with nothing left in it falls back to "firma", so the file name never starts with
        // the hyphen before the date.
        QTest::newRow("nothing left") << "   " << "firma-20260305-091507.bmk-enc";
        // A name of 183 letters, as the registry takes one, made an archive
        // name of 363 bytes that no folder takes: its first 120 bytes, at a
        // whole letter, with no space left at the cut.
        const QString longName = QStringLiteral("Търговско дружество ") + QString(163, u'Б');
        // The two words with their spaces take 38 bytes in UTF-8 and each further letter takes 2,
        // so 41 of them fit: 38 + 82 = 120.
        QTest::newRow("a name of 183 letters")
            << longName << QStringLiteral("Търговско дружество ") + QString(41, u'Б') + QStringLiteral("-20260305-091507.bmk-enc");
        // 59 letters take 118 bytes and the space makes 119. The next letter needs 2 and would
        // reach 121, so the cut falls after the space, which is then dropped as well.
        QTest::newRow("cut at a space") << QString(59, u'Я') + QStringLiteral(" ООД") + QString(100, u'x')
                                        << QString(59, u'Я') + QStringLiteral("-20260305-091507.bmk-enc");
    }
    void fileNames()
    {
        QFETCH(QString, company);
        QFETCH(QString, name);
        // The expected names hold 091507 for 9:15:07, so each part of the time is padded to two
        // digits.
        QCOMPARE(SecurityService::sealedFileName(company, QDateTime(QDate(2026, 3, 5), QTime(9, 15, 7))), name);
    }

    void openingRefusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        // A wrong password and damaged bytes give the same message, because authenticated
        // decryption fails in the same way for both and cannot tell them apart.
        QTest::newRow("wrong password") << "wrong" << "Паролата е грешна или файлът е повреден.";
        QTest::newRow("a changed byte") << "flip" << "Паролата е грешна или файлът е повреден.";
        QTest::newRow("cut") << "cut" << "Паролата е грешна или файлът е повреден.";
        QTest::newRow("not sealed") << "plain" << "Файлът не е шифрован архив на „Brinmark“.";
        QTest::newRow("no company file inside") << "text" << "Архивът не съдържа фирмен файл.";
        // Expected texts are compared as beginnings, so these two rows leave open which trigger
        // the rest of the message names.
        QTest::newRow("a trigger of someone else's") << "trigger" << "Архивът не мина проверката";
        QTest::newRow("a guard trigger dropped") << "dropped" << "Архивът не мина проверката";
        QTest::newRow("no company in it") << "nocompany" << "Архивът не мина проверката: файлът не съдържа фирма.";
    }
    void openingRefusalsWriteNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        const QString source = dir->filePath(QStringLiteral("in.bmk-enc"));
        QString password = goodPassword;
        if (kind == QLatin1String("wrong") || kind == QLatin1String("flip") || kind == QLatin1String("cut")) {
            // These three kinds start from a real archive of the open company. Each then spoils
            // one thing: the password, a single bit in the middle, or the last byte.
            QByteArray bytes = bytesOf(sealNow());
            if (kind == QLatin1String("wrong"))
                password = QStringLiteral("Зелена ябълка 43");
            else if (kind == QLatin1String("flip"))
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
            else
                bytes.chop(1);
            writeBytes(source, bytes);
        } else if (kind == QLatin1String("plain")) {
            // The template is a sound company file that was never encrypted, so it lacks the mark
            // an archive begins with.
            writeBytes(source, bytesOf(templateFile));
        } else if (kind == QLatin1String("text")) {
            // The encryption is in order and the password right, so the refusal has to come from
            // looking at what is inside.
            writeBytes(source, cryptobox::seal(QByteArray("just some text, not a company"), password));
        } else {
            // A company copy changed by another tool before it was sealed.
            const QString copy = dir->filePath(QStringLiteral("changed.bmk"));
            // The copy is altered outside the companies folder. The template is not in write-ahead
            // mode, so after rawStatements closes it the changes are in the file itself, and
            // reading its bytes picks them up.
            QVERIFY(QFile::copy(templateFile, copy));
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (kind == QLatin1String("trigger"))
                rawStatements(copy, {QStringLiteral("CREATE TRIGGER quiet AFTER INSERT ON documents BEGIN "
                                                    "DELETE FROM audit_log; END")});
            else if (kind == QLatin1String("dropped"))
                dropOneGuard(copy);
            else
                rawStatements(copy, {QStringLiteral("PRAGMA foreign_keys = OFF"), QStringLiteral("DELETE FROM company")});
            // Sealed directly, past sealedBackup, which checks the company copy before it writes
            // an archive.
            writeBytes(source, cryptobox::seal(bytesOf(copy), password));
        }
        // Taken after the sealing and just before the opening, so a difference later can be put
        // down to the opening alone.
        const QStringList before = strangersBesideCompany();
        const QString target = QDir(companies()).filePath(QStringLiteral("ново.bmk"));
        const IdResult r = SecurityService::openBackup(source, password, target);
        QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(strangersBesideCompany(), before);
    }

    // An archive sealed by an older version of the program was refused by
    // every later one ("отворете го с версията, която го е създала"), which
    // the user who updated no longer has: it opens into a new company file
    // brought up to date, its copy from before the upgrade among the new
    // company's backups. One that another tool changed is compared with
    // what its own version made and refused, leaving nothing.
    void anArchiveOfAnOlderVersionOpens()
    {
        const QString older = dir->filePath(QStringLiteral("older.bmk"));
        test::buildFileAtVersion(older, 40);
        // A file built at version 40 gets its company row here, since an archive without one is
        // refused. Leaving write-ahead mode last puts both changes into the file whose bytes are
        // sealed.
        rawStatements(older, {QStringLiteral("INSERT INTO company (id, name, eik, accounting_basis) "
                                             "VALUES (1, 'Акме ООД', '123456786', 'НСС')"),
                              QStringLiteral("PRAGMA journal_mode = DELETE")});
        // Emptied first, so the single copy counted below is the one this opening made.
        const QString backups = QDir(companies()).filePath(QStringLiteral("backups"));
        QDir(backups).removeRecursively();
        QCOMPARE(openPlain(bytesOf(older)), QString());
        {
            // A read-only connection cannot upgrade the file itself, so the latest version found
            // here shows that openBackup had already done it.
            auto opened = Database::openReadOnly(openedTarget());
            QCOMPARE(opened->schemaVersion(), Database::latestSchemaVersion());
            QCOMPARE(opened->scalar(QStringLiteral("SELECT name FROM company WHERE id = 1")).toString(),
                     QStringLiteral("Акме ООД"));
        }
        QCOMPARE(QDir(backups).entryList({QStringLiteral("ново-schema40-*.bmk")}, QDir::Files).size(), 1);

        // Opened again under the same name, it meets the copy of the same
        // bytes from the first time and takes it for its own; refused for a
        // store in the way, it leaves that copy as it found it.
        const QStringList first = QDir(backups).entryList({QStringLiteral("ново-schema40-*.bmk")}, QDir::Files);
        // With the company file gone, the empty store put under its name next is the sole thing in
        // the way.
        QFile::remove(openedTarget());
        QFile way(files::attachmentStorePath(openedTarget()));
        QVERIFY(way.open(QIODevice::WriteOnly));
        way.close();
        // Lets the clock move on, so a second backup with the time in its name would not land on
        // the first one's name and go unnoticed in the list.
        test::waitForNextSecond();
        QCOMPARE(openPlain(bytesOf(older)),
                 QStringLiteral("Вече има файл „%1“.").arg(QDir::toNativeSeparators(way.fileName())));
        // The same list as before means the refused opening neither added a copy nor took away the
        // one that was there.
        QCOMPARE(QDir(backups).entryList({QStringLiteral("ново-schema40-*.bmk")}, QDir::Files), first);
        QVERIFY(way.remove());

        QFile::remove(openedTarget());
        QDir(backups).removeRecursively();
        // The trigger does nothing when it fires. Its presence is enough, because the file's
        // structure is compared with what version 40 makes.
        rawStatements(older, {QStringLiteral("CREATE TRIGGER zz_quiet AFTER INSERT ON documents BEGIN SELECT 1; END")});
        const QStringList before = strangersBesideCompany();
        QCOMPARE(openPlain(bytesOf(older)),
                 QStringLiteral("Архивът не мина проверката: Файлът не е във вида, в който програмата пази фирмите: "
                                "чужд тригер zz_quiet."));
        QVERIFY(!QFileInfo::exists(openedTarget()));
        // The backups folder was removed above and folders are listed too, so this also shows that
        // the refused file got no copy there.
        QCOMPARE(strangersBesideCompany(), before);
    }

    // A plaintext that ends in the trailer's mark but whose lengths do not
    // fit the company file and the store is refused: the store's bytes never
    // pass for part of the company file of an archive that opens without
    // its files.
    void badTrailersAreRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        const QString unfit = QStringLiteral("Архивът не мина проверката: дължините в края му не отговарят на "
                                             "фирмения файл и прикачените файлове в него.");
        // The unchanged archive goes through the same steps and opens, which shows that the other
        // rows fail because of their change and not because of how the test reseals them.
        QTest::newRow("as sealed") << "" << "";
        QTest::newRow("the store one byte shorter") << "store-1" << unfit;
        QTest::newRow("the store one byte longer") << "store+1" << unfit;
        QTest::newRow("the company file one byte longer") << "company+1" << unfit;
        // 2^62 still fits a signed 64-bit number, so it does not turn negative on conversion; it
        // has to be refused for not matching the real size.
        QTest::newRow("a store of 2^62 bytes") << "store=2^62" << unfit;
        QTest::newRow("a company file of 2^62 bytes") << "company=2^62" << unfit;
        QTest::newRow("a store larger than the archive") << "store=all" << unfit;
        QTest::newRow("a store of nothing") << "store=0" << unfit;
        // Both stored lengths stay true here, but the 22 extra bytes make the whole longer than
        // company file, store and trailer together.
        QTest::newRow("junk between the company file and the store") << "junk" << unfit;
        // Without the mark at the end the plaintext looks like a company file alone, followed by
        // the store's bytes. It must be refused and not opened with that surplus.
        QTest::newRow("the trailer cut off") << "no trailer" << unfit;
    }
    void badTrailersAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, error);
        QVERIFY(AttachmentService(*db, backupChief)
                    .add(QStringLiteral("бележка.txt"), "бележка", QString(), 0, 0, QString())
                    .ok());
        QByteArray plain = plainOf(sealNow());
        // The last 24 bytes are the trailer: 8 bytes of mark, then the lengths of the company file
        // and of the store, each as 8 bytes with the highest first. They sit at offsets 8 and 16
        // from its start.
        const qsizetype tail = plain.size() - 24;
        QVERIFY(plain.mid(tail).startsWith("BMKFILES"));
        const quint64 company = qFromBigEndian<quint64>(plain.constData() + tail + 8);
        const quint64 store = qFromBigEndian<quint64>(plain.constData() + tail + 16);
        // Overwrites one length in place, counted from the trailer's start. That start is fixed
        // beforehand, so this works only while the plaintext keeps its size; each row makes a
        // single change.
        const auto setLength = [&](int at, quint64 length) { qToBigEndian<quint64>(length, plain.data() + tail + at); };
        if (change == QLatin1String("store-1"))
            setLength(16, store - 1);
        else if (change == QLatin1String("store+1"))
            setLength(16, store + 1);
        else if (change == QLatin1String("company+1"))
            setLength(8, company + 1);
        else if (change == QLatin1String("store=2^62"))
            setLength(16, quint64(1) << 62);
        else if (change == QLatin1String("company=2^62"))
            setLength(8, quint64(1) << 62);
        else if (change == QLatin1String("store=all"))
            setLength(16, quint64(plain.size()) * 2);
        else if (change == QLatin1String("store=0"))
            setLength(16, 0);
        else if (change == QLatin1String("junk"))
            plain.insert(qsizetype(company), QByteArray("junk between the parts"));
        else if (change == QLatin1String("no trailer"))
            plain.chop(24);
        const QStringList before = strangersBesideCompany();
        QCOMPARE(openPlain(plain), error);
        // The new company file exists exactly when no refusal is expected, which covers both
        // outcomes in one check.
        QCOMPARE(QFileInfo::exists(openedTarget()), error.isEmpty());
        if (error.isEmpty())
            return;
        QCOMPARE(strangersBesideCompany(), before);
    }

    // The store that comes with the company file holds every file the
    // company keeps: another company's store, none at all, or a table of
    // other columns is refused, naming how many files are missing.
    void theStoreMustBeTheCompanys_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("error");
        QTest::newRow("its own") << "own" << "";
        // The two files this company keeps are both absent from the other store. Its one foreign
        // file does not make up for either of them.
        QTest::newRow("another company's") << "other"
                                           << "Архивът не мина проверката: 2 прикачени файла на фирмата липсват в него.";
        QTest::newRow("none") << "none" << "Архивът не мина проверката: 2 прикачени файла на фирмата липсват в него.";
        // Here the key is present but its bytes do not match it, so the file counts as damaged and
        // not as missing, and the second file is still found intact.
        QTest::newRow("other bytes under a file's key") << "changed"
                                                        << "Архивът не мина проверката: 1 прикачен файл на фирмата в него "
                                                           "е повреден.";
        QTest::newRow("no bytes under a file's key") << "emptied"
                                                     << "Архивът не мина проверката: 1 прикачен файл на фирмата в него е "
                                                        "повреден.";
        QTest::newRow("other columns") << "columns"
                                       << "Архивът не мина проверката: хранилището на прикачените файлове не е на "
                                          "програмата (променена е таблица blobs).";
    }
    void theStoreMustBeTheCompanys()
    {
        QFETCH(QString, store);
        QFETCH(QString, error);
        const AttachmentService files(*db, backupChief);
        QVERIFY(files.add(QStringLiteral("договор.txt"), "договор на Акме", QString(), 0, 0, QString()).ok());
        QVERIFY(files.add(QStringLiteral("фактура.txt"), "фактура на Акме", QString(), 0, 0, QString()).ok());
        const QByteArray own = plainOf(sealNow());
        // The company length stands 16 bytes before the end, after the mark. The store is what
        // remains between: with 1000 bytes in all and a company file of 700, it is 1000 - 24 - 700
        // = 276.
        const quint64 companyLength = qFromBigEndian<quint64>(own.constData() + own.size() - 16);
        const QByteArray company = own.left(qsizetype(companyLength));
        QByteArray storeBytes = own.mid(qsizetype(companyLength), own.size() - 24 - qsizetype(companyLength));
        if (store == QLatin1String("other")) {
            // Company B: the same books, one file of its own.
            const QString otherPath = dir->filePath(QStringLiteral("other.bmk"));
            QVERIFY(QFile::copy(templateFile, otherPath));
            QFile::setPermissions(otherPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            {
                // The block closes the other company before its store is read from disk as plain
                // bytes.
                auto other = Database::open(otherPath);
                QVERIFY(AttachmentService(*other, backupChief)
                            .add(QStringLiteral("чужд.txt"), "файл на друга фирма", QString(), 0, 0, QString())
                            .ok());
            }
            storeBytes = bytesOf(otherPath + QStringLiteral("-files"));
        } else if (store == QLatin1String("changed") || store == QLatin1String("emptied")) {
            // The store opened elsewhere, the bytes under the contract's key
            // replaced; its key and size kept.
            const QString edited = dir->filePath(QStringLiteral("edited-files"));
            writeBytes(edited, storeBytes);
            // The replacement text has as many bytes as the original, so the recorded size still
            // fits and the content's hash alone gives it away. The other variant leaves an empty
            // value under the key.
            rawStatements(edited, {QStringLiteral("UPDATE blobs SET data = %1 WHERE sha256 = '%2'")
                                       .arg(store == QLatin1String("changed") ? QStringLiteral("CAST('договор на Бета' AS BLOB)")
                                                                              : QStringLiteral("X''"),
                                            AttachmentStore::sha256("договор на Акме"))});
            storeBytes = bytesOf(edited);
        } else if (store == QLatin1String("columns")) {
            const QString odd = dir->filePath(QStringLiteral("odd-files"));
            writeBytes(odd, storeBytes);
            // The rows stay as they were; the extra column alone changes the table's definition,
            // and that is what is refused.
            rawStatements(odd, {QStringLiteral("ALTER TABLE blobs ADD COLUMN origin TEXT")});
            storeBytes = bytesOf(odd);
        }
        QByteArray plain = company;
        // For "none" the company file is sealed by itself, without a trailer. That form is valid
        // for a company without attachments, but this one still lists two.
        if (store != QLatin1String("none")) {
            QByteArray trailer("BMKFILES");
            // Makes room for the two lengths after the mark. The two writes that follow fill the
            // 16 new bytes completely.
            trailer.resize(24);
            qToBigEndian<quint64>(quint64(company.size()), trailer.data() + 8);
            qToBigEndian<quint64>(quint64(storeBytes.size()), trailer.data() + 16);
            plain += storeBytes + trailer;
        }
        const QStringList before = strangersBesideCompany();
        QCOMPARE(openPlain(plain), error);
        if (error.isEmpty()) {
            auto opened = Database::open(openedTarget());
            // Opening without an error is not enough: the store must also have arrived under the
            // name the opened company looks for.
            QCOMPARE(AttachmentService(*opened, backupChief).missingContent(), qint64(0));
            return;
        }
        QVERIFY(!QFileInfo::exists(openedTarget()));
        QCOMPARE(strangersBesideCompany(), before);
    }

    // An archive that would be refused for a missing file is not written:
    // the user hears of it while the file may still be found.
    void sealingNeedsEveryFile()
    {
        const AttachmentService files(*db, backupChief);
        QVERIFY(files.add(QStringLiteral("договор.txt"), "договор на Акме", QString(), 0, 0, QString()).ok());
        // Takes the content out of the store while the company's record of the file stays, as
        // happens when the two drift apart.
        QVERIFY(AttachmentStore(*db).remove(AttachmentStore::sha256("договор на Акме")));
        QString path;
        QCOMPARE(SecurityService(*db, backupChief).sealedBackup(outFolder(), goodPassword, &path).error,
                 QStringLiteral("Копието на фирмения файл не е годно: 1 прикачен файл на фирмата липсва в него; "
                                "върнете файла „akme-ood.bmk-files“ от копие."));
        QCOMPARE(namesIn(outFolder()), QStringList());
        // The store file itself is still there, just without that content, and the refused sealing
        // left no partial copy beside it.
        QCOMPARE(strangersBesideCompany(), QStringList{QStringLiteral("akme-ood.bmk-files")});
    }

    void openingNeverReplacesAFile()
    {
        const QString sealed = sealNow();
        // The name is taken by a file that is no company at all; the refusal depends on the name
        // being in use and not on what the file holds.
        const QString target = QDir(companies()).filePath(QStringLiteral("заето.bmk"));
        writeBytes(target, "someone's file");
        QCOMPARE(SecurityService::openBackup(sealed, goodPassword, target).error,
                 QStringLiteral("Вече има файл „%1“.").arg(QDir::toNativeSeparators(target)));
        QCOMPARE(bytesOf(target), QByteArray("someone's file"));
        const QString missing = dir->filePath(QStringLiteral("няма.bmk-enc"));
        // The target is still taken in this call, yet the message is about the source, so the
        // archive is read before the target's name is looked at.
        QCOMPARE(SecurityService::openBackup(missing, goodPassword, target).error,
                 QStringLiteral("Файлът „%1“ не може да бъде прочетен.").arg(QDir::toNativeSeparators(missing)));
    }
};

} // namespace

BRINMARK_TEST(TestSealedBackup)
#include "tst_sealed_backup.moc"

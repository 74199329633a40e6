#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "PeerTools.h"
#include "TestSupport.h"
#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/RegistryFiles.h"
#include "services/attachments/AttachmentService.h"
#include "services/attachments/AttachmentStore.h"

#include <QDir>
#include <QMap>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace tolmo;

namespace {

CompanyInfo company(const QString &name, const QString &eik)
{
    CompanyInfo info;
    info.name = name;
    info.eik = eik;
    return info;
}

const QString chief = QStringLiteral("Главна Петрова");

QString stampAgo(int days)
{
    return QDateTime::currentDateTime().addDays(-days).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Overwrites every page after the first with noise: the header still reads,
// the schema and the tables do not.
void damage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    const qint64 size = file.size();
    file.seek(4096);
    QByteArray noise(int(size - 4096), Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) & 0xff);
    file.write(noise);
}

// A plain SQLite file with one table and no company.
void plainSqlite(const QString &path)
{
    const QString name = QStringLiteral("plain-%1").arg(path);
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(path);
        conn.open();
        QSqlQuery(conn).exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs statements on a file past the program's own guards, as another tool would.
void rawExec(const QString &path, const QStringList &statements)
{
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
    QSqlDatabase::removeDatabase(name);
}

int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

void setWritten(const QString &path, const QDateTime &time)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(time, QFileDevice::FileModificationTime))
        qFatal("cannot date %s", qPrintable(path));
}

} // namespace

class TestCompanyRegistry : public QObject {
    Q_OBJECT

    // One company made through the registry once; every test works on its
    // own copies in its own folder.
    QTemporaryDir templateDir;
    QString templateFile;
    QString otherTemplateFile; // another company, "Бета ЕООД" with its own EIK
    std::unique_ptr<QTemporaryDir> dir;

    QString companiesFolder() const { return dir->filePath(QStringLiteral("companies")); }
    CompanyRegistry registry() const { return CompanyRegistry(companiesFolder()); }
    QString backupsFolder() const { return registry().backupsFolder(); }
    QString placeCompany(const QString &fileName) const
    {
        QDir().mkpath(companiesFolder());
        const QString path = QDir(companiesFolder()).filePath(fileName);
        if (!QFile::copy(templateFile, path))
            qFatal("cannot copy the template");
        return path;
    }
    QString placeBackup(const QString &fileName, const QString &from = QString()) const
    {
        QDir().mkpath(backupsFolder());
        const QString path = QDir(backupsFolder()).filePath(fileName);
        QFile::remove(path);
        if (!QFile::copy(from.isEmpty() ? templateFile : from, path))
            qFatal("cannot copy the template");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }
    static void addDraft(const Database &db)
    {
        db.exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date) VALUES ('МО', 'order', '2026-01-15')"));
    }
    // Once no other program has the company open, the restore brings back
    // the backup, made before any document.
    void restoresOnceAlone(const QString &path, const QString &backup) const
    {
        test::waitForNextSecond();
        QCOMPARE(registry().restore(Database::open(path), chief, backup).error, QString());
        QCOMPARE(Database::open(path)->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
    }
    // The company is the only one listed, readable, and what the program
    // does before it opens a company has been done.
    void listedAloneAndSettled(const QString &path) const
    {
        const QList<CompanyEntry> listed = registry().companies();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().path, QFileInfo(path).absoluteFilePath());
        QCOMPARE(listed.first().error, QString());
        companyfile::settleInterruptedRestore(path);
    }
    static QStringList namesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private Q_SLOTS:
    void backupPathStaysInTheFolder_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("plain") << "acme";
        QTest::newRow("colon first, as a resource path") << ":.`";
        QTest::newRow("placeholders") << "фирма %1%2";
    }
    void backupPathStaysInTheFolder()
    {
        QFETCH(QString, base);
        const QString path = backupPath(QStringLiteral("/tmp/backups"), base);
        QCOMPARE(QFileInfo(path).absolutePath(), QStringLiteral("/tmp/backups"));
        QVERIFY2(QFileInfo(path).fileName().startsWith(base + QLatin1Char('-')), qPrintable(path));
    }

    void initTestCase()
    {
        QVERIFY(templateDir.isValid());
        CompanyRegistry maker(templateDir.path());
        QString path;
        const IdResult r = maker.create(company(QStringLiteral("Акме ООД"), QStringLiteral("123456786")), 2026,
                                        QStringLiteral("Главна Петрова"), &path);
        QCOMPARE(r.error, QString());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("akme-ood.bmk"));
        templateFile = path;
        QCOMPARE(maker.create(company(QStringLiteral("Бета ЕООД"), QStringLiteral("100000086")), 2026,
                              QStringLiteral("Главна Петрова"), &otherTemplateFile)
                     .error,
                 QString());
        // A closed file in rollback mode copies as one file.
        for (const QString &file : {templateFile, otherTemplateFile}) {
            auto db = Database::open(file);
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    void cleanup() { dir.reset(); }

    // --- creating ---------------------------------------------------------

    void createNamesAndRefusals()
    {
        QString first;
        QString second;
        QString third;
        QCOMPARE(registry().create(company(QStringLiteral("Бета"), QStringLiteral("100000086")), 2000, {}, &first).error,
                 QString());
        QCOMPARE(registry().create(company(QStringLiteral("  Бета "), QStringLiteral("100000550")), 2100, {}, &second).error,
                 QString());
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("beta.bmk"));
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("beta-2.bmk"));

        // The same EIK as a listed company; typed with spaces around it.
        QCOMPARE(registry().create(company(QStringLiteral("Гама"), QStringLiteral(" 100000086 ")), 2026, {}, &third).error,
                 QStringLiteral("Фирма с ЕИК 100000086 вече е в списъка: Бета."));
        QCOMPARE(registry().create(company(QStringLiteral("Гама"), QStringLiteral("123456786")), 1999, {}).error,
                 QStringLiteral("Невалидна финансова година."));
        QCOMPARE(registry().create(company(QStringLiteral("Гама"), QStringLiteral("123456786")), 2101, {}).error,
                 QStringLiteral("Невалидна финансова година."));
        QCOMPARE(registry().create(company(QStringLiteral(" "), QStringLiteral("123456786")), 2026, {}).error,
                 QStringLiteral("Въведете наименование на фирмата."));
        QCOMPARE(namesIn(companiesFolder()).filter(QRegularExpression(QStringLiteral("bmk$"))),
                 (QStringList{QStringLiteral("beta-2.bmk"), QStringLiteral("beta.bmk")}));

        // A listed file without an EIK never blocks.
        {
            auto db = Database::open(first);
            db->exec(QStringLiteral("UPDATE company SET eik = NULL"));
        }
        QCOMPARE(registry().create(company(QStringLiteral("Бета"), QStringLiteral("123456786")), 2026, {}, &third).error,
                 QString());
        QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("beta-3.bmk"));
        auto db = Database::open(third);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM periods WHERE year = 2026")).toInt(), 12);
    }

    // A kill while a company is made leaves no company in the list, nor a
    // journal beside a company's name: the half-made file never had one,
    // and the list takes its folder away once its process is gone. One
    // still being made by a live process stays.
    void createKilledHalfWay_data()
    {
        QTest::addColumn<QByteArray>("point");
        QTest::newRow("the schema made") << QByteArray("create:schema-made");
        QTest::newRow("the company made, not yet named") << QByteArray("create:built");
    }
    void createKilledHalfWay()
    {
        QFETCH(QByteArray, point);
        QVERIFY(test::killedAt(point.constData(), [&] {
            registry().create(company(QStringLiteral("Бета"), QStringLiteral("100000086")), 2026, {});
        }));
        const QDir folder(companiesFolder());
        const auto building = [&] {
            return folder.entryList({QStringLiteral(".new-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QCOMPARE(building().size(), 1);
        QCOMPARE(namesIn(companiesFolder()), QStringList());
        const companyfile::NewCompanyFile live(companiesFolder());
        QVERIFY(!live.path().isEmpty());
        QCOMPARE(registry().companies().size(), 0);
        QCOMPARE(building(), QStringList{QFileInfo(live.path()).absoluteDir().dirName()});

        QString made;
        QCOMPARE(registry().create(company(QStringLiteral("Бета"), QStringLiteral("100000086")), 2026, {}, &made).error,
                 QString());
        QCOMPARE(QFileInfo(made).fileName(), QStringLiteral("beta.bmk"));
        QCOMPARE(test::fileMode(made), 0600);
        QCOMPARE(namesIn(companiesFolder()), QStringList{QStringLiteral("beta.bmk")});
        const QList<CompanyEntry> listed = registry().companies();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().error, QString());
        QCOMPARE(listed.first().name, QStringLiteral("Бета"));
    }

    // --- listing ----------------------------------------------------------

    void listsGoodAndBadFiles()
    {
        const QString good = placeCompany(QStringLiteral("akme.bmk"));
        {
            auto db = Database::open(good);
            addDraft(*db);
            addDraft(*db);
            db->exec(QStringLiteral("UPDATE periods SET status = 'closed', closed_by = 'x', closed_at = 'x' "
                                    "WHERE year = 2026 AND month < 3"));
        }
        // An older program's file with its company row.
        const QString older = QDir(companiesFolder()).filePath(QStringLiteral("old.bmk"));
        test::buildFileAtVersion(older, 20);
        {
            auto db = Database::openReadOnly(older);
        }
        {
            const QString name = QStringLiteral("older-fill");
            {
                QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                conn.setDatabaseName(older);
                QVERIFY(conn.open());
                QSqlQuery q(conn);
                QVERIFY2(q.exec(QStringLiteral("INSERT INTO company (id, name, eik, accounting_basis) "
                                               "VALUES (1, 'Стара ЕООД', '100000086', 'МСС')")),
                         qPrintable(q.lastError().text()));
                conn.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        // A newer program's file.
        const QString newer = placeCompany(QStringLiteral("newer.bmk"));
        {
            auto db = Database::open(newer);
            db->exec(QStringLiteral("PRAGMA user_version = 999"));
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        const QString plain = QDir(companiesFolder()).filePath(QStringLiteral("notes.BMK"));
        plainSqlite(plain);
        const QString garbage = QDir(companiesFolder()).filePath(QStringLiteral("garbage.bmk"));
        {
            QFile f(garbage);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'x'));
        }
        const QString damaged = placeCompany(QStringLiteral("damaged.bmk"));
        damage(damaged);
        const QString empty = QDir(companiesFolder()).filePath(QStringLiteral("empty.bmk"));
        { Database::open(empty); }
        const QString blank = QDir(companiesFolder()).filePath(QStringLiteral("blank.bmk"));
        QVERIFY(QFile(blank).open(QIODevice::WriteOnly));
        placeCompany(QStringLiteral(".hidden.bmk"));
        QFile::copy(templateFile, QDir(companiesFolder()).filePath(QStringLiteral("other.txt")));

        QMap<QString, QByteArray> digests;
        for (const QString &path : {older, newer, plain, garbage, damaged, empty})
            digests.insert(path, test::fileDigest(path));

        const QList<CompanyEntry> list = registry().companies();
        QMap<QString, CompanyEntry> byFile;
        for (const CompanyEntry &e : list)
            byFile.insert(QFileInfo(e.path).fileName(), e);
        QCOMPARE(byFile.keys(), (QStringList{QStringLiteral("akme.bmk"), QStringLiteral("blank.bmk"), QStringLiteral("damaged.bmk"),
                                             QStringLiteral("empty.bmk"), QStringLiteral("garbage.bmk"),
                                             QStringLiteral("newer.bmk"), QStringLiteral("notes.BMK"),
                                             QStringLiteral("old.bmk")}));

        const CompanyEntry a = byFile.value(QStringLiteral("akme.bmk"));
        QCOMPARE(a.name, QStringLiteral("Акме ООД"));
        QCOMPARE(a.eik, QStringLiteral("123456786"));
        QCOMPARE(a.basis, QStringLiteral("НСС"));
        QCOMPARE(a.period, QStringLiteral("03.2026"));
        QCOMPARE(a.drafts, 2);
        QCOMPARE(a.error, QString());
        QVERIFY(!a.olderSchema);
        QVERIFY(QFileInfo(a.path).isAbsolute());

        const CompanyEntry o = byFile.value(QStringLiteral("old.bmk"));
        QCOMPARE(o.name, QStringLiteral("Стара ЕООД"));
        QCOMPARE(o.eik, QStringLiteral("100000086"));
        QCOMPARE(o.basis, QStringLiteral("МСС"));
        QCOMPARE(o.period, QString());
        QCOMPARE(o.drafts, 0);
        QVERIFY(o.olderSchema);
        QCOMPARE(o.error, QString());

        QCOMPARE(byFile.value(QStringLiteral("newer.bmk")).error,
                 QStringLiteral("Файлът е създаден с по-нова версия на програмата (схема 999)."));
        QCOMPARE(byFile.value(QStringLiteral("newer.bmk")).name, QStringLiteral("newer"));
        QCOMPARE(byFile.value(QStringLiteral("empty.bmk")).error, QStringLiteral("Файлът не съдържа фирма."));
        // An empty file, or another program's database, is said as the open says it.
        QCOMPARE(byFile.value(QStringLiteral("notes.BMK")).error, QStringLiteral("Файлът „notes.BMK“ не е файл на фирма."));
        QCOMPARE(byFile.value(QStringLiteral("blank.bmk")).error, QStringLiteral("Файлът „blank.bmk“ не е файл на фирма."));
        try {
            companyfile::open(blank, companyfile::Use::Working);
            QFAIL("an empty file was opened");
        } catch (const DbError &e) {
            QCOMPARE(e.message, byFile.value(QStringLiteral("blank.bmk")).error);
        }
        QVERIFY(!byFile.value(QStringLiteral("garbage.bmk")).error.isEmpty());
        QVERIFY(!byFile.value(QStringLiteral("damaged.bmk")).error.isEmpty());
        QCOMPARE(byFile.value(QStringLiteral("damaged.bmk")).name, QStringLiteral("damaged"));
        QCOMPARE(byFile.value(QStringLiteral("damaged.bmk")).period, QString());

        // Sorted by name.
        QStringList names;
        for (const CompanyEntry &e : list)
            names << e.name;
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &x, const QString &y) { return QString::localeAwareCompare(x, y) < 0; });
        QCOMPARE(names, sorted);

        // Listing changed none of them, and upgraded nothing.
        for (auto it = digests.cbegin(); it != digests.cend(); ++it)
            QCOMPARE(test::fileDigest(it.key()), it.value());
        QVERIFY(!QDir(backupsFolder()).exists());
    }

    // A file with a view that never ends in place of its documents, beside
    // two genuine companies: the list comes back at once with both, and the
    // file is shown with what is wrong with it.
    void aViewInPlaceOfATableDoesNotHoldTheList()
    {
        placeCompany(QStringLiteral("akme.bmk"));
        QVERIFY(QFile::copy(otherTemplateFile, QDir(companiesFolder()).filePath(QStringLiteral("beta.bmk"))));
        const QString edited = placeCompany(QStringLiteral("view.bmk"));
        {
            const QString name = QStringLiteral("edit-view");
            {
                QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                conn.setDatabaseName(edited);
                QVERIFY(conn.open());
                QSqlQuery q(conn);
                QVERIFY2(q.exec(QStringLiteral("PRAGMA legacy_alter_table = ON")), qPrintable(q.lastError().text()));
                QVERIFY2(q.exec(QStringLiteral("ALTER TABLE documents RENAME TO documents_kept")),
                         qPrintable(q.lastError().text()));
                QVERIFY2(q.exec(QStringLiteral("CREATE VIEW documents AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                                               "SELECT n + 1 FROM r) SELECT n AS id, 'draft' AS status FROM r")),
                         qPrintable(q.lastError().text()));
                QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
                conn.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        QElapsedTimer timer;
        timer.start();
        const QList<CompanyEntry> list = registry().companies();
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QMap<QString, CompanyEntry> byFile;
        for (const CompanyEntry &e : list)
            byFile.insert(QFileInfo(e.path).fileName(), e);
        QCOMPARE(byFile.value(QStringLiteral("akme.bmk")).error, QString());
        QCOMPARE(byFile.value(QStringLiteral("akme.bmk")).name, QStringLiteral("Акме ООД"));
        QCOMPARE(byFile.value(QStringLiteral("beta.bmk")).error, QString());
        QCOMPARE(byFile.value(QStringLiteral("beta.bmk")).name, QStringLiteral("Бета ЕООД"));
        if (byFile.contains(QStringLiteral("view.bmk")))
            QCOMPARE(byFile.value(QStringLiteral("view.bmk")).error,
                     QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: „documents“ не е таблица."));
        QCOMPARE(registry().label(edited, QStringLiteral("Акме ООД")), QStringLiteral("Акме ООД · view"));
    }

    // Mend: a company file whose own table definitions run a costly
    // expression: its company's name a generated column, or a CHECK on its
    // partners. Beside two genuine companies the list comes back at once
    // and names the file with its reason; the file is refused at open.
    void changedTablesAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("a generated name") << "company";
        QTest::newRow("a check on partners") << "partners";
    }
    void changedTablesAreRefused()
    {
        QFETCH(QString, table);
        placeCompany(QStringLiteral("akme.bmk"));
        QVERIFY(QFile::copy(otherTemplateFile, QDir(companiesFolder()).filePath(QStringLiteral("beta.bmk"))));
        const QString edited = placeCompany(QStringLiteral("changed.bmk"));
        QString costly = QStringLiteral("0");
        for (int i = 0; i < 20; ++i)
            costly += QStringLiteral(" + length(upper(lower(hex(zeroblob(20000000 + %1)))))").arg(i);
        QString sql;
        {
            auto db = Database::openReadOnly(edited);
            sql = db->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {table}).toString();
        }
        QVERIFY(sql.endsWith(QLatin1Char(')')));
        sql.chop(1);
        if (table == QLatin1String("company"))
            sql = sql.replace(QStringLiteral("name TEXT NOT NULL"), QStringLiteral("name_kept TEXT NOT NULL"))
                  + QStringLiteral(", name TEXT GENERATED ALWAYS AS (printf('%d', %1)) VIRTUAL)").arg(costly);
        else
            sql += QStringLiteral(", CHECK (length(%1) > 0))").arg(costly);
        rawExec(edited, {QStringLiteral("PRAGMA writable_schema = ON"),
                         QStringLiteral("UPDATE sqlite_master SET sql = '%1' WHERE name = '%2'")
                             .arg(QString(sql).replace(QLatin1Char('\''), QStringLiteral("''")), table),
                         QStringLiteral("PRAGMA journal_mode = DELETE")});
        const QString reason =
            QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: променена е таблица %1.").arg(table);

        const QList<CompanyEntry> list = registry().companies();
        QMap<QString, CompanyEntry> byFile;
        for (const CompanyEntry &e : list)
            byFile.insert(QFileInfo(e.path).fileName(), e);
        QCOMPARE(byFile.value(QStringLiteral("akme.bmk")).name, QStringLiteral("Акме ООД"));
        QCOMPARE(byFile.value(QStringLiteral("beta.bmk")).name, QStringLiteral("Бета ЕООД"));
        QCOMPARE(byFile.value(QStringLiteral("changed.bmk")).error, reason);
        try {
            auto db = Database::open(edited);
            QFAIL("the changed file opened");
        } catch (const DbError &e) {
            QCOMPARE(e.message, reason);
        }
        // The genuine company still opens.
        QCOMPARE(Database::open(QDir(companiesFolder()).filePath(QStringLiteral("akme.bmk")))->schemaVersion(),
                 Database::latestSchemaVersion());
    }

    // A company file with only its log, as a crash leaves it, or only its
    // index: listing makes neither of the missing side files beside it.
    void listingMakesNoSideFileOfItsOwn_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::newRow("only the log") << "-wal";
        QTest::newRow("only the index") << "-shm";
    }

    void listingMakesNoSideFileOfItsOwn()
    {
        QFETCH(QString, kept);
        const QString file = placeCompany(QStringLiteral("akme.bmk"));
        {
            auto db = Database::open(file);
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QFile side(file + kept);
        QVERIFY(side.open(QIODevice::WriteOnly));
        if (kept == QLatin1String("-shm"))
            side.write(QByteArray(32768, '\0'));
        side.close();
        const QStringList before = namesIn(companiesFolder());
        QCOMPARE(registry().companies().size(), 1);
        QCOMPARE(registry().companies().constFirst().name, QStringLiteral("Акме ООД"));
        QCOMPARE(namesIn(companiesFolder()), before);
    }

    // Listing the companies, and the label an opening asks for, read every
    // other file and leave nothing beside it; a company open elsewhere with
    // changes still in its log reads as it is now.
    void listingLeavesNothingBeside()
    {
        const QString first = placeCompany(QStringLiteral("akme.bmk"));
        placeCompany(QStringLiteral("akme-kopie.bmk"));
        QDir().mkpath(companiesFolder());
        const QString beta = QDir(companiesFolder()).filePath(QStringLiteral("beta.bmk"));
        QVERIFY(QFile::copy(otherTemplateFile, beta));
        const QString gama = placeCompany(QStringLiteral("gama.bmk"));
        // Each has been worked in: in WAL mode, closed without side files.
        for (const QString &file : namesIn(companiesFolder()))
            Database::open(QDir(companiesFolder()).filePath(file));
        // Gama is open elsewhere, its new name only in its log.
        auto elsewhere = Database::open(gama);
        elsewhere->exec(QStringLiteral("UPDATE company SET name = 'Гама АД' WHERE id = 1"));
        QVERIFY(QFileInfo(gama + QStringLiteral("-wal")).size() > 0);
        const QStringList before = namesIn(companiesFolder());

        auto open = Database::open(first);
        QStringList opened = before;
        opened << QStringLiteral("akme.bmk-shm") << QStringLiteral("akme.bmk-wal");
        opened.sort();
        QCOMPARE(registry().label(first, QStringLiteral("Акме ООД")), QStringLiteral("Акме ООД · akme"));
        QCOMPARE(registry().label(beta, QStringLiteral("Бета ЕООД")), QStringLiteral("Бета ЕООД"));
        QCOMPARE(registry().label(gama, QStringLiteral("Гама АД")), QStringLiteral("Гама АД"));
        QCOMPARE(namesIn(companiesFolder()), opened);

        QStringList labels;
        for (const CompanyEntry &entry : registry().companies())
            labels << QFileInfo(entry.path).fileName() + QStringLiteral(": ") + entry.label;
        QCOMPARE(labels, (QStringList{QStringLiteral("akme-kopie.bmk: Акме ООД · akme-kopie"),
                                      QStringLiteral("akme.bmk: Акме ООД · akme"),
                                      QStringLiteral("beta.bmk: Бета ЕООД"), QStringLiteral("gama.bmk: Гама АД")}));
        QCOMPARE(namesIn(companiesFolder()), opened);
        open.reset();
        elsewhere.reset();
        QCOMPARE(namesIn(companiesFolder()), (QStringList{QStringLiteral("akme-kopie.bmk"), QStringLiteral("akme.bmk"),
                                                          QStringLiteral("beta.bmk"), QStringLiteral("gama.bmk")}));
    }

    // --- backups ----------------------------------------------------------

    void backupIsVerifiedAndReplacesOnlyWhenGood()
    {
        const QString path = placeCompany(QStringLiteral("akme.bmk"));
        auto db = Database::open(path);
        const QString target = dir->filePath(QStringLiteral("out/копие.bmk"));
        QCOMPARE(CompanyRegistry::backup(*db, chief, target).error, QString());
        QCOMPARE(CompanyRegistry::verifyBackup(target, db.get()).error, QString());
        QCOMPARE(namesIn(dir->filePath(QStringLiteral("out"))), QStringList{QStringLiteral("копие.bmk")});
        // A sound SQLite file for SQLite itself.
        {
            auto copy = Database::openReadOnly(target);
            QCOMPARE(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }

        // A copy that cannot be made leaves the earlier one as it was.
        const QByteArray good = test::fileDigest(target);
        addDraft(*db);
        {
            Transaction tx(*db);
            const IdResult failed = CompanyRegistry::backup(*db, chief, target);
            QVERIFY(!failed.ok());
        }
        QCOMPARE(test::fileDigest(target), good);
        QCOMPARE(namesIn(dir->filePath(QStringLiteral("out"))), QStringList{QStringLiteral("копие.bmk")});

        // A copy that fails its check (no company in it) is not written.
        db->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db->exec(QStringLiteral("DELETE FROM company"));
        QCOMPARE(CompanyRegistry::backup(*db, chief, target).error,
                 QStringLiteral("Копието не мина проверката и не е записано: файлът не съдържа фирма."));
        QCOMPARE(test::fileDigest(target), good);
        QCOMPARE(namesIn(dir->filePath(QStringLiteral("out"))), QStringList{QStringLiteral("копие.bmk")});
    }

    void verifyBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withLive");
        QTest::addColumn<QString>("error");
        QTest::newRow("good, against the data") << "good" << true << "";
        QTest::newRow("good, stored") << "good" << false << "";
        QTest::newRow("older than the data") << "behind" << true
                                             << "копието се различава от данните (SELECT COUNT(*) FROM documents)";
        QTest::newRow("older, stored") << "behind" << false << "";
        QTest::newRow("no company") << "plain" << false << "файлът не съдържа фирма";
        QTest::newRow("empty schema") << "empty" << false << "файлът не съдържа фирма";
        QTest::newRow("damaged") << "damaged" << false << "*";
        QTest::newRow("not a database") << "garbage" << false << "*";
        QTest::newRow("missing") << "missing" << false << "*";
    }
    void verifyBackup()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withLive);
        QFETCH(QString, error);
        auto live = Database::open(placeCompany(QStringLiteral("akme.bmk")));
        const QString backup = QDir(backupsFolder()).filePath(QStringLiteral("akme-20260101-120000.bmk"));
        QDir().mkpath(backupsFolder());
        if (kind == QLatin1String("good") || kind == QLatin1String("behind")) {
            QVERIFY(CompanyRegistry::backup(*live, chief, backup).ok());
            if (kind == QLatin1String("behind"))
                addDraft(*live);
        } else if (kind == QLatin1String("plain")) {
            plainSqlite(backup);
        } else if (kind == QLatin1String("empty")) {
            Database::open(backup);
        } else if (kind == QLatin1String("damaged")) {
            placeBackup(QStringLiteral("akme-20260101-120000.bmk"));
            damage(backup);
        } else if (kind == QLatin1String("garbage")) {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, '\x07'));
        }
        const QByteArray before = test::fileDigest(backup);
        const IdResult r = CompanyRegistry::verifyBackup(backup, withLive ? live.get() : nullptr);
        if (error == QLatin1String("*"))
            QVERIFY(!r.ok());
        else
            QCOMPARE(r.error, error);
        QCOMPARE(test::fileDigest(backup), before);
    }

    // A backup of another company with a log beside it that renames it to
    // this one: the log is read with the file, and the restore would copy
    // the file alone, another company's books.
    void backupWithALogBesideIsNotOffered()
    {
        QDir().mkpath(backupsFolder());
        const QString scratch = dir->filePath(QStringLiteral("scratch.bmk"));
        const QString planted = QDir(backupsFolder()).filePath(QStringLiteral("akme-20260102-120000.bmk"));
        QVERIFY(QFile::copy(otherTemplateFile, scratch));
        {
            Database raw(QStringLiteral("raw-log"), scratch);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(scratch);
            QVERIFY(conn.open());
            raw.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            raw.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            raw.exec(QStringLiteral("UPDATE company SET name = 'Акме ООД', eik = '123456786' WHERE id = 1"));
            QVERIFY(QFile::copy(scratch, planted));
            QVERIFY(QFile::copy(scratch + QStringLiteral("-wal"), planted + QStringLiteral("-wal")));
        }
        const copycheck::CompanyIdentity akme{QStringLiteral("123456786"), QStringLiteral("Акме ООД")};
        QCOMPARE(CompanyRegistry::verifyBackupOf(planted, akme).error,
                 QStringLiteral("до архива има файл akme-20260102-120000.bmk-wal с промени извън самия архив"));
        // The file alone is the other company's, and is told as such.
        QVERIFY(QFile::remove(planted + QStringLiteral("-wal")));
        QFile::remove(planted + QStringLiteral("-shm"));
        QCOMPARE(CompanyRegistry::verifyBackupOf(planted, akme).error,
                 QStringLiteral("архивът е на друга фирма (ЕИК 100000086, а последната фирма е с ЕИК 123456786)"));
    }

    void damagedFileNamesTheDamage()
    {
        // Damage inside a table's pages, with the schema intact: the
        // integrity check names it.
        auto live = Database::open(placeCompany(QStringLiteral("akme.bmk")));
        const QString backup = dir->filePath(QStringLiteral("b.bmk"));
        QVERIFY(CompanyRegistry::backup(*live, chief, backup).ok());
        int page = 0;
        {
            auto copy = Database::openReadOnly(backup);
            page = copy->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'accounts'")).toInt();
        }
        QVERIFY(page > 1);
        {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(qint64(page - 1) * 4096 + 8);
            f.write(QByteArray(64, '\xff'));
        }
        const IdResult r = CompanyRegistry::verifyBackup(backup, nullptr);
        QVERIFY2(r.error.startsWith(QStringLiteral("файлът е повреден (")), qPrintable(r.error));
    }

    void backupsAreListed()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        placeBackup(QStringLiteral("acme-20260102-080000.bmk"));
        placeBackup(QStringLiteral("acme-20260103-080000.bmk"));
        placeBackup(QStringLiteral("ACME-20260101-080000.BMK"));
        placeBackup(QStringLiteral("acme-schema12-20251201-090000.bmk"));
        placeBackup(QStringLiteral("acme-schema99999999999-20251202-090000.bmk"));
        placeBackup(QStringLiteral("acme-2-20260104-080000.bmk"));     // another company's
        placeBackup(QStringLiteral("acme-20260104-0800009.bmk"));      // a safety copy with the trailing 9
        placeBackup(QStringLiteral("acme-моето копие.bmk"));            // put here by hand
        placeBackup(QStringLiteral("acme-20261399-080000.bmk"));       // no such date
        const QList<BackupInfo> list = registry().backups(path);
        QStringList names;
        for (const BackupInfo &b : list)
            names << QStringLiteral("%1:%2").arg(QFileInfo(b.path).fileName()).arg(b.schemaVersion);
        QCOMPARE(names, (QStringList{QStringLiteral("acme-20260103-080000.bmk:0"),
                                     QStringLiteral("acme-20260102-080000.bmk:0"),
                                     QStringLiteral("ACME-20260101-080000.BMK:0"),
                                     QStringLiteral("acme-schema99999999999-20251202-090000.bmk:0"),
                                     QStringLiteral("acme-schema12-20251201-090000.bmk:12")}));
        QCOMPARE(list.first().time, QDateTime(QDate(2026, 1, 3), QTime(8, 0)));
        QCOMPARE(list.first().size, QFileInfo(templateFile).size());
        QVERIFY(registry().backups(dir->filePath(QStringLiteral("companies/acme-2.bmk"))).size() == 1);
    }

    void autoBackupKeepsTen()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        QStringList daily;
        for (int day = 1; day <= 11; ++day) {
            daily << QStringLiteral("acme-%1.bmk").arg(stampAgo(day));
            placeBackup(daily.last());
        }
        placeBackup(QStringLiteral("acme-schema12-%1.bmk").arg(stampAgo(100)));
        placeBackup(QStringLiteral("acme-schema30-%1.bmk").arg(stampAgo(200)));
        // Another company's copy: named once, since the clock moves on.
        const QString otherCompany = QStringLiteral("acme-2-%1.bmk").arg(stampAgo(300));
        placeBackup(otherCompany);
        const QString oldest = daily.at(10);
        const QString secondOldest = daily.at(9);

        auto db = Database::open(path);
        // A backup that fails prunes nothing.
        {
            Transaction tx(*db);
            QVERIFY(!registry().autoBackup(*db, chief, 10).ok());
        }
        QCOMPARE(registry().backups(path).size(), 13);

        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        const QList<BackupInfo> list = registry().backups(path);
        int ordinary = 0;
        int schema = 0;
        for (const BackupInfo &b : list)
            (b.schemaVersion == 0 ? ordinary : schema)++;
        QCOMPARE(ordinary, 10);
        QCOMPARE(schema, 2);
        QVERIFY(!QFileInfo::exists(QDir(backupsFolder()).filePath(oldest)));
        QVERIFY(!QFileInfo::exists(QDir(backupsFolder()).filePath(secondOldest)));
        QVERIFY(QFileInfo::exists(QDir(backupsFolder()).filePath(otherCompany)));
        // The newest is the one just made, and it is sound.
        QCOMPARE(CompanyRegistry::verifyBackup(list.first().path, db.get()).error, QString());
        QVERIFY(list.first().time.secsTo(QDateTime::currentDateTime()) < 60);
        // Nothing half-written is left behind.
        for (const QString &name : namesIn(backupsFolder()))
            QVERIFY2(name.endsWith(QLatin1String(".bmk"), Qt::CaseInsensitive), qPrintable(name));

        // A keep count below 1 still keeps the newest.
        QCOMPARE(registry().autoBackup(*db, chief, 0).error, QString());
        ordinary = 0;
        for (const BackupInfo &b : registry().backups(path))
            ordinary += b.schemaVersion == 0 ? 1 : 0;
        QCOMPARE(ordinary, 1);
    }

    // A damaged store makes every new backup lack attachments: such a copy
    // is named partial, said so each time, and rotated among the partial
    // ones only, so the whole backups of before stay however many follow.
    void damagedStoreNeverCostsTheWholeBackups_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("lacking");
        QTest::newRow("store gone") << "gone" << "1 прикачен файл на фирмата липсва в него";
        QTest::newRow("content damaged") << "damaged" << "1 прикачен файл на фирмата в него е повреден";
    }
    void damagedStoreNeverCostsTheWholeBackups()
    {
        QFETCH(QString, damage);
        QFETCH(QString, lacking);
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        for (int day = 2; day <= 10; ++day)
            placeBackup(QStringLiteral("acme-%1.bmk").arg(stampAgo(day)));
        for (int day = 1; day <= 11; ++day)
            placeBackup(QStringLiteral("acme-%1-partial.bmk").arg(stampAgo(day)));
        auto db = Database::open(path);
        const QByteArray content("договор за наем");
        QVERIFY(AttachmentService(*db, chief).add(QStringLiteral("договор.txt"), content, QString(), 0, 0, QString()).ok());
        const IdResult first = registry().autoBackup(*db, chief, 10);
        QCOMPARE(first.error, QString());
        QCOMPARE(first.id, 1);
        const QString lastWhole = registry().backups(path).constFirst().path;
        const auto wholeOnes = [&] {
            QStringList paths;
            for (const BackupInfo &b : registry().backups(path)) {
                if (b.whole)
                    paths << b.path;
            }
            return paths;
        };
        const QStringList wholeBefore = wholeOnes();
        QCOMPARE(wholeBefore.size(), 10);

        const QString store = AttachmentStore::pathFor(path);
        if (damage == QLatin1String("gone"))
            QVERIFY(QFile::remove(store));
        else
            rawExec(store, {QStringLiteral("UPDATE blobs SET data = X'00'")});
        // Three runs past the ten partial ones kept rotate them as well as
        // ten would.
        for (int run = 0; run < 3; ++run) {
            const IdResult partial = registry().autoBackup(*db, chief, 10);
            QCOMPARE(partial.id, 1);
            QVERIFY2(partial.error.startsWith(QStringLiteral("Архивът е създаден, но не е пълен: %1. Пазен е отделно "
                                                             "като acme-")
                                                  .arg(lacking)),
                     qPrintable(partial.error));
            QVERIFY2(partial.error.endsWith(QStringLiteral("-partial.bmk, а последните пълни архиви остават.")),
                     qPrintable(partial.error));
        }
        QCOMPARE(wholeOnes(), wholeBefore);
        int partials = 0;
        for (const BackupInfo &b : registry().backups(path))
            partials += b.whole ? 0 : 1;
        QCOMPARE(partials, 10);
        // The newest whole backup still holds the attachment, whole.
        auto kept = Database::openReadOnly(lastWhole);
        QCOMPARE(AttachmentStore(*kept).get(AttachmentStore::sha256(content)).value_or(QByteArray()), content);
    }

    // A store whose pages of a content are damaged is named in the
    // program's words when a copy of the company cannot take it, not in
    // SQLite's "database disk image is malformed".
    void aStoreThatCannotBeCopiedIsSaidInWords()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        auto db = Database::open(path);
        QByteArray content;
        for (int i = 0; i < 40000; ++i)
            content += QByteArray::number(i * 7919 % 100003);
        QVERIFY(AttachmentService(*db, chief).add(QStringLiteral("опис.txt"), content, QString(), 0, 0, QString()).ok());
        const QString store = AttachmentStore::pathFor(path);
        {
            QFile file(store);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(file.size() / 2 / 4096 * 4096));
            file.write(QByteArray(4096, '\xff'));
        }
        const IdResult copied = registry::copyCompany(*db, dir->filePath(QStringLiteral("копие.bmk")));
        QCOMPARE(copied.error, QStringLiteral("Копието на данните е записано, но прикачените файлове не са в него: "
                                              "Файлът „acme.bmk-files“ е повреден и не може да бъде прочетен."));
    }

    void autoBackupRefusesAnUncheckableCopy()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        // One name: a second stamp could fall in the next second.
        const QString older = QStringLiteral("acme-%1.bmk").arg(stampAgo(1));
        placeBackup(older);
        auto db = Database::open(path);
        db->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db->exec(QStringLiteral("DELETE FROM company"));
        QCOMPARE(registry().autoBackup(*db, chief, 1).error,
                 QStringLiteral("Архивът беше създаден, но не мина проверката и е изтрит: файлът не съдържа фирма"));
        QCOMPARE(namesIn(backupsFolder()), QStringList{older});
    }

    void intervalSetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("hours");
        QTest::newRow("seeded") << "4" << 4;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("large") << "100" << 100;
        QTest::newRow("negative") << "-1" << 4;
        QTest::newRow("text") << "много" << 4;
        QTest::newRow("empty") << "" << 4;
    }
    void intervalSetting()
    {
        QFETCH(QString, stored);
        QFETCH(int, hours);
        auto db = Database::open(placeCompany(QStringLiteral("acme.bmk")));
        db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'backup_interval_hours'"), {stored});
        QCOMPARE(CompanyRegistry::backupIntervalHours(*db), hours);
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'backup_interval_hours'"));
        QCOMPARE(CompanyRegistry::backupIntervalHours(*db), 4);
    }

    void setInterval()
    {
        auto db = Database::open(placeCompany(QStringLiteral("acme.bmk")));
        const QString user = QStringLiteral("Главна Петрова");
        QCOMPARE(CompanyRegistry::setBackupIntervalHours(*db, user, 25).error,
                 QStringLiteral("Въведете от 0 до 24 часа; 0 означава архив само при затваряне."));
        QCOMPARE(CompanyRegistry::setBackupIntervalHours(*db, user, -1).error,
                 QStringLiteral("Въведете от 0 до 24 часа; 0 означава архив само при затваряне."));
        QCOMPARE(CompanyRegistry::setBackupIntervalHours(*db, user, 0).error, QString());
        QCOMPARE(CompanyRegistry::backupIntervalHours(*db), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Архивът по график е изключен"));
        QCOMPARE(CompanyRegistry::setBackupIntervalHours(*db, user, 24).error, QString());
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Архив по график: на всеки 24 часа работа"));
        QCOMPARE(CompanyRegistry::setBackupIntervalHours(*db, user, 1).error, QString());
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Архив по график: на всеки 1 час работа"));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('aud', 'Одитор', 'auditor')"));
        QVERIFY(CompanyRegistry::setBackupIntervalHours(*db, QStringLiteral("Одитор"), 2).error.startsWith(
            QStringLiteral("Нямате право за това действие")));
    }

    // --- restore ----------------------------------------------------------

    void restoreReplacesTheCompany()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        auto db = Database::open(path);
        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        const QString backup = registry().backups(path).first().path;
        const QByteArray backupDigest = test::fileDigest(backup);
        addDraft(*db);
        addDraft(*db);
        test::waitForNextSecond(); // the safety copy gets a name of its own second

        QCOMPARE(registry().restore(std::move(db), chief, backup).error, QString());
        auto reopened = Database::open(path);
        QCOMPARE(reopened->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
        QCOMPARE(reopened->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The backup itself is untouched; the safety copy holds the two drafts.
        QCOMPARE(test::fileDigest(backup), backupDigest);
        const QList<BackupInfo> list = registry().backups(path);
        QCOMPARE(list.size(), 2);
        {
            auto safety = Database::openReadOnly(list.first().path);
            QCOMPARE(safety->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 2);
        }
        // Neither the previous file nor the working copy is left over.
        QCOMPARE(namesIn(companiesFolder()).filter(QStringLiteral("acme")),
                 (QStringList{QStringLiteral("acme.bmk"), QStringLiteral("acme.bmk-shm"), QStringLiteral("acme.bmk-wal")}));
    }

    // Another program that has the company open would go on writing into
    // the file a restore puts aside: the restore waits for it to close.
    void restoreWhileAnotherProgramHasTheCompany_data()
    {
        QTest::addColumn<bool>("otherProcess");
        QTest::newRow("sqlite3 in a process of its own") << true;
        QTest::newRow("a connection this program does not count") << false;
    }
    void restoreWhileAnotherProgramHasTheCompany()
    {
        QFETCH(bool, otherProcess);
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (otherProcess && sqlite3.isEmpty())
            QSKIP("sqlite3 is not installed");
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        auto db = Database::open(path);
        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        const QString backup = registry().backups(path).first().path;
        addDraft(*db);
        addDraft(*db);

        // The other program has read the company and waits.
        QProcess other;
        const QString rawName = QStringLiteral("other-program");
        if (otherProcess) {
            other.start(sqlite3, {path});
            QVERIFY(other.waitForStarted());
            other.write("SELECT COUNT(*) FROM documents;\n");
            QVERIFY(other.waitForReadyRead(10000));
            QCOMPARE(other.readAll().trimmed(), QByteArray("2"));
        } else {
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), rawName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            QSqlQuery q(conn);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM documents")) && q.next());
            QCOMPARE(q.value(0).toInt(), 2);
        }
        const QByteArray companyDigest = test::fileDigest(path);
        const QByteArray backupDigest = test::fileDigest(backup);
        const QList<BackupInfo> before = registry().backups(path);

        QCOMPARE(registry().restore(std::move(db), chief, backup).error,
                 test::u(u"Фирмата е отворена в друга програма. Затворете я там и опитайте отново."));
        QCOMPARE(test::fileDigest(path), companyDigest);
        QCOMPARE(test::fileDigest(backup), backupDigest);
        QCOMPARE(registry().backups(path).size(), before.size());
        QVERIFY(!QFileInfo::exists(companyfile::previousOfRestore(path)));

        // What the other program writes now stays in the company.
        if (otherProcess) {
            other.write("INSERT INTO documents (type_code, kind, doc_date) VALUES ('МО', 'order', '2026-01-16');\n");
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(10000));
            QCOMPARE(other.exitCode(), 0);
        } else {
            {
                QSqlDatabase conn = QSqlDatabase::database(rawName);
                QSqlQuery q(conn);
                QVERIFY(q.exec(QStringLiteral(
                    "INSERT INTO documents (type_code, kind, doc_date) VALUES ('МО', 'order', '2026-01-16')")));
                conn.close();
            }
            QSqlDatabase::removeDatabase(rawName);
        }
        QCOMPARE(Database::open(path)->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 3);
        restoresOnceAlone(path, backup);
    }

    // A restore killed at any step leaves the company in the list, sound,
    // either as it was or as restored, and the next restore works.
    void restoreKilledHalfWay_data()
    {
        QTest::addColumn<QByteArray>("point");
        QTest::addColumn<int>("documents");
        QTest::newRow("the previous file kept beside") << QByteArray("restore:previous-kept") << 2;
        QTest::newRow("the attachments replaced") << QByteArray("restore:store-replaced") << 2;
        QTest::newRow("the company file replaced") << QByteArray("restore:company-replaced") << 0;
    }
    void restoreKilledHalfWay()
    {
        QFETCH(QByteArray, point);
        QFETCH(int, documents);
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        QString backup;
        {
            auto db = Database::open(path);
            const AttachmentService files(*db, chief);
            QVERIFY(files.add(QStringLiteral("устав.txt"), QByteArray("Устав на Акме"), QString(), 0, 0, QString())
                        .ok());
            QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
            backup = registry().backups(path).first().path;
            addDraft(*db);
            addDraft(*db);
            QVERIFY(files.add(QStringLiteral("договор.txt"), QByteArray("Договор за наем"), QString(), 0, 0,
                              QString())
                        .ok());
        }
        test::waitForNextSecond();
        QVERIFY(test::killedAt(point.constData(), [&] {
            registry().restore(Database::open(path), chief, backup);
        }));

        listedAloneAndSettled(path);
        {
            auto db = Database::open(path);
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), documents);
            const AttachmentService files(*db, chief);
            QMap<QString, QByteArray> held;
            for (const Attachment &a : files.list(QStringLiteral("inbox"), 0, QString(), false))
                held.insert(a.fileName, files.content(a.id).value_or(QByteArray("(липсва)")));
            QMap<QString, QByteArray> expected{{QStringLiteral("устав.txt"), QByteArray("Устав на Акме")}};
            if (documents == 2)
                expected.insert(QStringLiteral("договор.txt"), QByteArray("Договор за наем"));
            QCOMPARE(held, expected);
            QCOMPARE(namesIn(companiesFolder()).filter(QStringLiteral(".before-restore")), QStringList());
            test::waitForNextSecond();
            QCOMPARE(registry().restore(std::move(db), chief, backup).error, QString());
        }
        QCOMPARE(Database::open(path)->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
        QCOMPARE(namesIn(companiesFolder()).filter(QStringLiteral(".before-restore")), QStringList());
    }

    // A company file of the longest name the open takes (207 Latin letters
    // before ".bmk"): its backup holds its attachments whole, and the
    // restore brings it back. The restore's own working copy has a longer
    // name than the company and was refused as too long, and under a bound
    // of 215 bytes the attachments of every backup failed.
    void theLongestNameIsBackedUpAndRestored()
    {
        const QString path = placeCompany(QString(207, u'k') + QStringLiteral(".bmk"));
        QString backup;
        {
            auto db = companyfile::open(path, companyfile::Use::Working).db;
            QVERIFY(AttachmentService(*db, chief)
                        .add(QStringLiteral("устав.txt"), QByteArray("Устав на Акме"), QString(), 0, 0, QString())
                        .ok());
            QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
            backup = registry().backups(path).first().path;
            QVERIFY(registry().backups(path).first().whole);
            addDraft(*db);
        }
        test::waitForNextSecond();
        QCOMPARE(registry().restore(companyfile::open(path, companyfile::Use::Working).db, chief, backup).error, QString());
        auto db = companyfile::open(path, companyfile::Use::Working).db;
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
        const QList<Attachment> held = AttachmentService(*db, chief).list(QStringLiteral("inbox"), 0, QString(), false);
        QCOMPARE(held.size(), 1);
        QCOMPARE(AttachmentService(*db, chief).content(held.first().id), QByteArray("Устав на Акме"));
    }

    // Eleven backups, the 6th and the 9th lacking an attachment: the nine
    // whole ones all stay beside the two partial ones, and only the eleventh
    // whole one costs the oldest whole one; the partial ones are never counted.
    void partialBackupsAmongElevenStayApart()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        QStringList placed;
        for (int n = 1; n <= 8; ++n) {
            placed << QStringLiteral("acme-%1%2.bmk").arg(stampAgo(12 - n), n == 6 ? QStringLiteral("-partial") : QString());
            placeBackup(placed.last());
        }
        auto db = Database::open(path);
        QVERIFY(AttachmentService(*db, chief)
                    .add(QStringLiteral("договор.txt"), QByteArray("договор за наем"), QString(), 0, 0, QString())
                    .ok());
        const QString store = AttachmentStore::pathFor(path);
        QVERIFY(QFile::rename(store, store + QStringLiteral(".aside")));
        const IdResult ninth = registry().autoBackup(*db, chief, 10);
        QVERIFY2(ninth.error.startsWith(QStringLiteral("Архивът е създаден, но не е пълен")), qPrintable(ninth.error));
        QVERIFY(QFile::rename(store + QStringLiteral(".aside"), store));
        const auto kinds = [&] {
            QStringList whole;
            QStringList partial;
            for (const BackupInfo &b : registry().backups(path))
                (b.whole ? whole : partial) << QFileInfo(b.path).fileName();
            return QPair<QStringList, QStringList>(whole, partial);
        };
        // The tenth is whole and the ninth partial: their names differ
        // within one second; the eleventh needs a second of its own.
        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        test::waitForNextSecond();
        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        QCOMPARE(kinds().first.size(), 9);
        QCOMPARE(kinds().second.size(), 2);
        QCOMPARE(kinds().second.last(), placed.at(5));
        for (const QString &name : placed)
            QVERIFY2(QFileInfo::exists(QDir(backupsFolder()).filePath(name)), qPrintable(name));

        for (int run = 12; run <= 13; ++run) {
            test::waitForNextSecond();
            QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        }
        QCOMPARE(kinds().first.size(), 10);
        QCOMPARE(kinds().second.size(), 2);
        QVERIFY(!QFileInfo::exists(QDir(backupsFolder()).filePath(placed.first())));
        QVERIFY(QFileInfo::exists(QDir(backupsFolder()).filePath(placed.at(1))));
        QVERIFY(QFileInfo::exists(QDir(backupsFolder()).filePath(placed.at(5))));
    }

    // sqlite3 that has read the company read-only holds it as much as one
    // that writes: a restore of a backup made before a posting is refused
    // and changes nothing, and once sqlite3 has closed it brings the
    // company back to before the posting.
    void restoreWhileSqliteReadsTheCompanyReadOnly()
    {
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty())
            QSKIP("sqlite3 is not installed");
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        auto db = Database::open(path);
        test::seedChart(*db);
        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        const QString backup = registry().backups(path).first().path;
        test::loadLedger(*db, QStringLiteral("2026-01-15 МО 501/503 100,00\n"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'posted'")).toInt(), 1);

        QProcess other;
        other.start(sqlite3, {QStringLiteral("-readonly"), path});
        QVERIFY(other.waitForStarted());
        other.write("SELECT COUNT(*) FROM documents;\n");
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readAll().trimmed(), QByteArray("1"));
        const QByteArray companyDigest = test::fileDigest(path);
        const QByteArray backupDigest = test::fileDigest(backup);
        QCOMPARE(registry().restore(std::move(db), chief, backup).error,
                 test::u(u"Фирмата е отворена в друга програма. Затворете я там и опитайте отново."));
        QCOMPARE(test::fileDigest(path), companyDigest);
        QCOMPARE(test::fileDigest(backup), backupDigest);
        // sqlite3 still reads the company as it was.
        other.write("SELECT COUNT(*) FROM documents WHERE status = 'posted';\n");
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readAll().trimmed(), QByteArray("1"));
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));

        QCOMPARE(Database::open(path)->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'posted'"))
                     .toInt(),
                 1);
        restoresOnceAlone(path, backup);
    }

    // A restore cut off after it put the company file aside left it only
    // under the restore's own name: the company is listed again under its
    // own name, with its documents and attachments, and opens sound.
    void aCompanyLeftOnlyAsOldIsListedAgain_data()
    {
        QTest::addColumn<bool>("storeAside");
        QTest::newRow("the attachments under the company's name") << false;
        QTest::newRow("the attachments put aside with it") << true;
    }
    void aCompanyLeftOnlyAsOldIsListedAgain()
    {
        QFETCH(bool, storeAside);
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        {
            auto db = Database::open(path);
            addDraft(*db);
            QVERIFY(AttachmentService(*db, chief)
                        .add(QStringLiteral("устав.txt"), QByteArray("Устав на Акме"), QString(), 0, 0, QString())
                        .ok());
        }
        const QString old = companyfile::previousOfRestore(path);
        QVERIFY(QFile::rename(path, old));
        if (storeAside)
            QVERIFY(QFile::rename(files::attachmentStorePath(path), files::attachmentStorePath(old)));

        listedAloneAndSettled(path);
        auto db = Database::open(path);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 1);
        const AttachmentService files(*db, chief);
        const QList<Attachment> held = files.list(QStringLiteral("inbox"), 0, QString(), false);
        QCOMPARE(held.size(), 1);
        QCOMPARE(files.content(held.first().id).value_or(QByteArray("(липсва)")), QByteArray("Устав на Акме"));
        QCOMPARE(namesIn(companiesFolder()).filter(QStringLiteral(".before-restore")), QStringList());
    }

    // The program's own start on a company whose file the restore left only
    // aside puts it back instead of deleting the one copy left.
    void settlingNeverDeletesTheOnlyCopy()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        Database::open(path)->exec(QStringLiteral("UPDATE company SET name = 'Акме' WHERE id = 1"));
        QVERIFY(QFile::rename(path, companyfile::previousOfRestore(path)));
        companyfile::settleInterruptedRestore(path);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(Database::open(path)->scalar(QStringLiteral("SELECT name FROM company WHERE id = 1")).toString(),
                 test::u(u"Акме"));
    }

    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("outside the backups folder") << "outside" << "Архивът не е намерен.";
        QTest::newRow("missing") << "missing" << "Архивът не е намерен.";
        QTest::newRow("a folder") << "folder" << "Архивът не е намерен.";
        QTest::newRow("no company") << "plain" << "Архивът не съдържа фирма.";
        QTest::newRow("empty schema") << "empty" << "Архивът не съдържа фирма.";
        QTest::newRow("newer schema") << "newer"
                                      << "Архивът не може да бъде отворен: Файлът е създаден с по-нова версия на "
                                         "програмата (схема 999).";
        QTest::newRow("damaged") << "damaged" << "*";
        QTest::newRow("not a database") << "garbage" << "*";
        QTest::newRow("another company") << "another"
                                         << "Архивът не мина проверката: архивът е на друга фирма (ЕИК 100000086, а "
                                            "отворената фирма е с ЕИК 123456786).";
        QTest::newRow("an older backup of another company")
            << "older, another" << "Архивът не мина проверката: архивът е на друга фирма (ЕИК 100000086, а "
                                   "отворената фирма е с ЕИК 123456786).";
        QTest::newRow("another company without EIK")
            << "another, no EIK" << "Архивът не мина проверката: архивът е на друга фирма (Бета ЕООД).";
        QTest::newRow("guard dropped") << "guard dropped"
                                       << "Архивът не мина проверката: липсва тригер documents_no_delete_posted.";
        QTest::newRow("guard changed") << "guard changed"
                                       << "Архивът не мина проверката: променен е тригер documents_no_update_posted.";
        QTest::newRow("trigger of its own") << "foreign trigger"
                                            << "Архивът не мина проверката: чужд тригер zz_quiet.";
        QTest::newRow("view of its own") << "foreign view" << "Архивът не мина проверката: чужд изглед zz_view.";
        QTest::newRow("index dropped") << "index dropped" << "Архивът не мина проверката: липсва индекс *";
        QTest::newRow("attachments not a store") << "bad store"
                                                 << "Архивът не мина проверката: хранилището на прикачените файлове не "
                                                    "е на програмата (променена е таблица blobs).";
        QTest::newRow("attachments with a trigger of their own")
            << "store trigger"
            << "Архивът не мина проверката: хранилището на прикачените файлове не е на програмата (чужд тригер "
               "blobs_keep_one).";
        QTest::newRow("attachments with a costly check")
            << "store check"
            << "Архивът не мина проверката: хранилището на прикачените файлове не е на програмата (променена е "
               "таблица blobs).";
        QTest::newRow("a negative schema version") << "negative" << "Архивът не съдържа фирма.";
        // Compared with what its own version made before the upgrade copy
        // and the migrations: the CHECK never runs.
        QTest::newRow("older, with a costly check")
            << "older, costly" << "Архивът не мина проверката: променена е таблица legal_params.";
    }
    void restoreRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        auto db = Database::open(path);
        addDraft(*db);
        db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QByteArray digest = test::fileDigest(path);

        QDir().mkpath(backupsFolder());
        QString backup = QDir(backupsFolder()).filePath(QStringLiteral("acme-20260101-120000.bmk"));
        if (kind == QLatin1String("outside")) {
            backup = dir->filePath(QStringLiteral("acme-20260101-120000.bmk"));
            QVERIFY(QFile::copy(templateFile, backup));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(backup));
        } else if (kind == QLatin1String("plain")) {
            plainSqlite(backup);
        } else if (kind == QLatin1String("empty")) {
            Database::open(backup);
        } else if (kind == QLatin1String("newer")) {
            placeBackup(QFileInfo(backup).fileName());
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            conn.setDatabaseName(backup);
            QVERIFY(conn.open());
            QSqlQuery(conn).exec(QStringLiteral("PRAGMA user_version = 999"));
            conn.close();
            conn = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        } else if (kind == QLatin1String("damaged")) {
            placeBackup(QFileInfo(backup).fileName());
            damage(backup);
        } else if (kind == QLatin1String("garbage")) {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'g'));
        } else if (kind == QLatin1String("older, another")) {
            test::buildFileAtVersion(backup, 20);
            rawExec(backup, {QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Бета ЕООД', '100000086')")});
        } else if (kind.startsWith(QLatin1String("another"))) {
            placeBackup(QFileInfo(backup).fileName(), otherTemplateFile);
            if (kind.endsWith(QLatin1String("no EIK")))
                rawExec(backup, {QStringLiteral("UPDATE company SET eik = NULL")});
        } else if (kind == QLatin1String("guard dropped")) {
            placeBackup(QFileInfo(backup).fileName());
            rawExec(backup, {QStringLiteral("DROP TRIGGER documents_no_delete_posted")});
        } else if (kind == QLatin1String("guard changed")) {
            placeBackup(QFileInfo(backup).fileName());
            rawExec(backup, {QStringLiteral("DROP TRIGGER documents_no_update_posted"),
                             QStringLiteral("CREATE TRIGGER documents_no_update_posted BEFORE UPDATE ON documents "
                                            "WHEN 0 BEGIN SELECT 1; END")});
        } else if (kind == QLatin1String("foreign trigger")) {
            placeBackup(QFileInfo(backup).fileName());
            rawExec(backup, {QStringLiteral("CREATE TRIGGER zz_quiet AFTER INSERT ON documents BEGIN "
                                            "DELETE FROM audit_pending; END")});
        } else if (kind == QLatin1String("foreign view")) {
            placeBackup(QFileInfo(backup).fileName());
            rawExec(backup, {QStringLiteral("CREATE VIEW zz_view AS SELECT 1")});
        } else if (kind == QLatin1String("index dropped")) {
            placeBackup(QFileInfo(backup).fileName());
            auto ro = Database::openReadOnly(backup);
            const QString index = ro->scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                            "AND sql IS NOT NULL ORDER BY name LIMIT 1"))
                                      .toString();
            ro.reset();
            QVERIFY(!index.isEmpty());
            rawExec(backup, {QStringLiteral("DROP INDEX \"%1\"").arg(index)});
        } else if (kind.startsWith(QLatin1String("store "))) {
            placeBackup(QFileInfo(backup).fileName());
            const bool trigger = kind.endsWith(QLatin1String("trigger"));
            rawExec(backup + QStringLiteral("-files"),
                    {trigger ? files::storeSchemaStatements().constFirst()
                             : QStringLiteral("CREATE TABLE blobs (sha256 TEXT PRIMARY KEY, size INTEGER NOT NULL, data "
                                              "BLOB NOT NULL, text TEXT NOT NULL DEFAULT '' CHECK (length(printf('%.*c', "
                                              "100000000, 'x')) > 0)) WITHOUT ROWID"),
                     trigger ? QStringLiteral("CREATE TRIGGER blobs_keep_one AFTER INSERT ON blobs BEGIN DELETE FROM "
                                              "blobs WHERE sha256 <> NEW.sha256; END")
                             : QStringLiteral("SELECT 1")});
        } else if (kind == QLatin1String("negative")) {
            placeBackup(QFileInfo(backup).fileName());
            rawExec(backup, {QStringLiteral("PRAGMA user_version = -1")});
        } else if (kind == QLatin1String("older, costly")) {
            test::buildFileAtVersion(backup, 40);
            rawExec(backup, {QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Акме', '123456786')"),
                             QStringLiteral("PRAGMA writable_schema = ON"),
                             QStringLiteral("UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) || ', CHECK "
                                            "(length(printf(''%.*c'', 100000000, ''x'')) > 0))' WHERE name = "
                                            "'legal_params'")});
        } else if (kind == QLatin1String("bad store")) {
            placeBackup(QFileInfo(backup).fileName());
            rawExec(backup + QStringLiteral("-files"),
                    {QStringLiteral("CREATE TABLE blobs (sha256 TEXT PRIMARY KEY, size INTEGER, data BLOB, text TEXT)"),
                     QStringLiteral("CREATE TRIGGER blobs_wipe AFTER INSERT ON blobs BEGIN DELETE FROM blobs; END")});
        }
        const QByteArray backupDigest = test::fileDigest(backup);
        const QStringList backupsBefore = namesIn(backupsFolder());

        const QByteArray storeDigest = test::fileDigest(AttachmentStore::pathFor(path));
        const IdResult r = registry().restore(std::move(db), chief, backup);
        if (error.endsWith(QLatin1Char('*')))
            QVERIFY2(!r.ok() && r.error.startsWith(error.chopped(1)), qPrintable(r.error));
        else
            QCOMPARE(r.error, error);
        QCOMPARE(test::fileDigest(AttachmentStore::pathFor(path)), storeDigest);
        // The company file is exactly as it was, and nothing new lies around.
        QCOMPARE(test::fileDigest(path), digest);
        QCOMPARE(test::fileDigest(backup), backupDigest);
        QCOMPARE(namesIn(backupsFolder()), backupsBefore);
        for (const QString &name : namesIn(companiesFolder()))
            QVERIFY2(name.startsWith(QLatin1String("acme.bmk")) && !name.contains(QLatin1String("old"))
                         && !name.contains(QLatin1String("restore")),
                     qPrintable(name));
        QVERIFY(!QFileInfo::exists(AttachmentStore::pathFor(path)));
        auto reopened = Database::open(path);
        QCOMPARE(reopened->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 1);
    }

    // The contents of attachments travel with the backup and come back with
    // the restore; the safety copy keeps the ones of the moment before.
    void attachmentsGoWithTheBackup()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        auto db = Database::open(path);
        const QByteArray first("първото съдържание");
        const QByteArray later("по-късно съдържание");
        QCOMPARE(AttachmentStore(*db).put(AttachmentStore::sha256(first), first, QString()).error, QString());
        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        const QString backup = registry().backups(path).constFirst().path;
        QVERIFY(QFileInfo::exists(AttachmentStore::pathFor(backup)));
        QCOMPARE(AttachmentStore(*db).put(AttachmentStore::sha256(later), later, QString()).error, QString());
        test::waitForNextSecond(); // the safety copy gets a name of its own second

        QCOMPARE(registry().restore(std::move(db), chief, backup).error, QString());
        auto reopened = Database::open(path);
        QVERIFY(AttachmentStore(*reopened).exists(AttachmentStore::sha256(first)));
        QVERIFY(!AttachmentStore(*reopened).exists(AttachmentStore::sha256(later)));
        const QString safety = registry().backups(path).constFirst().path;
        QVERIFY(safety != backup);
        auto safetyCopy = Database::openReadOnly(safety);
        QVERIFY(AttachmentStore(*safetyCopy).exists(AttachmentStore::sha256(later)));
        QCOMPARE(modeOf(AttachmentStore::pathFor(safety)), 0600);
        QVERIFY(!QFileInfo::exists(AttachmentStore::pathFor(companyfile::previousOfRestore(path))));

        // Pruning takes a backup's attachments with it.
        safetyCopy.reset();
        test::waitForNextSecond();
        QCOMPARE(registry().autoBackup(*reopened, chief, 1).error, QString());
        QVERIFY(!QFileInfo::exists(AttachmentStore::pathFor(backup)));
        QVERIFY(!QFileInfo::exists(AttachmentStore::pathFor(safety)));
        QVERIFY(QFileInfo::exists(AttachmentStore::pathFor(registry().backups(path).constFirst().path)));
    }

    // A backup whose store lacks a file it keeps (another company's store
    // beside it) does not take the place of a store that holds that file:
    // the restore would lose it. A file no store holds any more does not
    // keep the books from coming back.
    void restoreKeepsFilesTheBackupLacks_data()
    {
        QTest::addColumn<bool>("heldNow");
        QTest::addColumn<QString>("error");
        QTest::newRow("the company's store holds it")
            << true << "Архивът не мина проверката: 1 прикачен файл на фирмата липсва в него.";
        QTest::newRow("no store holds it") << false << "";
    }
    void restoreKeepsFilesTheBackupLacks()
    {
        QFETCH(bool, heldNow);
        QFETCH(QString, error);
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        auto db = Database::open(path);
        const QByteArray contract("договор с Акме");
        const IdResult attached =
            AttachmentService(*db, chief).add(QStringLiteral("договор.txt"), contract, QString(), 0, 0, QString());
        QVERIFY2(attached.ok(), qPrintable(attached.error));
        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        const QString backup = registry().backups(path).constFirst().path;
        // Another company's store, of the program's own making, beside it.
        QVERIFY(QFile::remove(AttachmentStore::pathFor(backup)));
        QCOMPARE(AttachmentStore::ofCompanyFile(backup).put(AttachmentStore::sha256("чужд"), "чужд", QString()).error,
                 QString());
        if (!heldNow)
            QVERIFY(AttachmentStore(*db).remove(AttachmentStore::sha256(contract)));
        const QByteArray storeBefore = test::fileDigest(AttachmentStore::pathFor(path));
        test::waitForNextSecond();

        QCOMPARE(registry().restore(std::move(db), chief, backup).error, error);
        if (error.isEmpty())
            return;
        QCOMPARE(test::fileDigest(AttachmentStore::pathFor(path)), storeBefore);
        auto reopened = Database::open(path);
        QCOMPARE(AttachmentService(*reopened, chief).content(attached.id).value_or(QByteArray()), contract);
    }

    // A name dated ahead, a stranger's file named like a backup: pruning
    // goes by the real age among this company's copies.
    void pruningGoesByTheRealAge()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        const QString ahead = placeBackup(QStringLiteral("acme-20991231-235959.bmk"));
        const QString stranger = placeBackup(QStringLiteral("acme-%1.bmk").arg(stampAgo(30)), otherTemplateFile);
        auto db = Database::open(path);
        QCOMPARE(registry().autoBackup(*db, chief, 1).error, QString());
        QVERIFY(!QFileInfo::exists(ahead));
        QVERIFY(QFileInfo::exists(stranger));
        const QList<BackupInfo> list = registry().backups(path);
        QCOMPARE(list.size(), 2);
        QVERIFY(qAbs(list.constFirst().time.secsTo(QDateTime::currentDateTime())) < 60
                || qAbs(list.constLast().time.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // Pruning remembers what each backup held. A backup overwritten in place
    // by another company's of the same size, its date kept as `cp -p` keeps
    // it, is that company's from then on; a renamed backup is still ours.
    void pruningSeesABackupReplacedInPlace()
    {
        QCOMPARE(QFileInfo(otherTemplateFile).size(), QFileInfo(templateFile).size());
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        const QString newer = placeBackup(QStringLiteral("acme-%1.bmk").arg(stampAgo(1)));
        const QString renamed = placeBackup(QStringLiteral("acme-%1.bmk").arg(stampAgo(2)));
        const QString replaced = placeBackup(QStringLiteral("acme-%1.bmk").arg(stampAgo(3)));
        auto db = Database::open(path);
        QCOMPARE(registry().autoBackup(*db, chief, 4).error, QString());
        QCOMPARE(registry().backups(path).size(), 4);

        const struct stat before = [&] {
            struct stat st {};
            ::stat(QFile::encodeName(replaced).constData(), &st);
            return st;
        }();
        {
            QFile source(otherTemplateFile);
            QFile target(replaced);
            QVERIFY(source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadWrite | QIODevice::Truncate));
            QVERIFY(target.write(source.readAll()) == source.size());
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(replaced).constData(), times, 0), 0);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(replaced).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        const QString movedTo = QDir(backupsFolder()).filePath(QStringLiteral("acme-%1.bmk").arg(stampAgo(5)));
        QVERIFY(QFile::rename(renamed, movedTo));

        test::waitForNextSecond();
        QCOMPARE(registry().autoBackup(*db, chief, 2).error, QString());
        QVERIFY(QFileInfo::exists(replaced));
        QVERIFY(!QFileInfo::exists(newer));
        QVERIFY(!QFileInfo::exists(movedTo));
        QCOMPARE(registry().backups(path).size(), 3);
    }

    void lastBackupTime_data()
    {
        QTest::addColumn<int>("namedHours");   // hours from now in the name
        QTest::addColumn<int>("writtenHours"); // hours from now of the file's date
        QTest::addColumn<int>("expectedHours"); // hours from now; 999 for none
        QTest::newRow("ordinary") << -3 << 0 << -3;
        QTest::newRow("named ahead, written long ago") << 24 * 365 << -5 << -5;
        QTest::newRow("clock set back since") << 48 << 48 << 999;
    }
    void lastBackupTime()
    {
        QFETCH(int, namedHours);
        QFETCH(int, writtenHours);
        QFETCH(int, expectedHours);
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime named = now.addSecs(qint64(namedHours) * 3600);
        const QString backup =
            placeBackup(QStringLiteral("acme-%1.bmk").arg(named.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        setWritten(backup, now.addSecs(qint64(writtenHours) * 3600));
        const QDateTime last = registry().lastBackupTime(path, now);
        if (expectedHours == 999) {
            QVERIFY(!last.isValid());
        } else {
            QVERIFY(last.isValid());
            QVERIFY2(qAbs(last.secsTo(now.addSecs(qint64(expectedHours) * 3600))) < 5, qPrintable(last.toString()));
        }
    }

    // The right is read from the company file at each call; a refusal
    // writes and replaces nothing.
    void copiesNeedTheRightInTheFile()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        auto db = Database::open(path);
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('aud', 'Одитор', 'auditor')"));
        QCOMPARE(access::roleOf(*db, chief), QStringLiteral("chief_accountant"));
        const QString auditor = QStringLiteral("Одитор");
        const QString target = dir->filePath(QStringLiteral("out/копие.bmk"));
        QVERIFY(CompanyRegistry::backup(*db, auditor, target).error.startsWith(QStringLiteral("Нямате право")));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(registry().autoBackup(*db, auditor, 10).error.startsWith(QStringLiteral("Нямате право")));
        QVERIFY(!QFileInfo::exists(backupsFolder()));
        QString created;
        QVERIFY(registry()
                    .create(company(QStringLiteral("Гама"), QStringLiteral("100000550")), 2026, auditor, &created,
                            db.get())
                    .error.startsWith(QStringLiteral("Нямате право")));
        QVERIFY(created.isEmpty());
        QCOMPARE(CompanyRegistry::backup(*db, chief, target).error, QString());

        const QString backup = placeBackup(QStringLiteral("acme-20260101-120000.bmk"));
        db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QByteArray digest = test::fileDigest(path);
        const QStringList before = namesIn(backupsFolder());
        QVERIFY(registry().restore(std::move(db), auditor, backup).error.startsWith(QStringLiteral("Нямате право")));
        QCOMPARE(test::fileDigest(path), digest);
        QCOMPARE(namesIn(backupsFolder()), before);
    }

    // Company files, backups, the copy before an upgrade and their folders
    // are the user's alone, whatever the umask.
    void filesArePrivate()
    {
        const mode_t previous = ::umask(022);
        QString path;
        QCOMPARE(registry().create(company(QStringLiteral("Делта"), QStringLiteral("100000550")), 2026, chief, &path)
                     .error,
                 QString());
        QCOMPARE(modeOf(companiesFolder()), 0700);
        QCOMPARE(modeOf(path), 0600);
        auto db = Database::open(path);
        QCOMPARE(modeOf(path + QStringLiteral("-wal")), 0600);
        QCOMPARE(AttachmentStore(*db).put(AttachmentStore::sha256("x"), "x", QString()).error, QString());
        QCOMPARE(modeOf(AttachmentStore::pathFor(path)), 0600);
        QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
        const QString backup = registry().backups(path).constFirst().path;
        QCOMPARE(modeOf(backupsFolder()), 0700);
        QCOMPARE(modeOf(backup), 0600);
        QCOMPARE(modeOf(AttachmentStore::pathFor(backup)), 0600);

        const QString older = QDir(companiesFolder()).filePath(QStringLiteral("old.bmk"));
        test::buildFileAtVersion(older, 20);
        auto upgraded = Database::open(older);
        ::umask(previous);
        QVERIFY(!upgraded->backupPath.isEmpty());
        QCOMPARE(modeOf(upgraded->backupPath), 0600);
        {
            auto copy = Database::openReadOnly(upgraded->backupPath);
            QCOMPARE(copy->schemaVersion(), 20);
        }
        // Nothing half-written is left behind.
        for (const QString &name : namesIn(backupsFolder()))
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
    }

    void restoreWithoutCompany()
    {
        QCOMPARE(registry().restore(nullptr, chief, dir->filePath(QStringLiteral("x.bmk"))).error,
                 QStringLiteral("Няма отворена фирма."));
    }

    void restoreOfAnOlderBackup()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        QDir().mkpath(backupsFolder());
        const QString backup = QDir(backupsFolder()).filePath(QStringLiteral("acme-20250101-120000.bmk"));
        test::buildFileAtVersion(backup, 20);
        {
            const QString name = QStringLiteral("older-backup");
            {
                QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                conn.setDatabaseName(backup);
                QVERIFY(conn.open());
                QSqlQuery q(conn);
                QVERIFY(q.exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Стара', '123456786')")));
                conn.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        const QByteArray backupDigest = test::fileDigest(backup);
        auto db = Database::open(path);
        QCOMPARE(registry().restore(std::move(db), chief, backup).error, QString());

        auto reopened = Database::open(path);
        QCOMPARE(reopened->schemaVersion(), Database::latestSchemaVersion());
        QCOMPARE(reopened->scalar(QStringLiteral("SELECT name FROM company")).toString(), QStringLiteral("Стара"));
        QCOMPARE(test::fileDigest(backup), backupDigest);
        // The copy made before the upgrade lies among the company's backups.
        bool found = false;
        for (const BackupInfo &b : registry().backups(path))
            found = found || b.schemaVersion == 20;
        QVERIFY(found);
        QVERIFY(!QDir(backupsFolder() + QStringLiteral("/backups")).exists());
    }

    void safetyCopyOfTheSameSecond()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        // A backup named for this very second: the safety copy must not overwrite it.
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto db = Database::open(path);
            const QString backup = placeBackup(QFileInfo(backupPath(backupsFolder(), QStringLiteral("acme"))).fileName());
            const QByteArray digest = test::fileDigest(backup);
            const IdResult r = registry().restore(std::move(db), chief, backup);
            QCOMPARE(r.error, QString());
            const QString nine = QString(backup).replace(QStringLiteral(".bmk"), QStringLiteral("9.bmk"));
            if (!QFileInfo::exists(nine))
                continue; // the second turned over in between; try again
            QCOMPARE(test::fileDigest(backup), digest);
            // The safety copy with the 9 stays out of the list.
            for (const BackupInfo &b : registry().backups(path))
                QVERIFY(b.path != nine);
            return;
        }
        QFAIL("no restore fell within one second");
    }

    // Every way a file is opened treats it as possibly hostile, without
    // anybody asking: also the file a restore has just put in place. Its
    // schema is trusted only once it is exactly the program's own.
    void distrustedConnections_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("open") << "open" << true;
        QTest::newRow("read-only") << "read-only" << false;
        QTest::newRow("in memory") << "memory" << true;
        QTest::newRow("restored") << "restored" << true;

    }
    void distrustedConnections()
    {
        QFETCH(QString, how);
        QFETCH(bool, trusted);
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        if (how == QLatin1String("restored")) {
            auto live = Database::open(path);
            const QString backup = placeBackup(QStringLiteral("acme-20260101-120000.bmk"));
            QCOMPARE(registry().restore(std::move(live), chief, backup).error, QString());
        }
        std::unique_ptr<Database> db = how == QLatin1String("read-only") ? Database::openReadOnly(path)
            : how == QLatin1String("memory")                              ? Database::openInMemory()
                                                                          : Database::open(path);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), trusted ? 1 : 0);
        if (how == QLatin1String("read-only"))
            return;
        // Defensive mode: the schema cannot be rewritten through writable_schema.
        db->exec(QStringLiteral("PRAGMA writable_schema = ON"));
        QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral(
            "UPDATE sqlite_master SET sql = 'CREATE TABLE company (x)' WHERE name = 'company'")));
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // A file whose schema is not the program's is refused at open, named,
    // and left as it was, whatever name its object goes by: a trigger of its
    // own (which, untrusted, would fail every save with SQLite's English), a
    // column more, a table gone or one of its own with an expression, an
    // index of its own; a guard of ours dropped or rewritten is made again; a
    // file of an older version against what that version's migrations made,
    // before its upgrade. An index of ours that another tool dropped only
    // waits for the integrity check to make it again.
    void foreignSchemaIsRefusedAtOpen_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("problem");
        const int latest = Database::latestSchemaVersion();
        QTest::newRow("a trigger under an innocent name")
            << latest << "CREATE TRIGGER partners_touch AFTER INSERT ON partners BEGIN SELECT json_object('n', NEW.name); END"
            << "чужд тригер partners_touch";
        QTest::newRow("a guard rewritten")
            << latest << "DROP TRIGGER documents_no_delete_posted\nCREATE TRIGGER documents_no_delete_posted BEFORE "
                         "DELETE ON documents BEGIN SELECT 1; END"
            << "";
        QTest::newRow("a guard dropped") << latest << "DROP TRIGGER documents_no_delete_posted" << "";
        QTest::newRow("a plain column more at the end") << latest << "ALTER TABLE partners ADD COLUMN fax TEXT" << "";
        QTest::newRow("a column more with a default")
            << latest << "ALTER TABLE partners ADD COLUMN fax TEXT DEFAULT 'няма'" << "променена е таблица partners";
        QTest::newRow("a column more with a collation")
            << latest << "ALTER TABLE partners ADD COLUMN fax TEXT COLLATE NOCASE" << "променена е таблица partners";
        QTest::newRow("a table gone") << latest << "DROP TABLE view_columns" << "липсва таблица view_columns";
        QTest::newRow("a table of its own with a check")
            << latest << "CREATE TABLE notes (text TEXT CHECK (length(text) > 0))" << "чужда таблица notes";
        QTest::newRow("a plain table of its own") << latest << "CREATE TABLE notes (text TEXT)" << "";
        QTest::newRow("an index of its own") << latest << "CREATE INDEX zz_names ON partners (upper(name))"
                                             << "чужд индекс zz_names";
        QTest::newRow("a plain index of its own on a table of ours")
            << latest << "CREATE INDEX zz_plain ON partners (name, id)" << "чужд индекс zz_plain";
        QTest::newRow("a unique index on a table of ours")
            << latest << "CREATE UNIQUE INDEX zz_one_country ON partners(country)" << "чужд индекс zz_one_country";
        QTest::newRow("a unique index on the audit trail")
            << latest << "CREATE UNIQUE INDEX zz_one_user ON audit_log(user_name)" << "чужд индекс zz_one_user";
        QTest::newRow("a plain index on a table of its own")
            << latest << "CREATE TABLE notes (text TEXT, day TEXT)\nCREATE INDEX zz_notes ON notes (day)" << "";
        QTest::newRow("a unique index on a table of its own")
            << latest << "CREATE TABLE notes (text TEXT, day TEXT)\nCREATE UNIQUE INDEX zz_notes ON notes (day)"
            << "чужд индекс zz_notes";
        QTest::newRow("an index with a collation on a table of its own")
            << latest << "CREATE TABLE notes (text TEXT, day TEXT)\nCREATE INDEX zz_notes ON notes (day COLLATE NOCASE)"
            << "чужд индекс zz_notes";
        // A collation only the tool that made it knows, and an expression
        // that needs no parentheses, opened as sound once: then every
        // backup failed with "no such collation sequence" or "no such
        // function: REGEXP", as VACUUM and the check rebuild and read them.
        QTest::newRow("a table of its own with a collation of its own")
            << latest
            << "CREATE TABLE notes (day TEXT PRIMARY KEY)\nPRAGMA writable_schema = ON\nUPDATE sqlite_master SET sql "
               "= 'CREATE TABLE notes (day TEXT COLLATE zz_order PRIMARY KEY)' WHERE name = 'notes'"
            << "чужда таблица notes";
        QTest::newRow("an index of an expression without parentheses on a table of its own")
            << latest << "CREATE TABLE notes (text TEXT, day TEXT)\nCREATE INDEX zz_notes ON notes (day || text)"
            << "чужд индекс zz_notes";
        QTest::newRow("an index of a function the program lacks on a table of its own")
            << latest
            << "CREATE TABLE notes (text TEXT, day TEXT)\nCREATE INDEX zz_notes ON notes (day)\nPRAGMA writable_schema "
               "= ON\nUPDATE sqlite_master SET sql = 'CREATE INDEX zz_notes ON notes (day REGEXP ''x'')' WHERE name = "
               "'zz_notes'"
            << "чужд индекс zz_notes";
        QTest::newRow("an index of an operator an untrusted schema may not call")
            << latest << "CREATE TABLE notes (text TEXT, day TEXT)\nCREATE INDEX zz_notes ON notes (text ->> '$.a')"
            << "схемата му не се чете (zz_notes)";
        QTest::newRow("a plain index of two columns on a table of its own")
            << latest << "CREATE TABLE notes (text TEXT, day TEXT)\nCREATE INDEX zz_notes ON notes (day DESC, \"text\")"
            << "";
        // What another tool keeps costs every open and every copy of the
        // company: twenty thousand plain tables held each backup seventeen
        // seconds, a hundred of two thousand columns each every open a
        // quarter of a second, and a column added to ours goes into each
        // trigger that captures its table's changes. A hundred tables and
        // indexes, 256 KB of their SQL and a hundred columns added to ours
        // stay; past them the file is refused, saying what to do.
        const QString advice = QStringLiteral("махнете ги с програмата, която ги е добавила, или върнете фирмата от архив");
        QStringList hundred;
        for (int i = 0; i < 50; ++i)
            hundred << QStringLiteral("CREATE TABLE zz_notes_%1 (text TEXT)").arg(i)
                    << QStringLiteral("CREATE INDEX zz_notes_%1_text ON zz_notes_%1 (text)").arg(i);
        QTest::newRow("a hundred tables and indexes of its own") << latest << hundred.join(QLatin1Char('\n')) << "";
        QTest::newRow("a hundred and one tables and indexes of its own")
            << latest << (hundred << QStringLiteral("CREATE TABLE zz_more (text TEXT)")).join(QLatin1Char('\n'))
            << QStringLiteral("таблиците и индексите на друга програма в него са 101, а се допускат до 100: ") + advice;
        QStringList wideColumns;
        for (int c = 0; c < 2000; ++c)
            wideColumns << QStringLiteral("column_%1 TEXT").arg(c);
        QStringList wide;
        qsizetype wideBytes = 0;
        for (int i = 0; i < 11; ++i) {
            wide << QStringLiteral("CREATE TABLE zz_wide_%1 (%2)").arg(i).arg(wideColumns.join(QStringLiteral(", ")));
            wideBytes += wide.constLast().size();
        }
        QTest::newRow("eleven tables of its own of two thousand columns each")
            << latest << wide.join(QLatin1Char('\n'))
            << QStringLiteral("таблиците и индексите на друга програма в него заемат %1 KB, а се допускат до 256 KB: %2")
                   .arg((wideBytes + 1023) / 1024)
                   .arg(advice);
        // SQLite writes a column it adds after the last one, before the
        // table's own constraints: documents, whose CHECK closes it, was
        // refused for a plain column that partners kept.
        QTest::newRow("a plain column more in a table that ends with its check")
            << latest << "ALTER TABLE documents ADD COLUMN zz_note TEXT" << "";
        QStringList added;
        for (int c = 0; c < 60; ++c)
            added << QStringLiteral("ALTER TABLE partners ADD COLUMN zz_%1 TEXT").arg(c);
        for (int c = 0; c < 40; ++c)
            added << QStringLiteral("ALTER TABLE documents ADD COLUMN zz_%1 INTEGER").arg(c);
        QTest::newRow("a hundred plain columns more in tables of ours") << latest << added.join(QLatin1Char('\n')) << "";
        QTest::newRow("a hundred and one plain columns more in tables of ours")
            << latest << (added << QStringLiteral("ALTER TABLE entries ADD COLUMN zz_one TEXT")).join(QLatin1Char('\n'))
            << QStringLiteral("колоните на друга програма в таблиците на фирмата са 101, а се допускат до 100: ") + advice;
        QTest::newRow("a column more with a name no tool gives")
            << latest << QStringLiteral("ALTER TABLE partners ADD COLUMN zz_%1 TEXT").arg(QString(62, u'x'))
            << "променена е таблица partners";
        QTest::newRow("older: a table of its own with a collation of its own")
            << 40
            << "CREATE TABLE notes (day TEXT PRIMARY KEY)\nPRAGMA writable_schema = ON\nUPDATE sqlite_master SET sql "
               "= 'CREATE TABLE notes (day TEXT COLLATE zz_order PRIMARY KEY)' WHERE name = 'notes'"
            << "чужда таблица notes";
        QTest::newRow("an index of ours dropped") << latest << "DROP INDEX documents_storno" << "";
        QTest::newRow("older: a check on partners")
            << 40 << "PRAGMA writable_schema = ON\nUPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) || "
                     "', CHECK (length(name) > 0))' WHERE name = 'partners'"
            << "променена е таблица partners";
        QTest::newRow("older: a default") << 40 << "ALTER TABLE partners ADD COLUMN note TEXT DEFAULT 'x'"
                                          << "променена е таблица partners";
        QTest::newRow("older: a trigger of its own")
            << 40 << "CREATE TRIGGER zz_quiet AFTER INSERT ON documents BEGIN SELECT 1; END" << "чужд тригер zz_quiet";
        // A name a later migration gives to one of ours stopped the upgrade
        // there ("table item_balances already exists", "duplicate column
        // name"), the file left half way and every open after it making one
        // more copy among the backups before it stopped again.
        QTest::newRow("older: a table of its own named as a later one of ours")
            << 40 << "CREATE TABLE item_balances (text TEXT)"
            << "името на таблица item_balances на друга програма е заето от таблица на по-новата версия на програмата: "
               "преименувайте я или я махнете с програмата, която я е добавила, или върнете фирмата от архив";
        QTest::newRow("older: an index of its own named as a later table of ours")
            << 40 << "CREATE TABLE notes (text TEXT)\nCREATE INDEX item_balances ON notes (text)"
            << "името на индекс item_balances на друга програма е заето от таблица на по-новата версия на програмата: "
               "преименувайте го или го махнете с програмата, която го е добавила, или върнете фирмата от архив";
        QTest::newRow("older: a plain column more named as one a later version adds")
            << 40 << "ALTER TABLE documents ADD COLUMN Sale_Warehouse_Id INTEGER"
            << "името на колона Sale_Warehouse_Id, добавена от друга програма в таблица documents, е заето от колона на "
               "по-новата версия на програмата: преименувайте я или я махнете с програмата, която я е добавила, или "
               "върнете фирмата от архив";
        QTest::newRow("older: a plain column more of a name of its own") << 40 << "ALTER TABLE documents ADD COLUMN zz_note TEXT" << "";
        QTest::newRow("older: as it was made") << 40 << "" << "";
    }
    // An index whose collation only the connection that made it knows: the
    // list names the reason, the open refuses it, and no partner ever fails
    // with "no such collation sequence".
    void anIndexWithACollationOfItsOwnIsRefused()
    {
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        const QString path = placeCompany(QStringLiteral("collated.bmk"));
        const test::ToolRun made = test::runTool(
            python, {QStringLiteral("-c"),
                     QStringLiteral("import sqlite3, sys\n"
                                    "c = sqlite3.connect(sys.argv[1])\n"
                                    "c.create_collation('zz_order', lambda a, b: (a > b) - (a < b))\n"
                                    "c.execute('CREATE INDEX zz_order_name ON partners(name COLLATE zz_order)')\n"
                                    "c.commit()\n"),
                     path});
        QVERIFY2(made.ok(), qPrintable(made.report()));
        const QByteArray before = test::fileDigest(path);
        const QString refusal =
            QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: чужд индекс zz_order_name.");
        QCOMPARE(registry().companies().constFirst().error, refusal);
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path));
        try {
            Database::open(path);
        } catch (const DbError &e) {
            QCOMPARE(e.message, refusal);
        }
        QCOMPARE(test::fileDigest(path), before);
    }

    // A pipe as the journal beside a company, or beside a backup, no longer
    // holds the list, the start's choices or the open: each names it.
    void aPipeBesideACompanyIsNamedInTheList()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        QCOMPARE(::mkfifo(QFile::encodeName(path + QStringLiteral("-journal")).constData(), 0600), 0);
        const QString backup = placeBackup(QStringLiteral("acme-20260101-120000.bmk"));
        QCOMPARE(::mkfifo(QFile::encodeName(backup + QStringLiteral("-journal")).constData(), 0600), 0);
        const QString refusal = files::sideFileRefusal(path);
        QVERIFY(refusal.contains(QStringLiteral("„acme.bmk-journal“, който е именуван канал")));
        const QList<CompanyEntry> listed = registry().companies();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.constFirst().error, refusal);
        QCOMPARE(listed.constFirst().name, QStringLiteral("acme"));
        QCOMPARE(CompanyRegistry::verifyBackupOf(backup, {}).error, files::sideFileRefusal(backup));
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(backup + QStringLiteral("-journal"));
    }

    // A user's own copy "acme.bmk.old", with its attachments beside it, is
    // no leftover of the restore's: it outlives the restore and the opens.
    void aUsersOwnOldCopyOutlivesTheRestore()
    {
        const QString path = placeCompany(QStringLiteral("acme.bmk"));
        QString backup;
        {
            auto db = Database::open(path);
            QVERIFY(AttachmentService(*db, chief)
                        .add(QStringLiteral("устав.txt"), QByteArray("Устав на Акме"), QString(), 0, 0, QString())
                        .ok());
            QCOMPARE(registry().autoBackup(*db, chief, 10).error, QString());
            backup = registry().backups(path).constFirst().path;
            addDraft(*db);
        }
        const QString own = path + QStringLiteral(".old");
        QVERIFY(QFile::copy(path, own));
        QVERIFY(QFile::copy(AttachmentStore::pathFor(path), AttachmentStore::pathFor(own)));
        const QByteArray ownDigest = test::fileDigest(own);
        const QByteArray ownStoreDigest = test::fileDigest(AttachmentStore::pathFor(own));
        test::waitForNextSecond();
        QCOMPARE(registry().restore(Database::open(path), chief, backup).error, QString());
        registry().companies();
        QCOMPARE(Database::open(path)->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
        QCOMPARE(test::fileDigest(own), ownDigest);
        QCOMPARE(test::fileDigest(AttachmentStore::pathFor(own)), ownStoreDigest);
        QCOMPARE(namesIn(companiesFolder()).filter(QStringLiteral("before-restore")), QStringList());
    }

    void foreignSchemaIsRefusedAtOpen()
    {
        QFETCH(int, version);
        QFETCH(QString, change);
        QFETCH(QString, problem);
        const QString path = QDir(companiesFolder()).filePath(QStringLiteral("edited.bmk"));
        QDir().mkpath(companiesFolder());
        if (version == Database::latestSchemaVersion()) {
            placeCompany(QStringLiteral("edited.bmk"));
            auto db = Database::open(path);
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } else {
            test::buildFileAtVersion(path, version);
        }
        if (!change.isEmpty())
            rawExec(path, change.split(QLatin1Char('\n')) << QStringLiteral("PRAGMA journal_mode = DELETE"));
        const QByteArray before = test::fileDigest(path);
        try {
            auto db = Database::open(path);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(db->schemaVersion(), Database::latestSchemaVersion());
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 1);
        } catch (const DbError &e) {
            QCOMPARE(e.message, QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: %1.").arg(problem));
            QCOMPARE(test::fileDigest(path), before);
            QVERIFY(!QDir(backupsFolder()).exists());
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        }
    }
};

} // namespace

BRINMARK_TEST(TestCompanyRegistry)
#include "tst_company_registry.moc"

/*
 * Runs the controller's timed work (scheduled backups, due reports, tasks, the watched folder)
 * against real company files copied from a template. A test first makes a company, then edits its
 * settings through a short-lived connection, and then opens a controller on it. Results are read
 * from the returned value, from toasts and other signals, and from the files and tables left
 * behind. The time is passed in as an argument where the call takes one, so hours or days go by
 * without waiting. Work done beside the window needs the event loop, so those tests wait on it
 * before they compare.
 */
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "JournalModel.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "services/common/Access.h"
#include "services/common/LocalFolders.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "services/admin/UserService.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

namespace {

using namespace tolmo;

namespace {

// The time part of a backup's file name, to the second: 5 March 2026, 09:30:00 reads
// 20260305-093000. The helpers below build names with it that the registry must be able to read
// back.
const QString stamp = QStringLiteral("yyyyMMdd-HHmmss");
using tolmo::test::chief;
using tolmo::test::lastToast;

} // namespace

// One object serves the whole run. The template is shared and copied from, while the companies
// folder changes with newCompany(), so a test must call that before it uses the other helpers.
class TestPeriodicWork : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    // The folder of the latest newCompany() call. The backup helpers and controllerFor() read it,
    // so a second call in one test would move them away from the first company; tests with two
    // companies put both files in one folder instead.
    QString companies;

    // A fresh companies folder with one copy of the template company in it.
    QString newCompany(const QString &folderName = QString())
    {
        // The counter goes up for each unnamed folder, so rows of a data-driven test don't find
        // the backups of the row before. A given name leaves the counter alone.
        companies = fixture.dir.filePath(folderName.isEmpty() ? QStringLiteral("data-%1").arg(++fixture.copies)
                                                              : folderName);
        // The result is the path of the company file, which the other helpers take as their
        // argument.
        return fixture.copy(companies);
    }

    // Sits inside the companies folder, so companies that share the folder share it too; the
    // company's base name at the front of the file name keeps their backups apart.
    QString backupsFolder() const { return QDir(companies).filePath(QStringLiteral("backups")); }

    // An ordinary backup (or, with a schema, the copy made before an
    // upgrade) of the company, dated `age` seconds before `now`.
    void fakeBackup(const QString &company, const QDateTime &now, qint64 age, int schema = 0)
    {
        // QFile::copy creates no folders, and a fresh company may not have this one yet. mkpath
        // also succeeds when the folder is already there.
        QDir().mkpath(backupsFolder());
        const QString base = QFileInfo(company).completeBaseName();
        // A negative age gives a name ahead of the clock, which scheduleByTheRealAge() uses. With
        // now at 12:00:00, an age of 3600 is named 11:00:00 and an age of -3600 is named 13:00:00.
        const QString time = now.addSecs(-age).toString(stamp);
        // Schema 0 stands for an ordinary backup, so it can't be asked for as a pre-upgrade
        // schema. With schema 37 the name becomes base-schema37-time.
        const QString name = schema ? QStringLiteral("%1-schema%2-%3.bmk").arg(base).arg(schema).arg(time)
                                    : QStringLiteral("%1-%2.bmk").arg(base, time);
        // QFile::copy doesn't overwrite, so two backups of one company with the same second and
        // schema fail here. A failed QVERIFY leaves this helper but not its caller: the test is
        // marked failed and still runs on.
        QVERIFY(QFile::copy(fixture.file, QDir(backupsFolder()).filePath(name)));
    }

    // Asks a new registry on each call, so files placed or written since the last count are
    // included. Copies made before an upgrade carry their schema version and are left out.
    int ordinaryBackups(const QString &company) const
    {
        int n = 0;
        for (const BackupInfo &b : CompanyRegistry(companies).backups(company))
            n += b.schemaVersion == 0 ? 1 : 0;
        return n;
    }

    // Opens a connection of its own for one statement and lets it go on return. Tests use it to
    // prepare a company before a controller has it open, or to alter a backup file directly.
    static void exec(const QString &path, const QString &sql, const QVariantList &values = {})
    {
        auto db = Database::open(path);
        db->exec(sql, values);
    }

    // The companies folder has to be set before the company is opened. A failure ends the whole
    // run through qFatal, because QVERIFY returns without a value and so can't be used in a
    // function that returns one.
    std::unique_ptr<AppController> controllerFor(const QString &company)
    {
        auto app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companies;
        if (!app->openCompany(company, false))
            qFatal("cannot open %s", qPrintable(company));
        return app;
    }

private Q_SLOTS:
    // Runs once before the tests: the template file has to exist before newCompany() or
    // fakeBackup() can copy it.
    void initTestCase()
    {
        fixture.create(false);
    }

    // Empties the application's own settings store, which lies outside the temporary company
    // folders, so nothing kept there reaches a later run.
    void cleanupTestCase() { QSettings().clear(); }

    // Checked with no company open: the periodic timer already repeats, while the idle timer is
    // still at rest. The interval is in milliseconds, so 300000 is five minutes, the same step as
    // the addSecs(300) calls in later tests.
    void timers()
    {
        AppController app(nullptr);
        QCOMPARE(app.periodicTimer()->interval(), 300000);
        QVERIFY(app.periodicTimer()->isActive());
        QVERIFY(!app.periodicTimer()->isSingleShot());
        QVERIFY(!app.idleTimer()->isActive());
    }

    // When the scheduled backup is due: the interval ("backup_interval_hours",
    // 4 when missing or not a number, 0 = never) against the newest ordinary
    // backup; a copy made before an upgrade does not count.
    void backupIfDue_data()
    {
        QTest::addColumn<QString>("interval"); // "-": no setting
        QTest::addColumn<qint64>("age");       // of the newest ordinary backup; -1: none
        QTest::addColumn<bool>("preUpgradeCopy");
        QTest::addColumn<bool>("made");
        // The values must have exactly the column's type, hence the qint64 casts; a plain int
        // would stop the test at run time. A string literal is accepted for a QString column.
        QTest::newRow("no backup yet") << "-" << qint64(-1) << false << true;
        QTest::newRow("5 h old, default 4 h") << "-" << qint64(5 * 3600) << false << true;
        QTest::newRow("3 h old, default 4 h") << "-" << qint64(3 * 3600) << false << false;
        // The limit itself counts as due. The file name drops the milliseconds of now, so the age
        // read back from it is four hours or a fraction of a second more, never less.
        QTest::newRow("exactly 4 h") << "4" << qint64(4 * 3600) << false << true;
        QTest::newRow("not a number reads 4") << "abc" << qint64(3 * 3600) << false << false;
        QTest::newRow("interval 1, 2 h old") << "1" << qint64(2 * 3600) << false << true;
        // No backup exists here, which would otherwise make one due at once, so the 0 is what
        // holds it back.
        QTest::newRow("switched off") << "0" << qint64(-1) << false << false;
        // The copy is only 60 seconds old. If it counted, nothing would be due for almost four
        // hours.
        QTest::newRow("only a pre-upgrade copy") << "4" << qint64(-1) << true << true;
    }

    // Prepares the setting and the older files first and opens the controller last, so that it
    // meets a finished company. It then compares the returned value, the files on disk and the
    // signal, which must agree.
    void backupIfDue()
    {
        QFETCH(QString, interval);
        QFETCH(qint64, age);
        QFETCH(bool, preUpgradeCopy);
        QFETCH(bool, made);
        const QString company = newCompany();
        // Clears what the template may carry, so that "-" really means a missing setting and the
        // insert below can't meet an existing key.
        exec(company, QStringLiteral("DELETE FROM settings WHERE key = 'backup_interval_hours'"));
        if (interval != QLatin1String("-"))
            exec(company, QStringLiteral("INSERT INTO settings (key, value) VALUES ('backup_interval_hours', ?)"),
                 {interval});
        // One moment serves both the file names and the call. Reading the clock again would add
        // the time taken to open the company to the age under test.
        const QDateTime now = QDateTime::currentDateTime();
        if (age >= 0)
            fakeBackup(company, now, age);
        if (preUpgradeCopy)
            fakeBackup(company, now, 60, 37);
        auto app = controllerFor(company);
        const int before = ordinaryBackups(company);
        // The signal goes with a backup really made: once for a new file and not at all when
        // nothing was due.
        QSignalSpy documents(app.get(), &AppController::documentsChanged);
        QCOMPARE(app->backupIfDue(now), made);
        QCOMPARE(ordinaryBackups(company), before + (made ? 1 : 0));
        QCOMPARE(documents.size(), made ? 1 : 0);
    }

    // A backup whose name lies ahead of the clock (the clock was set back,
    // or the file was named so) counts by when it was really written: it
    // never keeps the schedule from falling due.
    void scheduleByTheRealAge_data()
    {
        QTest::addColumn<qint64>("written"); // seconds from now
        QTest::addColumn<bool>("made");
        // Neither the name nor the file's time can be believed here, as both lie ahead, so the
        // backup doesn't hold back a new one.
        QTest::newRow("written two days ahead") << qint64(2 * 24 * 3600) << true;
        // This row and the next hold for an interval longer than one hour and up to five, so they
        // don't need to set one.
        QTest::newRow("written 5 h ago") << qint64(-5 * 3600) << true;
        QTest::newRow("written an hour ago") << qint64(-3600) << false;
    }

    void scheduleByTheRealAge()
    {
        QFETCH(qint64, written);
        QFETCH(bool, made);
        const QString company = newCompany();
        const QDateTime now = QDateTime::currentDateTime();
        // A negative age puts the name two days ahead; the rows differ only in the file's
        // modification time set below.
        fakeBackup(company, now, -2 * 24 * 3600);
        // It is the only backup so far, so the first in the list must be the one just placed.
        const QString ahead = CompanyRegistry(companies).backups(company).constFirst().path;
        {
            // setFileTime works only on an open file. The block closes it again before the
            // controller looks at the folder.
            QFile file(ahead);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addSecs(written), QFileDevice::FileModificationTime));
        }
        auto app = controllerFor(company);
        QCOMPARE(app->backupIfDue(now), made);
        // The backup placed by hand counts too, so a new one makes two.
        QCOMPARE(ordinaryBackups(company), made ? 2 : 1);
    }

    // Nothing changed since the last scheduled backup: no backup, however
    // late; a change makes the next one due once the interval has passed.
    void noChangeNoBackup()
    {
        const QString company = newCompany();
        auto app = controllerFor(company);
        const QDateTime now = QDateTime::currentDateTime();
        // The first call finds no backup and makes one, which also sets the mark that later
        // changes are measured against.
        QVERIFY(app->backupIfDue(now));
        QVERIFY(!app->backupIfDue(now.addDays(3)));
        QVERIFY(!app->backupIfDue(now.addSecs(3600)));
        // An audit entry is what tells the schedule that the company has changed. One hour later
        // the change is known but the interval hasn't passed; at five hours both conditions hold.
        writeAudit(*app->database(), chief, QStringLiteral("Промяна"));
        QVERIFY(!app->backupIfDue(now.addSecs(3600)));
        QVERIFY(app->backupIfDue(now.addSecs(5 * 3600)));
    }

    // The mark of the last scheduled backup belongs to its company file: a
    // company opened afterwards is backed up although its audit log is as
    // long as the first one's.
    void backupMarkPerCompany()
    {
        // Both files lie in one folder, so ordinaryBackups() serves for either. They are copies of
        // the same template, which makes their audit logs equally long and leaves only the file
        // itself to tell them apart.
        const QString first = newCompany(QStringLiteral("shared"));
        const QString second = QDir(companies).filePath(QStringLiteral("second.bmk"));
        QVERIFY(QFile::copy(fixture.file, second));
        auto app = controllerFor(first);
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(app->backupIfDue(now));
        QVERIFY(app->switchCompany(second));
        QVERIFY(app->backupIfDue(now));
        QCOMPARE(ordinaryBackups(second), 1);
        QVERIFY(app->switchCompany(first));
        // Coming back to the first company finds its mark still in force: a day has passed, but
        // nothing changed, and switching companies is not a change.
        QVERIFY(!app->backupIfDue(now.addDays(1)));
    }

    // Giving the user a password makes the opened company wait for a sign-in. Until then neither
    // the schedule, the due tasks nor a task asked for by key may do anything.
    void nobodySignedIn()
    {
        const QString company = newCompany();
        {
            auto db = Database::open(company);
            // The user is read first because save() takes the whole record: the id, login, name
            // and role go back as they were and the password is added.
            const auto user = UserService(*db, access::System).find(QStringLiteral("yana.glavna"));
            QVERIFY(user);
            const IdResult saved = UserService(*db, access::System)
                                       .save(UserInput{user->id, user->login, user->fullName, user->role, true,
                                                       QStringLiteral("Зимен-2026-вход")});
            QVERIFY2(saved.ok(), qPrintable(saved.error));
            // With an enabled task in the company, the 0 from runDueTasks() below isn't merely the
            // result of an empty list.
            db->exec(QStringLiteral("UPDATE tasks SET enabled = 1 WHERE key = 'monthly'"));
        }
        QTemporaryDir watched;
        {
            QFile f(watched.filePath(QStringLiteral("scan.pdf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("scan");
        }
        exec(company, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES "
                                     "('attachments.watch_folder', ?)"),
             {watched.path()});
        // The folder is given twice, as a setting in the company file and through
        // localfolders::choose. The tests below that expect files to be taken in do both as well.
        tolmo::localfolders::choose(*tolmo::Database::open(company), QStringLiteral("watch"), watched.path());
        auto app = controllerFor(company);
        QVERIFY(app->needsSignIn());
        QVERIFY(!app->backupIfDue(QDateTime::currentDateTime()));
        QCOMPARE(app->runDueTasks(QDateTime::currentDateTime()), 0);
        QVERIFY(!app->runTask(QStringLiteral("rates")));
        QCOMPARE(ordinaryBackups(company), 0);
        // Nor does the watched folder feed a company nobody has opened.
        QCOMPARE(app->scanWatchFolder(), 0);
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toInt(), 0);
        QVERIFY(QFile::exists(watched.filePath(QStringLiteral("scan.pdf"))));
    }

    // The backup commands need "admin.backup"; without it nothing is
    // written, verified or replaced.
    void backupCommandsNeedTheRight_data()
    {
        // The row sets the role of the user the controller opens as, so the same steps run once
        // with the right and once without it.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("chief accountant") << "chief_accountant" << true;
        QTest::newRow("accountant") << "accountant" << false;
    }

    void backupCommandsNeedTheRight()
    {
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        const QString company = newCompany();
        exec(company, QStringLiteral("UPDATE users SET role = ? WHERE login = 'yana.glavna'"), {role});
        // With the second login inactive the company opens as the user whose role was just
        // changed. The userName() check confirms this before anything rests on it.
        exec(company, QStringLiteral("UPDATE users SET active = 0 WHERE login = 'boris'"));
        auto app = controllerFor(company);
        QCOMPARE(app->userName(), chief);
        QSignalSpy toasts(app.get(), &AppController::toastRequested);

        QCOMPARE(app->backupNow(), allowed);
        QCOMPARE(ordinaryBackups(company), allowed ? 1 : 0);
        // A toast is compared as its text and a flag that is true for an error.
        QCOMPARE(lastToast(toasts), allowed ? qMakePair(QStringLiteral("Архивът е създаден."), false)
                                            : qMakePair(QStringLiteral("Нямате право да създавате архиви."), true));

        // Added for both rows. With the right there are then two backups, the one from backupNow()
        // and this one, which is the 2 in the message; without it there is still one to be refused
        // for verifying and restoring.
        fakeBackup(company, QDateTime::currentDateTime(), 3600);
        QCOMPARE(app->verifyBackups(), allowed);
        // Also returns true when nothing was started, so the refused row can pass through the same
        // line.
        QVERIFY(app->waitForBeside(30000));
        QCOMPARE(lastToast(toasts),
                 allowed ? qMakePair(QStringLiteral("Проверени са 2 архива: всички са изправни."), false)
                         : qMakePair(QStringLiteral("Нямате право да проверявате архивите."), true));

        // Whichever backup comes first will do: both were taken before the two documents below
        // were loaded, so restoring either one makes those documents disappear.
        const QString backup = CompanyRegistry(companies).backups(company).constFirst().path;
        // A search the journal read beside the window: its connection
        // closes for the restore, and the restored company is searched.
        {
            const QString day = QDate::currentDate().toString(Qt::ISODate);
            // Loads two documents dated today, one for each search word used below. They are put
            // in through the controller's own connection, after the backups were made.
            test::seedChart(*app->database());
            test::loadLedger(*app->database(), day + QStringLiteral(" МО 411/702 10,00 Друг ООД\n") + day
                                                   + QStringLiteral(" МО 411/702 20,00 Клиент ООД\n"));
        }
        const int page = JournalModel::firstPage();
        JournalModel::setFirstPage(1);
        // The page size is static and so outlives this test. The guard puts it back even when a
        // failed check returns early.
        const auto pageBack = qScopeGuard([page] { JournalModel::setFirstPage(page); });
        JournalModel journal;
        journal.setFilter(QStringLiteral("клиент"));
        // The search ends in its own time, so the count is read only once it is over. One of the
        // two documents matches, although the word is typed in lower case.
        QTRY_VERIFY(!journal.searching());
        QCOMPARE(journal.documentCount(), 1);
        QCOMPARE(app->restoreBackup(backup), allowed);
        // The restore runs beside the window, which waits for it.
        QCOMPARE(app->waiting(), allowed);
        QVERIFY(app->waitForBeside(30000));
        QVERIFY(!app->waiting());
        QVERIFY(app->hasCompany());
        // A different word forces a new search instead of showing the earlier result. After a
        // restore the document is gone and 0 is found; after a refusal it is still there and 1 is
        // found.
        journal.setFilter(QStringLiteral("друг"));
        QTRY_VERIFY(!journal.searching());
        QCOMPARE(journal.documentCount(), allowed ? 0 : 1);
        if (!allowed)
            QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Нямате право да възстановявате от архив."), true));
        else
            QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Фирмата е възстановена от архива."), false));
    }

    // Each backup is checked as the restore would take it, beside the
    // window: a file of noise, another company's copy under this one's
    // name and one with a trigger of somebody's were told sound by SQLite's
    // check alone, then refused by the restore.
    void verifyReportsBrokenBackups()
    {
        const QString company = newCompany();
        auto app = controllerFor(company);
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        // With nothing to check the call still succeeds and the toast is there at once, without
        // waiting for work beside the window.
        QVERIFY(app->verifyBackups());
        QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Няма архиви за проверка."), false));

        QVERIFY(app->backupNow());
        // Builds a backup name for this company dated the given number of days ago. Different days
        // give different names, and they can't meet the one from backupNow(), which is dated
        // today.
        const auto placed = [&](int days) {
            return QDir(backupsFolder())
                .filePath(QStringLiteral("%1-%2.bmk")
                              .arg(QFileInfo(company).completeBaseName(),
                                   QDateTime::currentDateTime().addDays(-days).toString(stamp)));
        };
        QVERIFY(app->verifyBackups());
        QVERIFY(app->waitForBeside(30000));
        QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Проверен е 1 архив: изправен е."), false));

        // A file of zero bytes under a valid backup name: it lacks the header that a SQLite
        // database starts with.
        const QString broken = placed(2);
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, '\0'));
        f.close();
        const QString other = placed(3);
        QVERIFY(QFile::copy(company, other));
        // The copy remains a sound database; only the company's name inside differs from the one
        // that is open.
        exec(other, QStringLiteral("UPDATE company SET name = 'Друга ЕООД'"));
        const QString edited = placed(4);
        QVERIFY(QFile::copy(company, edited));
        // The trigger does nothing when it fires. Its mere presence makes the schema differ from
        // the one the program keeps, and that is enough for a refusal.
        exec(edited, QStringLiteral("CREATE TRIGGER zz_quiet AFTER INSERT ON documents BEGIN SELECT 1; END"));
        QVERIFY(app->verifyBackups());
        QVERIFY(app->waiting());
        QVERIFY(app->waitForBeside(30000));
        const auto toast = lastToast(toasts);
        QVERIFY(toast.second);
        // Four backups are checked and three fail: the one from backupNow() is the sound one. The
        // two-day-old file heads the list of failures, so the start of the text can be compared
        // exactly; the other two are looked for anywhere in it.
        QVERIFY2(toast.first.startsWith(QStringLiteral("Неизправни архиви (3 от 4): %1: ").arg(QFileInfo(broken).fileName())),
                 qPrintable(toast.first));
        QVERIFY2(toast.first.contains(QStringLiteral("%1: архивът е на друга фирма (Друга ЕООД)")
                                          .arg(QFileInfo(other).fileName())),
                 qPrintable(toast.first));
        QVERIFY2(toast.first.contains(
                     QStringLiteral("%1: архивът не е във вида, в който програмата пази фирмите: чужд тригер zz_quiet")
                         .arg(QFileInfo(edited).fileName())),
                 qPrintable(toast.first));
    }

    void backupOnClose_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("backups");
        QTest::newRow("on") << "1" << 1;
        QTest::newRow("off") << "0" << 0;
    }

    void backupOnClose()
    {
        QFETCH(QString, setting);
        const QString company = newCompany();
        exec(company, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('backup_on_close', ?)"),
             {setting});
        auto app = controllerFor(company);
        app->backupOnClose();
        // QTEST fetches the expected value from the "backups" column itself, so that column needs
        // no QFETCH.
        QTEST(ordinaryBackups(company), "backups");
    }

    // Each report schedule is tried at most once a day per company file; a
    // schedule of another company with the same id is tried on its own.
    void reportsTriedOncePerDayPerCompany()
    {
        const QString first = newCompany(QStringLiteral("reports"));
        const QString second = QDir(companies).filePath(QStringLiteral("second.bmk"));
        QVERIFY(QFile::copy(fixture.file, second));
        // Both companies get a schedule with id 1, so a record of tries kept by id alone would mix
        // them up. The mail settings are complete because a schedule without them isn't tried at
        // all, as reportsWaitForTheMailServer() shows.
        for (const QString &path : {first, second}) {
            exec(path, QStringLiteral("INSERT INTO settings (key, value) VALUES ('mail.host', 'smtp.example.bg'), "
                                      "('mail.from', 'office@example.bg')"));
            exec(path, QStringLiteral("INSERT INTO report_schedules (id, view_key, title, recipients, frequency) "
                                      "VALUES (1, 'rep.tb', 'Оборотна ведомост', 'boss@example.bg', 'daily')"));
        }
        // Reads from whichever company the controller has open at that moment, so after
        // switchCompany() the same call reads the other file.
        const auto lastResult = [](AppController &app) {
            return app.database()->scalar(QStringLiteral("SELECT last_result FROM report_schedules WHERE id = 1")).toString();
        };
        auto app = controllerFor(first);
        // A fixed hour keeps the steps of up to 900 seconds within one day, whatever time the test
        // is run. Starting from the clock, a run shortly before midnight would cross into the next
        // day.
        const QDateTime nine(QDate::currentDate(), QTime(9, 0));
        // The return value counts reports sent, so a failed try gives 0, just like no try at all.
        // Only last_result tells the two apart, which is why it is read after each call.
        QCOMPARE(app->sendDueReports(nine), 0);
        QVERIFY(lastResult(*app).startsWith(QStringLiteral("грешка: ")));
        // A failure keeps the schedule due; it is not tried again that day.
        app->database()->exec(QStringLiteral("UPDATE report_schedules SET last_result = ''"));
        QCOMPARE(app->sendDueReports(nine.addSecs(300)), 0);
        // The text was emptied just before, so it would be filled again had a second try been
        // made.
        QCOMPARE(lastResult(*app), QString());

        QVERIFY(app->switchCompany(second));
        QCOMPARE(app->sendDueReports(nine.addSecs(600)), 0);
        QVERIFY(lastResult(*app).startsWith(QStringLiteral("грешка: ")));

        QVERIFY(app->switchCompany(first));
        // The day's try is remembered across the switch to another company and back; the result is
        // still the empty text left earlier.
        QCOMPARE(app->sendDueReports(nine.addSecs(900)), 0);
        QCOMPARE(lastResult(*app), QString());
        // The next day it is tried again.
        QCOMPARE(app->sendDueReports(nine.addDays(1)), 0);
        QVERIFY(lastResult(*app).startsWith(QStringLiteral("грешка: ")));
    }

    // A due report goes out by mail in its format, built as its owner sees
    // it, and the schedule records to whom it went.
    void reportsGoOutByMail_data()
    {
        // In the file name %1 stands for the period, which the test works out from the date. An
        // xlsx file is a zip archive and so begins with PK; a PDF begins with %PDF.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("xlsx") << "xlsx" << "Оборотна ведомост %1.xlsx" << QByteArray("PK");
        QTest::newRow("pdf") << "pdf" << "Оборотна ведомост %1.pdf" << QByteArray("%PDF");
        QTest::newRow("csv") << "csv" << "Оборотна ведомост %1.csv" << QByteArray();
    }

    void reportsGoOutByMail()
    {
        QFETCH(QString, format);
        const QString python = QStringLiteral("/usr/bin/python3");
        // A missing interpreter gives a non-zero result as well, so the test is skipped in that
        // case too.
        if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) != 0)
            QSKIP("python3-aiosmtpd is not installed.");
        QTemporaryDir inbox;
        QProcess server;
        server.start(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/mail/fake_smtp.py"), QStringLiteral("plain"),
                              inbox.path()});
        // The server reports the port it listens on as one line of JSON, so waiting for output
        // also means waiting until it can be used. The port then goes into the company's mail
        // settings.
        QVERIFY(server.waitForStarted() && server.waitForReadyRead(30000));
        const int port = QJsonDocument::fromJson(server.readLine()).object().value(QStringLiteral("plain")).toInt();
        QVERIFY(port > 0);

        const QString company = newCompany();
        exec(company, QStringLiteral("INSERT INTO settings (key, value) VALUES ('mail.host', '127.0.0.1'), "
                                     "('mail.port', ?), ('mail.security', 'none'), ('mail.from', 'office@example.bg')"),
             {QString::number(port)});
        // The controller is opened before the schedule is added, because the schedule's owner is
        // the signed-in user and the name comes from the controller.
        auto app = controllerFor(company);
        app->database()->exec(QStringLiteral("INSERT INTO report_schedules (id, view_key, title, recipients, frequency, "
                                             "format, owner) VALUES (1, 'rep.tb', 'Оборотна ведомост', "
                                             "'boss@example.bg; BOSS@example.bg, second@example.bg', 'daily', ?, ?)"),
                              {format, app->userName()});
        const QDateTime nine(QDate::currentDate(), QTime(9, 0));
        QCOMPARE(app->sendDueReports(nine), 1);
        // The recipients are separated by both a semicolon and a comma, and one address is
        // repeated in capitals. The three entries become two, with the first spelling kept.
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT last_result FROM report_schedules")).toString(),
                 QStringLiteral("изпратено до boss@example.bg, second@example.bg"));
        // Ends the server's input and gives it up to five seconds to stop before the stored
        // message is read.
        server.closeWriteChannel();
        server.waitForFinished(5000);

        QProcess reader;
        // The script writes one line of JSON with the subject and the attachment's name, then the
        // bytes of the attachment. The line must therefore be read first with readLine() and the
        // rest with readAll(). Text content is encoded, so both kinds arrive as bytes.
        reader.start(python, {QStringLiteral("-c"), QStringLiteral(
            "import sys, email, json\nfrom email import policy\n"
            "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)\n"
            "a = [p for p in m.walk() if p.get_filename()][0]\n"
            "sys.stdout.buffer.write(json.dumps({'subject': str(m['subject']), 'file': a.get_filename()}).encode() + b'\\n')\n"
            "sys.stdout.buffer.write(a.get_content() if isinstance(a.get_content(), bytes) else a.get_content().encode())\n"),
            inbox.filePath(QStringLiteral("1.eml"))});
        QVERIFY(reader.waitForFinished(30000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonObject head = QJsonDocument::fromJson(reader.readLine()).object();
        // The previous month, as its label reads.
        const QDate first = QDate(nine.date().year(), nine.date().month(), 1).addMonths(-1);
        // From the first to the last day of the previous month: on 5 March 2026 it reads
        // 01.02–28.02.2026. The last day is found by going one month on and one day back, so month
        // lengths and leap years need no special case, and in January the period falls in the
        // December before.
        const QString range = QStringLiteral("%1–%2").arg(first.toString(QStringLiteral("dd.MM")),
                                                          first.addMonths(1).addDays(-1).toString(QStringLiteral("dd.MM.yyyy")));
        QCOMPARE(head.value(QStringLiteral("subject")).toString(),
                 QStringLiteral("Оборотна ведомост · %1 · %2").arg(range, app->companyName()));
        QFETCH(QString, file);
        QCOMPARE(head.value(QStringLiteral("file")).toString(), file.arg(range));
        const QByteArray content = reader.readAll();
        QFETCH(QByteArray, magic);
        QVERIFY(content.size() > 100);
        QVERIFY(content.startsWith(magic));
    }

    // The settings column holds ready-made SQL value lists that the test puts straight after
    // VALUES. Each row leaves out one thing that sending needs.
    void reportsWaitForTheMailServer_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("password");
        QTest::newRow("no server") << "('mail.from', 'office@example.bg')" << "";
        QTest::newRow("no sender") << "('mail.host', 'smtp.example.bg')" << "";
        QTest::newRow("user without password")
            << "('mail.host', 'smtp.example.bg'), ('mail.from', 'o@example.bg'), ('mail.user', 'office')" << "";
    }

    // Incomplete mail settings are not a failed try: nothing is written to the schedule, so it
    // stays due until the settings are there.
    void reportsWaitForTheMailServer()
    {
        QFETCH(QString, settings);
        const QString company = newCompany();
        exec(company, QStringLiteral("INSERT INTO settings (key, value) VALUES %1").arg(settings));
        exec(company, QStringLiteral("INSERT INTO report_schedules (id, view_key, title, recipients, frequency) "
                                     "VALUES (1, 'rep.tb', 'Оборотна ведомост', 'boss@example.bg', 'daily')"));
        auto app = controllerFor(company);
        QCOMPARE(app->sendDueReports(QDateTime::currentDateTime()), 0);
        // In SQLite joining NULL with a text gives NULL, so without COALESCE an empty last_run
        // would hide a message in last_result. The joined text is empty only when neither column
        // was written.
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT COALESCE(last_run, '') || last_result FROM report_schedules"))
                     .toString(),
                 QString());
    }

    void runTask_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("rates");
        // For this task, running means asking for the download by signal. The call returns true as
        // soon as it has asked.
        QTest::newRow("rates") << "rates" << true << true;
        QTest::newRow("monthly") << "monthly" << true << false;
        // A key that isn't a task is refused, even though backups are also periodic work.
        QTest::newRow("unknown") << "backup" << false << false;
    }

    void runTask()
    {
        QFETCH(QString, key);
        QFETCH(bool, result);
        QFETCH(bool, rates);
        const QString company = newCompany();
        auto app = controllerFor(company);
        QSignalSpy wanted(app.get(), &AppController::ratesWanted);
        // The date is fixed because the stored time and the message depend on it: run on 5 March
        // 2026, the monthly task looks at the month before, 02.2026.
        const QDateTime when(QDate(2026, 3, 5), QTime(9, 30));
        QCOMPARE(app->runTask(key, when), result);
        QCOMPARE(wanted.size(), rates ? 1 : 0);
        // The tasks differ in who records the outcome. The monthly one is written by the time
        // runTask() returns, while "rates" still has no last_run because its download hasn't
        // ended. The unknown key has no row to read.
        QSqlQuery q = app->database()->exec(
            QStringLiteral("SELECT COALESCE(last_run, ''), last_ok, last_message FROM tasks WHERE key = ?"), {key});
        if (key == QLatin1String("monthly")) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("2026-03-05T09:30:00"));
            QCOMPARE(q.value(1).toInt(), 1);
            QCOMPARE(q.value(2).toString(), QStringLiteral("няма чакащи процедури за 02.2026"));
        } else if (q.next()) {
            QCOMPARE(q.value(0).toString(), QString());
        }
    }

    // No folder for statements is chosen, so the task fails at once. The error reaches the user as
    // a toast with the task's title in front, and the failure is marked in the tasks table.
    void statementsTaskReportsItsError()
    {
        const QString company = newCompany();
        auto app = controllerFor(company);
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QVERIFY(!app->runTask(QStringLiteral("statements"), QDateTime(QDate(2026, 3, 5), QTime(9, 0))));
        QCOMPARE(lastToast(toasts),
                 qMakePair(QStringLiteral("Банкови извлечения от папката: Не е избрана папка за банковите извлечения."), true));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT last_ok FROM tasks WHERE key = 'statements'")).toInt(), 0);
    }

    void dueTasksRunOncePerSlot()
    {
        const QString company = newCompany();
        exec(company, QStringLiteral("UPDATE tasks SET enabled = 1 WHERE key IN ('monthly', 'rates')"));
        auto app = controllerFor(company);
        QSignalSpy wanted(app.get(), &AppController::ratesWanted);
        const QDateTime now(QDate(2026, 3, 5), QTime(18, 0));
        // Both enabled tasks count, although "rates" has only been asked for and is not finished
        // yet.
        QCOMPARE(app->runDueTasks(now), 2);
        QCOMPARE(wanted.size(), 1);
        // "rates" records its own outcome when the download ends; until then
        // it stays marked as started.
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT last_message FROM tasks WHERE key = 'rates'")).toString(),
                 QStringLiteral("започната"));
        // Five minutes later, one tick of the periodic timer, the same slot must not start again,
        // not even for the task still marked as started.
        QCOMPARE(app->runDueTasks(now.addSecs(300)), 0);
    }

    void watchFolderTakenIn()
    {
        const QString company = newCompany();
        QTemporaryDir watched;
        for (const QString &name : {QStringLiteral("a.pdf"), QStringLiteral("b.txt")}) {
            QFile f(watched.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(name.toUtf8() + "-content");
            // The content has to reach the disk before the time is set; a write on closing would
            // move the modification time back to the present and the scan would leave the file for
            // later.
            f.flush();
            // Written a while ago: a file just written waits until it has settled.
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        }
        auto app = controllerFor(company);
        // Without a folder the scan is no error: it simply takes in nothing.
        QCOMPARE(app->scanWatchFolder(), 0); // no folder set
        app->database()->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES "
                                             "('attachments.watch_folder', ?)"),
                              {watched.path()});
        tolmo::localfolders::choose(*app->database(), QStringLiteral("watch"), watched.path());
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QCOMPARE(app->scanWatchFolder(), 2);
        QCOMPARE(lastToast(toasts),
                 qMakePair(QStringLiteral("Във „Входящи“ влязоха 2 файла от наблюдаваната папка."), false));
        // Files from the scan belong to the system, not to the user who happens to be signed in.
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM attachments WHERE added_by = ?"),
                                         {access::System})
                     .toInt(),
                 2);
        // Nothing is left to take in, so repeated scans don't add the same files again.
        QCOMPARE(app->scanWatchFolder(), 0);
    }

    // A file the scan leaves in the folder is named with its reason beside
    // the files taken in, once while it stays: the next scans say nothing
    // of it, the scan beside the window names only a new one, and the
    // synchronous scan tells a folder that cannot be read once too.
    void watchFolderSaysWhatStays()
    {
        const QString company = newCompany();
        QTemporaryDir watched;
        // Writes a file dated a minute ago. A size of 0 keeps the short content; a larger one
        // stretches the file to that length.
        const auto put = [&](const QString &name, qint64 size) {
            QFile f(watched.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(name.toUtf8() + "-content");
            if (size > 0)
                QVERIFY(f.resize(size)); // sparse: nothing is written
            f.close();
            // Reopened for reading and writing because WriteOnly alone would empty the file. The
            // time is set last, after the content and the size, which would both change it.
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        };
        put(QStringLiteral("a.pdf"), 0);
        // One byte over the limit, the smallest size that is refused.
        put(QStringLiteral("голям.pdf"), AttachmentService::maxFileSize + 1);
        auto app = controllerFor(company);
        app->database()->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES "
                                             "('attachments.watch_folder', ?)"),
                              {watched.path()});
        tolmo::localfolders::choose(*app->database(), QStringLiteral("watch"), watched.path());
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QCOMPARE(app->scanWatchFolder(), 1);
        // One toast tells both halves, what came in and what stays. It is flagged as an error
        // because something was left behind.
        QCOMPARE(lastToast(toasts),
                 qMakePair(QStringLiteral("Във „Входящи“ влезе 1 файл от наблюдаваната папка. Остава в наблюдаваната "
                                          "папка: „голям.pdf“ е по-голям от 50 MB."),
                           true));
        // Later checks count from here: a silent scan leaves the number as it is, and one with
        // news adds exactly one.
        const qsizetype told = toasts.size();
        QCOMPARE(app->scanWatchFolder(), 0);
        QCOMPARE(toasts.size(), told);

        // Now two oversized files lie in the folder, but only this one is new, so the next message
        // must leave out the first.
        put(QStringLiteral("втори.pdf"), AttachmentService::maxFileSize + 1);
        // The spy is connected before the scan starts, so its end can't be missed.
        QSignalSpy finished(app.get(), &AppController::watchScanFinished);
        QVERIFY(app->startWatchScan());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(toasts.size(), told + 1);
        QCOMPARE(lastToast(toasts),
                 qMakePair(QStringLiteral("Остава в наблюдаваната папка: „втори.pdf“ е по-голям от 50 MB."), true));

        const QString gone = watched.filePath(QStringLiteral("няма"));
        app->database()->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES "
                                             "('attachments.watch_folder', ?)"),
                              {gone});
        tolmo::localfolders::choose(*app->database(), QStringLiteral("watch"), gone);
        QCOMPARE(app->scanWatchFolder(), 0);
        QCOMPARE(lastToast(toasts),
                 qMakePair(QStringLiteral("Наблюдаваната папка „%1“ не съществува.").arg(QDir::toNativeSeparators(gone)),
                           true));
        QCOMPARE(app->scanWatchFolder(), 0);
        // Two more than at the mark: one for the new oversized file and one for the missing
        // folder. The second scan of the missing folder added none.
        QCOMPARE(toasts.size(), told + 2);
    }

    // The periodic scan runs beside the window: while it waits for the
    // company file (held here by another writer) the window's thread goes
    // on with its own events, and the result arrives by signal afterwards.
    void watchScanRunsBesideTheWindow()
    {
        const QString company = newCompany();
        QTemporaryDir watched;
        for (const QString &name : {QStringLiteral("a.pdf"), QStringLiteral("b.txt")}) {
            QFile f(watched.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(name.toUtf8() + "-content");
            f.flush();
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        }
        auto app = controllerFor(company);
        QVERIFY(!app->startWatchScan()); // no folder set
        app->database()->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES "
                                             "('attachments.watch_folder', ?)"),
                              {watched.path()});
        tolmo::localfolders::choose(*app->database(), QStringLiteral("watch"), watched.path());
        QSignalSpy finished(app.get(), &AppController::watchScanFinished);
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        {
            // A second connection to the same file needs a name of its own. BEGIN IMMEDIATE takes
            // SQLite's write lock at once, so the scan can't write to the company until the
            // rollback below.
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-writer"));
            writer.setDatabaseName(company);
            QVERIFY(writer.open());
            QSqlQuery hold(writer);
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(app->startWatchScan());
            QVERIFY(app->watchScanRunning());
            QVERIFY(!app->startWatchScan()); // one scan at a time
            // A timer of 10 ms could fire about 30 times in 300 ms. More than 5 is enough to show
            // that the thread's events go on, and leaves room for a slow machine.
            int ticks = 0;
            QTimer tick;
            connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
            tick.start(10);
            QTest::qWait(300);
            QVERIFY(ticks > 5);
            QVERIFY(app->watchScanRunning());
            // The scan is still held by the lock, so its result must not have been announced yet.
            QCOMPARE(finished.size(), 0);
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            hold.finish();
            writer.close();
        }
        // Qt wants no query or database object left on a connection when it is removed. The block
        // above ends their lives first, which is why they are declared inside it.
        QSqlDatabase::removeDatabase(QStringLiteral("other-writer"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        // The signal carries the number of files taken in as its first argument.
        QCOMPARE(finished.first().first().toInt(), 2);
        QVERIFY(!app->watchScanRunning());
        QCOMPARE(lastToast(toasts),
                 qMakePair(QStringLiteral("Във „Входящи“ влязоха 2 файла от наблюдаваната папка."), false));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toInt(), 2);
        // A file taken in leaves the watched folder; what stays there is what the scan has refused
        // or put off.
        QVERIFY(!QFile::exists(watched.filePath(QStringLiteral("a.pdf"))));
    }
};

} // namespace

// Stands after the class because it names it. The class has Q_OBJECT in a .cpp file, so its moc
// output must be included at the end as well, or the test slots would have no meta-object to be
// found through.
BRINMARK_GUI_TEST(TestPeriodicWork)
#include "tst_periodic_work.moc"

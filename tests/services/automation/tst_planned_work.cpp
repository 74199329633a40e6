/*
 * Tests what the program does by the calendar or from a folder: recurring tasks, report schedules,
 * reminder notices, mail settings, and the intake of bank statements and attachments. Qt Test runs
 * a slot once for each row of its _data slot, and a fixed "now" or date is passed to the schedule
 * and notice services, so those results don't depend on the clock. The database tests open a new
 * database, in memory, or on disk where attachments are stored, set rows by plain SQL and then
 * call a service on it. The folder tests work on temporary folders and check the stored rows as
 * well as the files left behind.
 */
#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LocalFolders.h"
#include "services/attachments/AttachmentService.h"
#include "services/attachments/AttachmentStore.h"
#include "services/mail/MailService.h"
#include "services/automation/NotificationService.h"
#include "services/reports/ScheduleService.h"
#include "services/automation/TaskService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// Reads a moment to the minute, in local time. Text in another form, a date without an hour for
// example, gives an invalid QDateTime and no error, so the test rows must keep to the pattern.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Creates or overwrites a file and, when a valid time is given, sets its modification time.
// Without one the file counts as written just now, which the watched folder doesn't take yet, so
// files meant for intake are given a time in the past. A file that can't be opened ends the whole
// run through qFatal, as a test without its input would prove nothing.
void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified = QDateTime())
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    // The bytes must reach the file before its time is set: a buffered write done later, on
    // closing, would move the modification time back to now.
    f.flush();
    if (modified.isValid())
        f.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

class TestPlannedWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The slot is the latest planned moment that is not after "now". Daily at 9, it is yesterday
    // 09:00 when asked at 08:59 and today 09:00 when asked at 09:00 sharp, so the hour itself is
    // included. For a weekly task day 1 is Monday.
    void taskSlot_data()
    {
        QTest::addColumn<QString>("every");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("slot");
        QTest::newRow("daily before the hour") << "daily" << 1 << 9 << "2026-03-10 08:59" << "2026-03-09 09:00";
        QTest::newRow("daily at the hour") << "daily" << 1 << 9 << "2026-03-10 09:00" << "2026-03-10 09:00";
        // 2026-03-09 is a Monday.
        QTest::newRow("weekly, Monday before") << "weekly" << 1 << 17 << "2026-03-09 16:00" << "2026-03-02 17:00";
        QTest::newRow("weekly, Thursday") << "weekly" << 1 << 17 << "2026-03-12 10:00" << "2026-03-09 17:00";
        // March has 31 days, yet a task set for the 31st falls on the 28th: the day is limited to
        // 28 in long months too, so it exists in each month. Asked on the 29th, the slot is
        // therefore the day before.
        QTest::newRow("monthly day 31 reads 28") << "monthly" << 31 << 9 << "2026-03-29 10:00" << "2026-03-28 09:00";
        // On 3 January the 5th is still to come, so the slot goes back a month and over the year's
        // end, to 5 December 2025.
        QTest::newRow("monthly before its day") << "monthly" << 5 << 9 << "2026-01-03 10:00" << "2025-12-05 09:00";
    }

    void taskSlot()
    {
        QFETCH(QString, every);
        QFETCH(int, day);
        QFETCH(int, hour);
        QFETCH(QString, now);
        QFETCH(QString, slot);
        // The slot is worked out from these three fields and the given moment alone, so no
        // database is needed here.
        Task task;
        task.every = every;
        task.day = day;
        task.hour = hour;
        QCOMPARE(task.slot(at(now)), at(slot));
    }

    // An enabled task is due when it has not run since its latest slot. With a run on 9 March at
    // 09:05, the slot at 08:59 the next day is still 9 March 09:00, which that run covers; at
    // 09:00 the slot moves to 10 March and the task is due again. A last run that can't be read as
    // a time counts as no run, so a damaged value can't stop a task for good.
    void dueTasks_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("lastRun");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("due");
        QTest::newRow("never run") << true << "" << "2026-03-10 08:00" << true;
        QTest::newRow("switched off") << false << "" << "2026-03-10 08:00" << false;
        QTest::newRow("ran after the slot") << true << "2026-03-09T09:05:00" << "2026-03-10 08:59" << false;
        QTest::newRow("next slot reached") << true << "2026-03-09T09:05:00" << "2026-03-10 09:00" << true;
        QTest::newRow("unreadable last run") << true << "yesterday" << "2026-03-10 08:00" << true;
    }

    void dueTasks()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, lastRun);
        QFETCH(QString, now);
        QFETCH(bool, due);
        auto db = Database::openInMemory();
        // The task rows come with a new database, so this one is changed, not inserted. NULLIF
        // turns the empty text of a row into NULL, which is how a task that never ran is stored.
        db->exec(QStringLiteral("UPDATE tasks SET enabled = ?, every = 'daily', hour = 9, last_run = NULLIF(?, '') "
                                "WHERE key = 'statements'"),
                 {enabled ? 1 : 0, lastRun});
        const QList<Task> list = TaskService(*db, QString()).due(at(now));
        // The size is that of the whole list, so this also requires that no other task of a new
        // database is due at these moments.
        QCOMPARE(list.size(), due ? 1 : 0);
        // A row that expects nothing has an empty list, on which constFirst() must not be called.
        if (due)
            QCOMPARE(list.constFirst().key, QStringLiteral("statements"));
    }

    // A run is recorded even when it failed: the time is stored in ISO form with seconds, the
    // outcome as 0, and a message of 400 characters is cut to its first 300 or fewer, here exactly
    // 300.
    void markRunCutsTheMessage()
    {
        auto db = Database::openInMemory();
        TaskService(*db, QString()).markRun(QStringLiteral("monthly"), at(QStringLiteral("2026-03-10 09:00")), false,
                                            QString(400, QLatin1Char('x')));
        QSqlQuery q = db->exec(QStringLiteral("SELECT last_run, last_ok, length(last_message) FROM tasks WHERE key = 'monthly'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026-03-10T09:00:00"));
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), 300);
    }

    // Goes through three states of the statement folder in turn: none chosen, one that doesn't
    // exist, and a real one with a file that is no statement. Each state replaces the one before
    // in the same database, so the order matters.
    void statementFolderRefusals()
    {
        auto db = Database::openInMemory();
        const TaskService tasks(*db, QString());
        QCOMPARE(tasks.importStatements().error, QStringLiteral("Не е избрана папка за банковите извлечения."));
        db->exec(QStringLiteral("UPDATE settings SET value = '/no/such/folder' WHERE key = 'bank.statement_folder'"));
        // The choice made on this computer is what counts; the path in the settings table alone is
        // not followed, as foldersNamedInsideAFileAreLeftAlone checks. A test that needs a folder
        // to be used must therefore call choose().
        tolmo::localfolders::choose(*db, QStringLiteral("statements"), QStringLiteral("/no/such/folder"));
        QCOMPARE(tasks.importStatements().error, QStringLiteral("Папката „/no/such/folder“ не съществува."));
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("statement.xml")), "<Document/>",
                  QDateTime::currentDateTime().addSecs(-60));
        db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'bank.statement_folder'"), {folder.path()});
        tolmo::localfolders::choose(*db, QStringLiteral("statements"), folder.path());
        QStringList lines;
        const IdResult result = tasks.importStatements(&lines);
        // A file that can't be read doesn't fail the run: the error stays empty, the id is 0
        // because nothing was imported, and the single line handed back is the only word of it.
        QCOMPARE(result.error, QString());
        QCOMPARE(result.id, 0);
        QCOMPARE(lines.size(), 1);
        // A file no reader takes is set aside, not lost.
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("Неразчетени/statement.xml"))));
    }

    // The monthly task works on the month before the date it is given, so 2 January 2026 must give
    // 12.2025, with the year going back as well.
    void monthlyWorksOnThePreviousMonth_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");
        QTest::newRow("March") << QDate(2026, 3, 15) << "няма чакащи процедури за 02.2026";
        QTest::newRow("January") << QDate(2026, 1, 2) << "няма чакащи процедури за 12.2025";
    }

    void monthlyWorksOnThePreviousMonth()
    {
        QFETCH(QDate, date);
        auto db = Database::openInMemory();
        QString message;
        // With nothing waiting in a new database the run still succeeds: the id is 0 and the
        // message names the month that was looked at.
        const IdResult result = TaskService(*db, QString()).runMonthly(date, &message);
        QVERIFY(result.ok());
        QCOMPARE(result.id, 0);
        QTEST(message, "message");
    }

    // A schedule is due when its last sending lies before the start of the current period, and the
    // period starts on the set day at 00:00. Weekly on day 3, a Wednesday, with the last sending
    // on 4 March: nothing on Tuesday the 10th, due on the 11th, and still due on the 13th if the
    // day was missed.
    void scheduleDue_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("lastRun");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("due");
        // 2026-03-11 is a Wednesday.
        QTest::newRow("weekly, Tuesday before") << "weekly" << 3 << true << "2026-03-04T09:00:00" << "2026-03-10 10:00" << false;
        QTest::newRow("weekly, on its day") << "weekly" << 3 << true << "2026-03-04T09:00:00" << "2026-03-11 10:00" << true;
        QTest::newRow("weekly, later that week") << "weekly" << 3 << true << "2026-03-04T09:00:00" << "2026-03-13 10:00" << true;
        QTest::newRow("weekly, sent on its day") << "weekly" << 3 << true << "2026-03-11T09:00:00" << "2026-03-13 10:00" << false;
        QTest::newRow("monthly, never sent, late") << "monthly" << 5 << true << "" << "2026-03-20 10:00" << true;
        // A late sending counts for the period it falls in: sent on 20 March instead of the 5th,
        // it covers March up to the 31st, and the next is due on 5 April, not a month after the
        // sending.
        QTest::newRow("monthly, sent on the 20th") << "monthly" << 5 << true << "2026-03-20T10:00:00" << "2026-03-31 10:00" << false;
        QTest::newRow("monthly, next month") << "monthly" << 5 << true << "2026-03-20T10:00:00" << "2026-04-05 00:00" << true;
        // Days are compared, not hours passed: one minute after a sending at 23:59 a new day has
        // begun and the report is due again.
        QTest::newRow("daily, sent yesterday late") << "daily" << 0 << true << "2026-03-10T23:59:00" << "2026-03-11 00:00" << true;
        QTest::newRow("inactive") << "daily" << 0 << false << "" << "2026-03-11 00:00" << false;
    }

    void scheduleDue()
    {
        QFETCH(QString, frequency);
        QFETCH(int, day);
        QFETCH(bool, active);
        QFETCH(QString, lastRun);
        QFETCH(QString, now);
        ReportSchedule s;
        s.frequency = frequency;
        s.day = day;
        s.active = active;
        // An empty text gives an invalid QDateTime, which stands for a schedule that was never
        // sent.
        s.lastRun = QDateTime::fromString(lastRun, Qt::ISODate);
        QTEST(ScheduleService::isDue(s, at(now)), "due");
    }

    // A new database gives port 587, starttls and no host. Stored values then replace these, but
    // the host loses the spaces around it, and a port of -3, which can't be one, falls back to 587
    // and doesn't reach the mail connection.
    void mailSettings()
    {
        auto db = Database::openInMemory();
        MailSettings s = MailService(*db, QString()).settings();
        QCOMPARE(s.port, 587);
        QCOMPARE(s.security, QStringLiteral("starttls"));
        QVERIFY(s.host.isEmpty());
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('mail.host', ' smtp.example.bg '), "
                                "('mail.port', '-3'), ('mail.from', 'a@example.bg'), ('mail.security', 'tls')"));
        s = MailService(*db, QString()).settings();
        QCOMPARE(s.host, QStringLiteral("smtp.example.bg"));
        QCOMPARE(s.port, 587);
        QCOMPARE(s.security, QStringLiteral("tls"));
        QCOMPARE(s.from, QStringLiteral("a@example.bg"));
    }

    // The horizon includes its last day: a reminder due in ten days is listed with a horizon of 10
    // and missing with 9. One whose day has passed is not dropped; it stays a warning and its text
    // says that the date is over.
    void notices_data()
    {
        QTest::addColumn<int>("offset"); // due date of the reminder from today
        QTest::addColumn<int>("horizon");
        QTest::addColumn<QString>("level"); // empty: not listed
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << 0 << 10 << "warn" << "напомняне";
        QTest::newRow("yesterday") << -1 << 10 << "warn" << "срокът е минал";
        QTest::newRow("in ten days") << 10 << 10 << "info" << "напомняне";
        QTest::newRow("beyond the horizon") << 10 << 9 << "" << "";
    }

    void notices()
    {
        QFETCH(int, offset);
        QFETCH(int, horizon);
        QFETCH(QString, level);
        auto db = Database::openInMemory();
        const QDate today(2026, 3, 10);
        db->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, 'Платежно')"),
                 {isoDate(today.addDays(offset))});
        QList<Notice> list;
        for (const Notice &n : NotificationService(*db, QString()).notices(today, horizon)) {
            // Notices of other kinds may be present for the same day, so only the reminders are
            // counted.
            if (n.kind == QLatin1String("reminder"))
                list.append(n);
        }
        QCOMPARE(list.size(), level.isEmpty() ? 0 : 1);
        if (!level.isEmpty()) {
            QCOMPARE(list.constFirst().level, level);
            QTEST(list.constFirst().text, "text");
            QCOMPARE(list.constFirst().title, QStringLiteral("Платежно"));
        }
    }

    void noticeCountLeavesOutInformation()
    {
        auto db = Database::openInMemory();
        const QDate today(2026, 3, 10);
        const NotificationService service(*db, QString());
        // The count before any reminder is the base, since a new database may have warnings of its
        // own; the checks below compare with it and not with zero.
        const int base = service.count(today);
        db->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, 'a'), (?, 'b'), (?, 'c')"),
                 {isoDate(today), isoDate(today.addDays(-3)), isoDate(today.addDays(5))});
        // Of the three reminders, the one due today and the one three days past are warnings, and
        // the one five days ahead is only information. The count therefore rises by two.
        QCOMPARE(service.count(today), base + 2);
        // The three rows come from one INSERT into an empty table, so their ids follow each other:
        // first is the reminder due today and first + 1 the one three days past. Marking one done
        // and deleting the other each lower the count by one.
        const qint64 first = db->scalar(QStringLiteral("SELECT MIN(id) FROM reminders")).toLongLong();
        QVERIFY(service.setDone(first, true).ok());
        QCOMPARE(service.count(today), base + 1);
        QVERIFY(service.removeReminder(first + 1).ok());
        QCOMPARE(service.count(today), base);
        // The most urgent first; dated notices before undated ones of a level.
        const QList<Notice> list = service.notices(today, 10);
        for (int i = 1; i < list.size(); ++i) {
            const auto rank = [](const QString &l) { return l == QLatin1String("danger") ? 0 : l == QLatin1String("warn") ? 1 : 2; };
            QVERIFY(rank(list.at(i - 1).level) <= rank(list.at(i).level));
        }
    }

    // Reminders are a personal note list: whoever is signed in, an auditor
    // too, adds, marks and deletes them without a right and without an audit
    // entry; nobody signed in keeps none.
    void remindersAreAPersonalNoteList_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("chief accountant") << QStringLiteral("Главна") << QString();
        QTest::newRow("auditor") << QStringLiteral("Само Преглед") << QString();
        QTest::newRow("nobody signed in") << QString() << QStringLiteral("Няма влязъл потребител.");
    }
    void remindersAreAPersonalNoteList()
    {
        QFETCH(QString, user);
        QFETCH(QString, refusal);
        auto db = Database::openInMemory();
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                                "'chief_accountant'), ('view', 'Само Преглед', 'auditor')"));
        db->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES ('2026-03-10', 'Платежно за ДДС'), "
                                "('2026-03-12', 'Договор')"));
        const qint64 first = db->scalar(QStringLiteral("SELECT MIN(id) FROM reminders")).toLongLong();
        // Taken after the rows are set up and before the service is called, so that any audit
        // entry made by the three calls would show as a difference.
        const qint64 audited = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        const NotificationService service(*db, user);

        // All three changes are made before the first check, so the table below shows their joint
        // result: the first reminder marked, the second deleted, the new one added. With nobody
        // signed in the two rows must stay exactly as they were.
        const IdResult added = service.addReminder(QDate(2026, 3, 20), QStringLiteral("Наем"));
        const IdResult done = service.setDone(first, true);
        const IdResult removed = service.removeReminder(first + 1);
        QCOMPARE(added.error, refusal);
        QCOMPARE(done.error, refusal);
        QCOMPARE(removed.error, refusal);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(text || ':' || done, ',') FROM reminders")).toString(),
                 refusal.isEmpty() ? QStringLiteral("Платежно за ДДС:1,Наем:0")
                                   : QStringLiteral("Платежно за ДДС:0,Договор:0"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), audited);
        // The second reminder is already gone here, so deleting it again reports that it doesn't
        // exist. Without a user the refusal would come first, which is why this is asked only of
        // those who may delete.
        if (refusal.isEmpty())
            QCOMPARE(service.removeReminder(first + 1).error, QStringLiteral("Напомнянето не съществува."));
    }

    void watchFolder()
    {
        QTemporaryDir company;
        // The database is a file on disk because the place of the attachment store is derived from
        // its path, and the test later checks that the store exists there.
        auto db = Database::open(company.filePath(QStringLiteral("firm.bmk")));
        const AttachmentService service(*db, access::System);
        QCOMPARE(service.scanWatchFolder().error, QStringLiteral("Не е зададена наблюдавана папка."));
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('attachments.watch_folder', "
                                "'/no/such/folder')"));
        tolmo::localfolders::choose(*db, QStringLiteral("watch"), QStringLiteral("/no/such/folder"));
        QCOMPARE(service.scanWatchFolder().error, QStringLiteral("Наблюдаваната папка „/no/such/folder“ не съществува."));

        QTemporaryDir watched;
        const QDir folder(watched.path());
        const QDateTime base = QDateTime::currentDateTime().addSecs(-600);
        // Two files with the same content: first.pdf comes first both by time and by name, so it
        // is the one stored. second.pdf adds no attachment, but it is moved to the processed
        // folder all the same, so that it isn't met again at each scan.
        writeFile(folder.filePath(QStringLiteral("first.pdf")), "same content", base);
        writeFile(folder.filePath(QStringLiteral("second.pdf")), "same content", base.addSecs(10));
        writeFile(folder.filePath(QStringLiteral("third.txt")), "other", base.addSecs(20));
        writeFile(folder.filePath(QStringLiteral(".hidden")), "hidden", base);
        writeFile(folder.filePath(QStringLiteral("empty.txt")), QByteArray(), base);
        QFile big(folder.filePath(QStringLiteral("big.bin")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over the limit is enough to be refused. resize() gives the file its length
        // without the test having to build that much content in memory.
        QVERIFY(big.resize(AttachmentService::maxFileSize + 1));
        big.close();
        // A file of the same name already processed earlier.
        folder.mkdir(QStringLiteral("Обработени"));
        writeFile(folder.filePath(QStringLiteral("Обработени/third.txt")), "older");

        db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'attachments.watch_folder'"), {watched.path()});
        tolmo::localfolders::choose(*db, QStringLiteral("watch"), watched.path());
        const IdResult result = service.scanWatchFolder();
        QVERIFY2(result.ok(), qPrintable(result.error));
        // The id carries the number of attachments taken in: first.pdf and third.txt make 2, and
        // the duplicate isn't counted.
        QCOMPARE(result.id, 2);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(file_name, ',') FROM (SELECT file_name FROM attachments "
                                           "ORDER BY id)"))
                     .toString(),
                 QStringLiteral("first.pdf,third.txt"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT DISTINCT source FROM attachments")).toString(),
                 QStringLiteral("наблюдавана папка"));
        // QDir::Hidden is needed for .hidden to be listed at all. The hidden, the empty and the
        // oversized file stay where they were, neither stored nor moved.
        const QStringList left = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left, (QStringList{QStringLiteral(".hidden"), QStringLiteral("big.bin"), QStringLiteral("empty.txt")}));
        // The earlier third.txt is kept and the new one gets a number before its extension, so a
        // move never overwrites a processed file.
        QCOMPARE(QDir(folder.filePath(QStringLiteral("Обработени"))).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("first.pdf"), QStringLiteral("second.pdf"), QStringLiteral("third (2).txt"),
                              QStringLiteral("third.txt")}));
        QVERIFY(AttachmentStore(*db).exists(AttachmentStore::sha256("same content")));
        QVERIFY(QFile::exists(AttachmentStore::pathFor(db->path)));

        // Only the file over 50 MB is left: its message is the result.
        QCOMPARE(service.scanWatchFolder().error, QStringLiteral("„big.bin“ е по-голям от 50 MB"));
    }

    void watchedNamesWithPlaceholders()
    {
        // A file name is outside text: what looks like a placeholder in it
        // stays in the processed name as it was.
        QTemporaryDir company;
        auto db = Database::open(company.filePath(QStringLiteral("firm.bmk")));
        QTemporaryDir watched;
        const QDir folder(watched.path());
        const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
        writeFile(folder.filePath(QStringLiteral("скан %1%2%3.pdf")), "scan", old);
        writeFile(folder.filePath(QStringLiteral("бележка %3")), "note", old);
        folder.mkdir(QStringLiteral("Обработени"));
        // Both names are already taken in the processed folder, so the scan has to build numbered
        // ones. There a name put into a pattern and followed by another arg() would have its own
        // %1 filled in. The second name has no extension, so its number goes at the very end.
        writeFile(folder.filePath(QStringLiteral("Обработени/скан %1%2%3.pdf")), "older scan");
        writeFile(folder.filePath(QStringLiteral("Обработени/бележка %3")), "older note");
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('attachments.watch_folder', ?)"),
                 {watched.path()});
        tolmo::localfolders::choose(*db, QStringLiteral("watch"), watched.path());
        const IdResult result = AttachmentService(*db, access::System).scanWatchFolder();
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(QDir(folder.filePath(QStringLiteral("Обработени"))).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("бележка %3"), QStringLiteral("бележка %3 (2)"),
                              QStringLiteral("скан %1%2%3 (2).pdf"), QStringLiteral("скан %1%2%3.pdf")}));
    }

    // A link in the watched folder may point anywhere the user can read
    // (keys, another company's file): it is neither taken nor moved.
    void watchFolderSkipsLinks()
    {
        QTemporaryDir company;
        auto db = Database::open(company.filePath(QStringLiteral("firm.bmk")));
        QTemporaryDir watched;
        QTemporaryDir elsewhere;
        const QDir folder(watched.path());
        const QString secret = QDir(elsewhere.path()).filePath(QStringLiteral("secret.txt"));
        writeFile(secret, "not for the inbox");
        QVERIFY(QFile::link(secret, folder.filePath(QStringLiteral("link.txt"))));
        // Written a while ago: a file just written waits for a settled state.
        writeFile(folder.filePath(QStringLiteral("scan.pdf")), "scan", QDateTime::currentDateTime().addSecs(-60));
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('attachments.watch_folder', ?)"),
                 {watched.path()});
        tolmo::localfolders::choose(*db, QStringLiteral("watch"), watched.path());

        const IdResult result = AttachmentService(*db, access::System).scanWatchFolder();
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.id, 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(file_name, ',') FROM attachments")).toString(),
                 QStringLiteral("scan.pdf"));
        QVERIFY(!AttachmentStore(*db).exists(AttachmentStore::sha256("not for the inbox")));
        // The link itself must still be there as a link, so it was not moved to the processed
        // folder, and the check after it shows that the file it points to was left in its place.
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("link.txt"))).isSymLink());
        QVERIFY(QFile::exists(secret));
    }

    // A company file made elsewhere names folders of this computer as its
    // watched folder and its folder of statements: the companies folder, or
    // one that holds a key. Neither is emptied, nothing of theirs comes into
    // the file; the folders this computer's user may choose are checked too.
    void foldersNamedInsideAFileAreLeftAlone_data()
    {
        QTest::addColumn<bool>("companies");
        QTest::newRow("the companies folder") << true;
        QTest::newRow("a folder with a key") << false;
    }

    void foldersNamedInsideAFileAreLeftAlone()
    {
        QFETCH(bool, companies);
        QTemporaryDir home;
        const QDir root(home.path());
        QVERIFY(root.mkpath(QStringLiteral("companies")) && root.mkpath(QStringLiteral("keys")));
        const QString target = root.filePath(companies ? QStringLiteral("companies") : QStringLiteral("keys"));
        const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
        const QStringList names = companies ? QStringList{QStringLiteral("друга.bmk"), QStringLiteral("друга.bmk-wal"),
                                                          QStringLiteral("бележки.txt")}
                                            : QStringList{QStringLiteral("id_ed25519"), QStringLiteral("known_hosts.txt")};
        // QMap keeps its keys sorted, so keys() can be compared directly with a folder listing
        // sorted by name. The bytes contain the file's name, which makes each content, and so each
        // hash, different.
        QMap<QString, QByteArray> before;
        for (const QString &name : names) {
            const QByteArray bytes = "secret of " + name.toUtf8();
            writeFile(QDir(target).filePath(name), bytes, old);
            before.insert(name, bytes);
        }

        // Made elsewhere with the folders set in the file, then received here.
        QTemporaryDir elsewhere;
        const QString made = QDir(elsewhere.path()).filePath(QStringLiteral("чужда.bmk"));
        {
            auto db = Database::open(made);
            db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('attachments.watch_folder', ?), "
                                    "('bank.statement_folder', ?)"),
                     {target, target});
        }
        const QString received = root.filePath(QStringLiteral("companies/чужда.bmk"));
        QVERIFY(QFile::copy(made, received));
        auto db = Database::open(received);
        const AttachmentService attachments(*db, access::System);
        const TaskService tasks(*db, access::System);
        // The paths are in the file's settings, but nobody chose them on this computer, so both
        // services report no folder and the two runs below are refused.
        QCOMPARE(attachments.watchFolder(), QString());
        QCOMPARE(tasks.statementFolder(), QString());
        QVERIFY(!attachments.scanWatchFolder().ok());
        QVERIFY(!tasks.importStatements().ok());

        QStringList left = QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // In the row of the companies folder the received file lies in the target itself, together
        // with any files SQLite keeps beside it while it is open. They are not among the files
        // being watched over, so they are left out of the comparison.
        left.removeIf([](const QString &name) { return name.startsWith(QStringLiteral("чужда.bmk")); });
        QCOMPARE(left, QStringList(before.keys()));
        QVERIFY(!QDir(target).exists(QStringLiteral("Обработени")));
        QVERIFY(!QDir(target).exists(QStringLiteral("Неразчетени")));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile file(QDir(target).filePath(it.key()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), it.value());
            QVERIFY(!AttachmentStore(*db).exists(AttachmentStore::sha256(it.value())));
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toLongLong(), 0);

        // What this computer's user may choose: never the companies folder,
        // the home folder or a hidden one; an ordinary folder is taken in.
        const AttachmentService chief(*db, QString());
        // The folder is created first, so that it is refused for being hidden and not for being
        // absent.
        QVERIFY(root.mkpath(QStringLiteral(".ssh")));
        for (const QString &refused : {root.filePath(QStringLiteral("companies")), QDir::homePath(),
                                       root.filePath(QStringLiteral(".ssh"))}) {
            const IdResult set = chief.setWatchFolder(refused);
            QVERIFY2(!set.ok(), qPrintable(refused));
            // The message must name the refused folder, either as given or with links resolved;
            // the two differ where the temporary folder itself lies behind a link.
            QVERIFY(set.error.contains(QDir::toNativeSeparators(QFileInfo(refused).canonicalFilePath()))
                    || set.error.contains(QDir::toNativeSeparators(refused)));
            QVERIFY(!TaskService(*db, QString()).setStatementFolder(refused).ok());
        }
        QCOMPARE(attachments.watchFolder(), QString());
        // The folder with the key is an ordinary one, neither hidden nor the companies folder, so
        // it is accepted once the user chooses it here. The service that reported no folder above
        // then sees it, as both work on the same database, and takes in all its files.
        if (!companies) {
            QCOMPARE(chief.setWatchFolder(target).error, QString());
            QCOMPARE(attachments.watchFolder(), target);
            const IdResult scanned = attachments.scanWatchFolder();
            QCOMPARE(scanned.error, QString());
            QCOMPARE(scanned.id, qint64(names.size()));
        }
    }

    // A chosen folder is not enough to take files in: the user needs the right as well. For an
    // auditor the scan is refused before anything is moved, so the file is still in its place.
    void watchFolderNeedsTheRight()
    {
        QTemporaryDir company;
        auto db = Database::open(company.filePath(QStringLiteral("firm.bmk")));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('view', 'Само Преглед', 'auditor')"));
        QTemporaryDir watched;
        writeFile(QDir(watched.path()).filePath(QStringLiteral("scan.pdf")), "scan",
                  QDateTime::currentDateTime().addSecs(-60));
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('attachments.watch_folder', ?)"),
                 {watched.path()});
        tolmo::localfolders::choose(*db, QStringLiteral("watch"), watched.path());
        const IdResult result = AttachmentService(*db, QStringLiteral("Само Преглед")).scanWatchFolder();
        QVERIFY(!result.ok());
        QVERIFY(result.error.startsWith(QStringLiteral("Нямате право за това действие")));
        QVERIFY(QFile::exists(QDir(watched.path()).filePath(QStringLiteral("scan.pdf"))));
    }
};

} // namespace

// The class with Q_OBJECT is defined in this .cpp file, so its generated .moc has to be included
// below, after the class.
BRINMARK_TEST(TestPlannedWork)
#include "tst_planned_work.moc"

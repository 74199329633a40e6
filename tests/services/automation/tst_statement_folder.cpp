// The planned tasks' schedule as the user keeps it, and the folder of bank
// statements that the task "statements" empties into draft bank documents.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "services/automation/TaskService.h"
#include "services/common/LocalFolders.h"
#include "services/bank/CashAccountService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// The last three names are subfolders of the statement folder. The tests look for files in them
// and find the same names quoted in the messages of a run, so the spelling here has to match what
// the service uses.
const QString ownIban = QStringLiteral("BG80BNBG96611020345678");
const QString imported = QStringLiteral("Импортирани");
const QString unsettled = QStringLiteral("Неразчетени");
const QString working = QStringLiteral("В обработка");

// A header and one movement, separated by semicolons and encoded as UTF-8, with the counterparty's
// account left empty. statement("03.02.2026", "120,00") gives the row "03.02.2026;120,00;Клиент
// ООД;;плащане".
QByteArray statement(const QString &date, const QString &amount)
{
    return QStringLiteral("Дата;Сума;Контрагент;Сметка на контрагента;Основание\n%1;%2;Клиент ООД;;плащане\n")
        .arg(date, amount)
        .toUtf8();
}

// A company with its bank account and a folder of statements.
class StatementFolderCompany : public DocumentCompany {
public:
    StatementFolderCompany()
    {
        CashAccountService::seedDefaults(*db, ownIban);
        partnerId(*db, QStringLiteral("Клиент ООД"));
        // Two users with different rights: the tests name the chief accountant by full name,
        // "Иван", and the auditor by login, "odit", to get a refusal.
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('odit', 'Одитор', 'auditor'), "
                                "('ivan', 'Иван', 'chief_accountant')"));
        if (!folder.isValid())
            qFatal("no temporary folder");
        // This is an UPDATE, so the settings row must already exist; with no such row it would
        // change nothing and report nothing. Most tests here never choose a folder themselves and
        // rely on these two lines.
        db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'bank.statement_folder'"), {folder.path()});
        tolmo::localfolders::choose(*db, QStringLiteral("statements"), folder.path());
    }

    // A file the bank's program finished writing a while ago.
    void drop(const QString &name, const QByteArray &content, bool settled = true) const
    {
        // WriteOnly truncates, so dropping a name that is already there replaces its content. A
        // failure ends the program through qFatal, because QVERIFY would return from this helper
        // alone and let the test go on.
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(name));
        f.write(content);
        f.close();
        // The ageing comes after the close, since writing would set the modification time to now
        // again.
        if (settled)
            age(name);
    }

    void age(const QString &name) const
    {
        // setFileTime needs an open file, and ReadWrite opens it without truncating; WriteOnly
        // here would empty the statement just written. The time goes back 60 seconds, enough for a
        // run to take the file as finished.
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadWrite)
            || !f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime))
            qFatal("cannot age %s", qPrintable(name));
    }

    // On success the id of the result is the number of files imported, not a row id: one file with
    // two movements gives 1. Remarks about single files arrive in lines, which the tests clear
    // before they check a later run on its own.
    IdResult run(QStringList *lines, const QString &user = QStringLiteral("Иван")) const
    {
        return TaskService(*db, user).importStatements(lines);
    }

    // Without an argument this lists the statement folder itself, leaving its subfolders out. A
    // subfolder that does not exist gives an empty list, just as an empty one does.
    QStringList files(const QString &sub = QString()) const
    {
        return QDir(sub.isEmpty() ? folder.path() : folder.filePath(sub)).entryList(QDir::Files, QDir::Name);
    }

    // Counts bank documents of any status, one for each imported movement.
    qint64 bankDocuments() const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE type_code = 'БИ'")).toLongLong();
    }

    // Removed with its contents when the company goes out of scope, so files of one test never
    // reach another.
    QTemporaryDir folder;
};

} // namespace

class TestStatementFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with scheduleInWords by the _data suffix and runs that test once per row.
    void scheduleInWords_data()
    {
        QTest::addColumn<QString>("every");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("words");
        QTest::newRow("daily") << "daily" << 1 << 9 << "всеки ден в 9 ч.";
        QTest::newRow("weekly, Wednesday") << "weekly" << 3 << 17 << "всеки сряда в 17 ч.";
        // when() pulls a day out of range to the nearest valid one instead of failing: weekday 9
        // reads as 7, Sunday, and in the rows below 31 reads as 28 and 0 as 1.
        QTest::newRow("weekly, beyond Sunday") << "weekly" << 9 << 8 << "всеки неделя в 8 ч.";
        QTest::newRow("monthly, day 31 reads 28") << "monthly" << 31 << 9 << "на 28-о число в 9 ч.";
        QTest::newRow("monthly, day 0 reads 1") << "monthly" << 0 << 6 << "на 1-о число в 6 ч.";
    }

    void scheduleInWords()
    {
        QFETCH(QString, every);
        QFETCH(int, day);
        QFETCH(int, hour);
        Task task;
        task.every = every;
        task.day = day;
        task.hour = hour;
        QTEST(task.when(), "words");
    }

    // An empty error means the save must succeed. storedDay is read just in that case, so the 1 in
    // the refused rows is a filler.
    void savingASchedule_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("every");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("storedDay");
        const QString dayRange =
            QStringLiteral("Денят е от 1 до 7 за седмицата (понеделник е 1) и от 1 до 28 за месеца.");
        QTest::newRow("weekly on Friday") << "rates" << true << "weekly" << 5 << 17 << "Иван" << "" << 5;
        // For a daily task the day is not checked against the range: 0 is accepted and stored as
        // 1. The next two rows hold the first values past the limits, 29 for a month and 8 for a
        // week.
        QTest::newRow("daily day 0 stored as 1") << "monthly" << true << "daily" << 0 << 9 << "Иван" << "" << 1;
        QTest::newRow("monthly day 29") << "monthly" << true << "monthly" << 29 << 9 << "Иван" << dayRange << 1;
        QTest::newRow("weekly day 8") << "rates" << true << "weekly" << 8 << 9 << "Иван" << dayRange << 1;
        QTest::newRow("hour 24") << "rates" << true << "daily" << 1 << 24 << "Иван"
                                 << "Часът е от 0 до 23." << 1;
        QTest::newRow("unknown period") << "rates" << true << "yearly" << 1 << 9 << "Иван"
                                        << "Изберете колко често се изпълнява задачата." << 1;
        QTest::newRow("unknown task") << "backup" << true << "daily" << 1 << 9 << "Иван" << "Няма такава задача." << 1;
        QTest::newRow("without admin.settings")
            << "rates" << true << "daily" << 1 << 9 << "odit"
            << "Нямате право за това действие" << 1;
    }

    void savingASchedule()
    {
        QFETCH(QString, key);
        QFETCH(bool, enabled);
        QFETCH(QString, every);
        QFETCH(int, day);
        QFETCH(int, hour);
        QFETCH(QString, user);
        QFETCH(QString, error);
        QFETCH(int, storedDay);
        StatementFolderCompany c;
        // Counted after the company is built, so whatever its setup logs does not matter.
        const qint64 audits = c.count(QStringLiteral("audit_log"));
        Task task;
        task.key = key;
        task.enabled = enabled;
        task.every = every;
        task.day = day;
        task.hour = hour;
        const TaskService service(*c.db, user);
        const IdResult result = service.save(task);
        // Every string starts with an empty one, so startsWith alone would let any error pass in
        // the rows that expect success; those check ok() instead.
        QVERIFY2(error.isEmpty() ? result.ok() : result.error.startsWith(error), qPrintable(result.error));
        // A refused save must leave no audit row. The test stops here because a key such as
        // "backup" has no stored task to dereference below.
        if (!error.isEmpty()) {
            QCOMPARE(c.count(QStringLiteral("audit_log")), audits);
            return;
        }
        const Task stored = *service.task(key);
        QCOMPARE(stored.enabled, enabled);
        QCOMPARE(stored.every, every);
        QCOMPARE(stored.day, storedDay);
        QCOMPARE(stored.hour, hour);
        // The newest audit row quotes the schedule as stored, not as entered; for the daily row
        // with day 0 it ends in "всеки ден в 9 ч.".
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Планирана задача „%1“: %2").arg(Task::title(key), stored.when()));
    }

    // The statements task runs only with a folder; clearing the folder
    // switches it off.
    void statementTaskNeedsItsFolder()
    {
        StatementFolderCompany c;
        const TaskService service(*c.db, QStringLiteral("Иван"));
        // The company starts with a folder chosen, so it is cleared first; a path of spaces counts
        // as none.
        QCOMPARE(service.setStatementFolder(QStringLiteral("  ")).error, QString());
        Task task = *service.task(QStringLiteral("statements"));
        task.enabled = true;
        QCOMPARE(service.save(task).error, QStringLiteral("Първо изберете папката за банковите извлечения."));
        QCOMPARE(service.setStatementFolder(QStringLiteral("/no/such/folder")).error,
                 QStringLiteral("Папката „/no/such/folder“ не съществува."));
        QCOMPARE(service.setStatementFolder(c.folder.path()).error, QString());
        QCOMPARE(service.statementFolder(), c.folder.path());
        // The same task object that was refused above is now accepted, so the folder alone made
        // the difference.
        QCOMPARE(service.save(task).error, QString());
        QVERIFY(service.task(QStringLiteral("statements"))->enabled);
        QCOMPARE(service.setStatementFolder(QString()).error, QString());
        // The task is read again from the service, since the local copy still says enabled.
        QVERIFY(!service.task(QStringLiteral("statements"))->enabled);
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Папката за банкови извлечения е изключена"));
    }

    // The accountant's morning: yesterday's statement waits in the folder
    // and becomes draft bank documents once; the bank sends it again and it
    // is refused as already imported.
    void statementImportedOnce()
    {
        StatementFolderCompany c;
        // The upper-case extension is deliberate input: it must be recognised like ".csv", while
        // the PDF stays where it is without a remark.
        c.drop(QStringLiteral("feb.CSV"), statement(QStringLiteral("03.02.2026"), QStringLiteral("120,00")));
        c.drop(QStringLiteral("notes.pdf"), "not a statement");
        QStringList lines;
        IdResult result = c.run(&lines);
        QCOMPARE(result.error, QString());
        QCOMPARE(result.id, 1);
        QCOMPARE(lines, QStringList());
        QCOMPARE(c.bankDocuments(), 1);
        QCOMPARE(c.files(imported), QStringList{QStringLiteral("feb.CSV")});
        QCOMPARE(c.files(), QStringList{QStringLiteral("notes.pdf")});
        QCOMPARE(c.files(working), QStringList());

        // Same name and same content. The refusal rests on the content, as the third drop below
        // has the same name with another movement and is imported.
        c.drop(QStringLiteral("feb.CSV"), statement(QStringLiteral("03.02.2026"), QStringLiteral("120,00")));
        result = c.run(&lines);
        QCOMPARE(result.id, 0);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.constFirst().startsWith(QStringLiteral("feb.CSV: Извлечение ")), qPrintable(lines.constFirst()));
        QVERIFY(lines.constFirst().endsWith(QStringLiteral("вече е импортирано.")));
        QCOMPARE(c.bankDocuments(), 1);
        QCOMPARE(c.files(unsettled), QStringList{QStringLiteral("feb.CSV")});

        // Another statement of the same name lands beside the first.
        lines.clear();
        c.drop(QStringLiteral("feb.CSV"), statement(QStringLiteral("04.02.2026"), QStringLiteral("80,00")));
        QCOMPARE(c.run(&lines).id, 1);
        // The number goes before the extension, so the moved file keeps its type and the first
        // feb.CSV is not overwritten.
        QVERIFY(QFile::exists(c.folder.filePath(imported + QStringLiteral("/feb (2).CSV"))));
        QCOMPARE(c.files(imported).size(), 2);
    }

    // A bank's program that writes the file in two goes: the half file is
    // left alone, the whole one imported with both movements.
    void slowWriterWaitedFor()
    {
        StatementFolderCompany c;
        const QByteArray whole = statement(QStringLiteral("03.02.2026"), QStringLiteral("120,00"))
                                 + "04.02.2026;30,00;Клиент ООД;;остатък\n";
        // The cut keeps the header, its line break and 11 more bytes, "03.02.2026;", so the row
        // ends before its amount. Passing false leaves the modification time fresh, which makes
        // the run skip the file without a remark.
        c.drop(QStringLiteral("march.csv"), whole.left(whole.indexOf('\n') + 12), false);
        QStringList lines;
        QCOMPARE(c.run(&lines).id, 0);
        QCOMPARE(lines, QStringList());
        QCOMPARE(c.files(), QStringList{QStringLiteral("march.csv")});
        QCOMPARE(c.bankDocuments(), 0);

        c.drop(QStringLiteral("march.csv"), whole);
        // One file, hence 1, though it creates two documents.
        QCOMPARE(c.run(&lines).id, 1);
        QCOMPARE(lines, QStringList());
        QCOMPARE(c.bankDocuments(), 2);
    }

    // Someone who may not enter bank documents moves nothing: the file
    // waits for someone who may.
    void refusedUserLeavesTheFiles()
    {
        StatementFolderCompany c;
        c.drop(QStringLiteral("feb.csv"), statement(QStringLiteral("03.02.2026"), QStringLiteral("120,00")));
        QStringList lines;
        const IdResult result = c.run(&lines, QStringLiteral("odit"));
        QVERIFY2(result.error.startsWith(QStringLiteral("Нямате право за това действие")), qPrintable(result.error));
        QCOMPARE(lines, QStringList());
        QCOMPARE(c.files(), QStringList{QStringLiteral("feb.csv")});
        // Not even the working subfolders may appear, so the right has to be checked before any
        // folder is made.
        QCOMPARE(QDir(c.folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    // A file whose content no reader takes goes to "Неразчетени" and says why.
    void badContentSetAside()
    {
        StatementFolderCompany c;
        c.drop(QStringLiteral("broken.xml"), "<Document><BkToCstmrStmt>");
        QStringList lines;
        const IdResult result = c.run(&lines);
        // An unreadable file is a remark in lines, not an error of the whole run.
        QCOMPARE(result.error, QString());
        QCOMPARE(result.id, 0);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.constFirst().startsWith(QStringLiteral("broken.xml: ")));
        QCOMPARE(c.files(unsettled), QStringList{QStringLiteral("broken.xml")});
        QCOMPARE(c.files(), QStringList());
    }

    // The move after the import fails: the file stays claimed, the failure
    // is told, and no later run imports it a second time.
    void failedMoveNeverImportsTwice()
    {
        StatementFolderCompany c;
        QFile blocker(c.folder.filePath(imported));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        c.drop(QStringLiteral("feb.csv"), statement(QStringLiteral("03.02.2026"), QStringLiteral("120,00")));
        QStringList lines;
        // The import itself succeeded and is counted, although the file could not be moved on.
        QCOMPARE(c.run(&lines).id, 1);
        QCOMPARE(lines, QStringList{QStringLiteral("feb.csv: не е преместен в „Импортирани“ и остава в „В обработка“")});
        QCOMPARE(c.files(working), QStringList{QStringLiteral("feb.csv")});

        lines.clear();
        // A file left in the working folder is reported and not read again; otherwise its movement
        // would be entered twice.
        QCOMPARE(c.run(&lines).id, 0);
        QCOMPARE(lines, QStringList{QStringLiteral(
                            "feb.csv: остана в „В обработка“ от прекъснато внасяне; проверете дали е внесен")});
        QCOMPARE(c.bankDocuments(), 1);
    }
};

} // namespace

// The class with Q_OBJECT is defined in a .cpp file, so its moc output is included after it, at
// the end.
BRINMARK_TEST(TestStatementFolder)
#include "tst_statement_folder.moc"

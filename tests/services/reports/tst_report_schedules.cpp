// Report schedules: what saving accepts, when one falls due, the range it
// reports on, and that every sending goes out with its owner's rights.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/reports/ReportMail.h"
#include "services/reports/ScheduleService.h"
#include "views/reports/ReportScheduleViews.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// a user who may see the reports tab and nothing else
const QString reportsOnly = QStringLiteral("Само справки");

ReportSchedule schedule(const QString &view = QStringLiteral("rep.tb"))
{
    ReportSchedule s;
    s.viewKey = view;
    s.title = QStringLiteral("Оборотна ведомост");
    s.recipients = QStringLiteral("boss@example.bg");
    return s;
}

QString lastResult(const Database &db, qint64 id)
{
    return db.scalar(QStringLiteral("SELECT last_result FROM report_schedules WHERE id = ?"), {id}).toString();
}

} // namespace

class TestReportSchedules : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        db->execScript(QStringLiteral(
            "INSERT INTO roles (code, name) VALUES ('reps', 'Справки');\n"
            "INSERT INTO role_rights (role_code, right_key) VALUES ('reps', 'rep.view');\n"
            "INSERT INTO users (id, login, full_name, role) VALUES (20, 'reps', 'Само справки', 'reps');\n"));
    }

    void saving_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("error"); // empty: saved

        const QString ok = QStringLiteral("boss@example.bg");
        QTest::newRow("trial balance") << chief << "rep.tb" << ok << "monthly" << 5 << "";
        QTest::newRow("blank view") << chief << "  " << ok << "monthly" << 5 << "Изберете справката, която да се изпраща.";
        QTest::newRow("a screen that is not sendable")
            << chief << "file.audit" << ok << "monthly" << 5 << "Тази справка не може да се изпраща по график.";
        QTest::newRow("a general ledger is not on the list")
            << chief << "rep.gl:411" << ok << "monthly" << 5 << "Тази справка не може да се изпраща по график.";
        QTest::newRow("a saved report that does not exist")
            << chief << "rep.q:999" << ok << "monthly" << 5 << "Тази справка не може да се изпраща по график.";
        QTest::newRow("a screen the owner may not view")
            << reportsOnly << "fs.b" << ok << "monthly" << 5 << "*";
        QTest::newRow("the owner's own screen") << reportsOnly << "rep.tb" << ok << "monthly" << 5 << "";
        QTest::newRow("bad address")
            << chief << "rep.tb" << "boss@example" << "monthly" << 5 << "„boss@example“ не е адрес на електронна поща.";
        QTest::newRow("no address") << chief << "rep.tb" << " ; " << "monthly" << 5 << "Въведете поне един получател.";
        QTest::newRow("capital frequency")
            << chief << "rep.tb" << ok << "Monthly" << 5 << "Изберете колко често, за кой период и в какъв формат.";
        QTest::newRow("weekly day 8")
            << chief << "rep.tb" << ok << "weekly" << 8 << "Денят от седмицата е от 1 (понеделник) до 7 (неделя).";
        QTest::newRow("monthly day 29") << chief << "rep.tb" << ok << "monthly" << 29 << "Денят от месеца е от 1 до 28.";
        QTest::newRow("daily day 0") << chief << "rep.tb" << ok << "daily" << 0 << "";
        QTest::newRow("nobody") << nobody << "rep.tb" << ok << "monthly" << 5 << "*";
    }
    void saving()
    {
        QFETCH(QString, user);
        QFETCH(QString, view);
        QFETCH(QString, recipients);
        QFETCH(QString, frequency);
        QFETCH(int, day);
        QFETCH(QString, error);
        ReportSchedule s = schedule(view);
        s.recipients = recipients;
        s.frequency = frequency;
        s.day = day;
        const IdResult r = ScheduleService(*db, user).save(s);
        if (error.isEmpty()) {
            QVERIFY2(r.ok(), qPrintable(r.error));
            QCOMPARE(ScheduleService(*db, chief).load(r.id)->owner, user);
        } else if (error == QLatin1String("*")) {
            QVERIFY(!r.ok());
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM report_schedules")).toInt(), 0);
        } else {
            QCOMPARE(r.error, error);
        }
    }

    void recipientsAreNormalised()
    {
        ReportSchedule s = schedule();
        s.recipients = QStringLiteral("a@example.bg; B@example.bg, A@Example.bg");
        const IdResult r = ScheduleService(*db, chief).save(s);
        QVERIFY(r.ok());
        QCOMPARE(ScheduleService(*db, chief).load(r.id)->recipients, QStringLiteral("a@example.bg; B@example.bg"));
    }

    void rangeAndTitle_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("label");
        QTest::newRow("previous month, leap") << "prev_month" << QDate(2024, 3, 15) << "01.02–29.02.2024";
        QTest::newRow("previous month over the year end") << "prev_month" << QDate(2025, 1, 10) << "01.12–31.12.2024";
        QTest::newRow("month to date") << "month" << QDate(2024, 3, 15) << "01.03–15.03.2024";
        QTest::newRow("year to date") << "ytd" << QDate(2024, 3, 15) << "01.01–15.03.2024";
    }
    void rangeAndTitle()
    {
        QFETCH(QString, period);
        QFETCH(QDate, date);
        QFETCH(QString, label);
        ReportSchedule s;
        s.period = period;
        QCOMPARE(ScheduleService::rangeFor(s, date).label(), label);
        s.frequency = QStringLiteral("weekly");
        s.day = 3;
        QCOMPARE(ScheduleService::frequencyTitle(s), QStringLiteral("всяка седмица в сряда"));
        s.frequency = QStringLiteral("monthly");
        s.day = 1;
        QCOMPARE(ScheduleService::frequencyTitle(s), QStringLiteral("всеки месец на 1-о число"));
    }

    // The screen is built as its owner sees it, whoever sends; an owner who
    // lost the right is skipped and the schedule says why.
    void sendingUsesTheOwnersRights()
    {
        const IdResult saved = ScheduleService(*db, reportsOnly).save(schedule());
        QVERIFY(saved.ok());
        ReportSchedule s = *ScheduleService(*db, chief).load(saved.id);
        QString error;
        std::optional<views::Table> table = views::scheduledReportTable(*db, s, QDate(2026, 3, 5), &error);
        QVERIFY2(table, qPrintable(error));
        QCOMPARE(table->title, QStringLiteral("Оборотна ведомост"));
        QVERIFY(table->subtitle.contains(QStringLiteral("01.02–28.02.2026")));

        // the owner's role loses the reports tab
        db->exec(QStringLiteral("DELETE FROM role_rights WHERE role_code = 'reps'"));
        s = *ScheduleService(*db, chief).load(saved.id);
        QVERIFY(!views::scheduledReportTable(*db, s, QDate(2026, 3, 5), &error));
        QVERIFY(error.contains(reportsOnly));
        // the automatic sender, with nobody signed in
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Scheduled report .* skipped")));
        const IdResult sent = reports::send(*db, QString(), s, QString(), QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        QVERIFY(!sent.ok());
        QVERIFY(lastResult(*db, saved.id).startsWith(QStringLiteral("грешка: ") + reportsOnly));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COALESCE(last_run, '') FROM report_schedules")).toString(), QString());
    }

    void aScheduleWithoutOwnerIsSkipped()
    {
        db->exec(QStringLiteral("INSERT INTO report_schedules (id, view_key, title, recipients, frequency) "
                                "VALUES (7, 'rep.tb', 'Оборотна ведомост', 'boss@example.bg', 'daily')"));
        const ReportSchedule s = *ScheduleService(*db, chief).load(7);
        QString error;
        QVERIFY(!views::scheduledReportTable(*db, s, QDate(2026, 3, 5), &error));
        QVERIFY(error.contains(QStringLiteral("няма собственик")));
        // signed in as the chief changes nothing: the report is never built with the sender's rights
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Scheduled report 7 skipped")));
        QVERIFY(!reports::send(*db, chief, s, QString(), QDateTime(QDate(2026, 3, 5), QTime(9, 0))).ok());
        QVERIFY(lastResult(*db, 7).startsWith(QStringLiteral("грешка: ")));
    }

    void schedulesScreen()
    {
        QVERIFY(ScheduleService(*db, chief).save(schedule()).ok());
        ReportSchedule paused = schedule(QStringLiteral("fs.b"));
        paused.title = QStringLiteral("Счетоводен баланс");
        paused.active = false;
        paused.period = QStringLiteral("ytd");
        const qint64 id = ScheduleService(*db, chief).save(paused).id;
        ScheduleService(*db, chief).markRun(id, QDateTime(), QStringLiteral("грешка: няма връзка"));
        const views::Table t = views::reportSchedulesView(contextFor(*db, chief, QDate(2026, 3, 1)));
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.rows.at(0).cells.at(0).text, QStringLiteral("Оборотна ведомост · за предходния месец"));
        QCOMPARE(t.rows.at(0).cells.at(4).text, QStringLiteral("още не е изпращана"));
        QCOMPARE(t.rows.at(0).cells.at(4).style, QStringLiteral("muted"));
        QCOMPARE(t.rows.at(1).cells.at(0).style, QStringLiteral("muted"));
        QCOMPARE(t.rows.at(1).cells.at(2).text, QStringLiteral("спрян"));
        QCOMPARE(t.rows.at(1).cells.at(4).text, QStringLiteral("грешка: няма връзка"));
        QCOMPARE(t.rows.at(1).cells.at(4).style, QStringLiteral("warn"));
        QCOMPARE(t.rows.at(1).key, QStringLiteral("form:repsend:%1").arg(id));
        QCOMPARE(t.chips.size(), 1);
    }
};

} // namespace

BRINMARK_TEST(TestReportSchedules)
#include "tst_report_schedules.moc"

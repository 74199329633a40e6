/*
 * Reads the rows of the tasks table, works out when each was last meant to run and stores schedule
 * changes and run results back. Lookups by key, the check in save() and the list of due tasks all
 * go through tasks(), so a row is decoded in one place. Whether a task is due comes from comparing
 * its last run with Task::slot(), and it stays due until markRun() records a later run. The
 * month-end job lives here too and hands its outcome back to the caller without recording it.
 */
#include "services/automation/TaskService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/automation/MonthEndService.h"
#include "services/common/Access.h"
#include "services/common/LocalFolders.h"
#include "services/ledger/PeriodService.h"

#include <QDir>
#include <QSqlQuery>

namespace tolmo {

QString Task::title(const QString &key)
{
    if (key == QLatin1String("rates"))
        return QStringLiteral("Курсове на ЕЦБ");
    if (key == QLatin1String("statements"))
        return QStringLiteral("Банкови извлечения от папка");
    if (key == QLatin1String("monthly"))
        return QStringLiteral("Месечни процедури като чернови");
    return key;
}

QString Task::when() const
{
    // The day is clamped here and in slot() in the same way, so the words and the real moment
    // agree even for a stored day out of range: a weekly day of 9 reads as Sunday in both.
    if (every == QLatin1String("monthly"))
        return QStringLiteral("на %1-о число в %2 ч.").arg(qBound(1, day, 28)).arg(hour);
    if (every == QLatin1String("weekly")) {
        static const char *const weekdays[] = {"понеделник", "вторник", "сряда", "четвъртък",
                                               "петък", "събота", "неделя"};
        return QStringLiteral("всеки %1 в %2 ч.").arg(QString::fromUtf8(weekdays[qBound(1, day, 7) - 1])).arg(hour);
    }
    return QStringLiteral("всеки ден в %1 ч.").arg(hour);
}

QDateTime Task::slot(const QDateTime &now) const
{
    const QTime at(hour, 0);
    const QDate today = now.date();
    if (every == QLatin1String("monthly")) {
        // Every month has a 28th, so the date is valid in any month and stepping back a month
        // keeps the day. For day 15 at 9:00, on 10 March the candidate 15 March is still ahead,
        // and the slot is 15 February 9:00.
        const int d = qBound(1, day, 28);
        QDateTime candidate(QDate(today.year(), today.month(), d), at);
        if (candidate > now)
            candidate = QDateTime(candidate.date().addMonths(-1), at);
        return candidate;
    }
    if (every == QLatin1String("weekly")) {
        const int d = qBound(1, day, 7);
        // Days since the wanted weekday; the 7 added keeps the remainder from going negative. On a
        // Wednesday (3) with Friday (5) wanted it is (3 - 5 + 7) % 7 = 5 days back. On the wanted
        // day itself it is 0, and the hour decides between today and a week ago.
        const int back = (today.dayOfWeek() - d + 7) % 7;
        QDateTime candidate(today.addDays(-back), at);
        if (candidate > now)
            candidate = QDateTime(candidate.date().addDays(-7), at);
        return candidate;
    }
    QDateTime candidate(today, at);
    if (candidate > now)
        candidate = QDateTime(today.addDays(-1), at);
    return candidate;
}

TaskService::TaskService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<Task> TaskService::tasks() const
{
    QList<Task> list;
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT key, enabled, every, day, hour, COALESCE(last_run, ''), last_ok, last_message FROM tasks "
        "ORDER BY CASE key WHEN 'rates' THEN 0 WHEN 'statements' THEN 1 ELSE 2 END, key"));
    while (q.next()) {
        Task t;
        t.key = q.value(0).toString();
        t.enabled = q.value(1).toInt() != 0;
        t.every = q.value(2).toString();
        t.day = q.value(3).toInt();
        t.hour = q.value(4).toInt();
        // A task never run has an empty text here, which parses to an invalid date; due() relies
        // on that.
        t.lastRun = QDateTime::fromString(q.value(5).toString(), Qt::ISODate);
        t.lastOk = q.value(6).toInt() != 0;
        t.lastMessage = q.value(7).toString();
        list.append(t);
    }
    return list;
}

std::optional<Task> TaskService::task(const QString &key) const
{
    for (const Task &t : tasks()) {
        if (t.key == key)
            return t;
    }
    return std::nullopt;
}

IdResult TaskService::save(const Task &changed) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("admin.settings")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        // The UPDATE below would change no row for an unknown key and still look like a success.
        if (!task(changed.key))
            return IdResult::failure(QStringLiteral("Няма такава задача."));
        const QString &every = changed.every;
        if (every != QLatin1String("daily") && every != QLatin1String("weekly") && every != QLatin1String("monthly"))
            return IdResult::failure(QStringLiteral("Изберете колко често се изпълнява задачата."));
        if (changed.hour < 0 || changed.hour > 23)
            return IdResult::failure(QStringLiteral("Часът е от 0 до 23."));
        const int lastDay = every == QLatin1String("weekly") ? 7 : 28;
        if (every != QLatin1String("daily") && (changed.day < 1 || changed.day > lastDay))
            return IdResult::failure(
                QStringLiteral("Денят е от 1 до 7 за седмицата (понеделник е 1) и от 1 до 28 за месеца."));
        if (changed.enabled && changed.key == QLatin1String("statements") && statementFolder().trimmed().isEmpty())
            return IdResult::failure(QStringLiteral("Първо изберете папката за банковите извлечения."));
        Task stored = changed;
        // A daily task's day is not checked above, so a zero or negative one is raised to 1.
        stored.day = qMax(1, changed.day);
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE tasks SET enabled = ?, every = ?, day = ?, hour = ? WHERE key = ?"),
                {stored.enabled ? 1 : 0, stored.every, stored.day, stored.hour, stored.key});
        writeAudit(db, user,
                   QStringLiteral("Планирана задача „%1“: %2")
                       .arg(Task::title(stored.key), stored.enabled ? stored.when() : QStringLiteral("изключена")));
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<Task> TaskService::due(const QDateTime &now) const
{
    QList<Task> result;
    for (const Task &t : tasks()) {
        // Several missed slots give one run, since only the latest counts. A daily 9:00 task last
        // run yesterday at 9:00:05 is not due at 8:59 today and is due at 9:00.
        if (t.enabled && (!t.lastRun.isValid() || t.lastRun < t.slot(now)))
            result.append(t);
    }
    return result;
}

void TaskService::markRun(const QString &key, const QDateTime &at, bool ok, const QString &message) const
{
    try {
        // The time is stored even when the run failed, so a failed task waits for its next slot. A
        // null message would be bound as SQL NULL, hence the empty text.
        db.exec(QStringLiteral("UPDATE tasks SET last_run = ?, last_ok = ?, last_message = ? WHERE key = ?"),
                {at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), ok ? 1 : 0,
                 message.isNull() ? QStringLiteral("") : message.left(300), key});
    } catch (const DbError &) {
        // A run that cannot be recorded runs again at its next check.
    }
}

QString TaskService::statementFolder() const
{
    // Only a folder this computer's user chose for this file: a company file
    // made elsewhere must not name a folder here whose files are moved away.
    const QString stored =
        db.scalar(QStringLiteral("SELECT COALESCE((SELECT value FROM settings WHERE key = 'bank.statement_folder'), '')"))
            .toString();
    return localfolders::chosenHere(db, QStringLiteral("statements"), stored.trimmed()) ? stored : QString();
}

IdResult TaskService::runMonthly(const QDate &date, QString *message) const
{
    // Going to the first of the month before stepping back makes 31 March give February, and any
    // day of January give December of the year before.
    const QDate month = QDate(date.year(), date.month(), 1).addMonths(-1);
    const MonthEndService monthEnd(db, user);
    if (monthEnd.pending(month.year(), month.month()) > 0) {
        // Unattended work is left as drafts for someone to look at.
        QStringList lines;
        const IdResult result = monthEnd.run(month.year(), month.month(), false, &lines);
        if (message)
            *message = result.ok() ? lines.join(QStringLiteral("; ")) : result.error;
        return result;
    }
    if (message)
        *message = QStringLiteral("няма чакащи процедури за %1").arg(periodLabel(month.year(), month.month()));
    // Nothing pending counts as a successful run.
    return IdResult::success();
}

} // namespace tolmo

#include "services/automation/TaskService.h"

#include "data/Database.h"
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

QDateTime Task::slot(const QDateTime &now) const
{
    const QTime at(hour, 0);
    const QDate today = now.date();
    if (every == QLatin1String("monthly")) {
        const int d = qBound(1, day, 28);
        QDateTime candidate(QDate(today.year(), today.month(), d), at);
        if (candidate > now)
            candidate = QDateTime(candidate.date().addMonths(-1), at);
        return candidate;
    }
    if (every == QLatin1String("weekly")) {
        const int d = qBound(1, day, 7);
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
        t.lastRun = QDateTime::fromString(q.value(5).toString(), Qt::ISODate);
        t.lastOk = q.value(6).toInt() != 0;
        t.lastMessage = q.value(7).toString();
        list.append(t);
    }
    return list;
}

QList<Task> TaskService::due(const QDateTime &now) const
{
    QList<Task> result;
    for (const Task &t : tasks()) {
        if (t.enabled && (!t.lastRun.isValid() || t.lastRun < t.slot(now)))
            result.append(t);
    }
    return result;
}

void TaskService::markRun(const QString &key, const QDateTime &at, bool ok, const QString &message) const
{
    try {
        db.exec(QStringLiteral("UPDATE tasks SET last_run = ?, last_ok = ?, last_message = ? WHERE key = ?"),
                {at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), ok ? 1 : 0,
                 message.isNull() ? QStringLiteral("") : message.left(300), key});
    } catch (const DbError &) {
        // A run that cannot be recorded runs again at its next check.
    }
}

QString TaskService::statementFolder() const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(value, '') FROM settings WHERE key = 'bank.statement_folder'"))
        .toString();
}

IdResult TaskService::importStatements(QStringList *lines) const
{
    Q_UNUSED(lines)
    try {
        const QString folder = statementFolder().trimmed();
        if (folder.isEmpty())
            return IdResult::failure(QStringLiteral("Не е избрана папка за банковите извлечения."));
        if (!QDir(folder).exists())
            return IdResult::failure(QStringLiteral("Папката „%1“ не съществува.").arg(QDir::toNativeSeparators(folder)));
        // No statement reader is part of this build: the files stay where they
        // are, untouched, for the build that can read them.
        return IdResult::failure(QStringLiteral("Внасянето на банкови извлечения още не е налично."));
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult TaskService::runMonthly(const QDate &date, QString *message) const
{
    const QDate month = QDate(date.year(), date.month(), 1).addMonths(-1);
    // No month-end step is part of this build, so nothing is ever pending.
    if (message)
        *message = QStringLiteral("няма чакащи процедури за %1").arg(periodLabel(month.year(), month.month()));
    return IdResult::success();
}

} // namespace tolmo

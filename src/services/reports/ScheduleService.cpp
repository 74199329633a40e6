#include "services/reports/ScheduleService.h"

#include "data/Database.h"

#include <QSqlQuery>

namespace tolmo {

ScheduleService::ScheduleService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<ReportSchedule> ScheduleService::list() const
{
    QList<ReportSchedule> result;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, view_key, title, recipients, frequency, day, period, format, "
                                         "active, COALESCE(last_run, ''), last_result FROM report_schedules "
                                         "ORDER BY title, id"));
    while (q.next()) {
        ReportSchedule s;
        s.id = q.value(0).toLongLong();
        s.viewKey = q.value(1).toString();
        s.title = q.value(2).toString();
        s.recipients = q.value(3).toString();
        s.frequency = q.value(4).toString();
        s.day = q.value(5).toInt();
        s.period = q.value(6).toString();
        s.format = q.value(7).toString();
        s.active = q.value(8).toInt() != 0;
        s.lastRun = QDateTime::fromString(q.value(9).toString(), Qt::ISODate);
        s.lastResult = q.value(10).toString();
        result.append(s);
    }
    return result;
}

bool ScheduleService::isDue(const ReportSchedule &s, const QDateTime &now)
{
    if (!s.active)
        return false;
    const QDate today = now.date();
    const QDate last = s.lastRun.isValid() ? s.lastRun.date() : QDate();
    if (s.frequency == QLatin1String("daily"))
        return !last.isValid() || last < today;
    QDate target;
    if (s.frequency == QLatin1String("weekly"))
        target = today.addDays(s.day - today.dayOfWeek());
    else
        target = QDate(today.year(), today.month(), 1).addDays(s.day - 1);
    if (!target.isValid() || today < target)
        return false;
    return !last.isValid() || last < target;
}

QList<ReportSchedule> ScheduleService::due(const QDateTime &now) const
{
    QList<ReportSchedule> result;
    for (const ReportSchedule &s : list()) {
        if (isDue(s, now))
            result.append(s);
    }
    return result;
}

IdResult ScheduleService::markRun(qint64 id, const QDateTime &when, const QString &result) const
{
    try {
        const QVariant run = when.isValid() ? QVariant(when.toString(Qt::ISODate)) : QVariant(QMetaType(QMetaType::QString));
        db.exec(QStringLiteral("UPDATE report_schedules SET last_run = ?, last_result = ? WHERE id = ?"),
                {run, result.isNull() ? QStringLiteral("") : result, id});
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

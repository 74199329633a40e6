#pragma once

#include "services/common/IdResult.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tolmo {
class Database;

// One report that goes out by mail on a schedule.
struct ReportSchedule {
    qint64 id = 0;
    QString viewKey;
    QString title;
    QString recipients;
    QString frequency = QStringLiteral("monthly"); // "daily", "weekly" or "monthly"
    int day = 1;                                    // weekly 1..7 (Monday 1), monthly 1..28
    QString period = QStringLiteral("prev_month");  // "prev_month", "month" or "ytd"
    QString format = QStringLiteral("xlsx");        // "xlsx", "pdf" or "csv"
    bool active = true;
    QDateTime lastRun; // invalid before the first attempt
    QString lastResult;
};

// The report schedules of the company and when each falls due.
class ScheduleService {
public:
    ScheduleService(const Database &db, QString user);

    // Ordered by title, then id. DbError passes through.
    QList<ReportSchedule> list() const;
    // By dates only: a schedule falls due on its day and stays due until a
    // sending is recorded on or after that day.
    static bool isDue(const ReportSchedule &schedule, const QDateTime &now);
    QList<ReportSchedule> due(const QDateTime &now) const;
    // Records an attempt; no right, no audit (the automatic sender calls it).
    IdResult markRun(qint64 id, const QDateTime &when, const QString &result) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

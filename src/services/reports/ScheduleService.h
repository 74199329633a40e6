#pragma once

#include "services/common/IdResult.h"

#include "services/reports/ReportRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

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
    // The user whose rights the report is built with: the one who saved it
    // last. Empty for a schedule saved before owners were kept.
    QString owner;
};

// A screen a schedule may send: its view key and title.
using SendableView = std::pair<QString, QString>;

// The report schedules of the company and when each falls due.
class ScheduleService {
public:
    ScheduleService(const Database &db, QString user);

    // Ordered by title, then id. DbError passes through.
    QList<ReportSchedule> list() const;
    std::optional<ReportSchedule> load(qint64 id) const;
    // Validates and inserts (id 0 or less) or updates; the saving user
    // becomes the owner and must be allowed to view the chosen screen,
    // which must be one of `sendableViews`. A failed statement throws.
    IdResult save(const ReportSchedule &schedule) const;
    IdResult remove(qint64 id) const;

    // The saved reports by name ("rep.q:<id>"), then the fixed screens.
    static QList<SendableView> sendableViews(const Database &db);
    // The right a user needs to view a sendable screen.
    static QString viewRightOf(const QString &viewKey);
    // Empty when the schedule's owner may still view its screen; else why not.
    static QString ownerRefusal(const Database &db, const ReportSchedule &schedule);
    // The dates a sending on `date` reports on.
    static ReportRange rangeFor(const ReportSchedule &schedule, const QDate &date);
    static QString frequencyTitle(const ReportSchedule &schedule);
    // The addresses of a recipients text (split at commas, semicolons and
    // white space, repeats dropped regardless of case); on a part that is no
    // address, nothing and `error` names it.
    static QStringList recipientAddresses(const QString &text, QString *error);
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

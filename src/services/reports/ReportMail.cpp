#include "services/reports/ReportMail.h"

#include "services/reports/ScheduleService.h"

namespace tolmo::reports {

IdResult send(const Database &db, const QString &user, const ReportSchedule &schedule, const QString &password,
              const QDateTime &now)
{
    Q_UNUSED(password)
    Q_UNUSED(now)
    // The report is built with its owner's rights, whoever is signed in (or
    // nobody, for the automatic sender): a schedule whose owner may no
    // longer see the screen is skipped, and says so on the schedule.
    const QString refusal = ScheduleService::ownerRefusal(db, schedule);
    if (!refusal.isEmpty()) {
        qWarning("Scheduled report %lld skipped: %s", schedule.id, qUtf8Printable(refusal));
        ScheduleService(db, user).markRun(schedule.id, schedule.lastRun, QStringLiteral("грешка: ") + refusal);
        return IdResult::failure(refusal);
    }
    // This build has no mail client yet: every attempt is recorded as
    // failed, which keeps the schedule due for the build that can send it.
    const QString reason = QStringLiteral("Изпращането на справки по пощата още не е налично.");
    ScheduleService(db, user).markRun(schedule.id, schedule.lastRun, QStringLiteral("грешка: ") + reason);
    return IdResult::failure(reason);
}

} // namespace tolmo::reports

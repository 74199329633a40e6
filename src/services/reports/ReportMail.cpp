#include "services/reports/ReportMail.h"

#include "services/reports/ScheduleService.h"

namespace tolmo::reports {

IdResult send(const Database &db, const QString &user, const ReportSchedule &schedule, const QString &password,
              const QDateTime &now)
{
    Q_UNUSED(password)
    Q_UNUSED(now)
    // This build renders no report files and has no mail client yet: every
    // attempt is recorded as failed, which keeps the schedule due for the
    // build that can send it.
    const QString reason = QStringLiteral("Изпращането на справки по пощата още не е налично.");
    ScheduleService(db, user).markRun(schedule.id, schedule.lastRun, QStringLiteral("грешка: ") + reason);
    return IdResult::failure(reason);
}

} // namespace tolmo::reports

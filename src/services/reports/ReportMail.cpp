#include "services/reports/ReportMail.h"

#include "services/reports/ScheduleService.h"

namespace tolmo::reports {

IdResult send(const Database &db, const QString &user, const ReportSchedule &schedule, const QString &password,
              const QDateTime &now, const Deliver &deliver)
{
    // The report is built with its owner's rights, whoever is signed in (or
    // nobody, for the automatic sender): a schedule whose owner may no
    // longer see the screen is skipped, and says so on the schedule.
    const QString refusal = ScheduleService::ownerRefusal(db, schedule);
    if (!refusal.isEmpty()) {
        qWarning("Scheduled report %lld skipped: %s", schedule.id, qUtf8Printable(refusal));
        ScheduleService(db, user).markRun(schedule.id, schedule.lastRun, QStringLiteral("грешка: ") + refusal);
        return IdResult::failure(refusal);
    }
    const IdResult sent = deliver ? deliver(schedule, password, now)
                                  : IdResult::failure(QStringLiteral("Изпращането на справки по пощата не е налично."));
    if (sent.ok())
        ScheduleService(db, user).markRun(
            schedule.id, now,
            QStringLiteral("изпратено до ")
                + ScheduleService::recipientAddresses(schedule.recipients, nullptr).join(QStringLiteral(", ")));
    else
        ScheduleService(db, user).markRun(schedule.id, schedule.lastRun, QStringLiteral("грешка: ") + sent.error);
    return sent;
}

} // namespace tolmo::reports

#pragma once

#include "services/common/IdResult.h"

#include <QDateTime>
#include <QString>

namespace tolmo {
class Database;
struct ReportSchedule;

namespace reports {

// Sends one scheduled report and records the attempt on the schedule: a
// success moves its last run to `now`, a failure keeps the last run, so the
// schedule stays due, and records "грешка: " with the reason. A schedule
// whose owner may no longer view its screen is skipped and logged.
IdResult send(const Database &db, const QString &user, const ReportSchedule &schedule, const QString &password,
              const QDateTime &now);

} // namespace reports
} // namespace tolmo

#pragma once

#include "services/common/IdResult.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tolmo {
class Database;
struct ReportSchedule;

namespace reports {

// Builds the schedule's report, attaches it and mails it: the window's side
// (the report's screen, its file, the mail server) is above this area, so it
// comes in as a function; without one nothing can be sent.
using Deliver = std::function<IdResult(const ReportSchedule &schedule, const QString &password, const QDateTime &now)>;

// Sends one scheduled report and records the attempt on the schedule: a
// success moves its last run to `now` and records "изпратено до " with the
// recipients, a failure keeps the last run, so the schedule stays due, and
// records "грешка: " with the reason. A schedule whose owner may no longer
// view its screen is skipped and logged.
IdResult send(const Database &db, const QString &user, const ReportSchedule &schedule, const QString &password,
              const QDateTime &now, const Deliver &deliver = {});

} // namespace reports
} // namespace tolmo

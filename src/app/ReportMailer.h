#pragma once

#include "services/common/IdResult.h"

#include <QDateTime>
#include <QString>

namespace tolmo {
class Database;
struct ReportSchedule;
}

// A scheduled report by mail: the schedule's screen over its range, as its
// owner sees it, written in the schedule's format and sent through the
// company's mail server to the schedule's recipients. The run is recorded on
// the schedule either way.
tolmo::IdResult mailScheduledReport(const tolmo::Database &db, const QString &user,
                                    const tolmo::ReportSchedule &schedule, const QString &password,
                                    const QDateTime &now, const QString &company);

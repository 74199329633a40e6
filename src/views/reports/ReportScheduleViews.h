#pragma once

#include "views/Table.h"

#include <QDate>
#include <QString>

#include <optional>

namespace tolmo {
struct ReportSchedule;
}

namespace tolmo::views {

// "rep.sch": the report schedules with their last outcome.
Table reportSchedulesView(const Context &ctx);

// The schedule's screen over the range of a sending on `date`, built as its
// owner sees it. Nothing, with the reason in `error`, when the owner may no
// longer view it or the screen is gone.
std::optional<Table> scheduledReportTable(const Database &db, const ReportSchedule &schedule, const QDate &date,
                                          QString *error);

} // namespace tolmo::views

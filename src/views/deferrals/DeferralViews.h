#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The deferrals, or with a deferral's id as the argument its months.
Table deferralsView(const Context &ctx);
// The accruals of the period's year with their reversals.
Table accrualsView(const Context &ctx);

// The builder for the sub-key of an "fs" view key this area serves ("df",
// "ac"), or an empty one.
Builder deferralBuilder(const QString &sub);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The ledger report screens of the "rep" module: "tb", "gl", "ch", "cb" and
// "pc"; an empty builder for any other sub-key.
Builder ledgerReportBuilder(const QString &sub);

// The most line rows the general ledger and the chronological register put
// on screen; what lies beyond is counted in their totals and named in a chip.
inline constexpr qint64 ledgerScreenCap = 5000;

} // namespace tolmo::views

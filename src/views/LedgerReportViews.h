#pragma once

#include "views/Table.h"

#include <QString>

class QIODevice;

namespace tolmo::views {

// The ledger report screens of the "rep" module: "tb", "gl", "ch", "cb" and
// "pc"; an empty builder for any other sub-key.
Builder ledgerReportBuilder(const QString &sub);

// The most line rows the general ledger and the chronological register put
// on screen; what lies beyond is counted in their totals and named in a chip.
inline constexpr qint64 ledgerScreenCap = 5000;

// True for the screens whose exports are written as the lines are read
// rather than from the capped screen: the chronological register and the
// general ledger.
bool streamsExport(const QString &viewKey);
// Writes every line of that screen as CSV to `out` while reading them; false
// when the device refuses a write or the key is not such a screen.
bool writeLedgerCsv(const Context &ctx, const QString &viewKey, QIODevice &out, const QString &company);

} // namespace tolmo::views

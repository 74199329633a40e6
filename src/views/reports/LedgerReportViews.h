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
// The cap in force: ledgerScreenCap, unless a test has set a smaller one so
// that a capped screen needs few lines; 0 or less sets ledgerScreenCap back.
qint64 ledgerScreenRows();
void setLedgerScreenRows(qint64 rows);

// True for the screens whose exports are written as the lines are read
// rather than from the capped screen: the chronological register and the
// general ledger.
bool streamsExport(const QString &viewKey);
// Writes every line of that screen as CSV to `out` while reading them; false
// when the device refuses a write or the key is not such a screen.
bool writeLedgerCsv(const Context &ctx, const QString &viewKey, QIODevice &out, const QString &company);
// That screen with every line and no cap, for the file formats that are
// written from a whole table; an empty table for any other key.
Table ledgerExportTable(const Context &ctx, const QString &viewKey);

} // namespace tolmo::views

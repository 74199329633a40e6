#pragma once

#include <QString>
#include <QStringList>

namespace tolmo {
class Database;

// Row changes of the audited tables are caught by generated triggers into
// `audit_pending` and handed to the next audit entry.
namespace audit {

QStringList capturedTables();
// Brings the capture triggers in line with the live columns of the audited
// tables; rewrites them only when their text or number changed. True when
// the file then holds exactly the capture (as captureInPlace would say).
bool ensureCapture(const Database &db);
// Whether the file holds the table of captured changes and exactly the
// capture triggers the program makes for its tables, and nothing else under
// their names.
bool captureInPlace(const Database &db);
// Removes the capture triggers (before an upgrade; ensureCapture puts them back).
void dropCapture(const Database &db);
// Takes (and deletes) every pending change; returns the JSON details text
// with at most `max` changes listed, or an empty text.
QString takePending(const Database &db, int max);
// At an outermost commit: records changes that no audit entry claimed.
void recordUnclaimed(const Database &db);
// The trigger statements the capture would install now (for tests).
QStringList captureStatements(const Database &db);

} // namespace audit
} // namespace tolmo

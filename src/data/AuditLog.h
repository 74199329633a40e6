#pragma once

#include <QString>

namespace tolmo {
class Database;

// Appends an entry to the company's audit log with the row changes captured
// since the last entry. Call it as the last write inside the operation's
// transaction, so the entry and its changes commit or vanish together.
void writeAudit(const Database &db, const QString &user, const QString &action, const QString &entity = {},
                qint64 entityId = 0, const QString &note = {});

} // namespace tolmo

#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// The statement forms of the annual accounts: their short or full shape and
// the map from accounts to their rows.
class StatementForms {
public:
    StatementForms(const Database &db, QString user);

    // True when the statements show only sections and groups.
    bool shortForm() const;
    // The shape is one switch for the whole company, so changing it is
    // guarded like the other statement work and written to the audit trail.
    IdResult setShortForm(bool on) const;
    // Deletes one row of the account map (built-in rows too); an id that does
    // not exist deletes nothing and still succeeds.
    IdResult removeMap(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Corporate income tax: the adjustments of the accounting result and the
// accounts whose expenses bear the tax on expenses.
class ProfitTaxService {
public:
    ProfitTaxService(const Database &db, QString user);

    // No check that the row exists.
    IdResult removeAdjustment(qint64 id) const;
    // A kind ("representative", "social" or "personal_use") marks the account
    // as bearing the tax on expenses; an empty kind takes the mark away.
    IdResult setExpenseAccount(const QString &account, const QString &kind) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

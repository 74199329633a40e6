#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Deferred expenses and income, recognised month by month.
class DeferralService {
public:
    DeferralService(const Database &db, QString user);

    // Deletes a deferral none of whose months has been recognised.
    IdResult remove(qint64 id) const;
    // Recognises the month's parts of the active deferrals in one memorial
    // order, posted when `post` is true.
    IdResult run(int year, int month, bool post) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Rules that allocate common costs to cost centres and projects.
class AllocationService {
public:
    AllocationService(const Database &db, QString user);

    // Deletes the rule with its targets; neither needs to exist.
    IdResult remove(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

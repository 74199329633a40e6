#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Projects and contracts with their budgets.
class ProjectService {
public:
    ProjectService(const Database &db, QString user);

    // An id that matches no row still succeeds and is audited.
    IdResult removeBudgetLine(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

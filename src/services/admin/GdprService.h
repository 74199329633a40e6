#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Personal data under the GDPR: the register of processing activities.
class GdprService {
public:
    GdprService(const Database &db, QString user);

    IdResult removeActivity(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Warehouses and reservations of stock.
class Warehousing {
public:
    Warehousing(const Database &db, QString user);

    // Frees a reservation; an id without a row, or a reservation freed
    // already, changes nothing and still succeeds.
    IdResult release(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Recipes and production orders.
class ProductionService {
public:
    ProductionService(const Database &db, QString user);

    // Remove one material line or one other cost of a recipe; an id without
    // a row still succeeds.
    IdResult removeLine(qint64 lineId) const;
    IdResult removeCost(qint64 costId) const;

private:
    IdResult removeRow(const QString &sql, qint64 id) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

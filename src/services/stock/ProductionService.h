#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Recipes and production orders.
class ProductionService {
public:
    ProductionService(const Database &db, QString user);

    // Adds a material to a recipe, or changes the norm (thousandths of the
    // material's unit per batch) and waste (percent) of the material's line
    // when the recipe has it already. Answers the recipe's id.
    IdResult saveLine(qint64 recipeId, qint64 itemId, qint64 qty, const Decimal &waste) const;
    // Adds another cost of a batch; answers the new cost's id.
    IdResult addCost(qint64 recipeId, const QString &title, const Money &amount) const;
    // Remove one material line or one other cost of a recipe; an id without
    // a row is refused, so that nobody is told a removal happened.
    IdResult removeLine(qint64 lineId) const;
    IdResult removeCost(qint64 costId) const;

private:
    // The name of the recipe, empty when there is none with that id.
    QString recipeName(qint64 recipeId) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

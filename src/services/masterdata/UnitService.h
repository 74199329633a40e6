#pragma once

#include "services/common/IdResult.h"

#include <QList>
#include <QString>

namespace tolmo {
class Database;

struct Unit {
    QString code; // "бр", "кг": the identity, never changed after insert
    QString name;
    bool active = true;
};

// The units of measure the forms offer.
class UnitService {
public:
    UnitService(const Database &db, QString user);

    // In the order they were added.
    QList<Unit> units(bool activeOnly) const;
    // The id of the result is always 0: a unit is known by its code.
    IdResult save(const Unit &unit, bool isNew) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

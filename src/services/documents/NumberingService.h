#pragma once

#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// One extra number series: a named block of numbers of a series code.
struct NumberRange {
    qint64 id = 0;
    QString typeCode; // the series code
    QString name;
    qint64 first = 0;
    qint64 next = 0;
    qint64 last = 0;
    bool active = true;
};

// Management of the number series: listing and adding extra series,
// switching them on and off, and the starting number of a main series.
// Taking numbers belongs to DocumentRepository.
class NumberingService {
public:
    NumberingService(const Database &db, QString user);

    // An empty type code lists every type's extra series; a type code lists
    // those of its series code (КИ lists ФА's).
    QList<NumberRange> ranges(const QString &typeCode = QString(), bool activeOnly = false) const;
    IdResult addRange(const QString &typeCode, const QString &name, qint64 first, qint64 last) const;
    IdResult setRangeActive(qint64 rangeId, bool active) const;
    IdResult setNextNumber(const QString &typeCode, qint64 next) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

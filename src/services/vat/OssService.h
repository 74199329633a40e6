#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// The OSS scheme: distance sales to consumers in other member states, taxed
// at the rates of the country of consumption.
class OssService {
public:
    OssService(const Database &db, QString user);

    // Deletes one rate of a country (rate in millionths of a per cent unit,
    // as Decimal holds it); a rate that does not exist still succeeds.
    IdResult removeRate(const QString &country, qint64 rateMicros) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

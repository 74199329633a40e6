#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// The life of fixed assets after their purchase: places, improvements,
// revaluation, suspension, disposal and counts.
class AssetLife {
public:
    AssetLife(const Database &db, QString user);

    // Records an asset as found or not found in an open count. An asset the
    // register did not expect there joins the count with expected 0 and
    // leaves it again when it is marked not found. An empty note keeps the
    // stored one.
    IdResult mark(qint64 countId, qint64 assetId, bool found, const QString &note) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

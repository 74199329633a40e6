#pragma once

#include "data/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// One asset of the register as the other areas read it.
struct FixedAsset {
    qint64 id = 0;
    QString inventoryNo;
    QString name;
    QDate disposedOn;     // invalid while the asset is in use
    QString disposalKind; // empty while the asset is not disposed
    Money disposalBook;   // carrying amount at disposal
    Money disposalTax;    // tax value at disposal
};

// The depreciation of one asset in one year, on the accounting and on the
// tax plan.
struct DepreciationPlanRow {
    FixedAsset asset;
    Money accounting;
    Money tax;
};

// The asset register as the corporate tax reads it. Built on the stack for
// one call.
class AssetService {
public:
    AssetService(const Database &db, QString user);

    // Every asset, by inventory number.
    QList<FixedAsset> assets() const;
    // One row per asset of the register, by inventory number: the
    // depreciation of the year as the register's depreciation documents
    // hold it (posted and not reversed).
    QList<DepreciationPlanRow> plan(int year) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

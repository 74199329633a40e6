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

// One asset of the register at the end of a month: its ledger accounts and
// the accounting depreciation accumulated up to then.
struct AssetRegisterRow {
    FixedAsset asset;
    QString account;             // the asset's own ledger account (204)
    QString depreciationAccount; // the account its depreciation is credited to (241)
    Money accumulated;           // 0 once the asset is disposed of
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
    // The register at the end of that month, by inventory number: the
    // opening accumulated depreciation plus what posted, not reversed
    // depreciation documents added up to that month.
    QList<AssetRegisterRow> register_(int year, int month) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

#include "services/assets/AssetService.h"

#include "data/Database.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

AssetService::AssetService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<FixedAsset> AssetService::assets() const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, inventory_no, name, COALESCE(disposed_on, ''), disposal_kind, "
                                         "disposal_book_cents, disposal_tax_cents FROM fixed_assets "
                                         "ORDER BY inventory_no"));
    QList<FixedAsset> list;
    while (q.next()) {
        FixedAsset a;
        a.id = q.value(0).toLongLong();
        a.inventoryNo = q.value(1).toString();
        a.name = q.value(2).toString();
        a.disposedOn = fromIsoDate(q.value(3).toString());
        a.disposalKind = q.value(4).toString();
        a.disposalBook = Money{q.value(5).toLongLong()};
        a.disposalTax = Money{q.value(6).toLongLong()};
        list.append(a);
    }
    return list;
}

QList<DepreciationPlanRow> AssetService::plan(int year) const
{
    QHash<qint64, QPair<qint64, qint64>> amounts;
    QSqlQuery q = db.exec(QStringLiteral("SELECT a.asset_id, SUM(a.amount_cents), SUM(a.tax_cents) FROM "
                                         "asset_depreciation a JOIN documents d ON d.id = a.document_id "
                                         "WHERE a.year = ? AND d.status = 'posted' AND d.storno_of IS NULL "
                                         "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id) "
                                         "GROUP BY a.asset_id"),
                          {year});
    while (q.next())
        amounts.insert(q.value(0).toLongLong(), {q.value(1).toLongLong(), q.value(2).toLongLong()});
    QList<DepreciationPlanRow> rows;
    for (const FixedAsset &asset : assets()) {
        const QPair<qint64, qint64> sums = amounts.value(asset.id);
        rows.append({asset, Money{sums.first}, Money{sums.second}});
    }
    return rows;
}

QList<AssetRegisterRow> AssetService::register_(int year, int month) const
{
    const QDate monthEnd = QDate(year, month, 1).addMonths(1).addDays(-1);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT f.id, f.inventory_no, f.name, COALESCE(f.disposed_on, ''), f.account_code, "
                       "f.depreciation_code, f.opening_accumulated_cents + COALESCE((SELECT SUM(a.amount_cents) "
                       "FROM asset_depreciation a JOIN documents d ON d.id = a.document_id "
                       "WHERE a.asset_id = f.id AND a.year * 12 + a.month <= ? AND d.status = 'posted' "
                       "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id "
                       "AND x.status = 'posted')), 0) FROM fixed_assets f ORDER BY f.inventory_no"),
        {year * 12 + month});
    QList<AssetRegisterRow> rows;
    while (q.next()) {
        AssetRegisterRow row;
        row.asset.id = q.value(0).toLongLong();
        row.asset.inventoryNo = q.value(1).toString();
        row.asset.name = q.value(2).toString();
        row.asset.disposedOn = fromIsoDate(q.value(3).toString());
        row.account = q.value(4).toString();
        row.depreciationAccount = q.value(5).toString();
        // a disposal writes the accumulated depreciation off the ledger
        const bool gone = row.asset.disposedOn.isValid() && row.asset.disposedOn <= monthEnd;
        row.accumulated = gone ? Money{0} : Money{q.value(6).toLongLong()};
        rows.append(row);
    }
    return rows;
}

} // namespace tolmo

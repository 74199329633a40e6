/*
 * Builds segment rows by joining per-key sums of revenue and cost with the names held in a
 * database table. Each public method obtains the sums from revenueAndCostBy() for its own kind of
 * key, then hands them to rowsOf() with a query for the labels. Only byDimension() adds allocated
 * costs. Key 0 stands for lines without a key and comes last.
 */
#include "services/reports/SegmentService.h"

#include "data/Database.h"
#include "services/reports/AllocationService.h"
#include "services/reports/ProjectService.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

// The rows of the keys the sums hold, in the order of `keys`, then the row
// of the lines without a key.
QList<SegmentRow> rowsOf(QSqlQuery q, const QHash<qint64, RevenueAndCost> &sums, const QHash<qint64, qint64> &allocated,
                         const QString &without)
{
    // The query must select id, code and name in that order, and it alone sets the order of the
    // rows with a key.
    QList<SegmentRow> rows;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        // An entry in either hash is enough for a row. A value that only receives allocated cost
        // still appears, with default revenue and cost, while one found in neither is left out.
        if (!sums.contains(id) && !allocated.contains(id))
            continue;
        const RevenueAndCost rc = sums.value(id);
        rows.append(SegmentRow{id, q.value(1).toString(), q.value(2).toString(), rc.revenue, rc.cost,
                               Money{allocated.value(id)}});
    }
    // Key 0 is handled apart from the query, so its row gets the caller's label and an empty code.
    if (sums.contains(0) || allocated.contains(0)) {
        const RevenueAndCost rc = sums.value(0);
        rows.append(SegmentRow{0, QString(), without, rc.revenue, rc.cost, Money{allocated.value(0)}});
    }
    return rows;
}

} // namespace

SegmentService::SegmentService(const Database &database) : db(database) {}

QList<SegmentRow> SegmentService::byDimension(qint64 dimensionId, const ReportRange &range) const
{
    const QHash<qint64, RevenueAndCost> sums =
        revenueAndCostBy(db, RevenueKey{RevenueKey::DimensionValue, dimensionId, 0}, range.from, range.to);
    const QHash<qint64, qint64> allocated = AllocationService(db, QString()).allocated(dimensionId, range);
    return rowsOf(db.exec(QStringLiteral("SELECT id, code, name FROM dimension_values WHERE dimension_id = ? ORDER BY code"),
                          {dimensionId}),
                  sums, allocated, QStringLiteral("Без стойност"));
}

QList<SegmentRow> SegmentService::byPartner(const ReportRange &range) const
{
    const QHash<qint64, RevenueAndCost> sums = revenueAndCostBy(db, RevenueKey{RevenueKey::Partner, 0, 0}, range.from, range.to);
    // The eik column serves as the code, blank when NULL. The empty hash makes allocated 0 in
    // every row.
    return rowsOf(db.exec(QStringLiteral("SELECT id, COALESCE(eik, ''), name FROM partners ORDER BY name")), sums, {},
                  QStringLiteral("Без контрагент"));
}

QList<SegmentRow> SegmentService::byItem(const ReportRange &range) const
{
    const QHash<qint64, RevenueAndCost> sums = revenueAndCostBy(db, RevenueKey{RevenueKey::Item, 0, 0}, range.from, range.to);
    return rowsOf(db.exec(QStringLiteral("SELECT id, code, name FROM stock_items ORDER BY name")), sums, {},
                  QStringLiteral("Без стока или услуга"));
}

} // namespace tolmo

#pragma once

#include "services/stock/StockService.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {

// What an issue plans with: the item's own facts, what the place
// (warehouse and lot) holds, the item's quantity and book value over every
// warehouse, and under first-in first-out its receipt layers.
struct StockPosition {
    StockItem item; // kind, name, unit, stock account, valuation and tracking only
    bool movedLater = false; // a move of the item is dated after the date
    qint64 placeQty = 0;
    qint64 qty = 0;
    qint64 book = 0;
    QList<FifoLayer> layers; // first-in first-out only
    // Goods at the average valued at what their running layer keeps: that
    // layer, whose base values their issues (see StockService::layerTake);
    // otherwise empty.
    FifoLayer running;
};

// A move or adjustment counts when it has no document, belongs to the
// document being posted, or to a posted document. `d` is its document,
// joined on the left; the one value bound is the document being posted.
inline const QString stockCounted =
    QStringLiteral("(%1.document_id IS NULL OR %1.document_id = ? OR d.status = 'posted')");

// A move or adjustment that took the goods as they stood, and still stands:
// one of no document, or of a posted document that is neither a storno nor
// reversed by one. `d` is its document, joined on the left.
inline const QString stockStanding = QStringLiteral(
    "(%1.document_id IS NULL OR (d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r "
    "WHERE r.storno_of = d.id AND r.status = 'posted')))");

} // namespace tolmo

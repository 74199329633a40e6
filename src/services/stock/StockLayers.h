#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;
struct FifoLayer;

// A layer whose kept units or value differ from what the moves give, or a
// warehouse that keeps another quantity of the item than its moves.
struct LayerDifference {
    qint64 itemId = 0;
    QString itemName;
    QString unit;
    qint64 receiptId = 0; // the receipt move; 0 = a running layer
    QString lotNo;        // a running layer of one lot, or the receipt's lot
    QDate received;
    QString reference; // the receipt's document, empty without one
    QString warehouse; // a warehouse's quantity, empty for a layer
    qint64 keptQty = 0;
    qint64 keptValue = 0;
    qint64 movesQty = 0;
    qint64 movesValue = 0;
};

// What is left of each delivery, kept in `stock_layers` by the moves and
// changes of value as they are written (see the migration that made the
// table), and what each warehouse holds, kept in `stock_places`. Goods kept
// first in, first out have a layer per receipt, goods at the average one
// running layer per item, goods valued by their lot one per lot.
class StockLayers {
public:
    explicit StockLayers(const Database &db);

    // Every layer whose kept quantity or value is not what the moves give
    // it, by item and delivery; empty when all agree. Items whose layers
    // wait to be worked out again are left out.
    QList<LayerDifference> differences() const;
    // Works out again the layers of the items the triggers named as stale
    // (see `stock_layers_stale`); every reader of the layers runs it first.
    // Writes only when some item waits, inside the caller's transaction.
    void settle() const;
    // One difference as the integrity check names it.
    static QString describe(const LayerDifference &difference);
    // The deliveries whose moves take more units than they brought, or give
    // back more than was taken, as the integrity check names them: a layer
    // the moves leave outside nothing … its receipt was drawn twice, and no
    // working out again mends it.
    QStringList overdrawn() const;
    // Works every layer and place out again from the moves, inside the
    // caller's transaction.
    void rebuild() const;

    // What the delivery's layer (goods kept first in, first out) holds now,
    // with what the rounding of its issues counts from; none for a move
    // that is no receipt with a layer. Worked out first where it waits.
    std::optional<FifoLayer> layer(qint64 receiptId) const;
    // The issues from deliveries, first in, first out, whose value is not
    // their layer's share as the layer stood before them (see
    // StockService::layerTake) by more than a cent, as the integrity check
    // names them, whether or not a change of value named the layer since:
    // each is replayed in the order its moves and changes took effect.
    QStringList misvalued() const;

private:
    const Database &db;
};

} // namespace tolmo

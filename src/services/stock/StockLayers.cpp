/*
 * Compares the stock layers and places kept in tables with what the stock moves give, words the
 * findings as Bulgarian messages, and works the kept rows out again. The table stock_layers_stale
 * links the parts: settle() recomputes the items marked there and clears the marks, layer()
 * settles before it reads, and differences() passes over marked items because their kept rows are
 * still due to be recomputed. overdrawn() and misvalued() query the moves' side instead of the
 * kept tables, so they need no settling first. rebuild() replaces the kept rows of every item,
 * whether marked or not.
 */
#include "services/stock/StockLayers.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "data/Document.h"
#include "data/Money.h"
#include "services/stock/StockService.h"

#include <QSqlQuery>

#include <cstdlib>

namespace tolmo {

StockLayers::StockLayers(const Database &database) : db(database) {}

// Each side fills its own columns and puts 0 in the other's, so one GROUP BY does the work of a
// full outer join: a layer kept at 5000 with no moves sums to 5000 against 0 and is returned. The
// lot is part of the key, so a layer kept under lot 7 that the moves put under lot 8 gives two
// rows, each empty on one side. Places are compared by quantity only and carry 0 for both values.
// The last WHERE drops the items marked stale.
QList<LayerDifference> StockLayers::differences() const
{
    // The kept layers beside those the moves give, matched by receipt (or
    // by item and lot for a running layer), and the kept places beside the
    // moves' sums; a row missing on one side counts as empty there.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT g.item_id, COALESCE(i.name, ''), COALESCE(i.unit, ''), COALESCE(g.receipt_id, 0), "
        "COALESCE(l.lot_no, ''), COALESCE(r.move_date, ''), COALESCE(d.type_code, ''), COALESCE(d.number, ''), "
        "COALESCE(w.name, ''), g.kq, g.kv, g.mq, g.mv FROM (SELECT item_id, receipt_id, lot_id, NULL AS warehouse_id, "
        "SUM(kq) AS kq, SUM(kv) AS kv, SUM(mq) AS mq, SUM(mv) AS mv FROM (SELECT item_id, receipt_id, lot_id, "
        "qty_milli AS kq, value_cents AS kv, 0 AS mq, 0 AS mv FROM stock_layers UNION ALL SELECT item_id, receipt_id, "
        "lot_id, 0, 0, qty_milli, value_cents FROM stock_layers_from_moves) GROUP BY item_id, receipt_id, lot_id "
        "HAVING SUM(kq) <> SUM(mq) OR SUM(kv) <> SUM(mv) "
        "UNION ALL SELECT item_id, NULL, lot_id, warehouse_id, SUM(kq), 0, SUM(mq), 0 FROM (SELECT item_id, "
        "warehouse_id, lot_id, qty_milli AS kq, 0 AS mq FROM stock_places UNION ALL SELECT item_id, warehouse_id, "
        "COALESCE(lot_id, 0), 0, qty_milli FROM stock_moves) GROUP BY item_id, warehouse_id, lot_id "
        "HAVING SUM(kq) <> SUM(mq)) g "
        "LEFT JOIN stock_layers_stale s ON s.item_id = g.item_id "
        "LEFT JOIN stock_items i ON i.id = g.item_id LEFT JOIN stock_lots l ON l.id = g.lot_id "
        "LEFT JOIN stock_moves r ON r.id = g.receipt_id LEFT JOIN documents d ON d.id = r.document_id "
        "LEFT JOIN warehouses w ON w.id = g.warehouse_id "
        "WHERE s.item_id IS NULL ORDER BY i.name, g.item_id, g.warehouse_id IS NOT NULL, r.move_date, g.receipt_id"));
    QList<LayerDifference> list;
    // The numbers below are positions in the SELECT list, so a column added or moved there must be
    // followed here.
    while (q.next()) {
        LayerDifference d;
        d.itemId = q.value(0).toLongLong();
        d.itemName = q.value(1).toString();
        d.unit = q.value(2).toString();
        d.receiptId = q.value(3).toLongLong();
        d.lotNo = q.value(4).toString();
        d.received = fromIsoDate(q.value(5).toString());
        // The document serves only to build the reference from its type and number. A running
        // layer, a place or a receipt of no document has an empty type code, which leaves the
        // reference empty.
        Document doc;
        doc.typeCode = q.value(6).toString();
        doc.number = q.value(7).toString();
        if (!doc.typeCode.isEmpty())
            d.reference = doc.reference();
        d.warehouse = q.value(8).toString();
        d.keptQty = q.value(9).toLongLong();
        d.keptValue = q.value(10).toLongLong();
        d.movesQty = q.value(11).toLongLong();
        d.movesValue = q.value(12).toLongLong();
        list.append(d);
    }
    return list;
}

QString StockLayers::describe(const LayerDifference &d)
{
    QString layer = QStringLiteral("„%1“").arg(d.itemName);
    // A running layer and a place come with receipt 0, so they get no delivery in their name. A
    // delivery of no document is told by its date alone.
    if (d.receiptId > 0)
        layer += d.reference.isEmpty()
                     ? QStringLiteral(", доставка от %1").arg(d.received.toString(QStringLiteral("dd.MM.yyyy")))
                     : QStringLiteral(", доставка с %1 от %2")
                           .arg(d.reference, d.received.toString(QStringLiteral("dd.MM.yyyy")));
    if (!d.lotNo.isEmpty())
        layer += QStringLiteral(", партида %1").arg(d.lotNo);
    // A filled warehouse marks a row about a place, where the values are 0 on both sides and so
    // are left out of the sentence. The unit's marker %4 is used twice, and all texts go in with
    // one arg call so that a percent sign inside a name is not taken for a marker.
    if (!d.warehouse.isEmpty())
        return QStringLiteral("%1 %2: пази %3 %4, а движенията дават %5 %4")
            .arg(layer, StockService::inWarehouse(d.warehouse), StockService::formatQty(d.keptQty), d.unit, StockService::formatQty(d.movesQty));
    return QStringLiteral("%1: пази %2 %3 за %4 EUR, а движенията дават %5 %3 за %6 EUR")
        .arg(layer, StockService::formatQty(d.keptQty), d.unit, Money{d.keptValue}.toString(),
             StockService::formatQty(d.movesQty), Money{d.movesValue}.toString());
}

// Names each delivery whose remainder, worked out from the moves, falls outside 0 to the received
// quantity. For a receipt of 5000, a remainder of -1000 means more was issued than came, and 6000
// means more was given back than was taken. Running layers have no receipt to measure against and
// are left out.
QStringList StockLayers::overdrawn() const
{
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT COALESCE(i.name, ''), COALESCE(i.unit, ''), r.move_date, COALESCE(d.type_code, ''), "
        "COALESCE(d.number, ''), r.qty_milli, v.qty_milli FROM stock_layers_from_moves v "
        "JOIN stock_moves r ON r.id = v.receipt_id LEFT JOIN stock_items i ON i.id = v.item_id "
        "LEFT JOIN documents d ON d.id = r.document_id "
        "WHERE v.receipt_id IS NOT NULL AND (v.qty_milli < 0 OR v.qty_milli > r.qty_milli) "
        "ORDER BY i.name, r.move_date, r.id"));
    QStringList found;
    while (q.next()) {
        Document doc;
        doc.typeCode = q.value(3).toString();
        doc.number = q.value(4).toString();
        const QString day = fromIsoDate(q.value(2).toString()).toString(QStringLiteral("dd.MM.yyyy"));
        const QString unit = q.value(1).toString();
        found << QStringLiteral("„%1“, доставка %2: доставени %3 %4, а след движенията остават %5 %4")
                     .arg(q.value(0).toString(),
                          doc.typeCode.isEmpty() ? QStringLiteral("от %1").arg(day)
                                                 : QStringLiteral("с %1 от %2").arg(doc.reference(), day),
                          StockService::formatQty(q.value(5).toLongLong()), unit,
                          StockService::formatQty(q.value(6).toLongLong()));
    }
    return found;
}

namespace {

// "с ФП 12 от 02.03.2026", or "от 02.03.2026" for a move of no document.
QString layerMoveWords(const QString &typeCode, const QString &number, const QString &isoDay)
{
    const QString day = fromIsoDate(isoDay).toString(QStringLiteral("dd.MM.yyyy"));
    if (typeCode.isEmpty())
        return QStringLiteral("от %1").arg(day);
    Document doc;
    doc.typeCode = typeCode;
    doc.number = number;
    return QStringLiteral("с %1 от %2").arg(doc.reference(), day);
}

} // namespace

// Although const, this can write to the database, since settling comes first; without it the row
// read could predate the latest moves. The result is empty when no layer is kept for the receipt.
std::optional<FifoLayer> StockLayers::layer(qint64 receiptId) const
{
    settle();
    SqlRows q(keptStatement(db, QStringLiteral("SELECT receipt_id, received_on, qty_milli, value_cents, "
                                               "COALESCE(lot_id, 0), base_qty, base_value FROM stock_layers "
                                               "WHERE receipt_id = ?")),
              {receiptId});
    if (!q.next())
        return std::nullopt;
    const QDate day = fromIsoDate(q.text(1));
    // The day becomes one whole number that sorts by date: 2 March 2026 gives 2026 * 10000 + 3 *
    // 100 + 2 = 20260302.
    return FifoLayer{q.integer(0), day.year() * 10000 + day.month() * 100 + day.day(), q.integer(2), q.integer(3),
                     q.integer(4), q.integer(5), q.integer(6)};
}

// Only first in, first out items are replayed, and of them only those not listed in
// stock_unnamed_items, where an issue without a layer leaves its delivery unknown. In the
// ordering, max(t.seq, r.id) keeps a step from sorting ahead of the position of its own receipt.
QStringList StockLayers::misvalued() const
{
    // Goods kept first in, first out leave at the value of the oldest
    // delivery they came from (СС 2 Отчитане на стоково-материалните
    // запаси, отписване по метода „първа входяща – първа изходяща“; МСС
    // 2.25). Each delivery's layer replayed from its receipt in the order
    // its moves and changes of value took effect (stock_layer_sequence): an
    // issue takes what layerTake gives from the layer as what came before
    // it left it; goods given back and a change of value set the layer
    // anew, as the layer triggers do.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT r.id, r.qty_milli, r.value_cents, t.step, t.qty_milli, t.value_cents, COALESCE(i.name, ''), "
        "COALESCE(i.unit, ''), r.move_date, COALESCE(rd.type_code, ''), COALESCE(rd.number, ''), t.day, "
        "COALESCE(td.type_code, ''), COALESCE(td.number, '') FROM stock_moves r "
        "JOIN stock_items i ON i.id = r.item_id "
        "JOIN stock_layer_sequence t ON t.receipt_id = r.id AND t.item_id = r.item_id "
        "LEFT JOIN documents rd ON rd.id = r.document_id LEFT JOIN documents td ON td.id = t.document_id "
        "WHERE i.valuation = 'fifo' AND r.qty_milli > 0 AND r.layer_id IS NULL AND substr(r.kind, 1, 8) <> 'transfer' "
        "AND NOT EXISTS (SELECT 1 FROM stock_unnamed_items u WHERE u.item_id = r.item_id) "
        "ORDER BY r.id, max(t.seq, r.id), t.step, t.row_id"));
    QStringList found;
    qint64 receipt = 0;
    FifoLayer held;
    while (q.next()) {
        // The rows come sorted by receipt, so a new id means the previous layer is finished. The
        // replay starts again from the full receipt, which is also the first base.
        if (q.value(0).toLongLong() != receipt) {
            receipt = q.value(0).toLongLong();
            const qint64 qty = q.value(1).toLongLong();
            const qint64 value = q.value(2).toLongLong();
            held = FifoLayer{receipt, 0, qty, value, 0, qty, value};
        }
        const bool change = q.value(3).toInt() != 0;
        const qint64 qty = q.value(4).toLongLong();
        const qint64 value = q.value(5).toLongLong();
        // Goods given back and changes of value move the base as well: 2000 held for 700 cents
        // plus 1000 back for 350 becomes 3000 for 1050, and later shares count from there. Issues
        // further down leave the base alone.
        if (change || qty > 0) {
            held.qty += qty;
            held.value += value;
            held.baseQty = held.qty;
            held.baseValue = held.value;
            continue;
        }
        const qint64 take = -qty;
        // A layer drawn past its units is named by overdrawn.
        if (take <= held.qty) {
            const qint64 share = StockService::layerTake(held, take);
            // An issue's value is negative, so the sum is the gap between the due share and the
            // recorded one. With a share of 333 cents, a recorded -334 gives 1 and passes as
            // rounding, while -335 gives 2 and is named.
            if (std::abs(share + value) > 1) {
                const QString unit = q.value(7).toString();
                found << QStringLiteral("„%1“, доставка %2: движението %3 изписва %4 %5 за %6 EUR, а делът им "
                                        "от доставката е %7 EUR")
                             .arg(q.value(6).toString(),
                                  layerMoveWords(q.value(9).toString(), q.value(10).toString(), q.value(8).toString()),
                                  layerMoveWords(q.value(12).toString(), q.value(13).toString(),
                                                 q.value(11).toString()),
                                  StockService::formatQty(take), unit, Money{-value}.toString(),
                                  Money{share}.toString());
            }
        }
        // The recorded value is taken off, not the computed share, so the next issue is measured
        // against what this one really left. An overdrawn layer is reduced too, which keeps the
        // replay going if goods come back later.
        held.qty -= take;
        held.value += value;
    }
    return found;
}

// Recomputes only the marked items. Their old rows are deleted before the new ones go in, so a
// layer the moves no longer give does not linger.
void StockLayers::settle() const
{
    // Asked before every plan of an issue: kept prepared, and nearly always
    // the answer is none.
    if (!keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM stock_layers_stale)")).toBool())
        return;
    keptExec(db, QStringLiteral("DELETE FROM stock_layers WHERE item_id IN (SELECT item_id FROM stock_layers_stale)"));
    // What is worked out again is what the rounding of the issues counts
    // from.
    keptExec(db, QStringLiteral("INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, "
                                "value_cents, base_qty, base_value) SELECT item_id, receipt_id, lot_id, received_on, "
                                "qty_milli, value_cents, qty_milli, value_cents FROM stock_layers_from_moves "
                                "WHERE item_id IN (SELECT item_id FROM stock_layers_stale)"));
    keptExec(db, QStringLiteral("DELETE FROM stock_places WHERE item_id IN (SELECT item_id FROM stock_layers_stale)"));
    // Moves without a lot are summed under lot 0, the same key differences() compares by. A place
    // whose moves cancel out still gets a row of 0, which counts there the same as no row.
    keptExec(db, QStringLiteral("INSERT INTO stock_places (item_id, warehouse_id, lot_id, qty_milli) SELECT item_id, "
                                "warehouse_id, COALESCE(lot_id, 0), SUM(qty_milli) FROM stock_moves WHERE item_id IN "
                                "(SELECT item_id FROM stock_layers_stale) GROUP BY item_id, warehouse_id, "
                                "COALESCE(lot_id, 0)"));
    // The marks go last because each statement above picks its items from them; cleared earlier,
    // the deletes and inserts would find nothing to do.
    keptExec(db, QStringLiteral("DELETE FROM stock_layers_stale"));
}

void StockLayers::rebuild() const
{
    // The marks can go first here, unlike in settle(), since the statements below take all items
    // and do not select by them.
    db.exec(QStringLiteral("DELETE FROM stock_layers_stale"));
    // The goods kept first in, first out with an issue that names no layer,
    // which a trigger of the moves marks: worked out from the moves too, so
    // that a rebuild after that trigger went missing leaves none out.
    db.exec(QStringLiteral("DELETE FROM stock_unnamed_items"));
    // Lists each item once however many such issues it has. The first 8 letters of the kind are
    // compared, so every kind that begins with "transfer" is left out, whatever follows.
    db.exec(QStringLiteral("INSERT INTO stock_unnamed_items (item_id) SELECT DISTINCT u.item_id FROM stock_moves u "
                           "JOIN stock_items i ON i.id = u.item_id WHERE i.valuation = 'fifo' AND u.qty_milli < 0 "
                           "AND u.layer_id IS NULL AND substr(u.kind, 1, 8) <> 'transfer'"));
    db.exec(QStringLiteral("DELETE FROM stock_layers"));
    // As in settle(), the base is set to the remaining quantity and value, so a rebuilt layer
    // starts its rounding afresh from what is left now, not from the original receipt.
    db.exec(QStringLiteral("INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, value_cents, "
                           "base_qty, base_value) SELECT item_id, receipt_id, lot_id, received_on, qty_milli, "
                           "value_cents, qty_milli, value_cents FROM stock_layers_from_moves"));
    db.exec(QStringLiteral("DELETE FROM stock_places"));
    db.exec(QStringLiteral("INSERT INTO stock_places (item_id, warehouse_id, lot_id, qty_milli) SELECT item_id, "
                           "warehouse_id, COALESCE(lot_id, 0), SUM(qty_milli) FROM stock_moves "
                           "GROUP BY item_id, warehouse_id, COALESCE(lot_id, 0)"));
}

} // namespace tolmo

// How an issue leaves the stock: what the items hold at a date, read from their kept layers
// and places or summed from their moves, the plans of issues over the open layers, oldest
// delivery first, or over the average, and the moves that write them.
#include "services/stock/StockService.h"

#include "data/AuditLog.h"
#include "data/BoundRows.h"
#include "data/Database.h"
#include "data/DocKind.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/PeriodService.h"
#include "services/stock/StockLayers.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include "services/stock/StockPosition.h"

namespace tolmo {

qint64 StockService::onHand(qint64 itemId, const QDate &date, qint64 warehouseId, qint64 lotId, qint64 documentId) const
{
    static const QString sql = QStringLiteral("SELECT COALESCE(SUM(m.qty_milli), 0) FROM stock_moves m "
                                              "LEFT JOIN documents d ON d.id = m.document_id "
                                              "WHERE m.item_id = ? AND m.move_date <= ? AND (? = 0 OR m.warehouse_id = ?) "
                                              "AND (? = 0 OR m.lot_id = ?) AND ") +
                               stockCounted.arg(QStringLiteral("m"));
    return keptScalar(db, sql, {itemId, isoDate(date), warehouseId, warehouseId, lotId, lotId, documentId}).toLongLong();
}

qint64 StockService::bookValue(qint64 itemId, const QDate &date, qint64 lotId, qint64 documentId) const
{
    // One statement for both sums: the moves and the value adjustments.
    static const QString sql =
        QStringLiteral("SELECT (SELECT COALESCE(SUM(m.value_cents), 0) FROM stock_moves m "
                       "LEFT JOIN documents d ON d.id = m.document_id "
                       "WHERE m.item_id = ? AND m.move_date <= ? AND (? = 0 OR m.lot_id = ?) AND %1) + "
                       "(SELECT COALESCE(SUM(a.value_cents), 0) FROM stock_adjustments a "
                       "LEFT JOIN documents d ON d.id = a.document_id "
                       "WHERE a.item_id = ? AND a.adj_date <= ? AND (? = 0 OR a.lot_id = ?) AND %2)")
            .arg(stockCounted.arg(QStringLiteral("m")), stockCounted.arg(QStringLiteral("a")));
    const QString day = isoDate(date);
    return keptScalar(db, sql, {itemId, day, lotId, lotId, documentId, itemId, day, lotId, lotId, documentId})
        .toLongLong();
}

namespace {

QString stockIdList(const QList<qint64> &ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts << QString::number(id);
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

QHash<qint64, qint64> StockService::wantedOf(const QList<std::pair<qint64, qint64>> &lines)
{
    QHash<qint64, qint64> wanted;
    for (const auto &[itemId, qty] : lines)
        wanted[itemId] += std::max<qint64>(qty, 0);
    return wanted;
}

QHash<qint64, StockPosition> StockService::positions(const QList<qint64> &itemIds, const QDate &date,
                                                      qint64 warehouseId, qint64 lotId, qint64 documentId,
                                                      const QHash<qint64, qint64> &wanted) const
{
    StockLayers(db).settle();
    QHash<qint64, StockPosition> found;
    found.reserve(itemIds.size());
    const QString day = isoDate(date);
    const QString ids = stockIdList(itemIds);
    // What the items keep: their facts, whether they moved or changed in
    // value after the date, what the places hold and the value of their
    // running layers. An item neither moved nor changed in value after the
    // date holds on it what it keeps; goods kept first in, first out with a
    // change of value that names no receipt, or issues of an older file
    // that name no layer, have a book value apart from their layers', and
    // are valued by their moves. Goods kept first in, first out have no
    // running layer: the join names no item for them, so that SQLite does
    // not walk each one's receipt layers looking for it.
    static const QString facts = QStringLiteral(
        "SELECT i.id, EXISTS (SELECT 1 FROM stock_moves m WHERE m.item_id = i.id AND m.move_date > ?), "
        "EXISTS (SELECT 1 FROM stock_adjustments a WHERE a.item_id = i.id AND a.pending = 0 AND (a.adj_date > ? OR "
        "(i.valuation = 'fifo' AND a.move_id IS NULL))) OR EXISTS (SELECT 1 FROM stock_unnamed_items u "
        "WHERE u.item_id = i.id), "
        "(SELECT COALESCE(SUM(p.qty_milli), 0) FROM stock_places p WHERE p.item_id = i.id "
        "AND (? = 0 OR p.warehouse_id = ?) AND (? = 0 OR p.lot_id = ?)), "
        "(SELECT COALESCE(SUM(p.qty_milli), 0) FROM stock_places p WHERE p.item_id = i.id), "
        "CASE WHEN i.valuation <> 'fifo' THEN (SELECT COALESCE(SUM(l.value_cents), 0) FROM stock_layers l "
        "WHERE l.item_id = i.id AND l.receipt_id IS NULL) ELSE 0 END, "
        "i.kind, i.name, i.unit, i.valuation, i.tracking, i.account_code, "
        "r.qty_milli, r.base_qty, r.base_value FROM stock_items i LEFT JOIN stock_layers r "
        "ON r.item_id = CASE WHEN i.valuation <> 'fifo' THEN i.id END AND r.receipt_id IS NULL AND r.lot_id IS NULL "
        "WHERE i.id IN (SELECT value FROM json_each(?))");
    // The open receipt layers, by item in the order issues take them: an
    // issue drawn on a layer has left it whatever its date, so the layers
    // received by the date come first, then any received later, each group
    // oldest first, which is the order of their days.
    // Each with what the rounding of what leaves it counts from.
    static const QString open = QStringLiteral(
        "SELECT l.item_id, l.receipt_id, l.qty_milli, l.value_cents, COALESCE(l.lot_id, 0), l.received_on, "
        "l.base_qty, l.base_value FROM stock_layers l INDEXED BY stock_layers_open "
        "WHERE l.item_id IN (SELECT value FROM json_each(?)) AND l.qty_milli > 0 AND l.receipt_id IS NOT NULL "
        "ORDER BY l.item_id, l.received_on, l.receipt_id");
    struct Kept {
        bool current = false;
        qint64 placeQty = 0;
        qint64 qty = 0;
        qint64 running = 0;
        qint64 held = 0; // what the open layers hold, in units and in value
        qint64 layered = 0;
        FifoLayer runningLayer; // goods at the average: the running layer as kept
    };
    QHash<qint64, Kept> kept;
    kept.reserve(itemIds.size());
    {
        SqlRows q(keptStatement(db, facts), {day, day, warehouseId, warehouseId, lotId, lotId, ids});
        while (q.next()) {
            const qint64 itemId = q.integer(0);
            StockPosition &at = found[itemId];
            at.item.id = itemId;
            at.movedLater = q.integer(1) != 0;
            Kept &k = kept[itemId];
            k.current = !at.movedLater && q.integer(2) == 0;
            k.placeQty = q.integer(3);
            k.qty = q.integer(4);
            k.running = q.integer(5);
            at.item.kind = q.text(6);
            at.item.name = q.text(7);
            at.item.unit = q.text(8);
            at.item.valuation = q.text(9);
            at.item.tracking = q.text(10);
            at.item.account = q.text(11);
            k.runningLayer = FifoLayer{0, 0, q.integer(12), k.running, 0, q.integer(13), q.integer(14)};
        }
    }
    if (found.isEmpty())
        return found;
    {
        // The layers past what the issues will take are only summed.
        SqlRows q(keptStatement(db, open), {ids});
        qint64 itemId = 0;
        Kept *k = nullptr;
        QList<FifoLayer> *layers = nullptr;
        qint64 enough = -1;
        while (q.next()) {
            if (q.integer(0) != itemId) {
                itemId = q.integer(0);
                const auto it = found.find(itemId);
                k = &kept[itemId];
                layers = it == found.end() ? nullptr : &it->layers;
                // An item valued by its moves at the date keeps them all.
                const auto w = wanted.constFind(itemId);
                enough = w == wanted.constEnd() || !k->current ? -1 : *w;
            }
            const qint64 qty = q.integer(2);
            const qint64 value = q.integer(3);
            const bool needed = layers && (enough < 0 || k->held < enough);
            k->held += qty;
            k->layered += value;
            if (!needed)
                continue;
            // yyyy-MM-dd as yyyymmdd.
            int yyyymmdd = 0;
            for (const char c : q.bytes(5))
                if (c >= '0' && c <= '9')
                    yyyymmdd = yyyymmdd * 10 + (c - '0');
            layers->append(FifoLayer{q.integer(1), yyyymmdd, qty, value, q.integer(4), q.integer(6), q.integer(7)});
        }
    }

    QList<qint64> dated;
    for (StockPosition &at : found) {
        const Kept &k = kept[at.item.id];
        const bool fifo = at.item.valuation == QLatin1String("fifo");
        if (!fifo)
            at.layers.clear();
        // Goods kept first in, first out whose layers do not hold all their
        // units (taken in by a transfer alone) are valued by their moves.
        if (!k.current || (fifo && k.held != k.qty)) {
            dated.append(at.item.id);
            continue;
        }
        at.placeQty = k.placeQty;
        at.qty = k.qty;
        at.book = fifo ? k.layered : k.running;
        // The running layer values the issue while it holds all the units.
        if (!fifo && k.runningLayer.qty == k.qty)
            at.running = k.runningLayer;
    }
    if (dated.isEmpty())
        return found;

    // Sums of the moves and value changes up to the date, by item.
    static const QString sums =
        QStringLiteral("SELECT 0, m.item_id, COALESCE(SUM(CASE WHEN (? = 0 OR m.warehouse_id = ?) "
                       "AND (? = 0 OR m.lot_id = ?) THEN m.qty_milli END), 0), SUM(m.qty_milli), SUM(m.value_cents) "
                       "FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id "
                       "WHERE m.item_id IN (SELECT value FROM json_each(?)) AND m.move_date <= ? AND %1 "
                       "GROUP BY m.item_id UNION ALL SELECT 1, a.item_id, 0, 0, SUM(a.value_cents) "
                       "FROM stock_adjustments a LEFT JOIN documents d ON d.id = a.document_id "
                       "WHERE a.item_id IN (SELECT value FROM json_each(?)) AND a.adj_date <= ? AND %2 "
                       "GROUP BY a.item_id")
            .arg(stockCounted.arg(QStringLiteral("m")), stockCounted.arg(QStringLiteral("a")));
    const QString list = stockIdList(dated);
    QSqlQuery &q = keptStatement(db, sums).run(
        {warehouseId, warehouseId, lotId, lotId, list, day, documentId, list, day, documentId});
    while (q.next()) {
        StockPosition &at = found[q.value(1).toLongLong()];
        if (q.value(0).toInt() == 0) {
            at.placeQty = q.value(2).toLongLong();
            at.qty = q.value(3).toLongLong();
        }
        at.book += q.value(4).toLongLong();
    }
    q.finish();
    return found;
}

QList<IssuePart> StockService::planIssue(qint64 itemId, qint64 qty, const QDate &date, qint64 warehouseId,
                                         qint64 lotId, QString *error, qint64 documentId, bool *tooLittle) const
{
    const auto fail = [error, tooLittle](const QString &message, bool lacking = false) {
        if (error)
            *error = message;
        if (tooLittle)
            *tooLittle = lacking;
        return QList<IssuePart>();
    };
    const qint64 warehouse = warehouseId <= 1 ? 1 : warehouseId;
    const QHash<qint64, StockPosition> read = positions({itemId}, date, warehouse, lotId, documentId);
    const auto at = read.constFind(itemId);
    if (at == read.constEnd() || !at->item.isGoods())
        return fail(notGoodsRefusal());
    if (qty <= 0)
        return fail(QStringLiteral("Количеството трябва да е положително."));
    const StockItem *it = &at->item;

    QList<IssuePart> parts;
    if (lotId > 0 || it->tracking.isEmpty()) {
        const qint64 available = at->placeQty;
        if (available < qty)
            return fail(shortageRefusal(*it, date, warehouse, available, qty, {}, Outflow::issue, documentId), true);
        parts.append(IssuePart{std::max<qint64>(lotId, 0), qty, Money{}});
    } else {
        // Lots that expire first leave first; lots without an expiry last.
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT m.lot_id, SUM(m.qty_milli) FROM stock_moves m "
                           "JOIN stock_lots l ON l.id = m.lot_id "
                           "LEFT JOIN documents d ON d.id = m.document_id "
                           "WHERE m.item_id = ? AND m.warehouse_id = ? AND m.move_date <= ? AND ") +
                stockCounted.arg(QStringLiteral("m")) +
                // A lot past its expiry is never chosen for the user; one
                // the user names still leaves.
                // Lots that expire alike leave by their first delivery, first
                // in, first out.
                QStringLiteral(" GROUP BY m.lot_id HAVING SUM(m.qty_milli) > 0 AND (MAX(l.expiry_date) IS NULL OR "
                               "MAX(l.expiry_date) = '' OR MAX(l.expiry_date) >= ?) "
                               "ORDER BY (MAX(l.expiry_date) IS NULL OR MAX(l.expiry_date) = ''), MAX(l.expiry_date), "
                               "MIN(CASE WHEN m.qty_milli > 0 THEN m.move_date END), m.lot_id"),
            {itemId, warehouse, isoDate(date), documentId, isoDate(date)});
        qint64 remaining = qty;
        qint64 listed = 0;
        while (q.next()) {
            const qint64 lot = q.value(0).toLongLong();
            const qint64 lotQty = q.value(1).toLongLong();
            listed += lotQty;
            if (remaining > 0) {
                const qint64 take = std::min(remaining, lotQty);
                parts.append(IssuePart{lot, take, Money{}});
                remaining -= take;
            }
        }
        if (remaining > 0) {
            const QString remark = unchosenStock(itemId, date, warehouse, documentId);
            return fail(shortageRefusal(*it, date, warehouse, listed, qty,
                                        remark.isEmpty() ? QString() : QStringLiteral("и още %1").arg(remark),
                                        Outflow::issue, documentId),
                        true);
        }
    }

    if (it->valuation == QLatin1String("specific") && !it->tracking.isEmpty()) {
        for (IssuePart &part : parts) {
            FifoLayer lot{0, 0, onHand(itemId, date, 0, part.lotId, documentId),
                          bookValue(itemId, date, part.lotId, documentId), part.lotId, 0, 0};
            // The lot's running layer values the issue while it holds what
            // the lot held on the day.
            SqlRows q(keptStatement(db, QStringLiteral("SELECT qty_milli, value_cents, base_qty, base_value "
                                                       "FROM stock_layers WHERE item_id = ? AND lot_id = ? "
                                                       "AND receipt_id IS NULL")),
                      {itemId, part.lotId});
            if (q.next() && q.integer(0) == lot.qty && q.integer(1) == lot.value) {
                lot.baseQty = q.integer(2);
                lot.baseValue = q.integer(3);
            }
            part.value = Money{part.qty >= lot.qty ? lot.value : layerTake(lot, part.qty)};
        }
        return parts;
    }
    const QList<IssuePart> valued = valueParts(*at, parts, qty);
    if (const QString after = layerAfterDate(*at, valued, date); !after.isEmpty())
        return fail(after);
    return valued;
}

QString StockService::unchosenStock(qint64 itemId, const QDate &date, qint64 warehouseId, qint64 documentId) const
{
    const qint64 warehouse = warehouseId <= 1 ? 1 : warehouseId;
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN m.lot_id IS NULL THEN m.qty_milli END), 0), "
                       "COALESCE(SUM(CASE WHEN l.expiry_date <> '' AND l.expiry_date < ? THEN m.qty_milli END), 0), "
                       "MAX(i.unit) FROM stock_moves m JOIN stock_items i ON i.id = m.item_id "
                       "LEFT JOIN stock_lots l ON l.id = m.lot_id LEFT JOIN documents d ON d.id = m.document_id "
                       "WHERE m.item_id = ? AND m.warehouse_id = ? AND m.move_date <= ? AND ") +
            stockCounted.arg(QStringLiteral("m")),
        {isoDate(date), itemId, warehouse, isoDate(date), documentId});
    if (!q.next())
        return QString();
    const qint64 noLot = q.value(0).toLongLong();
    const qint64 expired = q.value(1).toLongLong();
    const QString unit = q.value(2).toString();
    QStringList parts;
    if (noLot > 0)
        parts << QStringLiteral("%1 %2 без партида").arg(formatQty(noLot), unit);
    if (expired > 0)
        parts << QStringLiteral("%1 %2 с изтекъл срок на годност").arg(formatQty(expired), unit);
    return parts.join(QStringLiteral(" и "));
}

QList<IssuePart> StockService::valueParts(const StockPosition &at, QList<IssuePart> parts, qint64 qty)
{
    if (at.item.valuation == QLatin1String("fifo")) {
        const QList<IssuePart> drawn = drawLayers(at.layers, parts, qty, at.book, at.qty);
        if (!drawn.isEmpty())
            return drawn;
    }
    FifoLayer held = at.running;
    held.qty = at.qty;
    held.value = at.book;
    if (held.baseQty <= 0)
        held.baseQty = held.baseValue = 0;
    const qint64 value = qty >= at.qty ? at.book : layerTake(held, qty);
    qint64 given = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const qint64 share = i + 1 < parts.size() ? mulDivRound(value, parts[i].qty, qty) : value - given;
        parts[i].value = Money{share};
        given += share;
    }
    return parts;
}

QList<QList<IssuePart>> StockService::planIssues(const QList<std::pair<qint64, qint64>> &lines,
                                                 QHash<qint64, StockPosition> &read, const QDate &date, int *failed,
                                                 qint64 *available, QString *why) const
{
    QList<QList<IssuePart>> plans;
    for (const auto &[itemId, qty] : lines) {
        const auto at = read.find(itemId);
        if (at == read.end() || !at->item.isGoods() || !at->item.tracking.isEmpty() || qty <= 0 ||
            at->placeQty < qty) {
            if (failed)
                *failed = int(plans.size());
            if (available)
                *available = at == read.end() ? 0 : at->placeQty;
            return plans;
        }
        const QList<IssuePart> plan = valueParts(*at, {IssuePart{0, qty, Money{}}}, qty);
        if (const QString after = layerAfterDate(*at, plan, date); !after.isEmpty()) {
            if (failed)
                *failed = int(plans.size());
            if (why)
                *why = after;
            return plans;
        }
        // What the line takes is gone for the lines after it.
        for (const IssuePart &part : plan) {
            at->book -= part.value.cents;
            for (FifoLayer &layer : at->layers)
                if (part.layerId > 0 && layer.moveId == part.layerId) {
                    layer.qty -= part.qty;
                    layer.value -= part.value.cents;
                }
        }
        at->layers.removeIf([](const FifoLayer &l) { return l.qty <= 0; });
        at->placeQty -= qty;
        at->qty -= qty;
        plans.append(plan);
    }
    if (failed)
        *failed = -1;
    return plans;
}

QList<FifoLayer> StockService::fifoLayers(qint64 itemId, const QDate &date, qint64 documentId) const
{
    return positions({itemId}, date, 0, 0, documentId).value(itemId).layers;
}

qint64 StockService::layerTake(const FifoLayer &layer, qint64 take)
{
    // МСС 2.25 and СС 2: goods consumed leave first in, first out or at the
    // weighted average of what is held; each document posts whole cents,
    // and the cents of many issues add up to what their units cost.
    if (take >= layer.qty)
        return layer.value;
    if (layer.baseQty > 0 && layer.qty <= layer.baseQty && layer.baseValue >= 0) {
        const qint64 issuedBefore = layer.baseQty - layer.qty;
        const qint64 v =
            mulDivRound(layer.baseValue, issuedBefore + take, layer.baseQty) - (layer.baseValue - layer.value);
        // Issues valued so from the base leave each within a cent of its
        // share of what the layer holds; one that is not shows issues since
        // the base that were valued otherwise.
        const __int128 off = __int128(v) * layer.qty - __int128(layer.value) * take;
        if (v >= 0 && v <= layer.value && (off < 0 ? -off : off) < __int128(layer.qty))
            return v;
    }
    return mulDivRound(layer.value, take, layer.qty);
}

QList<IssuePart> StockService::drawLayers(const QList<FifoLayer> &layers, const QList<IssuePart> &lots, qint64 qty,
                                          qint64 book, qint64 stock)
{
    // Goods kept by lot leave each lot from that lot's own deliveries,
    // oldest first: a lot is valued by its own layers.
    // Where the lots' own layers no longer hold what the lots held on the
    // day, the item's layers value the issue, as for goods not kept by lot.
    const bool byLot = std::any_of(lots.cbegin(), lots.cend(), [](const IssuePart &p) { return p.lotId > 0; });
    if (byLot) {
        QList<FifoLayer> left = layers;
        QList<IssuePart> parts;
        qint64 total = 0;
        bool whole = true;
        for (const IssuePart &lot : lots) {
            qint64 wanted = lot.qty;
            for (FifoLayer &layer : left) {
                if (wanted == 0)
                    break;
                if (layer.lotId != lot.lotId || layer.qty <= 0)
                    continue;
                const qint64 t = std::min(wanted, layer.qty);
                const qint64 v = layerTake(layer, t);
                parts.append(IssuePart{lot.lotId, t, Money{v}, layer.moveId});
                layer.qty -= t;
                layer.value -= v;
                wanted -= t;
                total += v;
            }
            whole = whole && wanted == 0;
        }
        if (whole && total >= 0 && total <= book)
            return parts;
    }
    QList<IssuePart> takes;
    qint64 remaining = qty;
    qint64 total = 0;
    qint64 held = 0;
    for (const FifoLayer &layer : layers) {
        held += layer.qty;
        if (remaining == 0)
            continue;
        const qint64 t = std::min(remaining, layer.qty);
        const qint64 v = layerTake(layer, t);
        takes.append(IssuePart{0, t, Money{v}, layer.moveId});
        total += v;
        remaining -= t;
    }
    if (remaining > 0 || takes.isEmpty())
        return {};
    if (qty >= stock && held == stock) {
        // The whole stock leaves with the whole book value; a file whose
        // layers and book value parted before they were kept together
        // comes back to nothing here.
        const qint64 last = takes.last().value.cents + book - total;
        if (last >= 0) {
            takes.last().value = Money{last};
            total = book;
        }
    }
    if (total < 0 || total > book)
        return {};

    // Each layer's units leave from the lots the plan chose, in turn.
    QList<IssuePart> parts;
    int lot = 0;
    qint64 lotLeft = lots.isEmpty() ? qty : lots.first().qty;
    for (const IssuePart &take : takes) {
        qint64 left = take.qty;
        qint64 valueLeft = take.value.cents;
        while (left > 0) {
            while (lotLeft == 0 && lot + 1 < lots.size())
                lotLeft = lots[++lot].qty;
            const qint64 piece = lotLeft > 0 ? std::min(left, lotLeft) : left;
            const qint64 value = piece == left ? valueLeft : mulDivRound(take.value.cents, piece, take.qty);
            parts.append(IssuePart{lots.isEmpty() ? 0 : lots[lot].lotId, piece, Money{value}, take.layerId});
            left -= piece;
            valueLeft -= value;
            lotLeft -= std::min(lotLeft, piece);
        }
    }
    return parts;
}

void StockService::writeIssueMoves(qint64 documentId, const QDate &date, qint64 warehouseId,
                                   const QList<std::pair<qint64, QList<IssuePart>>> &plans, const QString &kind,
                                   const QString &note) const
{
    // One statement for all the moves: each run of a statement on a table
    // with triggers (the layers' own) opens a journal of its own.
    BoundRows rows(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                                  "warehouse_id, lot_id, kind, note, layer_id)"),
                   QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QString day = isoDate(date);
    const QString noteText = note.isNull() ? QStringLiteral("") : note;
    for (const auto &[itemId, plan] : plans)
        for (const IssuePart &part : plan) {
            rows.startRow();
            rows.add(itemId);
            if (documentId > 0)
                rows.add(documentId);
            else
                rows.addNull();
            rows.add(day);
            rows.add(-part.qty);
            rows.add(-part.value.cents);
            rows.add(warehouseId);
            if (part.lotId > 0)
                rows.add(part.lotId);
            else
                rows.addNull();
            rows.add(kind);
            rows.add(noteText);
            if (part.layerId > 0)
                rows.add(part.layerId);
            else
                rows.addNull();
        }
    rows.write(db);
}

} // namespace tolmo

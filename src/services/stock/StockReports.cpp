#include "services/stock/Warehousing.h"

#include "data/Database.h"
#include "services/stock/StockService.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

namespace {

// The counted rows of the reports: without a document or of a posted one.
const QString reportCountedMoves = QStringLiteral("(m.document_id IS NULL OR d.status = 'posted')");

} // namespace

QList<WarehouseStock> Warehousing::byWarehouse(const QDate &date) const
{
    const StockService stock(db, user);
    QHash<qint64, StockItem> items;
    for (const StockItem &it : stock.items(QStringLiteral("goods")))
        items.insert(it.id, it);
    QHash<qint64, Warehouse> stores;
    for (const Warehouse &w : warehouses(false))
        stores.insert(w.id, w);
    QHash<QPair<qint64, qint64>, qint64> held;
    QSqlQuery r = db.exec(QStringLiteral("SELECT item_id, warehouse_id, SUM(qty_milli) FROM stock_reservations "
                                         "WHERE released = 0 GROUP BY item_id, warehouse_id"));
    while (r.next())
        held.insert({r.value(0).toLongLong(), r.value(1).toLongLong()}, r.value(2).toLongLong());
    QSqlQuery q = db.exec(QStringLiteral("SELECT m.item_id, m.warehouse_id, SUM(m.qty_milli) FROM stock_moves m "
                                         "LEFT JOIN documents d ON d.id = m.document_id "
                                         "LEFT JOIN stock_items i ON i.id = m.item_id "
                                         "WHERE m.move_date <= ? AND ") +
                              reportCountedMoves +
                              QStringLiteral(" GROUP BY m.item_id, m.warehouse_id HAVING SUM(m.qty_milli) <> 0 "
                                             "ORDER BY m.warehouse_id, i.name"),
                          {isoDate(date)});
    QList<WarehouseStock> list;
    while (q.next()) {
        WarehouseStock row;
        const qint64 itemId = q.value(0).toLongLong();
        const qint64 warehouseId = q.value(1).toLongLong();
        row.item = items.value(itemId, StockItem{});
        if (stores.contains(warehouseId))
            row.warehouse = stores.value(warehouseId);
        else
            row.warehouse = Warehouse{0, QString(), QString(), 0, true};
        row.qty = q.value(2).toLongLong();
        row.reserved = held.value({itemId, warehouseId}, 0);
        list.append(row);
    }
    return list;
}

QList<StockCardLine> Warehousing::card(qint64 itemId, const QDate &from, const QDate &to) const
{
    const StockService stock(db, user);
    const QDate before = from.addDays(-1);
    StockCardLine opening;
    opening.date = before;
    opening.text = QStringLiteral("Наличност в началото");
    opening.kind = QStringLiteral("opening");
    opening.balanceQty = stock.onHand(itemId, before, 0, 0, 0);
    opening.balanceValue = Money{stock.bookValue(itemId, before, 0, 0)};
    QList<StockCardLine> lines{opening};
    QSqlQuery q = db.exec(
        QStringLiteral(
            "SELECT dt, ord, doc, kind, wh, lot, qty, value, ref FROM ("
            "SELECT m.move_date AS dt, m.id AS ord, COALESCE(m.document_id, 0) AS doc, m.kind AS kind, "
            "COALESCE(w.name, '') AS wh, COALESCE(l.lot_no, '') AS lot, m.qty_milli AS qty, m.value_cents AS value, "
            "CASE WHEN d.id IS NULL OR d.number IS NULL THEN '' ELSE d.type_code || ' ' || d.number END AS ref "
            "FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id "
            "LEFT JOIN warehouses w ON w.id = m.warehouse_id LEFT JOIN stock_lots l ON l.id = m.lot_id "
            "WHERE m.item_id = ? AND m.move_date BETWEEN ? AND ? AND (m.document_id IS NULL OR d.status = 'posted') "
            "UNION ALL "
            "SELECT a.adj_date, 1000000000 + a.id, COALESCE(a.document_id, 0), a.kind, '', COALESCE(l.lot_no, ''), 0, "
            "a.value_cents, CASE WHEN d.id IS NULL OR d.number IS NULL THEN '' ELSE d.type_code || ' ' || d.number END "
            "FROM stock_adjustments a LEFT JOIN documents d ON d.id = a.document_id "
            "LEFT JOIN stock_lots l ON l.id = a.lot_id "
            "WHERE a.item_id = ? AND a.adj_date BETWEEN ? AND ? AND (a.document_id IS NULL OR d.status = 'posted')"
            ") ORDER BY dt, ord"),
        {itemId, isoDate(from), isoDate(to), itemId, isoDate(from), isoDate(to)});
    while (q.next()) {
        StockCardLine line;
        line.date = fromIsoDate(q.value(0).toString());
        line.documentId = q.value(2).toLongLong();
        line.kind = q.value(3).toString();
        line.warehouse = q.value(4).toString();
        line.lot = q.value(5).toString();
        line.qty = q.value(6).toLongLong();
        line.value = Money{q.value(7).toLongLong()};
        const QString reference = q.value(8).toString().simplified();
        const QString title = moveTitle(line.kind, line.qty);
        line.text = reference.isEmpty() ? title : reference + QStringLiteral(" · ") + title;
        line.balanceQty = lines.last().balanceQty + line.qty;
        line.balanceValue = Money{lines.last().balanceValue.cents + line.value.cents};
        lines.append(line);
    }
    return lines;
}

QList<StockAlert> Warehousing::alerts(const QDate &date, int days) const
{
    const StockService stock(db, user);
    QList<StockAlert> list;
    for (const StockBalance &b : stock.balances(date)) {
        const std::optional<StockItem> it = stock.item(b.item.id);
        if (!it || !it->active)
            continue;
        if (it->minQty > 0 && b.qty < it->minQty)
            list.append(StockAlert{*it, QStringLiteral("low"), b.qty,
                                   QStringLiteral("минимум %1 %2").arg(StockService::formatQty(it->minQty), it->unit)});
        if (it->maxQty > 0 && b.qty > it->maxQty)
            list.append(StockAlert{*it, QStringLiteral("high"), b.qty,
                                   QStringLiteral("максимум %1 %2").arg(StockService::formatQty(it->maxQty), it->unit)});
        if (it->tracking.isEmpty())
            continue;
        for (const StockLot &lot : lots(it->id, date, 0, true)) {
            if (!lot.expiry.isValid() || lot.qty < 1)
                continue;
            const qint64 left = date.daysTo(lot.expiry);
            QString kind;
            if (left < 0)
                kind = QStringLiteral("expired");
            else if (left <= days)
                kind = QStringLiteral("expiring");
            else
                continue;
            list.append(StockAlert{*it, kind, lot.qty,
                                   QStringLiteral("партида %1, срок %2")
                                       .arg(lot.lotNo, lot.expiry.toString(QStringLiteral("dd.MM.yyyy")))});
        }
    }
    return list;
}

QList<SlowMover> Warehousing::slowMoving(const QDate &date, int days) const
{
    const StockService stock(db, user);
    QList<SlowMover> list;
    for (const StockBalance &b : stock.balances(date)) {
        if (b.qty <= 0)
            continue;
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT (SELECT MAX(m.move_date) FROM stock_moves m LEFT JOIN documents d ON d.id = "
                           "m.document_id WHERE m.item_id = ? AND m.qty_milli < 0 AND m.move_date <= ? AND "
                           "substr(m.kind, 1, 8) <> 'transfer' AND %1), "
                           "(SELECT MIN(m.move_date) FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id "
                           "WHERE m.item_id = ? AND m.qty_milli > 0 AND %1)")
                .arg(reportCountedMoves),
            {b.item.id, isoDate(date), b.item.id});
        q.next();
        const QDate lastIssue = fromIsoDate(q.value(0).toString());
        const QDate firstReceipt = fromIsoDate(q.value(1).toString());
        const QDate since = lastIssue.isValid() ? lastIssue : firstReceipt;
        const int idle = since.isValid() ? int(since.daysTo(date)) : 0;
        if (idle >= days)
            list.append(SlowMover{b.item, b.qty, b.value, lastIssue, idle});
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const SlowMover &a, const SlowMover &b) { return a.idleDays > b.idleDays; });
    return list;
}

QList<ItemTurnover> Warehousing::turnover(const QDate &from, const QDate &to) const
{
    const StockService stock(db, user);
    const QDate before = from.addDays(-1);
    // The openings come from one pass over the stock, the range from one
    // grouped query, so a large catalogue costs a few statements in all.
    QHash<qint64, StockBalance> openings;
    for (const StockBalance &b : stock.balances(before))
        openings.insert(b.item.id, b);
    struct Flow {
        qint64 inQty = 0;
        qint64 outQty = 0;
        qint64 inValue = 0;
        qint64 outValue = 0;
    };
    QHash<qint64, Flow> flows;
    QSqlQuery q = db.exec(QStringLiteral("SELECT m.item_id, SUM(CASE WHEN m.qty_milli > 0 THEN m.qty_milli ELSE 0 END), "
                                         "SUM(CASE WHEN m.qty_milli < 0 THEN -m.qty_milli ELSE 0 END), "
                                         "SUM(CASE WHEN m.qty_milli > 0 THEN m.value_cents ELSE 0 END), "
                                         "SUM(CASE WHEN m.qty_milli < 0 THEN -m.value_cents ELSE 0 END) "
                                         "FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id "
                                         "WHERE m.move_date BETWEEN ? AND ? AND substr(m.kind, 1, 8) <> 'transfer' AND ") +
                              reportCountedMoves + QStringLiteral(" GROUP BY m.item_id"),
                          {isoDate(from), isoDate(to)});
    while (q.next())
        flows.insert(q.value(0).toLongLong(), Flow{q.value(1).toLongLong(), q.value(2).toLongLong(),
                                                   q.value(3).toLongLong(), q.value(4).toLongLong()});
    QList<ItemTurnover> list;
    for (const StockBalance &closing : stock.balances(to)) {
        const StockBalance opening = openings.value(closing.item.id);
        const Flow flow = flows.value(closing.item.id);
        ItemTurnover row;
        row.item = closing.item;
        row.openingQty = opening.qty;
        row.openingValue = opening.value;
        row.inQty = flow.inQty;
        row.outQty = flow.outQty;
        qint64 inValue = flow.inValue;
        qint64 outValue = flow.outValue;
        const qint64 difference = closing.value.cents - opening.value.cents - inValue + outValue;
        if (difference >= 0)
            inValue += difference;
        else
            outValue -= difference;
        row.inValue = Money{inValue};
        row.outValue = Money{outValue};
        if (row.openingQty != 0 || row.inQty != 0 || row.outQty != 0 || opening.value.cents != 0 || inValue != 0 ||
            outValue != 0)
            list.append(row);
    }
    return list;
}

} // namespace tolmo

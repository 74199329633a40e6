#include "services/stock/StockService.h"

#include "data/Database.h"

#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

namespace {

// The twenty columns of an item, in the order of readItem.
const QString itemColumns = QStringLiteral(
    "id, code, name, unit, account_code, active, kind, COALESCE(sale_price_micros, 0), "
    "COALESCE(purchase_price_micros, 0), vat_rate_micros, COALESCE(vat_deal, ''), COALESCE(income_account, ''), "
    "COALESCE(expense_account, ''), description, group_name, barcode, min_qty_milli, max_qty_milli, valuation, "
    "tracking");

StockItem readItem(const QSqlQuery &q)
{
    StockItem it;
    it.id = q.value(0).toLongLong();
    it.code = q.value(1).toString();
    it.name = q.value(2).toString();
    it.unit = q.value(3).toString();
    it.account = q.value(4).toString();
    it.active = q.value(5).toLongLong() != 0;
    it.kind = q.value(6).toString();
    it.salePrice = Decimal{q.value(7).toLongLong()};
    it.purchasePrice = Decimal{q.value(8).toLongLong()};
    it.vatRate = Decimal{q.value(9).toLongLong()};
    it.vatDeal = q.value(10).toString();
    it.incomeAccount = q.value(11).toString();
    it.expenseAccount = q.value(12).toString();
    it.description = q.value(13).toString();
    it.group = q.value(14).toString();
    it.barcode = q.value(15).toString();
    it.minQty = q.value(16).toLongLong();
    it.maxQty = q.value(17).toLongLong();
    it.valuation = q.value(18).toString();
    it.tracking = q.value(19).toString();
    return it;
}

// A move or adjustment counts when it has no document, belongs to the
// document being posted, or to a posted document. `d` is its document,
// joined on the left; the one value bound is the document being posted.
const QString counted = QStringLiteral("(%1.document_id IS NULL OR %1.document_id = ? OR d.status = 'posted')");

QString shortage(const StockItem &item, const QDate &date, qint64 available)
{
    return QStringLiteral("Наличност на %1 към %2: %3 %4.")
        .arg(item.name, date.toString(QStringLiteral("dd.MM.yyyy")),
             StockService::formatQty(std::max<qint64>(available, 0)), item.unit);
}

} // namespace

StockService::StockService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString StockService::formatQty(qint64 thousandths)
{
    if (thousandths % 1000 == 0)
        return QString::number(thousandths / 1000);
    // Integer arithmetic keeps every digit of large quantities exact.
    const bool negative = thousandths < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(thousandths) : quint64(thousandths);
    QString fraction = QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1000) + QLatin1Char(',') +
           fraction;
}

std::optional<qint64> StockService::parseQty(const QString &text)
{
    const std::optional<Decimal> d = Decimal::parse(text.trimmed());
    if (!d || d->value % 1000 != 0)
        return std::nullopt;
    return d->value / 1000;
}

QList<StockItem> StockService::items(const QString &kind) const
{
    QList<StockItem> list;
    // A null kind binds as NULL; it counts as empty.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT %1 FROM stock_items WHERE COALESCE(?, '') = '' OR kind = ? ORDER BY name").arg(itemColumns),
        {kind, kind});
    while (q.next())
        list.append(readItem(q));
    return list;
}

std::optional<StockItem> StockService::item(qint64 id) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM stock_items WHERE id = ?").arg(itemColumns), {id});
    if (!q.next())
        return std::nullopt;
    return readItem(q);
}

bool StockService::saleIssues() const
{
    return settingText(db, QStringLiteral("stock.sale_issue")) != QLatin1String("0");
}

qint64 StockService::onHand(qint64 itemId, const QDate &date, qint64 warehouseId, qint64 lotId, qint64 documentId) const
{
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(m.qty_milli), 0) FROM stock_moves m "
                               "LEFT JOIN documents d ON d.id = m.document_id "
                               "WHERE m.item_id = ? AND m.move_date <= ? AND (? = 0 OR m.warehouse_id = ?) "
                               "AND (? = 0 OR m.lot_id = ?) AND ") +
                    counted.arg(QStringLiteral("m")),
                {itemId, isoDate(date), warehouseId, warehouseId, lotId, lotId, documentId})
        .toLongLong();
}

qint64 StockService::bookValue(qint64 itemId, const QDate &date, qint64 lotId, qint64 documentId) const
{
    const qint64 moves =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(m.value_cents), 0) FROM stock_moves m "
                                 "LEFT JOIN documents d ON d.id = m.document_id "
                                 "WHERE m.item_id = ? AND m.move_date <= ? AND (? = 0 OR m.lot_id = ?) AND ") +
                      counted.arg(QStringLiteral("m")),
                  {itemId, isoDate(date), lotId, lotId, documentId})
            .toLongLong();
    const qint64 adjustments =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(a.value_cents), 0) FROM stock_adjustments a "
                                 "LEFT JOIN documents d ON d.id = a.document_id "
                                 "WHERE a.item_id = ? AND a.adj_date <= ? AND (? = 0 OR a.lot_id = ?) AND ") +
                      counted.arg(QStringLiteral("a")),
                  {itemId, isoDate(date), lotId, lotId, documentId})
            .toLongLong();
    return moves + adjustments;
}

QList<IssuePart> StockService::planIssue(qint64 itemId, qint64 qty, const QDate &date, qint64 warehouseId,
                                         qint64 lotId, QString *error, qint64 documentId) const
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QList<IssuePart>();
    };
    const std::optional<StockItem> it = item(itemId);
    if (!it || it->kind == QLatin1String("service"))
        return fail(QStringLiteral("Изберете стока."));
    if (qty <= 0)
        return fail(QStringLiteral("Количеството трябва да е положително."));
    const qint64 warehouse = warehouseId <= 1 ? 1 : warehouseId;

    QList<IssuePart> parts;
    if (lotId > 0 || it->tracking.isEmpty()) {
        const qint64 available = onHand(itemId, date, warehouse, lotId, documentId);
        if (available < qty)
            return fail(shortage(*it, date, available));
        parts.append(IssuePart{std::max<qint64>(lotId, 0), qty, Money{}});
    } else {
        // Lots that expire first leave first; lots without an expiry last.
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT m.lot_id, SUM(m.qty_milli) FROM stock_moves m "
                           "JOIN stock_lots l ON l.id = m.lot_id "
                           "LEFT JOIN documents d ON d.id = m.document_id "
                           "WHERE m.item_id = ? AND m.warehouse_id = ? AND m.move_date <= ? AND ") +
                counted.arg(QStringLiteral("m")) +
                QStringLiteral(" GROUP BY m.lot_id HAVING SUM(m.qty_milli) > 0 "
                               "ORDER BY (MAX(l.expiry_date) IS NULL OR MAX(l.expiry_date) = ''), MAX(l.expiry_date), m.lot_id"),
            {itemId, warehouse, isoDate(date), documentId});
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
        if (remaining > 0)
            return fail(shortage(*it, date, listed));
    }

    if (it->valuation == QLatin1String("specific") && !it->tracking.isEmpty()) {
        for (IssuePart &part : parts) {
            const qint64 lotBook = bookValue(itemId, date, part.lotId, documentId);
            const qint64 lotQty = onHand(itemId, date, 0, part.lotId, documentId);
            part.value = Money{part.qty >= lotQty ? lotBook : mulDivRound(lotBook, part.qty, lotQty)};
        }
        return parts;
    }

    const qint64 stock = onHand(itemId, date, 0, 0, documentId);
    const qint64 book = bookValue(itemId, date, 0, documentId);
    qint64 value = 0;
    if (qty >= stock)
        value = book;
    else if (it->valuation == QLatin1String("fifo"))
        value = fifoValue(itemId, qty, date, documentId, book, stock);
    else
        value = mulDivRound(book, qty, stock);

    qint64 given = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const qint64 share = i + 1 < parts.size() ? mulDivRound(value, parts[i].qty, qty) : value - given;
        parts[i].value = Money{share};
        given += share;
    }
    return parts;
}

qint64 StockService::fifoValue(qint64 itemId, qint64 qty, const QDate &date, qint64 documentId, qint64 book,
                               qint64 onHandQty) const
{
    const qint64 average = mulDivRound(book, qty, onHandQty);
    // A receipt that was reversed and its storno copy cancel each other; left
    // in, the copy would consume the oldest layer as if it had been sold and
    // the issue would be costed at the reversed receipt's price. Both leave
    // the layers once the reversal counts at the date. A reversed sale and
    // its copy leave them the same way, as if the sale had not happened.
    const QString reversalCounts =
        QStringLiteral("(r.status = 'posted' OR r.id = ?) AND r.doc_date <= ?");
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT m.qty_milli, m.value_cents + COALESCE((SELECT SUM(a.value_cents) FROM stock_adjustments a "
                       "WHERE a.move_id = m.id AND a.kind = 'landed'), 0) "
                       "FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id "
                       "WHERE m.item_id = ? AND m.move_date <= ? AND substr(m.kind, 1, 8) <> 'transfer' AND ") +
            counted.arg(QStringLiteral("m")) +
            QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = m.document_id AND %1) "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.id = m.document_id "
                           "AND r.storno_of IS NOT NULL AND %1) "
                           "ORDER BY m.move_date, m.id")
                .arg(reversalCounts),
        {itemId, isoDate(date), documentId, documentId, isoDate(date), documentId, isoDate(date)});

    struct Layer {
        qint64 qty;
        qint64 value;
    };
    QList<Layer> layers;
    qint64 issued = 0;
    while (q.next()) {
        const qint64 moveQty = q.value(0).toLongLong();
        if (moveQty > 0)
            layers.append(Layer{moveQty, q.value(1).toLongLong()});
        else
            issued -= moveQty;
    }
    if (layers.isEmpty())
        return average;

    qint64 remaining = qty;
    qint64 total = 0;
    for (Layer &layer : layers) {
        if (issued > 0) {
            const qint64 m = std::min(issued, layer.qty);
            layer.value -= mulDivRound(layer.value, m, layer.qty);
            layer.qty -= m;
            issued -= m;
        }
        if (layer.qty > 0 && remaining > 0) {
            const qint64 t = std::min(remaining, layer.qty);
            total += layer.qty <= remaining ? layer.value : mulDivRound(layer.value, remaining, layer.qty);
            remaining -= t;
        }
    }
    if (remaining > 0 || total > book || total < 0)
        return average;
    return total;
}

} // namespace tolmo

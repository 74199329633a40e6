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

QList<qint64> StockService::splitByWeights(qint64 amount, const QList<qint64> &weights)
{
    QList<qint64> shares(weights.size(), 0);
    qint64 total = 0;
    for (const qint64 w : weights)
        total += std::max<qint64>(w, 0);
    if (total <= 0)
        return shares;
    QList<int> order;
    QList<qint64> remainders(weights.size(), 0);
    qint64 given = 0;
    for (int i = 0; i < weights.size(); ++i) {
        if (weights[i] <= 0)
            continue;
        const __int128 product = static_cast<__int128>(amount) * weights[i];
        shares[i] = static_cast<qint64>(product / total);
        remainders[i] = static_cast<qint64>(product % total);
        given += shares[i];
        order.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return remainders[a] > remainders[b]; });
    for (int k = 0; given < amount && k < order.size(); ++k, ++given)
        ++shares[order[k]];
    return shares;
}

QList<qint64> StockService::levelDown(const QList<std::pair<qint64, qint64>> &parts, qint64 amount)
{
    QList<qint64> lost(parts.size(), 0);
    qint64 worth = 0;
    QList<int> dearest;
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i].first > 0 && parts[i].second > 0) {
            worth += parts[i].second;
            dearest.append(i);
        }
    if (amount <= 0 || amount > worth || dearest.isEmpty())
        return lost;
    // By unit cost, the dearest first: a / b against c / d as a·d and c·b.
    const auto unitAbove = [&](int a, int b) {
        return static_cast<__int128>(parts[a].second) * parts[b].first >
               static_cast<__int128>(parts[b].second) * parts[a].first;
    };
    std::stable_sort(dearest.begin(), dearest.end(), unitAbove);
    // The first k parts come down to a level above the next part's unit
    // cost: lowering them to that cost alone would not take the amount.
    qint64 value = 0;
    qint64 qty = 0;
    int k = 0;
    for (; k < dearest.size(); ++k) {
        value += parts[dearest[k]].second;
        qty += parts[dearest[k]].first;
        if (k + 1 == dearest.size())
            break;
        const auto &next = parts[dearest[k + 1]];
        // value - amount ≥ qty × next's unit cost: the level lies at or
        // above it.
        if (static_cast<__int128>(value - amount) * next.first >= static_cast<__int128>(qty) * next.second)
            break;
    }
    // Each of them keeps its units at the level, (value - amount) / qty.
    qint64 given = 0;
    for (int j = 0; j <= k; ++j) {
        const int i = dearest[j];
        lost[i] = parts[i].second - mulDivRound(parts[i].first, value - amount, qty);
        given += lost[i];
    }
    // The cents rounding leaves go to the dearest part.
    lost[dearest.first()] += amount - given;
    return lost;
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
    // Every issue plans with the item, so its statement stays prepared.
    static const QString sql = QStringLiteral("SELECT %1 FROM stock_items WHERE id = ?").arg(itemColumns);
    QSqlQuery &q = keptStatement(db, sql).run({id});
    std::optional<StockItem> found;
    if (q.next())
        found = readItem(q);
    q.finish();
    return found;
}

bool StockService::saleIssues() const
{
    return settingText(db, QStringLiteral("stock.sale_issue")) != QLatin1String("0");
}

qint64 StockService::onHand(qint64 itemId, const QDate &date, qint64 warehouseId, qint64 lotId, qint64 documentId) const
{
    static const QString sql = QStringLiteral("SELECT COALESCE(SUM(m.qty_milli), 0) FROM stock_moves m "
                                              "LEFT JOIN documents d ON d.id = m.document_id "
                                              "WHERE m.item_id = ? AND m.move_date <= ? AND (? = 0 OR m.warehouse_id = ?) "
                                              "AND (? = 0 OR m.lot_id = ?) AND ") +
                               counted.arg(QStringLiteral("m"));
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
            .arg(counted.arg(QStringLiteral("m")), counted.arg(QStringLiteral("a")));
    const QString day = isoDate(date);
    return keptScalar(db, sql, {itemId, day, lotId, lotId, documentId, itemId, day, lotId, lotId, documentId})
        .toLongLong();
}

// What an issue plans with: the item's own facts, what the place
// (warehouse and lot) holds, the item's quantity and book value over every
// warehouse, and under first-in first-out its receipt layers.
struct StockPosition {
    StockItem item; // kind, name, unit, valuation and tracking only
    qint64 placeQty = 0;
    qint64 qty = 0;
    qint64 book = 0;
    QList<FifoLayer> layers; // first-in first-out only
};

namespace {

QString stockIdList(const QList<qint64> &ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts << QString::number(id);
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

QHash<qint64, StockPosition> StockService::positions(const QList<qint64> &itemIds, const QDate &date,
                                                      qint64 warehouseId, qint64 lotId, qint64 documentId) const
{
    StockLayers(db).settle();
    QHash<qint64, StockPosition> found;
    found.reserve(itemIds.size());
    const QString day = isoDate(date);
    const QString ids = stockIdList(itemIds);
    // One statement reads what the items keep: their facts, whether they
    // moved or changed in value after the date, what the places hold, the
    // value of their running layers and their open receipt layers. An item
    // neither moved nor changed in value after the date holds on it what
    // it keeps; goods kept first in, first out with a change of value that
    // names no receipt, or issues of an older file that name no layer, have
    // a book value apart from their layers', and are valued by their moves.
    static const QString sql = QStringLiteral(
        "SELECT 0, i.id, 0, 0, 0, 0, i.kind, i.name, i.unit, i.valuation, i.tracking, "
        "NOT EXISTS (SELECT 1 FROM stock_moves m WHERE m.item_id = i.id AND m.move_date > ?) AND NOT EXISTS "
        "(SELECT 1 FROM stock_adjustments a WHERE a.item_id = i.id AND a.pending = 0 AND (a.adj_date > ? OR "
        "(i.valuation = 'fifo' AND a.move_id IS NULL))) AND NOT EXISTS (SELECT 1 FROM stock_unnamed_items u "
        "WHERE u.item_id = i.id) FROM stock_items i WHERE i.id IN (SELECT value FROM json_each(?)) "
        "UNION ALL SELECT 1, item_id, COALESCE(SUM(CASE WHEN (? = 0 OR warehouse_id = ?) AND (? = 0 OR lot_id = ?) "
        "THEN qty_milli END), 0), SUM(qty_milli), 0, 0, '', '', '', '', '', 0 FROM stock_places "
        "WHERE item_id IN (SELECT value FROM json_each(?)) GROUP BY item_id "
        "UNION ALL SELECT 2, item_id, COALESCE(receipt_id, 0), qty_milli, value_cents, COALESCE(lot_id, 0), "
        "COALESCE(received_on, ''), '', '', '', '', 0 FROM stock_layers INDEXED BY stock_layers_open "
        "WHERE item_id IN (SELECT value FROM json_each(?)) AND qty_milli > 0 AND receipt_id IS NOT NULL "
        "UNION ALL SELECT 3, item_id, 0, 0, SUM(value_cents), 0, '', '', '', '', '', 0 FROM stock_layers "
        "WHERE item_id IN (SELECT value FROM json_each(?)) AND receipt_id IS NULL GROUP BY item_id");
    struct Kept {
        bool current = false;
        qint64 placeQty = 0;
        qint64 qty = 0;
        qint64 running = 0;
    };
    QHash<qint64, Kept> kept;
    kept.reserve(itemIds.size());
    {
        SqlRows q(db, sql, {day, day, ids, warehouseId, warehouseId, lotId, lotId, ids, ids, ids});
        while (q.next()) {
            const qint64 itemId = q.integer(1);
            switch (q.integer(0)) {
            case 0: {
                StockPosition &at = found[itemId];
                at.item.id = itemId;
                at.item.kind = q.text(6);
                at.item.name = q.text(7);
                at.item.unit = q.text(8);
                at.item.valuation = q.text(9);
                at.item.tracking = q.text(10);
                kept[itemId].current = q.integer(11) != 0;
                break;
            }
            case 1:
                kept[itemId].placeQty = q.integer(2);
                kept[itemId].qty = q.integer(3);
                break;
            case 2: {
                // yyyy-MM-dd as yyyymmdd, to order the layers by.
                int yyyymmdd = 0;
                for (const char c : q.bytes(6))
                    if (c >= '0' && c <= '9')
                        yyyymmdd = yyyymmdd * 10 + (c - '0');
                found[itemId].layers.append(FifoLayer{q.integer(2), yyyymmdd, q.integer(3), q.integer(4), q.integer(5)});
                break;
            }
            default:
                kept[itemId].running = q.integer(4);
                break;
            }
        }
    }
    // Rows of layers may name an item the catalogue lacks.
    for (auto it = found.begin(); it != found.end();)
        it = it->item.id == 0 ? found.erase(it) : std::next(it);
    if (found.isEmpty())
        return found;

    const int upTo = date.year() * 10000 + date.month() * 100 + date.day();
    QList<qint64> dated;
    for (StockPosition &at : found) {
        const Kept &k = kept[at.item.id];
        const bool fifo = at.item.valuation == QLatin1String("fifo");
        if (fifo) {
            // An issue drawn on a layer has left it whatever its date: the
            // layers received by the date come first, then any received
            // later, each group oldest first.
            std::sort(at.layers.begin(), at.layers.end(), [upTo](const FifoLayer &a, const FifoLayer &b) {
                const bool aLater = a.day > upTo;
                const bool bLater = b.day > upTo;
                if (aLater != bLater)
                    return !aLater;
                return a.day != b.day ? a.day < b.day : a.moveId < b.moveId;
            });
        } else {
            at.layers.clear();
        }
        qint64 held = 0;
        qint64 layered = 0;
        for (const FifoLayer &layer : std::as_const(at.layers)) {
            held += layer.qty;
            layered += layer.value;
        }
        // Goods kept first in, first out whose layers do not hold all their
        // units (taken in by a transfer alone) are valued by their moves.
        if (!k.current || (fifo && held != k.qty)) {
            dated.append(at.item.id);
            continue;
        }
        at.placeQty = k.placeQty;
        at.qty = k.qty;
        at.book = fifo ? layered : k.running;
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
            .arg(counted.arg(QStringLiteral("m")), counted.arg(QStringLiteral("a")));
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
    if (at == read.constEnd() || at->item.kind == QLatin1String("service"))
        return fail(QStringLiteral("Изберете стока."));
    if (qty <= 0)
        return fail(QStringLiteral("Количеството трябва да е положително."));
    const StockItem *it = &at->item;

    QList<IssuePart> parts;
    if (lotId > 0 || it->tracking.isEmpty()) {
        const qint64 available = at->placeQty;
        if (available < qty)
            return fail(shortage(*it, date, available), true);
        parts.append(IssuePart{std::max<qint64>(lotId, 0), qty, Money{}});
    } else {
        // Lots that expire first leave first; lots without an expiry last.
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT m.lot_id, SUM(m.qty_milli) FROM stock_moves m "
                           "JOIN stock_lots l ON l.id = m.lot_id "
                           "LEFT JOIN documents d ON d.id = m.document_id "
                           "WHERE m.item_id = ? AND m.warehouse_id = ? AND m.move_date <= ? AND ") +
                counted.arg(QStringLiteral("m")) +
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
            return fail(remark.isEmpty() ? shortage(*it, date, listed)
                                         : shortage(*it, date, listed).chopped(1) + QStringLiteral(" (и още ") +
                                               remark + QStringLiteral(")."),
                        true);
        }
    }

    if (it->valuation == QLatin1String("specific") && !it->tracking.isEmpty()) {
        for (IssuePart &part : parts) {
            const qint64 lotBook = bookValue(itemId, date, part.lotId, documentId);
            const qint64 lotQty = onHand(itemId, date, 0, part.lotId, documentId);
            part.value = Money{part.qty >= lotQty ? lotBook : mulDivRound(lotBook, part.qty, lotQty)};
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
            counted.arg(QStringLiteral("m")),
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
    const qint64 value = qty >= at.qty ? at.book : mulDivRound(at.book, qty, at.qty);
    qint64 given = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const qint64 share = i + 1 < parts.size() ? mulDivRound(value, parts[i].qty, qty) : value - given;
        parts[i].value = Money{share};
        given += share;
    }
    return parts;
}

namespace {

// A later move that took the goods as they stood, and still stands: one of
// no document, or of a posted document that is neither a storno nor
// reversed by one.
const QString standingMove = QStringLiteral(
    "(t.document_id IS NULL OR (d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r "
    "WHERE r.storno_of = d.id AND r.status = 'posted')))");

// The later issue a refusal names: its document, or the issue itself
// where it has none.
QString laterIssue(const Database &db, qint64 documentId)
{
    if (documentId > 0) {
        if (const std::optional<Document> doc = DocumentRepository(db).load(documentId))
            return doc->reference();
    }
    return QStringLiteral("изписването");
}

// A stored day as the user reads it.
QString shownDay(const QVariant &stored)
{
    return fromIsoDate(stored.toString()).toString(QStringLiteral("dd.MM.yyyy"));
}

// Whether the move %1 is of a storno dated the day of the document it
// reverses: the goods come and go within that day.
const QString sameDayStorno = QStringLiteral(
    "EXISTS (SELECT 1 FROM documents sd JOIN documents o ON o.id = sd.storno_of WHERE sd.id = %1.document_id "
    "AND sd.doc_date = o.doc_date)");

} // namespace

QString StockService::layerAfterDate(const StockPosition &at, const QList<IssuePart> &plan, const QDate &date) const
{
    if (at.item.valuation != QLatin1String("fifo"))
        return QString();
    // An issue takes the goods of its day: the price of a delivery that
    // came later is not yet a cost on that day (IAS 2.25), and the goods
    // held at the end of the day would be left without their value.
    const int upTo = date.year() * 10000 + date.month() * 100 + date.day();
    int latest = 0;
    for (const IssuePart &part : plan)
        for (const FifoLayer &layer : at.layers)
            if (part.layerId > 0 && layer.moveId == part.layerId && layer.day > upTo)
                latest = std::max(latest, layer.day);
    if (latest == 0)
        return QString();
    const QDate received(latest / 10000, latest / 100 % 100, latest % 100);
    // The first later issue that drew on the layers of the day, and not
    // given back since.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date FROM stock_moves t "
                       "LEFT JOIN documents d ON d.id = t.document_id WHERE t.item_id = ? AND t.qty_milli < 0 "
                       "AND t.move_date > ? AND t.layer_id IN (SELECT l.id FROM stock_moves l WHERE l.item_id = ? "
                       "AND l.qty_milli > 0 AND l.layer_id IS NULL AND l.move_date <= ?) AND ") +
            standingMove + QStringLiteral(" ORDER BY t.move_date, t.id LIMIT 1"),
        {at.item.id, isoDate(date), at.item.id, isoDate(date)});
    // The later issue by its document, or those of an older file, which
    // name no layer, as later issues.
    QString taken = QStringLiteral("по-късно");
    QString first = QStringLiteral("по-късните изписвания");
    if (q.next()) {
        first = laterIssue(db, q.value(0).toLongLong());
        taken = QStringLiteral("с %1 от %2").arg(first, shownDay(q.value(1)));
    }
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    const QString receivedDay = received.toString(QStringLiteral("dd.MM.yyyy"));
    return QStringLiteral("„%1“ се води по FIFO, а наличното към %2 е изписано %3: движение от %2 би взело цената "
                          "на доставката от %4. Сторнирайте първо %5 или датирайте движението не по-рано от %4.")
        .arg(at.item.name, day, taken, receivedDay, first);
}

QList<QList<IssuePart>> StockService::planIssues(const QList<std::pair<qint64, qint64>> &lines, const QDate &date,
                                                 qint64 warehouseId, qint64 documentId, int *failed,
                                                 qint64 *available, QString *why) const
{
    const qint64 warehouse = warehouseId <= 1 ? 1 : warehouseId;
    QList<qint64> ids;
    for (const auto &[itemId, qty] : lines)
        if (!ids.contains(itemId))
            ids.append(itemId);
    QHash<qint64, StockPosition> read = positions(ids, date, warehouse, 0, documentId);
    QList<QList<IssuePart>> plans;
    for (const auto &[itemId, qty] : lines) {
        const auto at = read.find(itemId);
        if (at == read.end() || at->item.kind == QLatin1String("service") || !at->item.tracking.isEmpty() || qty <= 0 ||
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
                const qint64 v = t == layer.qty ? layer.value : mulDivRound(layer.value, t, layer.qty);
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
        const qint64 v = t == layer.qty ? layer.value : mulDivRound(layer.value, t, layer.qty);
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

ReceiptShare StockService::shareOfReceipt(qint64 moveId, qint64 value) const
{
    ValueChange change;
    change.moveId = moveId;
    change.value = value;
    return shareOfChange(change);
}

ReceiptShare StockService::shareOfChange(const ValueChange &change) const
{
    ReceiptShare share;
    share.kept = change.value;
    if (change.value == 0)
        return share;
    qint64 itemId = change.itemId;
    QString date = change.from.isValid() ? isoDate(change.from) : QString();
    qint64 received = 0;
    qint64 lot = change.lotId;
    if (change.moveId > 0) {
        QSqlQuery r = db.exec(
            QStringLiteral("SELECT item_id, move_date, qty_milli, COALESCE(lot_id, 0) FROM stock_moves WHERE id = ?"),
            {change.moveId});
        if (!r.next())
            return share;
        itemId = r.value(0).toLongLong();
        date = r.value(1).toString();
        received = r.value(2).toLongLong();
        lot = r.value(3).toLongLong();
        if (received <= 0)
            return share;
    }
    QSqlQuery facts = db.exec(QStringLiteral("SELECT valuation, tracking, account_code FROM stock_items WHERE id = ?"),
                              {itemId});
    if (!facts.next() || date.isEmpty())
        return share;
    const bool fifo = facts.value(0).toString() == QLatin1String("fifo") && change.moveId > 0;
    // Goods valued by their lot are an average of that lot alone.
    if (facts.value(0).toString() != QLatin1String("specific") || facts.value(1).toString().isEmpty())
        lot = 0;
    const QString stockAccount = facts.value(2).toString();
    facts.finish();
    const QString fromDay = change.from.isValid() ? isoDate(change.from) : QString();
    // The first entry that took the item off its stock account for a
    // document: when the issue was booked. Not read when every issue counts.
    const auto booked = [&](const QString &document) {
        return change.afterEntry > 0
                   ? QStringLiteral("(SELECT MIN(e.id) FROM entries e WHERE e.document_id = %1 AND e.item_id = t.item_id "
                                    "AND e.credit_code = (SELECT account_code FROM stock_items WHERE id = t.item_id))")
                         .arg(document)
                   : QStringLiteral("0");
    };
    const auto bookedAfter = [&](qint64 entry) { return change.afterEntry == 0 || entry > change.afterEntry; };

    // Issue documents with what each took; an issue and its reversal
    // cancel out.
    QList<std::pair<qint64, qint64>> takes;
    if (fifo) {
        // The units the layer still holds take their part of the change,
        // and so does each document that still holds units of it: an issue,
        // net of its storno and of the customer's returns against it. The
        // delivery's own storno and the supplier's notes against its
        // purchase send goods back where they came from: those units are no
        // longer the company's, and take none. The layer's goods leave at
        // one price, whatever the day.
        StockLayers(db).settle();
        const qint64 held =
            db.scalar(QStringLiteral("SELECT COALESCE(MAX(qty_milli), 0) FROM stock_layers WHERE receipt_id = ?"),
                      {change.moveId})
                .toLongLong();
        const qint64 purchase =
            db.scalar(QStringLiteral("SELECT COALESCE(document_id, 0) FROM stock_moves WHERE id = ?"), {change.moveId})
                .toLongLong();
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT issuer, -SUM(qty), MIN(id), %1 FROM (SELECT CASE WHEN o.type_code = 'КИ' "
                           "AND o.related_doc_id IS NOT NULL THEN o.related_doc_id ELSE COALESCE(o.id, -t.id) END "
                           "AS issuer, t.qty_milli AS qty, t.id, t.item_id FROM stock_moves t "
                           "LEFT JOIN documents d ON d.id = t.document_id "
                           "LEFT JOIN documents o ON o.id = COALESCE(d.storno_of, d.id) "
                           "WHERE t.layer_id = ? AND t.item_id = ? AND substr(t.kind, 1, 8) <> 'transfer' "
                           "AND COALESCE(o.id, 0) <> ? AND NOT (o.type_code IN ('КИП', 'ДИП') "
                           "AND COALESCE(o.related_doc_id, 0) = ?)) t GROUP BY issuer HAVING SUM(qty) < 0 ORDER BY 3")
                .arg(booked(QStringLiteral("t.issuer"))),
            {change.moveId, itemId, purchase, purchase});
        struct Draw {
            qint64 document;
            qint64 qty;
        };
        QList<Draw> draws;
        qint64 base = held;
        while (q.next()) {
            if (!bookedAfter(q.value(3).toLongLong()))
                continue;
            draws.append(Draw{std::max<qint64>(q.value(0).toLongLong(), 0), q.value(1).toLongLong()});
            base += draws.last().qty;
        }
        if (base <= 0)
            return share;
        qint64 drawn = 0;
        qint64 given = 0;
        for (const Draw &draw : draws) {
            drawn += draw.qty;
            const qint64 upTo = mulDivRound(change.value, std::min(drawn, base), base);
            takes.append({draw.document, upTo - given});
            given = upTo;
        }
    } else {
        // The moving average after the receipt, or from the first day of
        // the change: each issue takes its part of what of the value is
        // still in stock, by its share of the quantity held just before it.
        static const QString standing = QStringLiteral(
            "substr(t.kind, 1, 8) <> 'transfer' AND (? = 0 OR t.lot_id = ?) AND (t.document_id IS NULL OR "
            "(d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents s "
            "WHERE s.storno_of = d.id AND s.status = 'posted')))");
        qint64 held = db.scalar(QStringLiteral("SELECT COALESCE(SUM(t.qty_milli), 0) FROM stock_moves t "
                                               "LEFT JOIN documents d ON d.id = t.document_id WHERE t.item_id = ? "
                                               "AND (t.move_date < ? OR (t.move_date = ? AND t.id <= ?)) AND ") +
                                    standing,
                                {itemId, date, date, change.moveId, lot, lot})
                          .toLongLong();
        QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, 0), t.qty_milli, t.move_date, %1 "
                                             "FROM stock_moves t LEFT JOIN documents d ON d.id = t.document_id "
                                             "WHERE t.item_id = ? AND (t.move_date > ? OR (t.move_date = ? AND t.id > ?)) "
                                             "AND ")
                                      .arg(booked(QStringLiteral("t.document_id"))) +
                                  standing + QStringLiteral(" ORDER BY t.move_date, t.id"),
                              {itemId, date, date, change.moveId, lot, lot});
        qint64 left = change.value;
        while (q.next() && left != 0) {
            const qint64 qty = q.value(1).toLongLong();
            if (qty < 0 && held > 0 && bookedAfter(q.value(3).toLongLong()) &&
                (fromDay.isEmpty() || q.value(2).toString() >= fromDay)) {
                const qint64 taken = -qty >= held ? left : mulDivRound(left, -qty, held);
                takes.append({q.value(0).toLongLong(), taken});
                left -= taken;
            }
            held += qty;
        }
    }

    // The account each issue's cost went to: the debit of its line that
    // took the item off its stock account.
    QHash<qint64, int> byDocument;
    for (const auto &[documentId, taken] : takes) {
        if (documentId <= 0 || taken == 0)
            continue;
        const auto at = byDocument.constFind(documentId);
        if (at != byDocument.constEnd()) {
            share.issued[*at].value += taken;
            share.kept -= taken;
            continue;
        }
        const QString account =
            db.scalar(QStringLiteral("SELECT debit_code FROM entries WHERE document_id = ? AND item_id = ? "
                                     "AND credit_code = ? ORDER BY line_no LIMIT 1"),
                      {documentId, itemId, stockAccount})
                .toString();
        if (account.isEmpty())
            continue; // nothing took the goods off the books: their share stays with the stock
        const qint64 order = db.scalar(QStringLiteral("SELECT COALESCE(MIN(order_id), 0) FROM production_entries "
                                                      "WHERE document_id = ? AND kind = 'material'"),
                                       {documentId})
                                 .toLongLong();
        byDocument.insert(documentId, int(share.issued.size()));
        share.issued.append(IssuedShare{documentId, account, taken, order});
        share.kept -= taken;
    }
    return share;
}

QString StockService::finishedOrder(const ReceiptShare &share) const
{
    for (const IssuedShare &issued : share.issued) {
        if (issued.orderId <= 0)
            continue;
        QSqlQuery q = db.exec(QStringLiteral("SELECT order_no FROM production_orders WHERE id = ? AND status = 'done'"),
                              {issued.orderId});
        if (q.next())
            return q.value(0).toString();
    }
    return QString();
}

QList<ProductShare> StockService::throughFinishedOrders(ReceiptShare &share, int depth) const
{
    QList<ProductShare> products;
    for (qsizetype i = share.issued.size() - 1; i >= 0; --i) {
        const IssuedShare issued = share.issued[i];
        if (issued.orderId <= 0 || issued.value == 0 ||
            !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM production_orders WHERE id = ? AND status = 'done')"),
                       {issued.orderId})
                 .toBool())
            continue;
        // The order's product as it came in, from outputs still standing.
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT m.id, m.qty_milli, m.item_id, i.account_code FROM production_entries e "
                           "JOIN stock_moves m ON m.document_id = e.document_id AND m.item_id = e.item_id "
                           "JOIN stock_items i ON i.id = m.item_id JOIN documents d ON d.id = e.document_id "
                           "WHERE e.order_id = ? AND e.kind = 'output' AND m.qty_milli > 0 AND d.status = 'posted' "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id AND r.status = 'posted') "
                           "ORDER BY m.id"),
            {issued.orderId});
        QList<ProductShare> receipts;
        QList<qint64> weights;
        while (q.next()) {
            receipts.append(ProductShare{q.value(0).toLongLong(), q.value(2).toLongLong(), q.value(3).toString(), {}});
            weights.append(q.value(1).toLongLong());
        }
        q.finish();
        if (receipts.isEmpty() || depth > 4)
            continue; // nothing to follow it to: it stays where it went
        const qint64 size = issued.value < 0 ? -issued.value : issued.value;
        const QList<qint64> parts = splitByWeights(size, weights);
        for (int r = 0; r < receipts.size(); ++r) {
            const qint64 part = issued.value < 0 ? -parts[r] : parts[r];
            if (part == 0)
                continue;
            receipts[r].split = shareOfReceipt(receipts[r].moveId, part);
            // A product that went on into another finished order.
            products += throughFinishedOrders(receipts[r].split, depth + 1);
            products.append(receipts[r]);
        }
        share.issued.removeAt(i);
    }
    return products;
}

QList<EntryLine> StockService::issuedLines(qint64 itemId, const ReceiptShare &share, const QString &note) const
{
    QList<EntryLine> lines;
    const std::optional<StockItem> it = item(itemId);
    if (!it)
        return lines;
    for (const IssuedShare &issued : share.issued) {
        if (issued.value <= 0)
            continue;
        auto same = std::find_if(lines.begin(), lines.end(),
                                 [&](const EntryLine &l) { return l.debit == issued.account; });
        if (same != lines.end()) {
            same->amount.cents += issued.value;
            continue;
        }
        EntryLine line;
        line.debit = issued.account;
        line.credit = it->account;
        line.amount = Money{issued.value};
        line.note = QStringLiteral("%1: %2").arg(note, it->name);
        line.itemId = itemId;
        lines.append(line);
    }
    return lines;
}

void StockService::chargeOrders(const ReceiptShare &share, qint64 documentId, const QDate &date,
                                const QString &title) const
{
    for (const IssuedShare &issued : share.issued)
        if (issued.orderId > 0 && issued.value != 0)
            db.exec(QStringLiteral("INSERT INTO production_entries (order_id, entry_date, kind, amount_cents, title, "
                                   "document_id) VALUES (?, ?, 'cost', ?, ?, ?)"),
                    {issued.orderId, isoDate(date), issued.value, title, documentId});
}

qint64 StockService::passedOn(qint64 costDocumentId, const QString &account) const
{
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM stock_landed_issued l "
                               "JOIN documents p ON p.id = l.document_id JOIN entries e ON e.document_id = p.id "
                               "WHERE l.cost_document_id = ? AND p.status = 'posted' AND NOT EXISTS (SELECT 1 FROM "
                               "documents r WHERE r.storno_of = p.id AND r.status = 'posted') "
                               "AND e.credit_code IN (SELECT account_code FROM stock_items) AND (? = '' OR e.credit_code = ?)"),
                {costDocumentId, account.isNull() ? QStringLiteral("") : account,
                 account.isNull() ? QStringLiteral("") : account})
        .toLongLong();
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

namespace tolmo {

namespace {

bool stockAccountUsable(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1"),
                     {code})
               .toLongLong() > 0;
}

// Simplified, and never NULL: a blank text is stored as ''.
QString stockPlainText(const QString &text)
{
    const QString simple = text.simplified();
    return simple.isNull() ? QStringLiteral("") : simple;
}

QVariant stockNullWhenZero(const Decimal &d)
{
    return d.value == 0 ? QVariant() : QVariant(d.value);
}

QVariant stockNullWhenEmpty(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

} // namespace

qint64 StockBalance::averagePrice() const
{
    if (qty == 0)
        return 0;
    const qint64 price = roundedDivide(value.cents * 1000, qty < 0 ? -qty : qty);
    return qty < 0 ? -price : price;
}

IdResult StockService::setSaleIssues(bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('stock.sale_issue', ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {on ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   on ? QStringLiteral("Продажбата на стоки по редове изписва от склада")
                      : QStringLiteral("Продажбата на стоки по редове не изписва от склада"),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

qint64 StockService::saleWarehouse() const
{
    // Anything but an active warehouse's id is the main one.
    bool ok = false;
    const qint64 id = settingText(db, QStringLiteral("stock.sale_warehouse")).toLongLong(&ok);
    if (!ok || id <= 1)
        return 1;
    return keptScalar(db, QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {id})
                   .toLongLong() > 0
               ? id
               : 1;
}

IdResult StockService::setSaleWarehouse(qint64 warehouseId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {warehouseId})
                .toLongLong() == 0)
            return IdResult::failure(QStringLiteral("Изберете склад."));
        if (warehouseId == saleWarehouse())
            return IdResult::success(warehouseId);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('stock.sale_warehouse', ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {QString::number(warehouseId)});
        writeAudit(db, user, QStringLiteral("Продажбите изписват по подразбиране от %1").arg(warehouseName(warehouseId)),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success(warehouseId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

bool StockService::severalWarehouses() const
{
    return keptScalar(db, QStringLiteral("SELECT COUNT(*) FROM warehouses")).toLongLong() > 1;
}

QString StockService::warehouseName(qint64 warehouseId) const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(name), '') FROM warehouses WHERE id = ?"), {warehouseId})
        .toString();
}

QList<std::pair<QString, qint64>> StockService::heldElsewhere(qint64 itemId, const QDate &date, qint64 warehouseId,
                                                              qint64 documentId) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT w.name, SUM(m.qty_milli) FROM stock_moves m JOIN warehouses w "
                                         "ON w.id = m.warehouse_id LEFT JOIN documents d ON d.id = m.document_id "
                                         "WHERE m.item_id = ? AND m.warehouse_id <> ? AND m.move_date <= ? AND ") +
                              counted.arg(QStringLiteral("m")) +
                              QStringLiteral(" GROUP BY m.warehouse_id HAVING SUM(m.qty_milli) > 0 ORDER BY w.name"),
                          {itemId, warehouseId, isoDate(date), documentId});
    QList<std::pair<QString, qint64>> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toLongLong()});
    return list;
}

IdResult StockService::saveItem(const StockItem &it) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = it.code.trimmed();
        const QString name = it.name.trimmed();
        const QString unit = it.unit.trimmed();
        if (code.isEmpty() || name.isEmpty() || unit.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете код, наименование и мярка."));
        const bool service = it.kind == QLatin1String("service");
        if (!service && it.kind != QLatin1String("goods"))
            return IdResult::failure(QStringLiteral("Изберете стока или услуга."));
        if (!service && (!stockAccountUsable(db, it.account) || !it.account.startsWith(QLatin1Char('3'))))
            return IdResult::failure(QStringLiteral("Сметката на стоката е от раздел 3, напр. 304."));
        // Goods never come onto the account an open order gathers its
        // costs on.
        const bool moved = it.id <= 0 || db.scalar(QStringLiteral("SELECT account_code FROM stock_items WHERE id = ?"),
                                                   {it.id})
                                                 .toString() != it.account.trimmed();
        if (!service && moved) {
            QSqlQuery open = db.exec(QStringLiteral("SELECT order_no FROM production_orders WHERE status = 'open' "
                                                    "AND wip_account = ? ORDER BY id LIMIT 1"),
                                     {it.account.trimmed()});
            if (open.next())
                return IdResult::failure(QStringLiteral("По сметка %1 се събира незавършеното производство на %2: "
                                                        "изберете за стоката друга сметка.")
                                             .arg(it.account.trimmed(), open.value(0).toString()));
        }
        for (const QString &account : {it.incomeAccount, it.expenseAccount})
            if (!account.isEmpty() && !stockAccountUsable(db, account))
                return IdResult::failure(unpostableAccountText(db, account));
        if (it.salePrice.value < 0 || it.purchasePrice.value < 0)
            return IdResult::failure(QStringLiteral("Цената не може да е отрицателна."));
        if (it.vatRate.value < 0 || it.vatRate.value > 100 * Decimal::scale)
            return IdResult::failure(QStringLiteral("Невалидна ставка на ДДС."));
        if (!it.vatDeal.isEmpty() &&
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM vat_deals WHERE code = ? AND side = 'sale' AND active = 1"),
                      {it.vatDeal})
                    .toLongLong() == 0)
            return IdResult::failure(QStringLiteral("Видът сделка трябва да е за продажби."));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE code = ? AND id <> ?"),
                      {code, std::max<qint64>(it.id, 0)})
                .toLongLong() > 0)
            return IdResult::failure(QStringLiteral("Вече има стока или услуга с код %1.").arg(code));
        if (service && it.id > 0 &&
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE item_id = ?"), {it.id}).toLongLong() > 0)
            return IdResult::failure(QStringLiteral("„%1“ има движения в склада и остава стока.").arg(name));

        QString account = it.account;
        if (service) {
            account = it.id > 0
                          ? db.scalar(QStringLiteral("SELECT account_code FROM stock_items WHERE id = ?"), {it.id}).toString()
                          : QString();
            if (account.isEmpty())
                account = db.scalar(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' "
                                                   "ORDER BY code = '304' DESC, code LIMIT 1"))
                              .toString();
        }

        Transaction tx(db);
        const QVariantList values = {code,
                                     name,
                                     unit,
                                     account,
                                     it.active ? 1 : 0,
                                     it.kind,
                                     stockNullWhenZero(it.salePrice),
                                     stockNullWhenZero(it.purchasePrice),
                                     it.vatRate.value,
                                     stockNullWhenEmpty(it.vatDeal),
                                     stockNullWhenEmpty(it.incomeAccount),
                                     stockNullWhenEmpty(it.expenseAccount),
                                     stockPlainText(it.description)};
        qint64 id = it.id;
        if (id <= 0) {
            db.exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code, active, kind, "
                                   "sale_price_micros, purchase_price_micros, vat_rate_micros, vat_deal, income_account, "
                                   "expense_account, description) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    values);
            id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        } else {
            QVariantList withId = values;
            withId.append(id);
            db.exec(QStringLiteral("UPDATE stock_items SET code = ?, name = ?, unit = ?, account_code = ?, active = ?, "
                                   "kind = ?, sale_price_micros = ?, purchase_price_micros = ?, vat_rate_micros = ?, "
                                   "vat_deal = ?, income_account = ?, expense_account = ?, description = ? WHERE id = ?"),
                    withId);
        }
        writeAudit(db, user,
                   QStringLiteral("%1 %2 %3")
                       .arg(it.id <= 0 ? QStringLiteral("Добавена") : QStringLiteral("Променена"),
                            service ? QStringLiteral("услуга") : QStringLiteral("стока"), name),
                   QStringLiteral("stock_item"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<StockBalance> StockService::balances(const QDate &date) const
{
    // Two grouped sums joined to the items read every item's stock in one
    // pass over the moves, whatever the size of the catalogue.
    const QString day = isoDate(date);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT i.id, i.code, i.name, i.unit, i.account_code, i.active, COALESCE(m.qty, 0), "
                       "COALESCE(m.value, 0) + COALESCE(a.value, 0) FROM stock_items i "
                       "LEFT JOIN (SELECT s.item_id, SUM(s.qty_milli) AS qty, SUM(s.value_cents) AS value "
                       "FROM stock_moves s LEFT JOIN documents d ON d.id = s.document_id "
                       "WHERE s.move_date <= ? AND (s.document_id IS NULL OR d.status = 'posted') GROUP BY s.item_id) m "
                       "ON m.item_id = i.id "
                       "LEFT JOIN (SELECT s.item_id, SUM(s.value_cents) AS value FROM stock_adjustments s "
                       "LEFT JOIN documents d ON d.id = s.document_id "
                       "WHERE s.adj_date <= ? AND (s.document_id IS NULL OR d.status = 'posted') GROUP BY s.item_id) a "
                       "ON a.item_id = i.id WHERE i.kind = 'goods' ORDER BY i.name, i.id"),
        {day, day});
    QList<StockBalance> list;
    while (q.next()) {
        StockBalance b;
        b.item.id = q.value(0).toLongLong();
        b.item.code = q.value(1).toString();
        b.item.name = q.value(2).toString();
        b.item.unit = q.value(3).toString();
        b.item.account = q.value(4).toString();
        b.item.active = q.value(5).toLongLong() != 0;
        b.qty = q.value(6).toLongLong();
        b.value = Money{q.value(7).toLongLong()};
        list.append(b);
    }
    return list;
}

qint64 StockService::totalValue(const QDate &date) const
{
    qint64 total = 0;
    for (const StockBalance &b : balances(date))
        total += b.value.cents;
    return total;
}

QList<StockMove> StockService::moves(const QDate &from, const QDate &to) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT m.id, m.move_date, COALESCE(m.document_id, 0), d.type_code, d.number, i.name, "
                       "CASE WHEN m.note <> '' THEN m.note ELSE COALESCE(d.basis, '') END, m.qty_milli, m.value_cents "
                       "FROM stock_moves m JOIN stock_items i ON i.id = m.item_id "
                       "LEFT JOIN documents d ON d.id = m.document_id "
                       "WHERE m.move_date BETWEEN ? AND ? AND (m.document_id IS NULL OR d.status = 'posted') "
                       "ORDER BY m.move_date, m.id"),
        {isoDate(from), isoDate(to)});
    QList<StockMove> list;
    while (q.next()) {
        StockMove m;
        m.id = q.value(0).toLongLong();
        m.date = fromIsoDate(q.value(1).toString());
        m.documentId = q.value(2).toLongLong();
        if (m.documentId > 0) {
            Document doc;
            doc.typeCode = q.value(3).toString();
            doc.number = q.value(4).toString();
            m.reference = doc.reference();
        }
        m.itemName = q.value(5).toString();
        m.note = q.value(6).toString();
        m.qty = q.value(7).toLongLong();
        m.value = Money{q.value(8).toLongLong()};
        list.append(m);
    }
    return list;
}

qint64 StockService::unassigned(qint64 documentId) const
{
    const qint64 onStock =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM entries WHERE document_id = ? "
                                 "AND debit_code IN (SELECT account_code FROM stock_items)"),
                  {documentId})
            .toLongLong();
    const qint64 received = db.scalar(QStringLiteral("SELECT COALESCE(SUM(value_cents), 0) FROM stock_moves "
                                                     "WHERE document_id = ? AND qty_milli > 0"),
                                      {documentId})
                                .toLongLong();
    const qint64 landed = db.scalar(QStringLiteral("SELECT COALESCE(SUM(value_cents), 0) FROM stock_adjustments "
                                                   "WHERE document_id = ? AND kind = 'landed'"),
                                    {documentId})
                              .toLongLong();
    return onStock - received - landed - passedOn(documentId);
}

IdResult StockService::receive(qint64 documentId, qint64 itemId, qint64 qty, const Money &value) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Document> doc = DocumentRepository(db).load(documentId);
        if (!doc || !doc->posted)
            return IdResult::failure(QStringLiteral("Заприхождаването е към осчетоводен документ за покупка."));
        if (doc->kind != DocKind::buy && doc->kind != DocKind::vop)
            return IdResult::failure(QStringLiteral("%1 не е документ за покупка.").arg(doc->reference()));
        if (doc->stornoOf > 0 || doc->reversed)
            return IdResult::failure(QStringLiteral("Документът е сторниран."));
        if (PeriodService(db, user).isClosed(doc->date))
            return IdResult::failure(QStringLiteral("Периодът на документа е приключен."));
        if (qty < 1 || value.cents < 1)
            return IdResult::failure(QStringLiteral("Количеството и стойността трябва да са положителни."));
        // Services never lie in stock, and goods kept by lot need their lot
        // number, which only the warehouse receipt asks for.
        const std::optional<StockItem> it = item(itemId);
        if (!it || !it->active || it->kind != QLatin1String("goods"))
            return IdResult::failure(QStringLiteral("Изберете стока."));
        if (!it->tracking.isEmpty())
            return IdResult::failure(
                QStringLiteral("%1 се води по партиди: заприходете я от склада с номера на партидата.").arg(it->name));
        const qint64 left = unassigned(documentId);
        if (left < value.cents)
            return IdResult::failure(QStringLiteral("Остават за разпределяне %1 EUR от стойността на %2.")
                                         .arg(Money{left}.toString(), doc->reference()));
        Transaction tx(db);
        const qint64 countedSince = lastMoveId();
        db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {itemId, documentId, isoDate(doc->date), qty, value.cents});
        writeAudit(db, user,
                   QStringLiteral("Заприходени %1 по %2 за %3 EUR")
                       .arg(formatQty(qty), doc->reference(), value.toString()),
                   QStringLiteral("stock_move"), documentId);
        if (const QString counted = countOvertaken(countedSince); !counted.isEmpty())
            return IdResult::failure(counted);
        tx.commit();
        return IdResult::success(documentId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult StockService::issue(const QDate &date, qint64 itemId, qint64 qty, const QString &note,
                             const QString &account) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (qty < 1)
            return IdResult::failure(QStringLiteral("Количеството трябва да е положително."));
        if (!stockAccountUsable(db, account))
            return IdResult::failure(unpostableAccountText(db, account));
        const std::optional<StockItem> it = item(itemId);
        if (!it || it->kind != QLatin1String("goods"))
            return IdResult::failure(QStringLiteral("Изберете стока."));
        QString error;
        const QList<IssuePart> plan = planIssue(itemId, qty, date, 1, 0, &error, 0);
        if (plan.isEmpty())
            return IdResult::failure(error);
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE item_id = ? AND move_date > ?"),
                      {itemId, isoDate(date)})
                .toLongLong() > 0)
            return IdResult::failure(
                QStringLiteral("Има по-късни движения на %1: изписването е с дата след тях.").arg(it->name));
        qint64 total = 0;
        for (const IssuePart &part : plan)
            total += part.value.cents;

        Transaction tx(db);
        const qint64 countedSince = lastMoveId();
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("inv");
        documents.rightsOperation = QStringLiteral("post");
        DocumentInput input;
        input.typeCode = QStringLiteral("СР");
        input.date = date;
        input.partnerLabel = QStringLiteral("Склад");
        input.basis = note.trimmed().isEmpty() ? QStringLiteral("Изписване на %1").arg(it->name) : note.trimmed();
        EntryLine line;
        line.debit = account;
        line.credit = it->account;
        line.amount = Money{total};
        line.note = QStringLiteral("Отчетна стойност: %1 %2 %3").arg(formatQty(qty), it->unit, it->name);
        line.quantity = Decimal{qty * 1000};
        line.unit = it->unit;
        line.itemId = itemId;
        const IdResult saved = documents.saveLines(input, {line}, true);
        if (!saved.ok())
            return saved;
        writeIssueMoves(saved.id, date, 1, {{itemId, plan}}, QStringLiteral("issue"), QString());
        if (const QString counted = countOvertaken(countedSince); !counted.isEmpty())
            return IdResult::failure(counted);
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

std::optional<QStringList> StockService::shortfall(qint64 itemId, const QDate &from, qint64 documentId) const
{
    // Day by day running stock of each warehouse and lot; the first day on
    // or after `from` that ends below zero is the one to name.
    QSqlQuery q = db.exec(
        QStringLiteral("WITH daily AS (SELECT m.warehouse_id AS w, COALESCE(m.lot_id, 0) AS l, m.move_date AS dt, "
                       "SUM(m.qty_milli) AS q FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id "
                       "WHERE m.item_id = ? AND ") +
            counted.arg(QStringLiteral("m")) +
            QStringLiteral(" GROUP BY 1, 2, 3), running AS (SELECT w, l, dt, SUM(q) OVER (PARTITION BY w, l ORDER BY dt "
                           "ROWS UNBOUNDED PRECEDING) AS r FROM daily) "
                           "SELECT running.w, COALESCE(h.name, ''), running.dt, running.r FROM running "
                           "LEFT JOIN warehouses h ON h.id = running.w "
                           "WHERE running.dt >= ? AND running.r < 0 ORDER BY running.dt LIMIT 1"),
        {itemId, documentId, isoDate(from)});
    if (!q.next())
        return std::nullopt;
    const std::optional<StockItem> it = item(itemId);
    return QStringList{it ? it->name : QString(), q.value(1).toString(),
                       fromIsoDate(q.value(2).toString()).toString(QStringLiteral("dd.MM.yyyy")),
                       formatQty(-q.value(3).toLongLong()), it ? it->unit : QString()};
}

QString StockService::laterShortage(qint64 itemId, const QDate &from, qint64 documentId) const
{
    const std::optional<QStringList> f = shortfall(itemId, from, documentId);
    if (!f)
        return QString();
    return QStringLiteral("Наличността на %1 в %2 не стига: към %3 ще липсват %4 %5, изписани по-късно. "
                          "Датата на движението трябва да е след тях.")
        .arg(f->at(0), f->at(1), f->at(2), f->at(3), f->at(4));
}

QString StockService::reversalShortage(qint64 itemId, const QDate &from, qint64 reversalId) const
{
    const std::optional<QStringList> f = shortfall(itemId, from, reversalId);
    if (!f)
        return QString();
    return QStringLiteral("Без тези стоки наличността на %1 в %2 не стига: към %3 ще липсват %4 %5, преместени или "
                          "изписани след тях. Върнете ги в склада или сторнирайте първо движенията, които ги изписват.")
        .arg(f->at(0), f->at(1), f->at(2), f->at(3), f->at(4));
}

qint64 StockService::lastMoveId() const
{
    // Asked twice of every document posted, moves or not.
    return keptScalar(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM stock_moves")).toLongLong();
}

QString StockService::countOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // Only the moves written after `sinceMoveId` can overtake a count: a
    // document that moved no goods, as most do, has none to look at, and is
    // spared the join below.
    if (lastMoveId() <= sinceMoveId)
        return QString();
    // Every check below is of an older move of the same item dated on or
    // after a new one: a document dated after all its items' moves, as
    // most are, has none, and one look per new move tells so.
    static const QString anyLater = QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM stock_moves n CROSS JOIN stock_moves c ON c.item_id = n.item_id "
        "AND c.move_date >= n.move_date AND c.id <= ? WHERE n.id > ?) OR EXISTS (SELECT 1 FROM stock_moves n "
        "CROSS JOIN stock_counts k ON k.item_id = n.item_id AND k.count_date >= n.move_date WHERE n.id > ?)");
    if (!keptScalar(db, anyLater, {sinceMoveId, sinceMoveId, sinceMoveId}).toBool())
        return QString();
    // A count found what lay in the warehouse at its date: a move of the
    // same goods dated on or before it would leave the books at that date
    // holding something else than was counted, with nothing booked for the
    // difference. A count of one lot says nothing of the others.
    // The new moves lead (CROSS JOIN keeps them first): each looks up the
    // later moves of its own item by the item's date index, where the
    // planner left to itself walks every older move of the company for
    // the counts among them, some 50 ms a document on 500 000 moves.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(c.document_id, 0), c.move_date, i.name, COALESCE(w.name, ''), n.move_date "
                       "FROM stock_moves n CROSS JOIN stock_moves c ON c.item_id = n.item_id "
                       "AND c.warehouse_id = n.warehouse_id AND c.move_date >= n.move_date AND c.id <= ? "
                       "AND c.kind IN ('shortage', 'surplus') "
                       "AND (c.lot_id IS NULL OR n.lot_id IS NULL OR c.lot_id = n.lot_id) "
                       "JOIN stock_items i ON i.id = n.item_id LEFT JOIN warehouses w ON w.id = n.warehouse_id "
                       "LEFT JOIN documents d ON d.id = c.document_id "
                       "WHERE n.id > ? AND COALESCE(c.document_id, 0) <> ? AND (c.document_id IS NULL "
                       "OR (d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r "
                       "WHERE r.storno_of = d.id AND r.status = 'posted'))) "
                       "ORDER BY c.move_date DESC, c.id DESC LIMIT 1"),
        {sinceMoveId, sinceMoveId, ignoredDocumentId});
    // A count that found the book quantity left its mark instead of a move.
    QSqlQuery marked = db.exec(
        QStringLiteral("SELECT 0, k.count_date, i.name, COALESCE(w.name, ''), n.move_date FROM stock_moves n "
                       "CROSS JOIN stock_counts k ON k.item_id = n.item_id AND k.warehouse_id = n.warehouse_id "
                       "AND k.count_date >= n.move_date AND (k.lot_id IS NULL OR n.lot_id IS NULL OR k.lot_id = n.lot_id) "
                       "JOIN stock_items i ON i.id = n.item_id LEFT JOIN warehouses w ON w.id = n.warehouse_id "
                       "WHERE n.id > ? ORDER BY k.count_date DESC, k.id DESC LIMIT 1"),
        {sinceMoveId});
    const bool byMove = q.next();
    const bool byMark = marked.next();
    if (!byMove && !byMark) {
        for (const auto check : {&StockService::averageOvertaken, &StockService::averageIssueOvertaken,
                                 &StockService::fifoOvertaken}) {
            const QString why = (this->*check)(sinceMoveId, ignoredDocumentId);
            if (!why.isEmpty())
                return why;
        }
        return QString();
    }
    // The later count is the one the move has to come after.
    const QSqlQuery &found = byMove && (!byMark || q.value(1).toString() >= marked.value(1).toString()) ? q : marked;
    const qint64 countDocument = found.value(0).toLongLong();
    const QString countDay = fromIsoDate(found.value(1).toString()).toString(QStringLiteral("dd.MM.yyyy"));
    const QString moveDay = fromIsoDate(found.value(4).toString()).toString(QStringLiteral("dd.MM.yyyy"));
    if (countDocument > 0) {
        const std::optional<Document> doc = DocumentRepository(db).load(countDocument);
        const QString reference = doc ? doc->reference() : QString::number(countDocument);
        return QStringLiteral("Към %1 наличността на %2 в %3 е преброена с инвентаризацията %4: движение от %5 би "
                              "променило преброеното. Сторнирайте първо %4 и преброете отново, или датирайте "
                              "движението след %1.")
            .arg(countDay, found.value(2).toString(), found.value(3).toString(), reference, moveDay);
    }
    return QStringLiteral("Към %1 наличността на %2 в %3 е преброена: движение от %4 би променило преброеното. "
                          "Датирайте движението след %1.")
        .arg(countDay, found.value(2).toString(), found.value(3).toString(), moveDay);
}

QString StockService::averageOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // An issue under the moving average took the book value of its day: a
    // receipt dated before it, written after it, would leave that issue and
    // its cost entry at an average the stock no longer had (IAS 2.27: the
    // average is that of the goods held when they leave). Goods that come
    // back on the day they left, by a storno of that day, leave every
    // average as it was.
    const QString overtaken =
        QStringLiteral("FROM stock_moves n JOIN stock_items i ON i.id = n.item_id AND i.valuation = 'average' "
                       "JOIN stock_moves t ON t.item_id = n.item_id AND t.move_date > n.move_date AND t.id <= ? "
                       "AND t.qty_milli < 0 AND substr(t.kind, 1, 8) <> 'transfer' "
                       "LEFT JOIN documents d ON d.id = t.document_id "
                       "WHERE n.id > ? AND n.qty_milli > 0 AND substr(n.kind, 1, 8) <> 'transfer' AND NOT ") +
        sameDayStorno.arg(QLatin1String("n")) + QStringLiteral(" AND COALESCE(t.document_id, 0) <> ? AND ") +
        standingMove;
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date, i.name, n.move_date ") +
                              overtaken + QStringLiteral(" ORDER BY t.move_date, t.id LIMIT 1"),
                          {sinceMoveId, sinceMoveId, ignoredDocumentId});
    if (!q.next())
        return QString();
    // On the day of the last such issue the move comes after every one.
    const QVariant from =
        db.scalar(QStringLiteral("SELECT MAX(t.move_date) ") + overtaken, {sinceMoveId, sinceMoveId, ignoredDocumentId});
    return QStringLiteral("„%1“ се води по средна цена, а %2 от %3 вече е оценено без стоката, която движението от %4 "
                          "заприходява: сторнирайте първо %2 или датирайте движението не по-рано от %5.")
        .arg(q.value(2).toString(), laterIssue(db, q.value(0).toLongLong()), shownDay(q.value(1)), shownDay(q.value(3)),
             shownDay(from));
}

QString StockService::averageIssueOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // An issue takes out goods at the average of its day and leaves that
    // average as it was, so a back-dated one changes nothing for a later
    // issue, until a receipt lies between them: the receipt then mixes
    // with fewer goods held, and the later issue's average is no longer
    // that of the goods it took (IAS 2.27). Under the moving average only
    // the returns and stornos of a particular move name it. A receipt
    // reversed on its own day, and goods back by a storno of the day they
    // left, left every average as it was.
    const auto received = [](const char *first) {
        return QStringLiteral("(SELECT %1(p.move_date) FROM stock_moves p WHERE p.item_id = n.item_id "
                              "AND p.move_date > n.move_date AND p.move_date <= t.move_date AND p.id <= ? "
                              "AND p.qty_milli > 0 AND substr(p.kind, 1, 8) <> 'transfer' AND NOT EXISTS "
                              "(SELECT 1 FROM documents r WHERE r.storno_of = p.document_id AND r.status = 'posted' "
                              "AND r.doc_date = p.move_date) AND NOT %2)")
            .arg(QLatin1String(first), sameDayStorno.arg(QLatin1String("p")));
    };
    const QString overtaken =
        QStringLiteral("FROM stock_moves n CROSS JOIN stock_items i ON i.id = n.item_id AND i.valuation = 'average' "
                       "CROSS JOIN stock_moves t ON t.item_id = n.item_id AND t.move_date >= n.move_date AND t.id <= ? "
                       "AND t.qty_milli < 0 AND t.layer_id IS NULL AND substr(t.kind, 1, 8) <> 'transfer' "
                       "LEFT JOIN documents d ON d.id = t.document_id "
                       "WHERE n.id > ? AND n.qty_milli < 0 AND n.layer_id IS NULL AND substr(n.kind, 1, 8) <> 'transfer' "
                       "AND COALESCE(t.document_id, 0) <> ? AND ") +
        standingMove;
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date, i.name, n.move_date, %1 "
                                         "AS received ")
                                  .arg(received("MIN")) +
                              overtaken + QStringLiteral(" AND received IS NOT NULL ORDER BY t.move_date, t.id LIMIT 1"),
                          {sinceMoveId, sinceMoveId, sinceMoveId, ignoredDocumentId});
    if (!q.next())
        return QString();
    // From the last delivery a later issue took in, the move takes the
    // average every later issue took.
    const QVariant from = db.scalar(QStringLiteral("SELECT MAX(%1) ").arg(received("MAX")) + overtaken,
                                    {sinceMoveId, sinceMoveId, sinceMoveId, ignoredDocumentId});
    const QString issue = laterIssue(db, q.value(0).toLongLong());
    const auto day = [&](int column) { return shownDay(q.value(column)); };
    return QStringLiteral("„%1“ се води по средна цена, а %2 от %3 вече е оценено със стоката, която движението от %4 "
                          "изписва преди доставката от %5: сторнирайте първо %2 или датирайте движението не по-рано "
                          "от %6.")
        .arg(q.value(2).toString(), issue, day(1), day(3), day(4), shownDay(from));
}

QString StockService::fifoOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // First in, first out: goods received on a day leave before those of
    // any later delivery. A receipt dated before an issue that already took
    // a younger delivery would have gone out in its place, so that issue's
    // cost and the stock left would both be wrong (IAS 2.25, 2.27). Goods
    // given back (a customer's return, a sale reversed) go back to the
    // delivery they left, and are held to that delivery's place. A move of
    // the delivery's own kind that names it is its storno, and one of a
    // note to the delivery's own invoice its return to the supplier: those
    // take those very goods, not the first in; nor does the sale the goods
    // come back from compete with them.
    const QString overtaken =
        QStringLiteral("FROM stock_moves n CROSS JOIN stock_items i ON i.id = n.item_id AND i.valuation = 'fifo' "
                       "CROSS JOIN stock_moves r ON r.id = COALESCE(n.layer_id, n.id) "
                       "CROSS JOIN stock_moves t ON t.item_id = n.item_id AND t.move_date >= n.move_date AND t.id <= ? "
                       "AND t.qty_milli < 0 AND t.layer_id IS NOT NULL AND substr(t.kind, 1, 8) <> 'transfer' "
                       "JOIN stock_moves l ON l.id = t.layer_id AND (l.move_date > r.move_date OR "
                       "(l.move_date = r.move_date AND l.id > r.id)) AND l.kind <> t.kind "
                       "LEFT JOIN documents d ON d.id = t.document_id LEFT JOIN documents nd ON nd.id = n.document_id "
                       "WHERE n.id > ? AND n.qty_milli > 0 AND substr(n.kind, 1, 8) <> 'transfer' "
                       "AND (n.layer_id IS NULL OR t.move_date > n.move_date) "
                       "AND COALESCE(t.document_id, 0) <> ? AND COALESCE(t.document_id, 0) <> COALESCE(nd.related_doc_id, 0) "
                       "AND COALESCE(d.related_doc_id, 0) <> COALESCE(l.document_id, -1) AND ") +
        standingMove;
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date, i.name, n.move_date, "
                                         "l.move_date ") +
                              overtaken + QStringLiteral(" ORDER BY t.move_date, t.id LIMIT 1"),
                          {sinceMoveId, sinceMoveId, ignoredDocumentId});
    if (!q.next())
        return QString();
    // From the youngest delivery a later issue took, a receipt's goods come
    // behind every layer those issues drew on; goods given back, whose
    // place is their delivery's, from the day of the last such issue.
    const QVariant from = db.scalar(
        QStringLiteral("SELECT MAX(CASE WHEN n.layer_id IS NULL THEN l.move_date ELSE t.move_date END) ") + overtaken,
        {sinceMoveId, sinceMoveId, ignoredDocumentId});
    const QString issue = laterIssue(db, q.value(0).toLongLong());
    const auto day = [&](int column) { return shownDay(q.value(column)); };
    return QStringLiteral("„%1“ се води по FIFO, а %2 от %3 вече е изписало стоката от доставката от %4: движение от "
                          "%5 заприходява по-стара стока, която би излязла първа. Сторнирайте първо %2 или датирайте "
                          "движението не по-рано от %6.")
        .arg(q.value(2).toString(), issue, day(1), day(4), day(3), shownDay(from));
}

} // namespace tolmo

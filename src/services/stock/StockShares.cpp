// Changes of the value of goods held (delivery costs, rebates, price notes, write-downs) over
// the layers they name: what stays on the units held, and what follows the units issued to
// where their cost went.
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
#include "services/stock/ProductionService.h"
#include "services/stock/StockLayers.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include "services/stock/StockPosition.h"

namespace tolmo {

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
        const std::optional<FifoLayer> layer = StockLayers(db).layer(change.moveId);
        const qint64 held = layer ? std::max<qint64>(layer->qty, 0) : 0;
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

void StockService::recordIssuedShares(qint64 documentId, qint64 itemId, qint64 receiptMoveId, qint64 lotId,
                                      const QString &kind, const ReceiptShare &share) const
{
    for (const IssuedShare &issued : share.issued) {
        if (issued.documentId <= 0 || issued.value == 0)
            continue;
        IssueCorrection c;
        c.documentId = documentId;
        c.issueDocumentId = issued.documentId;
        c.itemId = itemId;
        c.moveId = receiptMoveId;
        c.lotId = lotId;
        c.kind = kind;
        c.account = issued.account;
        c.value = issued.value;
        db.exec(QStringLiteral("INSERT INTO stock_issue_corrections (document_id, issue_document_id, item_id, move_id, "
                               "lot_id, kind, account, value_cents, qty_milli) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {documentId, issued.documentId, itemId, receiptMoveId > 0 ? QVariant(receiptMoveId) : QVariant(),
                 lotId > 0 ? QVariant(lotId) : QVariant(), kind, issued.account, issued.value, unitsStillIssued(c)});
    }
}

namespace {

// The rows of stock_issue_corrections as IssueCorrection.
const QString correctionColumns = QStringLiteral(
    "SELECT c.document_id, c.issue_document_id, CASE WHEN s.storno_of IS NOT NULL THEN s.storno_of ELSE s.id END, "
    "c.item_id, COALESCE(c.move_id, 0), COALESCE(c.lot_id, 0), c.kind, c.account, c.value_cents, c.qty_milli, "
    "i.valuation = 'fifo' AND c.move_id IS NOT NULL, i.valuation = 'specific' AND i.tracking <> '' "
    "AND c.lot_id IS NOT NULL FROM stock_issue_corrections c JOIN documents s ON s.id = c.document_id "
    "JOIN stock_items i ON i.id = c.item_id ");

QList<IssueCorrection> readCorrections(const Database &db, const QString &condition, const QVariantList &values)
{
    QSqlQuery q = db.exec(correctionColumns + condition + QStringLiteral(" ORDER BY c.rowid"), values);
    QList<IssueCorrection> list;
    while (q.next())
        list.append(IssueCorrection{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                                    q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5).toLongLong(),
                                    q.value(6).toString(), q.value(7).toString(), q.value(8).toLongLong(),
                                    q.value(9).toLongLong(), q.value(10).toBool(), q.value(11).toBool()});
    return list;
}

} // namespace

QList<IssueCorrection> StockService::issueCorrections(qint64 issueDocumentId, qint64 itemId) const
{
    return readCorrections(db,
                           QStringLiteral("WHERE c.issue_document_id = ? AND (? = 0 OR c.item_id = ?) "
                                          "AND s.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents r "
                                          "WHERE r.storno_of = s.id AND r.status = 'posted')"),
                           {issueDocumentId, itemId, itemId});
}

QList<IssueCorrection> StockService::correctionsBy(qint64 documentId) const
{
    return readCorrections(db, QStringLiteral("WHERE c.document_id = ?"), {documentId});
}

qint64 StockService::unitsStillIssued(const IssueCorrection &c, qint64 leaving) const
{
    // The issue, the customer's notes against it and the reversals of both.
    return db
        .scalar(QStringLiteral("WITH g AS (SELECT id FROM documents WHERE id = ? OR (related_doc_id = ? AND "
                               "type_code = 'КИ')) SELECT COALESCE(-SUM(t.qty_milli), 0) FROM stock_moves t "
                               "JOIN stock_items i ON i.id = t.item_id "
                               "WHERE t.document_id IN (SELECT id FROM g UNION SELECT s.id FROM documents s "
                               "WHERE s.storno_of IN (SELECT id FROM g)) AND t.document_id <> ? AND t.item_id = ? "
                               "AND substr(t.kind, 1, 8) <> 'transfer' AND (i.valuation <> 'fifo' OR ? = 0 OR "
                               "t.layer_id = ?) AND (i.valuation <> 'specific' OR i.tracking = '' OR ? = 0 OR "
                               "t.lot_id = ?)"),
                {c.issueDocumentId, c.issueDocumentId, leaving, c.itemId, c.moveId, c.moveId, c.lotId, c.lotId})
        .toLongLong();
}

qint64 StockService::givenBack(const IssueCorrection &c, qint64 stillIssued)
{
    if (c.qty <= 0)
        return 0;
    return mulDivRound(c.value, std::clamp<qint64>(c.qty - stillIssued, 0, c.qty), c.qty);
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

QList<ProductShare> StockService::throughProducts(ReceiptShare &share, qint64 itemId, int depth) const
{
    QList<ProductShare> products;
    const ProductionService production(db, user);
    for (qsizetype i = share.issued.size() - 1; i >= 0; --i) {
        const IssuedShare issued = share.issued[i];
        if (issued.orderId <= 0 || issued.value == 0)
            continue;
        // What the units taken in carry of the materials goes on with them;
        // an open order keeps the share of what still waits in it.
        const qint64 carried = production.carriedByOutput(issued.orderId, itemId, issued.value);
        if (carried == 0)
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
        const qint64 size = carried < 0 ? -carried : carried;
        const QList<qint64> parts = splitByWeights(size, weights);
        for (int r = 0; r < receipts.size(); ++r) {
            const qint64 part = carried < 0 ? -parts[r] : parts[r];
            if (part == 0)
                continue;
            receipts[r].split = shareOfReceipt(receipts[r].moveId, part);
            // A product that went on into another order.
            products += throughProducts(receipts[r].split, receipts[r].itemId, depth + 1);
            products.append(receipts[r]);
        }
        if (carried == issued.value)
            share.issued.removeAt(i);
        else
            share.issued[i].value -= carried;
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

} // namespace tolmo

// The reversal of a document's stock: its moves copied back, the changes of value it made taken
// back off the goods held and off the cost of the goods issued since, refused while goods it took
// in have left since.
#include "services/stock/DocumentStock.h"

#include "data/BoundRows.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "services/documents/PostingRegistry.h"
#include "services/stock/DocumentStockParts.h"
#include "services/stock/ItemFacts.h"
#include "services/stock/ProductionService.h"
#include "services/stock/StockLayers.h"
#include "services/stock/StockPosition.h"
#include "services/vat/PartialCreditService.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace tolmo {

using stockdocs::documentReference;
using stockdocs::writeCostShare;

namespace {

// The rows of a query whose first column is a document id, or minus the id
// of a row without a document, and whose second is an ISO date, as the user
// finds them: "ФА 12", or "движението от 05.03.2026" without a document.
// Six at most, then how many more.
QStringList stockDocumentsNamed(const Database &db, const QList<std::pair<qint64, QString>> &rows)
{
    QStringList names;
    for (const auto &[id, date] : rows) {
        if (names.size() == 6) {
            names.append(QStringLiteral("още %1").arg(rows.size() - 6));
            break;
        }
        names.append(id > 0 ? documentReference(db, id)
                            : QStringLiteral("движението от %1")
                                  .arg(fromIsoDate(date).toString(QStringLiteral("dd.MM.yyyy"))));
    }
    return names;
}

QStringList stockDocumentsNamed(const Database &db, QSqlQuery &q)
{
    QList<std::pair<qint64, QString>> rows;
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    q.finish();
    return stockDocumentsNamed(db, rows);
}

// The issues of older files, which name no layer, that took units of a
// first-in first-out receipt: they draw on the oldest layers in turn, as
// the stock values them. Their documents (minus the move's id without one)
// with their dates.
QList<std::pair<qint64, QString>> unnamedIssuesOfLayer(const Database &db, qint64 itemId, qint64 moveId)
{
    // What each layer holds before those issues: its receipt and what
    // names it, oldest first.
    QSqlQuery layers = db.exec(
        QStringLiteral("SELECT m.id, m.qty_milli + COALESCE((SELECT SUM(t.qty_milli) FROM stock_moves t LEFT JOIN "
                       "documents dt ON dt.id = t.document_id WHERE t.layer_id = m.id AND t.item_id = m.item_id "
                       "AND (t.document_id IS NULL OR dt.status = 'posted')), 0) FROM stock_moves m "
                       "LEFT JOIN documents d ON d.id = m.document_id WHERE m.item_id = ? AND m.qty_milli > 0 "
                       "AND m.layer_id IS NULL AND substr(m.kind, 1, 8) <> 'transfer' "
                       "AND (m.document_id IS NULL OR d.status = 'posted') ORDER BY m.move_date, m.id"),
        {itemId});
    qint64 start = -1;
    qint64 end = 0;
    while (layers.next() && start < 0) {
        const qint64 qty = std::max<qint64>(layers.value(1).toLongLong(), 0);
        if (layers.value(0).toLongLong() == moveId)
            start = end;
        end += qty;
    }
    layers.finish();
    QList<std::pair<qint64, QString>> found;
    if (start < 0 || end <= start)
        return found;
    // The issues, each less what its reversal gave back, in the order they
    // draw.
    QSqlQuery issues = db.exec(
        QStringLiteral("SELECT COALESCE(m.document_id, -m.id), m.move_date, -m.qty_milli - COALESCE((SELECT "
                       "SUM(r.qty_milli) FROM stock_moves r JOIN documents dr ON dr.id = r.document_id "
                       "WHERE r.layer_id = m.id AND r.item_id = m.item_id AND dr.status = 'posted'), 0) "
                       "FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id WHERE m.item_id = ? "
                       "AND m.qty_milli < 0 AND m.layer_id IS NULL AND substr(m.kind, 1, 8) <> 'transfer' "
                       "AND (m.document_id IS NULL OR d.status = 'posted') ORDER BY m.move_date, m.id"),
        {itemId});
    qint64 drawn = 0;
    while (issues.next() && drawn < end) {
        const qint64 qty = issues.value(2).toLongLong();
        if (qty <= 0)
            continue;
        const qint64 id = issues.value(0).toLongLong();
        if (drawn + qty > start && (found.isEmpty() || found.last().first != id))
            found.append({id, issues.value(1).toString()});
        drawn += qty;
    }
    return found;
}

// "него" or "тях": the documents to reverse first, one or more.
QString firstThem(const QStringList &named)
{
    return named.size() == 1 ? QStringLiteral("него") : QStringLiteral("тях");
}

// Why the goods of `name` that the document `reference` took in or gave
// back cannot leave with its reversal: the later issues `named` drew on
// them (`drawn`: by their layer or lot), or took them into their average.
QString takenRefusal(const QString &name, const QString &reference, const QStringList &named, bool drawn)
{
    return (drawn ? QStringLiteral("%1 от %2 вече са изписани с %3: сторнирайте първо %4.")
                  : QStringLiteral("%1 от %2 влизат в средната цена на изписаното след тях с %3: "
                                   "сторнирайте първо %4."))
        .arg(QStringLiteral("„%1“").arg(name), reference, named.join(QStringLiteral(", ")), firstThem(named));
}

// The issues of the item, or of its lot where `lotId` is not 0, after its
// move `moveId` of `date` that still stand, whose average took that move's
// goods in: their documents (minus the move's id without one) with their
// first dates, in the order they were issued.
QSqlQuery issuesAfter(const Database &db, qint64 itemId, const QString &date, qint64 moveId, qint64 lotId)
{
    static const QString sql =
        QStringLiteral("SELECT COALESCE(t.document_id, -t.id), MIN(t.move_date) FROM stock_moves t "
                       "LEFT JOIN documents d ON d.id = t.document_id "
                       "WHERE t.item_id = ? AND t.qty_milli < 0 AND substr(t.kind, 1, 8) <> 'transfer' "
                       "AND (t.move_date > ? OR (t.move_date = ? AND t.id > ?)) AND (? = 0 OR t.lot_id = ?) AND ") +
        stockStanding.arg(QLatin1String("t")) + QStringLiteral(" GROUP BY 1 ORDER BY 2, MIN(t.id)");
    return db.exec(sql, {itemId, date, date, moveId, lotId, lotId});
}

} // namespace

void DocumentStock::reverse(qint64 reversed, qint64 reversal, const QDate &date) const
{
    QString taken = receiptsTaken(reversed);
    if (taken.isEmpty())
        taken = givenBackTaken(reversed);
    if (!taken.isEmpty())
        throw DbError(taken);
    // Delivery costs whose share of issued goods went on with another
    // document would leave that share off the stock account twice.
    // A supplier's note passes its own share on: it goes with the note.
    QSqlQuery passed = db.exec(
        QStringLiteral("SELECT l.document_id, p.doc_date FROM stock_landed_issued l JOIN documents p ON p.id = l.document_id "
                       "WHERE l.cost_document_id = ? AND l.document_id <> l.cost_document_id AND p.status = 'posted' "
                       "AND NOT EXISTS (SELECT 1 FROM documents r "
                       "WHERE r.storno_of = p.id AND r.status = 'posted') ORDER BY l.document_id"),
        {reversed});
    const QStringList passedOn = stockDocumentsNamed(db, passed);
    if (!passedOn.isEmpty())
        throw DbError(QStringLiteral("Делът от разходите по %1 за изписаните стоки е отнесен с %2: сторнирайте първо %3.")
                          .arg(documentReference(db, reversed), passedOn.join(QStringLiteral(", ")),
                               firstThem(passedOn)));
    // An issue's copy names the layer the issue drew on, so its units go
    // back there at the cost they left with; a receipt's copy names the
    // receipt itself and empties its layer. The copy of an issue that names
    // no layer (older files, or goods valued otherwise when it left) names
    // the issue: it is no new layer of its own, and its units go back
    // where the issue took them from.
    db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, note, "
                           "warehouse_id, lot_id, kind, layer_id) SELECT item_id, ?, ?, -qty_milli, -value_cents, "
                           "'Сторно', warehouse_id, lot_id, kind, CASE WHEN layer_id IS NOT NULL THEN layer_id "
                           "WHEN substr(kind, 1, 8) <> 'transfer' THEN id END "
                           "FROM stock_moves WHERE document_id = ?"),
            {reversal, isoDate(date), reversed});
    reverseCorrections(reversed, reversal, date, true);
    reverseValueChanges(reversed, reversal, date);
    reverseCorrections(reversed, reversal, date, false);
    // Goods moved on to another warehouse since would leave this one below
    // zero from then on: the posting asks StockService::movesRefusal.
}

void DocumentStock::reverseCorrections(qint64 reversed, qint64 reversal, const QDate &date, bool ofIssue) const
{
    // The issue reversed brings its units back at the cost it was left
    // with, where its share of each change would have been, less what
    // units given back before took with them. A change reversed gives each
    // issue back, by its own entries reversed, the share it passed on; the
    // units the issue gave back since brought their part of it back to the
    // goods held, and it comes off them instead.
    const StockService stock(db, user);
    const QList<IssueCorrection> corrections = ofIssue ? stock.issueCorrections(reversed) : stock.correctionsBy(reversed);
    if (corrections.isEmpty())
        return;
    qint64 lineNo =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM entries WHERE document_id = ?"), {reversal})
            .toLongLong();
    for (const IssueCorrection &c : corrections) {
        const qint64 value = ofIssue ? c.value - StockService::givenBack(c, stock.unitsStillIssued(c, reversal))
                                     : -StockService::givenBack(c, stock.unitsStillIssued(c));
        if (value != 0)
            writeCorrectionBack(c, value, reversal, date, lineNo,
                                ofIssue ? QStringLiteral("Сторно: дял от %1").arg(documentReference(db, c.changedBy))
                                        : QStringLiteral("Сторно: дял от %1 за върнатите")
                                              .arg(documentReference(db, reversed)));
    }
}

void DocumentStock::writeCorrectionBack(const IssueCorrection &c, qint64 value, qint64 reversal, const QDate &date,
                                        qint64 &lineNo, const QString &note) const
{
    db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, lot_id, move_id, document_id, adj_date, "
                           "value_cents, kind, note) VALUES (?, ?, ?, ?, ?, ?, ?, 'Сторно')"),
            {c.itemId, c.lotId > 0 ? QVariant(c.lotId) : QVariant(), c.moveId > 0 ? QVariant(c.moveId) : QVariant(),
             reversal, isoDate(date), value, c.kind});
    const ItemFacts item = itemFacts(db, c.itemId);
    writeCostShare(db, reversal, lineNo, c.account, item.stockAccount, -value,
                   QStringLiteral("%1 за изписаното: %2").arg(note, item.name), c.itemId);
    // Materials of a production order: the correction was charged to the
    // order, and leaves it with the materials.
    const qint64 order = db.scalar(QStringLiteral("SELECT COALESCE(MIN(order_id), 0) FROM production_entries "
                                                  "WHERE document_id = ? AND kind = 'material'"),
                                   {c.issueDocumentId})
                             .toLongLong();
    ReceiptShare back;
    back.issued.append(IssuedShare{c.issueDocumentId, c.account, -value, order});
    StockService(db, user).chargeOrders(back, reversal, date, QStringLiteral("%1 за вложените материали").arg(note));
}

void DocumentStock::reverseValueChanges(qint64 reversed, qint64 reversal, const QDate &date) const
{
    struct Change {
        qint64 item;
        qint64 lot;
        qint64 move;
        qint64 value;
        QDate date;
        QString kind;
    };
    QList<Change> changes;
    QSqlQuery q = db.exec(QStringLiteral("SELECT item_id, COALESCE(lot_id, 0), COALESCE(move_id, 0), value_cents, adj_date, "
                                         "kind FROM stock_adjustments WHERE document_id = ? ORDER BY id"),
                          {reversed});
    while (q.next())
        changes.append(Change{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                              q.value(3).toLongLong(), fromIsoDate(q.value(4).toString()), q.value(5).toString()});
    q.finish();
    if (changes.isEmpty())
        return;

    // Which issues took part of the change: a write-down's, those booked
    // after its entry; spread delivery costs', those booked after the
    // document that passed on the share of the goods already issued, or
    // every issue since the goods came when nothing was issued before.
    const qint64 writtenDown =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM entries WHERE document_id = ?"), {reversed}).toLongLong();
    const qint64 spread = db.scalar(QStringLiteral("SELECT COALESCE(MAX(e.id), 0) FROM stock_landed_issued l "
                                                   "JOIN entries e ON e.document_id = l.document_id "
                                                   "WHERE l.cost_document_id = ?"),
                                    {reversed})
                              .toLongLong();
    const StockService stock(db, user);
    const QString reference = documentReference(db, reversed);
    qint64 lineNo =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM entries WHERE document_id = ?"), {reversal})
            .toLongLong();
    for (const Change &c : changes) {
        // What stays on the goods held goes back off them; the share that
        // left with the goods issued since went with their cost and comes
        // back off the accounts it went to, or the goods held would keep
        // too little (or too much) and the cost of those issued the change.
        // The value production adds to its product is the product's alone.
        ReceiptShare share;
        share.kept = c.value;
        if (c.kind == QLatin1String("impairment") || c.move > 0) {
            ValueChange change;
            change.itemId = c.item;
            change.moveId = c.move;
            change.lotId = c.lot;
            change.value = c.value;
            change.afterEntry = c.kind == QLatin1String("impairment") ? writtenDown : spread;
            change.from = c.date;
            share = stock.shareOfChange(change);
        }
        const QString finished = stock.finishedOrder(share);
        if (!finished.isEmpty())
            throw DbError(QStringLiteral("Част от стоките, чиято стойност променя %1, е вложена в приключената "
                                         "производствена поръчка %2: сторното не може да стигне до нея.")
                              .arg(reference, finished));
        if (share.kept != 0 || share.passed() != 0)
            db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, lot_id, move_id, document_id, adj_date, "
                                   "value_cents, kind, note, passed_cents) VALUES (?, ?, ?, ?, ?, ?, ?, 'Сторно', ?)"),
                    {c.item, c.lot > 0 ? QVariant(c.lot) : QVariant(), c.move > 0 ? QVariant(c.move) : QVariant(),
                     reversal, isoDate(date), -share.kept, c.kind, -share.passed()});
        if (share.issued.isEmpty())
            continue;
        const ItemFacts item = itemFacts(db, c.item);
        ReceiptShare back;
        for (const IssuedShare &issued : share.issued) {
            back.issued.append(IssuedShare{issued.documentId, issued.account, -issued.value, issued.orderId});
            writeCostShare(db, reversal, lineNo, issued.account, item.stockAccount, -issued.value,
                           QStringLiteral("Сторно: дял от %1 за изписаното: %2").arg(reference, item.name), c.item);
        }
        stock.recordIssuedShares(reversal, c.item, c.move, c.lot, c.kind, back);
        stock.chargeOrders(back, reversal, date,
                           QStringLiteral("Сторно: дял от %1 за вложените материали").arg(reference));
    }
}

QString DocumentStock::givenBackTaken(qint64 documentId) const
{
    // Goods a customer gave back went back to the delivery they left, and
    // later issues may have taken them again: first in, first out, the
    // delivery's layer would be left holding less than nothing; at an
    // average (or a lot's), the issues since took them into their price.
    const StockLayers layers(db);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT m.layer_id, m.item_id, MIN(m.id), MIN(m.move_date), i.name, i.valuation, "
                       "SUM(m.qty_milli), COALESCE(m.lot_id, 0), "
                       "i.tracking FROM stock_moves m JOIN stock_items i ON i.id = m.item_id "
                       "WHERE m.document_id = ? AND m.qty_milli > 0 AND m.layer_id IS NOT NULL "
                       "AND substr(m.kind, 1, 8) <> 'transfer' GROUP BY m.layer_id, m.item_id ORDER BY MIN(m.id)"),
        {documentId});
    struct GivenBack {
        qint64 layer;
        qint64 item;
        qint64 move;
        QString date;
        QString name;
        bool fifo;
        qint64 left;
        bool layered;
        qint64 lot;
        bool byLot;
    };
    QList<GivenBack> list;
    while (q.next())
        list.append(GivenBack{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                              q.value(3).toString(), q.value(4).toString(), q.value(5).toString() == QLatin1String("fifo"),
                              -q.value(6).toLongLong(), false, q.value(7).toLongLong(),
                              q.value(5).toString() == QLatin1String("specific") && !q.value(8).toString().isEmpty()});
    q.finish();
    // What the layer keeps less what was given back to it.
    for (GivenBack &g : list) {
        if (!g.fifo)
            continue;
        const std::optional<FifoLayer> layer = layers.layer(g.layer);
        g.layered = layer.has_value();
        g.left += layer ? layer->qty : 0;
    }
    for (const GivenBack &g : list) {
        QSqlQuery issues;
        if (g.fifo) {
            if (!g.layered || g.left >= 0)
                continue;
            issues = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, -t.id), MIN(t.move_date) FROM stock_moves t "
                                            "LEFT JOIN documents d ON d.id = t.document_id WHERE t.layer_id = ? "
                                            "AND t.item_id = ? AND t.qty_milli < 0 AND t.id > ? AND ") +
                                 stockStanding.arg(QLatin1String("t")) +
                                 QStringLiteral(" GROUP BY 1 ORDER BY 2, MIN(t.id)"),
                             {g.layer, g.item, g.move});
        } else {
            issues = issuesAfter(db, g.item, g.date, g.move, g.byLot ? g.lot : 0);
        }
        const QStringList named = stockDocumentsNamed(db, issues);
        if (!named.isEmpty())
            return takenRefusal(g.name, documentReference(db, documentId), named, g.fifo || g.byLot);
    }
    return QString();
}

QString DocumentStock::receiptsTaken(qint64 documentId) const
{
    // Every goods receipt of the document with what its item is valued by.
    QSqlQuery receipts = db.exec(
        QStringLiteral("SELECT m.id, m.item_id, m.move_date, COALESCE(m.lot_id, 0), i.name, i.valuation, i.tracking "
                       "FROM stock_moves m JOIN stock_items i ON i.id = m.item_id "
                       "WHERE m.document_id = ? AND m.qty_milli > 0 AND m.layer_id IS NULL "
                       "AND substr(m.kind, 1, 8) <> 'transfer' ORDER BY m.id"),
        {documentId});
    struct Receipt {
        qint64 move;
        qint64 item;
        QString date;
        qint64 lot;
        QString name;
        QString valuation;
        QString tracking;
    };
    QList<Receipt> list;
    while (receipts.next())
        list.append(Receipt{receipts.value(0).toLongLong(), receipts.value(1).toLongLong(), receipts.value(2).toString(),
                            receipts.value(3).toLongLong(), receipts.value(4).toString(),
                            receipts.value(5).toString(), receipts.value(6).toString()});
    receipts.finish();
    if (list.isEmpty())
        return QString();
    const QString reference = documentReference(db, documentId);
    for (const Receipt &r : list) {
        // A first-in first-out layer is taken by the issues that name it,
        // or by those of older files that reach it from the oldest layer;
        // an average (or a lot's) by every issue after the receipt, whose
        // cost it entered. An issue and its reversal cancel out.
        QSqlQuery q;
        if (r.valuation == QLatin1String("fifo"))
            q = db.exec(QStringLiteral("SELECT COALESCE(d.storno_of, t.document_id, -t.id), MIN(t.move_date) "
                                       "FROM stock_moves t LEFT JOIN documents d ON d.id = t.document_id "
                                       "WHERE t.layer_id = ? AND (t.document_id IS NULL OR d.status = 'posted') "
                                       "GROUP BY 1 HAVING SUM(t.qty_milli) <> 0 ORDER BY 2, MIN(t.id)"),
                        {r.move});
        else
            q = issuesAfter(db, r.item, r.date, r.move, r.tracking.isEmpty() ? 0 : r.lot);
        QStringList issues = stockDocumentsNamed(db, q);
        if (issues.isEmpty() && r.valuation == QLatin1String("fifo"))
            issues = stockDocumentsNamed(db, unnamedIssuesOfLayer(db, r.item, r.move));
        if (!issues.isEmpty())
            return takenRefusal(r.name, reference, issues,
                                r.valuation == QLatin1String("fifo") ||
                                    (r.valuation == QLatin1String("specific") && r.lot > 0));
        // Costs spread onto the receipt, or a write-down of its layer, by
        // another document would stay in the stock without the goods.
        QSqlQuery changes = db.exec(
            QStringLiteral("SELECT COALESCE(d.storno_of, a.document_id, -a.id), MIN(a.adj_date) FROM stock_adjustments a "
                           "LEFT JOIN documents d ON d.id = a.document_id WHERE a.move_id = ? "
                           "AND COALESCE(a.document_id, 0) <> ? AND (a.document_id IS NULL OR d.status = 'posted') "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = COALESCE(d.storno_of, "
                           "a.document_id) AND r.status = 'posted') "
                           "GROUP BY 1 HAVING SUM(a.value_cents) <> 0 ORDER BY 2"),
            {r.move, documentId});
        const QStringList changed = stockDocumentsNamed(db, changes);
        if (!changed.isEmpty())
            return QStringLiteral("Стойността на %1 от %2 е променена с %3: сторнирайте първо %4.")
                .arg(QStringLiteral("„%1“").arg(r.name), reference, changed.join(QStringLiteral(", ")),
                     firstThem(changed));
    }
    return QString();
}

} // namespace tolmo

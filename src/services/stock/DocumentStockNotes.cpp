// What notes to an invoice do to its goods: a customer's note brings goods back at the value they
// left with, a supplier's note sends goods back to their delivery or changes what the delivery's
// goods cost.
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

void DocumentStock::receiveReturns(const Document &note, qint64 invoiceId) const
{
    qint64 lineNo =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM entries WHERE document_id = ?"), {note.id})
            .toLongLong();
    for (const DocLine &line : note.docLines) {
        const ItemFacts item = itemFacts(db, line.itemId);
        if (!item.found || !item.goods)
            continue;
        const qint64 returned = -roundedDivide(line.quantity.value, 1000);
        if (returned <= 0)
            continue;

        QSqlQuery issuedQuery = db.exec(
            // The stornos of earlier notes bring their returns back in.
            QStringLiteral("SELECT COALESCE(SUM(-qty_milli), 0), COALESCE(SUM(-value_cents), 0) FROM stock_moves m "
                           "WHERE m.item_id = ? AND (m.document_id = ? OR m.document_id = ? OR m.document_id IN "
                           "(SELECT id FROM documents WHERE related_doc_id = ? AND status = 'posted') OR "
                           "m.document_id IN (SELECT r.id FROM documents r JOIN documents n ON n.id = r.storno_of "
                           "WHERE n.related_doc_id = ? AND n.status = 'posted' AND r.status = 'posted'))"),
            {line.itemId, invoiceId, note.id, invoiceId, invoiceId});
        issuedQuery.next();
        const qint64 issued = issuedQuery.value(0).toLongLong();
        issuedQuery.finish();
        if (issued <= 0)
            continue; // the sale did not issue from stock
        if (returned > issued)
            throw DbError(QStringLiteral("Връщат се %1 %2 %3, а с фактурата са изписани %4.")
                              .arg(StockService::formatQty(returned), item.unit, item.name,
                                   StockService::formatQty(issued)));
        // The units come back as the sale's own issue moves undone, the
        // last drawn first, each to the layer, lot and warehouse it left:
        // the goods bought first are still sold first (IAS 2.27), and a lot
        // keeps its units. Earlier notes have undone the last of them.
        const qint64 alreadyBack = db.scalar(
            QStringLiteral("SELECT COALESCE(SUM(qty_milli), 0) FROM stock_moves m WHERE m.item_id = ? AND "
                           "(m.document_id IN (SELECT id FROM documents WHERE related_doc_id = ? AND status = 'posted') "
                           "OR m.document_id IN (SELECT r.id FROM documents r JOIN documents n ON n.id = r.storno_of "
                           "WHERE n.related_doc_id = ? AND n.status = 'posted' AND r.status = 'posted'))"),
            {line.itemId, invoiceId, invoiceId}).toLongLong();
        struct Part {
            qint64 move;
            qint64 layer;
            qint64 warehouse;
            QVariant lot;
            QString kind;
            qint64 qty;
            qint64 value;
        };
        QList<Part> parts;
        {
            QSqlQuery moves = db.exec(
                QStringLiteral("SELECT id, COALESCE(layer_id, id), warehouse_id, lot_id, kind, -qty_milli, -value_cents "
                               "FROM stock_moves WHERE document_id = ? AND item_id = ? AND qty_milli < 0 "
                               "ORDER BY id DESC"),
                {invoiceId, line.itemId});
            qint64 skip = std::max<qint64>(alreadyBack, 0);
            qint64 wanted = returned;
            while (moves.next() && wanted > 0) {
                const qint64 qty = moves.value(5).toLongLong();
                const qint64 value = moves.value(6).toLongLong();
                const qint64 skipped = std::min(skip, qty);
                skip -= skipped;
                const qint64 take = std::min(qty - skipped, wanted);
                if (take <= 0)
                    continue;
                wanted -= take;
                // Of a move taken back in parts, each part is the value
                // between the units undone before it and after it, so the
                // parts add up to the move.
                const qint64 share = mulDivRound(value, skipped + take, qty) - mulDivRound(value, skipped, qty);
                parts.append(Part{moves.value(0).toLongLong(), moves.value(1).toLongLong(), moves.value(2).toLongLong(),
                                  moves.value(3), moves.value(4).toString(), take, share});
            }
        }
        if (parts.isEmpty())
            continue;
        // What reached the sale's cost after it (a supplier's rebate,
        // delivery costs spread, their reversal or a write-down's) comes
        // back with the units given back of the delivery it changed, in
        // their share of the units it lay on.
        const StockService stock(db, user);
        for (const IssueCorrection &c : stock.issueCorrections(invoiceId, line.itemId)) {
            qint64 back = 0;
            int last = -1;
            for (int i = 0; i < parts.size(); ++i)
                if ((!c.byLayer || parts[i].layer == c.moveId) && (!c.byLot || parts[i].lot.toLongLong() == c.lotId)) {
                    back += parts[i].qty;
                    last = i;
                }
            if (last < 0)
                continue;
            const qint64 out = stock.unitsStillIssued(c);
            parts[last].value += StockService::givenBack(c, out - back) - StockService::givenBack(c, out);
        }
        qint64 value = 0;
        for (const Part &part : parts)
            value += part.value;
        if (value != 0)
            db.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, "
                                   "note, quantity_micros, unit, item_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {note.id, ++lineNo, line.accountCode, item.stockAccount, -value,
                     QStringLiteral("Отчетна стойност на върнатите: %1 %2 %3")
                         .arg(StockService::formatQty(returned), item.unit, item.name),
                     line.quantity.value, item.unit, line.itemId});
        for (const Part &part : parts)
            db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                                   "note, warehouse_id, lot_id, kind, layer_id) VALUES (?, ?, ?, ?, ?, 'Върната стока', "
                                   "?, ?, ?, ?)"),
                    {line.itemId, note.id, isoDate(note.date), part.qty, part.value, part.warehouse, part.lot,
                     part.kind, part.layer});
    }
}

void DocumentStock::supplierNote(const Document &note, qint64 invoiceId) const
{
    const StockService stock(db, user);
    const QString reference = documentReference(db, invoiceId);
    const QString date = isoDate(note.date);
    // The invoice's own receipts, each with what it still holds: its units
    // less those drawn on it since, its value with its landed costs and
    // write-downs less what those draws took.
    struct Receipt {
        qint64 move;
        qint64 item;
        qint64 warehouse;
        QVariant lot;
        QString account;
        QString valuation;
        qint64 received;
        qint64 value;
        qint64 held;
        qint64 heldValue;
        FifoLayer layer; // first in, first out: the receipt's layer as kept
    };
    QList<Receipt> receipts;
    {
        // First in, first out, what the receipt's layer keeps. At the
        // average the units of the receipt not yet sent back are all still
        // held, at the receipt's own price with every change of it, the part
        // the change passed on to the goods issued since included: which of
        // the goods held were that delivery's the average does not tell.
        const StockLayers layers(db);
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT m.id, m.item_id, m.warehouse_id, m.lot_id, i.account_code, i.valuation, m.qty_milli, "
                           "m.value_cents, m.qty_milli + COALESCE((SELECT SUM(t.qty_milli) FROM stock_moves t "
                           "WHERE t.layer_id = m.id AND t.item_id = m.item_id), 0), m.value_cents + COALESCE((SELECT "
                           "SUM(t.value_cents) FROM stock_moves t WHERE t.layer_id = m.id AND t.item_id = m.item_id), 0) "
                           "+ COALESCE((SELECT SUM(a.value_cents + a.passed_cents) FROM stock_adjustments a "
                           "WHERE a.move_id = m.id AND a.pending = 0), 0) "
                           "FROM stock_moves m JOIN stock_items i ON i.id = m.item_id WHERE m.document_id = ? "
                           "AND m.qty_milli > 0 AND m.layer_id IS NULL AND substr(m.kind, 1, 8) <> 'transfer' ORDER BY m.id"),
            {invoiceId});
        while (q.next()) {
            Receipt r{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                      q.value(3), q.value(4).toString(), q.value(5).toString(), q.value(6).toLongLong(),
                      q.value(7).toLongLong(), q.value(8).toLongLong(), q.value(9).toLongLong(), FifoLayer{}};
            if (r.valuation == QLatin1String("fifo")) {
                r.layer = layers.layer(r.move).value_or(FifoLayer{r.move, 0, 0, 0, 0, 0, 0});
                r.held = r.layer.qty;
                r.heldValue = r.layer.value;
            }
            receipts.append(r);
        }
    }

    // Goods sent back cancel that part of the purchase at its own price.
    QSet<qint64> returnedItems;
    if (note.typeCode == QStringLiteral("КИП")) {
        for (const DocLine &line : note.docLines) {
            const ItemFacts item = itemFacts(db, line.itemId);
            if (!item.found || !item.goods)
                continue;
            qint64 wanted = -roundedDivide(line.quantity.value, 1000);
            if (wanted <= 0)
                continue;
            qint64 held = 0;
            for (const Receipt &r : std::as_const(receipts))
                if (r.item == line.itemId)
                    held += std::max<qint64>(r.held, 0);
            if (wanted > held)
                throw DbError(QStringLiteral("Връщат се %1 %2 %3, а от доставката с %4 са налични %5.")
                                  .arg(StockService::formatQty(wanted), item.unit, item.name, reference,
                                       StockService::formatQty(held)));
            for (Receipt &r : receipts) {
                if (r.item != line.itemId || r.held <= 0 || wanted <= 0)
                    continue;
                const qint64 take = std::min(wanted, r.held);
                // First in, first out, the units leave their layer as an
                // issue's would.
                const qint64 value = r.valuation == QLatin1String("fifo")
                                         ? StockService::layerTake(r.layer, take)
                                         : (take == r.held ? r.heldValue : mulDivRound(r.heldValue, take, r.held));
                wanted -= take;
                r.held -= take;
                r.heldValue -= value;
                r.layer.qty = r.held;
                r.layer.value = r.heldValue;
                db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                                       "note, warehouse_id, lot_id, kind, layer_id) VALUES (?, ?, ?, ?, ?, "
                                       "'Върната на доставчика', ?, ?, 'issue', ?)"),
                        {line.itemId, note.id, date, -take, -value, r.warehouse, r.lot, r.move});
                returnedItems.insert(line.itemId);
            }
        }
    }

    // Goods sent back leave at their value with the delivery costs they
    // carry; what of that value the supplier does not credit (their share
    // of the freight, a fee kept for taking them back) is a cost of the
    // period, never a dearer price of the goods kept.
    {
        qint64 costLine =
            db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM entries WHERE document_id = ?"), {note.id})
                .toLongLong();
        for (const qint64 itemId : std::as_const(returnedItems)) {
            const ItemFacts item = itemFacts(db, itemId);
            const qint64 credited =
                db.scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = ? THEN amount_cents ELSE 0 END) - "
                                         "SUM(CASE WHEN credit_code = ? THEN amount_cents ELSE 0 END), 0) FROM entries "
                                         "WHERE document_id = ? AND item_id = ?"),
                           {item.stockAccount, item.stockAccount, note.id, itemId})
                    .toLongLong();
            const qint64 moved =
                db.scalar(QStringLiteral("SELECT COALESCE(SUM(value_cents), 0) FROM stock_moves WHERE document_id = ? "
                                         "AND item_id = ?"),
                           {note.id, itemId})
                    .toLongLong();
            const qint64 uncredited = credited - moved;
            if (uncredited <= 0)
                continue;
            const QString expense = QStringLiteral("609");
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1"),
                          {expense})
                    .toLongLong() == 0)
                throw DbError(QStringLiteral("Върнатата стока %1 носи %2 доставни разходи, които доставчикът не "
                                             "кредитира; те се отнасят по сметка 609, която липсва в сметкоплана.")
                                  .arg(item.name, Money{uncredited}.toString()));
            writeCostShare(db, note.id, costLine, expense, item.stockAccount, uncredited,
                           QStringLiteral("Некредитирана стойност на върнатата стока: %1").arg(item.name), itemId);
        }
    }

    // What the note leaves on each stock account beside the goods it sent
    // back changes the value of the receipts on that account.
    QSqlQuery residues = db.exec(
        QStringLiteral("SELECT a.code, COALESCE((SELECT SUM(amount_cents) FROM entries WHERE document_id = ? AND "
                       "debit_code = a.code), 0) - COALESCE((SELECT SUM(amount_cents) FROM entries WHERE document_id = ? "
                       "AND credit_code = a.code), 0) - COALESCE((SELECT SUM(m.value_cents) FROM stock_moves m JOIN "
                       "stock_items i ON i.id = m.item_id WHERE m.document_id = ? AND i.account_code = a.code), 0) "
                       "FROM (SELECT DISTINCT account_code AS code FROM stock_items) a"),
        {note.id, note.id, note.id});
    QList<std::pair<QString, qint64>> changes;
    while (residues.next())
        if (residues.value(1).toLongLong() != 0)
            changes.append({residues.value(0).toString(), residues.value(1).toLongLong()});
    residues.finish();
    qint64 lineNo =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM entries WHERE document_id = ?"), {note.id})
            .toLongLong();
    bool passed = false;
    for (const auto &[account, amount] : changes) {
        QList<qint64> weights;
        for (const Receipt &r : std::as_const(receipts))
            weights.append(r.account == account ? std::max<qint64>(r.value, 0) : 0);
        // The shares of the amount's size by the receipts' values, with its
        // sign.
        QList<qint64> shares = StockService::splitByWeights(amount < 0 ? -amount : amount, weights);
        bool any = false;
        for (qint64 &share : shares) {
            any = any || share != 0;
            if (amount < 0)
                share = -share;
        }
        if (!any)
            continue; // no receipt on the account: the value stays as entered
        for (int i = 0; i < receipts.size(); ++i) {
            if (shares[i] == 0)
                continue;
            const Receipt &r = receipts[i];
            ReceiptShare split = stock.shareOfReceipt(r.move, shares[i]);
            // What went into the units a production order took in is in
            // its product now: the note changes the product held, or the
            // cost of the product issued since (ЗДДС, чл. 78 и 115: the
            // note itself is the month's own); what waits in an open order
            // stays with the order.
            const QList<ProductShare> products = stock.throughProducts(split, r.item);
            db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, lot_id, move_id, document_id, adj_date, "
                                   "value_cents, kind, note, passed_cents) VALUES (?, ?, ?, ?, ?, ?, 'landed', ?, ?)"),
                    {r.item, r.lot, r.move, note.id, date, split.kept,
                     QStringLiteral("%1 към %2").arg(note.reference(), reference), shares[i] - split.kept});
            const ItemFacts item = itemFacts(db, r.item);
            const QString issuedNote = QStringLiteral("Дял от %1 за изписаното: %2").arg(note.reference(), item.name);
            for (const IssuedShare &issued : split.issued) {
                writeCostShare(db, note.id, lineNo, issued.account, item.stockAccount, issued.value, issuedNote, r.item);
                passed = true;
            }
            stock.recordIssuedShares(note.id, r.item, r.move, r.lot.toLongLong(), QStringLiteral("landed"), split);
            stock.chargeOrders(split, note.id, note.date,
                               QStringLiteral("Дял от %1 за вложените материали").arg(note.reference()));
            for (const ProductShare &product : products) {
                const ItemFacts made = itemFacts(db, product.itemId);
                db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, move_id, document_id, adj_date, "
                                       "value_cents, kind, note, passed_cents) VALUES (?, ?, ?, ?, ?, 'landed', ?, ?)"),
                        {product.itemId, product.moveId, note.id, date, product.split.kept,
                         QStringLiteral("%1 към %2 за %3").arg(note.reference(), reference, made.name),
                         product.split.passed()});
                writeCostShare(db, note.id, lineNo, product.account, item.stockAccount, product.split.kept,
                               QStringLiteral("Дял от %1 за продукцията %2: %3").arg(note.reference(), made.name, item.name),
                               r.item);
                for (const IssuedShare &issued : product.split.issued)
                    writeCostShare(db, note.id, lineNo, issued.account, item.stockAccount, issued.value, issuedNote,
                                   r.item);
                stock.recordIssuedShares(note.id, product.itemId, product.moveId, 0, QStringLiteral("landed"),
                                         product.split);
                passed = passed || !product.split.issued.isEmpty();
                stock.chargeOrders(product.split, note.id, note.date,
                                   QStringLiteral("Дял от %1 за вложената продукция").arg(note.reference()));
            }
        }
    }
    // The note passes the share of the goods issued on itself: a storno of
    // it takes back from later issues only what they took after it.
    if (passed)
        db.exec(QStringLiteral("INSERT INTO stock_landed_issued (document_id, cost_document_id) VALUES (?, ?)"),
                {note.id, note.id});
}

} // namespace tolmo

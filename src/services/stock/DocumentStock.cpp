#include "services/stock/DocumentStock.h"

#include "data/BoundRows.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "services/documents/PostingRegistry.h"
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

namespace {


// "в Основен склад", "във Варна": the preposition takes its longer form
// before a name that begins with в or ф.
QString inWarehouse(const QString &name)
{
    const QChar first = name.isEmpty() ? QChar() : name.front().toLower();
    return (first == QChar(0x0432) || first == QChar(0x0444) ? QStringLiteral("във ") : QStringLiteral("в ")) + name;
}

// The VAT of a purchase line that the company cannot deduct and so adds to
// the cost of the goods: all of it under a deal without credit, the part
// above the partial-credit coefficient under a deal with partial credit
// (purchase ledger column 13).
qint64 nonDeductibleVat(const Database &db, const Document &doc, const DocLine &line)
{
    if (doc.kind != DocKind::buy)
        return 0; // protocols never add VAT to the cost
    QSqlQuery q = db.exec(QStringLiteral("SELECT no_credit, purchase_vat FROM vat_deals WHERE code = ?"), {line.dealCode});
    if (!q.next())
        return 0;
    if (q.value(0).toInt() != 0)
        return line.vat.cents;
    if (q.value(1).toInt() == 13) {
        // A year without a coefficient deducts nothing.
        const std::optional<Decimal> coefficient = PartialCreditService(db, QString()).coefficient(doc.date.year());
        return line.vat.cents - mulDivRound(line.vat.cents, coefficient ? coefficient->value : 0, Decimal::scale);
    }
    return 0;
}

// The reference of a document, as "ФА 12".
QString documentReference(const Database &db, qint64 documentId)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT type_code, number FROM documents WHERE id = ?"), {documentId});
    Document doc;
    if (q.next()) {
        doc.typeCode = q.value(0).toString();
        doc.number = q.value(1).toString();
    }
    return doc.reference();
}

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

// A line that moves `amount` of an issue's cost between the account it
// went to and the goods' stock account: red, as a storno is, unless the
// company reverses with opposite entries.
void writeCostShare(const Database &db, qint64 documentId, qint64 &lineNo, const QString &account,
                    const QString &stockAccount, qint64 amount, const QString &note, qint64 itemId)
{
    if (amount == 0)
        return;
    QString debit = account;
    QString credit = stockAccount;
    if (amount < 0 && settingText(db, QStringLiteral("storno_reverse")) == QLatin1String("1")) {
        std::swap(debit, credit);
        amount = -amount;
    }
    db.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note, "
                           "item_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {documentId, ++lineNo, debit, credit, amount, note, itemId});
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

} // namespace

DocumentStock::DocumentStock(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

void DocumentStock::apply(const Document &doc) const
{
    if (doc.docLines.isEmpty() || doc.typeCode == QStringLiteral("ДИ") || doc.typeCode == QStringLiteral("КИ"))
        return;
    if (doc.kind == DocKind::sell) {
        issueSold(doc);
        return;
    }
    const QString date = isoDate(doc.date);
    for (const DocLine &line : doc.docLines) {
        const ItemFacts item = itemFacts(db, line.itemId);
        if (!item.found || !item.goods)
            continue;
        const qint64 qty = roundedDivide(line.quantity.value, 1000);
        if (qty < 1)
            continue;
        // Goods kept by lot or serial number are taken in through the
        // warehouse, where the lot is named.
        if (!db.scalar(QStringLiteral("SELECT tracking FROM stock_items WHERE id = ?"), {line.itemId})
                 .toString()
                 .isEmpty())
            continue;
        db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                               "kind) VALUES (?, ?, ?, ?, ?, 'receipt')"),
                {line.itemId, doc.id, date, qty, line.base.cents + nonDeductibleVat(db, doc, line)});
    }
}

void DocumentStock::issueSold(const Document &doc) const
{
    const StockService stock(db, user);
    if (!stock.saleIssues())
        return;
    // The invoice's own warehouse, else the company's.
    const qint64 warehouse = doc.extras.saleWarehouseId > 0 ? doc.extras.saleWarehouseId : stock.saleWarehouse();
    if (doc.extras.saleWarehouseId > 0 &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {warehouse})
                .toLongLong() == 0)
        throw DbError(QStringLiteral("Складът на фактурата не съществува или е спрян: изберете друг склад."));
    const QString date = isoDate(doc.date);

    // The items of the lines, read at once.
    struct Sold {
        QString name;
        QString unit;
        QString account;
        bool goods = false;
        bool tracked = false;
    };
    QStringList ids;
    for (const DocLine &line : doc.docLines)
        if (line.itemId >= 1)
            ids << QString::number(line.itemId);
    if (ids.isEmpty())
        return;
    const QString idList = QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
    // The sale's own moves all carry its date, so whether an item moves
    // after that date holds for every line.
    QHash<qint64, Sold> items;
    QSet<qint64> movedLater;
    {
        SqlRows q(db,
                  QStringLiteral("SELECT i.id, i.name, i.unit, i.account_code, i.kind <> 'service', i.tracking <> '', "
                                 "EXISTS (SELECT 1 FROM stock_moves m WHERE m.item_id = i.id AND m.move_date > ?) "
                                 "FROM stock_items i WHERE i.id IN (SELECT value FROM json_each(?))"),
                  {date, idList});
        while (q.next()) {
            const qint64 id = q.integer(0);
            items.insert(id, Sold{q.text(1), q.text(2), q.text(3), q.integer(4) != 0, q.integer(5) != 0});
            if (q.integer(6) != 0)
                movedLater.insert(id);
        }
    }

    struct Line {
        const DocLine *line;
        qint64 qty;
    };
    QList<Line> lines;
    QList<std::pair<qint64, qint64>> untracked;
    for (const DocLine &line : doc.docLines) {
        const auto it = items.constFind(line.itemId);
        const qint64 qty = roundedDivide(line.quantity.value, 1000);
        if (it == items.constEnd() || !it->goods || qty < 1)
            continue;
        lines.append(Line{&line, qty});
        if (!it->tracked)
            untracked.append({line.itemId, qty});
    }
    // `available` is what the lines before `l` left: the sentence names the
    // stock of the day and what all the invoice's lines of the item up to
    // `l` sell, as the user counts them.
    const auto lacking = [&](const Line &l, qint64 available) {
        const Sold &item = items[l.line->itemId];
        qint64 before = 0;
        for (const Line &earlier : lines) {
            if (&earlier == &l)
                break;
            if (earlier.line->itemId == l.line->itemId)
                before += earlier.qty;
        }
        // Of goods kept by lot, say what the plan could not take.
        const QString remark = item.tracked ? stock.unchosenStock(l.line->itemId, doc.date, warehouse, doc.id) : QString();
        const QString held = StockService::formatQty(std::max<qint64>(available, 0) + before);
        const QString sold = StockService::formatQty(before + l.qty);
        // With several warehouses, the sentence says which one the invoice
        // issues from and what the others hold of the goods.
        const QList<std::pair<QString, qint64>> places = stock.heldElsewhere(l.line->itemId, doc.date, warehouse, doc.id);
        if (places.isEmpty() && !stock.severalWarehouses())
            return DbError(QStringLiteral("Наличност на %1 към %2: %3 %4%5, а се продават %6. Заприходете стоката или "
                                          "изключете изписването при продажба от „Склад › Още“.")
                               .arg(item.name, doc.date.toString(QStringLiteral("dd.MM.yyyy")), held, item.unit,
                                    remark.isEmpty() ? QString() : QStringLiteral(" (от тях %1)").arg(remark), sold));
        QString text = QStringLiteral("Наличност на %1 %2 към %3: %4 %5%6, а се продават %7.")
                           .arg(item.name, inWarehouse(stock.warehouseName(warehouse)),
                                doc.date.toString(QStringLiteral("dd.MM.yyyy")), held, item.unit,
                                remark.isEmpty() ? QString() : QStringLiteral(" (от тях %1)").arg(remark), sold);
        if (places.isEmpty())
            return DbError(text + QStringLiteral(" Другите складове нямат от нея. Заприходете стоката или изключете "
                                                 "изписването при продажба от „Склад › Още“."));
        QStringList elsewhere;
        for (const auto &[name, qty] : places)
            elsewhere << QStringLiteral("%1 %2 %3").arg(StockService::formatQty(qty), item.unit, inWarehouse(name));
        return DbError(text + QStringLiteral(" Има още %1: изберете склада във фактурата или преместете стоката.")
                                  .arg(elsewhere.join(QStringLiteral(", "))));
    };
    // Goods not kept by lot are planned together; each line sees what the
    // lines before it took.
    int failed = -1;
    qint64 available = 0;
    QString why;
    const QList<QList<IssuePart>> plans =
        stock.planIssues(untracked, doc.date, warehouse, doc.id, &failed, &available, &why);
    if (!why.isEmpty())
        throw DbError(why);
    if (failed >= 0) {
        int seen = 0;
        for (const Line &l : lines)
            if (!items[l.line->itemId].tracked && seen++ == failed)
                throw lacking(l, available);
    }

    qint64 lastLine =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM entries WHERE document_id = ?"), {doc.id})
            .toLongLong();
    struct Cost {
        const Line *line;
        qint64 value;
    };
    QList<Cost> costs;
    QList<std::pair<qint64, QList<IssuePart>>> issued;
    int planned = 0;
    for (const Line &l : lines) {
        const Sold &item = items[l.line->itemId];
        QList<IssuePart> plan;
        if (item.tracked) {
            // The document's own id lets an earlier line of the same invoice
            // that issued the item count, though the invoice is not posted
            // yet; so these lines write their moves at once.
            QString refused;
            bool tooLittle = false;
            plan = stock.planIssue(l.line->itemId, l.qty, doc.date, warehouse, 0, &refused, doc.id, &tooLittle);
            // A lack of stock is told with the lots the plan left alone; a
            // lot drawn after the sale's date as the plan tells it.
            if (plan.isEmpty() && !tooLittle)
                throw DbError(refused);
            if (plan.isEmpty())
                throw lacking(l, stock.onHand(l.line->itemId, doc.date, warehouse, 0, doc.id));
            stock.writeIssueMoves(doc.id, doc.date, warehouse, {{l.line->itemId, plan}}, QStringLiteral("issue"),
                                  QString());
        } else {
            plan = plans.at(planned++);
            issued.append({l.line->itemId, plan});
        }
        qint64 value = 0;
        for (const IssuePart &part : plan)
            value += part.value.cents;
        if (value != 0)
            costs.append(Cost{&l, value});
    }
    stock.writeIssueMoves(doc.id, doc.date, warehouse, issued, QStringLiteral("issue"), QString());
    // Each line's cost, after the lines of the sale itself, in one
    // statement: each run of one on the entries, which have triggers, opens
    // a journal of its own.
    BoundRows costRows(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, "
                                      "note, quantity_micros, unit, item_id)"),
                       QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Cost &cost : costs) {
        const DocLine &line = *cost.line->line;
        const Sold &item = items[line.itemId];
        costRows.startRow();
        costRows.add(doc.id);
        costRows.add(++lastLine);
        costRows.add(line.accountCode);
        costRows.add(item.account);
        costRows.add(cost.value);
        costRows.add(QStringLiteral("Отчетна стойност: %1 %2 %3")
                         .arg(StockService::formatQty(cost.line->qty), item.unit, item.name));
        costRows.add(line.quantity.value);
        costRows.add(item.unit);
        costRows.add(line.itemId);
    }
    costRows.write(db);
    // A back-dated sale must leave later issues their goods. The plans
    // have checked the day of the sale itself, so a sale after every
    // other move of the item needs nothing more.
    QSet<qint64> checked;
    for (const Line &l : lines) {
        if (!movedLater.contains(l.line->itemId) || checked.contains(l.line->itemId))
            continue;
        checked.insert(l.line->itemId);
        const QString shortage = stock.laterShortage(l.line->itemId, doc.date, doc.id);
        if (!shortage.isEmpty())
            throw DbError(shortage);
    }
}

void DocumentStock::reverse(qint64 reversed, qint64 reversal, const QDate &date) const
{
    const QString taken = receiptsTaken(reversed);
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
                               passedOn.size() == 1 ? QStringLiteral("него") : QStringLiteral("тях")));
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
    reverseCorrections(reversed, reversal, date);
    reverseValueChanges(reversed, reversal, date);
    // Goods moved on to another warehouse since would leave this one below
    // zero from then on.
    const StockService stock(db, user);
    QSqlQuery items = db.exec(QStringLiteral("SELECT DISTINCT item_id FROM stock_moves WHERE document_id = ?"), {reversal});
    QList<qint64> itemIds;
    while (items.next())
        itemIds.append(items.value(0).toLongLong());
    items.finish();
    for (const qint64 itemId : itemIds) {
        const QString shortage = stock.reversalShortage(itemId, date, reversal);
        if (!shortage.isEmpty())
            throw DbError(shortage);
    }
}

void DocumentStock::reverseCorrections(qint64 reversed, qint64 reversal, const QDate &date) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT c.item_id, COALESCE(c.lot_id, 0), COALESCE(c.move_id, 0), c.kind, "
                                         "c.account, c.value_cents, COALESCE(s.storno_of, 0) FROM stock_issue_corrections c "
                                         "JOIN documents s ON s.id = c.document_id WHERE c.issue_document_id = ? "
                                         "AND s.status = 'posted' ORDER BY c.rowid"),
                          {reversed});
    struct Correction {
        qint64 item;
        qint64 lot;
        qint64 move;
        QString kind;
        QString account;
        qint64 value;
        qint64 changedBy;
    };
    QList<Correction> corrections;
    while (q.next())
        corrections.append(Correction{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                                      q.value(3).toString(), q.value(4).toString(), q.value(5).toLongLong(),
                                      q.value(6).toLongLong()});
    q.finish();
    if (corrections.isEmpty())
        return;
    qint64 lineNo =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM entries WHERE document_id = ?"), {reversal})
            .toLongLong();
    // Materials of a production order: the correction was charged to the
    // order, and leaves it with the materials.
    const qint64 order = db.scalar(QStringLiteral("SELECT COALESCE(MIN(order_id), 0) FROM production_entries "
                                                  "WHERE document_id = ? AND kind = 'material'"),
                                   {reversed})
                             .toLongLong();
    const StockService stock(db, user);
    for (const Correction &c : corrections) {
        // The units come back at the cost the issue was left with, where
        // its share of the reversed change would have been.
        db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, lot_id, move_id, document_id, adj_date, "
                               "value_cents, kind, note) VALUES (?, ?, ?, ?, ?, ?, ?, 'Сторно')"),
                {c.item, c.lot > 0 ? QVariant(c.lot) : QVariant(), c.move > 0 ? QVariant(c.move) : QVariant(), reversal,
                 isoDate(date), c.value, c.kind});
        const ItemFacts item = itemFacts(db, c.item);
        writeCostShare(db, reversal, lineNo, c.account, item.stockAccount, -c.value,
                       QStringLiteral("Сторно: дял от %1 за изписаното: %2")
                           .arg(documentReference(db, c.changedBy), item.name),
                       c.item);
        ReceiptShare back;
        back.issued.append(IssuedShare{reversed, c.account, -c.value, order});
        stock.chargeOrders(back, reversal, date,
                           QStringLiteral("Сторно: дял от %1 за вложените материали")
                               .arg(documentReference(db, c.changedBy)));
    }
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
            db.exec(QStringLiteral("INSERT INTO stock_issue_corrections (document_id, issue_document_id, item_id, "
                                   "move_id, lot_id, kind, account, value_cents) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {reversal, issued.documentId, c.item, c.move > 0 ? QVariant(c.move) : QVariant(),
                     c.lot > 0 ? QVariant(c.lot) : QVariant(), c.kind, issued.account, -issued.value});
        }
        stock.chargeOrders(back, reversal, date,
                           QStringLiteral("Сторно: дял от %1 за вложените материали").arg(reference));
    }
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
            q = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, -t.id), MIN(t.move_date) FROM stock_moves t "
                                       "LEFT JOIN documents d ON d.id = t.document_id "
                                       "WHERE t.item_id = ? AND t.qty_milli < 0 AND substr(t.kind, 1, 8) <> 'transfer' "
                                       "AND (t.move_date > ? OR (t.move_date = ? AND t.id > ?)) AND (? = 0 OR t.lot_id = ?) "
                                       "AND (t.document_id IS NULL OR (d.status = 'posted' AND d.storno_of IS NULL "
                                       "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id "
                                       "AND r.status = 'posted'))) GROUP BY 1 ORDER BY 2, MIN(t.id)"),
                        {r.item, r.date, r.date, r.move, r.tracking.isEmpty() ? 0 : r.lot,
                         r.tracking.isEmpty() ? 0 : r.lot});
        QStringList issues = stockDocumentsNamed(db, q);
        if (issues.isEmpty() && r.valuation == QLatin1String("fifo"))
            issues = stockDocumentsNamed(db, unnamedIssuesOfLayer(db, r.item, r.move));
        if (!issues.isEmpty())
            return (r.valuation == QLatin1String("fifo") || (r.valuation == QLatin1String("specific") && r.lot > 0)
                        ? QStringLiteral("%1 от %2 вече са изписани с %3: сторнирайте първо %4.")
                        : QStringLiteral("%1 от %2 влизат в средната цена на изписаното след тях с %3: "
                                         "сторнирайте първо %4."))
                .arg(QStringLiteral("„%1“").arg(r.name), reference, issues.join(QStringLiteral(", ")),
                     issues.size() == 1 ? QStringLiteral("него") : QStringLiteral("тях"));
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
                     changed.size() == 1 ? QStringLiteral("него") : QStringLiteral("тях"));
    }
    return QString();
}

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
        // What reversed delivery costs or write-downs have changed of the
        // invoice's cost since.
        const qint64 corrections =
            db.scalar(QStringLiteral("SELECT COALESCE(SUM(c.value_cents), 0) FROM stock_issue_corrections c JOIN "
                                     "documents s ON s.id = c.document_id WHERE c.issue_document_id = ? AND "
                                     "c.item_id = ? AND s.status = 'posted'"),
                      {invoiceId, line.itemId})
                .toLongLong();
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
        // Costs that reached the sale after it (spread delivery costs,
        // write-downs reversed since) come back with the units in their
        // share.
        const qint64 returnedBefore = std::max<qint64>(alreadyBack, 0);
        const qint64 sold = issued + returnedBefore;
        parts.last().value += mulDivRound(corrections, returnedBefore + returned, sold) -
                              mulDivRound(corrections, returnedBefore, sold);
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
    };
    QList<Receipt> receipts;
    {
        // First in, first out, what the receipt's layer keeps. At the
        // average the units of the receipt not yet sent back are all still
        // held, at the receipt's own price with every change of it, the part
        // the change passed on to the goods issued since included: which of
        // the goods held were that delivery's the average does not tell.
        StockLayers(db).settle();
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT m.id, m.item_id, m.warehouse_id, m.lot_id, i.account_code, i.valuation, m.qty_milli, "
                           "m.value_cents, CASE WHEN i.valuation = 'fifo' THEN COALESCE((SELECT l.qty_milli FROM "
                           "stock_layers l WHERE l.receipt_id = m.id), 0) ELSE m.qty_milli + COALESCE((SELECT "
                           "SUM(t.qty_milli) FROM stock_moves t WHERE t.layer_id = m.id AND t.item_id = m.item_id), 0) END, "
                           "CASE WHEN i.valuation = 'fifo' THEN COALESCE((SELECT l.value_cents FROM stock_layers l "
                           "WHERE l.receipt_id = m.id), 0) ELSE m.value_cents + COALESCE((SELECT SUM(t.value_cents) FROM "
                           "stock_moves t WHERE t.layer_id = m.id AND t.item_id = m.item_id), 0) + COALESCE((SELECT "
                           "SUM(a.value_cents + a.passed_cents) FROM stock_adjustments a WHERE a.move_id = m.id "
                           "AND a.pending = 0), 0) END "
                           "FROM stock_moves m JOIN stock_items i ON i.id = m.item_id WHERE m.document_id = ? "
                           "AND m.qty_milli > 0 AND m.layer_id IS NULL AND substr(m.kind, 1, 8) <> 'transfer' ORDER BY m.id"),
            {invoiceId});
        while (q.next())
            receipts.append(Receipt{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                                    q.value(3), q.value(4).toString(), q.value(5).toString(), q.value(6).toLongLong(),
                                    q.value(7).toLongLong(), q.value(8).toLongLong(), q.value(9).toLongLong()});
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
                const qint64 value = take == r.held ? r.heldValue : mulDivRound(r.heldValue, take, r.held);
                wanted -= take;
                r.held -= take;
                r.heldValue -= value;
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
            // What went into a finished order is in its product now: the
            // note changes the product held, or the cost of the product
            // issued since (ЗДДС, чл. 78 и 115: the note itself is the
            // month's own).
            const QList<ProductShare> products = stock.throughFinishedOrders(split);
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
    for (const qint64 itemId : std::as_const(returnedItems)) {
        const QString shortage = stock.laterShortage(itemId, note.date, note.id);
        if (!shortage.isEmpty())
            throw DbError(shortage);
    }
}

namespace {

// Stock's part in posting: the catalogue of item lines, the moves of posted
// invoices and protocols, their reversal and the returns of credit notes. It
// runs after VAT, whose deals value the goods a purchase takes in.
class StockPosting final : public PostingParticipant {
public:
    QString name() const override { return QStringLiteral("stock"); }
    int order() const override { return 20; }

    std::optional<LineItem> lineItem(const Database &db, qint64 itemId) const override
    {
        const ItemFacts facts = itemFacts(db, itemId);
        LineItem item;
        item.found = facts.found;
        item.goods = facts.goods;
        item.name = facts.name;
        item.unit = facts.unit;
        item.stockAccount = facts.stockAccount;
        item.incomeAccount = facts.incomeAccount;
        item.expenseAccount = facts.expenseAccount;
        item.salePrice = facts.salePrice;
        item.purchasePrice = facts.purchasePrice;
        return item;
    }

    void post(const PostingContext &context, const Document &document) const override
    {
        const StockService stock(context.db, context.user);
        const qint64 since = stock.lastMoveId();
        // A write-down saved as a draft (a memorial order) lowers its goods
        // from now on.
        if (document.typeCode == QStringLiteral("МО") &&
            keptScalar(context.db,
                       QStringLiteral("SELECT EXISTS (SELECT 1 FROM stock_adjustments WHERE document_id = ? AND pending = 1)"),
                       {document.id})
                .toBool())
            Warehousing(context.db, context.user).placePendingWriteDowns(document.id, document.date);
        DocumentStock(context.db, context.user).apply(document);
        const QString counted = stock.countOvertaken(since);
        if (!counted.isEmpty())
            throw DbError(counted);
    }

    void reverse(const PostingContext &context, qint64 reversed, qint64 reversal, const QDate &date) const override
    {
        const QString production = productionStornoRefusal(context.db, reversed);
        if (!production.isEmpty())
            throw DbError(production);
        const StockService stock(context.db, context.user);
        const qint64 since = stock.lastMoveId();
        DocumentStock(context.db, context.user).reverse(reversed, reversal, date);
        const QString counted = stock.countOvertaken(since, reversed);
        if (!counted.isEmpty())
            throw DbError(counted);
        reopenProductionOrders(context.db, context.user, reversed);
    }

    // A customer's credit note brings goods back; a supplier's note sends
    // them back or changes what the purchase's goods cost; the company's
    // debit note moves none.
    void postNote(const PostingContext &context, const Document &note, qint64 invoiceId) const override
    {
        const bool supplier = note.typeCode == QStringLiteral("КИП") || note.typeCode == QStringLiteral("ДИП");
        if (note.typeCode != QStringLiteral("КИ") && !supplier)
            return;
        const StockService stock(context.db, context.user);
        const qint64 since = stock.lastMoveId();
        if (supplier)
            DocumentStock(context.db, context.user).supplierNote(note, invoiceId);
        else
            DocumentStock(context.db, context.user).receiveReturns(note, invoiceId);
        const QString counted = stock.countOvertaken(since);
        if (!counted.isEmpty())
            throw DbError(counted);
    }
};

// Runs while the backend library loads; see PostingRegistry.
[[maybe_unused]] const bool stockPostingRegistered = [] {
    PostingRegistry::instance().add(std::make_unique<StockPosting>());
    return true;
}();

} // namespace

} // namespace tolmo

// The members of TradeService that price lines and make invoices: they reach
// the document service, which sits above the sales area.
#include "services/sales/TradeService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/documents/LineAmounts.h"
#include "services/ledger/ChartService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

// An absent date is stored as NULL. load() reads that NULL back as empty text through COALESCE, so
// a document without a term needs no made-up date in the column.
QVariant tradeIsoOrNull(const QDate &date) { return date.isValid() ? QVariant(isoDate(date)) : QVariant(); }

bool knownKind(const QString &kind) { return TradeService::kinds().contains(kind); }

// Returns the refusal text for a declined or cancelled document and an empty text otherwise.
// Callers go on only when it is empty, so open and accepted documents both pass: an accepted quote
// can still be converted or invoiced.
QString stopped(const TradeDoc &doc)
{
    if (doc.status == QLatin1String("declined") || doc.status == QLatin1String("cancelled"))
        return QStringLiteral("%1 е %2.").arg(doc.reference(), TradeService::statusName(doc.status));
    return QString();
}

QString dotted(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// Text columns hold an empty text, never NULL.
QString text(const QString &value) { return value.isNull() ? QStringLiteral("") : value; }

} // namespace

// Reads the header, then the lines in line_no order, and computes base and VAT from those lines,
// since the query takes no stored totals. The inner join on partners means a header whose partner
// row is gone also comes back as nullopt. NULL source, item and creator columns arrive as 0 or
// empty text, so callers test with "> 0" and never meet a NULL.
std::optional<TradeDoc> TradeService::load(qint64 id) const
{
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT t.id, t.kind, t.number, t.doc_date, t.partner_id, p.name, COALESCE(t.valid_until, ''), "
                       "t.status, t.note, COALESCE(t.source_id, 0), COALESCE(t.created_by, '') "
                       "FROM trade_docs t JOIN partners p ON p.id = t.partner_id WHERE t.id = ?"),
        {id});
    if (!query.next())
        return std::nullopt;
    TradeDoc doc;
    doc.id = query.value(0).toLongLong();
    doc.kind = query.value(1).toString();
    doc.number = query.value(2).toLongLong();
    doc.date = fromIsoDate(query.value(3).toString());
    doc.partnerId = query.value(4).toLongLong();
    doc.partnerName = query.value(5).toString();
    doc.validUntil = fromIsoDate(query.value(6).toString());
    doc.status = query.value(7).toString();
    doc.note = query.value(8).toString();
    doc.sourceId = query.value(9).toLongLong();
    doc.createdBy = query.value(10).toString();
    QSqlQuery lines = db.exec(QStringLiteral("SELECT COALESCE(item_id, 0), description, quantity_micros, unit, "
                                             "price_micros, discount_micros, vat_rate_micros FROM trade_lines "
                                             "WHERE trade_doc_id = ? ORDER BY line_no"),
                              {id});
    // Quantities, prices, discounts and rates are whole numbers of millionths in the database and
    // go into Decimal unscaled, so nothing is rounded on the way in or out. 2.5 pieces are stored
    // as 2500000.
    while (lines.next()) {
        DocLine line;
        line.itemId = lines.value(0).toLongLong();
        line.description = lines.value(1).toString();
        line.quantity = Decimal{lines.value(2).toLongLong()};
        line.unit = lines.value(3).toString();
        line.price = Decimal{lines.value(4).toLongLong()};
        line.discount = Decimal{lines.value(5).toLongLong()};
        line.vatRate = Decimal{lines.value(6).toLongLong()};
        doc.lines.append(line);
    }
    const LineTotals totals = computeLines(doc.lines, Decimal{});
    doc.base = totals.base;
    doc.vat = totals.vat;
    return doc;
}

// Newest first by date, then by number within a day. The ids are read out before the first load(),
// so the queries of load() do not run while this one is still being stepped. A document that
// load() cannot return is left out of the list.
QList<TradeDoc> TradeService::list(const QString &kind) const
{
    QList<qint64> ids;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id FROM trade_docs WHERE kind = ? ORDER BY doc_date DESC, number DESC"),
                          {kind});
    while (q.next())
        ids.append(q.value(0).toLongLong());
    QList<TradeDoc> docs;
    for (qint64 id : ids)
        if (std::optional<TradeDoc> doc = load(id))
            docs.append(*doc);
    return docs;
}

// Gives saveInTransaction() the transaction it needs. A refused result returns before the commit,
// and a DbError thrown anywhere inside becomes an ordinary failure with its message.
IdResult TradeService::save(const TradeDoc &doc) const
{
    try {
        Transaction tx(db);
        const IdResult result = saveInTransaction(doc);
        if (!result.ok())
            return result;
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Opens no transaction of its own: the caller must hold one and commit only on success, as save()
// and convert() do. All checks on the input and its lines come before the first write. An id of 0
// or less inserts a new document, a positive one changes the stored document.
IdResult TradeService::saveInTransaction(const TradeDoc &input) const
{
    if (!knownKind(input.kind))
        return IdResult::failure(QStringLiteral("Непознат вид документ."));
    // A stored document keeps its kind: its right is that of the stored kind,
    // so nobody turns an order to a supplier into a sale or back.
    std::optional<TradeDoc> stored;
    if (input.id > 0) {
        stored = load(input.id);
        if (stored && stored->kind != input.kind)
            return IdResult::failure(QStringLiteral("Видът на %1 не се променя.").arg(stored->reference().toLower()));
    }
    // The right is looked up by the module of the kind, so sales and purchase documents can be
    // granted separately. Testing input.kind is enough here because the check above has already
    // made it equal to the stored kind.
    const QString refusal = access::denied(db, user, moduleOf(input.kind) + QStringLiteral(".enter"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    if (!input.date.isValid())
        return IdResult::failure(QStringLiteral("Въведете дата."));
    if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE id = ?)"), {input.partnerId}).toBool())
        return IdResult::failure(QStringLiteral("Изберете контрагент."));
    if (input.validUntil.isValid() && input.validUntil < input.date)
        return IdResult::failure(input.kind == QLatin1String("quote")
                                     ? QStringLiteral("Офертата не може да е валидна до дата преди издаването ѝ.")
                                     : QStringLiteral("Срокът е преди датата на документа."));
    // A working copy, because the loop fills in what the user left empty and the input is const.
    // The filled lines are the ones that get totalled and stored.
    QList<DocLine> lines = input.lines;
    for (int i = 0; i < lines.size(); ++i) {
        DocLine &line = lines[i];
        // Lines without an item are free text: nothing is looked up for them, and they keep their
        // description, unit and price as entered, even a price of zero.
        if (line.itemId >= 1) {
            QSqlQuery item = db.exec(
                QStringLiteral("SELECT name, unit, COALESCE(purchase_price_micros, 0) FROM stock_items WHERE id = ?"),
                {line.itemId});
            if (!item.next())
                return IdResult::failure(QStringLiteral("Ред %1: няма такава стока или услуга.").arg(i + 1));
            if (line.description.trimmed().isEmpty())
                line.description = item.value(0).toString();
            if (line.unit.trimmed().isEmpty())
                line.unit = item.value(1).toString();
            // Zero stands for "no price given", so an item line entered at exactly 0 gets a price
            // from the item or the price offer. A purchase order takes the item's purchase price,
            // 0 when there is none. Other kinds ask PricingService, whose offer depends on
            // partner, quantity and date.
            if (line.price.value == 0) {
                if (input.kind == QLatin1String("purchase_order")) {
                    line.price = Decimal{item.value(2).toLongLong()};
                } else {
                    const PriceOffer offer =
                        PricingService(db, user).offer(input.partnerId, line.itemId, line.quantity, input.date);
                    line.price = offer.price;
                    // A discount typed by the user wins over the one in the offer. The offer's
                    // discount is used only together with the offer's price: a line that came with
                    // its own price never gets here.
                    if (line.discount.value == 0)
                        line.discount = offer.discount;
                }
            }
        }
        if (line.quantity.value <= 0)
            return IdResult::failure(QStringLiteral("Ред %1: количеството трябва да е по-голямо от нула.").arg(i + 1));
    }
    // Run before anything is written, so lines whose amounts cannot be computed are refused while
    // no number has been taken from the series and no row has changed.
    const LineTotals totals = computeLines(lines, Decimal{});
    if (!totals.error.isEmpty())
        return IdResult::failure(totals.error);

    qint64 id = input.id;
    const bool isNew = id <= 0;
    if (isNew) {
        // The document takes the current next_no and the series then moves on by one: with next_no
        // 12 it becomes number 12 and the series holds 13. The read and the update must stay in
        // the same transaction as the insert, or two documents could take one number and a failed
        // insert could leave a gap. Any number in the input is ignored.
        const qint64 number =
            db.scalar(QStringLiteral("SELECT next_no FROM trade_series WHERE kind = ?"), {input.kind}).toLongLong();
        db.exec(QStringLiteral("UPDATE trade_series SET next_no = next_no + 1 WHERE kind = ?"), {input.kind});
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO trade_docs (kind, number, doc_date, partner_id, valid_until, "
                                             "note, source_id, created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                              {input.kind, number, isoDate(input.date), input.partnerId, tradeIsoOrNull(input.validUntil),
                               text(input.note.simplified()), input.sourceId > 0 ? QVariant(input.sourceId) : QVariant(),
                               user});
        id = q.lastInsertId().toLongLong();
    } else {
        if (!stored)
            return IdResult::failure(QStringLiteral("Документът не съществува."));
        // Only open documents can be edited. convert() sets its source to accepted, so a quote
        // that has become an order is frozen from then on.
        if (stored->status != QLatin1String("open"))
            return IdResult::failure(
                QStringLiteral("%1 е %2 и не се променя.").arg(stored->reference(), statusName(stored->status)));
        // The lines are replaced below by delete and insert, which gives them new ids. Receipts
        // and invoice links point to the old ids, so a document with either must not get that far.
        // A row in trade_invoices is enough, so drafts and advance invoices lock the lines too.
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM trade_invoices WHERE trade_doc_id = ?) OR EXISTS "
                                     "(SELECT 1 FROM trade_receipts r JOIN trade_lines l ON l.id = r.trade_line_id "
                                     "WHERE l.trade_doc_id = ?)"),
                      {id, id})
                .toBool())
            return IdResult::failure(
                QStringLiteral("По %1 вече има доставка или фактура. Редовете не се променят.").arg(stored->reference()));
        // Kind, number, status, source and creator are not in the update, so changes to them in
        // the input have no effect on a stored document.
        db.exec(QStringLiteral("UPDATE trade_docs SET doc_date = ?, partner_id = ?, valid_until = ?, note = ? WHERE id = ?"),
                {isoDate(input.date), input.partnerId, tradeIsoOrNull(input.validUntil), text(input.note.simplified()), id});
        db.exec(QStringLiteral("DELETE FROM trade_lines WHERE trade_doc_id = ?"), {id});
    }
    // line_no follows the position in the list, from 1 without gaps. load() and state() both sort
    // by it, and state() relies on that to match line ids with loaded lines.
    for (int i = 0; i < lines.size(); ++i) {
        const DocLine &line = lines[i];
        db.exec(QStringLiteral("INSERT INTO trade_lines (trade_doc_id, line_no, item_id, description, quantity_micros, "
                               "unit, price_micros, discount_micros, vat_rate_micros) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, i + 1, line.itemId >= 1 ? QVariant(line.itemId) : QVariant(), text(line.description.simplified()),
                 line.quantity.value, text(line.unit.trimmed()), line.price.value, line.discount.value, line.vatRate.value});
    }
    // Read back so that the audit entry carries the reference and totals as stored, with the
    // defaults filled in. If the row is missing, the exception takes the caller past its commit.
    const std::optional<TradeDoc> saved = load(id);
    if (!saved)
        throw DbError(QStringLiteral("Документът не съществува."));
    writeAudit(db, user,
               QStringLiteral("%1 %2 за %3 EUR")
                   .arg(isNew ? QStringLiteral("Записана") : QStringLiteral("Променена"), saved->reference(),
                        (saved->base + saved->vat).toString()),
               QStringLiteral("trade_doc"), id);
    return IdResult::success(id);
}

// Copies a document into its next stage: a quote into a proforma or a sales order, a proforma into
// a sales order. Every other pair is refused, so purchase orders are never converted. The copy
// goes through saveInTransaction() and so meets the same checks and rights as a document entered
// by hand.
IdResult TradeService::convert(qint64 id, const QString &kind) const
{
    try {
        const std::optional<TradeDoc> source = load(id);
        if (!source)
            return IdResult::failure(QStringLiteral("Документът не съществува."));
        const bool allowed = (source->kind == QLatin1String("quote")
                              && (kind == QLatin1String("proforma") || kind == QLatin1String("sales_order")))
                             || (source->kind == QLatin1String("proforma") && kind == QLatin1String("sales_order"));
        if (!allowed)
            return IdResult::failure(
                QStringLiteral("%1 не става %2.").arg(kindName(source->kind), kindName(kind).toLower()));
        const QString stop = stopped(*source);
        if (!stop.isEmpty())
            return IdResult::failure(stop);
        Transaction tx(db);
        TradeDoc copy = *source;
        // Id 0 makes saveInTransaction() insert a new document, which gets its number from the
        // series of the new kind.
        copy.id = 0;
        copy.kind = kind;
        copy.number = 0;
        const QDate today = QDate::currentDate();
        // The later of the two dates, so the copy never precedes its source. A quote of 1 May
        // converted on 3 May gives 3 May; one dated ahead to 10 May gives 10 May. The old validity
        // is cleared next, because it could lie before the new date and be refused.
        copy.date = source->date > today ? source->date : today;
        copy.validUntil = QDate();
        copy.status = QStringLiteral("open");
        copy.sourceId = source->id;
        const IdResult result = saveInTransaction(copy);
        if (!result.ok())
            return result;
        // In the same transaction as the copy, so the source is marked accepted only if the copy
        // exists. The condition on 'open' leaves a source that was already accepted as it is.
        db.exec(QStringLiteral("UPDATE trade_docs SET status = 'accepted' WHERE id = ? AND status = 'open'"), {id});
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Sets what was ordered against what was received and invoiced, line by line, and words the
// differences as a note. Only reads. An unknown id gives an empty list. invoice() takes its
// remaining quantities from here, so a change in the counting also changes what gets invoiced.
QList<TradeLineState> TradeService::state(qint64 tradeDocId) const
{
    QList<TradeLineState> result;
    const std::optional<TradeDoc> doc = load(tradeDocId);
    if (!doc)
        return result;
    // Three grouped reads for the whole document, not three per line.
    QList<std::pair<qint64, int>> ids;
    QHash<qint64, qint64> received;
    QHash<qint64, qint64> invoiced;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT id, line_no FROM trade_lines WHERE trade_doc_id = ? ORDER BY line_no"),
                              {tradeDocId});
        while (q.next())
            ids.append({q.value(0).toLongLong(), q.value(1).toInt()});
    }
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT r.trade_line_id, SUM(r.quantity_micros) FROM trade_receipts r "
                                             "JOIN trade_lines l ON l.id = r.trade_line_id WHERE l.trade_doc_id = ? "
                                             "GROUP BY r.trade_line_id"),
                              {tradeDocId});
        while (q.next())
            received.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    }
    {
        // What the posted invoices carry, not what their drafts were made
        // with: a draft changed from 10 to 6 invoices 6, and one never
        // posted invoices nothing. Each invoice's quantity of an item goes
        // to the order's lines of that item in turn, each up to what it
        // brought to the draft, the last taking the rest; lines without an
        // item go by their text.
        QSqlQuery q = db.exec(QStringLiteral("SELECT x.trade_line_id, x.document_id, x.quantity_micros, "
                                             "COALESCE(l.item_id, 0) || ':' || CASE WHEN COALESCE(l.item_id, 0) > 0 "
                                             "THEN '' ELSE l.description END, COALESCE((SELECT SUM(dl.quantity_micros) "
                                             "FROM document_lines dl WHERE dl.document_id = x.document_id AND "
                                             "(dl.item_id = l.item_id OR (COALESCE(l.item_id, 0) = 0 AND "
                                             "COALESCE(dl.item_id, 0) = 0 AND dl.description = l.description))), 0) "
                                             "FROM trade_invoice_lines x "
                                             "JOIN trade_lines l ON l.id = x.trade_line_id "
                                             "JOIN documents d ON d.id = x.document_id WHERE l.trade_doc_id = ? "
                                             "AND d.status = 'posted' "
                                             "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id "
                                             "AND s.status = 'posted') ORDER BY x.document_id, l.line_no"),
                              {tradeDocId});
        // One order line on one posted invoice. `brought` is the quantity invoice() recorded when
        // it made the draft. `carried` is the posted document's total for the whole item, so it
        // repeats on each link of the same document and item and must be shared out, not summed.
        // `item` is "7:" for item 7 and "0:" plus the description for free text.
        struct Link {
            qint64 line;
            qint64 document;
            qint64 brought;
            QString item;
            qint64 carried;
        };
        QList<Link> links;
        while (q.next())
            links.append(Link{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                              q.value(3).toString(), q.value(4).toLongLong()});
        // Say two lines of one item brought 4 and 6. If the posted invoice carries 8, the first
        // gets min(8, 4) = 4 and the second, being last, the remaining 4. If it carries 13, they
        // get 4 and 9, so an excess shows on the last line. The order of the query decides who
        // comes first.
        for (int i = 0; i < links.size(); ++i) {
            const Link &link = links[i];
            qint64 before = 0;
            bool last = true;
            for (int j = 0; j < links.size(); ++j) {
                if (links[j].document != link.document || links[j].item != link.item || j == i)
                    continue;
                if (j < i)
                    before += links[j].brought;
                else
                    last = false;
            }
            // Earlier lines may have brought more than the invoice now carries. With 4 and 6
            // brought and 3 carried, the first line takes 3 and the second would be left with -1,
            // which is raised to 0.
            const qint64 left = std::max<qint64>(link.carried - before, 0);
            invoiced[link.line] += last ? left : std::min(left, link.brought);
        }
    }
    const bool purchase = doc->kind == QLatin1String("purchase_order");
    // ids and doc->lines come from two queries sorted by line_no, so the same index means the same
    // line. Lines without receipts or posted invoices are missing from the hashes and read as 0.
    for (int i = 0; i < ids.size() && i < doc->lines.size(); ++i) {
        TradeLineState st;
        st.lineId = ids[i].first;
        st.lineNo = ids[i].second;
        st.line = doc->lines[i];
        st.received = Decimal{received.value(st.lineId)};
        st.invoiced = Decimal{invoiced.value(st.lineId)};
        const Decimal ordered = st.line.quantity;
        QStringList notes;
        if (purchase) {
            // With 10 ordered, 6 received and 4 invoiced, the note says that an invoice for 2 and
            // a delivery of 4 are awaited. Invoicing beyond the receipts is noted only once
            // something has arrived, so an order invoiced ahead of delivery shows just the awaited
            // delivery.
            if (st.received > ordered)
                notes << QStringLiteral("доставени %1, поръчани %2").arg(st.received.toString(), ordered.toString());
            if (st.received.value > 0 && st.invoiced > st.received)
                notes << QStringLiteral("фактурирани %1, доставени %2").arg(st.invoiced.toString(), st.received.toString());
            else if (st.received > st.invoiced)
                notes << QStringLiteral("чака фактура за %1").arg(Decimal{st.received.value - st.invoiced.value}.toString());
            if (st.received < ordered)
                notes << QStringLiteral("чака доставка на %1").arg(Decimal{ordered.value - st.received.value}.toString());
        } else {
            // Invoicing beyond the document's quantity is noted for any sales kind, but a
            // remainder only for a sales order: a quote or proforma not yet invoiced gets no such
            // note.
            if (st.invoiced > ordered)
                notes << QStringLiteral("фактурирани %1, поръчани %2").arg(st.invoiced.toString(), ordered.toString());
            else if (doc->kind == QLatin1String("sales_order") && st.invoiced < ordered)
                notes << QStringLiteral("остава за фактуриране %1")
                             .arg(Decimal{ordered.value - st.invoiced.value}.toString());
        }
        // Invoice lines are matched by item, so free-text lines have nothing to compare. Each
        // different price gets one note, however many invoice lines carry it.
        if (st.line.itemId > 0) {
            // Of the invoices posted: a draft's price may still change.
            QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT l.price_micros FROM document_lines l "
                                                 "JOIN trade_invoice_lines x ON x.document_id = l.document_id "
                                                 "JOIN documents d ON d.id = l.document_id AND d.status = 'posted' "
                                                 "WHERE x.trade_line_id = ? AND l.item_id = ? AND l.price_micros <> ? "
                                                 "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = l.document_id)"),
                                  {st.lineId, st.line.itemId, st.line.price.value});
            while (q.next())
                notes << QStringLiteral("цена по фактура %1, по поръчка %2")
                             .arg(Decimal{q.value(0).toLongLong()}.toString(), st.line.price.toString());
        }
        st.note = notes.join(QStringLiteral("; "));
        result.append(st);
    }
    return result;
}

// Makes a draft invoice for what is still to be invoiced, less the advances that fit, and records
// which lines and quantities it came from. The trade document's own status does not change;
// progress is read from those records by state().
IdResult TradeService::invoice(qint64 tradeDocId, const QDate &date, const QString &number) const
{
    try {
        const std::optional<TradeDoc> doc = load(tradeDocId);
        if (!doc)
            return IdResult::failure(QStringLiteral("Документът не съществува."));
        const QString stop = stopped(*doc);
        if (!stop.isEmpty())
            return IdResult::failure(stop);
        const bool purchase = doc->kind == QLatin1String("purchase_order");
        const QList<TradeLineState> lines = state(tradeDocId);
        bool anyReceived = false;
        for (const TradeLineState &st : lines)
            anyReceived = anyReceived || st.received.value > 0;
        QList<DocLine> docLines;
        QList<std::pair<qint64, qint64>> links;
        for (const TradeLineState &st : lines) {
            // Once anything on a purchase order has arrived, all its lines go by receipts. With 10
            // and 5 ordered and only 4 of the first received, the draft has 4 of the first line
            // and nothing of the second. Before any receipt, and for sales, the ordered quantity
            // counts.
            const qint64 basis = purchase && anyReceived ? st.received.value : st.line.quantity.value;
            const qint64 quantity = basis - st.invoiced.value;
            // Covers lines invoiced in full as well as those invoiced beyond their basis: 10
            // ordered and 12 invoiced gives -2, which must not become a negative line.
            if (quantity <= 0)
                continue;
            DocLine line = st.line;
            line.quantity = Decimal{quantity};
            line.base = Money{};
            line.vat = Money{};
            docLines.append(line);
            // Kept apart from docLines, because the deduction lines added later belong to no order
            // line. The quantity stored here is the one state() later reads as `brought`.
            links.append({st.lineId, quantity});
        }
        if (docLines.isEmpty())
            return IdResult::failure(purchase ? QStringLiteral("Всичко доставено по %1 вече е фактурирано.").arg(doc->reference())
                                              : QStringLiteral("Всичко по %1 вече е фактурирано.").arg(doc->reference()));
        // Totalled on a copy, so the lines handed to DocumentService keep the zero base and VAT
        // set above.
        QList<DocLine> priced = docLines;
        const LineTotals itemTotals = computeLines(priced, Decimal{});
        if (!itemTotals.error.isEmpty())
            return IdResult::failure(itemTotals.error);

        // Advances posted and still standing. One deducted by a final invoice
        // that was since reversed is free again. Each is deducted whole, and
        // only while the invoice still has that much left, so the invoice
        // never turns negative: a larger one waits for a later invoice.
        QSqlQuery q = db.exec(QStringLiteral(
                                  "SELECT d.id, d.number, d.doc_date, d.vat_base_cents, d.vat_rate_micros, l.account_code, "
                                  "COALESCE(d.vat_amount_cents, 0) "
                                  "FROM trade_invoices t JOIN documents d ON d.id = t.document_id "
                                  "JOIN document_lines l ON l.document_id = d.id AND l.line_no = 1 "
                                  "WHERE t.trade_doc_id = ? AND t.advance = 1 AND (t.deducted_in IS NULL OR EXISTS "
                                  "(SELECT 1 FROM documents f WHERE f.storno_of = t.deducted_in)) "
                                  "AND d.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id) "
                                  "ORDER BY d.id"),
                              {tradeDocId});
        // Base and total are both tested, since an advance may carry another VAT rate than the
        // goods. With 100.00 plus 20.00 VAT, an advance of 60.00 plus 12.00 leaves 40.00 and
        // 48.00. A next one of 50.00 plus 10.00 is skipped, yet a later one of 40.00 plus 8.00
        // still fits and brings both to zero.
        Money leftBase = itemTotals.base;
        Money leftTotal = itemTotals.base + itemTotals.vat;
        QList<qint64> deducted;
        while (q.next()) {
            const Money base{q.value(3).toLongLong()};
            const Money total = base + Money{q.value(6).toLongLong()};
            const QString advanceNumber = q.value(1).toString();
            if (base > leftBase || total > leftTotal)
                continue; // left for a later final invoice
            leftBase -= base;
            leftTotal -= total;
            DocLine line;
            line.description = QStringLiteral("Приспаднат аванс по ф-ра № %1 от %2")
                                   .arg(advanceNumber, dotted(fromIsoDate(q.value(2).toString())));
            // Minus one piece at the advance's base gives a negative line. A cent is 10000
            // millionths, so 60.00 is 6000 cents and a price of 60000000. VAT rate and account are
            // taken from the advance invoice itself, so the deduction reverses what that invoice
            // booked.
            line.quantity = Decimal{-Decimal::scale};
            line.price = Decimal{base.cents * 10000};
            line.vatRate = Decimal{q.value(4).toLongLong()};
            line.accountCode = q.value(5).toString();
            docLines.append(line);
            deducted.append(q.value(0).toLongLong());
        }
        DocumentInput input;
        input.typeCode = purchase ? QStringLiteral("ФП") : QStringLiteral("ФА");
        input.date = date;
        input.number = number;
        input.partnerId = doc->partnerId;
        input.basis = QStringLiteral("По %1 от %2").arg(doc->reference().toLower(), dotted(doc->date));
        input.dueDate = ReceivablesService(db, user).dueDate(doc->partnerId, date);
        input.docLines = docLines;

        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        const IdResult result = documents.save(input, false);
        if (!result.ok())
            return result;
        db.exec(QStringLiteral("INSERT INTO trade_invoices (trade_doc_id, document_id, advance) VALUES (?, ?, 0)"),
                {tradeDocId, result.id});
        // Written in the same transaction as the draft. Without these rows state() would not count
        // the invoice once it is posted, and the same quantities would be offered for invoicing
        // again.
        for (const auto &link : links)
            db.exec(QStringLiteral("INSERT INTO trade_invoice_lines (trade_line_id, document_id, quantity_micros) "
                                   "VALUES (?, ?, ?)"),
                    {link.first, result.id, link.second});
        // Marks the advances as used, so the next invoice does not deduct them again. For an
        // advance freed by a reversal, this replaces the reversed invoice's id with the new one.
        for (qint64 advance : deducted)
            db.exec(QStringLiteral("UPDATE trade_invoices SET deducted_in = ? WHERE trade_doc_id = ? AND document_id = ?"),
                    {result.id, tradeDocId, advance});
        writeAudit(db, user, QStringLiteral("Фактура като чернова по %1").arg(doc->reference()),
                   QStringLiteral("trade_doc"), tradeDocId);
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

// Makes a draft invoice with a single line for an advance; the amount is without VAT and may not
// exceed the document's base. invoice() later finds it by its advance mark and deducts it.
IdResult TradeService::invoiceAdvance(qint64 tradeDocId, const QDate &date, Money amount, const QString &number) const
{
    try {
        const std::optional<TradeDoc> doc = load(tradeDocId);
        if (!doc)
            return IdResult::failure(QStringLiteral("Документът не съществува."));
        const QString stop = stopped(*doc);
        if (!stop.isEmpty())
            return IdResult::failure(stop);
        if (amount.cents < 1)
            return IdResult::failure(QStringLiteral("Въведете сумата на аванса без ДДС."));
        if (amount > doc->base)
            return IdResult::failure(QStringLiteral("Авансът е по-голям от стойността на %1 (%2 EUR без ДДС).")
                                         .arg(doc->reference().toLower(), doc->base.toString()));
        const bool purchase = doc->kind == QLatin1String("purchase_order");
        const QString account = purchase ? QStringLiteral("402") : QStringLiteral("412");
        Transaction tx(db);
        // The advance account is created on first use, inside the transaction, so the invoice line
        // has an account to point to. It is saved as access::System, not as the user who asked for
        // the invoice. Advances to suppliers are an active account, those from customers a passive
        // one.
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {account}).toBool()) {
            AccountInput created;
            created.code = account;
            created.name = purchase ? QStringLiteral("Доставчици по аванси") : QStringLiteral("Клиенти по аванси");
            created.kind = purchase ? QStringLiteral("active") : QStringLiteral("passive");
            created.analytics = QStringLiteral("по контрагенти");
            created.active = true;
            const IdResult made = ChartService(db, access::System).save(created, true);
            if (!made.ok())
                return made;
        }
        DocumentInput input;
        input.typeCode = purchase ? QStringLiteral("ФП") : QStringLiteral("ФА");
        input.date = date;
        input.number = number;
        input.partnerId = doc->partnerId;
        input.basis = QStringLiteral("Аванс по %1 от %2").arg(doc->reference().toLower(), dotted(doc->date));
        input.dueDate = date;
        DocLine line;
        line.description = input.basis;
        line.quantity = Decimal{Decimal::scale};
        // The same conversion as in invoice(): an advance of 250.00 is 25000 cents and a price of
        // 250000000 millionths.
        line.price = Decimal{amount.cents * 10000};
        line.vatRate = doc->lines.isEmpty() ? Decimal{20 * Decimal::scale} : doc->lines.first().vatRate;
        line.accountCode = account;
        input.docLines = {line};
        DocumentService documents(db, user, PostingAccounts::standard());
        const IdResult result = documents.save(input, false);
        if (!result.ok())
            return result;
        // Only the header link is written, with advance = 1 and no rows in trade_invoice_lines. An
        // advance therefore never counts as invoiced quantity in state(), and the whole order
        // remains to be invoiced.
        db.exec(QStringLiteral("INSERT INTO trade_invoices (trade_doc_id, document_id, advance) VALUES (?, ?, 1)"),
                {tradeDocId, result.id});
        writeAudit(db, user, QStringLiteral("Фактура за аванс %1 EUR по %2").arg(amount.toString(), doc->reference()),
                   QStringLiteral("trade_doc"), tradeDocId);
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

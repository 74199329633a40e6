/*
 * Names trade documents and their statuses, changes a status, records deliveries against purchase
 * orders and tells how a document stands with its invoices. setStatus and receive share one
 * pattern: they read the document, check the right and the state, then write the change and its
 * audit entry in one transaction, and hand back a DbError as a failed IdResult. invoices and
 * matchSummary just read and have no such catch, so an error raised there goes on to the caller.
 */
#include "services/sales/TradeService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

// Needs nothing but kind and number, which lets receive call it on a document with just these two
// filled.
QString TradeDoc::reference() const
{
    return QStringLiteral("%1 %2").arg(TradeService::kindName(kind), QString::number(number));
}

// The database is kept as a reference, so it has to outlive the service; the user name is the
// service's own copy.
TradeService::TradeService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

// save accepts exactly these codes. A kind added here also needs a title in kindName and a
// decision in moduleOf, or it shows its raw code and counts as a sale.
QStringList TradeService::kinds()
{
    return {QStringLiteral("quote"), QStringLiteral("proforma"), QStringLiteral("sales_order"),
            QStringLiteral("purchase_order")};
}

// An unknown code comes back unchanged, so a message or audit text built from it still says
// something.
QString TradeService::kindName(const QString &kind)
{
    if (kind == QLatin1String("quote"))
        return QStringLiteral("Оферта");
    if (kind == QLatin1String("proforma"))
        return QStringLiteral("Проформа фактура");
    if (kind == QLatin1String("sales_order"))
        return QStringLiteral("Поръчка от клиент");
    if (kind == QLatin1String("purchase_order"))
        return QStringLiteral("Поръчка към доставчик");
    return kind;
}

// Covers the five statuses that setStatus accepts; one added there without a name here would
// appear as its code.
QString TradeService::statusName(const QString &status)
{
    if (status == QLatin1String("open"))
        return QStringLiteral("отворена");
    if (status == QLatin1String("accepted"))
        return QStringLiteral("приета");
    if (status == QLatin1String("declined"))
        return QStringLiteral("отказана");
    if (status == QLatin1String("closed"))
        return QStringLiteral("приключена");
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("анулирана");
    return status;
}

// Loads first because the right to check depends on the document's kind. For that reason a missing
// document is reported before a missing right.
IdResult TradeService::setStatus(qint64 id, const QString &status) const
{
    try {
        const std::optional<TradeDoc> doc = load(id);
        if (!doc)
            return IdResult::failure(QStringLiteral("Документът не съществува."));
        // Gives buy.enter or sales.enter, the same two rights that save asks for.
        const QString refusal = access::denied(db, user, moduleOf(doc->kind) + QStringLiteral(".enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        static const QStringList statuses{QStringLiteral("open"), QStringLiteral("accepted"),
                                          QStringLiteral("declined"), QStringLiteral("closed"),
                                          QStringLiteral("cancelled")};
        if (!statuses.contains(status))
            return IdResult::failure(QStringLiteral("Непознато състояние."));
        // Only these two statuses look at invoices; a document with a standing invoice can still
        // be set to open, accepted or closed.
        if (status == QLatin1String("declined") || status == QLatin1String("cancelled")) {
            // An invoice made from the document stands until it is deleted
            // or reversed; advance invoices count as well.
            const bool invoiced =
                db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM trade_invoices ti WHERE ti.trade_doc_id = ? "
                                         "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = ti.document_id))"),
                          {id})
                    .toBool();
            // One standing invoice is enough to refuse. If a document has two and one of them has
            // a storno document, the query still finds the other.
            if (invoiced)
                return IdResult::failure(
                    QStringLiteral("По %1 има фактура. Първо я изтрийте или сторнирайте.").arg(doc->reference()));
        }
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE trade_docs SET status = ? WHERE id = ?"), {status, id});
        // doc was loaded before the update, which does no harm: its reference does not depend on
        // the status, and the new status comes from the parameter.
        writeAudit(db, user, QStringLiteral("%1 е %2").arg(doc->reference(), statusName(status)),
                   QStringLiteral("trade_doc"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// The prefix of the right's name. Any kind other than a purchase order belongs to sales.
QString TradeService::moduleOf(const QString &kind)
{
    return kind == QLatin1String("purchase_order") ? QStringLiteral("buy") : QStringLiteral("sales");
}

// Adds delivered quantities to the lines of a purchase order. Receipts pile up rather than replace
// each other: 3 pieces today and 4 tomorrow leave two rows for the line.
IdResult TradeService::receive(qint64 orderId, const QDate &date, const QList<TradeReceiptInput> &lines,
                               const QString &note) const
{
    try {
        const QVariant kind = db.scalar(QStringLiteral("SELECT kind FROM trade_docs WHERE id = ?"), {orderId});
        if (!kind.isValid() || kind.toString() != QLatin1String("purchase_order"))
            return IdResult::failure(QStringLiteral("Доставка се отбелязва по поръчка към доставчик."));
        const QString refusal = access::denied(db, user, QStringLiteral("buy.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The kind query above has already found this row, so next() is expected to land on it.
        QSqlQuery head = db.exec(QStringLiteral("SELECT number, status, doc_date FROM trade_docs WHERE id = ?"), {orderId});
        head.next();
        TradeDoc doc;
        doc.kind = kind.toString();
        doc.number = head.value(0).toLongLong();
        const QString status = head.value(1).toString();
        // Open, accepted and closed orders all take deliveries; these two statuses do not.
        if (status == QLatin1String("declined") || status == QLatin1String("cancelled"))
            return IdResult::failure(QStringLiteral("%1 е %2.").arg(doc.reference(), statusName(status)));
        // ISO text from the table is turned into a date before comparing. A delivery on the day of
        // the order is accepted.
        if (!date.isValid() || date < fromIsoDate(head.value(2).toString()))
            return IdResult::failure(QStringLiteral("Датата на доставката не може да е преди поръчката."));
        Transaction tx(db);
        int stored = 0;
        for (const TradeReceiptInput &line : lines) {
            // A zero means nothing arrived on this line, so a caller may pass all lines of the
            // order and fill in just some.
            if (line.quantity.value == 0)
                continue;
            // This return, like the one for an unknown line, can come after rows of earlier lines
            // were inserted. It leaves without commit, so the delivery is meant to be stored whole
            // or not at all.
            if (line.quantity.value < 0)
                return IdResult::failure(QStringLiteral("Количеството не може да е отрицателно."));
            // Searching by order and line number together keeps a receipt from landing on a line
            // of another order.
            const QVariant lineId = db.scalar(
                QStringLiteral("SELECT id FROM trade_lines WHERE trade_doc_id = ? AND line_no = ?"), {orderId, line.lineNo});
            if (!lineId.isValid())
                return IdResult::failure(QStringLiteral("Поръчката няма ред %1.").arg(line.lineNo));
            db.exec(QStringLiteral("INSERT INTO trade_receipts (trade_line_id, receipt_date, quantity_micros, note, "
                                   "created_by) VALUES (?, ?, ?, ?, ?)"),
                    {lineId, isoDate(date), line.quantity.value, note.isEmpty() ? QStringLiteral("") : note.simplified(), user});
            ++stored;
        }
        // Reached with an empty list as well as with zeros alone. Nothing has been inserted in
        // either case.
        if (stored == 0)
            return IdResult::failure(QStringLiteral("Въведете доставено количество поне за един ред."));
        writeAudit(db, user, QStringLiteral("Доставка по %1: %2").arg(doc.reference(), countText(stored, QStringLiteral("ред"), QStringLiteral("реда"))),
                   QStringLiteral("trade_doc"), orderId);
        tx.commit();
        return IdResult::success(orderId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Lists the linked invoices by ascending document id, including those with a storno document,
// which setStatus leaves out of its check. Empty when there are none.
QList<qint64> TradeService::invoices(qint64 tradeDocId) const
{
    QList<qint64> ids;
    QSqlQuery q = db.exec(QStringLiteral("SELECT document_id FROM trade_invoices WHERE trade_doc_id = ? ORDER BY document_id"),
                          {tradeDocId});
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

// Counts the lines to which state gives a note and words the count. Notes on 2 of 5 lines read as
// "2 реда с разлики"; a document for which state returns no lines counts as matching.
QString TradeService::matchSummary(qint64 tradeDocId) const
{
    int differing = 0;
    for (const TradeLineState &line : state(tradeDocId))
        if (!line.note.isEmpty())
            ++differing;
    if (differing == 0)
        return QStringLiteral("съвпада");
    if (differing == 1)
        return QStringLiteral("1 ред с разлика");
    return QStringLiteral("%1 реда с разлики").arg(differing);
}

} // namespace tolmo

#include "services/sales/TradeService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LaterVersion.h"

#include <QSqlQuery>

namespace tolmo {

QString TradeDoc::reference() const
{
    return QStringLiteral("%1 %2").arg(TradeService::kindName(kind), QString::number(number));
}

TradeService::TradeService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QStringList TradeService::kinds()
{
    return {QStringLiteral("quote"), QStringLiteral("proforma"), QStringLiteral("sales_order"),
            QStringLiteral("purchase_order")};
}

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
    QSqlQuery lines = db.exec(
        QStringLiteral("SELECT COALESCE(item_id, 0), description, quantity_micros, unit, price_micros, discount_micros, "
                       "vat_rate_micros FROM trade_lines WHERE trade_doc_id = ? ORDER BY line_no"),
        {id});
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
    computeTotals(doc);
    return doc;
}

IdResult TradeService::setStatus(qint64 id, const QString &status) const
{
    try {
        const std::optional<TradeDoc> doc = load(id);
        if (!doc)
            return IdResult::failure(QStringLiteral("Документът не съществува."));
        const QString right =
            doc->kind == QLatin1String("purchase_order") ? QStringLiteral("buy.enter") : QStringLiteral("sales.enter");
        const QString refusal = access::denied(db, user, right);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        static const QStringList statuses{QStringLiteral("open"), QStringLiteral("accepted"),
                                          QStringLiteral("declined"), QStringLiteral("closed"),
                                          QStringLiteral("cancelled")};
        if (!statuses.contains(status))
            return IdResult::failure(QStringLiteral("Непознато състояние."));
        if (status == QLatin1String("declined") || status == QLatin1String("cancelled")) {
            // An invoice made from the document stands until it is deleted
            // or reversed; advance invoices count as well.
            const bool invoiced =
                db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM trade_invoices ti WHERE ti.trade_doc_id = ? "
                                         "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = ti.document_id))"),
                          {id})
                    .toBool();
            if (invoiced)
                return IdResult::failure(
                    QStringLiteral("По %1 има фактура. Първо я изтрийте или сторнирайте.").arg(doc->reference()));
        }
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE trade_docs SET status = ? WHERE id = ?"), {status, id});
        writeAudit(db, user, QStringLiteral("%1 е %2").arg(doc->reference(), statusName(status)),
                   QStringLiteral("trade_doc"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult TradeService::convert(qint64 id, const QString &kind) const
{
    Q_UNUSED(id)
    Q_UNUSED(kind)
    return laterVersion();
}

} // namespace tolmo

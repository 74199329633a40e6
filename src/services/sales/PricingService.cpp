#include "services/sales/PricingService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

PricingService::PricingService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QList<PriceList> PricingService::lists() const
{
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT l.id, l.name, COALESCE(l.valid_from, ''), COALESCE(l.valid_to, ''), l.active, "
        "(SELECT COUNT(DISTINCT i.item_id) FROM price_list_items i WHERE i.price_list_id = l.id) "
        "FROM price_lists l ORDER BY l.name, l.id"));
    QList<PriceList> result;
    while (q.next()) {
        PriceList list;
        list.id = q.value(0).toLongLong();
        list.name = q.value(1).toString();
        list.validFrom = fromIsoDate(q.value(2).toString());
        list.validTo = fromIsoDate(q.value(3).toString());
        list.active = q.value(4).toInt() != 0;
        list.itemCount = q.value(5).toInt();
        result.append(list);
    }
    return result;
}

qint64 PricingService::partnerList(qint64 partnerId) const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(price_list_id, 0) FROM partners WHERE id = ?"), {partnerId})
        .toLongLong();
}

Decimal PricingService::partnerDiscount(qint64 partnerId) const
{
    return Decimal{
        db.scalar(QStringLiteral("SELECT discount_micros FROM partners WHERE id = ?"), {partnerId}).toLongLong()};
}

IdResult PricingService::setPartnerTerms(qint64 partnerId, qint64 listId, Decimal discount) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.partners"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE id = ?)"), {partnerId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв контрагент."));
        if (discount.value < 0 || discount.value > 100 * Decimal::scale)
            return IdResult::failure(QStringLiteral("Отстъпката е от 0 до 100 %."));
        if (listId != 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM price_lists WHERE id = ?)"), {listId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такава ценова листа."));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE partners SET price_list_id = ?, discount_micros = ? WHERE id = ?"),
                {listId == 0 ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(listId), discount.value,
                 partnerId});
        writeAudit(db, user,
                   QStringLiteral("Търговски условия на контрагент: отстъпка %1 %").arg(discount.toString()),
                   QStringLiteral("partner"), partnerId);
        tx.commit();
        return IdResult::success(partnerId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

PriceOffer PricingService::offer(qint64 partnerId, qint64 itemId, const Decimal &quantity, const QDate &date) const
{
    PriceOffer result;
    result.source = QStringLiteral("каталог");
    QSqlQuery partner = db.exec(QStringLiteral("SELECT COALESCE(price_list_id, 0), discount_micros FROM partners "
                                               "WHERE id = ?"),
                                {partnerId});
    qint64 listId = 0;
    if (partner.next()) {
        listId = partner.value(0).toLongLong();
        result.discount = Decimal{partner.value(1).toLongLong()};
    }
    if (listId > 0) {
        const QString day = isoDate(date.isValid() ? date : QDate::currentDate());
        QSqlQuery row = db.exec(
            QStringLiteral("SELECT l.name, i.price_micros FROM price_lists l JOIN price_list_items i "
                           "ON i.price_list_id = l.id AND i.item_id = ? AND i.min_qty_micros <= ? "
                           "WHERE l.id = ? AND l.active = 1 AND (l.valid_from IS NULL OR l.valid_from <= ?) "
                           "AND (l.valid_to IS NULL OR l.valid_to >= ?) ORDER BY i.min_qty_micros DESC LIMIT 1"),
            {itemId, quantity.value, listId, day, day});
        if (row.next()) {
            result.price = Decimal{row.value(1).toLongLong()};
            result.source = QStringLiteral("ценова листа „%1“").arg(row.value(0).toString());
            return result;
        }
    }
    result.price = Decimal{db.scalar(QStringLiteral("SELECT COALESCE(sale_price_micros, 0) FROM stock_items "
                                                    "WHERE id = ?"),
                                     {itemId})
                               .toLongLong()};
    return result;
}

} // namespace tolmo

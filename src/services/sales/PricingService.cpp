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

} // namespace tolmo

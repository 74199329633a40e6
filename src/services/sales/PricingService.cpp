#include "services/sales/PricingService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

#include <utility>

namespace tolmo {

namespace {

QVariant isoOrNull(const QDate &date) { return date.isValid() ? QVariant(isoDate(date)) : QVariant(); }

} // namespace

PricingService::PricingService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<PriceList> PricingService::lists() const
{
    QList<PriceList> result;
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT l.id, l.name, COALESCE(l.valid_from, ''), COALESCE(l.valid_to, ''), l.active, "
        "(SELECT COUNT(DISTINCT item_id) FROM price_list_items i WHERE i.price_list_id = l.id) "
        "FROM price_lists l ORDER BY l.name"));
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

IdResult PricingService::saveList(const PriceList &list) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString name = list.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на ценовата листа."));
        if (list.validFrom.isValid() && list.validTo.isValid() && list.validTo < list.validFrom)
            return IdResult::failure(QStringLiteral("Крайната дата е преди началната."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM price_lists WHERE name = ? AND id <> ?)"),
                      {name, list.id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има ценова листа „%1“.").arg(name));
        Transaction tx(db);
        qint64 id = list.id;
        const bool isNew = id <= 0;
        if (isNew) {
            QSqlQuery q = db.exec(
                QStringLiteral("INSERT INTO price_lists (name, valid_from, valid_to, active) VALUES (?, ?, ?, ?)"),
                {name, isoOrNull(list.validFrom), isoOrNull(list.validTo), list.active ? 1 : 0});
            id = q.lastInsertId().toLongLong();
        } else {
            db.exec(QStringLiteral("UPDATE price_lists SET name = ?, valid_from = ?, valid_to = ?, active = ? WHERE id = ?"),
                    {name, isoOrNull(list.validFrom), isoOrNull(list.validTo), list.active ? 1 : 0, id});
        }
        writeAudit(db, user,
                   QStringLiteral("%1 ценова листа „%2“").arg(isNew ? QStringLiteral("Добавена") : QStringLiteral("Променена"), name),
                   QStringLiteral("price_list"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<PriceListItem> PricingService::items(qint64 priceListId) const
{
    QList<PriceListItem> result;
    QSqlQuery q = db.exec(QStringLiteral(
                              "SELECT p.item_id, i.code || ' · ' || i.name, p.min_qty_micros, p.price_micros "
                              "FROM price_list_items p JOIN stock_items i ON i.id = p.item_id "
                              "WHERE p.price_list_id = ? ORDER BY i.name, p.min_qty_micros"),
                          {priceListId});
    while (q.next())
        result.append(PriceListItem{q.value(0).toLongLong(), q.value(1).toString(), Decimal{q.value(2).toLongLong()},
                                    Decimal{q.value(3).toLongLong()}});
    return result;
}

IdResult PricingService::setPrice(qint64 priceListId, qint64 itemId, Decimal minQty, Decimal price) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM price_lists WHERE id = ?)"), {priceListId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такава ценова листа."));
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM stock_items WHERE id = ?)"), {itemId}).toBool())
            return IdResult::failure(QStringLiteral("Изберете стока или услуга."));
        if (minQty.value < 0 || price.value < 0)
            return IdResult::failure(QStringLiteral("Количеството и цената не могат да са отрицателни."));
        Transaction tx(db);
        if (price.value != 0)
            db.exec(QStringLiteral("INSERT INTO price_list_items (price_list_id, item_id, min_qty_micros, price_micros) "
                                   "VALUES (?, ?, ?, ?) ON CONFLICT (price_list_id, item_id, min_qty_micros) "
                                   "DO UPDATE SET price_micros = excluded.price_micros"),
                    {priceListId, itemId, minQty.value, price.value});
        else
            db.exec(QStringLiteral("DELETE FROM price_list_items WHERE price_list_id = ? AND item_id = ? AND min_qty_micros = ?"),
                    {priceListId, itemId, minQty.value});
        writeAudit(db, user,
                   QStringLiteral("Цена в ценова листа: %1 от %2 бр. нагоре")
                       .arg(price.value != 0 ? price.toString() : QStringLiteral("премахната"), minQty.toString()),
                   QStringLiteral("price_list"), priceListId);
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult PricingService::setPartnerTerms(qint64 partnerId, qint64 priceListId, Decimal discount) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.partners"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (discount.value < 0 || discount.value > 100 * Decimal::scale)
            return IdResult::failure(QStringLiteral("Отстъпката е от 0 до 100 %."));
        if (priceListId > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM price_lists WHERE id = ?)"), {priceListId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такава ценова листа."));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE partners SET price_list_id = ?, discount_micros = ? WHERE id = ?"),
                {priceListId > 0 ? QVariant(priceListId) : QVariant(), discount.value, partnerId});
        writeAudit(db, user, QStringLiteral("Търговски условия на контрагент: отстъпка %1 %").arg(discount.toString()),
                   QStringLiteral("partner"), partnerId);
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

qint64 PricingService::partnerList(qint64 partnerId) const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(price_list_id, 0) FROM partners WHERE id = ?"), {partnerId})
        .toLongLong();
}

Decimal PricingService::partnerDiscount(qint64 partnerId) const
{
    return Decimal{db.scalar(QStringLiteral("SELECT discount_micros FROM partners WHERE id = ?"), {partnerId}).toLongLong()};
}

PriceOffer PricingService::offer(qint64 partnerId, qint64 itemId, Decimal quantity, const QDate &date) const
{
    PriceOffer offer;
    offer.discount = partnerDiscount(partnerId);
    const QString day = isoDate(date);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT p.price_micros, l.name FROM partners c "
                       "JOIN price_lists l ON l.id = c.price_list_id AND l.active = 1 "
                       "JOIN price_list_items p ON p.price_list_id = l.id "
                       "WHERE c.id = ? AND p.item_id = ? AND p.min_qty_micros <= ? "
                       "AND (l.valid_from IS NULL OR l.valid_from <= ?) AND (l.valid_to IS NULL OR l.valid_to >= ?) "
                       "ORDER BY p.min_qty_micros DESC LIMIT 1"),
        {partnerId, itemId, quantity.value, day, day});
    if (q.next()) {
        offer.price = Decimal{q.value(0).toLongLong()};
        offer.source = QStringLiteral("ценова листа „%1“").arg(q.value(1).toString());
        return offer;
    }
    offer.price = Decimal{
        db.scalar(QStringLiteral("SELECT COALESCE(sale_price_micros, 0) FROM stock_items WHERE id = ?"), {itemId}).toLongLong()};
    offer.source = QStringLiteral("каталог");
    return offer;
}

} // namespace tolmo

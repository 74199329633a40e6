#include "services/sales/PricingService.h"

#include "data/Database.h"

#include <QSqlQuery>

namespace tolmo {

PricingService::PricingService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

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

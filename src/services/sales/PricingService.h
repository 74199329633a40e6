#pragma once

#include "data/Money.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// The price at which a partner buys an item.
struct PriceOffer {
    Decimal price;    // euro without VAT
    Decimal discount; // the partner's trade discount, per cent
    QString source;   // "ценова листа „…“" or "каталог"
};

// Prices of items for a partner: its price list when one applies, else the
// catalogue.
class PricingService {
public:
    PricingService(const Database &db, QString user);

    // Throws DbError when a read fails.
    PriceOffer offer(qint64 partnerId, qint64 itemId, const Decimal &quantity, const QDate &date) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

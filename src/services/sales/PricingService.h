#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// A price list: prices of items by quantity, valid between two dates (an
// invalid date is an open end).
struct PriceList {
    qint64 id = 0;
    QString name;
    QDate validFrom;
    QDate validTo;
    bool active = true;
    int itemCount = 0; // distinct items priced in it
};

// The price lists and the trade terms of partners: the list a partner buys
// from and its trade discount.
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

    // Every list, active or not, by name.
    QList<PriceList> lists() const;
    // 0 when the partner has none (or does not exist).
    qint64 partnerList(qint64 partnerId) const;
    // Per cent; 0 when the partner has none.
    Decimal partnerDiscount(qint64 partnerId) const;
    // listId 0: catalogue prices. The discount is 0 to 100 %.
    IdResult setPartnerTerms(qint64 partnerId, qint64 listId, Decimal discount) const;
    // Throws DbError when a read fails.
    PriceOffer offer(qint64 partnerId, qint64 itemId, const Decimal &quantity, const QDate &date) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

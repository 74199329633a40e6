#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// A price list: per item, prices from a minimum quantity upwards, valid
// between two optional dates.
struct PriceList {
    qint64 id = 0;   // 0 or less: new
    QString name;
    QDate validFrom; // invalid: open
    QDate validTo;   // invalid: open
    bool active = true;
    int itemCount = 0; // filled by lists() only
};

struct PriceListItem {
    qint64 itemId = 0;
    QString itemLabel; // "code · name"
    Decimal minQty;
    Decimal price;
};

// The price at which an item is offered to a partner.
struct PriceOffer {
    Decimal price;    // without VAT
    Decimal discount; // the partner's trade discount in per cent
    QString source;   // "ценова листа „…“" or "каталог"
};

// Price lists and the trade terms of partners.
class PricingService {
public:
    PricingService(const Database &db, QString user);

    QList<PriceList> lists() const;
    IdResult saveList(const PriceList &list) const;
    QList<PriceListItem> items(qint64 priceListId) const;
    // The price 0 removes the row.
    IdResult setPrice(qint64 priceListId, qint64 itemId, Decimal minQty, Decimal price) const;
    IdResult setPartnerTerms(qint64 partnerId, qint64 priceListId, Decimal discount) const;
    qint64 partnerList(qint64 partnerId) const;
    Decimal partnerDiscount(qint64 partnerId) const;
    // The partner's own active list valid on the date, its row with the
    // greatest minimum quantity not above the quantity; else the catalogue.
    PriceOffer offer(qint64 partnerId, qint64 itemId, Decimal quantity, const QDate &date) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

#pragma once

#include "data/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace tolmo {
class Database;

// Goods of the catalogue held at the end of a day, each item's book value
// shared among the deliveries it is left from: the document of a delivery
// (a purchase, a protocol, a production, a count) says whether tax credit
// was used for the goods.
struct HeldDelivery {
    QString account;       // the item's stock account
    Decimal itemRate;      // the item's own VAT rate
    qint64 documentId = 0; // what brought the goods in; 0 = none, as an opening
    QDate received;        // invalid: before the moves began
    Money value;           // of the goods held from this delivery
    qint64 itemId = 0;
};

// The area that keeps the stock answers this; it builds on VAT, so it
// installs its reader when the backend loads, as the areas of the posting
// register in the PostingRegistry.
class HeldGoodsReader {
public:
    virtual ~HeldGoodsReader() = default;
    virtual QList<HeldDelivery> held(const Database &db, const QDate &day) const = 0;

    static void install(std::unique_ptr<HeldGoodsReader> reader);
    // None when no area keeps stock.
    static const HeldGoodsReader *installed();
};

} // namespace tolmo

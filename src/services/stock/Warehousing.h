#pragma once

#include "data/Money.h"
#include "services/stock/StockService.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

struct Warehouse {
    qint64 id = 0; // 0 or less = new
    QString code;
    QString name;
    qint64 objectId = 0; // 0 = none
    bool active = true;
};

// The stock data of an item as its form hands them in.
struct ItemDetails {
    QString group;
    QString barcode;
    qint64 minQty = 0;
    qint64 maxQty = 0; // 0 = no maximum
    QString valuation = QStringLiteral("average");
    QString tracking;
};

struct StockLot {
    qint64 id = 0;
    qint64 itemId = 0;
    QString lotNo;
    QDate expiry;   // invalid = none
    qint64 qty = 0; // in the asked warehouse, or all
    Money value;    // over all warehouses
};

// Goods taken out of a warehouse to an account.
struct StockIssue {
    QDate date;
    qint64 itemId = 0;
    qint64 qty = 0;
    qint64 warehouseId = 1;
    qint64 lotId = 0; // 0 = the plan chooses
    QString account;
    QString note;
    QString kind = QStringLiteral("issue"); // "issue", "scrap" or "shortage"; a "return" is refused
    // For a shortage or scrap: whether the deducted input VAT is charged
    // back with it, as the tax at the item's rate on the cost, on a second
    // line of the same document (Кт 4532) that reports in the sales ledger.
    int lossVat = 0; // a ShortageVat
    // Of a shortage or scrap whose VAT is charged, the quantity within the
    // norms, which keeps its credit: the tax is on the cost of the rest.
    qint64 withinNorms = 0;
};

// What goods found short or scrapped do with the input VAT once deducted
// for them: charged back (ЗДДС, чл. 79, ал. 3), or kept because the loss
// lies within the norms of natural loss or of technological waste
// (чл. 80, ал. 2). Only the user knows which; a registered company is asked.
enum class ShortageVat { Unasked, Charged, WithinNorms };

// Goods taken in without a purchase.
struct StockReceipt {
    QDate date;
    qint64 itemId = 0;
    qint64 qty = 0;
    Money value;
    qint64 warehouseId = 1;
    QString lotNo;
    QDate expiry;
    QString account;
    QString note;
    QString kind = QStringLiteral("surplus"); // "return" or "surplus"
};

struct StockReservation {
    qint64 id = 0;
    qint64 itemId = 0;
    QString itemName;
    QString unit;
    qint64 warehouseId = 0;
    QString warehouseName;
    qint64 qty = 0;
    QString forText;
    QDate until;
};

struct WarehouseStock {
    StockItem item;
    Warehouse warehouse;
    qint64 qty = 0;
    qint64 reserved = 0;
};

struct StockCardLine {
    QDate date;
    qint64 documentId = 0;
    QString text;
    QString kind; // "opening" on the first line
    QString warehouse;
    QString lot;
    qint64 qty = 0;
    Money value;
    qint64 balanceQty = 0;
    Money balanceValue;
};

struct StockAlert {
    StockItem item;
    QString kind; // "low", "high", "expired" or "expiring"
    qint64 qty = 0;
    QString text;
};

struct SlowMover {
    StockItem item;
    qint64 qty = 0;
    Money value;
    QDate lastIssue; // invalid = never issued
    int idleDays = 0;
};

// Closing = opening + in - out, for quantity and value alike.
struct ItemTurnover {
    StockItem item;
    qint64 openingQty = 0;
    qint64 inQty = 0;
    qint64 outQty = 0;
    Money openingValue;
    Money inValue;
    Money outValue;
};

// Warehouses, lots, receipts and issues, transfers, counts, landed costs,
// write-downs and reservations of stock.
class Warehousing {
public:
    Warehousing(const Database &db, QString user);

    static QString valuationTitle(const QString &valuation);
    static QString trackingTitle(const QString &tracking);
    static QString moveTitle(const QString &kind, qint64 qty);

    // The part of a loss's cost that lies beyond the norms of natural loss
    // or technological waste: the base of the VAT charged back with it and
    // the cost the profit tax does not recognise (ЗКПО, чл. 28, ал. 2–3).
    static qint64 costBeyondNorms(qint64 cost, qint64 qty, qint64 withinNorms);

    QList<Warehouse> warehouses(bool activeOnly) const;
    IdResult saveWarehouse(const Warehouse &w) const;
    IdResult setItemDetails(qint64 itemId, const ItemDetails &details) const;
    // True while the item holds stock: its valuation and its keeping by lots
    // then stay as they are, since the book value of what it holds was
    // worked out by them.
    bool valuationFixed(qint64 itemId) const;
    // The item's valuation set as its stock data are, the rest of them kept;
    // the same valuation again changes nothing.
    IdResult setValuation(qint64 itemId, const QString &valuation) const;
    // By bar code first, then by code; 0 = none.
    qint64 itemByCode(const QString &code) const;
    // Finds or creates the lot, inside the caller's transaction.
    qint64 lotFor(qint64 itemId, const QString &lotNo, const QDate &expiry) const;
    QList<StockLot> lots(qint64 itemId, const QDate &date, qint64 warehouseId, bool onlyWithStock) const;

    IdResult receive(qint64 documentId, qint64 itemId, qint64 qty, const Money &value, qint64 warehouseId,
                     const QString &lotNo, const QDate &expiry) const;
    IdResult issue(const StockIssue &issue) const;
    IdResult takeIn(const StockReceipt &receipt) const;

    IdResult transfer(const QDate &date, qint64 itemId, qint64 qty, qint64 fromWarehouseId, qint64 toWarehouseId,
                      qint64 lotId, const QString &note) const;
    // Books what the count finds beside the book quantity: a shortage
    // (of which `withinNorms` may lie within the norms of natural loss, the
    // VAT being charged on the rest) or a surplus. A count that finds the
    // book quantity books nothing and leaves its mark: the id is then 0.
    IdResult count(const QDate &date, qint64 itemId, qint64 warehouseId, qint64 lotId, qint64 countedQty,
                   const QString &shortageAccount, const QString &surplusAccount,
                   ShortageVat shortageVat = ShortageVat::Unasked, qint64 withinNorms = 0) const;
    IdResult spreadCosts(qint64 costDocumentId, qint64 deliveryDocumentId, bool byQuantity) const;
    IdResult writeDown(const QDate &date, qint64 itemId, const Money &amount, const QString &account, bool post) const;
    // The write-downs a draft saved wait in its rows until it is posted;
    // posted, it places them on the goods held on its date. Inside the
    // posting's transaction.
    void placePendingWriteDowns(qint64 documentId, const QDate &date) const;

    qint64 reserved(qint64 itemId, qint64 warehouseId) const;
    QList<StockReservation> reservations() const;
    IdResult reserve(qint64 itemId, qint64 warehouseId, qint64 qty, const QString &forText, const QDate &until) const;
    // Frees an open reservation; an unknown or freed one is refused.
    IdResult release(qint64 id) const;

    // Reports; they read only counted rows.
    QList<WarehouseStock> byWarehouse(const QDate &date) const;
    QList<StockCardLine> card(qint64 itemId, const QDate &from, const QDate &to) const;
    QList<StockAlert> alerts(const QDate &date, int days) const;
    QList<SlowMover> slowMoving(const QDate &date, int days) const;
    QList<ItemTurnover> turnover(const QDate &from, const QDate &to) const;

private:
    IdResult countAgainstBook(const QDate &date, qint64 itemId, qint64 warehouseId, qint64 lotId, qint64 countedQty,
                              const QString &shortageAccount, const QString &surplusAccount, ShortageVat shortageVat,
                              qint64 withinNorms) const;
    // Writes a write-down of `amount` cents of the item on the date, on the
    // layers or lots that hold it, as changes of value of the document.
    void placeWriteDown(qint64 itemId, const QDate &date, qint64 amount, qint64 documentId, const QString &note) const;
    // Why a write-down of the item on the date cannot stand: a move of its
    // goods dated after it is booked. Empty when none is.
    QString laterThanWriteDown(qint64 itemId, const QDate &date) const;
    bool warehouseUsable(qint64 id) const;
    bool accountUsable(const QString &code) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

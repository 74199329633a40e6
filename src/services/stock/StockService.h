#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;
struct EntryLine;
struct StockPosition;

// Whether an item of this kind is goods. Only a service is not: it is never
// kept in a warehouse, so nothing of it is received, issued, counted or valued.
inline bool isGoodsKind(const QString &kind)
{
    return kind != QLatin1String("service");
}

// The refusal of a stock move on an item that is not goods.
inline QString notGoodsRefusal()
{
    return QStringLiteral("Изберете стока.");
}

// One item of the catalogue (a row of `stock_items`), goods or a service.
// Quantities are thousandths of the unit, prices six-decimal euro.
struct StockItem {
    qint64 id = 0;                         // 0 = a new item
    QString code;
    QString name;
    QString unit = QStringLiteral("бр");
    QString account = QStringLiteral("304"); // stock account of goods
    bool active = true;
    QString kind = QStringLiteral("goods");  // "goods" or "service"
    Decimal salePrice;                     // without VAT; NULL reads as 0
    Decimal purchasePrice;                 // without VAT; NULL reads as 0
    Decimal vatRate{20 * Decimal::scale};
    QString vatDeal;
    QString incomeAccount;
    QString expenseAccount;
    QString description;
    QString group;
    QString barcode;
    qint64 minQty = 0;
    qint64 maxQty = 0;                     // 0 = no maximum
    QString valuation = QStringLiteral("average"); // "average", "fifo" or "specific"
    QString tracking;                      // "" = not by lots, "lot" or "serial"

    bool isGoods() const { return isGoodsKind(kind); }
};

// One part of a planned issue: which lot leaves, how much of it and at what
// cost.
struct IssuePart {
    qint64 lotId = 0;   // 0 = no lot
    qint64 qty = 0;     // thousandths, positive
    Money value;        // positive cost of the part
    qint64 layerId = 0; // first-in first-out: the receipt move drawn on; 0 = none
};

// What is left of one receipt under first-in first-out: its units not yet
// issued and their value, landed costs and write-downs included.
struct FifoLayer {
    qint64 moveId = 0; // the receipt move
    int day = 0;       // its date as yyyymmdd
    qint64 qty = 0;    // thousandths
    qint64 value = 0;  // cents
    qint64 lotId = 0;  // the receipt's lot, 0 = none
    // What the layer held when its value was last set by anything but an
    // issue drawn from it (its receipt, a change of value, goods given
    // back): the issues since are valued from it (see layerTake). 0 when
    // not known.
    qint64 baseQty = 0;
    qint64 baseValue = 0;
};

// The part of a value added to one receipt's goods that follows the units
// already issued: the issue's document and the account its cost went to.
struct IssuedShare {
    qint64 documentId = 0;
    QString account;
    qint64 value = 0;
    qint64 orderId = 0; // a production order the issue fed, 0 = none
};

// How a value added to one receipt's goods divides: what stays on the units
// still held, and what follows each issue that took some of them.
struct ReceiptShare {
    qint64 kept = 0;
    QList<IssuedShare> issued;

    // What follows the issues.
    qint64 passed() const
    {
        qint64 sum = 0;
        for (const IssuedShare &share : issued)
            sum += share.value;
        return sum;
    }
};

// What a change of value booked later did to an issue's cost: the document
// whose entries carry it (the change itself, the one that passed it on, or
// the reversal of a change), the receipt whose goods it changed (under an
// average or a lot that names the stock as a whole) and the units of the
// issue it lay on then. Units the issue gives back since bring their part
// back with them.
struct IssueCorrection {
    qint64 documentId = 0;
    qint64 issueDocumentId = 0;
    qint64 changedBy = 0; // the document a reversal reverses, or the document itself
    qint64 itemId = 0;
    qint64 moveId = 0;
    qint64 lotId = 0;
    QString kind; // "landed" or "impairment"
    QString account;
    qint64 value = 0;
    qint64 qty = 0;
    // Whether the units it lay on are those of the receipt's layer (goods
    // kept first in, first out), or of the lot (goods valued by their lot).
    bool byLayer = false;
    bool byLot = false;
};

// The part of a change of value that followed materials into a finished
// production order, followed on into the order's product: one receipt of
// the product, and how the part divides between its units still held and
// the issues that took some.
struct ProductShare {
    qint64 moveId = 0; // the product's receipt
    qint64 itemId = 0;
    QString account; // the product's stock account
    ReceiptShare split;
};

// A change of the value of goods held (a landed cost, a write-down) and
// the issues that may have taken part of it.
struct ValueChange {
    qint64 itemId = 0;
    qint64 moveId = 0; // the receipt whose goods it changed; 0 = the item's, or a lot's, stock as a whole
    qint64 lotId = 0;  // without a receipt: the lot, 0 = none
    qint64 value = 0;  // cents, signed
    // Only issues booked after this entry took part of it; 0 = every
    // issue since the receipt.
    qint64 afterEntry = 0;
    // Under an average only issues from this day on took part of it, since
    // the book value of an earlier day does not hold it; invalid = any day.
    QDate from;
};

// The stock of one item at a date: only id, code, name, unit, account and
// active of the item are filled.
struct StockBalance {
    StockItem item;
    qint64 qty = 0; // thousandths
    Money value;

    // Cents per whole unit, with the sign of the quantity; 0 without one.
    qint64 averagePrice() const;
};

// One move of the stock, as the list of a period shows it.
struct StockMove {
    qint64 id = 0;
    QDate date;
    qint64 documentId = 0; // 0 = none
    QString reference;     // empty without a document
    QString itemName;
    QString note;
    qint64 qty = 0;
    Money value;
};

// Quantities and book values of stock at a date, and how an issue leaves the
// stock. Stock is built only from moves that count: those without a
// document, those of posted documents and those of the document being
// posted (its id is passed by the caller; 0 = none). Drafts never count.
class StockService {
public:
    StockService(const Database &db, QString user);

    // 12, -3, 1,5, 0,125: whole units without decimals, otherwise up to three
    // decimals with a decimal comma and no grouping.
    static QString formatQty(qint64 thousandths);
    // A text the user typed as it is stored: simplified, and never NULL, a
    // blank one being ''.
    static QString storedText(const QString &text);
    // "в Основен склад", "във Варна": the preposition takes its longer form
    // before a name that begins with в or ф.
    static QString inWarehouse(const QString &name);
    // "1,5" -> 1500; no value for a text that is not a number or has more
    // than three decimals. Zero and negative quantities come back as they are.
    static std::optional<qint64> parseQty(const QString &text);
    // `amount` split in proportion to `weights` (those of 0 or less get
    // nothing): each share rounded down, the cents left over going to the
    // largest remainders, so that no share is negative and the shares add
    // up to the amount. All zero when no weight is positive.
    static QList<qint64> splitByWeights(qint64 amount, const QList<qint64> &weights);
    // What `take` units of a layer cost when they leave it: a delivery's
    // layer, or the running layer of goods at the average. What all the
    // units issued since its value was last set cost at that value, rounded
    // once, less what has already left with those before, so that many
    // small issues cost together what their units cost, to the cent, and
    // the layer's value goes with its last unit. Without a known base, the
    // units' share of what the layer holds.
    static qint64 layerTake(const FifoLayer &layer, qint64 take);
    // A write-down of `amount` cents over goods held in parts (quantity,
    // value) of different unit costs: the dearest units come down first,
    // to one level, so that each unit ends at the lesser of its cost and
    // that level, the net realisable value the amount sets. What each part
    // loses, in order; all zero when the amount is not above nothing or
    // more than the parts are worth.
    static QList<qint64> levelDown(const QList<std::pair<qint64, qint64>> &parts, qint64 amount);

    // Items of one kind ("goods", "service"), or all for an empty kind, by name.
    QList<StockItem> items(const QString &kind) const;
    std::optional<StockItem> item(qint64 id) const;
    // Whether item lines of sales invoices issue their goods from stock: off
    // only when the setting is exactly "0".
    bool saleIssues() const;
    IdResult setSaleIssues(bool on) const;
    // The warehouse invoices issue from unless they name their own: the
    // main one, or another active one the company chose.
    qint64 saleWarehouse() const;
    IdResult setSaleWarehouse(qint64 warehouseId) const;
    // Whether the company keeps more than one warehouse, and a warehouse's
    // name as the user reads it.
    bool severalWarehouses() const;
    QString warehouseName(qint64 warehouseId) const;
    // What the other warehouses hold of the item at the end of the date,
    // each (name, thousandths) with stock, by name.
    QList<std::pair<QString, qint64>> heldElsewhere(qint64 itemId, const QDate &date, qint64 warehouseId,
                                                    qint64 documentId = 0) const;
    // The refusal of a move that takes more of the item than the warehouse
    // holds: one sentence for a sale, a direct issue, a transfer and a
    // production order. What the warehouse holds at the end of the date
    // (`held`; `remark`, in brackets, says what of it the move cannot take
    // or what else is there), how many the move takes, and, with several
    // warehouses, which warehouse that is and where else the item is.
    enum class Outflow { sale, issue };
    QString shortageRefusal(const StockItem &item, const QDate &date, qint64 warehouseId, qint64 held, qint64 taken,
                            const QString &remark, Outflow kind, qint64 documentId = 0) const;
    // Adds (id 0 or less) or changes an item; its stock data stay as they are.
    IdResult saveItem(const StockItem &item) const;

    // Every item of kind goods, active or not, by name.
    QList<StockBalance> balances(const QDate &date) const;
    qint64 totalValue(const QDate &date) const;
    // Moves without a document or of a posted one, by date and id.
    QList<StockMove> moves(const QDate &from, const QDate &to) const;
    // What a purchase put on stock accounts and has not yet brought into
    // stock or spread as landed costs.
    qint64 unassigned(qint64 documentId) const;

    // Why the moves written after `sinceMoveId` cannot stand, or empty when
    // they can: the one rule of which back-dated move may stand, which
    // every way goods move asks once its moves are written, inside its
    // transaction. A move that takes goods may not leave a warehouse or lot
    // short on a later day (laterShortage; the plan of an issue has
    // checked its own day), nor may any move change behind them what a
    // count, a write-down or an issue already valued found
    // (countOvertaken). `documentId` is the document being posted, whose
    // moves count; of a reversal (`reversedId`, the document it reverses)
    // nothing was planned, so its own day is looked at too, and the
    // sentence says what can help.
    QString movesRefusal(qint64 sinceMoveId, qint64 documentId = 0, qint64 reversedId = 0) const;
    // The id of the newest move, to hand to movesRefusal after writing.
    qint64 lastMoveId() const;
    // Why the counted moves of the item would leave a warehouse or lot below
    // zero on `from` or any later date, or empty when they never do.
    QString laterShortage(qint64 itemId, const QDate &from, qint64 documentId = 0) const;
    // Quantity of the item at the end of the date; warehouse 0 = all, lot 0 = all.
    qint64 onHand(qint64 itemId, const QDate &date, qint64 warehouseId, qint64 lotId, qint64 documentId = 0) const;
    // Value in cents of the item's moves and value adjustments up to the
    // date, over every warehouse; lot 0 = all.
    qint64 bookValue(qint64 itemId, const QDate &date, qint64 lotId, qint64 documentId = 0) const;

    // How qty thousandths of the item would leave the warehouse at the date,
    // valued by the item's method (average, FIFO, specific lots). Lot 0 lets
    // the plan choose lots by expiry. On a refusal the list is empty, the
    // sentence goes to *error and whether the stock was too little to
    // *tooLittle, each when it is given. Only reads.
    QList<IssuePart> planIssue(qint64 itemId, qint64 qty, const QDate &date, qint64 warehouseId, qint64 lotId,
                               QString *error = nullptr, qint64 documentId = 0, bool *tooLittle = nullptr) const;
    // What of the item's stock in the warehouse at the date a plan that
    // chooses lots leaves alone, as "2 бр без партида и 5 бр с изтекъл
    // срок на годност"; empty when there is none.
    QString unchosenStock(qint64 itemId, const QDate &date, qint64 warehouseId, qint64 documentId = 0) const;
    // The issues of several lines (item, quantity) of the document being
    // posted from one warehouse, planned in order from the positions of
    // their items read at once at the date in that warehouse (see
    // positions), which the plans use up as the lines take their goods:
    // each plan is the one planIssue would give once the lines before it
    // had written their moves. Items kept by lot are not planned here. At
    // the first line that cannot be issued the plans stop: its index goes
    // to *failed (-1 when every line was planned) and what the warehouse
    // holds for it to *available, or to *why the sentence of a refusal
    // other than a lack of stock.
    QList<QList<IssuePart>> planIssues(const QList<std::pair<qint64, qint64>> &lines,
                                       QHash<qint64, StockPosition> &read, const QDate &date, int *failed,
                                       qint64 *available, QString *why = nullptr) const;
    // What issues of the items plan with, read at once: their facts, whether
    // they move after the date, what the place holds, their quantities and
    // book values, and under first-in first-out their open layers, oldest
    // first. Of an item `wanted` names, the layers past that quantity are
    // left out. Items that do not exist are left out.
    QHash<qint64, StockPosition> positions(const QList<qint64> &itemIds, const QDate &date, qint64 warehouseId,
                                           qint64 lotId, qint64 documentId,
                                           const QHash<qint64, qint64> &wanted = {}) const;
    // What lines (item, quantity) take of each item together.
    static QHash<qint64, qint64> wantedOf(const QList<std::pair<qint64, qint64>> &lines);
    // Writes the moves of planned issues (item, plan), one a part, each
    // naming the layer it draws on, through one statement kept prepared.
    // Inside the caller's transaction; throws DbError.
    void writeIssueMoves(qint64 documentId, const QDate &date, qint64 warehouseId,
                         const QList<std::pair<qint64, QList<IssuePart>>> &plans, const QString &kind,
                         const QString &note) const;
    // The receipt layers of the item that still hold units, oldest first:
    // those received on or before the date, then any received later. Every
    // counted issue drawn on a layer has left it, whatever its date.
    QList<FifoLayer> fifoLayers(qint64 itemId, const QDate &date, qint64 documentId = 0) const;
    // How `value` added to the goods of a receipt move divides between the
    // units still held and the issues that took some: under first-in
    // first-out the issues that drew on its layer, under an average (or a
    // lot's) the issues after it, each by the share of the receipt's value
    // it took. Issues since reversed take nothing.
    ReceiptShare shareOfReceipt(qint64 moveId, qint64 value) const;
    // The same for a change of value made some time after the goods came:
    // under first-in first-out the units its layer held then are what it
    // changed, under an average (or a lot's) the stock held then.
    ReceiptShare shareOfChange(const ValueChange &change) const;
    // The number of a finished production order that a share would follow
    // materials into, or empty: a finished order has nothing left to carry
    // it to.
    QString finishedOrder(const ReceiptShare &share) const;
    // Takes the shares of the item's goods that followed materials into
    // production orders, as far as the units the orders took in carry them
    // (all of a finished order's), out of `share` and follows them on into
    // those orders' product, each over the order's receipts of it by their
    // quantities: the product held takes its part, the product issued since
    // passes it on to where its cost went (IAS 2.10: the materials' cost is
    // the product's). What still waits in an open order stays its own.
    QList<ProductShare> throughProducts(ReceiptShare &share, qint64 itemId, int depth = 0) const;
    // The entry lines that move the issued shares of the item's goods off
    // its stock account to the accounts their issues' cost went to.
    QList<EntryLine> issuedLines(qint64 itemId, const ReceiptShare &share, const QString &note) const;
    // Charges the shares that followed materials into open production orders
    // to those orders, as costs of the document that moved them.
    void chargeOrders(const ReceiptShare &share, qint64 documentId, const QDate &date, const QString &title) const;
    // Records against each issue of `share` the part of the change booked
    // by `documentId` that followed it, on the units of the receipt (or of
    // the item, or its lot) it then held: see IssueCorrection.
    void recordIssuedShares(qint64 documentId, qint64 itemId, qint64 receiptMoveId, qint64 lotId, const QString &kind,
                            const ReceiptShare &share) const;
    // The corrections of the issue's cost that stand: booked by a document
    // posted and not reversed. Of one item, or of all with 0.
    QList<IssueCorrection> issueCorrections(qint64 issueDocumentId, qint64 itemId = 0) const;
    // The corrections the document booked, of every issue.
    QList<IssueCorrection> correctionsBy(qint64 documentId) const;
    // The units the issue still holds out of what the correction lay on:
    // its moves, net of the customer's returns against it and the
    // reversals of both, on the receipt's layer for goods kept first in,
    // first out, else of the item or its lot; the moves of the document
    // `leaving` left out.
    qint64 unitsStillIssued(const IssueCorrection &correction, qint64 leaving = 0) const;
    // The part of a correction that the units given back since brought
    // back, when `stillIssued` of its units are still out: each unit given
    // back takes its share, the last the rest.
    static qint64 givenBack(const IssueCorrection &correction, qint64 stillIssued);
    // What the standing documents that pass a cost document's issued shares
    // on took off the stock account (every stock account when empty).
    qint64 passedOn(qint64 costDocumentId, const QString &account = QString()) const;

private:
    // The same for a reversal dated `from`: moving its date cannot help, so
    // the sentence says what can.
    QString reversalShortage(qint64 itemId, const QDate &from, qint64 reversalId) const;
    // Why the moves written after `sinceMoveId` cannot stand: one of them is
    // dated on or before a count of its item in its warehouse that is booked
    // and not reversed, whose result it would change behind it. Empty when
    // none is. The count of `ignoredDocumentId` (one being reversed) is left
    // out.
    // Nor can one dated on or before a write-down of its item: the
    // write-down valued the goods held at its date. A receipt of goods
    // valued at the moving average dated before an issue of them that is
    // booked and not reversed cannot stand either: the issue took the
    // average without it.
    QString countOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId, bool movedLater) const;

    // The second check of countOvertaken: a receipt written since, dated
    // before an issue already valued at the moving average.
    QString averageOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const;
    // The third: an issue written since under the moving average, dated
    // before a receipt that a later issue's average already took in.
    QString averageIssueOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const;
    // The fourth: an issue written since under the moving average, dated
    // between a delivery and the day its goods went back to the supplier
    // or its purchase was reversed, at the delivery's own value.
    QString averageReturnOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const;
    // The fifth: a receipt written since of goods kept first in, first
    // out, or goods given back to their delivery, dated before an issue
    // that already took a younger delivery.
    QString fifoOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const;
    // The first: a move written since dated on or before a write-down of its
    // item that is posted and not reversed.
    QString writeDownOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const;
    // The first warehouse and day on or after `from` where the counted
    // moves of the item leave a warehouse or lot below zero, as the item's
    // name, the warehouse's name, the day and the quantity missing, with
    // the unit; none when there is no such day.
    std::optional<QStringList> shortfall(qint64 itemId, const QDate &from, qint64 documentId) const;
    // The values of the parts of an issue of `qty` from what `at` holds.
    static QList<IssuePart> valueParts(const StockPosition &at, QList<IssuePart> parts, qint64 qty);
    // Why a first-in first-out issue dated `date` may not take the parts
    // planned from what `at` holds: a part draws on a layer received after
    // that date, because what the item held on the day has left with later
    // issues. Empty when every part draws on a layer received by the date.
    QString layerAfterDate(const StockPosition &at, const QList<IssuePart> &plan, const QDate &date) const;
    // The parts of a first-in first-out issue, each from one layer and one
    // lot of `lots` (the quantities the lots give, in order); empty when the
    // layers do not explain the stock, so that the average values it.
    static QList<IssuePart> drawLayers(const QList<FifoLayer> &layers, const QList<IssuePart> &lots, qint64 qty,
                                       qint64 book, qint64 stock);

    const Database &db;
    QString user;
};

} // namespace tolmo

#pragma once

#include "data/Document.h"
#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// One material of a recipe: its norm per batch and the waste allowed on top.
struct RecipeLine {
    qint64 id = 0;
    qint64 itemId = 0;
    QString itemName;
    QString unit;
    qint64 qty = 0; // thousandths of the material's unit per batch
    Decimal waste;  // percent

    // The norm with the waste on top, in thousandths.
    qint64 withWaste() const;
};

// Another cost of a batch (labour, energy); in a costing, scaled to the
// costed quantity.
struct RecipeCost {
    qint64 id = 0;
    QString title;
    Money amount;
};

// What one batch of a product takes.
struct Recipe {
    qint64 id = 0; // 0 or less = not stored yet
    qint64 itemId = 0;
    QString itemName;
    QString unit;
    QString name;
    qint64 outputQty = 0; // thousandths of the product per batch
    bool active = true;
    QString note;
    QList<RecipeLine> lines;
    QList<RecipeCost> costs;
};

// One material of a costing.
struct CostingLine {
    QString name;
    QString unit;
    qint64 qty = 0;  // norm with waste scaled to the costed quantity
    Money unitPrice; // per whole unit of the material
    Money value;
    bool fromPurchasePrice = false; // no stock at the date
};

// The planned cost of a quantity of a product by its recipe.
struct Costing {
    qint64 qty = 0;
    QList<CostingLine> lines;
    QList<RecipeCost> costLines;
    Money materials;
    Money costs;

    // Cents per whole unit of the product; 0 for no quantity.
    Money perUnit() const;
};

// A production order with the sums charged to it. Only documents that still
// stand count: a material, cost or output whose document was reversed is
// out of every sum and of the produced quantity, as it is out of the ledger.
struct ProductionOrder {
    qint64 id = 0;
    QString orderNo;
    qint64 recipeId = 0;
    QString recipeName;
    qint64 itemId = 0;
    QString itemName;
    QString unit;
    QDate orderDate;
    qint64 plannedQty = 0;
    qint64 producedQty = 0;
    qint64 warehouseId = 1;
    QString wipAccount;
    bool done = false;
    QString note;
    Money materials;
    Money costs;
    Money output;

    // What is still on the work-in-progress account for this order.
    Money wip() const { return Money{materials.cents + costs.cents - output.cents}; }
    // Cents per whole unit produced; 0 while nothing is.
    Money actualPerUnit() const;
};

// One material of an order, planned by the current recipe and issued.
struct OrderMaterial {
    qint64 itemId = 0;
    QString itemName;
    QString unit;
    qint64 plannedQty = 0; // 0 for a material outside the recipe
    qint64 issuedQty = 0;
    Money issuedValue;
};

// Why a storno of the document would leave a production order's work in
// progress wrong, or empty when it may go: the documents of a finished
// order but those that gave its product, and a material or cost that
// products already took, stay. Read
// inside the storno's transaction.
QString productionStornoRefusal(const Database &db, qint64 documentId);
// After the storno of a document that gave an order its product: the cost
// is back on the order's work in progress, so a finished order is open
// again, to be finished anew.
void reopenProductionOrders(const Database &db, const QString &user, qint64 reversedDocumentId);

// Recipes and production orders.
class ProductionService {
public:
    ProductionService(const Database &db, QString user);

    // ---- recipes ----
    // By name, each with its lines (by material name) and costs (by id).
    QList<Recipe> recipes(bool activeOnly) const;
    std::optional<Recipe> recipe(qint64 id) const;
    // Adds (id 0 or less, always active) or changes the head of a recipe;
    // lines and costs of the record are not read.
    IdResult saveRecipe(const Recipe &recipe) const;
    // Adds a material to a recipe, or changes the norm (thousandths of the
    // material's unit per batch) and waste (percent) of the material's line
    // when the recipe has it already. Answers the recipe's id.
    IdResult saveLine(qint64 recipeId, qint64 itemId, qint64 qty, const Decimal &waste) const;
    // Adds another cost of a batch; answers the new cost's id.
    IdResult addCost(qint64 recipeId, const QString &title, const Money &amount) const;
    // Remove one material line or one other cost of a recipe; an id without
    // a row is refused, so that nobody is told a removal happened.
    IdResult removeLine(qint64 lineId) const;
    IdResult removeCost(qint64 costId) const;
    // The planned cost of qty thousandths of the product at the date, from
    // the book value of the materials on hand (their purchase price without
    // stock). Only reads.
    Costing costing(const Recipe &recipe, qint64 qty, const QDate &date) const;
    // The work-in-progress account of the last order started; empty at first.
    QString wipAccount() const;
    // What to add to the chart when it has no account for work in progress.
    static QString wipAccountHint();
    // The codes of the accounts goods are kept on, which never take work in
    // progress.
    QStringList stockAccounts() const;

    // ---- production orders ----
    // Open orders first, then the newest date and id.
    QList<ProductionOrder> orders(bool openOnly) const;
    std::optional<ProductionOrder> order(qint64 orderId) const;
    QList<OrderMaterial> materials(qint64 orderId) const;
    IdResult start(qint64 recipeId, const QDate &date, qint64 qty, qint64 warehouseId, const QString &wipAccount,
                   const QString &note) const;
    // Issues materials (item id to thousandths; empty = what the norms still
    // miss) to the order, each from the warehouse `warehouses` names for it
    // (item id to warehouse id; 0 for every material not named), or else
    // the order's, at that warehouse's cost. Answers the document's id, 0
    // when none was needed.
    IdResult issueMaterials(qint64 orderId, const QDate &date, const QMap<qint64, qint64> &quantities,
                            const QMap<qint64, qint64> &warehouses = {}) const;
    IdResult chargeCost(qint64 orderId, const QDate &date, const QString &title, const Money &amount,
                        const QString &account) const;
    // Takes qty thousandths of the product into stock at its share of the
    // cost gathered; `finish` moves all that is left and closes the order.
    IdResult complete(qint64 orderId, const QDate &date, qint64 qty, bool finish, const QString &lot,
                      const QDate &expiry) const;
    // The part of `value`, charged to the order with its material `itemId`
    // (0 for a cost of the order's own), that the units taken in so far
    // carry: all of it once the order is finished.
    qint64 carriedByOutput(qint64 orderId, qint64 itemId, qint64 value) const;

private:
    // What `made` units of the order carry of `value` charged with its
    // material `itemId` (0 for any other cost), as units taken in are
    // valued (IAS 2.10, 2.12): of a material of the recipe its norm for
    // them, never more than was issued of it; of anything else their share
    // of the units the issued materials can begin, the least of issued ÷
    // norm, at most the plan.
    static qint64 madeShare(const ProductionOrder &o, const QList<OrderMaterial> &list, qint64 made, qint64 itemId,
                            qint64 value);
    // The name of the recipe, empty when there is none with that id.
    QString recipeName(qint64 recipeId) const;
    // Removes the one row of a recipe's materials or costs that `find` reads
    // (the recipe, its name and the row's name) and `remove` deletes, with
    // `removed` in the audit log; an id without a row is refused as
    // `missing`, so that nobody is told a removal happened.
    IdResult removePart(const QString &find, const QString &remove, qint64 id, const QString &missing,
                        const QString &removed) const;
    QList<ProductionOrder> readOrders(const QString &condition, const QVariantList &values) const;
    // Saves and posts an internal document of the order inside the caller's
    // transaction.
    IdResult postOrderDocument(const QString &typeCode, const QDate &date, const QString &basis,
                               const QList<EntryLine> &lines) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

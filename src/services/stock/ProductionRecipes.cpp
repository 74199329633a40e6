// Recipes: the norms of a product's materials and its other costs, and the planned cost of a
// quantity that they give.
#include "services/stock/ProductionService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/stock/StockService.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

const QString recipeEntity = QStringLiteral("recipe");
const QString missingRecipe = QStringLiteral("Рецептата не съществува.");

} // namespace

qint64 RecipeLine::withWaste() const
{
    return qty + mulDivRound(qty, waste.value, 100 * Decimal::scale);
}

Money Costing::perUnit() const
{
    if (qty < 1)
        return Money{0};
    return Money{mulDivRound(materials.cents + costs.cents, 1000, qty)};
}

QString ProductionService::recipeName(qint64 recipeId) const
{
    return db.scalar(QStringLiteral("SELECT name FROM recipes WHERE id = ?"), {recipeId}).toString();
}

// Norms and other costs make the planned cost of production, so every
// change of them goes into the audit log with the rows it changed.
IdResult ProductionService::saveLine(qint64 recipeId, qint64 itemId, qint64 qty, const Decimal &waste) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QVariant product = db.scalar(QStringLiteral("SELECT item_id FROM recipes WHERE id = ?"), {recipeId});
        if (product.isNull())
            return IdResult::failure(missingRecipe);
        const std::optional<StockItem> material = StockService(db, user).item(itemId);
        if (!material || !material->isGoods())
            return IdResult::failure(QStringLiteral("Изберете материал от номенклатурата."));
        if (product.toLongLong() == itemId)
            return IdResult::failure(QStringLiteral("Продуктът не може да е материал на собствената си рецепта."));
        if (qty < 1 || waste.value < 0 || waste.value > 100 * Decimal::scale)
            return IdResult::failure(
                QStringLiteral("Въведете нормата като положително количество и допустимия брак от 0 до 100 %."));

        Transaction tx(db);
        const bool known = db.scalar(QStringLiteral("SELECT COUNT(*) FROM recipe_lines WHERE recipe_id = ? AND item_id = ?"),
                                     {recipeId, itemId})
                               .toLongLong()
                           > 0;
        db.exec(QStringLiteral("INSERT INTO recipe_lines (recipe_id, item_id, qty_milli, waste_micros) VALUES (?, ?, ?, ?) "
                               "ON CONFLICT (recipe_id, item_id) DO UPDATE SET qty_milli = excluded.qty_milli, "
                               "waste_micros = excluded.waste_micros"),
                {recipeId, itemId, qty, waste.value});
        writeAudit(db, user,
                   QStringLiteral("%1 материал %2 в рецепта „%3“")
                       .arg(known ? QStringLiteral("Променен") : QStringLiteral("Добавен"), material->name,
                            recipeName(recipeId)),
                   recipeEntity, recipeId);
        tx.commit();
        return IdResult::success(recipeId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProductionService::addCost(qint64 recipeId, const QString &title, const Money &amount) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM recipes WHERE id = ?"), {recipeId}).toLongLong() == 0)
            return IdResult::failure(missingRecipe);
        const QString recipe = recipeName(recipeId);
        const QString what = title.simplified();
        if (what.isEmpty() || amount.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете какъв е разходът и сумата му за една партида."));

        Transaction tx(db);
        const qint64 id = db.exec(QStringLiteral("INSERT INTO recipe_costs (recipe_id, title, amount_cents) VALUES (?, ?, ?)"),
                                  {recipeId, what, amount.cents})
                              .lastInsertId()
                              .toLongLong();
        writeAudit(db, user,
                   QStringLiteral("Добавен разход „%1“ %2 EUR в рецепта „%3“").arg(what, amount.toString(), recipe),
                   recipeEntity, recipeId);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProductionService::removeLine(qint64 lineId) const
{
    return removePart(QStringLiteral("SELECT l.recipe_id, r.name, COALESCE(i.name, '') FROM recipe_lines l "
                                     "JOIN recipes r ON r.id = l.recipe_id "
                                     "LEFT JOIN stock_items i ON i.id = l.item_id WHERE l.id = ?"),
                      QStringLiteral("DELETE FROM recipe_lines WHERE id = ?"), lineId,
                      QStringLiteral("Няма такъв материал в рецептата."),
                      QStringLiteral("Махнат материал %1 от рецепта „%2“"));
}

IdResult ProductionService::removeCost(qint64 costId) const
{
    return removePart(QStringLiteral("SELECT c.recipe_id, r.name, '„' || c.title || '“' FROM recipe_costs c "
                                     "JOIN recipes r ON r.id = c.recipe_id WHERE c.id = ?"),
                      QStringLiteral("DELETE FROM recipe_costs WHERE id = ?"), costId,
                      QStringLiteral("Няма такъв разход в рецептата."), QStringLiteral("Махнат разход %1 от рецепта „%2“"));
}

IdResult ProductionService::removePart(const QString &find, const QString &remove, qint64 id, const QString &missing,
                                       const QString &removed) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        QSqlQuery row = db.exec(find, {id});
        if (!row.next())
            return IdResult::failure(missing);
        const qint64 recipeId = row.value(0).toLongLong();
        const QString recipe = row.value(1).toString();
        const QString part = row.value(2).toString();
        row.finish();
        db.exec(remove, {id});
        writeAudit(db, user, removed.arg(part, recipe), recipeEntity, recipeId);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<Recipe> ProductionService::recipes(bool activeOnly) const
{
    QList<Recipe> list;
    QSqlQuery q = db.exec(QStringLiteral("SELECT r.id, r.item_id, COALESCE(i.name, ''), COALESCE(i.unit, ''), r.name, "
                                         "r.output_qty_milli, r.active, r.note FROM recipes r "
                                         "LEFT JOIN stock_items i ON i.id = r.item_id ") +
                          (activeOnly ? QStringLiteral("WHERE r.active = 1 ") : QString()) +
                          QStringLiteral("ORDER BY r.name, r.id"));
    while (q.next()) {
        Recipe r;
        r.id = q.value(0).toLongLong();
        r.itemId = q.value(1).toLongLong();
        r.itemName = q.value(2).toString();
        r.unit = q.value(3).toString();
        r.name = q.value(4).toString();
        r.outputQty = q.value(5).toLongLong();
        r.active = q.value(6).toLongLong() != 0;
        r.note = q.value(7).toString();
        list.append(r);
    }
    q.finish();
    for (Recipe &r : list) {
        QSqlQuery lines = db.exec(QStringLiteral("SELECT l.id, l.item_id, COALESCE(i.name, ''), COALESCE(i.unit, ''), "
                                                 "l.qty_milli, l.waste_micros FROM recipe_lines l "
                                                 "LEFT JOIN stock_items i ON i.id = l.item_id WHERE l.recipe_id = ? "
                                                 "ORDER BY i.name, l.id"),
                                  {r.id});
        while (lines.next()) {
            RecipeLine line;
            line.id = lines.value(0).toLongLong();
            line.itemId = lines.value(1).toLongLong();
            line.itemName = lines.value(2).toString();
            line.unit = lines.value(3).toString();
            line.qty = lines.value(4).toLongLong();
            line.waste = Decimal{lines.value(5).toLongLong()};
            r.lines.append(line);
        }
        QSqlQuery costs = db.exec(
            QStringLiteral("SELECT id, title, amount_cents FROM recipe_costs WHERE recipe_id = ? ORDER BY id"), {r.id});
        while (costs.next())
            r.costs.append(RecipeCost{costs.value(0).toLongLong(), costs.value(1).toString(),
                                      Money{costs.value(2).toLongLong()}});
    }
    return list;
}

std::optional<Recipe> ProductionService::recipe(qint64 id) const
{
    for (const Recipe &r : recipes(false))
        if (r.id == id)
            return r;
    return std::nullopt;
}

IdResult ProductionService::saveRecipe(const Recipe &recipe) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<StockItem> product = StockService(db, user).item(recipe.itemId);
        if (!product || !product->isGoods())
            return IdResult::failure(QStringLiteral("Изберете продукта: стока или продукция от номенклатурата."));
        const QString name = recipe.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете име на рецептата."));
        if (recipe.outputQty <= 0)
            return IdResult::failure(QStringLiteral("Въведете колко от продукта дава една партида."));
        const QString note = StockService::storedText(recipe.note);

        Transaction tx(db);
        qint64 id = recipe.id;
        if (id <= 0) {
            id = db.exec(QStringLiteral("INSERT INTO recipes (item_id, name, output_qty_milli, active, note) "
                                        "VALUES (?, ?, ?, 1, ?)"),
                         {recipe.itemId, name, recipe.outputQty, note})
                     .lastInsertId()
                     .toLongLong();
        } else {
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM recipes WHERE id = ?"), {id}).toLongLong() == 0)
                return IdResult::failure(missingRecipe);
            db.exec(QStringLiteral("UPDATE recipes SET item_id = ?, name = ?, output_qty_milli = ?, active = ?, note = ? "
                                   "WHERE id = ?"),
                    {recipe.itemId, name, recipe.outputQty, recipe.active ? 1 : 0, note, id});
        }
        writeAudit(db, user, QStringLiteral("Рецепта „%1“ за %2").arg(name, product->name), recipeEntity, id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

Costing ProductionService::costing(const Recipe &recipe, qint64 qty, const QDate &date) const
{
    Costing result;
    result.qty = qty;
    if (qty < 1 || recipe.outputQty < 1)
        return result;
    const StockService stock(db, user);
    for (const RecipeLine &line : recipe.lines) {
        CostingLine c;
        c.name = line.itemName;
        c.unit = line.unit;
        c.qty = mulDivRound(line.withWaste(), qty, recipe.outputQty);
        const qint64 onHand = stock.onHand(line.itemId, date, 0, 0);
        if (onHand >= 1) {
            const qint64 book = stock.bookValue(line.itemId, date, 0);
            c.unitPrice = Money{mulDivRound(book, 1000, onHand)};
            c.value = Money{mulDivRound(book, c.qty, onHand)};
        } else {
            c.fromPurchasePrice = true;
            if (const std::optional<StockItem> material = stock.item(line.itemId)) {
                c.unitPrice = Money{roundedDivide(material->purchasePrice.value, 10000)};
                c.value = Money{mulDivRound(c.unitPrice.cents, c.qty, 1000)};
            }
        }
        result.materials.cents += c.value.cents;
        result.lines.append(c);
    }
    for (const RecipeCost &cost : recipe.costs) {
        const RecipeCost scaled{cost.id, cost.title, Money{mulDivRound(cost.amount.cents, qty, recipe.outputQty)}};
        result.costs.cents += scaled.amount.cents;
        result.costLines.append(scaled);
    }
    return result;
}

QString ProductionService::wipAccountHint()
{
    return QStringLiteral("Добавете в „Номенклатури › Сметкоплан“ сметка от раздел 3, по която не се водят стоки, "
                          "например 308 „Незавършено производство“.");
}

} // namespace tolmo

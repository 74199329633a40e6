#include "services/stock/ProductionService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/stock/StockService.h"

namespace tolmo {

namespace {

const QString recipeEntity = QStringLiteral("recipe");
const QString missingRecipe = QStringLiteral("Рецептата не съществува.");

} // namespace

ProductionService::ProductionService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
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
        if (!material || material->kind == QLatin1String("service"))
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
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        QSqlQuery row = db.exec(QStringLiteral("SELECT l.recipe_id, r.name, COALESCE(i.name, '') FROM recipe_lines l "
                                               "JOIN recipes r ON r.id = l.recipe_id "
                                               "LEFT JOIN stock_items i ON i.id = l.item_id WHERE l.id = ?"),
                                {lineId});
        if (!row.next())
            return IdResult::failure(QStringLiteral("Няма такъв материал в рецептата."));
        const qint64 recipeId = row.value(0).toLongLong();
        const QString recipe = row.value(1).toString();
        const QString material = row.value(2).toString();
        row.finish();
        db.exec(QStringLiteral("DELETE FROM recipe_lines WHERE id = ?"), {lineId});
        writeAudit(db, user, QStringLiteral("Махнат материал %1 от рецепта „%2“").arg(material, recipe), recipeEntity,
                   recipeId);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProductionService::removeCost(qint64 costId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        QSqlQuery row = db.exec(QStringLiteral("SELECT c.recipe_id, r.name, c.title FROM recipe_costs c "
                                               "JOIN recipes r ON r.id = c.recipe_id WHERE c.id = ?"),
                                {costId});
        if (!row.next())
            return IdResult::failure(QStringLiteral("Няма такъв разход в рецептата."));
        const qint64 recipeId = row.value(0).toLongLong();
        const QString recipe = row.value(1).toString();
        const QString title = row.value(2).toString();
        row.finish();
        db.exec(QStringLiteral("DELETE FROM recipe_costs WHERE id = ?"), {costId});
        writeAudit(db, user, QStringLiteral("Махнат разход „%1“ от рецепта „%2“").arg(title, recipe), recipeEntity,
                   recipeId);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

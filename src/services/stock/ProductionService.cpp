#include "services/stock/ProductionService.h"

#include "data/Database.h"
#include "services/common/Access.h"

namespace tolmo {

ProductionService::ProductionService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

IdResult ProductionService::removeRow(const QString &sql, qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        db.exec(sql, {id});
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProductionService::removeLine(qint64 lineId) const
{
    return removeRow(QStringLiteral("DELETE FROM recipe_lines WHERE id = ?"), lineId);
}

IdResult ProductionService::removeCost(qint64 costId) const
{
    return removeRow(QStringLiteral("DELETE FROM recipe_costs WHERE id = ?"), costId);
}

} // namespace tolmo

#include "services/reports/AllocationService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

namespace tolmo {

AllocationService::AllocationService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

IdResult AllocationService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM allocation_targets WHERE rule_id = ?"), {id});
        db.exec(QStringLiteral("DELETE FROM allocation_rules WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито правило за разпределение"), QStringLiteral("allocation_rule"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

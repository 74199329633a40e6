#include "services/reports/ProjectService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

namespace tolmo {

ProjectService::ProjectService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

IdResult ProjectService::removeBudgetLine(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM project_budget WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито бюджетно перо"), QStringLiteral("project_budget"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

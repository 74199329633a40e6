#include "services/automation/DocRuleService.h"

#include "data/Database.h"
#include "services/common/Access.h"

namespace tolmo {

DocRuleService::DocRuleService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

IdResult DocRuleService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        db.exec(QStringLiteral("DELETE FROM doc_rules WHERE id = ?"), {id});
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

#include "services/admin/GdprService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

namespace tolmo {

GdprService::GdprService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

IdResult GdprService::removeActivity(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM processing_register WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Регистър на обработванията: изтрита дейност"),
                   QStringLiteral("processing"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

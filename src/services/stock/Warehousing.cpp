#include "services/stock/Warehousing.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

namespace tolmo {

Warehousing::Warehousing(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

IdResult Warehousing::release(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE stock_reservations SET released = 1 WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Освободена резервация"), QStringLiteral("stock_reservation"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

#include "services/deferrals/DeferralService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LaterVersion.h"

#include <QSqlQuery>

namespace tolmo {

DeferralService::DeferralService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

IdResult DeferralService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery row = db.exec(QStringLiteral("SELECT name FROM deferrals WHERE id = ?"), {id});
        if (!row.next())
            return IdResult::failure(QStringLiteral("Няма такова разсрочване."));
        const QString name = row.value(0).toString();
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM deferral_runs WHERE deferral_id = ?)"), {id}).toBool())
            return IdResult::failure(
                QStringLiteral("Вече има признати месеци. Разсрочването може да бъде спряно, но не и изтрито."));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM deferrals WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито разсрочване „%1“").arg(name), QStringLiteral("deferral"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult DeferralService::run(int year, int month, bool post) const
{
    Q_UNUSED(year)
    Q_UNUSED(month)
    Q_UNUSED(post)
    return laterVersion();
}

} // namespace tolmo

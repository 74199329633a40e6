#include "services/vat/OssService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Money.h"
#include "services/common/Access.h"

namespace tolmo {

OssService::OssService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

IdResult OssService::removeRate(const QString &country, qint64 rateMicros) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM oss_rates WHERE country = ? AND rate_micros = ?"), {country, rateMicros});
        writeAudit(db, user,
                   QStringLiteral("Изтрита ставка за режим OSS: %1 %2 %").arg(country, Decimal{rateMicros}.toString()),
                   QStringLiteral("oss_rate"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

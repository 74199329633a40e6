#include "services/exchange/SaftService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

namespace tolmo {

SaftService::SaftService(const Database &database, QString userName, QString software, QString version)
    : db(database), user(std::move(userName)), softwareName(std::move(software)), softwareVersion(std::move(version))
{
}

bool SaftService::accountsReviewed() const
{
    return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'saft.accounts_reviewed'")).toString()
        == QLatin1String("1");
}

IdResult SaftService::setAccountsReviewed(bool reviewed) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('saft.accounts_reviewed', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {reviewed ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   reviewed ? QStringLiteral("SAF-T: съответствието на сметките с номенклатурата на НАП е прегледано")
                            : QStringLiteral("SAF-T: съответствието на сметките чака преглед"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

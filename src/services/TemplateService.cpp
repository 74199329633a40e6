#include "services/TemplateService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/Access.h"
#include "services/LaterVersion.h"

#include <QSqlQuery>

namespace tolmo {

TemplateService::TemplateService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

IdResult TemplateService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery row = db.exec(QStringLiteral("SELECT name FROM doc_templates WHERE id = ?"), {id});
        if (!row.next())
            return IdResult::failure(QStringLiteral("Шаблонът не съществува."));
        const QString name = row.value(0).toString();
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM doc_templates WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрит шаблон „%1“").arg(name), QStringLiteral("doc_template"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<qint64> TemplateService::runRecurring(int year, int month, QString *error) const
{
    Q_UNUSED(year)
    Q_UNUSED(month)
    if (error)
        *error = laterVersionText();
    return {};
}

} // namespace tolmo

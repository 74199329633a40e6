#include "services/deferrals/LoanService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

LoanService::LoanService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString LoanService::kindName(const QString &kind)
{
    if (kind == QLatin1String("taken"))
        return QStringLiteral("Получен кредит");
    if (kind == QLatin1String("given"))
        return QStringLiteral("Предоставен заем");
    if (kind == QLatin1String("lease"))
        return QStringLiteral("Лизинг");
    if (kind == QLatin1String("deposit"))
        return QStringLiteral("Депозит");
    return kind;
}

IdResult LoanService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("bank.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery row = db.exec(QStringLiteral("SELECT kind, name, COALESCE(drawdown_doc_id, 0) FROM loans WHERE id = ?"),
                                {id});
        if (!row.next())
            return IdResult::failure(QStringLiteral("Няма такъв запис."));
        const QString kind = row.value(0).toString();
        const QString name = row.value(1).toString();
        const bool hasDocuments = row.value(2).toLongLong() > 0
            || db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM loan_schedule WHERE loan_id = ? "
                                        "AND document_id IS NOT NULL)"),
                         {id})
                   .toBool();
        if (hasDocuments)
            return IdResult::failure(
                QStringLiteral("Вече има документи по този договор. Може да бъде спрян, но не и изтрит."));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM loans WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрит %1 „%2“").arg(kindName(kind).toLower(), name),
                   QStringLiteral("loan"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

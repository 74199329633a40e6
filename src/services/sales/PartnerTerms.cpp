// The payment terms of partners and their credit limits.
#include "services/sales/ReceivablesService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

qint64 ReceivablesService::partnerTerm(qint64 partnerId) const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(payment_term_id, 0) FROM partners WHERE id = ?"), {partnerId})
        .toLongLong();
}

QList<PaymentTerm> ReceivablesService::terms(bool activeOnly) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, name, days, active FROM payment_terms "
                                         "WHERE active = 1 OR ? = 0 ORDER BY days, name"),
                          {activeOnly ? 1 : 0});
    QList<PaymentTerm> result;
    while (q.next())
        result.append(PaymentTerm{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(),
                                  q.value(3).toInt() != 0});
    return result;
}

IdResult ReceivablesService::setPartnerTerms(qint64 partnerId, qint64 termId, std::optional<Money> limit) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.partners"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE id = ?)"), {partnerId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв контрагент."));
        if (limit && limit->cents < 0)
            return IdResult::failure(QStringLiteral("Кредитният лимит не може да е отрицателен."));
        if (termId != 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM payment_terms WHERE id = ?)"), {termId})
                    .toBool())
            return IdResult::failure(QStringLiteral("Няма такова условие на плащане."));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE partners SET payment_term_id = ?, credit_limit_cents = ? WHERE id = ?"),
                {termId == 0 ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(termId),
                 limit ? QVariant(limit->cents) : QVariant(QMetaType(QMetaType::LongLong)), partnerId});
        writeAudit(db, user,
                   QStringLiteral("Условия на плащане и кредитен лимит на контрагент: %1")
                       .arg(limit ? limit->toString() + QStringLiteral(" EUR") : QStringLiteral("без лимит")),
                   QStringLiteral("partner"), partnerId);
        tx.commit();
        return IdResult::success(partnerId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

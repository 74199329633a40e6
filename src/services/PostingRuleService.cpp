#include "services/PostingRuleService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/Access.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

QString PostingRule::condition() const
{
    return kind == QLatin1String("partner") ? QStringLiteral("Доставчикът е %1").arg(match)
                                            : QStringLiteral("Банково движение с текст „%1“").arg(match);
}

PostingRuleService::PostingRuleService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

void PostingRuleService::insertDefaults(const Database &db)
{
    const bool haveBankRules =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM posting_rules WHERE kind = 'bank_text')")).toBool();
    if (haveBankRules)
        return;
    const bool postable =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = '629' AND active = 1 "
                                 "AND kind <> 'group')"))
            .toBool();
    if (!postable)
        return;
    // The empty credit side is the bank account of the statement line.
    db.exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, note) "
                           "VALUES ('bank_text', ?, '629', NULL, ?)"),
            {QStringLiteral("такс"), QStringLiteral("Банкови такси")});
    db.exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, note) "
                           "VALUES ('bank_text', ?, '629', NULL, ?)"),
            {QStringLiteral("комис"), QStringLiteral("Банкови комисиони")});
}

std::optional<PostingRule> PostingRuleService::rule(qint64 id) const
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT id, kind, match, COALESCE(debit, ''), COALESCE(credit, ''), "
                                              "vat_rate_micros, note, active FROM posting_rules WHERE id = ?"),
                               {id});
    if (!query.next())
        return std::nullopt;
    PostingRule rule;
    rule.id = query.value(0).toLongLong();
    rule.kind = query.value(1).toString();
    rule.match = query.value(2).toString();
    rule.debit = query.value(3).toString();
    rule.credit = query.value(4).toString();
    if (!query.value(5).isNull())
        rule.vatRate = Decimal{query.value(5).toLongLong()};
    rule.note = query.value(6).toString();
    rule.active = query.value(7).toInt() != 0;
    return rule;
}

IdResult PostingRuleService::remove(qint64 id) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    const std::optional<PostingRule> found = rule(id);
    if (!found)
        return IdResult::failure(QStringLiteral("Правилото не съществува."));
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM posting_rules WHERE id = ?"), {id});
    writeAudit(db, user, QStringLiteral("Изтрито правило за контиране: %1").arg(found->condition()),
               QStringLiteral("posting_rule"), id);
    tx.commit();
    return IdResult::success();
}

} // namespace tolmo

#include "services/automation/DocRuleService.h"

#include "data/Database.h"
#include "services/documents/PostingRuleService.h"

#include <QSqlQuery>

namespace tolmo {

QString DocRule::condition() const
{
    QStringList parts{kind == QLatin1String("sell") ? QStringLiteral("Продажба") : QStringLiteral("Покупка")};
    if (partnerId > 0)
        parts << partnerName;
    if (!basisText.isEmpty())
        parts << QStringLiteral("основанието съдържа „%1“").arg(basisText);
    return parts.join(QStringLiteral(" · "));
}

std::optional<DocRule> DocRuleService::match(const QString &kind, qint64 partnerId, const QString &basis) const
{
    const QString side = kind == QLatin1String("vop") ? QStringLiteral("buy") : kind;
    QSqlQuery q = db.exec(QStringLiteral("SELECT r.id, r.doc_kind, COALESCE(r.partner_id, 0), COALESCE(p.name, ''), "
                                         "r.basis_text, r.account, r.vat_rate_micros, r.note FROM doc_rules r "
                                         "LEFT JOIN partners p ON p.id = r.partner_id "
                                         "WHERE r.active = 1 AND r.doc_kind = ? ORDER BY r.id"),
                          {side});
    std::optional<DocRule> best;
    int bestConditions = -1;
    while (q.next()) {
        DocRule rule;
        rule.id = q.value(0).toLongLong();
        rule.kind = q.value(1).toString();
        rule.partnerId = q.value(2).toLongLong();
        rule.partnerName = q.value(3).toString();
        rule.basisText = q.value(4).toString();
        rule.account = q.value(5).toString();
        if (!q.value(6).isNull())
            rule.vatRate = Decimal{q.value(6).toLongLong()};
        rule.note = q.value(7).toString();
        if (rule.partnerId > 0 && rule.partnerId != partnerId)
            continue;
        if (!rule.basisText.isEmpty() && !basis.contains(rule.basisText, Qt::CaseInsensitive))
            continue;
        const int conditions = (rule.partnerId > 0 ? 1 : 0) + (rule.basisText.isEmpty() ? 0 : 1);
        if (conditions > bestConditions) {
            best = rule;
            bestConditions = conditions;
        }
    }
    return best;
}

DocAdvice DocRuleService::advise(const QString &kind, qint64 partnerId, const QString &basis) const
{
    DocAdvice advice;
    const bool selling = kind == QLatin1String("sell");
    if (!selling && kind != QLatin1String("buy") && kind != QLatin1String("vop"))
        return advice;
    if (const std::optional<DocRule> rule = match(kind, partnerId, basis)) {
        advice.account = rule->account;
        advice.vatRate = rule->vatRate;
        advice.note = rule->note;
        advice.reason = QStringLiteral("Приложено правило: %1 → сметка %2.").arg(rule->condition(), rule->account);
        advice.source = QStringLiteral("rule");
        return advice;
    }
    if (partnerId <= 0)
        return advice;
    if (!selling) {
        const std::optional<PostingRule> rule = PostingRuleService(db, user).forPartner(partnerId);
        if (rule && rule->active && !rule->debit.isEmpty()) {
            advice.account = rule->debit;
            advice.vatRate = rule->vatRate;
            advice.note = rule->note;
            advice.reason =
                QStringLiteral("Приложено правило: %1 → сметка %2.").arg(rule->condition(), rule->debit);
            advice.source = QStringLiteral("partner");
            return advice;
        }
    }
    // The counter-account of the base in the partner's last twelve posted
    // invoices of the kind: the credit of a sale's 411 lines, the debit of a
    // purchase's 401 lines, VAT lines left out.
    const QString sql =
        selling ? QStringLiteral("SELECT e.credit_code AS account FROM entries e WHERE e.document_id = d.id "
                                 "AND e.debit_code LIKE '411%' AND e.credit_code NOT LIKE '453%'")
                : QStringLiteral("SELECT e.debit_code AS account FROM entries e WHERE e.document_id = d.id "
                                 "AND e.credit_code LIKE '401%' AND e.debit_code NOT LIKE '453%'");
    QSqlQuery q = db.exec(
        QStringLiteral("WITH last AS (SELECT d.id FROM documents d WHERE d.partner_id = ? AND d.kind = ? "
                       "AND d.status = 'posted' AND d.storno_of IS NULL ORDER BY d.doc_date DESC, d.id DESC LIMIT 12) "
                       "SELECT x.account, COUNT(DISTINCT x.doc), (SELECT COUNT(*) FROM last) FROM ("
                       "SELECT d.id AS doc, (%1 LIMIT 1) AS account FROM last d) x WHERE x.account IS NOT NULL "
                       "GROUP BY x.account ORDER BY 2 DESC, x.account LIMIT 1")
            .arg(sql),
        {partnerId, kind == QLatin1String("vop") ? QStringLiteral("buy") : kind});
    if (q.next()) {
        advice.account = q.value(0).toString();
        advice.reason = QStringLiteral("Предложение по предишните документи с контрагента: сметка %1 е в %2 от "
                                       "последните %3.")
                            .arg(advice.account, q.value(1).toString(), q.value(2).toString());
        advice.source = QStringLiteral("history");
    }
    return advice;
}

} // namespace tolmo

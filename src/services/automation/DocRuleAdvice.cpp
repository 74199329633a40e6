/*
 * Turns the stored document rules and a partner's past postings into a suggested account for a
 * document being entered. advise() tries its sources from the most explicit to the least: a rule
 * found by match(), then the partner's posting rule for purchases, then the account most frequent
 * in recent posted documents. The first source that yields an account ends the search, and
 * `source` and `reason` tell which it was. Nothing is written here, and an advice with an empty
 * `source` means no suggestion.
 */
#include "services/automation/DocRuleService.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "services/documents/PostingRuleService.h"

#include <QSqlQuery>

namespace tolmo {

// Joins only the conditions the rule really sets, so a rule for any partner with a basis text
// gives two parts. The text goes into the reason shown by advise() and into the audit entry of
// remove().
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
    // The document form asks with "vop" too: a purchase from abroad follows
    // the purchase rules.
    const QString side = kind == QLatin1String("vop") ? QStringLiteral("buy") : kind;
    // QString folds Cyrillic letters as well as Latin ones, so both sides of the search below
    // compare without regard to case.
    const QString text = basis.toLower();
    std::optional<DocRule> best;
    int bestScore = -1;
    for (const DocRule &rule : rules(true)) {
        if (rule.kind != side)
            continue;
        // With partnerId 0, only rules for any partner can pass this test.
        if (rule.partnerId > 0 && rule.partnerId != partnerId)
            continue;
        if (!rule.basisText.isEmpty() && !text.contains(rule.basisText.toLower()))
            continue;
        // A named partner says more than a word of the basis.
        const int score = (rule.partnerId > 0 ? 2 : 0) + (rule.basisText.isEmpty() ? 0 : 1);
        // Scores are 3 for partner and basis, 2 for partner alone and 1 for basis alone. The
        // strict comparison keeps the earlier rule on a tie, so the sort order of rules() decides
        // between equals.
        if (score > bestScore) {
            best = rule;
            bestScore = score;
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
    // Asked before the partner is checked, so a rule on the basis text alone also works for a
    // document without a partner.
    if (const std::optional<DocRule> rule = match(kind, partnerId, basis)) {
        advice.account = rule->account;
        advice.vatRate = rule->vatRate;
        // The rule's note becomes the basis of a document still on the default text.
        advice.note = rule->note;
        advice.reason = QStringLiteral("Приложено правило: %1 → сметка %2.").arg(rule->condition(), rule->account);
        advice.source = QStringLiteral("rule");
        return advice;
    }
    if (partnerId <= 0)
        return advice;
    // Only "buy" consults the posting rule; sales and "vop" go straight on to the history. An
    // inactive rule or one without a debit account falls through to it too.
    if (kind == QLatin1String("buy")) {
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
    // documents of the kind that no reversal touches: the credit of a
    // sale's 41x lines, the debit of a purchase's 40x lines, VAT left out.
    // An account seen only once is no habit yet.
    const QString column = selling ? QStringLiteral("e.credit_code") : QStringLiteral("e.debit_code");
    const QString where = selling ? QStringLiteral("e.debit_code LIKE '41%' AND e.credit_code NOT LIKE '453%'")
                                  : QStringLiteral("e.credit_code LIKE '40%' AND e.debit_code NOT LIKE '453%'");
    SqlRows q(keptStatement(db,
        QStringLiteral("WITH sample AS (SELECT d.id FROM documents d WHERE d.partner_id = ? AND d.kind = ? "
                       "AND d.status = 'posted' AND d.storno_of IS NULL "
                       "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                       "ORDER BY d.doc_date DESC, d.id DESC LIMIT 12), "
                       "grouped AS (SELECT %1 AS account, COUNT(DISTINCT e.document_id) AS docs, "
                       "MAX(e.document_id) AS latest FROM entries e JOIN sample s ON s.id = e.document_id "
                       "WHERE %2 GROUP BY %1) "
                       "SELECT g.account, g.docs, (SELECT COUNT(*) FROM sample) FROM grouped g "
                       "ORDER BY g.docs DESC, g.latest DESC LIMIT 1")
            .arg(column, where)),
        {partnerId, kind});
    // No row comes back when the partner has no such documents or none of their entries fit the
    // filter.
    if (!q.next())
        return advice;
    const QString account = q.text(0);
    // Documents are counted, not lines: an account on three lines of one invoice counts once. If
    // two accounts each occur in 5 of 12 documents, the one in the document with the highest id is
    // taken.
    const qint64 docs = q.integer(1);
    const qint64 sample = q.integer(2);
    if (sample < 2 || docs < 2)
        return advice;
    // Old entries may use an account that has since been deactivated or turned into a group. There
    // is then no advice at all, since the query returns only the top account.
    if (!keptScalar(db, QStringLiteral("SELECT 1 FROM accounts WHERE code = ? AND active = 1 AND kind <> 'group'"),
                    {account})
             .isValid())
        return advice;
    advice.account = account;
    advice.reason = QStringLiteral("Предложение по предишните документи с контрагента: сметка %1 е в %2 от "
                                   "последните %3.")
                        .arg(account, QString::number(docs), QString::number(sample));
    advice.source = QStringLiteral("history");
    return advice;
}

} // namespace tolmo

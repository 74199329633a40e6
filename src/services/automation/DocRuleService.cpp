/*
 * Stores and reads the document rules in `doc_rules`. Each read goes through one shared select and
 * one row mapper, so a single rule and a list are filled alike. save() and remove() first check
 * the user's right, then change the row and write the audit entry in one transaction, and hand
 * database errors back as a failed result. The readers let DbError through to the caller.
 */
#include "services/automation/DocRuleService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

// The LEFT JOIN keeps rules without a partner, which come out with id 0 and an empty name. The
// column order is fixed by docRuleFromRow(), which reads by position.
const QString docRuleSelect = QStringLiteral(
    "SELECT r.id, r.doc_kind, COALESCE(r.partner_id, 0), COALESCE(p.name, ''), r.basis_text, r.account, "
    "r.vat_rate_micros, r.note, r.active FROM doc_rules r LEFT JOIN partners p ON p.id = r.partner_id ");
// Also settles ties in match(), which keeps the first of equally specific rules; the id makes the
// order complete.
const QString docRuleOrder = QStringLiteral(" ORDER BY r.doc_kind, COALESCE(p.name, ''), r.basis_text, r.id");

DocRule docRuleFromRow(const QSqlQuery &q)
{
    DocRule rule;
    rule.id = q.value(0).toLongLong();
    rule.kind = q.value(1).toString();
    rule.partnerId = q.value(2).toLongLong();
    rule.partnerName = q.value(3).toString();
    rule.basisText = q.value(4).toString();
    rule.account = q.value(5).toString();
    // A NULL rate leaves vatRate unset, which differs from a stored rate of 0 percent.
    if (!q.value(6).isNull())
        rule.vatRate = Decimal{q.value(6).toLongLong()};
    rule.note = q.value(7).toString();
    rule.active = q.value(8).toInt() != 0;
    return rule;
}

} // namespace

DocRuleService::DocRuleService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<DocRule> DocRuleService::rules(bool activeOnly) const
{
    // Asked with every line typed in a document: kept prepared.
    QSqlQuery &q = keptStatement(db, docRuleSelect + (activeOnly ? QStringLiteral("WHERE r.active = 1") : QString())
                                         + docRuleOrder)
                       .run({});
    QList<DocRule> list;
    while (q.next())
        list.append(docRuleFromRow(q));
    // Frees the cursor once the rows are copied: the kept query outlives this call, and an
    // unfinished read could hold its lock on the database.
    q.finish();
    return list;
}

std::optional<DocRule> DocRuleService::rule(qint64 id) const
{
    QSqlQuery q = db.exec(docRuleSelect + QStringLiteral("WHERE r.id = ?"), {id});
    if (!q.next())
        return std::nullopt;
    return docRuleFromRow(q);
}

// Every check comes before the transaction, so a refused rule changes nothing. The first check
// that fails gives the message.
IdResult DocRuleService::save(const DocRule &rule) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (rule.kind != QLatin1String("sell") && rule.kind != QLatin1String("buy"))
            return IdResult::failure(QStringLiteral("Изберете дали правилото е за покупки или за продажби."));
        // Trims the text and collapses runs of blanks, so a basis of blanks alone counts as empty
        // in the check below.
        const QString basis = rule.basisText.simplified();
        if (rule.partnerId > 0) {
            if (!db.scalar(QStringLiteral("SELECT 1 FROM partners WHERE id = ?"), {rule.partnerId}).isValid())
                return IdResult::failure(QStringLiteral("Контрагентът не съществува."));
        } else if (basis.isEmpty()) {
            return IdResult::failure(QStringLiteral("Изберете контрагент или въведете текст от основанието: правило "
                                                    "без условие важи за всичко."));
        }
        // Groups and inactive accounts are refused, the same test that advise() applies to an
        // account taken from the history.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM accounts WHERE code = ? AND active = 1 AND kind <> 'group'"),
                       {rule.account})
                 .isValid())
            return IdResult::failure(QStringLiteral("Изберете сметката, по която да се контира."));
        // The rate is held as a scaled integer, so the limit is scaled too; exactly 0 and exactly
        // 100 percent are accepted.
        if (rule.vatRate && (rule.vatRate->value < 0 || rule.vatRate->value > 100 * Decimal::scale))
            return IdResult::failure(QStringLiteral("Ставката на ДДС е процент от 0 до 100."));
        // "Any partner" is stored as NULL rather than 0; the select turns it back into 0.
        const QVariant partner = rule.partnerId > 0 ? QVariant(rule.partnerId) : QVariant();
        const QVariant rate = rule.vatRate ? QVariant(rule.vatRate->value) : QVariant();
        // A null text would bind as NULL, which the NOT NULL columns refuse.
        const QVariantList values{rule.kind, partner, basis.isNull() ? QStringLiteral("") : basis, rule.account,
                                  rate, rule.note.isNull() ? QStringLiteral("") : rule.note.simplified(),
                                  rule.active ? 1 : 0};
        Transaction tx(db);
        qint64 id = rule.id;
        if (id <= 0) {
            db.exec(QStringLiteral("INSERT INTO doc_rules (doc_kind, partner_id, basis_text, account, "
                                   "vat_rate_micros, note, active) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    values);
            // Must be read before writeAudit(), because a further insert on this connection would
            // replace the value.
            id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong(); // same connection
        } else {
            // Both statements list the columns in the order of `values`; the update only needs the
            // id added last, for its WHERE.
            QVariantList update = values;
            update.append(id);
            db.exec(QStringLiteral("UPDATE doc_rules SET doc_kind = ?, partner_id = ?, basis_text = ?, account = ?, "
                                   "vat_rate_micros = ?, note = ?, active = ? WHERE id = ?"),
                    update);
        }
        // Written before the commit, so the rule and its trail are stored together. The id is
        // already the new one for an inserted rule.
        writeAudit(db, user, QStringLiteral("Правило за контиране на документи: сметка %1").arg(rule.account),
                   QStringLiteral("doc_rule"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult DocRuleService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Rules decide where documents are posted: their removal is kept in
        // the audit trail like their creation.
        const std::optional<DocRule> old = rule(id);
        Transaction tx(db);
        // The rule was read beforehand because its condition and account, needed for the audit
        // text, are gone after this.
        db.exec(QStringLiteral("DELETE FROM doc_rules WHERE id = ?"), {id});
        if (old)
            writeAudit(db, user,
                       QStringLiteral("Изтрито правило за контиране на документи: %1 → сметка %2")
                           .arg(old->condition(), old->account),
                       QStringLiteral("doc_rule"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo

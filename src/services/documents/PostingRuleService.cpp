#include "services/documents/PostingRuleService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/ledger/ChartService.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

const QString partnerKind = QStringLiteral("partner");
const QString bankTextKind = QStringLiteral("bank_text");

// Columns in table order; debit and credit come back as '' for none.
const QString selectRules = QStringLiteral("SELECT id, kind, match, COALESCE(debit, ''), COALESCE(credit, ''), "
                                           "vat_rate_micros, note, active FROM posting_rules ");

PostingRule ruleFromRow(const QSqlQuery &query)
{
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

QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The refusal for the accounts of a rule whose kind, match and partner are
// already known to be good; empty when the accounts fit.
QString accountsProblem(const Database &db, const QString &kind, const QString &debit, const QString &credit)
{
    if (debit.isEmpty() && credit.isEmpty())
        return QStringLiteral("Въведете поне една сметка.");
    for (const QString &code : {debit, credit}) {
        if (!code.isEmpty() && !accountExists(db, code, true))
            return QStringLiteral("Няма активна аналитична сметка %1.").arg(code);
    }
    // The bank account of the statement line stands on the empty side.
    if (kind == bankTextKind && !debit.isEmpty() && !credit.isEmpty())
        return QStringLiteral("При банково правило едната страна е банковата сметка: оставете я празна.");
    if (kind == partnerKind && debit.isEmpty())
        return QStringLiteral("За доставчик въведете сметката за разхода или актива (дебит).");
    return {};
}

} // namespace

QString PostingRule::condition() const
{
    return kind == partnerKind ? QStringLiteral("Доставчикът е %1").arg(match)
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
    if (haveBankRules || !accountExists(db, QStringLiteral("629"), true))
        return;
    // The empty credit side is the bank account of the statement line.
    db.exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, note) "
                           "VALUES ('bank_text', ?, '629', NULL, ?)"),
            {QStringLiteral("такс"), QStringLiteral("Банкови такси")});
    db.exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, note) "
                           "VALUES ('bank_text', ?, '629', NULL, ?)"),
            {QStringLiteral("комис"), QStringLiteral("Банкови комисиони")});
    // Interest by its direction: received to 721, paid to 621.
    if (accountExists(db, QStringLiteral("621"), true))
        db.exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, note) VALUES ('bank_text', ?, '621', NULL, '')"),
                {QStringLiteral("лихв")});
    if (accountExists(db, QStringLiteral("721"), true))
        db.exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, note) VALUES ('bank_text', ?, NULL, '721', '')"),
                {QStringLiteral("лихв")});
}

QList<PostingRule> PostingRuleService::rules(bool activeOnly) const
{
    // 'partner' sorts after 'bank_text', so descending kind puts the
    // supplier rules first.
    // Asked with every line typed in a document and every bank line: kept
    // prepared.
    QSqlQuery &query = keptStatement(db, selectRules + QStringLiteral("WHERE ? = 0 OR active = 1 ORDER BY kind DESC, id"))
                           .run({activeOnly ? 1 : 0});
    QList<PostingRule> list;
    while (query.next())
        list.append(ruleFromRow(query));
    query.finish();
    return list;
}

std::optional<PostingRule> PostingRuleService::rule(qint64 id) const
{
    QSqlQuery query = db.exec(selectRules + QStringLiteral("WHERE id = ?"), {id});
    if (!query.next())
        return std::nullopt;
    return ruleFromRow(query);
}

IdResult PostingRuleService::save(const PostingRule &input) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    if (input.kind != bankTextKind && input.kind != partnerKind)
        return IdResult::failure(QStringLiteral("Изберете вид на правилото."));
    const QString match = input.match.trimmed();
    if (match.isEmpty())
        return IdResult::failure(QStringLiteral("Въведете условие."));
    if (input.kind == partnerKind
        && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE name = ?)"), {match}).toBool())
        return IdResult::failure(QStringLiteral("Няма контрагент „%1“.").arg(match));
    const QString debit = input.debit.trimmed();
    const QString credit = input.credit.trimmed();
    const QString problem = accountsProblem(db, input.kind, debit, credit);
    if (!problem.isEmpty())
        return IdResult::failure(problem);
    const bool isNew = input.id <= 0;
    // An update of a rule that is gone would write nothing and still report
    // a change.
    if (!isNew && !rule(input.id))
        return IdResult::failure(QStringLiteral("Правилото не съществува."));

    const QString note = input.note.trimmed();
    const QVariantList values = {input.kind,
                                 match,
                                 orNull(debit),
                                 orNull(credit),
                                 input.vatRate ? QVariant(input.vatRate->value) : QVariant(),
                                 note.isEmpty() ? QStringLiteral("") : note,
                                 input.active ? 1 : 0};
    Transaction tx(db);
    qint64 id = input.id;
    if (isNew) {
        id = db.exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, vat_rate_micros, note, "
                                    "active) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     values)
                 .lastInsertId()
                 .toLongLong();
    } else {
        db.exec(QStringLiteral("UPDATE posting_rules SET kind = ?, match = ?, debit = ?, credit = ?, "
                               "vat_rate_micros = ?, note = ?, active = ? WHERE id = ?"),
                QVariantList(values) << id);
    }
    writeAudit(db, user,
               QStringLiteral("%1 правило за контиране: %2")
                   .arg(isNew ? QStringLiteral("Добавено") : QStringLiteral("Променено"), input.condition()),
               QStringLiteral("posting_rule"), id);
    tx.commit();
    return IdResult::success(id);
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

std::optional<PostingRule> PostingRuleService::forPartner(qint64 partnerId) const
{
    const QString name = keptScalar(db, QStringLiteral("SELECT name FROM partners WHERE id = ?"), {partnerId}).toString();
    // Without a partner the name is empty, and no stored match is empty.
    for (const PostingRule &r : rules(true)) {
        if (r.kind == partnerKind && r.match == name)
            return r;
    }
    return std::nullopt;
}

std::optional<PostingRule> PostingRuleService::forBankText(const QString &text) const
{
    // QString's case folding covers Cyrillic, which SQLite's LIKE does not.
    for (const PostingRule &r : rules(true)) {
        if (r.kind == bankTextKind && text.contains(r.match, Qt::CaseInsensitive))
            return r;
    }
    return std::nullopt;
}

} // namespace tolmo

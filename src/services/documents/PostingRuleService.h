#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// One automatic posting rule: the accounts for a supplier's invoices, or for
// bank movements whose text holds the match.
struct PostingRule {
    qint64 id = 0;
    QString kind;    // "partner" or "bank_text"
    QString match;
    QString debit;   // empty: none
    QString credit;  // empty: none
    std::optional<Decimal> vatRate;
    QString note;
    bool active = true;

    // "Доставчикът е %1" or "Банково движение с текст „%1“".
    QString condition() const;
};

// Rules that decide once how recurring documents are posted.
class PostingRuleService {
public:
    PostingRuleService(const Database &db, QString user);

    // The two bank-text rules of a new company ("такс" and "комис" to 629),
    // when the company has no bank-text rule yet and 629 is an active
    // account one can post to; otherwise nothing. Runs inside the caller's
    // transaction; a failure throws DbError.
    static void insertDefaults(const Database &db);

    // Every partner rule before every bank-text rule, each by ascending id.
    QList<PostingRule> rules(bool activeOnly) const;
    // Active or not; none when no rule has the id.
    std::optional<PostingRule> rule(qint64 id) const;
    // id 0 or less = a new rule; the rule's id on success. A failed
    // statement throws DbError after the transaction rolled back.
    IdResult save(const PostingRule &rule) const;
    // A failed statement throws DbError after the transaction rolled back.
    IdResult remove(qint64 id) const;

    // The first active partner rule whose match is the supplier's name,
    // exactly (case and spaces count).
    std::optional<PostingRule> forPartner(qint64 partnerId) const;
    // The first active bank-text rule whose match occurs anywhere in the
    // movement's text, whatever the case.
    std::optional<PostingRule> forBankText(const QString &text) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

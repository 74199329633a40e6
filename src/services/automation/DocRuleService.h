#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// One document rule (a row of `doc_rules`).
struct DocRule {
    qint64 id = 0;
    QString kind;        // "buy" or "sell"
    qint64 partnerId = 0; // 0 = any partner
    QString partnerName;
    QString basisText;   // empty = any basis
    QString account;
    std::optional<Decimal> vatRate;
    QString note;
    bool active = true;

    // "Покупка · Доставчик ООД · основанието съдържа „ток“".
    QString condition() const;
};

// What a new invoice of a partner should be posted to, and why.
struct DocAdvice {
    QString account;
    std::optional<Decimal> vatRate;
    QString note;
    QString reason;
    QString source; // "rule", "partner", "history"; empty = no advice
};

// Rules by document: which account (and VAT rate) a new purchase or sale of
// a partner, or with a text in its basis, takes.
class DocRuleService {
public:
    DocRuleService(const Database &db, QString user);

    // By kind, then partner name (rules for any partner first), basis text
    // and id. Both throw DbError.
    QList<DocRule> rules(bool activeOnly) const;
    std::optional<DocRule> rule(qint64 id) const;
    // Inserts a rule with id 0 or less, else updates that row; needs
    // "admin.settings" and is audited.
    IdResult save(const DocRule &rule) const;
    // Deleting an id that does not exist succeeds; a deleted rule leaves
    // an audit entry.
    IdResult remove(qint64 id) const;

    // Document entry (DocRuleAdvice.cpp); both throw DbError.
    // The active rule of the kind ("buy" or "sell") that holds for the
    // partner and basis: every condition it gives must hold, the one with the
    // most conditions wins, the basis text is sought without regard to case.
    std::optional<DocRule> match(const QString &kind, qint64 partnerId, const QString &basis) const;
    // The matching rule, else the partner's posting rule, else the account
    // used most in the partner's last 12 posted documents of the kind. "vop"
    // counts as "buy".
    DocAdvice advise(const QString &kind, qint64 partnerId, const QString &basis) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

#pragma once

#include "data/Money.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
struct Document;

// The credit situation of one partner.
struct CreditPosition {
    bool hasLimit = false;
    Money limit; // meaningful only with hasLimit
    Money owed;  // open receivable items less what posted payments settled
};

// Receivables and payables of partners: credit limits, tested when a sale
// is posted.
class ReceivablesService {
public:
    ReceivablesService(const Database &db, QString user);

    CreditPosition credit(qint64 partnerId) const;
    // The setting "credit.block": off only for the exact text "0".
    bool blocksCredit() const;
    // Why posting this sale would take the customer over its limit; empty
    // when it may be posted. Only reads.
    QString creditProblem(const Document &document) const;

private:
    QString setting(const QString &key) const;
    QString creditProblemOf(const Document &document) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

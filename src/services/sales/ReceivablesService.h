#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QDate>

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;
struct Document;

// The credit situation of one partner.
struct CreditPosition {
    bool hasLimit = false;
    Money limit; // meaningful only with hasLimit
    Money owed;  // open receivable items less what posted payments settled
};

// A payment term: the days from the invoice date to its due date. Terms are
// never deleted; an inactive one stays with the partners that have it.
struct PaymentTerm {
    qint64 id = 0;
    QString name;
    int days = 0;
    bool active = true;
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

    // The partner's own payment term; 0 when it has none or does not exist.
    qint64 partnerTerm(qint64 partnerId) const;
    // By days, then name.
    QList<PaymentTerm> terms(bool activeOnly) const;
    // termId 0: the default term; no limit: none.
    IdResult setPartnerTerms(qint64 partnerId, qint64 termId, std::optional<Money> limit) const;
    // Document entry (ReceivablesEntry.cpp).
    // The date plus the days of the partner's payment term, or plus 30 days
    // when the partner has none.
    QDate dueDate(qint64 partnerId, const QDate &date) const;
    // Creates the account 422 of accountable persons (kept by employee) when
    // the chart lacks it, as the service's user and only with that user's
    // right to change the chart. Empty error on success or when it existed.
    IdResult ensureAccountableAccount() const;

private:
    QString setting(const QString &key) const;
    QString creditProblemOf(const Document &document) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

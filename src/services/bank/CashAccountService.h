#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;
struct Document;

// One bank account, cash desk or other payment account (a row of
// `cash_accounts`).
struct CashAccount {
    qint64 id = 0;
    QString kind;    // "bank", "cash" or another kind such as "pos"
    QString name;
    QString account; // its ledger account
    QString currency;
    QString iban;
    QString bic;
    QString bankName;
    std::optional<qint64> cashLimitCents;
    QString feeAccount;
    qint64 settleAccountId = 0;
    bool isDefault = false;
    bool active = true;
};

// The company's bank accounts, cash desks and card accounts, each bound to
// its own ledger account.
class CashAccountService {
public:
    CashAccountService(const Database &db, QString user);

    // The default bank account on 503 (with the IBAN when it is valid) and
    // the default cash desk on 501 of a new company, each only when that
    // ledger account exists and is not a group. A row that would give a
    // ledger account or an IBAN a second cash account is skipped. Runs inside
    // the caller's transaction, without a right check or an audit entry of
    // its own; a failure throws DbError.
    static void seedDefaults(const Database &db, const QString &iban);

    // Of one kind (empty = every kind), only active ones with activeOnly:
    // bank accounts first, cash desks second, the rest last; within a kind
    // the default first, then by ledger account. Throws DbError.
    QList<CashAccount> accounts(const QString &kind, bool activeOnly) const;

    // Cash controls at posting (CashControls.cpp). Each switch is off only
    // for the exact text "0".
    bool blocksNegative() const;
    bool blocksLimit() const;
    // Why the document may not be posted: a cash payment with a partner that
    // reaches the legal limit, or a cash desk that would pay out more than it
    // holds at the document's date. Empty when it may be posted; only reads.
    QString cashProblem(const Document &document) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

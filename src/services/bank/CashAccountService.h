#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;
struct Document;

// A bank account, cash desk or card account ("pos": card payments on their
// way to the bank), each on its own ledger account.
struct CashAccount {
    qint64 id = 0; // 0 or less = not stored yet
    QString kind;  // "bank", "cash" or "pos"
    QString name;
    QString accountCode;
    QString currency = QStringLiteral("EUR");
    QString iban;
    QString bic;
    QString bankName;
    std::optional<Money> cashLimit; // of a cash desk; none = no limit
    QString feeAccount;             // of a card account: the expense of the bank's fee
    qint64 settleAccountId = 0;     // of a card account: the bank account paid into
    bool isDefault = false;
    bool active = true;
};

// An account of the state budget held by the revenue agency.
struct BudgetAccount {
    QString code;
    QString name;
    QString payee;
    QString iban;
    QString source; // where the IBAN comes from
};

// A payment to the budget, ordered and waiting for the SEPA file or already in one.
struct BudgetPayment {
    qint64 id = 0;
    QString accountCode;
    QString accountName;
    QString payee; // as it was when the payment was ordered
    QString iban;  // as it was when the payment was ordered
    Money amount;
    QString basis;
    QString createdBy;
    QDateTime createdAt;
    QDateTime exportedAt; // invalid = pending
    QString approvedBy;
    QString approved2By;
};

// The company's bank accounts, cash desks and card accounts, each bound to
// its own ledger account.
class CashAccountService {
public:
    CashAccountService(const Database &db, QString user);

    // "Банкова сметка", "Каса", "Карти и ПОС"; any other text unchanged.
    static QString kindName(const QString &kind);

    // One kind (empty = every kind), bank accounts first, then cash desks,
    // then card accounts; within a kind the default first, then by ledger
    // account code.
    QList<CashAccount> accounts(const QString &kind, bool activeOnly) const;
    std::optional<CashAccount> account(qint64 id) const;
    std::optional<CashAccount> byLedger(const QString &accountCode) const;
    // The active default account of the kind, else the active one with the
    // lowest ledger account code.
    std::optional<CashAccount> defaultOf(const QString &kind) const;
    IdResult save(const CashAccount &account) const;

    // The default bank account on 503 (with the IBAN when it is valid) and
    // the default cash desk on 501 of a new company, each only when that
    // ledger account exists and is not a group. A row that would give a
    // ledger account or an IBAN a second cash account is skipped. Runs inside
    // the caller's transaction, without a right check or an audit entry of
    // its own; a failure throws DbError.
    static void seedDefaults(const Database &db, const QString &iban);

    // Cash controls at posting (CashControls.cpp). Each switch is off only
    // for the exact text "0".
    bool blocksNegative() const;
    bool blocksLimit() const;
    IdResult setControls(bool blockNegative, bool blockLimit) const;
    // Why the document may not be posted: a cash payment with a partner that
    // reaches the legal limit, or a cash desk that would pay out more than it
    // holds at the document's date. Empty when it may be posted; only reads.
    QString cashProblem(const Document &document) const;

    // Card payments the bank settled, less its fee, as one bank document
    // (CardSettlement.cpp).
    IdResult settlePos(qint64 accountId, const QDate &date, Money amount, Money fee, bool post) const;

    // Payments to the budget (BudgetPayments.cpp).
    QList<BudgetAccount> budgetAccounts() const;
    IdResult saveBudgetAccount(const QString &code, const QString &iban) const;
    // Pending first, then exported, each newest first.
    QList<BudgetPayment> budgetPayments(bool pendingOnly) const;
    IdResult orderBudgetPayment(const QString &code, Money amount, const QString &basis) const;
    IdResult removeBudgetPayment(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

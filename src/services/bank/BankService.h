#pragma once

#include "data/Money.h"
#include "services/bank/BankStatement.h"
#include "services/bank/CashAccountService.h"
#include "services/common/IdResult.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;
struct Document;

// One bank account of the company as the bank files see it.
struct BankAccount {
    QString iban;
    QString accountCode;
    QString bic;
    QString name;
};

// The bank's closing balance of the last statement against the books.
struct BankReconciliation {
    QString accountCode;
    bool hasStatement = false;
    QString statementRef;
    QDate statementDate;
    QString fileName;
    Money closing;
    Money bookBalance;   // posted entries at the statement date
    Money draftMovement; // of the statement's documents while they are drafts
};

// The note of a statement's payment that found neither a payee nor a rule:
// it waits on 401 without a partner for the user to name its account.
QString unknownPaymentNote();
// Why a document with such a line still on 401 without a partner cannot be
// posted, or empty.
QString unassignedPaymentProblem(const Document &document);

// Payment orders and the SEPA file, statement import, reconciliation. The
// work of the bank that makes documents, so it sits above the documents.
class BankService {
public:
    BankService(const Database &db, QString user);

    // The active bank accounts, default first, then by ledger account code.
    QList<BankAccount> accounts() const;
    std::optional<BankAccount> accountFor(const QString &accountCode) const;

    // ---- payment orders and the SEPA file (PaymentOrders.cpp) ----
    // An order for the remainder of an open payable; it keeps the creditor's
    // name and IBAN as they are now.
    IdResult orderPayment(const QString &itemKey) const;
    int pendingOrderCount() const;
    // The approved pending orders and payments to the budget as one SEPA
    // file; the id of the result is the number of payments written.
    // *cleaned names the records whose texts lost characters the file
    // cannot carry.
    IdResult exportSepa(const QString &path, const QDate &executionDate, qint64 cashAccountId,
                        QStringList *cleaned = nullptr) const;
    // Approval of a payment to the budget, by the rules of payment orders.
    bool isBudgetPaymentApproved(qint64 id) const;
    IdResult approveBudgetPayment(qint64 id) const;

    // ---- statements (StatementImport.cpp) ----
    // A statement file as draft bank documents, one per booking date, and
    // every statement of the file with its own record, all or none; the id
    // of the result is the first document. Statements of a file of several
    // that came in before are left out, each named in *skipped.
    IdResult importStatement(const QByteArray &bytes, const QString &fileName, qint64 cashAccountId,
                             QStringList *skipped = nullptr) const;
    IdResult importCamt(const QByteArray &bytes, const QString &fileName) const;
    // One statement read already, in a transaction of its own.
    IdResult importParsed(const BankStatement &statement, const CashAccount &account, const QString &fileName,
                          const QString &label) const;

    // With `asOf`, the last statement on or before that day: a month is
    // reconciled with its own last statement, not with a later one.
    BankReconciliation reconcile(const QString &accountCode, const QDate &asOf = {}) const;

private:
    // The work of importParsed inside the caller's transaction, which undoes
    // it all on a failure. A savepoint of its own would cost SQLite, at the
    // end of every line the drafts write, a walk over all the import saved
    // before it: a statement of 5 000 movements took ten times as long.
    IdResult bookStatement(BankStatement statement, const CashAccount &account, const QString &fileName,
                           const QString &label) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

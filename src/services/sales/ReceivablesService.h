#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"
#include "services/common/PaymentDays.h"
#include "services/ledger/SettlementService.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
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

// A payment term: days from the invoice date to its due date.
struct PaymentTerm {
    qint64 id = 0; // 0 or less: not saved yet
    QString name;
    int days = 0;
    bool active = true;
};

// One partner in the ageing, five buckets by days past due.
struct AgeingRow {
    qint64 partnerId = 0; // 0: items without a partner
    QString partnerName;
    int count = 0;
    Money notDue;
    Money due1to30;
    Money due31to60;
    Money due61to90;
    Money dueOver90;

    Money total() const { return notDue + due1to30 + due31to60 + due61to90 + dueOver90; }
};

// Days of the late period on one open balance: a payment in the period
// starts a new part on what it left.
struct LateInterestPart {
    int days = 0;
    Money base;
};

// One overdue receivable in the late-interest calculation.
struct LateInterestLine {
    QString key;
    QString reference;
    qint64 partnerId = 0;
    QString partnerName;
    QDate from;      // first day charged
    QDate to;        // last day charged
    int days = 0;    // from..to, both counted
    Money principal; // the open balance on the first day charged
    Money interest;
    QList<LateInterestPart> parts; // from..to by the balance each day bore
};

// One employee's position on 422 (with its sub-accounts).
struct AccountableBalance {
    qint64 employeeId = 0; // 0: lines without an employee
    QString name;
    QString account; // the sub-account, in accountableByAccount only
    Money received;
    Money reported;
};

// A paid receivable whose impairment still stands: the customer paid what
// the allowance covered, and the allowance waits to be released.
struct ReleasableImpairment {
    OpenItem item;
    Money allowance;
};

// Receivables and payables of partners: payment terms and due dates, credit
// limits tested when a sale is posted, ageing, late-payment interest,
// impairment and write-off, accountable persons and the approval of payment
// orders. Built on the stack for one call.
class ReceivablesService {
public:
    // The open items come from `source` (see SettlementService).
    ReceivablesService(const Database &db, QString user, ItemSource source = ItemSource::Kept);

    // ---- terms and credit ----
    QList<PaymentTerm> terms(bool activeOnly) const;
    IdResult saveTerm(const PaymentTerm &term) const;
    qint64 partnerTerm(qint64 partnerId) const;
    std::optional<Money> partnerLimit(qint64 partnerId) const;
    IdResult setPartnerTerms(qint64 partnerId, qint64 termId, std::optional<Money> limit) const;
    // The invoice date plus the days of the partner's term, 30 without one.
    QDate dueDate(qint64 partnerId, const QDate &invoiceDate) const;
    CreditPosition credit(qint64 partnerId) const;
    // What each customer owes, as the credit check counts it, by partner.
    QHash<qint64, Money> owed() const;
    // The setting "credit.block": off only for the exact text "0".
    bool blocksCredit() const;
    IdResult setBlocksCredit(bool on) const;
    // Why posting this sale would take the customer over its limit; empty
    // when it may be posted. Only reads.
    QString creditProblem(const Document &document) const;

    // ---- ageing ----
    // The items dated up to the date with their remainders as of that date,
    // one row per partner, in the order of "name|id".
    QList<AgeingRow> ageing(SettlementSide side, const QDate &asOf) const;
    // The items behind the ageing with their remainders as of the date.
    QList<OpenItem> itemsAsOf(SettlementSide side, const QDate &asOf) const;
    // What receivables and payables together had open on the date more than
    // 90 days past due: the over-90 buckets of both ageings summed.
    Money overdueOver90(const QDate &asOf) const;
    // The accounts impairments credited other than the impaired
    // receivables' own: the allowances, which lower what the books carry of
    // a receivable but not what the customer owes.
    QStringList allowanceAccounts() const;
    // What falls due by `until`, as `due` from SettlementService::dueTotals
    // counted it with PaymentDays::lateBefore of the date as its first day,
    // once payments and credits that name no invoice are taken off the
    // items of either side as the ageing takes them. Only the partners
    // whose accounts such a document lowered are read again.
    DueTotals dueNet(const QDate &date, const QDate &until, const DueTotals &due) const;

    // The days off of the legal parameters in force around the date.
    PaymentDays paymentDays(const QDate &date) const;

    // ---- late interest ----
    // Interest on each day's open balance of every overdue receivable (of one
    // partner, or of all with 0) up to the date, from the day after its last
    // charged day. A due date on a day off moves to the next working day.
    // Throws std::overflow_error on amounts beyond 64 bits.
    QList<LateInterestLine> interest(const QDate &asOf, qint64 partnerId, QString *error) const;
    IdResult chargeInterest(qint64 partnerId, const QDate &date, const QString &incomeAccount, bool post) const;

    // ---- impairment and write-off (ReceivablesDocuments.cpp) ----
    // What the allowances of the item, not reversed, released or used by a
    // write-off, still take of what the customer owes on it: never more than
    // its remainder, nothing once it is paid.
    Money impaired(const QString &itemKey) const;
    // What the allowances of the item hold beyond what it still needs: paid
    // in full, the whole allowance waits to be released.
    Money releasable(const QString &itemKey) const;
    // The receivables whose allowance waits to be released, as far as the
    // allowance accounts still hold it (a release booked by hand lowers
    // them), in the order of the impairments.
    QList<ReleasableImpairment> releasableImpairments() const;
    // Books what `releasable` gives back to the income account: Дт the
    // allowance / Кт the income.
    IdResult releaseImpairment(const QString &itemKey, const QDate &date, const QString &incomeAccount,
                               bool post) const;
    IdResult impair(const QString &itemKey, Money amount, const QDate &date, const QString &expenseAccount,
                    const QString &allowanceAccount, bool post) const;
    // The years the limitation of a claim runs from the day it fell due:
    // five in general (ЗЗД, чл. 110), three for pay for work, damages and
    // penalties of a contract not kept, rent, interest and other periodic
    // payments (ЗЗД, чл. 111). The books do not tell those apart (a rent or
    // an interest may be invoiced as any service), so the user names the
    // limitation of a receivable written off, five unless he says three.
    static constexpr int generalLimitationYears = 5;
    static constexpr int shortLimitationYears = 3;
    // Writes the rest of the item off; for a receivable, with the years of
    // its limitation, from whose end the corporate tax recognises it
    // (ЗКПО, чл. 37, ал. 1) unless a circumstance comes first.
    IdResult writeOff(const QString &itemKey, const QDate &date, const QString &account, bool post,
                      int limitationYears = generalLimitationYears) const;

    // ---- accountable persons ----
    IdResult ensureAccountableAccount() const;
    QList<AccountableBalance> accountable(const QDate &date) const;
    // The same by account of 422 and its sub-accounts, for the carry of
    // each person's balance into the next year.
    QList<AccountableBalance> accountableByAccount(const QDate &date) const;

    // ---- approval of payment orders ----
    int approvalLevels() const;
    std::optional<Money> secondLevelFrom() const;
    IdResult setApproval(int levels, std::optional<Money> threshold) const;
    bool isApproved(qint64 orderId) const;
    QString approvalState(qint64 orderId) const;
    IdResult approve(qint64 orderId) const;

private:
    QString setting(const QString &key) const;
    void writeSetting(const QString &key, const QString &value) const;
    QString creditProblemOf(const Document &document) const;
    // The approvals an order needs: what the setting asks now, and never
    // fewer than it asked when the order was made.
    int requiredLevels(qint64 orderId, qint64 amountCents, int recorded) const;

    const Database &db;
    QString user;
    ItemSource source;
};

} // namespace tolmo

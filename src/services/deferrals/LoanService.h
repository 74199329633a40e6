#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"
#include "services/deferrals/Schedule.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace tolmo {
class Database;

// A loan taken or given, a lease or a deposit.
struct Loan {
    qint64 id = 0; // 0 or less = new
    QString kind = QStringLiteral("taken");
    QString name;
    qint64 partnerId = 0;
    Money principal;
    Decimal rate; // annual, in per cent
    QDate start;
    QDate firstDue;
    int instalments = 12;
    QString method = QStringLiteral("annuity");
    QString dayBasis = QStringLiteral("month");
    QString principalAccount;
    QString interestAccount;
    // Where month-end interest waits for the instalment that pays it; empty,
    // 499 for a loan taken or a lease and 498 for a loan given or a deposit.
    QString accruedAccount;
    qint64 cashAccountId = 0; // 0 = the default bank account
    qint64 drawdownDocId = 0;
    bool active = true;
    QString note;
};

// One row of a repayment schedule. state: "due" (no live document),
// "draft", "paid", or "empty" for an instalment with neither principal nor
// interest, which there is nothing to pay for.
struct LoanInstalment {
    qint64 id = 0;
    qint64 loanId = 0;
    int number = 0;
    QDate due;
    Money principal;
    Money interest;
    Money balance;
    Decimal rate;
    qint64 documentId = 0; // 0 also when the posted payment was reversed
    QString state;
    // What the payment cleared of the interest accrued at earlier month
    // ends; meaningful only while the instalment has a document.
    Money accrued;
};

// One instalment of a plan as the bank gives it.
struct PlanInstalment {
    QDate due;
    Money principal;
    Money interest;
};

// The part of an instalment's interest that arose in a month before the one
// the instalment is dated in, and which that month's end books.
struct LoanInterestPart {
    qint64 loanId = 0;
    QString loanName;
    int number = 0;  // the instalment
    QString period;  // "yyyy-MM", the month the interest arose in
    Money amount;
};

// What the plans of the loans taken and leases on one principal account
// still hold on a day against what the books owe on it.
struct PlanStanding {
    QString principalAccount;
    QStringList loans;  // their names
    Money unpaid;       // the principal of the instalments no posted document paid by the day
    Money fallenDue;    // of it, due by the day
    Money later;        // of it, due more than a year after the day
    Money owed;         // what the books owe on the account on the day
    // Paid beyond the plan: first what had fallen due, the rest early, and
    // what that early part is.
    Money ahead() const { return std::max(Money{}, unpaid - owed); }
    Money early() const { return std::max(Money{}, ahead() - fallenDue); }
};

// Loans taken and given, leases and deposits with their repayment plans and
// the documents of the principal and of each instalment.
class LoanService {
public:
    LoanService(const Database &db, QString user);

    // "Получен кредит", "Предоставен заем", "Лизинг", "Депозит"; any other
    // text comes back unchanged.
    static QString kindName(const QString &kind);
    // "taken" and "lease": the company pays the instalments.
    static bool isBorrowing(const QString &kind);
    static RepaymentMethod methodOf(const QString &method);
    static DayBasis basisOf(const QString &basis);
    // The loan's own account for accrued interest, else the default of its kind.
    static QString accruedAccountOf(const Loan &loan);

    QList<Loan> list(bool activeOnly) const;
    std::optional<Loan> load(qint64 id) const;
    IdResult save(const Loan &loan) const;
    // Deletes a contract that no document refers to yet.
    IdResult remove(qint64 id) const;

    QList<LoanInstalment> schedule(qint64 loanId) const;
    // The principal of every instalment not paid; drafts count as unpaid.
    Money outstanding(qint64 loanId) const;
    std::optional<LoanInstalment> nextDue(qint64 loanId) const;
    // The due instalments of the active loans up to the date.
    QList<LoanInstalment> dueBy(const QDate &date) const;
    // Each principal account's plans against its books on the day: a loan
    // taken counts once its principal document is posted by the day and
    // not reversed by then, a lease from its start.
    QList<PlanStanding> planStanding(const QDate &day) const;
    // The bank's new plan (after an early repayment or a new agreement): the
    // instalments due from `from` on, none of which may have a document yet,
    // give way to `plan`, each due on or after `from`. Its principal is what
    // the books owe on the loan then, less the instalments before it still
    // unpaid. Days before `from` keep reading the plan they had.
    IdResult replacePlan(qint64 loanId, const QDate &from, const QList<PlanInstalment> &plan) const;
    // The plan as typed or pasted from the bank's table, one instalment a
    // line: due date, principal, interest, apart by a tab or ";" (or by
    // spaces when neither is there). The refusal names the line; empty text
    // gives no instalment.
    static QList<PlanInstalment> parsePlan(const QString &text, QString *error);
    // A new annual rate from an instalment without a document on.
    IdResult changeRate(qint64 loanId, int fromNumber, const Decimal &rate) const;
    // True while the loan's principal document is a draft or a posted
    // document nobody has reversed.
    bool hasLivePrincipalDocument(const Loan &loan) const;

    // The document of the principal received or paid out.
    IdResult drawdown(qint64 loanId, const QDate &date, bool post) const;
    // The interest parts a month-end order of the month would book: the
    // month's own, and those of earlier closed months that no order took.
    // The instalments dated in the month or earlier carry their own.
    QList<LoanInterestPart> interestDue(int year, int month) const;
    // The month's interest order nobody reversed, 0 when none.
    qint64 interestDocument(int year, int month) const;
    // Books interestDue in one memorial order dated the month's last day,
    // posted when `post` is true: the interest account against the principal
    // account, the reverse for a loan given or a deposit.
    IdResult accrueInterest(int year, int month, bool post) const;
    // The interest of an instalment that month-end orders have accrued,
    // drafts included.
    Money accruedInterest(qint64 loanId, int number) const;

    // The document of one instalment; `interest` replaces the planned one.
    // The interest accrued before is cleared, not booked a second time.
    IdResult pay(qint64 instalmentId, const QDate &date, const std::optional<Money> &interest, bool post) const;

private:
    void writeSchedule(qint64 loanId, const Loan &loan) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QString>

namespace tolmo {
class Database;

// One opening balance of a fiscal year.
struct OpeningBalance {
    qint64 id = 0; // row id
    QString accountCode;
    QString accountName; // empty when the account is missing
    qint64 partnerId = 0; // 0 = none
    QString partnerName;
    qint64 employeeId = 0; // the accountable person of a balance on 422; 0 = none
    QString employeeName;
    Money amount; // debit positive, credit negative
    QString currency; // the money's own currency; empty for euro
    Money fxAmount;   // the same balance in that currency, signed as amount
};

// The balances every posting account starts a fiscal year with, split by
// partner where the account is kept by partners. A year with a closed month
// is locked.
class OpeningBalanceService {
public:
    OpeningBalanceService(const Database &db, QString user);

    // By account code; within an account the row without a partner first,
    // then by partner name.
    QList<OpeningBalance> balances(int year) const;
    // Debit total minus credit total; 0 when the year agrees.
    Money difference(int year) const;
    bool locked(int year) const;
    // Empty when the user may change the year's balances, else the refusal.
    QString checkYear(int year) const;
    // partnerId 0: no partner; an amount of 0 removes the balance.
    IdResult set(int year, const QString &account, qint64 partnerId, Money amount) const;
    // A balance held in a currency: its euro and, signed the same way, its
    // amount in the currency (money in dollars on a dollar account).
    IdResult set(int year, const QString &account, qint64 partnerId, Money amount, const QString &currency,
                 Money fxAmount) const;
    // An advance on 422 still owed by an employee (a debit) or owed to him
    // (a credit): the accountable persons' register reads it as his.
    IdResult setForEmployee(int year, const QString &account, qint64 employeeId, Money amount) const;
    IdResult remove(qint64 id) const;
    // "сметка;контрагент;дебит;кредит" lines replacing the whole year, with
    // ";валута;сума във валута" after them for a balance held in a currency;
    // the id of the result is the number of lines taken. `fromLeva`
    // converts the euro amounts at 1.95583.
    IdResult importCsv(int year, const QString &text, bool fromLeva) const;

private:
    // The refusal of a currency and an amount in it for a balance, or empty.
    QString currencyProblem(Money amount, const QString &currency, Money fxAmount) const;
    // Whether the year's balances stay within range with this one set.
    bool fitsYear(int year, const QString &account, qint64 partnerId, Money amount, qint64 employeeId = 0) const;
    IdResult store(int year, const QString &account, qint64 partnerId, qint64 employeeId, Money amount,
                   const QString &currency, Money fxAmount) const;

    const Database &db;
    QString user;
};

} // namespace tolmo

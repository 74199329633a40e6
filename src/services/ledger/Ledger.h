#pragma once

#include "data/Money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmo {

class Database;

// The figures of one account over a range of dates. The closing balance is
// opening + debit - credit.
struct Turnover {
    Money opening; // the year's opening balance plus the posted movement from 1 January to the day before the range
    Money debit;   // posted amounts in the range where the account is debited
    Money credit;  // posted amounts in the range where the account is credited
};

// One posted entry line seen from one account.
struct LedgerLine {
    qint64 documentId = 0;
    QString reference; // 'ФА 42'
    QDate date;
    bool debit = false; // the queried account is the line's debit account
    Money amount;       // as stored; negative in a red storno
    QString account;    // the account on the other side
    QString note;
};

// Balances and turnovers computed at each call from the opening balances and
// the entry lines of posted documents; drafts never count. Debit positive.
// Reads only; a failed statement, or a sum beyond the 64-bit range of cents,
// throws DbError.
class Ledger {
public:
    explicit Ledger(const Database &database);

    Money yearOpening(const QString &account, int fiscalYear) const;
    Money movement(const QString &account, const QDate &from, const QDate &to, bool debitSide) const;
    Turnover turnover(const QString &account, const QDate &from, const QDate &to) const;
    // The turnovers of many accounts at once, each the figures turnover()
    // gives it, read by the grouped statements of the trial balance: one
    // pass over each side's entry lines in account order rather than
    // statements per account. With no accounts named, every account that
    // has an opening balance row of the year or a posted entry line from
    // 1 January to `to` is present, even when its figures add up to 0; a
    // named account always is. A year's file that holds nothing but its
    // posted documents is summed from the covering indexes of the entry
    // lines alone, the named accounts' parts of them only.
    QHash<QString, Turnover> turnovers(const QStringList &accounts, const QDate &from, const QDate &to) const;
    // The balance at the end of the day.
    Money balance(const QString &account, const QDate &date) const;
    // The balances of many accounts at the end of the day, as balance()
    // gives each; read as turnovers() reads them.
    QHash<QString, Money> balances(const QStringList &accounts, const QDate &date) const;
    // Ordered by document date, document id and line number.
    QList<LedgerLine> lines(const QString &account, const QDate &from, const QDate &to) const;
    // Every posted entry line counts once by its amount.
    Money periodTurnover(const QDate &from, const QDate &to) const;
    // Sum of the year's opening balances; 0 when they balance.
    Money openingDifference(int fiscalYear) const;

private:
    const Database &db;
};

} // namespace tolmo

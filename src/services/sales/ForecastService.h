#pragma once

#include "data/Money.h"

#include <QDate>
#include <QList>

namespace tolmo {
class Database;

struct ForecastWeek {
    QDate from;
    QDate to;
    Money receipts;
    Money payments;
    Money loans; // instalments paid count positive, received negative
    Money balance;
};

struct CashForecast {
    QDate date;
    Money cash;
    Money dueReceivables; // overdue on the date: its last day to pay was before it
    Money duePayables;
    QList<ForecastWeek> weeks;
};

// The cash of the next weeks: the money in the bank and cash accounts at a
// date, the receivables and payables still owed as the ageing has them and
// the loan instalments, each by the week its money is expected. Reads only.
class ForecastService {
public:
    explicit ForecastService(const Database &db);

    CashForecast cash(const QDate &date, int weeks) const;

private:
    const Database &db;
};

} // namespace tolmo

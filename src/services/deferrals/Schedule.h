#pragma once

#include "data/Money.h"

#include <QDate>
#include <QList>

namespace tolmo {

// How a loan repays its principal: equal total instalments, equal principal
// parts, or all of it with the last instalment.
enum class RepaymentMethod { Annuity = 0, Linear = 1, Bullet = 2 };
// How interest accrues: a twelfth of the annual rate per instalment, or the
// actual days over 360 or 365.
enum class DayBasis { Month = 0, Act360 = 1, Act365 = 2 };

// One calendar-month part of a period.
struct MonthPart {
    QDate from;
    QDate to;
    Money amount;
};

// One computed instalment; balance is the principal still owed after it.
struct ScheduleLine {
    int number = 0;
    QDate due;
    Money principal;
    Money interest;
    Money balance;
};

// The part of `total` that falls to share k (from 1) when the shares up to
// k take the fraction weightUpTo(k) / weightAll of it: each part is the
// difference of two rounded running totals, so the parts never go negative
// and always add up to the total.
Money cumulativeShare(Money total, qint64 weightBefore, qint64 weightThrough, qint64 weightAll);

// One part per calendar month the period touches, in date order; equal
// parts per month, or by the days of each month. Empty for invalid dates or
// an end before the start.
QList<MonthPart> spreadOverMonths(const Money &total, const QDate &start, const QDate &end, bool byDays);

// The interest of one period; 0 for a zero principal or a rate not above 0.
// Annual rates are percentages (6 % is 6 000 000).
Money periodInterest(const Money &principal, const Decimal &annualRate, const QDate &from, const QDate &to,
                     DayBasis basis);

// The instalments of a loan, one a month from firstDue; the principal parts
// add up to the principal and the last balance is 0. Empty for a count below
// 1, a principal below 1 cent, invalid dates or a first due date before the
// start.
QList<ScheduleLine> repaymentSchedule(const Money &principal, const Decimal &annualRate, const QDate &start,
                                      const QDate &firstDue, int count, RepaymentMethod method, DayBasis basis);

} // namespace tolmo

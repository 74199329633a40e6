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

// `total` cut into parts by weight, all but the last rounded half away from
// zero, the last taking the rest; where that would leave the last part
// nothing or less, each part but the last is rounded down instead. Empty for
// no weights or a weight sum below 1.
QList<Money> splitByWeight(Money total, const QList<qint64> &weights, qint64 weightAll);

// One part per calendar month the period touches, in date order; equal
// parts per month, or by the days of each month, the last part taking the
// rest. Empty for invalid dates or an end before the start.
QList<MonthPart> spreadOverMonths(const Money &total, const QDate &start, const QDate &end, bool byDays);

// The interest of one instalment's period (from its start to the day before
// it is due) cut into calendar-month parts, the last taking the rest. On the
// month basis every month counts 30 days (30E/360), so that a period of two
// whole months gives each the same part; otherwise by actual days.
QList<MonthPart> spreadInterestOverMonths(const Money &interest, const QDate &from, const QDate &due, DayBasis basis);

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

#include "services/deferrals/Schedule.h"

#include <cmath>

namespace tolmo {

namespace {

constexpr qint64 monthRateDivisor = 1200000000LL;

qint64 dayRateDivisor(DayBasis basis)
{
    return basis == DayBasis::Act360 ? 36000000000LL : 36500000000LL;
}

// Days times balance stays within 64 bits for every principal the loan
// service accepts; beyond that the product is refused like any other
// overflowing amount.
qint64 scheduleDaysTimes(qint64 days, qint64 cents)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(days, cents, &product))
        throw std::overflow_error("Money multiplication overflow");
    return product;
}

} // namespace

Money cumulativeShare(Money total, qint64 weightBefore, qint64 weightThrough, qint64 weightAll)
{
    if (weightAll < 1)
        return Money{};
    return Money{mulDivRound(total.cents, weightThrough, weightAll) - mulDivRound(total.cents, weightBefore, weightAll)};
}

QList<MonthPart> spreadOverMonths(const Money &total, const QDate &start, const QDate &end, bool byDays)
{
    QList<MonthPart> parts;
    if (!start.isValid() || !end.isValid() || end < start)
        return parts;
    for (QDate first(start.year(), start.month(), 1); first <= end; first = first.addMonths(1)) {
        const QDate last = first.addMonths(1).addDays(-1);
        parts.append(MonthPart{first < start ? start : first, last > end ? end : last, Money{}});
    }
    const qint64 allDays = start.daysTo(end) + 1;
    const qint64 count = parts.size();
    qint64 daysBefore = 0;
    for (qint64 k = 0; k < count; ++k) {
        MonthPart &part = parts[k];
        if (byDays) {
            const qint64 days = part.from.daysTo(part.to) + 1;
            part.amount = cumulativeShare(total, daysBefore, daysBefore + days, allDays);
            daysBefore += days;
        } else {
            part.amount = cumulativeShare(total, k, k + 1, count);
        }
    }
    return parts;
}

Money periodInterest(const Money &principal, const Decimal &annualRate, const QDate &from, const QDate &to,
                     DayBasis basis)
{
    if (principal.cents == 0 || annualRate.value <= 0)
        return Money{};
    if (basis == DayBasis::Month)
        return Money{mulDivRound(principal.cents, annualRate.value, monthRateDivisor)};
    const qint64 days = std::max<qint64>(0, from.daysTo(to));
    return Money{mulDivRound(scheduleDaysTimes(days, principal.cents), annualRate.value, dayRateDivisor(basis))};
}

QList<ScheduleLine> repaymentSchedule(const Money &principal, const Decimal &annualRate, const QDate &start,
                                      const QDate &firstDue, int count, RepaymentMethod method, DayBasis basis)
{
    QList<ScheduleLine> lines;
    if (count < 1 || principal.cents < 1 || !start.isValid() || !firstDue.isValid() || firstDue < start)
        return lines;
    const double x = double(annualRate.value) / 1000000.0 / 1200.0;
    qint64 payment = 0;
    if (method == RepaymentMethod::Annuity && x > 0) {
        const double exact = x * double(principal.cents) / (1.0 - std::pow(1.0 + x, -double(count)));
        payment = qint64(std::llround(exact));
    }
    // Without interest an annuity is equal principal parts; those are cut
    // from the running total, so no part is ever larger than what is left.
    const bool equalParts = method == RepaymentMethod::Linear || (method == RepaymentMethod::Annuity && x <= 0);
    lines.reserve(count);
    Money balance = principal;
    QDate previous = start;
    for (int i = 0; i < count; ++i) {
        ScheduleLine line;
        line.number = i + 1;
        line.due = firstDue.addMonths(i);
        if (balance.cents != 0 && annualRate.value > 0) {
            if (basis == DayBasis::Month) {
                line.interest = Money{mulDivRound(balance.cents, annualRate.value, monthRateDivisor)};
            } else {
                const qint64 days = std::max<qint64>(0, previous.daysTo(line.due));
                line.interest = Money{
                    mulDivRound(scheduleDaysTimes(days, balance.cents), annualRate.value, dayRateDivisor(basis))};
            }
        }
        Money part;
        if (i == count - 1)
            part = balance;
        else if (equalParts)
            part = cumulativeShare(principal, i, i + 1, count);
        else if (method == RepaymentMethod::Annuity)
            part = Money{std::max<qint64>(0, payment - line.interest.cents)};
        if (part > balance)
            part = balance;
        balance -= part;
        line.principal = part;
        line.balance = balance;
        lines.append(line);
        previous = line.due;
    }
    return lines;
}

} // namespace tolmo

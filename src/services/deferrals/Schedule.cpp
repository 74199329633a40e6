/*
 * Computes loan interest in whole cents, cuts amounts into shares that add up to the total, and
 * builds month-by-month repayment plans. The month spreads go through splitByWeight, which puts
 * the rounding remainder on the last share; the schedule does the same by letting its last
 * instalment take whatever balance is left. Interest is scaled by integer divisors, and floating
 * point serves only to find the annuity payment. The functions keep no state, so a result depends
 * on the arguments alone.
 */
#include "services/deferrals/Schedule.h"

#include <algorithm>
#include <cmath>

namespace tolmo {

namespace {

// A rate of 6 % is held as 6 000 000, so 100 000 000 turns it into a fraction and a further 12
// into a month's share. 100 000 cents at 6 % give 100 000 * 6 000 000 / 1 200 000 000 = 500 cents.
constexpr qint64 monthRateDivisor = 1200000000LL;

// The same 100 000 000 times the days of the year, for products that already hold the number of
// days.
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

QList<Money> splitByWeight(Money total, const QList<qint64> &weights, qint64 weightAll)
{
    QList<Money> shares;
    const qsizetype count = weights.size();
    if (count == 0 || weightAll < 1)
        return shares;
    shares.reserve(count);
    // Rounded to the cent first; where the rounded parts would leave the last
    // one nothing or less, each is rounded down instead.
    for (const bool down : {false, true}) {
        // The second pass starts over, because the shares of the first one are discarded as a
        // whole.
        shares.clear();
        qint64 given = 0;
        for (qsizetype k = 0; k + 1 < count; ++k) {
            // Rounding 2 cents over four equal weights gives 1, 1, 1 and leaves -1 for the last.
            // Rounding down gives 0, 0, 0 and leaves 2. Quotient and remainder are weighted apart
            // so that the full product of total and weight is never formed.
            const qint64 part = down ? total.cents / weightAll * weights.at(k)
                                         + total.cents % weightAll * weights.at(k) / weightAll
                                     : mulDivRound(total.cents, weights.at(k), weightAll);
            shares.append(Money{part});
            given += part;
        }
        shares.append(Money{total.cents - given});
        // The rounded shares stand when the last one is positive. A single share holds the whole
        // total anyway, and a total of zero or less has no positive last share to aim for.
        if (down || count == 1 || shares.constLast().cents > 0 || total.cents <= 0)
            break;
    }
    return shares;
}

QList<MonthPart> spreadOverMonths(const Money &total, const QDate &start, const QDate &end, bool byDays)
{
    QList<MonthPart> parts;
    if (!start.isValid() || !end.isValid() || end < start)
        return parts;
    for (QDate first(start.year(), start.month(), 1); first <= end; first = first.addMonths(1)) {
        const QDate last = first.addMonths(1).addDays(-1);
        // The first and last month are clipped to the period: 15 January to 10 March gives 15-31
        // January, the whole of February and 1-10 March.
        parts.append(MonthPart{first < start ? start : first, last > end ? end : last, Money{}});
    }
    // Equal parts are per calendar month touched, whatever its days.
    QList<qint64> weights;
    weights.reserve(parts.size());
    // Both ends of a part count, hence the + 1. In a common year the example weighs 17, 28 and 10
    // days, which matches the 55 days passed as the weight sum; the two must agree for the shares
    // to be in proportion.
    for (const MonthPart &part : std::as_const(parts))
        weights.append(byDays ? part.from.daysTo(part.to) + 1 : 1);
    const QList<Money> shares =
        splitByWeight(total, weights, byDays ? start.daysTo(end) + 1 : qint64(parts.size()));
    for (qsizetype k = 0; k < parts.size(); ++k)
        parts[k].amount = shares.at(k);
    return parts;
}

QList<MonthPart> spreadInterestOverMonths(const Money &interest, const QDate &from, const QDate &due, DayBasis basis)
{
    // The due day itself bears no interest, so the period ends the day before. A due date equal to
    // the start therefore gives no parts.
    QList<MonthPart> parts = spreadOverMonths(interest, from, due.addDays(-1), true);
    // Actual-day bases are finished here, and a single part already holds the whole interest. Only
    // a month-basis period over several months has its amounts worked out again.
    if (basis != DayBasis::Month || parts.size() < 2)
        return parts;
    // 30E/360: the 31st counts as the 30th, February as 30 days.
    const auto days360 = [](const QDate &a, const QDate &b) {
        return qint64(360) * (b.year() - a.year()) + 30 * (b.month() - a.month())
            + (std::min(b.day(), 30) - std::min(a.day(), 30));
    };
    QList<qint64> weights;
    qint64 all = 0;
    for (const MonthPart &part : std::as_const(parts)) {
        // Measured to the day after the part, so that a whole month comes to 30. From 15 January
        // to a due date of 15 March the weights are 16, 30 and 14, 60 in all.
        weights.append(std::max<qint64>(0, days360(part.from, part.to.addDays(1))));
        all += weights.constLast();
    }
    if (all < 1)
        return parts;
    const QList<Money> shares = splitByWeight(interest, weights, all);
    for (qsizetype k = 0; k < parts.size(); ++k)
        parts[k].amount = shares.at(k);
    return parts;
}

Money periodInterest(const Money &principal, const Decimal &annualRate, const QDate &from, const QDate &to,
                     DayBasis basis)
{
    if (principal.cents == 0 || annualRate.value <= 0)
        return Money{};
    // The month basis charges one twelfth of the annual rate and does not look at the dates, so a
    // longer first period has to be handled by the caller, as repaymentSchedule does.
    if (basis == DayBasis::Month)
        return Money{mulDivRound(principal.cents, annualRate.value, monthRateDivisor)};
    // Reversed dates count as no days and bear no interest.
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
        // The level payment that repays the principal over count months. 100 000 cents at 6 % over
        // 12 months give x = 0.005 and a payment of 8607 cents, of which the first instalment has
        // 500 interest and 8107 principal.
        const double exact = x * double(principal.cents) / (1.0 - std::pow(1.0 + x, -double(count)));
        payment = qint64(std::llround(exact));
    }
    // Without interest an annuity is equal principal parts.
    const bool equalParts = method == RepaymentMethod::Linear || (method == RepaymentMethod::Annuity && x <= 0);
    const QList<Money> equal = equalParts ? splitByWeight(principal, QList<qint64>(count, 1), count) : QList<Money>();
    lines.reserve(count);
    Money balance = principal;
    QDate previous = start;
    for (int i = 0; i < count; ++i) {
        ScheduleLine line;
        line.number = i + 1;
        // Counted from firstDue and not from the previous due date, so a plan that begins on 31
        // January returns to the 31st in March after a shorter February.
        line.due = firstDue.addMonths(i);
        // Interest is taken on the balance before this instalment's principal comes off it, so
        // this step must stay ahead of the subtraction below.
        if (balance.cents != 0 && annualRate.value > 0) {
            if (basis == DayBasis::Month) {
                // Every month counts 30 days of 360. The first period runs
                // from the start to the first due date, which may be two
                // months (a grace month) or a year (a deposit paid at its
                // end): it is charged for the months and days it spans.
                qint64 days = 30;
                if (i == 0) {
                    int months = 0;
                    // Whole months are counted from the start, then the days left over. From 15
                    // January to 10 March of a common year is one month and 23 days, charged as 53
                    // days.
                    while (months < 1200 && start.addMonths(months + 1) <= line.due)
                        ++months;
                    days = qint64(months) * 30 + std::min<qint64>(30, start.addMonths(months).daysTo(line.due));
                }
                line.interest = Money{mulDivRound(balance.cents, annualRate.value * days, monthRateDivisor * 30)};
            } else {
                const qint64 days = std::max<qint64>(0, previous.daysTo(line.due));
                line.interest = Money{
                    mulDivRound(scheduleDaysTimes(days, balance.cents), annualRate.value, dayRateDivisor(basis))};
            }
        }
        Money part;
        // The last instalment clears the balance, which absorbs the rounding of the earlier ones
        // and is the whole principal for a bullet loan. Before that, a bullet instalment keeps a
        // principal of zero.
        if (i == count - 1)
            part = balance;
        else if (equalParts)
            part = equal.at(i);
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

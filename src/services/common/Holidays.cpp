#include "services/common/Holidays.h"

namespace tolmo::holidays {

namespace {

int floorDiv(int a, int b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

int positiveMod(int a, int b)
{
    const int r = a % b;
    return r < 0 ? r + b : r;
}

bool isWeekend(const QDate &date)
{
    return date.dayOfWeek() >= Qt::Saturday;
}

} // namespace

QDate orthodoxEaster(int year)
{
    // The Julian date of Easter (Meeus), then moved to the Gregorian calendar.
    const int a = positiveMod(year, 4);
    const int b = positiveMod(year, 7);
    const int c = positiveMod(year, 19);
    const int d = (19 * c + 15) % 30;
    const int e = (2 * a + 4 * b - d + 34) % 7;
    const int t = d + e + 114;
    const int month = t / 31;
    const int day = t % 31 + 1;
    // The gap between the calendars is 13 days only from 1900 to 2099; it
    // grows by one in every century year not divisible by 400 (2100, 2200,
    // 2300, ...). Easter is always in March or April, after any such leap
    // day of the year, so the year's own gap applies.
    const int gap = floorDiv(year, 100) - floorDiv(year, 400) - 2;
    return QDate(year, month, day).addDays(gap);
}

QSet<QDate> officialHolidays(int year)
{
    const QList<QDate> fixed = {
        QDate(year, 1, 1),   QDate(year, 3, 3),   QDate(year, 5, 1),  QDate(year, 5, 6),
        QDate(year, 5, 24),  QDate(year, 9, 6),   QDate(year, 9, 22), QDate(year, 12, 24),
        QDate(year, 12, 25), QDate(year, 12, 26),
    };
    QSet<QDate> set(fixed.cbegin(), fixed.cend());
    const QDate easter = orthodoxEaster(year);
    for (int offset = -2; offset <= 1; ++offset)
        set.insert(easter.addDays(offset));

    // A fixed holiday on a weekend gives the first following weekday that is
    // not a holiday already; the order matters when several fall together
    // (24-26 December). The Easter days get no replacement.
    for (const QDate &holiday : fixed) {
        if (!holiday.isValid() || !isWeekend(holiday))
            continue;
        QDate day = holiday.addDays(1);
        while (isWeekend(day) || set.contains(day))
            day = day.addDays(1);
        set.insert(day);
    }
    return set;
}

bool isNonWorking(const QDate &date, const QSet<QDate> &extra)
{
    if (isWeekend(date))
        return true;
    if (extra.contains(date))
        return true;
    return officialHolidays(date.year()).contains(date);
}

QDate deadline(const QDate &date, const QSet<QDate> &extra)
{
    if (!date.isValid())
        return date;
    QDate day = date;
    while (isNonWorking(day, extra))
        day = day.addDays(1);
    return day;
}

} // namespace tolmo::holidays

#pragma once

#include <QDate>
#include <QSet>

namespace tolmo::holidays {

// Orthodox Easter Sunday of the year, as a Gregorian date.
QDate orthodoxEaster(int year);

// The official holidays of the year (Labour Code, art. 154) with the
// working days that replace fixed holidays falling on a weekend.
QSet<QDate> officialHolidays(int year);

// A Saturday, a Sunday, a date of `extra` or an official holiday.
bool isNonWorking(const QDate &date, const QSet<QDate> &extra = {});

// The date itself when it is a working day, else the next working day: a
// statutory deadline that falls on a day off moves forward.
QDate deadline(const QDate &date, const QSet<QDate> &extra = {});

} // namespace tolmo::holidays

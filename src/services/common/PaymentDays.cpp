#include "services/common/PaymentDays.h"

#include "services/common/Holidays.h"
#include "services/common/LegalParams.h"

#include <algorithm>

namespace tolmo {

PaymentDays PaymentDays::around(const Database &db, const QDate &date)
{
    return PaymentDays{LegalParamService(db, QString()).extraNonWorking(date)};
}

QDate PaymentDays::lastDayToPay(const QDate &due) const
{
    if (!due.isValid())
        return due;
    return holidays::deadline(due, daysOff);
}

int PaymentDays::daysLate(const QDate &due, const QDate &date) const
{
    if (!due.isValid())
        return 0;
    return int(std::max<qint64>(lastDayToPay(due).daysTo(date), 0));
}

QDate PaymentDays::lateBefore(const QDate &date) const
{
    // What fell due on the days off just before the date is payable on it.
    QDate day = date;
    while (holidays::isNonWorking(day.addDays(-1), daysOff))
        day = day.addDays(-1);
    return day;
}

} // namespace tolmo

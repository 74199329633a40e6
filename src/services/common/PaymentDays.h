#pragma once

#include <QDate>
#include <QSet>
#include <QString>

namespace tolmo {
class Database;

// When a debt is to be paid and when its debtor is late: a due date on a
// day off is payable on the next working day (ЗЗД, чл. 72, ал. 2), and the
// debtor is late from the day after that. The reminders, the notices, the
// late interest, the cash forecast and the end of a receivable's limitation
// share it.
struct PaymentDays {
    QSet<QDate> daysOff; // the extra ones the legal parameters list

    // The days off the legal parameters list around the date.
    static PaymentDays around(const Database &db, const QDate &date);

    // The last day to pay what falls due on `due`: the day the money is
    // expected. An invalid date stays invalid.
    QDate lastDayToPay(const QDate &due) const;
    // The days late on `date` of what falls due on `due`; 0 when not late.
    int daysLate(const QDate &due, const QDate &date) const;
    // On `date` an item is late when it fell due before the returned day.
    QDate lateBefore(const QDate &date) const;
};

} // namespace tolmo

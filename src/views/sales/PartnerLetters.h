#pragma once

#include <QDate>
#include <QString>

namespace tolmo {
class Database;
}

namespace tolmo::views {

// The letters to customers, each beginning on a new page, as one HTML text
// for the PDF writer. `count` receives the number of letters; 0 means there
// is nothing to write.

// Balance confirmations at `date`: every partner with a non-zero balance on
// the receivable partner accounts (those beginning with 41), with its unpaid
// documents and a reply box.
QString balanceConfirmationsHtml(const Database &db, const QDate &date, int *count);
// Payment reminders at `date`: every partner with an open receivable due
// before that day, with its overdue documents and the company's IBAN.
QString paymentRemindersHtml(const Database &db, const QDate &date, int *count);

} // namespace tolmo::views

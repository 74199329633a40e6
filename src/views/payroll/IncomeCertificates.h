#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
}

namespace tolmo::views {

// The income certificates of a year as one HTML text, every employee's on a
// page of its own; `employeeId` above 0 keeps that employee's alone. `count`
// receives the number of certificates (0: nobody was paid in the year).
// Laying it out as a PDF is the window's work. A failure of the data throws
// DbError.
QString incomeCertificatesHtml(const Database &db, int year, const QDate &issueDate, qint64 employeeId, int *count);

// The accounts of sums paid for the civil-contract payments of a month's
// posted payroll, one a page, as the payer draws them up for each payment
// (ЗДДФЛ, art. 45, para. 4): the payer, the payee, the fee, the statutory
// expenses, the taxable income, the person's contributions, the tax
// withheld and the sum paid. `count` receives the number of accounts.
QString civilPaymentAccountsHtml(const Database &db, int year, int month, const QDate &issueDate, int *count);

} // namespace tolmo::views

#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
}

// Writes the income certificates of a year as one PDF at `path`, for the
// employee `employeeId` or, at 0 or less, for everyone paid in the year, and
// records in the audit log who wrote them. The certificates show personal
// incomes: `user` needs the right to enter personnel data; without it
// `refusal` receives the reason and nothing is written.
// Returns the number of certificates, 0 when there is nothing to write (no
// file then) and -1 when the PDF cannot be written. A failure of the data
// throws DbError.
int writeIncomeCertificates(const tolmo::Database &db, const QString &user, int year, const QDate &issueDate,
                            const QString &path, qint64 employeeId, QString *refusal = nullptr);

// Writes the accounts of sums paid for the civil contracts of a posted
// payroll month as one PDF at `path`, with the same right, audit and results
// as the income certificates.
int writeCivilPaymentAccounts(const tolmo::Database &db, const QString &user, int year, int month, const QDate &issueDate,
                              const QString &path, QString *refusal = nullptr);

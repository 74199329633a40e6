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

} // namespace tolmo::views

#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
}

namespace tolmo::views {

// The payslips of a month as one HTML text, every payslip on a page of its
// own; `employeeId` above 0 keeps that employee's alone. `count` receives the
// number of payslips (0: nothing to print). Laying it out as a PDF is the
// window's work. A failure of the payroll throws DbError.
QString payslipsHtml(const Database &db, int year, int month, qint64 employeeId, int *count);

} // namespace tolmo::views

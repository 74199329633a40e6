#pragma once

#include "data/Money.h"
#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The personnel screens: the list, the employee file, absences, pay
// entries, timesheet, leave balances and the kinds of insured persons.
Table personnelView(const Context &ctx);
Table employeeFileView(const Context &ctx);
Table absencesView(const Context &ctx);
Table payEntriesView(const Context &ctx);
Table timesheetView(const Context &ctx);
Table leaveView(const Context &ctx);
Table insuranceProfilesView(const Context &ctx);
Table perDiemNormsView(const Context &ctx);
// The payroll sheet of the period's month and one employee's payslip.
Table payrollSheetView(const Context &ctx);
Table payslipView(const Context &ctx);

// "19,42 %".
QString percentText(Decimal value);
// The builder of an "hr" view head this area has ("hr.p", "hr.f", ...), or
// an empty one.
Builder payrollBuilder(const QString &head);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The payroll declarations of the month: the overview of the files and
// payments, Declaration 1 and the split of the contributions by fund.
Table declarationsView(const Context &ctx);
Table form1View(const Context &ctx);
Table insuranceSplitView(const Context &ctx);
// The employment-register notices, the annual tax of a year and the sick
// leave of a year whose benefit the social security pays.
Table employmentRecordsView(const Context &ctx);
Table annualTaxView(const Context &ctx);
Table benefitsView(const Context &ctx);

// The builder of a declaration screen of "hr" ("hr.d", "hr.d1", ...), or an
// empty one.
Builder declarationBuilder(const QString &head);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

// The screens of the company taxes, reached through the statements' module:
// the corporate tax ("fs.tx"), its advance payments ("fs.ta"), the tax on
// expenses ("fs.te") and the tax withheld at the source ("fs.wh"). Each shows
// the year of the current period.
namespace tolmo::views {

Table profitTaxView(const Context &ctx);
Table taxAdvancesView(const Context &ctx);
Table expenseTaxView(const Context &ctx);
Table withholdingView(const Context &ctx);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

// The screens of the company taxes, reached through the statements' module:
// the corporate tax ("fs.tx"), its advance payments ("fs.ta"), the tax on
// expenses ("fs.te") and the tax withheld at the source ("fs.wh"). Each shows
// the year of the current period. The screens of the special VAT regimes
// live here too.
namespace tolmo::views {

Table profitTaxView(const Context &ctx);
Table taxAdvancesView(const Context &ctx);
Table expenseTaxView(const Context &ctx);
Table withholdingView(const Context &ctx);

// The special VAT regimes of the "vat" module: the partial tax credit
// ("vat.pc") and cash accounting ("vat.ca").
Table partialCreditView(const Context &ctx);
Table cashVatView(const Context &ctx);
// The OSS quarter and rates ("vat.oss"), the Intrastat month ("vat.is",
// arrivals with the argument "in").
Table ossView(const Context &ctx);
Table intrastatView(const Context &ctx);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

namespace tolmo::views {

// The special VAT regimes of the "vat" module: the partial tax credit
// ("vat.pc") and cash accounting ("vat.ca").
Table partialCreditView(const Context &ctx);
Table cashVatView(const Context &ctx);
// The OSS quarter and rates ("vat.oss"), the Intrastat month ("vat.is",
// arrivals with the argument "in").
Table ossView(const Context &ctx);
Table intrastatView(const Context &ctx);

} // namespace tolmo::views

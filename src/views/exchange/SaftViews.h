#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The SAF-T file of the current month: what stops it, what it will hold,
// and the button that makes it.
Table saftView(const Context &ctx);
// The company's accounts next to the agency's accounts they are reported as.
Table saftAccountsView(const Context &ctx);

// The builder of a "file" sub-key that these screens serve ("sf", "sfa"),
// else an empty one.
Builder saftBuilder(const QString &sub);

} // namespace tolmo::views

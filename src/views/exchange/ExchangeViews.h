#pragma once

#include "views/Table.h"

namespace tolmo::views {

// The exchange screens of the file tab by their sub-key ("mig", "bi"); an empty
// function for any other.
Builder exchangeBuilder(const QString &sub);

Table migrationView(const Context &ctx);
// The views of the books for BI tools, each with its row count.
Table biView(const Context &ctx);

} // namespace tolmo::views

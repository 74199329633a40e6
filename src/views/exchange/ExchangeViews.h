#pragma once

#include "views/Table.h"

namespace tolmo::views {

// The exchange screens of the file tab by their sub-key ("mig"); an empty
// function for any other.
Builder exchangeBuilder(const QString &sub);

Table migrationView(const Context &ctx);

} // namespace tolmo::views

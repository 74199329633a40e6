#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The loans, leases and deposits, or with a loan's id as the argument the
// card of that contract with its repayment schedule.
Table loansView(const Context &ctx);

// The builder for the sub-key of a "bank" view key this area serves ("ln"),
// or an empty one.
Builder loanBuilder(const QString &sub);

} // namespace tolmo::views

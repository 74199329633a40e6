#pragma once

#include "views/Table.h"

namespace tolmo::views {

// "rep.an": the turnovers of the accounts that keep a feature, by its values.
Table featureTurnovers(const Context &ctx);
// "rep.kr": the corrections of earlier periods booked in the range.
Table correctionsView(const Context &ctx);

} // namespace tolmo::views

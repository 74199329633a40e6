#pragma once

#include "views/Table.h"

namespace tolmo::views {

// "nom.prj" (the projects, or one project's card with its id as argument),
// "nom.alc" (the cost-allocation rules) and "rep.seg" (segment results).
Table projectsView(const Context &ctx);
Table allocationRulesView(const Context &ctx);
Table segmentsView(const Context &ctx);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

namespace tolmo::views {

// The recipes and production orders screens ("inv.rc", "inv.po"); an empty
// function for any other key.
Builder productionBuilder(const QString &head);

Table recipesView(const Context &ctx);
Table productionOrdersView(const Context &ctx);

} // namespace tolmo::views

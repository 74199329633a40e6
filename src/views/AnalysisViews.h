#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The analysis screens of the "rep" module ("q", "sch"); an empty builder
// for any other sub-key.
Builder analysisBuilder(const QString &sub);

// "rep.q": the saved reports, or one of them run over the report range.
Table reportBuilderView(const Context &ctx);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

namespace tolmo::views {

// The assets tab's screens by their view key without the argument ("fa.r");
// an empty function for a key they do not build.
Builder assetsBuilder(const QString &head);

Table assetRegisterView(const Context &ctx);
Table depreciationPlanView(const Context &ctx);
Table assetCardView(const Context &ctx);
Table assetMovesView(const Context &ctx);
Table fullyDepreciatedView(const Context &ctx);
// Without an argument the counts, with a count's id its comparison sheet.
Table assetCountsView(const Context &ctx);

} // namespace tolmo::views

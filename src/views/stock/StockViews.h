#pragma once

#include "views/Table.h"

namespace tolmo::views {

// The stock tab's screens, by their view key without the argument ("inv.s");
// an empty function for a key they do not build.
Builder stockBuilder(const QString &head);

Table stockBalancesView(const Context &ctx);
Table stockMovesView(const Context &ctx);
Table purchasesToReceiveView(const Context &ctx);
Table countSheetView(const Context &ctx);
Table stockByWarehouseView(const Context &ctx);
Table stockCardView(const Context &ctx);
Table stockLotsView(const Context &ctx);
Table stockAlertsView(const Context &ctx);
Table stockTurnoverView(const Context &ctx);
Table stockReservationsView(const Context &ctx);
Table catalogue(const Context &ctx);

// "март 2026".
QString monthTitle(const QDate &date);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

#include <QMap>
#include <QString>

namespace tolmo {
struct Money;
}

namespace tolmo::views {

// The router of the screens of this area: the builder for the sub-key of a "vat" view key ("p"), or an
// empty one for a key the area does not know.
Builder vatBuilder(const QString &sub);

// "данъчен период MM.yyyy": the subtitle, or its first part, of every monthly VAT screen.
QString taxPeriodSubtitle(const Context &ctx);

Table dealsReview(const Context &ctx);
Table purchaseLedgerView(const Context &ctx);
Table salesLedgerView(const Context &ctx);
Table vatReturnView(const Context &ctx);
Table viesView(const Context &ctx);
Table taxCalendarView(const Context &ctx);

} // namespace tolmo::views

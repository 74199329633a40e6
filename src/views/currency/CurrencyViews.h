#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The latest rate of every currency.
Table ratesView(const Context &ctx);
// The currency nomenclature with today's rate of each.
Table currenciesView(const Context &ctx);

// The builder for the sub-key of a "nom" view key this area serves ("x",
// "cur"), or an empty one.
Builder currencyBuilder(const QString &sub);

} // namespace tolmo::views

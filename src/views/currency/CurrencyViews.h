#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The latest rate of every currency.
Table ratesView(const Context &ctx);
// The currency nomenclature with today's rate of each.
Table currenciesView(const Context &ctx);

// Open items and money in currencies with the difference each would have
// at the latest rate up to the period's end.
Table currencyPositionsView(const Context &ctx);

// The builder for the sub-key of a "nom" view key this area serves ("x",
// "cur"), or an empty one.
Builder currencyBuilder(const QString &sub);
// The same for the "rep" view keys ("fx").
Builder currencyReportBuilder(const QString &sub);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

#include <QString>
#include <QStringList>

namespace tolmo::views {

// The router of the master-data screens: the builder for the sub-key of a
// "nom" view key ("ch"), or an empty one for a key the area does not know.
// Exact and case-sensitive; the argument after ":" reaches the screen
// through Context::arg.
Builder nomenclatureBuilder(const QString &sub);

// The one search rule of the master-data screens: the filter, trimmed, is
// empty or occurs in one of the texts, ignoring case. Never split into words.
bool matchesFilter(const Context &ctx, const QStringList &texts);

// Chart of accounts with kinds, features and the balances at the end of the
// range (NomChartView.cpp).
Table chartView(const Context &ctx);

// Units, company sites, free dimensions (or one dimension's values with the
// dimension id as argument) and the old-to-new account map
// (NomSetupViews.cpp).
Table unitsView(const Context &ctx);
Table objectsView(const Context &ctx);
Table dimensionsView(const Context &ctx);
Table accountMapView(const Context &ctx);

// Partners with their VIES state and document counts (NomPartnersView.cpp).
Table partnersView(const Context &ctx);

// VAT deal kinds; document types with numbering and the extra series
// (NomNumberingViews.cpp).
Table vatDealsView(const Context &ctx);
Table docTypesView(const Context &ctx);

// Posting rules, opening balances of the period's year, templates and the
// recurring ones (NomPostingViews.cpp).
Table postingRulesView(const Context &ctx);
Table openingBalancesView(const Context &ctx);
Table templatesView(const Context &ctx);

} // namespace tolmo::views

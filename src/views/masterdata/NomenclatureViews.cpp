#include "views/masterdata/NomenclatureViews.h"


namespace tolmo::views {

namespace {

struct Route {
    const char *sub;
    Table (*view)(const Context &);
};

// The screens of this area. Rates, payment terms, rules by document,
// projects, allocation and currencies belong to their own areas' services
// and show their heading until those arrive.
const Route routes[] = {
    {"u", unitsView},
    {"p", partnersView},
    {"v", vatDealsView},
    {"d", docTypesView},
    {"r", postingRulesView},
    {"o", openingBalancesView},
    {"t", templatesView},
    {"an", dimensionsView},
    {"ob", objectsView},
    {"ch", chartView},
    {"map", accountMapView},
};

} // namespace

Builder nomenclatureBuilder(const QString &sub)
{
    for (const Route &route : routes) {
        if (sub == QLatin1String(route.sub))
            return Builder(route.view);
    }
    return Builder();
}

bool matchesFilter(const Context &ctx, const QStringList &texts)
{
    const QString filter = ctx.filter.trimmed();
    if (filter.isEmpty())
        return true;
    for (const QString &text : texts) {
        if (text.contains(filter, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace tolmo::views

#include "services/common/KeepingPeriods.h"

namespace tolmo::keeping {

Floor floorOf(const QString &documentKind)
{
    if (documentKind == QLatin1String("payroll"))
        return {50, QStringLiteral("ЗСч, чл. 12, ал. 1, т. 1")};
    return {10, QStringLiteral("ЗСч, чл. 12, ал. 1, т. 2")};
}

QDate keptUntil(const QDate &documentDate, const QString &documentKind)
{
    if (!documentDate.isValid())
        return {};
    return QDate(documentDate.year(), 12, 31).addYears(floorOf(documentKind).years);
}

} // namespace tolmo::keeping

#pragma once

#include "views/Table.h"

#include <QHash>
#include <QString>

namespace tolmo::views {

// The analysis screens of the "rep" module ("q", "sch"); an empty builder
// for any other sub-key.
Builder analysisBuilder(const QString &sub);

// "rep.q": the saved reports, or one of them run over the report range.
Table reportBuilderView(const Context &ctx);
// "rep.kpi": the key figures of the period.
Table dashboardView(const Context &ctx);
// "rep.cff": the cash of the next eight weeks.
Table cashForecastView(const Context &ctx);
// "rep.cmp": income and expense accounts by month of the current year.
Table comparisonView(const Context &ctx);

// The net debit of each account of classes 6 and 7 by month of the year,
// keyed "MM|code"; the year-closing document left out.
QHash<QString, qint64> monthlyAccountSums(const Database &db, int year);

} // namespace tolmo::views

#pragma once

#include "Figure.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tolmo::bench {

// The ledger reports over the busy year in `syntheticFile`: the trial
// balance of the year and of August to December, each beside a bare SQL
// GROUP BY over the same lines in the same run; the general ledger of the
// busiest account over the year; the chronological register of one month.
std::vector<Figure> reportsFigures(const QString &syntheticFile, const QDate &from, const QDate &to);

} // namespace tolmo::bench

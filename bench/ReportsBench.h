#pragma once

#include "Figure.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tolmo::bench {

// The ledger reports over the busy year in `syntheticFile`, each beside its
// floor in the same run: the trial balance of the year and of August to
// December beside the least SQL that gives the same figures, checked to give
// them; the general ledger of the busiest account beside its own statement
// stepped through SQLite; the chronological register of one month.
std::vector<Figure> reportsFigures(const QString &syntheticFile, const QDate &from, const QDate &to);

} // namespace tolmo::bench

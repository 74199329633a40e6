#pragma once

#include "Figure.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tolmo::bench {

using ImportFigure = Figure;

// The CSV import of 50 000 entry rows into new company files in `folder`,
// and the turnovers by partner over the synthetic year in `company`
// (dated from `from` to `to`), which the figure leaves unchanged.
std::vector<ImportFigure> importFigures(const QString &folder, const QString &company, const QDate &from,
                                        const QDate &to);

} // namespace tolmo::bench

#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

using SaftFigure = Figure;

// The monthly SAF-T file of a month of 100 000 entry lines and 20 000
// partners, built in a company file in `folder` and written to disk there.
std::vector<SaftFigure> saftFigures(const QString &folder);

// The monthly SAF-T file of March of the busy year, written to `folder`.
std::vector<SaftFigure> busyYearSaftFigures(const QString &folder, const QString &company, int year);

} // namespace tolmo::bench

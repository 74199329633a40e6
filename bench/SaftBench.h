#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

using SaftFigure = Figure;

// The monthly SAF-T file of a month of 100 000 entry lines and 20 000
// partners, built in a company file in `folder` and written to disk there.
std::vector<SaftFigure> saftFigures(const QString &folder);

} // namespace tolmo::bench

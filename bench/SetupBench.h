#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

using SetupFigure = Figure;

// Creating a company from the chart prototype, and the chart and opening
// balance imports of a large file, each on a company file in `folder`.
std::vector<SetupFigure> setupFigures(const QString &folder);

} // namespace tolmo::bench

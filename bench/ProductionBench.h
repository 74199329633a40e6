#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// In a new company file in `folder`: the costing of a recipe tree of 200
// lines three levels deep, and the issue and completion of an order of 100
// materials.
std::vector<Figure> productionFigures(const QString &folder);

} // namespace tolmo::bench

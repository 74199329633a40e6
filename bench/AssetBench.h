#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// A company of 5 000 fixed assets with a year of booked depreciation: the
// month's depreciation document, the plan screen and the register screen.
std::vector<Figure> assetFigures(const QString &folder);

} // namespace tolmo::bench

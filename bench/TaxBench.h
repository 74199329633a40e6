#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// On the synthetic year: the corporate tax screen and the partial-credit
// basis of a year.
std::vector<Figure> taxFigures(const QString &syntheticFile, int year);

} // namespace tolmo::bench

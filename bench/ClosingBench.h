#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// On a copy of the synthetic year: closing the year and the final
// carry-forward; the period-closing checklist of its last month.
std::vector<Figure> closingFigures(const QString &folder, const QString &syntheticFile, int year);

} // namespace tolmo::bench

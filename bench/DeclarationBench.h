#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// A company of 500 employees with a posted payroll month, in a new company
// file in `folder`: Declarations 1 and 6 of the month, records and file.
std::vector<Figure> declarationFigures(const QString &folder);

} // namespace tolmo::bench

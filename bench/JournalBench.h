#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The journal of the operations tab over a synthetic year of 100 000
// documents and 300 000 entry lines: a reload of the whole year, one
// keystroke of the search text over it, and the T-account of 411.
std::vector<Figure> journalFigures(const QString &dir);

} // namespace tolmo::bench

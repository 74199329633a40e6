#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// A loan schedule of 600 instalments computed and stored, and the month's
// recognition of 1 000 deferrals, on a company file in `folder`.
std::vector<Figure> scheduleFigures(const QString &folder);

} // namespace tolmo::bench

#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The integrity check of the company file `company` (the busy year), whole
// and by its costliest checks.
std::vector<Figure> integrityFigures(const QString &company);

} // namespace tolmo::bench

#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

using SecurityFigure = Figure;

// One password check at the production number of rounds, on a company file
// in `folder`, and a verified backup of the company file `company` (the
// synthetic year) into the backups folder beside it.
std::vector<SecurityFigure> securityFigures(const QString &folder, const QString &company);

} // namespace tolmo::bench

#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// A company file of about 200 MB in `folder`: its sealed backup and the
// opening of that backup, each against a plain verified backup of the same file.
std::vector<Figure> sealedFigures(const QString &folder);

} // namespace tolmo::bench

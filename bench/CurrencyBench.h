#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The month-end revaluation of 1 000 open items in currencies, on a company
// file in `folder`.
std::vector<Figure> currencyFigures(const QString &folder);

} // namespace tolmo::bench

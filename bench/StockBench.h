#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// A company of 20 000 items and 500 000 stock moves, in a new company file
// in `folder`: the balances and turnover screens, and the posting of a
// 200-line sale whose goods leave by FIFO.
std::vector<Figure> stockFigures(const QString &folder);

} // namespace tolmo::bench

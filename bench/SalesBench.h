#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// A year of 100 000 documents, 20 000 partners and 30 000 open sales
// invoices: the sales invoice journal of a month, the ageing of all
// customers and the late interest of one customer with 200 items.
std::vector<Figure> salesFigures(const QString &dir);

} // namespace tolmo::bench

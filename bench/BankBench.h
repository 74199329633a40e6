#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The import of a statement of 5 000 movements into a company with 30 000
// open invoices, in a new company file in `folder`.
std::vector<Figure> bankFigures(const QString &folder);

} // namespace tolmo::bench

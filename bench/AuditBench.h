#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The audit trail screen, its list and one entry's detail, over a company
// file in `folder` whose trail holds a million entries.
std::vector<Figure> auditFigures(const QString &folder);

} // namespace tolmo::bench

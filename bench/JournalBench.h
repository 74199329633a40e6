#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The journal of the operations tab over the busy year of 100 000
// documents and 1 000 000 entry lines: its first rows and the next page,
// each beside the least SQL of the same rows, the keystrokes of a search,
// the whole year read as the export does, the drafts and the T-account of
// 411.
std::vector<Figure> journalFigures(const QString &dir);

} // namespace tolmo::bench

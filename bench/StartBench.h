#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The start of the program: the first frame of the real window, offscreen,
// with the synthetic year of 1 000 000 entry lines as the last company,
// beside the same with an empty company, each with the peak memory of the
// process at that frame, and the first frame that shows the count of the
// day's notices. The big company is built once under /tmp (or
// BRINMARK_START_ROOT) and reused by later runs.
std::vector<Figure> startFigures();

// The first Database::open of a fresh process, of an empty company made in
// `folder`, beside a fresh process that opens it on SQLite alone.
std::vector<Figure> firstOpenFigures(const QString &folder);

} // namespace tolmo::bench

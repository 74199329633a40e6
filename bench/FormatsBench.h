#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

using FormatFigure = Figure;

// XLSX export of a 100 000-row table (time and peak memory), the reading
// for import of a small workbook with one cell far to the right, and DEFLATE
// decoding of 64 MiB of text beside zlib. Run first, while the process is
// still small, so that the peak resident size belongs to the export.
std::vector<FormatFigure> formatFigures();

} // namespace tolmo::bench

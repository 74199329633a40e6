#pragma once

#include <QString>

#include <vector>

namespace tolmo::bench {

struct FormatFigure {
    QString name;
    double value;
    QString unit;
    QString note;
};

// XLSX export of a 100 000-row table (time and peak memory) and DEFLATE
// decoding of 64 MiB of text beside zlib. Run first, while the process is
// still small, so that the peak resident size belongs to the export.
std::vector<FormatFigure> formatFigures();

} // namespace tolmo::bench

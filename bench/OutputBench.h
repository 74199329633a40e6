#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The PDF of a posted sales invoice of 1 000 item lines and its UBL
// e-invoice. Needs a QGuiApplication with the program's fonts.
std::vector<Figure> outputFigures(const QString &folder);

} // namespace tolmo::bench

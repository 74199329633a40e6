#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The payroll of a month of a company of 500 employees (built in `folder`):
// its calculation, its storing as a draft payroll document, and reading the
// stored month back.
std::vector<Figure> payrollFigures(const QString &folder);

} // namespace tolmo::bench

#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The personnel screens of a company of 500 employees with three years of
// absences and pay entries (built in `folder`): the employees list and the
// timesheet of a month.
std::vector<Figure> personnelFigures(const QString &folder);

} // namespace tolmo::bench

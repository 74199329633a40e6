#pragma once

#include "Figure.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tolmo::bench {

// On the synthetic year: the balance sheet with the income statement, the
// indirect cash flow, and every statement of the annual package together.
std::vector<Figure> statementFigures(const QString &syntheticFile, const QDate &from, const QDate &to);

} // namespace tolmo::bench

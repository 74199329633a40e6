#pragma once

#include "Figure.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tolmo::bench {

// On the busy year `company`: the notices of a day with every source the
// notices read, and the account advice of a purchase from the partner with
// the most posted documents.
std::vector<Figure> automationFigures(const QString &company, const QDate &to);

} // namespace tolmo::bench

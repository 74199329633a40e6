#pragma once

#include "Figure.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tolmo::bench {

using ExchangeFigure = Figure;

// The exchange file of the busy year at `company` written, then read into a
// fresh company file of the same chart and partners in `folder`.
std::vector<ExchangeFigure> exchangeFigures(const QString &folder, const QString &company, const QDate &from,
                                            const QDate &to);

// 20 000 partners read from a CSV table into a new company, beside the same
// rows written by kept statements.
std::vector<ExchangeFigure> partnerImportFigures(const QString &folder);

} // namespace tolmo::bench

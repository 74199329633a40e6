#pragma once

#include "Figure.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tolmo::bench {

using NomViewsFigure = Figure;

// The master-data screens at size: the partners list of a company with
// 20 000 partners (built in `folder`), and the chart of accounts with the
// balances of the whole year of the synthetic company in `syntheticFile`.
std::vector<NomViewsFigure> nomViewsFigures(const QString &folder, const QString &syntheticFile, const QDate &from,
                                            const QDate &to);

} // namespace tolmo::bench

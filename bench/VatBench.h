#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// A VAT month of 20 000 ledger rows among other months: the return, both
// ledgers and the four files for the revenue agency from one reading.
std::vector<Figure> vatFigures(const QString &dir);

// The VAT month of the busy year with its four files, and the card of its
// busiest partner over the year.
std::vector<Figure> busyYearVatFigures(const QString &company, int year);

} // namespace tolmo::bench

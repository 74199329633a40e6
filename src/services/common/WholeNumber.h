#pragma once

#include <QtGlobal>

namespace tolmo {

// A number read from outside (a PDF file, a stored JSON text, where every
// number is a double) as a whole number, only when it is one between `low`
// and `high` (both within ±2^53, where doubles are exact); `fallback`
// otherwise, infinities and NaN included.
qint64 wholeNumber(double value, qint64 low, qint64 high, qint64 fallback);

} // namespace tolmo

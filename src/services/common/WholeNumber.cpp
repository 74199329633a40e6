#include "services/common/WholeNumber.h"

#include <cmath>

namespace tolmo {

qint64 wholeNumber(double value, qint64 low, qint64 high, qint64 fallback)
{
    // Compared as doubles first: a cast of a double that no qint64 holds is
    // undefined, and outside text may write 1e20 anywhere.
    if (!std::isfinite(value) || value < double(low) || value > double(high))
        return fallback;
    const double whole = std::trunc(value);
    return whole == value ? qint64(whole) : fallback;
}

} // namespace tolmo

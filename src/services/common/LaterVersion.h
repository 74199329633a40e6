#pragma once

#include "services/common/IdResult.h"

#include <QString>

namespace tolmo {

// The answer of an operation whose work comes with a later version of the
// program: the key or button exists already, the work behind it not yet.
inline QString laterVersionText()
{
    return QStringLiteral("Действието е предвидено за следваща версия.");
}

inline IdResult laterVersion()
{
    return IdResult::failure(laterVersionText());
}

} // namespace tolmo

#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The router of the screens of this area: the builder for the sub-key of a "rep" view key ("gl"), or an
// empty one for a key the area does not know.
Builder reportBuilder(const QString &sub);

} // namespace tolmo::views

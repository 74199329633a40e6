#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The router of the screens of this area: the builder for the head of a "sales" or "buy" view key, module included ("sales.inv"), or an
// empty one for a key the area does not know.
Builder salesBuilder(const QString &head);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The router of the screens of this area: the builder for the head of a "fa", "hr" or "inv" view key, module included ("hr.v"), or an
// empty one for a key the area does not know.
Builder operationsBuilder(const QString &head);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The router of the screens of this area: the builder for the sub-key of a "file" view key, a page of the backstage ("users"), or an
// empty one for a key the area does not know.
Builder fileBuilder(const QString &sub);

} // namespace tolmo::views

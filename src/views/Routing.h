#pragma once

#include "views/ScreenRegistry.h"
#include "views/Table.h"

#include <QString>

#include <optional>

namespace tolmo::views {

// The right needed to see the screen: "admin.audit" for the audit and
// sign-in logs, "admin.view" for the other backstage pages except the
// company list, nothing for help, otherwise the module and ".view". The
// module is not looked up: an unknown module's right is held by no role.
QString viewRight(const QString &key);

// What a user without the right sees instead of the screen.
Table refusalTable(const QString &right);

// The screen of the key for this context: the area's table when the user
// may see it, the refusal table when not, nothing when no area knows the
// key. A builder's failing statement passes through as DbError.
std::optional<Table> buildView(const Context &ctx, const QString &key);

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

#include <QString>

#include <initializer_list>

namespace tolmo::views {

// The heading of a screen as the window's tabs name it.
struct ScreenTitle {
    const char *key;
    const char *title;
    const char *subtitle;
};

// For an area whose screens come with its own services: each screen the
// area will show answers with its heading, marked as a placeholder, until
// its builder exists. A key the area does not list gives an empty builder.
Builder placeholderBuilder(const QString &key, std::initializer_list<ScreenTitle> screens);

} // namespace tolmo::views

/*
 * Turns a list of fixed headings into builders that ignore their context.
 */
#include "views/Placeholder.h"

namespace tolmo::views {

Builder placeholderBuilder(const QString &key, std::initializer_list<ScreenTitle> screens)
{
    for (const ScreenTitle &screen : screens) {
        if (key == QLatin1String(screen.key)) {
            Table table;
            table.title = QString::fromUtf8(screen.title);
            table.subtitle = QString::fromUtf8(screen.subtitle);
            table.placeholder = true;
            // Captured by value, because the builder outlives this call and its local table.
            return [table](const Context &) { return table; };
        }
    }
    return Builder();
}

} // namespace tolmo::views

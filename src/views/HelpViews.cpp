#include "views/HelpViews.h"

#include "views/Placeholder.h"

namespace tolmo::views {

// Help: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder helpBuilder(const QString &sub)
{
    return placeholderBuilder(sub, {
        {"g", "Ръководство", ""},
        {"k", "Клавишни комбинации", ""},
        {"n", "Нормативна база", "поддържани изисквания"},
        {"a", "За програмата", ""},
        {"l", "Лицензи", "компоненти с отворен код"},
    });
}

} // namespace tolmo::views

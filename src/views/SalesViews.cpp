#include "views/SalesViews.h"

#include "views/Placeholder.h"

namespace tolmo::views {

// Sales and purchases: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder salesBuilder(const QString &head)
{
    return placeholderBuilder(head, {
        {"sales.inv", "Издадени фактури", "продажби за периода"},
        {"sales.rec", "Вземания от клиенти", "възрастов анализ"},
        {"sales.q", "Оферти и проформи", ""},
        {"sales.o", "Поръчки от клиенти", ""},
        {"sales.td", "Оферта или поръчка", ""},
        {"sales.pl", "Ценови листи", ""},
        {"sales.sub", "Абонаменти", ""},
        {"sales.age", "Вземания по клиенти", ""},
        {"sales.int", "Лихви за забава", ""},
        {"buy.inv", "Фактури от доставчици", "покупки за периода"},
        {"buy.pay", "Задължения и предстоящи плащания", "график на плащанията"},
        {"buy.o", "Поръчки към доставчици", ""},
        {"buy.age", "Задължения по доставчици", ""},
    });
}

} // namespace tolmo::views

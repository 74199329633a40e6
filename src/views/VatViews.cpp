#include "views/VatViews.h"

#include "views/Placeholder.h"

namespace tolmo::views {

// VAT and taxes: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder vatBuilder(const QString &sub)
{
    return placeholderBuilder(sub, {
        {"p", "Дневник за покупките", "данъчен период"},
        {"s", "Дневник за продажбите", "данъчен период"},
        {"d", "Справка-декларация по ЗДДС", "данъчен период"},
        {"v", "VIES декларация", "данъчен период"},
        {"k", "Данъчен календар", "предстоящи срокове"},
        {"r", "Видове сделки по ЗДДС", ""},
        {"pc", "Частичен данъчен кредит", ""},
        {"ca", "Касова отчетност на ДДС", ""},
        {"oss", "Режим OSS", ""},
        {"is", "Интрастат", ""},
    });
}

} // namespace tolmo::views

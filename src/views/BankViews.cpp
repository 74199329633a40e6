#include "views/BankViews.h"

#include "views/Placeholder.h"

namespace tolmo::views {

// Bank and cash: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder bankBuilder(const QString &sub)
{
    return placeholderBuilder(sub, {
        {"b", "Банкова сметка", "движения и салдо"},
        {"c", "Касова книга", "движения и наличност"},
        {"r", "Банково равнение", "по сметка"},
        {"a", "Сметки и каси", ""},
        {"bp", "Плащания към бюджета", ""},
        {"ln", "Кредити, лизинги и депозити", ""},
    });
}

} // namespace tolmo::views

#include "views/documents/OperationsViews.h"

#include "views/Placeholder.h"

namespace tolmo::views {

// Fixed assets, stock and payroll: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder operationsBuilder(const QString &head)
{
    return placeholderBuilder(head, {
        {"fa.r", "Регистър на дълготрайните активи", "инвентарна книга"},
        {"fa.p", "Амортизационен план", "счетоводен (САП) и данъчен (ДАП)"},
        {"fa.card", "Картон на актив", ""},
        {"fa.mv", "Движение на активите", ""},
        {"fa.fd", "Напълно амортизирани активи", ""},
        {"fa.cnt", "Инвентаризации на активите", ""},
        {"inv.rc", "Рецепти", ""},
        {"inv.po", "Производствени поръчки", ""},
        {"hr.v", "Ведомост за заплати", "за месеца"},
        {"hr.ao", "Подотчетни лица", ""},
        {"hr.ps", "Фиш за заплата", ""},
    });
}

} // namespace tolmo::views

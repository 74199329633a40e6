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
        {"hr.v", "Ведомост за заплати", "за месеца"},
        {"hr.d", "Декларации и файлове", "НАП, НОИ и банка"},
        {"hr.ao", "Подотчетни лица", ""},
        {"hr.ps", "Фиш за заплата", ""},
        {"hr.d1", "Декларация образец № 1", ""},
        {"hr.is", "Вноски по фондове", ""},
        {"hr.etz", "Трудови записи", ""},
        {"hr.at", "Годишен данък", ""},
        {"hr.noi", "Болнични листове", ""},
    });
}

} // namespace tolmo::views

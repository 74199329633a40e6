#include "views/NomenclatureViews.h"

#include "views/Placeholder.h"

namespace tolmo::views {

// Master data: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder nomenclatureBuilder(const QString &sub)
{
    return placeholderBuilder(sub, {
        {"ch", "Сметкоплан", "индивидуален, по примерния национален сметкоплан"},
        {"p", "Контрагенти", "клиенти и доставчици"},
        {"v", "ДДС ставки и видове сделки", "по ЗДДС"},
        {"d", "Видове документи и номерация", "автоматична номерация без пропуски"},
        {"dr", "Правила по документ", ""},
        {"r", "Правила за автоматично контиране", "прилагат се при импорт и въвеждане"},
        {"o", "Начални салда", "към началото на годината"},
        {"t", "Шаблони и периодични операции", ""},
        {"x", "Валутни курсове", "ЕЦБ"},
        {"u", "Мерни единици", ""},
        {"ob", "Обекти", ""},
        {"an", "Аналитични признаци", ""},
        {"prj", "Проекти и договори", ""},
        {"alc", "Разпределение на общи разходи", ""},
        {"map", "Съответствие на сметки", ""},
        {"pt", "Условия на плащане", ""},
        {"cur", "Валути", ""},
    });
}

} // namespace tolmo::views

#include "views/statements/StatementViews.h"

#include "views/Placeholder.h"

namespace tolmo::views {

// Year-end closing and financial statements: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder statementBuilder(const QString &sub)
{
    return placeholderBuilder(sub, {
        {"b", "Счетоводен баланс", ""},
        {"cf", "Отчет за паричните потоци", ""},
        {"eq", "Отчет за собствения капитал", ""},
        {"nca", "Справка за нетекущите активи", ""},
        {"rat", "Финансови коефициенти", ""},
        {"map", "Връзка между сметките и редовете", ""},
        {"nt", "Приложение към финансовия отчет", ""},
        {"pl", "Отчет за приходите и разходите", "за периода"},
        {"c", "Приключване на период", "контролен списък преди заключване"},
        {"df", "Разсрочвания", ""},
        {"me", "Месечни процедури", ""},
        {"gfo", "Пакет за обявяване на ГФО", ""},
        {"nsi", "Годишен отчет към НСИ", ""},
        {"ac", "Начисления", ""},
        {"tx", "Корпоративен данък", ""},
        {"ta", "Авансови вноски", ""},
        {"te", "Данък върху разходите", ""},
        {"wh", "Данък при източника", ""},
        {"bk", "Втора книга (НСС и МСС)", ""},
    });
}

} // namespace tolmo::views

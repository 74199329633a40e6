#include "views/admin/FileViews.h"

#include "views/Placeholder.h"
#include "views/admin/CompanyFileViews.h"
#include "views/admin/SecurityViews.h"

namespace tolmo::views {

// Administration: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder fileBuilder(const QString &sub)
{
    if (sub == QLatin1String("open"))
        return companiesView;
    if (sub == QLatin1String("bak"))
        return backupsView;
    if (Builder b = securityBuilder(sub))
        return b;
    return placeholderBuilder(sub, {
        {"co", "Данни за фирмата", ""},
        {"per", "Периоди", ""},
        {"users", "Потребители и права", ""},
        {"audit", "Одитна следа", ""},
        {"nt", "Известия и задачи", ""},
        {"sf", "SAF-T", ""},
        {"exp", "Експорт и интеграции", ""},
        {"set", "Настройки", ""},
    });
}

} // namespace tolmo::views

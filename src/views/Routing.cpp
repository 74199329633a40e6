/*
 * Puts a rights check between a view key and its builder. buildView() resolves the key first, then
 * derives its right and asks whether the user holds it; the builder runs only after that, so a
 * refusal costs none of its work.
 */
#include "views/Routing.h"

#include "services/common/Access.h"

namespace tolmo::views {

QString viewRight(const QString &key)
{
    const ViewKey parts = ViewKey::parse(key);
    if (parts.module.isEmpty() || parts.module == QLatin1String("help"))
        return QString();
    if (parts.module == QLatin1String("file")) {
        if (parts.sub == QLatin1String("open"))
            return QString();
        if (parts.sub == QLatin1String("audit") || parts.sub == QLatin1String("signins"))
            return QStringLiteral("admin.audit");
        return QStringLiteral("admin.view");
    }
    // "rep.gl:503" needs "rep.view": neither the sub-key nor the argument counts here.
    return parts.module + QStringLiteral(".view");
}

Table refusalTable(const QString &right)
{
    Table table;
    table.title = QStringLiteral("Няма достъп");
    table.emptyText = QStringLiteral("Нямате право да преглеждате този раздел (%1).").arg(access::rightTitle(right));
    return table;
}

std::optional<Table> buildView(const Context &ctx, const QString &key)
{
    const Builder builder = builderFor(key);
    // Tested before the right, so an unknown key gives nothing rather than a refusal.
    if (!builder)
        return std::nullopt;
    const QString right = viewRight(key);
    if (!right.isEmpty() && !access::can(ctx.db, ctx.user, right))
        return refusalTable(right);
    return builder(ctx);
}

} // namespace tolmo::views

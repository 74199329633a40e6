#include "views/forms/FormCatalogue.h"

#include "views/forms/FormBuilders.h"
#include "views/forms/FormRegistry.h"
#include "views/forms/FormValues.h"

namespace tolmo::forms {

namespace {

// The kinds of the session rather than of an area: they read the window's
// state more than the company.
const QStringList &sessionKinds()
{
    static const QStringList kinds = {QStringLiteral("login"), QStringLiteral("access"), QStringLiteral("columns")};
    return kinds;
}

} // namespace

const QStringList &formKinds()
{
    // Read at the first call, when every area has registered its forms.
    static const QStringList kinds = [] {
        QStringList all = sessionKinds();
        for (const FormRegistry::Forms &area : FormRegistry::instance().forms())
            all.append(area.forms->kinds);
        return all;
    }();
    return kinds;
}

bool formKindBuilt(const QString &kind)
{
    return sessionKinds().contains(kind) || FormRegistry::instance().formsOf(kind);
}

QVariantMap formFor(const FormContext &ctx, const QString &key)
{
    const FormKey split = FormKey::split(key);
    const QString &kind = split.kind;
    if (kind == QLatin1String("login"))
        return loginForm(ctx);
    if (kind == QLatin1String("access"))
        return accessForm(ctx);
    if (kind == QLatin1String("columns"))
        return columnsForm(ctx, split.argument);
    if (const FormRegistry::Forms *area = FormRegistry::instance().formsOf(kind))
        return area->forms->describe(ctx, split);
    return {};
}

} // namespace tolmo::forms

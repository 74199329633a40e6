/*
 * Splits view keys into parts and resolves them to builders through one shared registry.
 * Registrations fill two lists, which answer() searches in turn: shared screens by exact name,
 * then the routers serving the key's module. Lookups take no lock, so registration has to be
 * finished before other threads ask.
 */
#include "views/ScreenRegistry.h"

#include <algorithm>

namespace tolmo::views {

ViewKey ViewKey::parse(const QString &key)
{
    ViewKey parts;
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    parts.head = colon < 0 ? key : key.left(colon);
    parts.arg = colon < 0 ? QString() : key.mid(colon + 1);
    const qsizetype dot = parts.head.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        parts.module = parts.head;
        return parts;
    }
    parts.module = parts.head.left(dot);
    const qsizetype second = parts.head.indexOf(QLatin1Char('.'), dot + 1);
    // In "a.b.c" the dots are at 1 and 3, so mid(2, 1) yields "b"; the "c" survives only in the
    // head.
    parts.sub = second < 0 ? parts.head.mid(dot + 1) : parts.head.mid(dot + 1, second - dot - 1);
    return parts;
}

QString ViewKey::screen() const
{
    return sub.isEmpty() ? module : module + QLatin1Char('.') + sub;
}

ScreenRegistry &ScreenRegistry::instance()
{
    static ScreenRegistry registry;
    return registry;
}

void ScreenRegistry::addScreen(const QString &area, const QString &name, Table (*view)(const Context &))
{
    screenList.push_back(Screen{area, name, view});
}

void ScreenRegistry::addRouter(const QString &area, const QStringList &modules, int order, ViewRouter route)
{
    // The position found lies behind entries of equal order: adding 100 to 50, 100, 200 inserts
    // before the 200, so ties keep their registration order.
    const auto at = std::upper_bound(routerList.begin(), routerList.end(), order,
                                     [](int value, const Router &other) { return value < other.order; });
    routerList.insert(at, Router{area, modules, order, route});
}

ScreenRegistry::Answer ScreenRegistry::answer(const QString &key) const
{
    const ViewKey parts = ViewKey::parse(key);
    const QString screen = parts.screen();
    for (const Screen &shared : screenList) {
        if (shared.name == screen)
            return Answer{shared.area, Builder(shared.view)};
    }
    for (const Router &router : routerList) {
        if (!router.modules.contains(parts.module))
            continue;
        // An empty builder passes the key on to the next router of the module.
        if (Builder builder = router.route(parts))
            return Answer{router.area, std::move(builder)};
    }
    return Answer{};
}

Builder builderFor(const QString &key)
{
    return ScreenRegistry::instance().answer(key).builder;
}

} // namespace tolmo::views

#pragma once

#include "views/Table.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tolmo::views {

// The parts of a view key such as "rep.gl:503": the head "rep.gl" (the key up
// to its first ":"), the module "rep" (the head up to its first "."), the
// sub-key "gl" (between the first and a second "." of the head; empty
// without a ".") and the argument "503" (everything after the first ":",
// further colons included). Compared case-sensitively, never trimmed.
struct ViewKey {
    QString head;
    QString module;
    QString sub;
    QString arg;

    static ViewKey parse(const QString &key);

    // "module.sub", or the module alone without a sub-key: what names a
    // screen one area builds for another's tab, whatever follows it.
    QString screen() const;
};

// The router of an area for a module it serves: the builder of the key's
// screen, or an empty one when the area has none of that name.
using ViewRouter = Builder (*)(const ViewKey &key);

// The screens of every area. Each area registers its routers and the
// screens it builds for another area's tab from its own folder, through a
// registrar object of the backend library (`views/<area>/<Area>Screens.cpp`),
// so the framework names no area and a new area touches no shared file. The
// registry lives in a function-local static, which makes it exist before
// the first registrar runs, whatever order the library's files are
// initialised in; registration happens while the library loads, before any
// thread starts, and afterwards the registry is only read.
class ScreenRegistry {
public:
    static ScreenRegistry &instance();

    struct Screen {
        QString area;
        QString name; // "module.sub"
        Table (*view)(const Context &) = nullptr;
    };
    struct Router {
        QString area;
        QStringList modules;
        int order = 0;
        ViewRouter route = nullptr;
    };
    // What answers a key: the area and its builder; both empty when no area
    // knows the key.
    struct Answer {
        QString area;
        Builder builder;
    };

    // A screen one area builds for a tab of another ("hr.ao", the
    // accountable persons on the payroll tab, are receivables): asked before
    // every router, by the key's screen().
    void addScreen(const QString &area, const QString &name, Table (*view)(const Context &));
    // An area's router for the modules (tabs) it serves. The routers of one
    // module are asked lowest order first, equal orders in the order they
    // were added; the first builder found wins. The area that owns a tab
    // routes it at order 100, after the areas that add screens to it.
    void addRouter(const QString &area, const QStringList &modules, int order, ViewRouter route);

    Answer answer(const QString &key) const;

    const std::vector<Screen> &screens() const { return screenList; }
    // Sorted by order.
    const std::vector<Router> &routers() const { return routerList; }

private:
    ScreenRegistry() = default;
    std::vector<Screen> screenList;
    std::vector<Router> routerList;
};

// The builder of the screen named by the key: the registered screen of its
// name first, else the first router of its module that knows it; empty when
// no area knows the key.
Builder builderFor(const QString &key);

} // namespace tolmo::views

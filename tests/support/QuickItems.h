#pragma once

// Finding the items of a window offscreen the way a user sees them: by their
// type, their visible text and their label.
#include <QAccessible>
#include <QDir>
#include <QMetaEnum>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QVariant>

#include <functional>

namespace tolmo::test {

// The program's window loaded with its initial properties ("initialTab")
// and shown; null when it did not load or was never shown.
inline QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, const QVariantMap &initial)
{
    engine.setInitialProperties(initial);
    engine.load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
    if (engine.rootObjects().size() != 1)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// The first item of the tree, depth first, that matches.
inline QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    if (!root)
        return nullptr;
    if (match(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, match))
            return found;
    }
    return nullptr;
}

// The item's QML type by the start of its class name ("ActionButton").
inline bool isA(QQuickItem *item, const char *type)
{
    return QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type));
}

// Visible, and every item above it too.
inline bool shown(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    return true;
}

inline QQuickItem *buttonOf(QQuickItem *root, const QString &text)
{
    return findItem(root, [&](QQuickItem *item) {
        return isA(item, "ActionButton") && item->property("text").toString() == text && shown(item);
    });
}

// The text item showing exactly that text, where it is shown.
inline QQuickItem *shownText(QQuickItem *root, const QString &text)
{
    return findItem(root, [&](QQuickItem *item) {
        return item->inherits("QQuickText") && item->property("text").toString() == text && shown(item);
    });
}

// The input of the form field with that label.
inline QQuickItem *inputOf(QQuickItem *root, const QString &label)
{
    QQuickItem *field = findItem(root, [&](QQuickItem *item) {
        return isA(item, "FormField") && item->property("label").toString() == label;
    });
    return field ? field->property("inputItem").value<QQuickItem *>() : nullptr;
}

// A click in the middle of the item, where it is in the window; false
// without an item.
inline bool clickItem(QQuickWindow *window, QQuickItem *item)
{
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// Key by key into the item that has the focus, with the text each key
// produces (Cyrillic and signs included).
inline void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        const Qt::Key key = c == QLatin1Char(' ')                                ? Qt::Key_Space
                            : upper.unicode() < 0x80 && upper.isLetterOrNumber() ? Qt::Key(upper.unicode())
                            : c == QLatin1Char('.')                              ? Qt::Key_Period
                            : c == QLatin1Char('-')                              ? Qt::Key_Minus
                                                                                 : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
}

// Waits until `ready` holds and then for the window's next frame: what
// appears with it (a view's rows, a menu's entries, a card that came in) is
// laid out by then, and a picture grabbed then shows what the user sees.
// False when either does not come within `timeout` ms.
inline bool drawnOnceReady(QQuickWindow *window, const std::function<bool()> &ready, int timeout = 3000)
{
    const bool met = QTest::qWaitFor(ready, timeout);
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    window->update();
    return frames.wait(timeout) && met;
}

// Items of the window still being made beside the event loop (the rows a
// list makes ahead of its view).
inline bool stillMaking(QQuickWindow *window)
{
    const QQmlEngine *engine = qmlEngine(window);
    const QQmlIncubationController *controller = engine ? engine->incubationController() : nullptr;
    return controller && controller->incubatingObjectCount() > 0;
}

// Drawn once `ready` holds and nothing is still being made, as often as a
// frame starts making more (a list fills its margin after it is drawn).
inline bool drawnWhenMade(QQuickWindow *window, const std::function<bool()> &ready, int timeout = 3000)
{
    QElapsedTimer clock;
    clock.start();
    do {
        const int left = qMax(1, timeout - int(clock.elapsed()));
        if (!drawnOnceReady(window, [&] { return !stillMaking(window) && ready(); }, left))
            return false;
    } while (stillMaking(window) && clock.elapsed() < timeout);
    return !stillMaking(window);
}

// The view of `key` shown (the window's contentKey) with every row it
// makes made, and drawn.
inline bool viewShown(QQuickWindow *window, const QString &key, int timeout = 3000)
{
    return drawnWhenMade(window, [&] { return window->property("contentKey").toString() == key; }, timeout);
}

// Drawn once no popup of the window is still making its entrance (a card
// fading in) and no item is still being made: everything stands still.
inline bool windowSettled(QQuickWindow *window, int timeout = 3000)
{
    return drawnWhenMade(
        window,
        [window] {
            const QList<QObject *> objects = window->findChildren<QObject *>();
            for (QObject *object : objects) {
                if (object->inherits("QQuickPopup") && object->property("visible").toBool()
                    && !object->property("opened").toBool())
                    return false;
            }
            return true;
        },
        timeout);
}

// What a screen reader says of an item: its role and name ("Button
// Запиши"), empty when it has no role of its own or no name.
inline QString spokenAs(QQuickItem *item)
{
    QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!face)
        return {};
    const QString name = face->text(QAccessible::Name).trimmed();
    const QAccessible::Role role = face->role();
    if (name.isEmpty() || role == QAccessible::NoRole || role == QAccessible::Client)
        return {};
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role)) + QLatin1Char(' ') + name;
}

// The controls shown under `root` that a screen reader would not name:
// whatever takes the focus by Tab, every text field and list, and every
// item the mouse clicks (the one its mouse area fills), each given as its
// type and the text it shows.
inline QStringList namelessControls(QQuickItem *root)
{
    QStringList nameless;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        bool control = item->activeFocusOnTab() || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")
                       || item->inherits("QQuickListView");
        for (QQuickItem *child : item->childItems()) {
            if (child->inherits("QQuickMouseArea") && child->isVisible() && child->isEnabled()
                && child->property("acceptedButtons").toInt() != int(Qt::NoButton)
                && child->width() >= item->width() - 1 && child->height() >= item->height() - 1)
                control = true;
        }
        // Qt's own pieces of a control (a scroll bar, a list's rows of a
        // popup it draws itself) speak for themselves.
        if (control && item->inherits("QQuickScrollBar"))
            control = false;
        if (control && spokenAs(item).isEmpty()) {
            QString shown;
            findItem(item, [&](QQuickItem *part) {
                if (part->inherits("QQuickText") && !part->property("text").toString().isEmpty())
                    shown = part->property("text").toString();
                return !shown.isEmpty();
            });
            QString type = QString::fromLatin1(item->metaObject()->className());
            type = type.section(QLatin1Char('_'), 0, 0);
            nameless << QStringLiteral("%1 „%2“").arg(type, shown.left(40));
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    if (root)
        walk(root);
    nameless.removeDuplicates();
    return nameless;
}

// A picture of the window as the user sees it, saved as `name` into the
// folder BRINMARK_SCREENSHOTS names, for a developer to look at. Drawing and
// encoding it costs a window test more than most of its checks, so a run
// that asks for no pictures takes none. False when a picture asked for could
// not be saved.
inline bool keepShot(QQuickWindow *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("BRINMARK_SCREENSHOTS");
    if (folder.isEmpty())
        return true;
    return QDir().mkpath(folder) && window->grabWindow().save(QDir(folder).filePath(name));
}

} // namespace tolmo::test

#pragma once

// Finding the items of a window offscreen the way a user sees them: by their
// type, their visible text and their label.
#include <QQmlApplicationEngine>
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

// Drawn once no popup of the window is still making its entrance (a card
// fading in): everything stands still.
inline bool windowSettled(QQuickWindow *window, int timeout = 3000)
{
    return drawnOnceReady(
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

} // namespace tolmo::test

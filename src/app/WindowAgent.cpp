#include "WindowAgent.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtQml/qqml.h>

WindowAgent::WindowAgent(QObject *parent)
    : QObject(parent)
{
}

void WindowAgent::setup(QQuickWindow *target)
{
    if (!target || target == window)
        return;
    if (window)
        window->removeEventFilter(this);
    window = target;
    window->setFlag(Qt::FramelessWindowHint, true);
    window->installEventFilter(this);
}

void WindowAgent::setTitleBar(QQuickItem *item)
{
    titleBar = item;
}

void WindowAgent::setSystemButton(int button, QQuickItem *item)
{
    Q_UNUSED(button)
    // The buttons handle their own clicks; here they only keep the press
    // from starting a move.
    setHitTestVisible(item, true);
}

void WindowAgent::setHitTestVisible(QQuickItem *item, bool visible)
{
    if (!item)
        return;
    passThrough.removeAll(QPointer<QQuickItem>(item));
    passThrough.removeAll(QPointer<QQuickItem>());
    if (visible)
        passThrough.append(item);
}

void WindowAgent::setSystemButtonArea(QQuickItem *item)
{
#ifdef Q_OS_MACOS
    setHitTestVisible(item, true);
#else
    Q_UNUSED(item)
#endif
}

bool WindowAgent::isDragArea(const QPointF &scenePos) const
{
    if (!titleBar || !titleBar->isVisible())
        return false;
    if (!titleBar->contains(titleBar->mapFromScene(scenePos)))
        return false;
    for (const QPointer<QQuickItem> &item : passThrough) {
        if (item && item->isVisible() && item->contains(item->mapFromScene(scenePos)))
            return false;
    }
    return true;
}

Qt::Edges WindowAgent::resizeEdges(const QPointF &scenePos) const
{
    constexpr qreal border = 6;
    Qt::Edges edges;
    if (!window || window->visibility() == QWindow::Maximized || window->visibility() == QWindow::FullScreen)
        return edges;
    if (scenePos.x() < border)
        edges |= Qt::LeftEdge;
    if (scenePos.x() >= window->width() - border)
        edges |= Qt::RightEdge;
    if (scenePos.y() < border)
        edges |= Qt::TopEdge;
    if (scenePos.y() >= window->height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top-left and bottom-right share one diagonal.
        const bool left = edges.testFlag(Qt::LeftEdge);
        const bool top = edges.testFlag(Qt::TopEdge);
        return left == top ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

bool WindowAgent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window || !window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (movePending && mouse->buttons().testFlag(Qt::LeftButton)) {
            if ((mouse->scenePosition() - pressPoint).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
                movePending = false;
                window->startSystemMove();
            }
            return true;
        }
        if (mouse->buttons() != Qt::NoButton)
            break;
        if (const Qt::Edges edges = resizeEdges(mouse->scenePosition())) {
            window->setCursor(cursorFor(edges));
            edgeCursor = true;
        } else if (edgeCursor) {
            // Only the cursor set here is taken back: the items keep theirs.
            window->unsetCursor();
            edgeCursor = false;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (const Qt::Edges edges = resizeEdges(mouse->scenePosition())) {
            window->startSystemResize(edges);
            return true;
        }
        if (isDragArea(mouse->scenePosition())) {
            movePending = true;
            pressPoint = mouse->scenePosition();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (movePending && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            movePending = false;
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && isDragArea(mouse->scenePosition())) {
            movePending = false;
            if (window->visibility() == QWindow::Maximized)
                window->showNormal();
            else
                window->showMaximized();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void registerWindowAgent()
{
    qmlRegisterType<WindowAgent>("Tolmo", 1, 0, "WindowAgent");
}

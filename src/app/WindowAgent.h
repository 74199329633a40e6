#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

class QQuickItem;
class QQuickWindow;
Q_MOC_INCLUDE(<QQuickItem>)
Q_MOC_INCLUDE(<QQuickWindow>)

// The frameless-window layer of the main window: the window draws its own
// title strip and buttons, and this object gives the strip the behaviour of
// a system title bar. A press on the strip, outside the buttons and the
// items marked hit-test visible, hands the move to the window manager; a
// double click toggles maximise. Without a system frame the window has no
// borders to drag either: a press on its outer few pixels hands a resize to
// the window manager. Known to the window as the type WindowAgent of the
// program's own module.
class WindowAgent : public QObject {
    Q_OBJECT

public:
    enum SystemButton { Unknown, WindowIcon, Help, Minimize, Maximize, Close };
    Q_ENUM(SystemButton)

    explicit WindowAgent(QObject *parent = nullptr);

    Q_INVOKABLE void setup(QQuickWindow *window);
    Q_INVOKABLE void setTitleBar(QQuickItem *item);
    Q_INVOKABLE void setSystemButton(int button, QQuickItem *item);
    Q_INVOKABLE void setHitTestVisible(QQuickItem *item, bool visible = true);
    // The room macOS keeps for its own window buttons: presses there belong
    // to the system, not to the drag strip. Other systems have no such room.
    Q_INVOKABLE void setSystemButtonArea(QQuickItem *item);

    // Whether a point of the window (in scene coordinates) lies on the bare
    // title strip, where a press moves the window.
    bool isDragArea(const QPointF &scenePos) const;
    // The window borders under a point of the window; none while maximised.
    Qt::Edges resizeEdges(const QPointF &scenePos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> window;
    QPointer<QQuickItem> titleBar;
    QList<QPointer<QQuickItem>> passThrough; // system buttons and hit-test visible items
    bool edgeCursor = false;                 // the cursor shows a resize border
    // A press on the title strip waits for the pointer to move before the
    // window manager takes the move over: taken at once, the manager's
    // grab would swallow the second click of a double click.
    bool movePending = false;
    QPointF pressPoint;
};

// Registers WindowAgent as a QML type of the program's own module "Tolmo" 1.0.
void registerWindowAgent();

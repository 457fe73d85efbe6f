#include "windowstack.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace windowstack {

void adoptByModal(QWidget *w)
{
    if (!w)
        return;
    QWidget *top = QApplication::activeModalWidget();
    if (!top || top == w || w->isAncestorOf(top))
        return;
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p == top)
            return;
    // The flags keep it a window of its own; only its owner changes.
    const bool visible = w->isVisible();
    w->setParent(top, w->windowFlags() | Qt::Window);
    if (visible)
        w->show();
}

void showInFront(QWidget *w)
{
    if (!w)
        return;
    adoptByModal(w);
    w->setWindowModality(Qt::NonModal);
    w->show();
    w->raise();
    w->activateWindow();
}

void centreOnParent(QWidget *w)
{
    if (!w || !w->isWindow() || !w->parentWidget())
        return;
    QWidget *owner = w->parentWidget()->window();
    if (!owner || !owner->isVisible() || owner->isMinimized())
        return;
    // move() places the frame's corner; before the first show the frame is
    // the client area.
    const QRect frame = w->frameGeometry();
    w->move(owner->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void placeOnShow(QWidget *w)
{
    if (!w || !w->isWindow())
        return;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return;
    if (qobject_cast<QDialog *>(w))
        centreOnParent(w);
    if (type == Qt::Tool || w->testAttribute(Qt::WA_ShowWithoutActivating)
        || w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return;
    // The window is on screen only after its show event: brought forward
    // once the event loop has shown it.
    QPointer<QWidget> guard(w);
    QTimer::singleShot(0, w, [guard] {
        if (!guard || !guard->isVisible())
            return;
        // A modal window opened meanwhile stays in front of one it blocks.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != guard && !modal->isAncestorOf(guard) && !guard->isAncestorOf(modal))
            return;
        guard->raise();
        guard->activateWindow();
    });
}

} // namespace windowstack

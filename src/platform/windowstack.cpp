#include "windowstack.h"

#include <QApplication>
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

} // namespace windowstack

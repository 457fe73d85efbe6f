#include "windowstack.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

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

namespace {

// The window `w` opens over: the one its opener named ("openedFrom": a list
// for its card), else the window active as it is shown (the one the user
// was in when he asked for it), else its parent's window; nullptr when none
// of them is on screen.
QWidget *ownerOf(QWidget *w)
{
    const auto usable = [w](QWidget *o) {
        return o && o != w && !w->isAncestorOf(o) && o->isVisible() && !o->isMinimized();
    };
    // A guarded pointer: the opener may be gone since.
    if (auto *from = qobject_cast<QWidget *>(w->property("openedFrom").value<QPointer<QObject>>().data());
        from && usable(from->window()))
        return from->window();
    if (QWidget *active = QApplication::activeWindow(); usable(active))
        return active;
    if (w->parentWidget() && usable(w->parentWidget()->window()))
        return w->parentWidget()->window();
    return nullptr;
}

// The size `w` shows at: a window never sized by hand takes at least its
// layout's hint.
QSize shownSize(QWidget *w)
{
    QSize size = w->frameGeometry().size();
    if (!w->testAttribute(Qt::WA_Resized) || size.isEmpty())
        size = size.expandedTo(w->sizeHint());
    return size;
}

} // namespace

void centreOnParent(QWidget *w)
{
    if (!w || !w->isWindow())
        return;
    QWidget *owner = ownerOf(w);
    if (!owner)
        return;
    // move() places the frame's corner; the window stays on its screen.
    const QSize size = shownSize(w);
    QPoint at = owner->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    if (const QScreen *screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    w->move(at);
}

void openBeside(QWidget *w, QWidget *field)
{
    if (w)
        w->setProperty("openedBeside", QVariant::fromValue(QPointer<QObject>(field)));
}

QWidget *besideField(QWidget *w)
{
    if (!w)
        return nullptr;
    auto *field = qobject_cast<QWidget *>(w->property("openedBeside").value<QPointer<QObject>>().data());
    if (!field || field == w || w->isAncestorOf(field) || !field->isVisible())
        return nullptr;
    return field;
}

namespace {

QRect freeArea(QWidget *w, QWidget *near = nullptr)
{
    const QScreen *screen = near ? near->screen() : w->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The frame's corner that puts a window of `size` inside `area` nearest to
// `at`.
QPoint inside(QPoint at, const QSize &size, const QRect &area)
{
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return at;
}

} // namespace

void placeBeside(QWidget *w, QWidget *field)
{
    if (!w || !field)
        return;
    const QRect area = freeArea(w, field);
    if (area.isEmpty())
        return;
    QSize size = shownSize(w);
    const QRect f(field->mapToGlobal(QPoint(0, 0)), field->size());
    constexpr int gap = 2;
    // Under the field, its left edge at the field's; above it where the
    // screen ends below. Never over the field, which the user reads while
    // choosing for it, nor beside it, where the eye does not look for it:
    // where neither side holds the whole window, it takes the side with
    // more room and is made as tall as that room.
    const int below = f.bottom() + 1 + gap;
    const int roomBelow = area.bottom() + 1 - below;
    const int roomAbove = f.top() - gap - area.top();
    bool under = true;
    if (size.height() <= roomBelow)
        under = true;
    else if (size.height() <= roomAbove)
        under = false;
    else {
        under = roomBelow >= roomAbove;
        const int frame = std::max(0, w->frameGeometry().height() - w->height());
        const int height = std::max(under ? roomBelow : roomAbove, w->minimumHeight() + frame);
        w->resize(w->width(), height - frame);
        size.setHeight(height);
    }
    const QPoint at(f.left(), under ? below : f.top() - gap - size.height());
    // move() places a window's frame; sideways it stays on the screen.
    w->move(inside(at, size, area));
}

int titleBarNeeds(const QString &title)
{
    return QFontMetrics(QApplication::font()).horizontalAdvance(title) + kTitleBarRoom;
}

void keepOnScreen(QWidget *w)
{
    if (!w || !w->isWindow())
        return;
    const QRect area = freeArea(w);
    if (area.isEmpty())
        return;
    const QRect frame = w->frameGeometry();
    const QPoint at = inside(frame.topLeft(), frame.size(), area);
    if (at != frame.topLeft())
        w->move(at);
}

namespace {

// The input goes back where it came from: when a window that took it
// closes and leaves no window active (the platform activates none by itself
// on every desktop), the window that was active as it showed gets it again,
// so that the next click on the main menu or a key is taken at once.
class InputReturn : public QObject {
public:
    explicit InputReturn(QWidget *w) : QObject(w)
    {
        setObjectName(QStringLiteral("inputReturn"));
        w->installEventFilter(this);
    }
    QPointer<QWidget> to;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Hide || o != parent())
            return false;
        QPointer<QWidget> back = to, from = static_cast<QWidget *>(o);
        QTimer::singleShot(0, qApp, [back, from] { giveBack(back, from); });
        return false;
    }

    static void giveBack(QWidget *back, QWidget *from)
    {
        // A window gone or hidden since (the dialog that asked for the
        // preview) hands on to the one it would have given the input to.
        for (int hops = 0; back && (!back->isVisible() || back->isMinimized()) && hops < 16; ++hops) {
            auto *next = back->findChild<InputReturn *>(QStringLiteral("inputReturn"), Qt::FindDirectChildrenOnly);
            back = next && next->to != back ? next->to.data() : nullptr;
        }
        if (!back || !back->isVisible() || back->isMinimized())
            return;
        QWidget *active = QApplication::activeWindow();
        if (active && active != from && active->isVisible())
            return; // another window has it
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != back && !modal->isAncestorOf(back))
            return; // a modal window holds the input
        back->raise();
        back->activateWindow();
    }
};

} // namespace

void placeOnShow(QWidget *w)
{
    if (!w || !w->isWindow())
        return;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return;
    if (QWidget *field = besideField(w))
        placeBeside(w, field);
    else if (qobject_cast<QDialog *>(w))
        centreOnParent(w);
    if (type == Qt::Tool || w->testAttribute(Qt::WA_ShowWithoutActivating)
        || w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return;
    // Once it closes, the input goes back to the window the user was in.
    auto *input = static_cast<InputReturn *>(w->findChild<QObject *>(QStringLiteral("inputReturn"), Qt::FindDirectChildrenOnly));
    if (!input)
        input = new InputReturn(w);
    QWidget *before = QApplication::activeWindow();
    input->to = before && before != w && !w->isAncestorOf(before) ? before : ownerOf(w);
    // The window is on screen only after its show event: brought forward
    // once the event loop has shown it.
    QPointer<QWidget> guard(w);
    const QSize placedAt = w->frameGeometry().size();
    const bool dialog = qobject_cast<QDialog *>(w) != nullptr;
    QTimer::singleShot(0, w, [guard, placedAt, dialog] {
        if (!guard || !guard->isVisible())
            return;
        // A window that took another size as it showed is placed again on
        // that size, so that it is never left with its corner at the centre;
        // its frame is known by now, and the whole of it stays on screen.
        if (guard->frameGeometry().size() != placedAt) {
            if (QWidget *field = besideField(guard))
                placeBeside(guard, field);
            else if (dialog)
                centreOnParent(guard);
        }
        keepOnScreen(guard);
        // A modal window opened meanwhile stays in front of one it blocks.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != guard && !modal->isAncestorOf(guard) && !guard->isAncestorOf(modal))
            return;
        guard->raise();
        guard->activateWindow();
    });
}

} // namespace windowstack

/*
 * Keeps one program-wide table from a name to either a window factory with the widget it made, or
 * a callable command. Registering a name again deletes the widget made under it, replaces the
 * entry and then signals the change. Opening a name runs its command, or makes the widget on first
 * use and blocks in showModal until it is hidden.
 */
#include "windowregistry.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace windows {
namespace {

// Registration fills either `make` or `run`, and a filled `make` is what marks a window. The
// QPointer turns null when the widget is destroyed elsewhere, for instance by its parent.
struct Entry {
    Factory make;
    Action run;
    QPointer<QWidget> window;
};

QHash<QString, Entry> &entries()
{
    static QHash<QString, Entry> e;
    return e;
}

QPointer<QWidget> &defaultParent()
{
    static QPointer<QWidget> p;
    return p;
}

// Ends the local loop of a modal non-dialog window once it is hidden.
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget *w, QEventLoop *loop) : m_loop(loop) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Close)
            m_loop->quit();
        // False passes the event on, so the widget still handles its own hiding or closing.
        return false;
    }

private:
    QEventLoop *m_loop;
};

void dropInstance(Entry &e)
{
    if (e.window)
        delete e.window.data();
}

} // namespace

Notifier *notifier()
{
    static Notifier n;
    return &n;
}

void registerWindow(const QString &name, Factory make)
{
    Entry &e = entries()[name];
    // Must come before the assignment, which would only forget the pointer and leave the old
    // widget alive.
    dropInstance(e);
    e = Entry{std::move(make), {}, {}};
    emit notifier()->changed();
}

void registerAction(const QString &name, Action run)
{
    Entry &e = entries()[name];
    dropInstance(e);
    e = Entry{{}, std::move(run), {}};
    emit notifier()->changed();
}

void unregister(const QString &name)
{
    auto it = entries().find(name);
    if (it == entries().end())
        return;
    dropInstance(*it);
    entries().erase(it);
    emit notifier()->changed();
}

bool isRegistered(const QString &name) { return entries().contains(name); }

bool isWindow(const QString &name)
{
    auto it = entries().constFind(name);
    return it != entries().cend() && bool(it->make);
}

QStringList registeredNames() { return entries().keys(); }

void setDefaultParent(QWidget *parent) { defaultParent() = parent; }

QWidget *instance(const QString &name)
{
    auto it = entries().find(name);
    if (it == entries().end() || !it->make)
        return nullptr;
    // Null means not made yet or destroyed since; both lead to a new widget.
    if (!it->window) {
        QWidget *w = it->make(defaultParent().data());
        if (w && w->objectName().isEmpty())
            w->setObjectName(name);
        it->window = w;
    }
    return it->window.data();
}

QWidget *existingInstance(const QString &name)
{
    auto it = entries().find(name);
    return it == entries().end() ? nullptr : it->window.data();
}

void showModal(QWidget *w)
{
    if (!w)
        return;
    if (auto *d = qobject_cast<QDialog *>(w)) {
        d->exec();
        return;
    }
    if (!w->isWindow())
        w->setWindowFlag(Qt::Window); // a child widget would open inside its parent
    QEventLoop loop;
    HideWatcher watch(w, &loop);
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    // A widget that hid itself while being shown has already sent its quit, which a loop not yet
    // running ignores; exec would then never return.
    if (w->isVisible())
        loop.exec(QEventLoop::DialogExec);
    w->removeEventFilter(&watch);
}

bool open(const QString &name)
{
    auto it = entries().find(name);
    if (it == entries().end())
        return false;
    if (it->run) {
        Action run = it->run; // the action may re-register itself
        run();
        return true;
    }
    showModal(instance(name));
    return true;
}

} // namespace windows

#include "application.h"

#include "appcontext.h"
#include "platform/errors.h"
#include "platform/fbdb.h"
#include "platform/messages.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("domschet"));
}

void Application::DrainInput()
{
    // Everything queued before this point is swallowed; the zero timer runs
    // once the queue that was pending has been worked off.
    m_draining = true;
    QTimer::singleShot(0, this, [this] { m_draining = false; });
}

namespace {
bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool isModalWindow(QObject *o)
{
    auto *w = qobject_cast<QWidget *>(o);
    return w && w->isWindow() && w->windowModality() != Qt::NonModal;
}
} // namespace

bool Application::notify(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::Show && isModalWindow(receiver)) {
        if (m_modalDepth++ == 0)
            DrainInput();
    } else if (event->type() == QEvent::Hide && isModalWindow(receiver) && m_modalDepth > 0) {
        --m_modalDepth;
    }
    if (m_draining && event->spontaneous() && isUserInput(event->type()))
        return true;

    // Held key: set on every key-down, cleared on every key-up, whichever window.
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        app().KeyHeld = true;
    else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        app().KeyHeld = false;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        errorhandler::report(e);
    } catch (...) {
        errorhandler::reportText(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

namespace errorhandler {

void reportText(const QString &message)
{
    msg::show(QStringLiteral("Ошибка"), QStringLiteral("Ошибка!"), msg::Icon::Error);
    errorlog::append(app().DbFolder, message, QDateTime::currentDateTime());
}

void report(const std::exception &e)
{
    if (dynamic_cast<const InvalidInputValue *>(&e)) {
        msg::show(QStringLiteral("Ошибка"), QStringLiteral("Введено неверное значение!"), msg::Icon::Error);
        return;
    }
    if (auto fe = dynamic_cast<const fb::Error *>(&e))
        reportText(fe->message().simplified());
    else
        reportText(QString::fromUtf8(e.what()).simplified());
}

} // namespace errorhandler

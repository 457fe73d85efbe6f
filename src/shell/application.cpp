#include "application.h"

#include "appcontext.h"
#include "platform/errors.h"
#include "platform/fbdb.h"
#include "platform/messages.h"

#include <QKeyEvent>

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("domschet"));
    setApplicationDisplayName(QStringLiteral("Орвета:Домсчёт"));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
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

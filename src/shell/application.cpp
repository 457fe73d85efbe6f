#include "application.h"

#include "appcontext.h"
#include "formservices.h"
#include "connection.h"
#include "failurewords.h"
#include "logins.h"
#include "mainform.h"
#include "platform/errors.h"
#include "platform/fbdb.h"
#include "platform/messages.h"

#include <QDialog>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe: the signal handler only writes a byte, the event loop reads it.
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

namespace termination {

void takeSignals()
{
    if (g_signalPipe[1] < 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace termination

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("domschet"));
    // The wheel, the change mark and the screen's size: the same rules for
    // every window.
    forms::installInputRules();
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this, &Application::endOnSignal);
        termination::takeSignals();
    }
}

Application::~Application()
{
    if (g_signalPipe[0] >= 0) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        delete m_signalNotifier;
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
}

void Application::endOnSignal()
{
    char buf[64];
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    // Modal windows first (the database choice, the login, a question):
    // each one's own close handler runs, as when the user closes it.
    for (int guard = 0; guard < 50; ++guard) {
        QWidget *w = activeModalWidget();
        if (!w)
            break;
        if (auto *d = qobject_cast<QDialog *>(w)) {
            d->close();
            d->reject();
        } else {
            w->close();
        }
        w->hide();
    }
    if (MainForm *m = mainForm()) {
        m->close();
        m->shutDown();
    }
    // Every loop still running, the nested ones of modal windows included.
    exit(0);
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
    app().KeyHeld = heldkey::after(app().KeyHeld, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        errorhandler::report(e);
    } catch (...) {
        errorhandler::reportText(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

namespace heldkey {

bool after(bool held, const QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease)
        return held;
    const auto *k = static_cast<const QKeyEvent *>(event);
    if (k->isAutoRepeat())
        return held;
    const int key = k->key();
    if (key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_F10 || (k->modifiers() & Qt::AltModifier))
        return held; // the system keys of the keyboard
    return press;
}

} // namespace heldkey

namespace errorhandler {

void reportText(const QString &message)
{
    msg::show(QStringLiteral("Ошибка"), QStringLiteral("Ошибка!"), msg::Icon::Error);
    errorlog::append(app().DbFolder, message, QDateTime::currentDateTime());
}

void report(const std::exception &e)
{
    // A refusal the program put in words (who runs what) is said as it is.
    if (auto refusal = dynamic_cast<const failurewords::Refusal *>(&e)) {
        msg::show(QStringLiteral("Внимание"), refusal->message(), msg::Icon::Warning);
        return;
    }
    // A server that went away is said as such, with the offer to reconnect.
    if (connection::offerReconnect(e))
        return;
    if (dynamic_cast<const InvalidInputValue *>(&e)) {
        msg::show(QStringLiteral("Ошибка"), QStringLiteral("Введено неверное значение!"), msg::Icon::Error);
        return;
    }
    if (auto fe = dynamic_cast<const fb::Error *>(&e)) {
        // A login of the office without a right the program uses is told
        // which, and what the administrator gives; the server's text is logged.
        const QString words = logins::missingRightText(*fe, app().IBDatabase1.databaseName());
        if (!words.isEmpty()) {
            msg::show(QStringLiteral("Ошибка"), words, msg::Icon::Error);
            errorlog::append(app().DbFolder, fe->message().simplified(), QDateTime::currentDateTime());
            return;
        }
        reportText(fe->message().simplified());
    }
    else
        reportText(QString::fromUtf8(e.what()).simplified());
}

} // namespace errorhandler

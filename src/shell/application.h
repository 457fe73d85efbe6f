#pragma once
// The application object: the program's title, the error handler that every
// uncaught exception reaches, and the held-key flag.
#include <QApplication>
#include <QDateTime>

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;
    bool notify(QObject *receiver, QEvent *event) override;

    // Discards the keyboard and mouse input still queued when the first modal
    // window of the application opens, so that keys typed ahead are not taken
    // by it. Runs by itself; public for tests.
    void DrainInput();
    bool isDraining() const { return m_draining; }

    // SIGTERM or SIGINT (a desktop logout, Ctrl+C) ends the program as
    // closing the main window does: open windows are closed, the session
    // deleted, the connections closed, and the run ends with code 0.
    void endOnSignal();

private:
    class QSocketNotifier *m_signalNotifier = nullptr;
    int m_modalDepth = 0;
    bool m_draining = false;
};

namespace heldkey {
// Whether a key of the keyboard is held after `event` (`held` before it):
// a key-down sets it, a key-up clears it, except the system keys (Alt,
// F10 and any key pressed or released with Alt), which leave it as it was;
// auto-repeats and other events change nothing. A plain click on an
// account line therefore opens nothing, a click with Ctrl held opens its
// detail, one with Alt held does not.
bool after(bool held, const QEvent *event);
} // namespace heldkey

namespace termination {
// Takes SIGTERM and SIGINT for the program again. The database engine puts
// handlers of its own on them when it attaches a database, and those would
// shut the connections down under the running program; so this runs after
// every connection step. Does nothing before the application object exists.
void takeSignals();
} // namespace termination

namespace errorhandler {
// Shows "Ошибка!" (or "Введено неверное значение!" for a rejected value) and
// appends the message to the error log of the working folder; a refusal in
// the program's words (failurewords::Refusal) is shown as it is, a lost
// connection offered to be made again.
void report(const std::exception &e);
void reportText(const QString &message);
} // namespace errorhandler

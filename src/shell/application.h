#pragma once
// The application object: the program's title, the error handler that every
// uncaught exception reaches, and the held-key flag.
#include <QApplication>
#include <QDateTime>

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Discards the keyboard and mouse input still queued when the first modal
    // window of the application opens, so that keys typed ahead are not taken
    // by it. Runs by itself; public for tests.
    void DrainInput();
    bool isDraining() const { return m_draining; }

private:
    int m_modalDepth = 0;
    bool m_draining = false;
};

namespace errorhandler {
// Shows "Ошибка!" (or "Введено неверное значение!" for a rejected value) and
// appends the message to the error log of the working folder.
void report(const std::exception &e);
void reportText(const QString &message);
} // namespace errorhandler

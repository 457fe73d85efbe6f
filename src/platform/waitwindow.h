#pragma once
// The please-wait window of long steps (backup, rebuild, full recalculation).
//
// Qt widgets live on the GUI thread only, so the roles are turned round: the
// window stays on the GUI thread, and the long step runs on a worker thread
// of its own (run()). The step drives the window through the setters, which
// only store the new value under a lock and return at once, so the window
// never holds up the work. The window appears only after the delay (1000 ms
// by default), so short steps never show it; it shows an icon, a wrapped
// text and, for a progress of 0..1000 thousandths, a bar.
#include <QColor>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QWidget>
#include <functional>
#include <stdexcept>

class QTimer;

// Failures of the wait window and of the step it waited on.
class ThreadWindowError : public std::runtime_error {
public:
    explicit ThreadWindowError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

class WaitWidget;

class ThreadWindow : public QObject {
    Q_OBJECT
public:
    static const QString defaultText;   // "Дождитесь окончания текущей операции!"
    static constexpr int defaultDelayMs = 1000;
    static constexpr quint32 noColour = 0x1FFFFFFF; // no background fill

    // Made on the GUI thread. The text given here is replaced by the default
    // text, as callers set theirs afterwards. The window is wanted on screen
    // from the start (after the delay).
    explicit ThreadWindow(const QString &text = QString(), QObject *parent = nullptr);
    // Removes a window still on screen before returning.
    ~ThreadWindow() override;

    // Setters: from any thread; they never wait.
    void SetProgress(int thousandths);      // -1 (or anything outside 0..1000): no bar
    void SetText(const QString &text);
    void SetDelay(int ms);
    void SetShown(bool shown);               // false hides at once; true restarts the delay
    void SetColor(quint32 rgb);              // 0x00RRGGBB, or noColour

    int progress() const;
    QString text() const;
    int delay() const;
    bool shown() const;

    // Runs `work` on a worker thread while the GUI thread keeps this window
    // painting; returns when the work is done. An exception of the work is
    // thrown again here.
    void run(const std::function<void()> &work);
    // From the work: runs `f` on the GUI thread and waits for it (a message
    // box between steps; hide the window first with SetShown(false)).
    static void runOnGui(const std::function<void()> &f);
    // True while some window's work runs on its worker thread. That work may
    // be using the program's connections, so the GUI thread, whose timers go
    // on meanwhile, must not touch them.
    static bool workRunning();

    // The window while it is on screen, else null (for tests and painting).
    WaitWidget *window() const { return m_window; }
    // How many times the window has appeared.
    int timesShown() const { return m_timesShown; }

private:
    void tick(); // GUI thread: follow the wanted state
    void hideWindow();

    mutable QMutex m_lock;
    int m_progress = -1;
    QString m_text = defaultText;
    int m_delay = defaultDelayMs;
    bool m_shown = true;
    quint32 m_colour;
    quint64 m_revision = 0;      // bumped by each setter that changes the look

    // GUI-thread state.
    QTimer *m_timer;
    QElapsedTimer m_since;       // the current show request
    bool m_waiting = false;
    WaitWidget *m_window = nullptr;
    quint64 m_paintedRevision = 0;
    int m_timesShown = 0;
};

// The window itself: 300 by 58 pixels, or larger to hold its text whole
// (each line unwrapped, within the screen), centred on the screen, on top,
// never activated.
class WaitWidget : public QWidget {
    Q_OBJECT
public:
    WaitWidget();
    void setLook(const QString &text, int progress, quint32 colour);
    QString text() const { return m_text; }
    int progress() const { return m_progress; }
    bool hasBar() const { return m_progress >= 0 && m_progress <= 1000; }
    // The bar's rectangle (left 56, 8 pixels high, 8 from the bottom).
    QRect progressRect() const;
    // The filled part of the bar, in pixels.
    int filledWidth() const;
    // Where the text is drawn (word-wrapped, centred up and down).
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void fitText();
    QString m_text;
    int m_progress = -1;
    quint32 m_colour = 0;
};

// A wait the user may give up: while `work` runs on a worker thread (as with
// ThreadWindow), a modal window "WaitCancel" shows a text ("Text"), a bar of
// 0..1000 thousandths ("Progress", hidden outside that range) and a button
// "Отмена" ("Cancel"). The window appears after the delay (1000 ms by
// default; SetDelay(0) brings it at once); until then the user's input
// waits, as under ThreadWindow. "Отмена" (or Esc, or closing the window)
// only records the wish, while the button is enabled: the work reads
// cancelled() and ends when it can.
class CancelDialog;

class CancellableWait : public QObject {
    Q_OBJECT
public:
    explicit CancellableWait(QWidget *parent = nullptr);
    ~CancellableWait() override;

    // Setters: from any thread; they never wait.
    void SetText(const QString &text);
    void SetProgress(int thousandths);
    void SetCancellable(bool on);
    void SetDelay(int ms);

    bool cancelled() const;
    QString text() const;

    // Runs `work` on a worker thread and returns when it is done; an
    // exception of the work is thrown again here.
    void run(const std::function<void()> &work);

private:
    void tick(); // GUI thread: follow the wanted state
    void cancel();
    friend class CancelDialog;

    mutable QMutex m_lock;
    QString m_text = ThreadWindow::defaultText;
    int m_progress = -1;
    bool m_cancellable = false;
    bool m_cancelled = false;
    int m_delay = ThreadWindow::defaultDelayMs;
    quint64 m_revision = 0;

    QWidget *m_parent;
    QTimer *m_timer;
    QElapsedTimer m_since;
    CancelDialog *m_window = nullptr;
    quint64 m_paintedRevision = 0;
};

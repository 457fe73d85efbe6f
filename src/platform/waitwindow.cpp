/*
 * Keeps a waiting window alive on the GUI thread while a long step runs on a worker thread. The
 * setters store wanted values under a mutex and raise a revision when the look changes. A 10 ms
 * timer calls tick(), which copies those values, opens the window once the delay has passed and
 * updates it when the revision differs from the one last painted. run() starts the worker, keeps
 * events flowing until it ends and throws the work's exception again. The cancellable wait takes
 * the same path with a modal dialog, whose button only sets a flag for the work to read.
 */
#include "waitwindow.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QCloseEvent>
#include <exception>
#include <atomic>

namespace {
// A setter of a window's look, from any thread: the value under the lock,
// and a new revision for the GUI thread to repaint only when it changed.
template <class T> void setLook(QMutex &lock, T &field, const T &value, quint64 &revision)
{
    QMutexLocker l(&lock);
    if (field != value) {
        field = value;
        ++revision;
    }
}
// A value of the look read (or set without a repaint) under the lock.
template <class T> T locked(QMutex &lock, const T &field)
{
    // The result is copied before the locker is destroyed, so no caller holds a reference to a
    // field another thread may be writing.
    QMutexLocker l(&lock);
    return field;
}
template <class T> void setLocked(QMutex &lock, T &field, const T &value)
{
    QMutexLocker l(&lock);
    field = value;
}
} // namespace

const QString ThreadWindow::defaultText = QStringLiteral("Дождитесь окончания текущей операции!");

ThreadWindow::ThreadWindow(const QString &text, QObject *parent) : QObject(parent)
{
    Q_UNUSED(text); // the defaults win over the constructor's text
    // The mask drops the alpha byte, so 0xFFF0F0F0 is kept as 0x00F0F0F0, the form SetColor()
    // takes.
    m_colour = QApplication::palette().color(QPalette::Button).rgb() & 0xFFFFFF;
    m_timer = new QTimer(this);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &ThreadWindow::tick);
    m_timer->start();
    // With m_waiting set here, the first tick() does not restart m_since: the first delay counts
    // from construction, not from run().
    m_waiting = true;
    m_since.start();
}

ThreadWindow::~ThreadWindow()
{
    m_timer->stop();
    hideWindow();
}

void ThreadWindow::SetProgress(int thousandths)
{
    setLook(m_lock, m_progress, thousandths, m_revision);
}

void ThreadWindow::SetText(const QString &text)
{
    // The same text again repaints nothing.
    setLook(m_lock, m_text, text, m_revision);
}

void ThreadWindow::SetDelay(int ms)
{
    // The delay is not painted, so the revision stays as it is; the next tick() measures against
    // the new value.
    setLocked(m_lock, m_delay, ms);
}

void ThreadWindow::SetShown(bool shown)
{
    {
        // The inner block frees the mutex before tick() locks it again; it is not recursive, so
        // holding it would deadlock. A call from another thread is picked up by the next timer
        // tick.
        QMutexLocker l(&m_lock);
        m_shown = shown;
    }
    // On the GUI thread a hide takes effect before the setter returns, so a
    // message box shown next is never covered.
    if (QThread::currentThread() == thread())
        tick();
}

void ThreadWindow::SetColor(quint32 rgb)
{
    setLook(m_lock, m_colour, rgb, m_revision);
}

int ThreadWindow::progress() const
{
    return locked(m_lock, m_progress);
}

QString ThreadWindow::text() const
{
    return locked(m_lock, m_text);
}

int ThreadWindow::delay() const
{
    return locked(m_lock, m_delay);
}

bool ThreadWindow::shown() const
{
    return locked(m_lock, m_shown);
}

void ThreadWindow::hideWindow()
{
    if (m_window) {
        m_window->hide();
        delete m_window;
        m_window = nullptr;
    }
    // Cleared so that the next wanted showing restarts m_since and waits the full delay again.
    m_waiting = false;
}

void ThreadWindow::tick()
{
    bool shown;
    int delay, progress;
    quint64 revision;
    QString text;
    quint32 colour;
    {
        // One lock for the whole copy keeps the values and their revision consistent. The widget
        // is touched only after the lock is freed, so a setter never waits for painting.
        QMutexLocker l(&m_lock);
        shown = m_shown;
        delay = m_delay;
        progress = m_progress;
        revision = m_revision;
        text = m_text;
        colour = m_colour;
    }
    if (!shown) {
        hideWindow();
        return;
    }
    if (!m_window) {
        if (!m_waiting) {
            m_waiting = true;
            m_since.restart();
        }
        // The delay must be exceeded: with 1000 the window opens at the first tick that reads 1001
        // ms or more.
        if (m_since.elapsed() <= delay)
            return;
        m_window = new WaitWidget;
        m_window->setLook(text, progress, colour);
        // The copied revision is stored, not the current one: a setter that ran since the copy
        // leaves a difference, and the next tick() repaints.
        m_paintedRevision = revision;
        m_window->show();
        ++m_timesShown;
        return;
    }
    if (revision != m_paintedRevision) {
        m_window->setLook(text, progress, colour);
        m_paintedRevision = revision;
    }
}

namespace {
// A count rather than a flag, shared by both run() methods: when a nested run ends it goes from 2
// to 1, and workRunning() stays true.
std::atomic<int> g_workRunning{0};
}

bool ThreadWindow::workRunning() { return g_workRunning.load() > 0; }

// The window is not hidden on return: it stays wanted until SetShown(false) or the destructor.
void ThreadWindow::run(const std::function<void()> &work)
{
    std::exception_ptr failure;
    QThread *worker = QThread::create([&] {
        try {
            // An exception leaving the thread's function would end the program, so it is carried
            // over in failure, which is read only after wait().
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    // Connected before the start so the signal cannot be missed. It comes from the worker, so
    // quit() is queued to this thread and still ends the loop if the work finishes before exec().
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    ++g_workRunning;
    worker->start();
    // The user's input waits, as it would while the step ran on this thread;
    // painting and timers go on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal is emitted just before the thread really ends, and deleting a QThread
    // that still runs aborts the program.
    worker->wait();
    --g_workRunning;
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
}

void ThreadWindow::runOnGui(const std::function<void()> &f)
{
    // A blocking queued call to one's own thread would deadlock, so the GUI thread calls f
    // directly.
    if (QThread::currentThread() == qApp->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

WaitWidget::WaitWidget()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("Wait"));
    setWindowTitle(QStringLiteral("Wait"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setEnabled(false);
    resize(300, 58);
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(area.left() + (area.width() - 300) / 2, area.top() + (area.height() - 58) / 2);
    }
}

void WaitWidget::setLook(const QString &text, int progress, quint32 colour)
{
    // Both flags compare with the old fields, so they come before the assignments. Progress 400 to
    // 500 repaints only the text and bar area; -1 to 0 also refits, as a bar appears.
    const bool barOnly = text == m_text && colour == m_colour;
    const bool refit = text != m_text || hasBar() != (progress >= 0 && progress <= 1000);
    m_text = text;
    m_progress = progress;
    m_colour = colour;
    if (refit)
        fitText();
    if (barOnly)
        update(progressRect().adjusted(-1, -1, 1, 1).united(rect().adjusted(56, 8, -8, -8)));
    else
        update();
}

// The window grows to its text, a line never wrapped nor cut (a line for
// each database while a set is updated), within the screen; never smaller
// than 300 by 58. Centred again when it grows.
void WaitWidget::fitText()
{
    const QFontMetrics fm(font());
    const QScreen *s = QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1366, 768);
    int widest = 0;
    for (const QString &line : m_text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    // The spare pixel keeps the longest line from wrapping: 400 pixels give w = 465 and a text
    // width of 465 - 64 = 401. The inner qMax keeps the bounds in order on a screen narrower than
    // 300.
    const int w = qBound(300, 56 + widest + 1 + 8, qMax(300, area.width()));
    const QRect need = fm.boundingRect(QRect(0, 0, w - 64, area.height()), Qt::TextWordWrap | Qt::AlignLeft, m_text);
    // Text 48 pixels high gives 64 without a bar and 74 with one. Lines wrapped because the screen
    // capped the width are already counted in need.
    const int h = qBound(58, 8 + need.height() + 8 + (hasBar() ? 10 : 0), qMax(58, area.height()));
    if (size() == QSize(w, h))
        return;
    resize(w, h);
    move(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2);
}

QRect WaitWidget::textRect() const
{
    QRect r = rect().adjusted(56, 8, -8, -8);
    if (hasBar())
        r.setBottom(progressRect().top() - 2);
    return r;
}

QRect WaitWidget::progressRect() const
{
    // Both corners are inclusive: at 300 by 58 the bar spans 56 to 291 and 42 to 49, which is 236
    // by 8 pixels.
    return QRect(QPoint(56, height() - 16), QPoint(width() - 8 - 1, height() - 8 - 1));
}

int WaitWidget::filledWidth() const
{
    if (!hasBar())
        return 0;
    const int inner = progressRect().width() - 2;
    // Adding 500 rounds to the nearest pixel: with 234 inside the border, 333 gives 78422 / 1000 =
    // 78, and 1000 gives exactly 234.
    return (inner * m_progress + 500) / 1000;
}

void WaitWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    const QColor shadow = palette().color(QPalette::Dark);
    const bool fill = m_colour != ThreadWindow::noColour;
    const QColor back = QColor::fromRgb(m_colour & 0xFFFFFF);

    if (fill)
        p.fillRect(rect().adjusted(2, 2, -2, -2), back);
    const QRect text = textRect();
    if (hasBar()) {
        const QRect bar = progressRect();
        p.setPen(shadow);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel past the rectangle's width and height, hence the -1.
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        const QRect inner = bar.adjusted(1, 1, -1, -1);
        p.fillRect(QRect(inner.left(), inner.top(), filledWidth(), inner.height()), QColor(0, 255, 0));
    }
    p.setPen(shadow);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(1, 1, -2, -2));

    // The icon is centred up to a height of 72, then stays 20 from the top: 58 gives 13.
    const int iconTop = qMin(20, (h - 32) / 2);
    const QIcon icon = qApp->windowIcon().isNull() ? style()->standardIcon(QStyle::SP_MessageBoxInformation)
                                                   : qApp->windowIcon();
    icon.paint(&p, QRect(8, iconTop, 32, 32));

    p.setPen(Qt::black);
    p.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_text);
    Q_UNUSED(w);
}

// ------------------------------------------------------------ a wait the user may give up

class CancelDialog : public QDialog {
public:
    explicit CancelDialog(CancellableWait &owner, QWidget *parent) : QDialog(parent), m_owner(owner)
    {
        setObjectName(QStringLiteral("WaitCancel"));
        setWindowTitle(QStringLiteral("Ожидание"));
        setWindowModality(Qt::ApplicationModal);
        setMinimumWidth(420);
        auto *layout = new QVBoxLayout(this);
        text = new QLabel(this);
        text->setObjectName(QStringLiteral("Text"));
        text->setWordWrap(true);
        layout->addWidget(text);
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("Progress"));
        bar->setRange(0, 1000);
        layout->addWidget(bar);
        button = new QPushButton(QStringLiteral("Отмена"), this);
        button->setObjectName(QStringLiteral("Cancel"));
        layout->addWidget(button, 0, Qt::AlignRight);
        connect(button, &QPushButton::clicked, this, [this] { m_owner.cancel(); });
    }
    void setLook(const QString &t, int progress, bool cancellable)
    {
        text->setText(t);
        bar->setVisible(progress >= 0 && progress <= 1000);
        if (bar->isVisible())
            bar->setValue(progress);
        button->setEnabled(cancellable);
    }
    // Esc and the window's close only ask, as the button does.
    void reject() override { m_owner.cancel(); }
    void closeEvent(QCloseEvent *e) override
    {
        m_owner.cancel();
        // The ignored event keeps the dialog open; run() deletes it when the work ends.
        e->ignore();
    }

    QLabel *text;
    QProgressBar *bar;
    QPushButton *button;

private:
    CancellableWait &m_owner;
};

CancellableWait::CancellableWait(QWidget *parent) : m_parent(parent)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &CancellableWait::tick);
}

CancellableWait::~CancellableWait()
{
    m_timer->stop();
    delete m_window;
}

void CancellableWait::SetText(const QString &text)
{
    setLook(m_lock, m_text, text, m_revision);
}

void CancellableWait::SetProgress(int thousandths)
{
    setLook(m_lock, m_progress, thousandths, m_revision);
}

void CancellableWait::SetCancellable(bool on)
{
    setLook(m_lock, m_cancellable, on, m_revision);
}

void CancellableWait::SetDelay(int ms)
{
    setLocked(m_lock, m_delay, ms);
}

bool CancellableWait::cancelled() const
{
    return locked(m_lock, m_cancelled);
}

QString CancellableWait::text() const
{
    return locked(m_lock, m_text);
}

void CancellableWait::cancel()
{
    QMutexLocker l(&m_lock);
    // Esc and closing arrive here even while the button is disabled, so the check is needed. Once
    // set, the flag stays set for later runs of the same object.
    if (m_cancellable)
        m_cancelled = true;
}

void CancellableWait::tick()
{
    QString text;
    int progress, delay;
    bool cancellable;
    quint64 revision;
    {
        QMutexLocker l(&m_lock);
        text = m_text;
        progress = m_progress;
        cancellable = m_cancellable;
        delay = m_delay;
        revision = m_revision;
    }
    if (!m_window) {
        // Here a delay of 0 opens the window at the first tick, as 0 < 0 is false.
        if (m_since.elapsed() < delay)
            return;
        m_window = new CancelDialog(*this, m_parent);
        m_window->setLook(text, progress, cancellable);
        m_paintedRevision = revision;
        m_window->show();
        return;
    }
    if (revision != m_paintedRevision) {
        m_window->setLook(text, progress, cancellable);
        m_paintedRevision = revision;
    }
}

void CancellableWait::run(const std::function<void()> &work)
{
    std::exception_ptr failure;
    QThread *worker = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    ++g_workRunning;
    m_since.start();
    m_timer->start();
    worker->start();
    // Painting and timers go on; the user's input waits until the window is
    // up, and then reaches only the window, which is modal.
    while (!worker->isFinished()) {
        // Checked on each pass, because tick() may open the window inside processEvents(). The 10
        // ms timer also wakes the waiting call, so isFinished() is soon read again.
        const bool up = m_window && m_window->isVisible();
        QCoreApplication::processEvents(up ? QEventLoop::WaitForMoreEvents
                                           : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    worker->wait();
    // A timer left running would open a new dialog after the return, as m_since goes on counting.
    m_timer->stop();
    --g_workRunning;
    delete worker;
    // Deleted before the exception is thrown again, so its handler does not meet a modal window
    // that blocks the others.
    delete m_window;
    m_window = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

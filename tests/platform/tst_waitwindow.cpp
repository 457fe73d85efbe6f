// The wait window: it comes up only after its delay, shows the text and the
// progress the long step sets, and the step runs on without ever waiting for it.
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "waitguard.h"

#include <QtTest>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>

namespace {

int waitWidgetsOnScreen()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<WaitWidget *>(w) && w->isVisible())
            ++n;
    return n;
}

// From the step: waits until the GUI thread has brought about `state` (seen
// by a timer of the test there), so that no step depends on how soon a busy
// machine lets the GUI thread run. False after the guard: a hang.
bool waitUntil(const std::function<bool()> &state)
{
    QElapsedTimer t;
    t.start();
    while (!state()) {
        if (t.elapsed() > testsupport::waitGuardMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// What the GUI thread shows of a window, noted every few milliseconds for the
// step to wait on.
struct Watcher {
    explicit Watcher(const ThreadWindow &wait)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, &wait] {
            onScreen = wait.window() != nullptr;
            shows = wait.timesShown();
        });
        timer.start();
    }
    QTimer timer;
    std::atomic<bool> onScreen{false};
    std::atomic<int> shows{0};
};

} // namespace

class WaitWindowTest : public QObject {
    Q_OBJECT

private slots:
    void shortStepNeverShowsIt();
    void appearsAfterDelayAndShowsProgress();
    void neverBlocksTheWork();
    void hidingDuringDelayCancelsShow();
    void hideForMessageAndShowAgain();
    void defaultsWinOverConstructorText();
    void progressBar_data();
    void progressBar();
    void messagesFromTheStepAreAskedOnGuiThread();
    void failureOfTheWorkReachesCaller();
    void timersSeeTheWorkRunning();
    void destroyingRemovesWindow();
    void cancellableWaitTakesTheWishOnlyWhileOffered();
};

void WaitWindowTest::shortStepNeverShowsIt()
{
    ThreadWindow wait;
    wait.SetProgress(-1);
    wait.SetText(QStringLiteral("Идет сохранение базы данных. Пожалуйста подождите.."));
    wait.run([] { QThread::msleep(300); });
    QCOMPARE(wait.timesShown(), 0);
    QCOMPARE(waitWidgetsOnScreen(), 0);
}

void WaitWindowTest::appearsAfterDelayAndShowsProgress()
{
    QElapsedTimer clock;
    clock.start();
    ThreadWindow wait;
    wait.SetProgress(-1);
    wait.SetText(QStringLiteral("Идет пересчет"));

    // Watch from the GUI thread, as a user would look at the screen.
    std::atomic<qint64> firstSeen{-1};
    int seenProgress = -2;
    QString seenText;
    std::atomic<bool> seenStep2{false};
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, [&] {
        if (WaitWidget *w = wait.window()) {
            if (firstSeen < 0)
                firstSeen = clock.elapsed();
            seenProgress = w->progress();
            seenText = w->text();
            seenStep2 = seenProgress == 500 && seenText == QStringLiteral("Шаг 2 из 2");
        }
    });
    watch.start();

    // The step runs on until the window has come up by itself, then sets
    // its second step and runs on until the window shows it.
    std::atomic<qint64> workEnded{0};
    wait.run([&] {
        waitUntil([&] { return firstSeen >= 0; });
        wait.SetProgress(500);
        wait.SetText(QStringLiteral("Шаг 2 из 2"));
        waitUntil([&] { return seenStep2.load(); });
        workEnded = clock.elapsed();
    });
    watch.stop();

    QVERIFY2(firstSeen >= ThreadWindow::defaultDelayMs, qPrintable(QString::number(firstSeen.load())));
    QVERIFY(firstSeen < workEnded);
    QCOMPARE(wait.timesShown(), 1);
    QCOMPARE(seenProgress, 500);
    QCOMPARE(seenText, QStringLiteral("Шаг 2 из 2"));
    QVERIFY(wait.window() && wait.window()->isVisible());
    QVERIFY(wait.window()->hasBar());
    QCOMPARE(wait.window()->size(), QSize(300, 58));
    QVERIFY(wait.window()->testAttribute(Qt::WA_ShowWithoutActivating));
}

void WaitWindowTest::neverBlocksTheWork()
{
    ThreadWindow wait;
    wait.SetDelay(0);
    std::atomic<int> guiTicks{0};
    QTimer tick;
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, [&] { ++guiTicks; });
    tick.start();
    QElapsedTimer clock;
    clock.start();
    wait.run([&] {
        // A step that reports at every row: the setters cost nearly nothing.
        for (int i = 0; i < 200000; ++i) {
            wait.SetProgress(i % 1001);
            if (i % 1000 == 0)
                wait.SetText(QStringLiteral("Строка %1").arg(i));
        }
        // The GUI thread runs on meanwhile: its timer ticks while the step
        // waits for it.
        waitUntil([&] { return guiTicks >= 5; });
    });
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The GUI thread kept running meanwhile.
    QVERIFY(guiTicks >= 5);
    QVERIFY(wait.timesShown() == 1);
}

void WaitWindowTest::hidingDuringDelayCancelsShow()
{
    // The step hides the window early in a long delay and runs on past its
    // end; only a step held up for most of the delay could miss it.
    ThreadWindow wait;
    wait.SetDelay(1000);
    wait.run([&] {
        QThread::msleep(100);
        wait.SetShown(false);
        QThread::msleep(1500);
    });
    QCOMPARE(wait.timesShown(), 0);
}

void WaitWindowTest::hideForMessageAndShowAgain()
{
    ThreadWindow wait;
    wait.SetDelay(50);
    Watcher seen(wait);
    bool windowDuringMessage = true;
    bool ranOnGui = false;
    wait.run([&] {
        waitUntil([&] { return seen.shows == 1; });
        wait.SetShown(false);
        waitUntil([&] { return !seen.onScreen; });
        ThreadWindow::runOnGui([&] {
            ranOnGui = QThread::currentThread() == qApp->thread();
            windowDuringMessage = wait.window() != nullptr;
        });
        wait.SetShown(true);
        waitUntil([&] { return seen.shows == 2; });
    });
    QVERIFY(ranOnGui);
    QVERIFY(!windowDuringMessage);
    // Each show makes a window of its own, again after the delay.
    QCOMPARE(wait.timesShown(), 2);
}

void WaitWindowTest::defaultsWinOverConstructorText()
{
    ThreadWindow wait(QStringLiteral("Мой текст"));
    QCOMPARE(wait.text(), ThreadWindow::defaultText);
    QCOMPARE(wait.text(), QStringLiteral("Дождитесь окончания текущей операции!"));
    QCOMPARE(wait.progress(), -1);
    QCOMPARE(wait.delay(), 1000);
    QVERIFY(wait.shown());
    wait.SetText(QStringLiteral("Идет восстановление"));
    QCOMPARE(wait.text(), QStringLiteral("Идет восстановление"));
}

void WaitWindowTest::progressBar_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<int>("filled");
    QTest::newRow("none") << -1 << false << 0;
    QTest::newRow("empty") << 0 << true << 0;
    QTest::newRow("half") << 500 << true << 117;
    QTest::newRow("full") << 1000 << true << 234;
    QTest::newRow("over") << 1001 << false << 0;
}

void WaitWindowTest::progressBar()
{
    QFETCH(int, progress);
    QFETCH(bool, bar);
    QFETCH(int, filled);
    WaitWidget w;
    w.setLook(QStringLiteral("Текст"), progress, 0xF0F0F0);
    QCOMPARE(w.hasBar(), bar);
    QCOMPARE(w.filledWidth(), filled);
    QCOMPARE(w.progressRect(), QRect(56, 42, 236, 8));
    // It paints without trouble in every state, also without a background.
    w.show();
    w.grab();
    w.setLook(QStringLiteral("Текст"), progress, ThreadWindow::noColour);
    w.grab();
}

void WaitWindowTest::messagesFromTheStepAreAskedOnGuiThread()
{
    msg::Script script;
    script.answer(msg::Button::No);
    ThreadWindow wait;
    wait.SetDelay(0);
    bool answeredNo = false;
    wait.run([&] {
        QThread::msleep(50);
        wait.SetShown(false);
        answeredNo = !msg::askYesNo(QStringLiteral("Продолжить восстановление?"));
        wait.SetShown(true);
    });
    QVERIFY(answeredNo);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Продолжить восстановление?")});
}

void WaitWindowTest::failureOfTheWorkReachesCaller()
{
    ThreadWindow wait;
    bool caught = false;
    try {
        wait.run([] { throw std::runtime_error("нет места на диске"); });
    } catch (const std::runtime_error &e) {
        caught = QString::fromUtf8(e.what()) == QStringLiteral("нет места на диске");
    }
    QVERIFY(caught);
}

// A timer of the GUI thread firing while the work runs learns that the
// program's connections are busy; after the work, and after a failed work,
// they are free again.
void WaitWindowTest::timersSeeTheWorkRunning()
{
    QVERIFY(!ThreadWindow::workRunning());
    std::atomic<bool> seenBusy{false};
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] { seenBusy = seenBusy || ThreadWindow::workRunning(); });
    tick.start();
    ThreadWindow wait;
    // The work runs until a tick of the GUI thread has come.
    wait.run([&] { waitUntil([&] { return seenBusy.load(); }); });
    QVERIFY(seenBusy);
    QVERIFY(!ThreadWindow::workRunning());
    try {
        wait.run([] { throw std::runtime_error("сбой"); });
    } catch (const std::runtime_error &) {
    }
    QVERIFY(!ThreadWindow::workRunning());
}

void WaitWindowTest::destroyingRemovesWindow()
{
    auto *wait = new ThreadWindow;
    wait->SetDelay(0);
    Watcher seen(*wait);
    wait->run([&] { waitUntil([&] { return seen.onScreen.load(); }); });
    QCOMPARE(waitWidgetsOnScreen(), 1);
    seen.timer.stop();
    delete wait;
    QCOMPARE(waitWidgetsOnScreen(), 0);
}

// The user of a wait that may be given up: Esc while "Отмена" is not
// offered changes nothing; once offered, the button's press reaches the
// work, which ends; the window shows the text and goes with the work.
void WaitWindowTest::cancellableWaitTakesTheWishOnlyWhileOffered()
{
    CancellableWait wait;
    wait.SetDelay(0);
    wait.SetText(QStringLiteral("Ждем другого пользователя"));
    std::atomic<int> step{0};
    QString shown;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<QDialog *>(w);
            if (!window || window->objectName() != QLatin1String("WaitCancel") || !window->isVisible())
                continue;
            auto *button = window->findChild<QPushButton *>(QStringLiteral("Cancel"));
            if (step == 0) {
                shown = window->findChild<QLabel *>(QStringLiteral("Text"))->text();
                window->reject();
                step = 1;
            } else if (step == 2 && button->isEnabled()) {
                button->click();
                step = 3;
            }
        }
    });
    user.start();
    std::atomic<bool> cancelledEarly{true}, ended{false};
    wait.run([&] {
        if (!waitUntil([&] { return step.load() == 1; }))
            return;
        cancelledEarly = wait.cancelled();
        wait.SetCancellable(true);
        step = 2;
        ended = waitUntil([&] { return wait.cancelled(); });
    });
    user.stop();
    QCOMPARE(shown, QStringLiteral("Ждем другого пользователя"));
    QVERIFY(!cancelledEarly);
    QVERIFY(ended);
    QCOMPARE(step.load(), 3);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != QLatin1String("WaitCancel") || !w->isVisible());
}

QTEST_MAIN(WaitWindowTest)
#include "tst_waitwindow.moc"

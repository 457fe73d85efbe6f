#include "fullrecalcwindows.h"

#include "fullrecalc.h"
#include "batchfailures.h"
#include "recalclock.h"
#include "indexswitching.h"
#include "shell/connection.h"
#include "shell/startuprepairs.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "billing/calculationgaps.h"
#include "shell/windowregistry.h"
#include "platform/overridecursor.h"
#include "shell/textservices.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTime>
#include <optional>

namespace billing {
namespace {


// The SQL-wait cursor for the life of the object, when there is a screen.
bool recalcRefusedInArchive()
{
    // The full recalculations never run in an archive, whatever the mode.
    if (!app().ArchiveMode)
        return false;
    msg::warning(QStringLiteral("В архивной базе нельзя делать изменения"), QStringLiteral("Внимание"));
    return true;
}

// Takes the recalculation lock for the command; when another user's run
// holds it, says who and refuses.
bool refusedWhileLocked(std::unique_ptr<RecalcLock> &held, const QString &command, fb::Database &main)
{
    try {
        held = std::make_unique<RecalcLock>(main, command);
    } catch (const RecalcLockBusy &e) {
        msg::warning(e.message(), QStringLiteral("Внимание"));
        return true;
    }
    return false;
}

// The failure's text for the log and the message, in words (the server's
// own text goes to the error log): a connection to the server that went away
// is named as such.
QString failureText(const fb::Error &e)
{
    if (!connection::meansLostConnection(e))
        return batchFailureText(e, app().IBDatabase1);
    connection::markLost(e);
    if (isServerText(e))
        errorlog::append(app().DbFolder, e.message().simplified(), QDateTime::currentDateTime());
    return connection::lostConnectionText();
}

// The three connections closed and opened again, main first each time. With
// the connection to the server lost they stay closed: the stamp or the next
// action attaches them again when the server answers.
void reconnect()
{
    if (connection::isLost())
        return;
    AppContext &a = app();
    fb::Database *dbs[3] = {&a.IBDatabase1, &a.IBDatabaseArhive, &a.IBDatabaseNach};
    bool wasOpen[3];
    for (int i = 0; i < 3; ++i) {
        wasOpen[i] = dbs[i]->isOpen();
        try {
            if (wasOpen[i])
                dbs[i]->close();
        } catch (const fb::Error &) {
        }
    }
    try {
        for (int i = 0; i < 3; ++i)
            if (wasOpen[i])
                dbs[i]->open();
    } catch (const fb::Error &e) {
        if (!connection::meansLostConnection(e) && !(connection::isServerConnection() && e.isServerUnreachable()))
            throw;
        connection::markLost(e);
    }
}

// Runs `work` with the wait window: the step as its text, the accounts as its
// bar. The log lines reach the log window as they come. Returns the failure's
// text, empty when it went through.
QString runWaiting(FullRecalc &engine, const std::function<void()> &work)
{
    FormRichText *logWindow = formRichText();
    OverrideCursor cursor(Qt::BusyCursor);
    ThreadWindow wait;
    wait.SetText(kRecalcWaitText);
    wait.SetProgress(-1);
    engine.log = [logWindow](const QString &line) { ThreadWindow::runOnGui([&] { logWindow->addLine(line); }); };
    engine.stepText = [&wait](const QString &step) {
        wait.SetText(kRecalcWaitText + QLatin1Char('\n') + step);
        wait.SetProgress(-1);
    };
    engine.progress = [&wait](int done, int total) { wait.SetProgress(total > 0 ? int(qint64(done) * 1000 / total) : -1); };
    try {
        wait.run(work);
    } catch (const fb::Error &e) {
        return failureText(e);
    } catch (const ThreadWindowError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    return QString();
}

// `unchanged`: the run was undone, the month's charges are as they were; the
// message says so with the reason. `halfDone`: the run failed between its two
// commits, and the message says what each database holds.
void tellFailure(const QString &error, bool unchanged = false, const QString &halfDone = QString())
{
    FormRichText *logWindow = formRichText();
    logWindow->addLine(QString());
    logWindow->addLine(kRecalcFailedText);
    logWindow->addLine(error);
    // A lost connection is said in the message too: the run did not fail by
    // itself, and the program attaches again once the server answers.
    const QString lost = connection::isLost() ? QString(QLatin1Char('\n') + connection::lostConnectionText()) : QString();
    const QString text = !halfDone.isEmpty() ? kRecalcFailedText + QLatin1Char('\n') + halfDone + lost
                         : unchanged ? kRecalcUnchangedText + (connection::isLost() ? connection::lostConnectionText() : error)
                         : connection::isLost() ? kRecalcFailedText + QLatin1Char('\n') + connection::lostConnectionText()
                                                : kRecalcFailedText;
    msg::show(QStringLiteral("Орвета:Кверант"), text, msg::Icon::Error);
    logWindow->show();
}

// What the run could not charge, per account. It is checked by the run's
// work, so that the wait window stays up with the accounts as its bar; a
// check that fails leaves the run as it went and is said in the log.
struct Gaps {
    QStringList lines;
    std::optional<fb::Error> failure; // told on the GUI thread
};

Gaps checkGaps(FullRecalc &engine)
{
    Gaps g;
    if (engine.stepText)
        engine.stepText(QStringLiteral("Проверка: что не начислено"));
    try {
        g.lines = calculationGapsOfAll(app().IBDatabase1, engine.progress);
    } catch (const fb::Error &e) {
        g.failure = e;
    }
    return g;
}

// The check's lines at the end of the log; true when there is anything to
// tell (the log window is then shown).
bool logCalculationGaps(FormRichText *logWindow, const Gaps &gaps)
{
    if (gaps.lines.isEmpty() && !gaps.failure)
        return false;
    logWindow->addLine(QString());
    if (gaps.failure) {
        logWindow->addLine(QStringLiteral("Проверка не начисленного не выполнена: ") + failureText(*gaps.failure));
        return true;
    }
    logWindow->addLine(QStringLiteral("Не начислено или не учтено (нет тарифа, норматива, типа проживания): %1")
                           .arg(gaps.lines.size()));
    for (const QString &l : gaps.lines)
        logWindow->addLine(l);
    return true;
}

// The closing message: done, and how many gaps the log lists.
QString doneText(const Gaps &gaps)
{
    const QString notice = calculationGapsNotice(gaps.lines.size());
    return notice.isEmpty() ? kRecalcDoneText : kRecalcDoneText + QLatin1Char('\n') + notice;
}

// Gives the lock up before the connections are opened anew; a failure
// leaves the row to be found stale once this attachment is gone.
void releaseQuietly(std::unique_ptr<RecalcLock> &held)
{
    try {
        if (held)
            held->release();
    } catch (const fb::Error &) {
    }
    held.reset();
}

} // namespace

bool runRecalcAllAccountsFull(QString *why)
{
    if (recalcRefusedInArchive()) {
        if (why)
            *why = QStringLiteral("В архивной базе нельзя делать изменения");
        return false;
    }
    AppContext &a = app();
    std::unique_ptr<RecalcLock> held;
    if (refusedWhileLocked(held, QStringLiteral("Пересчитать начисления всех л.с"), a.IBDatabase1))
        return false;
    FormRichText *logWindow = formRichText();
    logWindow->clearLines();
    QElapsedTimer timer;
    timer.start();
    logWindow->addLine(QStringLiteral("Начало процедуры полного перерасчета: ") + TimeOfDayText());
    a.IndexSwitching = true;
    FullRecalc engine;
    engine.IndexSwitching = true;
    Gaps gaps;
    const QString error = runWaiting(engine, [&] {
        engine.RecalcAllAccountsFull();
        gaps = checkGaps(engine);
    });
    a.IndexSwitching = false;
    logWindow->addLine(QStringLiteral("Конец процедуры полного перерасчета: ") + TimeOfDayText());
    logWindow->addLine(QStringLiteral("Время выполнения процедуры полного перерасчета: ")
                       + recalcElapsedText(timer.elapsed()));
    releaseQuietly(held);
    reconnect();
    if (error.isEmpty()) {
        const bool told = logCalculationGaps(logWindow, gaps);
        msg::info(doneText(gaps));
        if (told)
            logWindow->show();
    } else {
        tellFailure(error, engine.unchanged(), engine.halfDone());
    }
    if (why)
        *why = engine.halfDone().isEmpty() ? error : engine.halfDone();
    return error.isEmpty();
}

bool runRecalcPipeline()
{
    if (recalcRefusedInArchive())
        return false;
    std::unique_ptr<RecalcLock> held;
    if (refusedWhileLocked(held, QStringLiteral("Пересчитать начисления всех л.с очень новый вариант"),
                           app().IBDatabase1))
        return false;
    FormRichText *logWindow = formRichText();
    logWindow->clearLines();
    QElapsedTimer whole;
    whole.start();
    logWindow->addLine(QStringLiteral("Начало процедуры полного перерасчета: ") + TimeOfDayText());
    FullRecalc engine;
    engine.log = [logWindow](const QString &line) { logWindow->addLine(line); };
    QString error;
    QStringList times;
    GaugeWindow *gauge = AGauge();
    {
        OverrideCursor cursor(Qt::BusyCursor);
        QElapsedTimer t;
        auto phase = [&](const QString &name, const std::function<void()> &work) {
            if (!error.isEmpty())
                return;
            t.start();
            logWindow->addLine(QStringLiteral("Начало процедуры %1 ").arg(name) + TimeOfDayText());
            try {
                work();
            } catch (const fb::Error &e) {
                error = failureText(e);
            } catch (const std::exception &e) {
                error = QString::fromLocal8Bit(e.what());
            }
            logWindow->addLine(QStringLiteral("Конец процедуры %1: ").arg(name) + TimeOfDayText());
            times << QStringLiteral("Время выполнения процедуры %1: ").arg(name) + recalcElapsedText(t.elapsed());
            logWindow->addLine(times.last());
        };
        phase(QStringLiteral("pernach_begin"), [&] { engine.pernach_begin(true); });
        phase(QStringLiteral("pernachnewnew"), [&] {
            const QList<int> list = engine.accounts();
            if (!list.isEmpty()) {
                gauge->start(int(list.size()));
                gauge->show();
            }
            engine.progress = [gauge](int done, int) {
                gauge->setProgress(done);
                QCoreApplication::processEvents();
            };
            engine.pernachnewnew(list, true);
            engine.progress = nullptr;
        });
        phase(QStringLiteral("pernach_end"), [&] { engine.pernach_end(true); });
        gauge->close();
    }
    Gaps gaps;
    if (error.isEmpty())
        error = runWaiting(engine, [&] { gaps = checkGaps(engine); });
    logWindow->addLine(QStringLiteral("Конец процедуры полного перерасчета: ") + TimeOfDayText());
    times << QStringLiteral("Время выполнения процедуры полного перерасчета: ") + recalcElapsedText(whole.elapsed());
    logWindow->addLine(times.last());
    releaseQuietly(held);
    reconnect();
    if (!error.isEmpty()) {
        tellFailure(error, engine.unchanged(), engine.halfDone());
        return false;
    }
    msg::info(doneText(gaps));
    logWindow->addLine(QString());
    logWindow->addLine(QString());
    for (const QString &l : times)
        logWindow->addLine(l);
    logCalculationGaps(logWindow, gaps);
    logWindow->show();
    return true;
}

bool runRecalcAllAccountsOld()
{
    if (recalcRefusedInArchive())
        return false;
    AppContext &a = app();
    std::unique_ptr<RecalcLock> held;
    if (refusedWhileLocked(held, QStringLiteral("Пересчитать начисления всех л.с Старый вариант"), a.IBDatabase1))
        return false;
    FormRichText *logWindow = formRichText();
    logWindow->clearLines();
    logWindow->addLine(QStringLiteral("Начало: ") + TimeOfDayText());
    a.IndexSwitching = true;
    FullRecalc engine;
    engine.IndexSwitching = true;
    Gaps gaps;
    const QString error = runWaiting(engine, [&] {
        engine.RecalcAllAccountsOld();
        gaps = checkGaps(engine);
    });
    engine.log = nullptr;
    a.IndexSwitching = false;
    logWindow->addLine(QStringLiteral("Конец: ") + TimeOfDayText());
    if (!error.isEmpty()) {
        tellFailure(error, engine.unchanged(), engine.halfDone());
        return false;
    }
    logCalculationGaps(logWindow, gaps);
    msg::info(doneText(gaps));
    logWindow->show();
    return true;
}

bool runRecalcOneAccount(fb::Database &main, int accountNpp, QStringList &memo)
{
    AppContext &a = app();
    FullRecalc engine(main, a.IBDatabaseNach, LedgerPeriod{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName});
    engine.log = [&memo](const QString &line) { memo << line; };
    std::unique_ptr<RecalcLock> held;
    if (refusedWhileLocked(held, QStringLiteral("Рассчитать Новый"), main)) {
        memo << kRecalcFailedText;
        return false;
    }
    OverrideCursor cursor(Qt::BusyCursor);
    try {
        engine.recalcOneAccount(accountNpp);
    } catch (const fb::Error &e) {
        const QString text = failureText(e);
        memo << kRecalcFailedText << text;
        // Undone, the account's month is as it was: said as the runs over
        // all accounts say it.
        const QString shown = !engine.halfDone().isEmpty() ? kRecalcFailedText + QLatin1Char('\n') + engine.halfDone()
                              : engine.unchanged()
                                  ? kRecalcUnchangedText + (connection::isLost() ? connection::lostConnectionText() : text)
                                  : kRecalcFailedText + QLatin1Char('\n') + text;
        msg::show(QStringLiteral("Орвета:Кверант"), shown, msg::Icon::Error);
        return false;
    }
    // What the calculation leaves to correct (a subsidy above its charge).
    memo += calculationChecks(main, {accountNpp});
    return true;
}

void registerFullRecalc()
{
    // Indexes of the charges database that a killed run left off.
    startup::addRepair([] {
        AppContext &a = app();
        if (a.IBDatabase1.isOpen() && a.IBDatabaseNach.isOpen())
            restoreSwitchedIndexesQuietly(a.IBDatabase1, a.IBDatabaseNach);
    });
    windows::registerAction(QStringLiteral("N186"), [] { runRecalcAllAccountsFull(); });
    windows::registerAction(QStringLiteral("N159"), [] { runRecalcPipeline(); });
    windows::registerAction(QStringLiteral("NPerFull"), [] { runRecalcAllAccountsOld(); });
}

} // namespace billing

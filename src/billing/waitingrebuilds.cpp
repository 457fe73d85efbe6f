#include "billing/waitingrebuilds.h"

#include "billing/recalclock.h"
#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <QMap>
#include <QThread>

namespace billing {

namespace {

// The waiting marks by account, read and committed at once; the marks of
// accounts deleted meanwhile are removed (nothing to rebuild).
QMap<int, QList<int>> waitingMarks(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select REBUILD_WAIT_NOMLS_ID, REBUILD_WAIT_NPP, "
                            " (select count(*) from T_LS where LS_NPP = REBUILD_WAIT_NOMLS_ID) "
                            " from T_REBUILD_WAIT order by 1, 2 "));
    q.open();
    QMap<int, QList<int>> marks;
    QList<fb::Value> gone;
    for (int r = 0; r < q.rowCount(); ++r) {
        const int key = int(q.value(r, 1).toInt());
        if (q.value(r, 2).toInt() == 0)
            gone << key;
        else
            marks[int(q.value(r, 0).toInt())] << key;
    }
    q.transaction()->commit();
    removeRebuildMarks(main, gone);
    return marks;
}

// One account's rebuild, again while another user holds it; false when the
// hold outlasted every attempt.
bool rebuildHeldOrNot(RebuildAmountsDue &rebuild, int account)
{
    for (int attempt = 1;; ++attempt) {
        try {
            rebuild.run(account, false);
            return true;
        } catch (const fb::Error &e) {
            if (!e.isLockConflict())
                throw;
            if (attempt >= kWaitingAttempts)
                return false;
        }
        QThread::msleep(kWaitingPauseMs * attempt);
    }
}

// Another user's run holds the recalculation lock: its words go to `out`.
bool anotherUsersRun(fb::Database &main, WaitingRebuilds &out)
{
    RecalcLockHolder holder;
    if (RecalcLock::state(main, &holder) != RecalcLock::State::Held)
        return false;
    out.otherUsersRun = true;
    out.runRefusal = recalcLockRefusal(holder);
    return true;
}

// Waits while another user's run holds the recalculation lock, as long as
// `waitForRun` says so: true once no run holds it (at once when none does),
// false when the caller stands aside (`out` says who runs what).
bool runOver(fb::Database &main, const WaitingRebuildOptions &options, WaitingRebuilds &out)
{
    for (;;) {
        RecalcLockHolder holder;
        if (RecalcLock::state(main, &holder) != RecalcLock::State::Held)
            return true;
        if (!options.waitForRun || !options.waitForRun(holder)) {
            out.otherUsersRun = true;
            out.runRefusal = recalcLockRefusal(holder);
            return false;
        }
        QThread::msleep(kRunPollMs);
    }
}

} // namespace

void removeRebuildMarks(fb::Database &main, const QList<fb::Value> &marks)
{
    if (marks.isEmpty())
        return;
    // The server takes at most 1,500 values in one IN list.
    constexpr qsizetype kPerStatement = 1000;
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        for (qsizetype from = 0; from < marks.size(); from += kPerStatement) {
            const QList<fb::Value> part = marks.mid(from, kPerStatement);
            fb::Query q(&main, &tr);
            q.setSql(QStringLiteral("delete from T_REBUILD_WAIT where REBUILD_WAIT_NPP in (%1)")
                         .arg(fb::placeholders(part.size())));
            for (int i = 0; i < part.size(); ++i)
                q.setParam(i, part[i]);
            q.exec();
        }
    });
}

WaitingRebuilds rebuildWaitingAccounts(fb::Database &main, fb::Database &charges, const LedgerPeriod &period,
                                       const WaitingRebuildOptions &options)
{
    const int perCommit = options.perCommit > 0 ? options.perCommit : kWaitingPerCommit;
    const int threads = options.threads > 0 ? options.threads : kWaitingThreads;
    // What is rebuilt between two looks at the lock and at the marks.
    const int part = perCommit * threads;
    for (int round = 1;;) {
        WaitingRebuilds out;
        // Any run that takes the lock from here on is seen below.
        const qint64 generation = RecalcLock::generation(main);
        const QMap<int, QList<int>> marks = waitingMarks(main);
        if (marks.isEmpty())
            return out;
        // Another user's run may stand between its two commits, one database
        // holding its work and the other not: a rebuild now would read the
        // charges of one side and write them over the ledger of the other.
        // Nothing is rebuilt beside it; the marks stay for the run, which
        // rebuilds them once both are in, or for the first reader after it.
        if (RecalcLock::state(main) == RecalcLock::State::Held) {
            if (!runOver(main, options, out))
                return out;
            // What the run left waiting is read again.
            continue;
        }
        const QList<int> accounts = marks.keys();
        const int total = int(accounts.size());
        if (options.progress)
            options.progress(0, total);
        RebuildAmountsDue rebuild(main, charges, period);
        rebuild.beforeLine = options.beforeLine;
        bool runBegan = false;
        for (qsizetype from = 0; from < accounts.size(); from += part) {
            runBegan = RecalcLock::generation(main) != generation;
            if (runBegan)
                break;
            const QList<int> batch = accounts.mid(from, part);
            QList<int> rebuilt;
            try {
                rebuild.runBulkParallel(batch, threads, perCommit, false);
                rebuilt = batch;
            } catch (const RecalcLockBusy &) {
                // A run took the lock after the look above: what went in
                // before it stays, the rest waits for it (or for its end).
                runBegan = true;
                break;
            } catch (const fb::Error &e) {
                if (!e.isLockConflict())
                    throw;
                // Another user holds an account of the part: what came before
                // it is in, and each account of the part is rebuilt again by
                // itself, the held one tried a few times.
                try {
                    for (int account : batch) {
                        if (rebuildHeldOrNot(rebuild, account))
                            rebuilt << account;
                        else
                            out.held << account;
                    }
                } catch (const RecalcLockBusy &) {
                    runBegan = true;
                    break;
                }
            }
            // A run that began beside this part may lie under what it wrote:
            // its marks stay.
            runBegan = RecalcLock::generation(main) != generation;
            if (runBegan)
                break;
            QList<fb::Value> done;
            for (int account : std::as_const(rebuilt))
                for (int key : marks.value(account))
                    done << key;
            try {
                removeRebuildMarks(main, done);
            } catch (const fb::Error &e) {
                // Another user's rebuild is removing the same marks this
                // moment; what is left costs one more rebuild only.
                if (!e.isLockConflict())
                    throw;
            }
            if (options.progress)
                options.progress(int(from + batch.size()), total);
        }
        if (!runBegan)
            return out;
        // A run began while these were rebuilt: the marks left stay, and
        // once the run is over the accounts are rebuilt again.
        if (round++ >= kWaitingRounds) {
            if (anotherUsersRun(main, out))
                return out;
            out.otherUsersRun = true;
            out.runRefusal = QStringLiteral("Пересчет начислений только что выполнял другой пользователь.\n"
                                            "Повторите, когда он закончит.");
            return out;
        }
    }
}

QString ledgerHeldRefusal(fb::Database &main, const WaitingRebuilds &left, const QString &refused,
                          const QString &again)
{
    if (left.otherUsersRun && !left.runRefusal.isEmpty())
        return refused + QStringLiteral(": суммы к оплате пересчитываются.\n") + left.runRefusal;
    QStringList numbers;
    for (int account : left.held)
        numbers << accounttexts::accountNumber(main, account).trimmed();
    return QStringLiteral("%1: суммы к оплате л/с %2 ждут пересчета после изменения его оплат, а этот л/с сейчас "
                          "занят другим пользователем. %3, когда он закончит.")
        .arg(refused, numbers.join(QStringLiteral(", ")), again);
}

namespace {

// Whether the reader may show a wait window: the program's windows run, this
// is their thread, and no other wait has the program's connections.
bool waitWindowPossible()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance())
           && QThread::currentThread() == QCoreApplication::instance()->thread() && !ThreadWindow::workRunning();
}

bool anythingWaits(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral("select first 1 1 from T_REBUILD_WAIT"));
    q.open();
    const bool waits = !q.eof();
    q.close();
    q.transaction()->commit();
    return waits;
}

// What the wait window says while another user's run holds the lock.
QString runWaitText(const RecalcLockHolder &h)
{
    QString text = QStringLiteral("Пересчет начислений выполняет пользователь %1")
                       .arg(h.user.trimmed().isEmpty() ? QStringLiteral("(без имени)") : h.user.trimmed());
    if (!h.command.trimmed().isEmpty())
        text += QStringLiteral(" (\"%1\")").arg(h.command.trimmed());
    return text + QStringLiteral(".\nСуммы к оплате будут пересчитаны, когда он закончит. "
                                 "\"Отмена\" - не ждать.");
}

} // namespace

bool ledgerReadyToRead(QWidget *parent)
{
    AppContext &a = app();
    // An archive is never written; it prints what it holds.
    if (a.ArchiveMode)
        return true;
    const LedgerPeriod period{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName};
    WaitingRebuilds left;
    if (!waitWindowPossible()) {
        left = rebuildWaitingAccounts(a.IBDatabase1, a.IBDatabaseNach, period);
    } else {
        // Most readers find nothing waiting: no window, no thread.
        if (!anythingWaits(a.IBDatabase1))
            return true;
        const auto rebuildUnderWindow = [&](bool waitForRun) {
            CancellableWait wait(parent);
            WaitingRebuildOptions options;
            if (waitForRun)
                options.waitForRun = [&wait](const RecalcLockHolder &holder) {
                    wait.SetText(runWaitText(holder));
                    wait.SetProgress(-1);
                    wait.SetCancellable(true);
                    wait.SetDelay(0);
                    return !wait.cancelled();
                };
            options.progress = [&wait](int done, int total) {
                wait.SetCancellable(false);
                wait.SetText(QStringLiteral("Пересчитываем суммы к оплате: л/с %1 из %2").arg(done).arg(total));
                wait.SetProgress(total > 0 ? int(qint64(done) * 1000 / total) : -1);
            };
            wait.run([&] { left = rebuildWaitingAccounts(a.IBDatabase1, a.IBDatabaseNach, period, options); });
        };
        rebuildUnderWindow(false);
        if (left.otherUsersRun && !left.runRefusal.isEmpty()) {
            // Waiting for the other user's run is the user's choice: the
            // box's first answer refuses, so a reader never waits unasked
            // on a run that may itself be waiting for him.
            const msg::Button answer =
                msg::show(QStringLiteral("Внимание"),
                          ledgerHeldRefusal(a.IBDatabase1, left)
                              + QStringLiteral("\n\n«Да» — дождаться окончания пересчета: документ будет сформирован, "
                                               "когда он закончится."),
                          msg::Icon::Warning, int(msg::Button::Ok) | int(msg::Button::Yes), parent);
            if (answer != msg::Button::Yes)
                return false;
            rebuildUnderWindow(true);
        }
    }
    if (left.whole())
        return true;
    msg::show(QStringLiteral("Внимание"), ledgerHeldRefusal(a.IBDatabase1, left), msg::Icon::Warning,
              int(msg::Button::Ok), parent);
    return false;
}

} // namespace billing

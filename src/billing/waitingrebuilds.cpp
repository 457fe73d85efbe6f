#include "billing/waitingrebuilds.h"

#include "billing/recalclock.h"
#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "platform/messages.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"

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

WaitingRebuilds rebuildWaitingAccounts(fb::Database &main, fb::Database &charges, const LedgerPeriod &period)
{
    for (int round = 1;; ++round) {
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
        if (anotherUsersRun(main, out))
            return out;
        RebuildAmountsDue rebuild(main, charges, period);
        QList<fb::Value> done;
        bool runBegan = false;
        for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
            runBegan = RecalcLock::generation(main) != generation;
            if (runBegan)
                break;
            if (!rebuildHeldOrNot(rebuild, it.key())) {
                out.held << it.key();
                continue;
            }
            for (int key : it.value())
                done << key;
        }
        if (!runBegan && RecalcLock::generation(main) == generation) {
            removeRebuildMarks(main, done);
            return out;
        }
        // A run began while these were rebuilt: what was written may lie
        // beside its ledger. The marks stay, and once the run is over the
        // accounts are rebuilt again.
        if (anotherUsersRun(main, out))
            return out;
        if (round >= kWaitingRounds) {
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

bool ledgerReadyToRead(QWidget *parent)
{
    AppContext &a = app();
    // An archive is never written; it prints what it holds.
    if (a.ArchiveMode)
        return true;
    const WaitingRebuilds left = rebuildWaitingAccounts(
        a.IBDatabase1, a.IBDatabaseNach, LedgerPeriod{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName});
    if (left.whole())
        return true;
    msg::show(QStringLiteral("Внимание"), ledgerHeldRefusal(a.IBDatabase1, left), msg::Icon::Warning,
              int(msg::Button::Ok), parent);
    return false;
}

} // namespace billing

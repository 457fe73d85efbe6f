#pragma once
// The one guard of every command that writes accounts' money: their charges
// and benefits (T_NACHFULL, T_LGPOTERIFULL), recalculations (T_NACHFULLPER,
// T_LGPOTERIFULLPER), opening and closing balances (T_SALDO_IN, T_SALDO_OUT
// and their kin), the meter readings and head counts the charges are
// computed from in bulk, and the amounts due (T_KOPLATE). Beside another
// user's recalculation none of them writes: it is refused, before anything
// is written, in words naming who runs what since when (recalcLockRefusal).
//
// A command takes the guard in the function that writes, never in its
// window, so no caller gets round it; in one of two forms:
//
// - a run (MoneyRun): a command over many accounts, or whose writes go in
//   several transactions, holds the recalculation lock (RecalcLock) from
//   its start to its end, as the full recalculations do. Another user's run
//   refuses it at once, and it refuses theirs.
// - one transaction (MoneyWrite, inGuardedTransaction): a write of an
//   account's money made in one transaction announces itself and looks at
//   the lock inside that transaction, before its first write, as every
//   rebuild of amounts due does (RecalcLock::enterRebuild). Beside a live
//   run it is refused; a run that takes the lock after the look waits until
//   the transaction is over. Whichever looks first, nothing is written
//   beside a run. A command that prepares at length first (a file read, a
//   month restored) looks at the lock before that too (refuseBesideRun),
//   so that the user is refused before the wait.
//
// The payments and the entries spread over services are the exception by
// design: beside a run they are booked with their account marked for the
// run's rebuild, and their rebuild stands aside (payments::AccountRebuild).
// docs/billing.md lists every command with the form it takes.
#include "billing/rebuildamountsdue.h"
#include "billing/recalclock.h"
#include "platform/fbdb.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <type_traits>

class QWidget;

namespace billing {

// A command over many accounts: the recalculation lock for its whole work.
class MoneyRun {
public:
    // Takes the lock for `command` (the words other users are refused with)
    // on `main`; throws RecalcLockBusy naming the holder when another user's
    // live run has it. Held already by this program (a command run inside
    // another), it is left to the outer holder.
    MoneyRun(fb::Database &main, const QString &command);
    ~MoneyRun();
    MoneyRun(const MoneyRun &) = delete;
    MoneyRun &operator=(const MoneyRun &) = delete;
    // Gives the lock up now; a failure leaves it to be found stale.
    void release();

private:
    std::unique_ptr<RecalcLock> m_lock;
};

// One transaction's guard: constructed inside `tr` (running, on `main`)
// before its first write of money, it announces the transaction to a run
// that takes the lock and throws RecalcLockBusy when another user's live
// run holds it; leave() right before the commit.
class MoneyWrite {
public:
    MoneyWrite(fb::Database &main, fb::Transaction &tr);
    void leave();

    // Leaves the guard when its scope ends without an exception (the
    // transaction is about to commit); an exception leaves it to the
    // rollback.
    class LeaveOnReturn {
    public:
        explicit LeaveOnReturn(MoneyWrite &guard) : m_guard(guard), m_failures(std::uncaught_exceptions()) {}
        ~LeaveOnReturn();
        LeaveOnReturn(const LeaveOnReturn &) = delete;
        LeaveOnReturn &operator=(const LeaveOnReturn &) = delete;

    private:
        MoneyWrite &m_guard;
        int m_failures;
    };

private:
    fb::Query m_query;
};

// The parameters of a guarded write's own transaction.
QStringList moneyWriteParams();

// Runs `work` in `tr` (started when it is not running yet) with the guard
// entered first and left before the commit, as fb::inTransaction does:
// `work` is given the transaction or nothing, what it returns is returned,
// and a failure rolls everything back and is passed on.
template <class F> auto inGuardedTransaction(fb::Database &main, fb::Transaction &tr, F &&work)
{
    return fb::inTransaction(tr, [&]() -> decltype(auto) {
        MoneyWrite guard(main, tr);
        const MoneyWrite::LeaveOnReturn leave(guard);
        if constexpr (std::is_invocable_v<F &, fb::Transaction &>)
            return work(tr);
        else
            return work();
    });
}

// The same in a transaction of its own on `main` (moneyWriteParams()).
template <class F> auto inGuardedTransaction(fb::Database &main, F &&work)
{
    fb::Transaction tr(&main, moneyWriteParams());
    return inGuardedTransaction(main, tr, std::forward<F>(work));
}

// A look at the lock before a command begins: throws RecalcLockBusy naming
// the holder when another user's live run holds it.
void refuseBesideRun(fb::Database &main);

// After a write of an account's money is committed: its amounts due rebuilt
// on `charges` for `period`. When a run took the lock in the meantime the
// rebuild stands aside; the account is then left marked for its rebuild
// (T_REBUILD_WAIT: the run's own rebuild of the marked accounts, or the
// first reader's, takes it) and the run's words are returned. "" when it was
// rebuilt. Other failures are passed on.
QString rebuildAfterWrite(fb::Database &main, fb::Database &charges, const LedgerPeriod &period, int account);

// The account marked to wait for its rebuild, in a transaction of its own.
void markForRebuild(fb::Database &main, int account);

// The refusal told: a warning with its words (caption "Внимание").
void tellRefusal(const RecalcLockBusy &busy, QWidget *parent = nullptr);

} // namespace billing

#pragma once
// The one order of work of every save of an account's money (payments,
// opening balances, recalculations, subsidy and benefit entries):
//  1. the account's amounts due rebuilt, so that the spread goes over what
//     the account owes now (left as they are when nothing they are built
//     from has changed since their last rebuild:
//     RebuildAmountsDue::isCurrent);
//  2. the write, in one transaction with a mark of the account in
//     T_REBUILD_WAIT; once it has committed the entry is saved, and its
//     holder takes the written key there and then, whatever follows;
//  3. the account rebuilt again, so that its amounts due count the new lines.
//
// A rebuild that meets another user's transaction on the account's rows
// (another save, a full recalculation moving its ledger in) is run again a
// few times. Before the write, a rebuild that still cannot run refuses the
// save, naming the other user's full recalculation when one runs. After the
// write the entry stays saved whatever the rebuild meets: its mark stays for
// the next rebuild of the waiting accounts and the user is told that the
// amounts due wait, never that the save failed.
//
// While another user's full recalculation holds its lock, a save writes no
// ledger at all: a rebuild beside it would meet the rows the run has taken
// (its emptied closing balances, its period's ledger being replaced) and make
// the run, or itself, begin again. Step 1 spreads over the amounts due as
// they stand (the committed ledger is whole: the one before the run until
// its commits, the run's own after them), step 2 writes the entry with its
// mark as always, and step 3 is left to the run, which rebuilds the marked
// accounts once its ledger is in (or to the first reader after it). An
// account whose ledger already waits for such a rebuild cannot be spread
// over: that save is refused with the run's words. The mark also stays after
// a rebuild that went through when a run took the lock meanwhile: the run may
// still move in the ledger it read before the write.
#include "billing/rebuildamountsdue.h"
#include "billing/recalclock.h"
#include "platform/fbdb.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace payments {

// "Эта запись удалена другим пользователем. Изменения не записаны."
extern const QString kDeletedByAnotherUser;
// What a write did to an entry (or, imported, to many): the notice of its
// delayed rebuild says so.
enum class EntryWrite { Saved, Deleted, Imported };
// The notice of an entry saved (or deleted) whose account's rebuild waits,
// with the reason; `account` ("л/с 1001", billing::accountName) names the one
// account left marked for the next rebuild, empty where many wait.
QString rebuildDelayedNotice(const QString &reason, EntryWrite done = EntryWrite::Saved, const QString &account = {});
// How the windows tell a notice (msg::, caption "Внимание") and a refusal
// (caption "Ошибка").
std::function<void(const QString &)> windowNotice(QWidget *parent);
// Why a rebuild after a commit could not be done, as its notice says it:
// another user's hold on the account's rows, or the failure in words
// (billing::runFailureText: the server's own text goes to the error log;
// `main`, may be null, only to name what does not fit).
QString rebuildFailureReason(const std::exception &e, fb::Database *main = nullptr);
std::function<void(const QString &)> windowRefusal(QWidget *parent);

// Another user's full recalculation, when one holds the recalculation lock
// (one of this attachment's own is not another user's).
std::optional<billing::RecalcLockHolder> otherUsersRun(fb::Database &main);
// The notice of an entry saved (or deleted) beside another user's run: its
// account's amounts due are rebuilt after that run, which it names.
QString rebuildAfterRunNotice(const billing::RecalcLockHolder &run, EntryWrite done = EntryWrite::Saved);
// The refusal of a save beside another user's run over an account whose
// amounts due still wait for the rebuild of an earlier change.
QString waitingBesideRunRefusal(const billing::RecalcLockHolder &run);

class AccountRebuild {
public:
    // `midway` (may be null) is called with "rebuilt" after step 1, and with
    // "committed" and "rebuild" (the account) in step 3; what it throws fails
    // the step as a failure of the server would.
    AccountRebuild(fb::Database &main, billing::RebuildAmountsDue &rebuild,
                   const std::function<void(const QString &, int)> *midway);

    // Step 1. False when the account's rows stay held by another user, or
    // when another user's run holds the recalculation lock and the account's
    // amounts due still wait for an earlier change: `refuse` has been told
    // why, and nothing is to be written. Other failures are thrown (nothing
    // written either). `settled` are keys of marks whose account's rebuild
    // is done though the marks are still to be removed.
    bool before(int account, const std::function<void(const QString &)> &refuse, const QList<int> &settled = {});

    // Steps 2 and 3. `write` runs the write's transaction to its commit and
    // returns the key of the account's mark written in it; what it throws is
    // a failed save (nothing written) and is passed on. Right after the
    // commit `taken` gives the written key to its holder. Then the rebuild:
    // done, and no other user's full recalculation running, the mark goes to
    // `rebuilt` (removed at once without it); else the mark stays and
    // `notice` is told when the rebuild failed (a delete passes `done`
    // Deleted, so that the notice says the entry is gone). While another
    // user's run holds the lock there is no rebuild: the mark stays for the
    // run and `notice` is told that the amounts due follow it. An `account`
    // below 1 has nothing to rebuild.
    void commitThenRebuild(int account, const std::function<int()> &write, const std::function<void()> &taken,
                           const std::function<void(const QString &)> &notice,
                           const std::function<void(int mark)> &rebuilt = {}, EntryWrite done = EntryWrite::Saved);

    // Attempts of a rebuild that meets another user's transaction, the
    // pauses between them growing by kPauseMs (some three quarters of a
    // second in all).
    static constexpr int kAttempts = 6;
    static constexpr int kPauseMs = 50;

    // The account's marks of changes its amounts due do not count yet (but
    // `settled`), seen from `main` beside another user's run: a mark that
    // another transaction is removing (the run's own, as it commits; a
    // rebuild's, once done) does not count. A mark the run has just written
    // and not yet begun to remove is looked at again a few times, with the
    // pauses of a held rebuild, before it counts.
    static QList<int> standingMarks(fb::Database &main, int account, const QList<int> &settled = {});

private:
    // The rebuild with its retries; the reason it could not be done, empty
    // when done.
    QString tryRebuild(int account, bool *busy);
    void step(const QString &name, int index);

    fb::Database &m_main;
    billing::RebuildAmountsDue &m_rebuild;
    const std::function<void(const QString &, int)> *m_midway;
};

} // namespace payments

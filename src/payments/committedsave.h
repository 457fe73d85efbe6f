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
// While another user's full recalculation runs, the mark stays also after a
// rebuild that went through: the run may still move in the ledger it read
// before the write, and it rebuilds the marked accounts once its ledger is in.
#include "billing/rebuildamountsdue.h"
#include "platform/fbdb.h"

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace payments {

// "Эта запись удалена другим пользователем. Изменения не записаны."
extern const QString kDeletedByAnotherUser;
// What a write did to an entry (or, imported, to many): the notice of its
// delayed rebuild says so.
enum class EntryWrite { Saved, Deleted, Imported };
// The notice of an entry saved (or deleted) whose account's rebuild waits,
// with the reason.
QString rebuildDelayedNotice(const QString &reason, EntryWrite done = EntryWrite::Saved);
// How the windows tell a notice (msg::, caption "Внимание") and a refusal
// (caption "Ошибка").
std::function<void(const QString &)> windowNotice(QWidget *parent);
// Why a rebuild after a commit could not be done, as its notice says it:
// another user's hold on the account's rows, or the failure's own text.
QString rebuildFailureReason(const std::exception &e);
std::function<void(const QString &)> windowRefusal(QWidget *parent);

class AccountRebuild {
public:
    // `midway` (may be null) is called with "rebuilt" after step 1, and with
    // "committed" and "rebuild" (the account) in step 3; what it throws fails
    // the step as a failure of the server would.
    AccountRebuild(fb::Database &main, billing::RebuildAmountsDue &rebuild,
                   const std::function<void(const QString &, int)> *midway);

    // Step 1. False when the account's rows stay held by another user:
    // `refuse` has been told why, and nothing is to be written. Other
    // failures are thrown (nothing written either).
    bool before(int account, const std::function<void(const QString &)> &refuse);

    // Steps 2 and 3. `write` runs the write's transaction to its commit and
    // returns the key of the account's mark written in it; what it throws is
    // a failed save (nothing written) and is passed on. Right after the
    // commit `taken` gives the written key to its holder. Then the rebuild:
    // done, and no other user's full recalculation running, the mark goes to
    // `rebuilt` (removed at once without it); else the mark stays and
    // `notice` is told when the rebuild failed (a delete passes `done`
    // Deleted, so that the notice says the entry is gone). An `account` below
    // 1 has nothing to rebuild.
    void commitThenRebuild(int account, const std::function<int()> &write, const std::function<void()> &taken,
                           const std::function<void(const QString &)> &notice,
                           const std::function<void(int mark)> &rebuilt = {}, EntryWrite done = EntryWrite::Saved);

    // Attempts of a rebuild that meets another user's transaction, the
    // pauses between them growing by kPauseMs (some three quarters of a
    // second in all).
    static constexpr int kAttempts = 6;
    static constexpr int kPauseMs = 50;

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

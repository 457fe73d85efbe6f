#pragma once
// The accounts whose amounts due wait for their rebuild (T_REBUILD_WAIT): a
// save or delete of an account's money committed, and its rebuild met
// another user holding the account, so the ledger (T_KOPLATE,
// T_KOPLATEOPLAT, T_SALDO_OUT) still holds what was there before it. Every
// reader of the ledger that shows or prints it (the report kinds, the
// statements, the account editor's documents and its amounts due) first
// rebuilds them here; an account still held is named and nothing is read,
// so a deleted payment is never counted and a saved one never missed.
#include "billing/rebuildamountsdue.h"
#include "billing/recalclock.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace fb { class Database; class Value; }

namespace billing {

// What rebuilding the waiting accounts left.
struct WaitingRebuilds {
    QList<int> held;          // accounts another user held through every attempt (LS_NPP)
    bool otherUsersRun = false; // another user's recalculation runs: nothing was rebuilt beside it
    QString runRefusal;       // its words, when it runs
    // Nothing waits any more: the ledger may be read.
    bool whole() const { return held.isEmpty() && !otherUsersRun; }
};

// How the waiting accounts are rebuilt beside the user.
struct WaitingRebuildOptions {
    // Called with the accounts rebuilt so far and how many wait, after each
    // commit of the rebuild (from the thread that rebuilds).
    std::function<void(int done, int total)> progress;
    // While another user's recalculation holds its lock and accounts wait:
    // called with the holder each time the lock is looked at (every
    // kRunPollMs); true waits on, false stands aside (otherUsersRun, as when
    // this is unset). Once the run is over the accounts are rebuilt.
    std::function<bool(const RecalcLockHolder &holder)> waitForRun;
    // Accounts per commit of the rebuild in bulk, and the threads that
    // rebuild side by side, each on connections of its own.
    int perCommit = 0; // 0: kWaitingPerCommit
    int threads = 0;   // 0: kWaitingThreads
    // Called before each amount-due line the rebuild writes, inside its
    // transaction (RebuildAmountsDue::beforeLine; tests stop a rebuild
    // midway with it).
    std::function<void(int)> beforeLine;
};

// Rebuilds every waiting account of the period on these databases, in bulk
// (on one thread or more): a commit every so many accounts, each account all or
// nothing, its old rows deleted first; the marks of each part's accounts go
// once it is in. An
// account another user holds is tried again by itself a few times with
// growing pauses, then named (`held`); the others are rebuilt. While another
// user's recalculation holds its lock nothing is rebuilt and every mark
// stays (otherUsersRun), unless `waitForRun` waits for it: the run may stand
// between its two commits, its ledger in and its charges not yet, or the
// other way round, and it rebuilds the marked accounts once both are in. A
// run that begins while the accounts are rebuilt leaves the marks of what
// was rebuilt after it began, and the accounts are rebuilt again once it is
// over. Each transaction of the rebuild announces itself to a run that takes
// the lock and looks at the lock again inside (RecalcLock::enterRebuild): a
// run that took it after the look above makes the rebuild stand aside, and
// a run that takes it while the rebuild goes on waits for it, so no account
// is written beside a run whichever looks first. A run whose program was
// killed holds nothing: its marks are rebuilt from what the main database
// kept. A mark of a deleted account just goes.
// Errors other than another user's hold are passed on.
WaitingRebuilds rebuildWaitingAccounts(fb::Database &main, fb::Database &charges, const LedgerPeriod &period,
                                       const WaitingRebuildOptions &options = {});

// The words of a refusal to read while `held` accounts wait ("Документ не
// сформирован…", naming each account by its number), or while another
// user's run goes on. `refused` and `again` name the command refused and
// what to do ("Документ не сформирован", "Повторите печать").
QString ledgerHeldRefusal(fb::Database &main, const WaitingRebuilds &left,
                          const QString &refused = QStringLiteral("Документ не сформирован"),
                          const QString &again = QStringLiteral("Повторите печать"));

// The guard of every ledger reader on the program's databases: true when
// the ledger may be read (nothing waits, or all was rebuilt, or the set is
// an archive, which is never written); false when an account stays held:
// the user has been told which (msg::, caption "Внимание") and nothing is
// to be read. With a window possible (the program's GUI thread, no other
// wait under way) the rebuild shows its progress in a wait window. While
// another user's recalculation holds its lock the refusal offers "Да" to
// wait: then the window names who runs what and waits for the run to end,
// then rebuilds; "Отмена" there gives the refusal again. Its first answer
// ("OK") refuses at once.
bool ledgerReadyToRead(QWidget *parent = nullptr);

// The marks of these keys (REBUILD_WAIT_NPP) removed, in one transaction
// however many: a run over all accounts leaves one for each account, more
// than one statement's list of values may hold.
void removeRebuildMarks(fb::Database &main, const QList<fb::Value> &marks);

// Attempts per held account and the growth of the pause between them.
inline constexpr int kWaitingAttempts = 6;
inline constexpr int kWaitingPauseMs = 50;
// Accounts per commit of the rebuild in bulk, and its threads: on local
// files with forced writes more threads cost more processor time and won
// nothing (10,000 accounts: one thread 64.6 s, four 77.0 s).
inline constexpr int kWaitingPerCommit = 100;
inline constexpr int kWaitingThreads = 1;
// How often the lock of another user's run is looked at while waiting.
inline constexpr int kRunPollMs = 500;
// Times the waiting accounts are rebuilt again when a run began meanwhile
// and was over by the end.
inline constexpr int kWaitingRounds = 3;

} // namespace billing

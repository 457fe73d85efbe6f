#pragma once
// The rebuild of one account's amounts due: makes the current period's
// snapshot of the account in the charges database (its card, the amounts due
// per due slice and service, the payments, penalties and penalty accrual)
// agree with the main database, and writes the account's closing balances and
// closing penalties back into the main database. All money comes from the
// server's ledger selectables; the rebuild rounds to kopecks, corrects the
// bank percentage and builds the texts the lines carry.
//
// One run is one transaction over both databases: a failure anywhere leaves
// the account's earlier rows in both databases as they were.
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace fb { class Database; }

namespace billing {

struct LedgerPeriod {
    int month0 = 0; // 0 = January
    int year = 0;
    QString name;   // "<month name> <year>"
};

class RebuildAmountsDue {
public:
    // On the program's main and charges databases, for the open period
    // (CurrentPeriodMonth, CurrentPeriodYear, CurrentPeriodName read now, once).
    RebuildAmountsDue();
    RebuildAmountsDue(fb::Database &main, fb::Database &charges, const LedgerPeriod &period);
    ~RebuildAmountsDue();
    RebuildAmountsDue(const RebuildAmountsDue &) = delete;
    RebuildAmountsDue &operator=(const RebuildAmountsDue &) = delete;

    // Rebuilds the account `AccountNpp` (LS_NPP). With `Bulk` the caller has
    // already emptied the whole period (T_LS_DLSA, T_KOPLATE_DLSA,
    // T_KOPLATEOPLAT_D_ALLMONTH, T_PENI_NACH_DLSA in the charges database,
    // T_SALDO_OUT_DALL, T_LG_SALDO_OUT_DALL, T_SUBSID_SALDO_OUT_DALL in the
    // main one), so the per-account deletes of these are skipped. An account
    // that T_LS does not hold is refused with an error and nothing is written.
    // One object may rebuild many accounts; its statements stay prepared.
    void run(int AccountNpp, bool Bulk);
    void operator()(int AccountNpp, bool Bulk) { run(AccountNpp, Bulk); }

    // The bulk rebuild of many accounts of an emptied period, as run(account,
    // true) each, committed every `accountsPerCommit` accounts. Each account
    // stays all or nothing: a failure undoes that account's work, commits the
    // accounts before it and is passed on.
    // Without `periodEmptied` each account's earlier rows are deleted first,
    // as run(account, false) does: the bulk rebuild of some accounts of a
    // period that keeps the others (the accounts an import entered, those of
    // a deleted register). Then the ledger marks of each batch's accounts are
    // cleared in one statement when the batch begins, and a failure marks
    // again the accounts of its batch that it leaves unbuilt.
    void runBulk(const QList<int> &accounts, int accountsPerCommit = 100, bool periodEmptied = true);

    // The same bulk rebuild on `threads` threads: the list is cut into as many
    // contiguous parts, and each part runs as runBulk on a thread of its own,
    // with its own connections to the files of this object's two databases
    // (same names and connection parameters) and its own rebuild object. The
    // period is listed once, on this object's connections, before the threads
    // start. A failure in one part stops the others at their next commit and
    // is passed on once every thread has ended; what was committed stays, as
    // with runBulk. `beforeLine` is called from the worker threads (with each
    // thread's own count), so it must be safe to call from several at once.
    // With one thread (or one account) this is runBulk.
    void runBulkParallel(const QList<int> &accounts, int threads, int accountsPerCommit = 100,
                         bool periodEmptied = true);

    // The whole period's ledger replaced in ONE transaction over both
    // databases: the period's rows of the charges database (T_LS_DLSA,
    // T_KOPLATE_DLSA, T_KOPLATEOPLAT_D_ALLMONTH, T_PENI_NACH_DLSA) and the
    // closing balances of the main one (T_SALDO_OUT_DALL, T_LG_SALDO_OUT_DALL,
    // T_SUBSID_SALDO_OUT_DALL) are deleted
    // and every account of the list rebuilt as run(account, true), then one
    // commit. A failure or a lost connection anywhere leaves the old ledger
    // whole. `afterAccount` gets the count of accounts done.
    void replacePeriod(const QList<int> &accounts, const std::function<void(int)> &afterAccount = {});

    // Whether the account's amounts due of the period are still as its last
    // run(account, false) left them: nothing it reads has changed since (no
    // mark of a change, committed or not yet seen by that run, is left),
    // nothing else has written the account's ledger of the period since, and
    // no recalculation holds its lock (its transfer may be moving in a ledger
    // read earlier).
    bool isCurrent(int AccountNpp);

    const LedgerPeriod &period() const;
    // Amount-due lines written by this object so far (committed or not).
    qint64 linesWritten() const;

    // Called before each amount-due line is written with the number of lines
    // written so far in this run; what it throws ends the run like a failure
    // of the server (the tests inject failures with it).
    std::function<void(int)> beforeLine;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace billing

#pragma once
// The recalculation of every account of the open period, three ways:
//  - RecalcAllAccountsFull: the server calculates all accounts at once, the
//    program distributes charges to shares, one server call writes the whole
//    ledger into the buffer tables, and the buffers go to the charges
//    database in bulk;
//  - the per-account pipeline pernach_begin / pernachnewnew / pernach_end:
//    one server call (RASHET_LS_ONE_CONSOLIDATION) per account writes its
//    ledger into the buffers; it also serves one account;
//  - RecalcAllAccountsOld: the calculation and the rebuild of the amounts due
//    account by account.
// Each run holds the recalculation lock (RecalcLock) on the main database
// from its start to its end (the pipeline from pernach_begin to pernach_end):
// a run while another user's holds it is refused with RecalcLockBusy before
// anything is touched.
// Every step writes its heading and times through `log`. A failure is thrown
// (fb::Error with the server's message) after the charges database's
// indexes have been switched on again.
//
// A run over all accounts writes the main database in one transaction of its
// own (the run's transaction), from its first delete of the month's charges
// and balances to its last buffer row, and commits it only once the charges
// database has the new ledger: the emptied tables are never seen by another
// user, and a run that fails leaves the month as it was (unchanged() says so).
// The steps before it (the house meters, the recount of residents, the
// period row) write only what the same data give again. A step that meets
// another user's transaction on its rows (a cashier's save rebuilding an
// account) waits for it up to lockWaitSeconds and is tried again, up to
// lockAttempts times; then the run gives up, undone, naming the account held
// where it can tell.
#include "billing/rebuildamountsdue.h"
#include "billing/recalclock.h"
#include "platform/fbdb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fb { class Database; }

namespace billing {

// The client steps the recalculation borrows from other parts of the
// program, set by them at start: the recount of an account's residents
// (SelectGilecDoli_OK) and the distribution of its charges to shares
// (zapisraspdola). Unset, the step is left out.
//
// A run over all accounts takes the `...OfAll` step when it is set: the same
// writes as the per-account step account by account, the accounts (keys
// ascending) taken in batches of one server call or a few each, `done`
// called with the accounts done so far. Unset, the run calls the
// per-account step for each account.
//
// The distribution to shares works on the charges the run has just written
// and not yet committed: inside a run over all accounts it takes
// `distributeSharesInRun` (the accounts in the run's transaction) when set;
// the hooks without the transaction are then left out of it.
struct RecalcHooks {
    using EachAccount = std::function<void(fb::Database &, int)>;
    using AllAccounts = std::function<void(fb::Database &, const QList<int> &, const std::function<void(int done)> &)>;
    using AllAccountsIn =
        std::function<void(fb::Database &, fb::Transaction &, const QList<int> &, const std::function<void(int done)> &)>;
    EachAccount recountResidents;
    EachAccount distributeShares;
    AllAccounts recountResidentsOfAll;
    AllAccounts distributeSharesOfAll;
    AllAccountsIn distributeSharesInRun;
};
RecalcHooks &recalcHooks();

// What a new FullRecalc takes for its lockWaitSeconds, lockAttempts and
// onLockWait (tests shorten the waits of the commands' own runs and act when
// a run meets their transaction).
struct RecalcWaiting {
    int lockWaitSeconds = 5;
    int lockAttempts = 12;
    std::function<void(const QString &step, int attempt)> onLockWait;
};
RecalcWaiting &recalcWaiting();

// The period of a running per-account recalculation, read by pernach_begin.
struct RecalcPeriod {
    QString RecalcPeriodName;
    int RecalcPeriodYear = 0;
    int RecalcPeriodMonth = 0; // 0 for January
};
RecalcPeriod &recalcPeriod();

// The buffer tables in the order of the transfer.
const QStringList &bufferTables();

class FullRecalc {
public:
    // On the program's databases and open period (CurrentPeriod*).
    FullRecalc();
    FullRecalc(fb::Database &main, fb::Database &charges, const LedgerPeriod &period);
    ~FullRecalc();

    // Switch the charges database's indexes off around the bulk load.
    bool IndexSwitching = false;
    // Whether the pipeline over all accounts switches them off around its
    // transfer. Off: switching an index on reads its whole table, every
    // month of it, and collects there and then the rows the transfer
    // replaced, which costs the run more than keeping the indexes on costs
    // the inserts.
    bool PipelineIndexSwitching = false;
    // Whether RecalcAllAccountsFull switches them off when IndexSwitching
    // asks for it. Off, as for the pipeline (into an empty period the run
    // took as long either way), and because a procedure the engine compiled
    // while an index was on fails ("index unexpectedly deleted") once that
    // index is switched off while the database stays attached: on a server
    // the menu's run after the month change's would.
    bool FullIndexSwitching = false;

    // A line of the log ("" for an empty line).
    std::function<void(const QString &)> log;
    // The text of the wait window (the current step).
    std::function<void(const QString &)> stepText;
    // Progress over the accounts of a per-account step: done of total.
    std::function<void(int, int)> progress;
    // Called before each row the transfer writes (as the row is read from
    // its buffer where the rows go over beside the ledger; where the server
    // copies the rows itself, once before each buffer with row 0), always on
    // the run's own thread; what it throws
    // ends the run as a failure of the server would (tests inject failures
    // with it).
    std::function<void(const QString &table, int row)> beforeTransferRow;
    // Called after each of the charges database's transactions of the
    // transfer committed (one, or one per writing connection where the
    // ledger's rows go in on several: see streamLedger), before the next
    // commits and before the run's transaction on the main database
    // commits; what it throws ends the run as a failure of that commit would
    // (tests inject failures with it).
    std::function<void()> afterChargesCommit;

    // The engine of "Пересчитать начисления всех л.с".
    void RecalcAllAccountsFull();
    // Fills the main database's buffers with every account's ledger
    // (ZAPISARHIVENACH_ALL); the transfer then replaces the period's ledger.
    void zapisarhivenach_new();
    // Moves the five buffers of the main database into the charges
    // database's ledger, row by row straight from each buffer (on one
    // server, by the server itself), in one transaction of the charges
    // database (whose own buffers, emptied
    // before, are moved in as well); in a run over all accounts the same
    // transaction deletes the period's old ledger first, so the old rows
    // stay until the new ones commit. True when it went through.
    bool TransferBuffersToNach();

    // The per-account pipeline; `allAccounts` false serves one account.
    void pernach_begin(bool allAccounts);
    void pernachnewnew(int accountNpp, bool allAccounts);
    // pernachnewnew for the accounts of `list`, as accounts() gives them (keys
    // ascending, every account of T_LS between two of them in the list).
    // Over all accounts it takes a run of kAccountsPerCall accounts to one
    // server call (RASHET_LS_RANGE_CONSOLIDATION), each run committed before
    // the next, with the same results as one call per account; `progress`
    // follows the accounts done.
    void pernachnewnew(const QList<int> &list, bool allAccounts);
    static constexpr int kAccountsPerCall = 100;
    // The connections to the charges database that insert a run's ledger
    // rows at once on a server (see streamLedger): each row's insert there
    // is a round to the server and most of its cost is the server's, which
    // several attachments spread over its processors.
    static constexpr int kServerLedgerWriters = 4;
    void pernach_end(bool allAccounts);
    // The three phases for one account (the account editor's "Рассчитать
    // Новый"): the other accounts' rows stay as they are. The account's rows
    // change all together or not at all, as a run over all accounts does:
    // the main database's writes go into the run's transaction (begun by
    // pernach_begin in either mode), the account's ledger in the charges
    // database is deleted by the transfer in its own transaction with the new
    // rows, which commits right before the run's. The account is marked in
    // T_REBUILD_WAIT before that commit and the mark taken off after the
    // run's: should the run's commit not follow (a lost connection, a kill),
    // every reader of the ledger rebuilds the account from the charges and
    // balances as they stayed.
    void recalcOneAccount(int accountNpp);

    // The engine of "Пересчитать начисления всех л.с Старый вариант".
    void RecalcAllAccountsOld();

    // The caption of the command the lock records ("" for the engine's own).
    QString command;

    // How long one statement of the run waits for another user's
    // transaction on its rows, and how many times a step that met one is
    // tried before the run gives up.
    int lockWaitSeconds = 5;
    int lockAttempts = 12;
    // Called when a step met another user's transaction and is to be tried
    // again (attempt 1 is the first that failed); what it throws ends the run.
    std::function<void(const QString &step, int attempt)> onLockWait;
    // True when the last run over all accounts failed before its
    // transaction committed: the month's charges, balances and ledger are as
    // they were before it.
    bool unchanged() const { return m_unchanged; }
    // The words of a run that failed between its two commits, one database
    // holding its work and the other not ("" for any other ending): the
    // accounts concerned stay marked in T_REBUILD_WAIT, committed with or
    // before the first commit, and the first reader of the ledger once the
    // run is over rebuilds them from what the main database holds.
    QString halfDone() const { return m_halfDone; }

    // The accounts of T_LS by key.
    QList<int> accounts();
    // Rows the last transfer copied per buffer table.
    QList<qint64> transferred() const { return m_transferred; }

private:
    template <class F> void step(const QString &heading, F &&work);
    void write(const QString &line);
    void call(fb::Database &db, const QString &proc, const QList<QPair<QString, fb::Value>> &params = {});
    void exec(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {});
    void countTables(fb::Database &db, const QStringList &tables);
    QStringList userTables(fb::Database &db);
    void houseMeters();
    void listPeriod();
    void emptyBuffers(fb::Database &db);
    void recountAll(const QList<int> &list);
    void requireAccount(int accountNpp);
    // After the transfer of a run over all accounts: the accounts waiting
    // for their rebuild (T_REBUILD_WAIT) rebuilt and their marks removed;
    // what waits once the run is over is rebuilt then
    // (rebuildWaitingAfterRun).
    void rebuildWaiting();
    // The accounts that still wait when the run gives its lock up (saved
    // beside it after its own rebuild of them) rebuilt then, as a reader
    // would (RecalcLock::afterRelease).
    void rebuildWaitingAfterRun();
    // TransferBuffersToNach where both databases are on one server: the
    // server copies the rows from the main database's attachment into the
    // charges database itself. False, with nothing written, when the server
    // will not open the charges database from inside.
    bool transferInsideServer();

    std::unique_ptr<RecalcLock> lock(const QString &what);

    // The run's transaction (see above): begun, committed, given up.
    struct UndoOnFailure;
    void beginRun();
    void commitRun();
    void abandonRun() noexcept;
    // `work` inside the run's transaction under a savepoint: undone and tried
    // again when it meets another user's transaction; past lockAttempts the
    // run gives up with the reason in plain words.
    template <class F> void inRun(const QString &what, F &&work);
    // Between the attempts of a step that met another user's transaction:
    // the log and the wait window name whose save it waits for.
    void waitForHolder(const QString &what, int attempt);
    // A step whose work is done inside the run's transaction.
    void stepInRun(const QString &heading, const std::function<void()> &work);
    // The reason a step gave up after `held`, in plain words: the account
    // whose rows another user holds, where a look at them tells it.
    QString heldReason(const QString &what);
    // The marks of a run in T_REBUILD_WAIT: a block of keys of its own,
    // first to last (none when last < first).
    struct RunMarks {
        qint64 first = 0, last = -1;
        bool empty() const { return last < first; }
    };
    // The run's transaction commits with the charges database's `wts`
    // (committed first, one after the other: the new ledger is in before the
    // charges are). The accounts whose ledger the transfer replaces are
    // marked for their rebuild first, committed at once; the marks go in the
    // run's own transaction, so that they stay exactly when its commit does
    // not follow. Each of `wts` holds whole accounts (their old rows deleted
    // with the new ones in), so a failure or a kill between two of their
    // commits leaves some accounts' ledger new and the others' old, every
    // one whole and marked: the first reader rebuilds them all from the
    // charges the main database kept.
    void commitWith(const std::vector<fb::Transaction *> &wts);
    // The charges database's ledger of the accounts of m_replaceAccounts
    // deleted in `wt` (the transfer's transaction).
    void deleteAccountsLedger(fb::Transaction &wt);
    // Marks in T_REBUILD_WAIT for every account of T_LS (`all`) or the
    // accounts of m_replaceAccounts, in `tr` or, without it, committed at
    // once; and their removal in the run's transaction.
    RunMarks markForRebuild(bool all, fb::Transaction *tr = nullptr);
    void unmarkInRun(const RunMarks &marks);
    // The words of halfDone() for a failure after the first commit: the
    // charges database's (`ledgerFirst`) or the main one's.
    void failedAfterFirstCommit(bool ledgerFirst);
    // The distribution to shares of a run over all accounts.
    void distributeAll(const QList<int> &list);
    // Whether the run over all accounts writes the charges database's
    // ledger while the main database's side goes on (streamLedger): its
    // indexes left on, the whole period replaced.
    bool streamsLedger(bool switching) const;
    // The ledger's step and the transfer's rows in one: the main database
    // writes each run of kAccountsPerCall accounts into its buffers and
    // reads the rows back, and writing threads insert them into the charges
    // database's ledger while the next run of accounts is written: one in
    // our own process, on the program's charges connection; on a server
    // kServerLedgerWriters, the program's connection and others opened as
    // it was, each run of accounts going to whichever is free. Each
    // writer's transaction (m_streamTrs) deletes a run's old rows of the
    // period (the accounts lo..hi the run was read with, the first run from
    // the lowest key and the last to the highest, so that accounts gone
    // from the main database lose theirs too) before its new ones; one
    // writer alone deletes the whole period's first. Met
    // another user's rows on any side, all are undone and begun again.
    void streamLedger();
    // The transfer's step after streamLedger: the charges database's own
    // buffers moved in with the program's connection's rows, then every
    // writer's transaction and the run's committed (commitWith), and the
    // writers' connections closed.
    bool finishStream();
    // How many connections streamLedger inserts the ledger's rows with:
    // one in our own process, kServerLedgerWriters on a server.
    int ledgerWriters() const;
    // The writers' connections beside the program's own opened, and closed
    // with their transactions rolled back (those committed are left).
    void openLedgerWriters();
    void closeLedgerWriters() noexcept;

    fb::Database &m_main;
    fb::Database &m_charges;
    LedgerPeriod m_period;
    QList<qint64> m_transferred;
    // The period (month from 0, year) whose ledger the transfer replaces.
    std::optional<QPair<int, int>> m_replacePeriod;
    // The accounts whose ledger of the open period the transfer replaces
    // (the one-account mode of the pipeline); none when a run begins.
    QList<int> m_replaceAccounts;
    std::unique_ptr<RecalcLock> m_pipelineLock; // from pernach_begin to pernach_end
    std::unique_ptr<fb::Transaction> m_run;     // the run's transaction on the main database
    // The connections to the charges database streamLedger writes with
    // beside the program's own (on a server), and the writers'
    // transactions, the program's connection's first, committed by
    // finishStream. The transactions go before their connections.
    std::vector<std::shared_ptr<fb::Database>> m_besideCharges;
    std::vector<std::unique_ptr<fb::Transaction>> m_streamTrs;
    bool m_unchanged = false;
    QString m_halfDone;
    std::unique_ptr<fb::Transaction> m_consolidationTr;
    std::unique_ptr<fb::Query> m_consolidation; // the per-account call, kept prepared
    std::unique_ptr<fb::Query> m_rangeConsolidation; // the call over a run of accounts, kept prepared
};

// Hours, minutes and seconds of an elapsed time: "H:MM:SS".
QString recalcElapsedText(qint64 ms);

} // namespace billing

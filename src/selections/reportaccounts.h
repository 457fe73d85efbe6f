#pragma once
// The report account list: before a report or a mass action runs, the
// accounts a saved selection chooses are written as the current user's rows
// of T_OTBORLS_REPORT, in the main and in the charges database, and the
// report's SQL joins that list on the account key and the user's key
// (selectionJoin / selectionExists of selectionsql.h).
//
// A selection yields one set of accounts: its account-side conditions are
// found in the main database, its amounts-due conditions in the charges
// database, and the two sets are intersected under "И" and united under
// "ИЛИ"; a selection without conditions (or a key without a selection, such
// as -1) is every account of T_LS. The cross selection (key -1000) lets the
// user tick several selections in "Список выборок" and intersects their sets
// under "И", unites them under "ИЛИ".
//
// A list is written whole or not at all: the user's old rows are replaced in
// one transaction over both databases, so readers see the old list until the
// new one is complete and a failure anywhere keeps the old one. Only the
// given user's rows are touched.
//
// Use from a report dialog's OK (see runSelectionStep):
//     if (!selections::runSelectionStep(OTBOR_ID->value())) { Accepted = false; close(); return; }
//     ... the report reads its accounts through selections::selectionJoin("LS_NPP", app().CurrentUserId)
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace fb { class Database; }
class QWidget;

namespace selections {

constexpr int kCrossSelection = -1000;

// The user's choice in the cross-selection chooser.
struct CrossChoice {
    QList<int> selections; // OTBOR_NPP of the ticked selections, in list order
    bool intersect = false; // "И" chosen (else "ИЛИ")
};

// Which lists a fill writes.
enum class ListTargets { Both, MainOnly };

struct FillResult {
    bool done = false;  // false: the cross chooser was cancelled, nothing written
    int accounts = 0;   // rows of the user's new (or kept) list
    bool kept = false;  // the lists already held it: nothing was written
};

class ReportAccountList {
public:
    ReportAccountList(fb::Database &main, fb::Database &charges);

    // Rebuilds the lists of `userId` from selection `key` (kCrossSelection
    // asks `askCross`). The amounts-due conditions are read from the charges
    // database also when only the main list is written.
    FillResult fill(int key, int userId, ListTargets targets = ListTargets::Both);
    // The two halves of fill: which selections (the cross chooser asked
    // here; nothing when it was cancelled), then the write of their lists.
    std::optional<CrossChoice> choose(int key);
    FillResult write(const CrossChoice &chosen, int key, int userId, ListTargets targets = ListTargets::Both);
    // Makes the charges database's list of `userId` a copy of the main one.
    int copyToCharges(int userId);
    // Empties the lists of `userId` in both databases (one transaction).
    void clear(int userId);

    // The cross chooser; the default shows "Список выборок" (the shared
    // check-list window) with every selection by name. Nothing: cancelled.
    std::function<std::optional<CrossChoice>(fb::Database &main)> askCross;
    // Tests: called with the name of each step before it runs
    // ("amounts due", "clear", "main list", "charges list", "commit"), on
    // the calling thread; a list of every account starts its charges list
    // (on a thread of its own) before its main list.
    std::function<void(const QString &step)> midway;
    // Told the accounts of the new list as soon as a write knows them,
    // before its commit: nothing for every account of T_LS (known before
    // any row is written), else the keys the main list was written with.
    std::function<void(const std::optional<QList<int>> &accounts)> listed;
    // A selection of every account (no conditions, or a key without a
    // selection) keeps lists that already hold every account of T_LS once,
    // written for the same key, in each list the fill writes: rewriting
    // them would change nothing. Any other selection is always refilled,
    // since the accounts its conditions choose may have changed.
    bool keepSameList = false;
    // Called on the thread that writes the charges list, right before it
    // does: a write that runs beside other work can wait there for that
    // work's reads of the charges database.
    std::function<void()> beforeChargesList;
    // Characters per call when keys are carried between the databases (the
    // text parameter holds at most 8191 characters of the connection's set).
    int batchChars = 8000;

private:
    fb::Database &m_main;
    fb::Database &m_charges;
};

// Whether the selections chosen read the amounts due (a condition on
// T_KOPLATE, found in the charges database).
bool readsAmountsDue(fb::Database &main, const CrossChoice &chosen);

// The guard of the ledger (billing::ledgerReadyToRead, installed by the
// program; nothing is guarded while it is unset): true when the amounts due
// may be read, the accounts waiting for their rebuild rebuilt; false when
// one stays held, the user told which. The window-side entries below call
// it once, before anything is written, when the selections chosen read the
// amounts due; a refusal leaves both lists as they were, as a cancelled
// cross chooser does. Other commands that read the ledger through this
// folder's windows call it too.
std::function<bool(QWidget *parent)> &ledgerGuard();
// The guard called when it is set (true when unset).
bool ledgerReady(QWidget *parent = nullptr);

// The chooser of the program: AOtchetSpisokChek() captioned "Список выборок".
std::optional<CrossChoice> askCrossSelection(fb::Database &main);

// The cross choice of the latest fill that used one (the ticked selections
// and "И"/"ИЛИ"), for reports that narrow more than the accounts by the
// same selections (their residents); nothing before the first.
std::optional<CrossChoice> lastCrossChoice();

// On the program's databases (the window-side entries: each calls the
// ledger guard first when the selection reads the amounts due; refused, it
// returns as cancelled). FillReportAccounts writes both lists in one
// transaction; FillReportAccountsNach, called right after it with the same
// key and user, finds the charges list already written and does nothing
// (otherwise it copies the main list over). False: the cross chooser was
// cancelled and both lists stay as they were. A selection of every account
// leaves lists that already hold exactly that (keepSameList).
bool FillReportAccounts(int key, int userId);
bool FillReportAccountsNach(int key, int userId);
// The main list only (the mass change).
FillResult FillReportAccountsMain(int key, int userId);
// Empties both lists of the user.
void ClearReportAccounts(int userId);

// The selection step of a report dialog's OK: selection 0 empties the current
// user's lists, any other key fills both. False when the user cancelled the
// cross chooser, or the ledger's guard refused: the dialog then sets its
// Accepted back and the report does not run.
bool runSelectionStep(int otborId);

// The accounts a selection step put into the lists.
struct ListedAccounts {
    bool every = false; // every account of T_LS
    QSet<int> keys;     // else these (none for key 0: the lists were emptied)
    bool contains(int account) const { return every || keys.contains(account); }
};

// The selection step written beside the caller's own work: a report that can
// take its accounts from memory builds while the lists are written, on
// connections of their own (one per database, opened on threads when the
// writer is made, while the dialog is shown) on a thread of their own, in one
// transaction over both databases as runSelectionStep writes them. The
// caller takes the accounts (accounts(), as soon as the write knows them),
// and waits for the commit (finish()) before it ends and before anything
// that reads the lists runs; a failure is thrown from there and leaves the
// old lists whole.
//
//     auto lists = std::make_shared<selections::ListWriter>();
//     dialog->listWriter = lists;          // its OK calls lists->start(key)
//     ... the build reads lists->accounts() ...
//     lists->finish();                      // throws what failed
class ListWriter {
public:
    ListWriter();
    ~ListWriter(); // waits for a write still running
    ListWriter(const ListWriter &) = delete;
    ListWriter &operator=(const ListWriter &) = delete;

    // The selection step of `otborId` for the current user: the cross
    // chooser is asked here; key 0 empties the lists here and now; any other
    // key starts the write. False when the chooser was cancelled, or the
    // ledger's guard refused (the user told why).
    bool start(int otborId);
    bool started() const { return m_started; }
    // The accounts of the new lists (waits until the write knows them).
    // Throws what failed before then.
    ListedAccounts accounts();
    // Waits for the commit. Throws what failed; the old lists then stay.
    FillResult finish();

    // Tests: as ReportAccountList::midway, on the write's thread.
    std::function<void(const QString &step)> midway;

    // The caller reads the charges database on a connection of its own
    // while the lists are written: on one embedded engine a read and a
    // write of the same database side by side each take about twice their
    // time alone. Once held (before start), the charges list is written
    // when the caller's read is over (chargesReadsDone), or at finish() or
    // the writer's end; the main list does not wait.
    void holdForReads();
    void chargesReadsDone();

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool m_started = false;
};

} // namespace selections

#pragma once
// The recount of an account's head counts from its residents: the counts
// outside shares on the account, each share's own counts, and the account's
// share sums and totals. The menu command "Пересчитать кол-во жильцов в л.с."
// recounts every account under the progress window.
#include <QList>

#include <functional>

namespace fb {
class Database;
class Transaction;
} // namespace fb

namespace accounts {

// The residents outside shares (shareNpp -1 or 0) or of one share, by
// residence type, written to the account's or the share's three counts.
void CountResidents(fb::Database &main, fb::Transaction &tr, int accountNpp, int shareNpp);
// CountResidents for every share of the account.
void CountShareResidents(fb::Database &main, fb::Transaction &tr, int accountNpp);
// The sums over the account's shares (LS_*_DOLI) and the totals with the
// account's own counts (LS_*_ALL), through T_LS_U_KOKGIL.
void SumResidentCounts(fb::Database &main, fb::Transaction &tr, int accountNpp);

// The three steps for one account in one transaction: the account's counts
// never stand half recounted.
void SelectGilecDoli_OK(fb::Database &main, int accountNpp);
void SelectGilecDoli_OK(fb::Database &main, fb::Transaction &tr, int accountNpp);

// SelectGilecDoli_OK for every account of `accounts` (keys ascending, as T_LS
// gives them), with the same values as account by account: per batch of
// `perBatch` accounts one read of their residents by account, share and
// type, one of their shares and one of their cards, and a write only of the
// counts that differ from what is stored (a count already right is left as
// it stands). Each batch is one transaction; `done` follows the accounts
// done.
void recountResidents(fb::Database &main, const QList<int> &accounts, const std::function<void(int done)> &done = {},
                      int perBatch = 1000);

// Every account of T_LS in key order; `progress(0, total)` before the first,
// `progress(done, total)` after each. The head counts the charges are
// computed from change for every account: the recount holds the
// recalculation lock for its whole work (billing::MoneyRun), RecalcLockBusy
// beside another user's run, nothing recounted.
// Returns the number of accounts recounted.
int recountAllAccounts(fb::Database &main, const std::function<void(int done, int total)> &progress = {});

// The command as other users are told it while it runs.
QString residentRecountCommand();

// The menu command: every account, the progress window moving on by one.
void runResidentRecount();

// Registers the command "Jil1" and the windows of the share distribution
// rules ("A_T_NACHPERDOLA", "A_T_NACHPERDOLA_E").
void registerRecountAndShareWindows();

} // namespace accounts

#pragma once
// The statements for the managing organisation ("Отчеты для Управляющей
// организации"): cold and hot water by supplier (N109, N111) and the
// organisation's income in its newer and older form (N113, N133), rows of
// the statement frame. The two income statements first refresh the supplier
// tariff of the maintenance lines (service code 2) in the ledger.
#include <QtGlobal>
#include <functional>

namespace fb {
class Database;
}

namespace reports {

// What the tariff refresh asks for: the dialog's range (year × 12 + month)
// and whether only the current user's report account list counts.
struct TariffRefreshRequest {
    int firstIndex = 0;
    int lastIndex = 0;
    int userId = 0;
    bool listedOnly = false;
};

struct TariffRefreshOutcome {
    int accounts = 0; // accounts whose rate was read
    int rows = 0;     // ledger lines that took a rate
    // Where the time went (the benchmark prints them): reading the
    // accounts, reading the rates, staging them, writing the lines.
    qint64 readNs = 0, rateNs = 0, stageNs = 0, writeNs = 0;
};

// Writes the maintenance rate of each account (RASHET_TARIF_TEHOB, read once
// per account on the main database: every account, or the current user's
// report account list) into KOPLATE_USLUGS_TARIFPOST of the account's
// own-slice lines of service code 2: the rates are staged in TMP_TARIFPOST
// (one prepared insert per rate) and DS_TARIFPOST_WRITE writes the lines of
// the staged accounts in one update, all in one transaction of the charges
// database committed once. Every account's rate is read in one statement on
// a connection and thread of its own and handed over 1,000 accounts at a
// time (the first run 200), each run staged and written while the next is
// read; the user's list is read, then written in one pass.
// Only lines of the current period are written, and only when it lies in the
// range: the closed months keep the tariffs they were billed with. An account
// for which the procedure gives no row keeps what its lines hold. A failure
// rolls back every line of the run.
// The lines are amounts due: the transaction is a guarded write of money
// (billing::MoneyWrite, the main database's announcement in it), entered
// before any rate is read. Beside another user's recalculation run it
// throws billing::RecalcLockBusy naming the run and writes nothing; a run
// that takes the lock meanwhile waits for the commit.
// `beforeWrite` (tests) is called before each 200 staged rates with the
// number staged so far, and once more with all of them before the commit
// (the user's list: before its pass).
TariffRefreshOutcome refreshSupplierTariffs(fb::Database &main, fb::Database &charges, const TariffRefreshRequest &r,
                                            const std::function<void(int written)> &beforeWrite = {});

// The rows N109, N111, N113, N133 of the statement frame.
void registerOrgStatementCommands();

} // namespace reports

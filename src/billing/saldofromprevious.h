#pragma once
// Balances from the previous month's archive. The month change carries each
// closed month's closing balances into the next month's opening balances;
// these repair actions go back to the previous month's archive when that carry
// has to be redone or checked:
//   - TransferSaldoFromPrevious: the archive's closing balances become the
//     current opening balances of all accounts ("N58") or of the account open
//     in the editor ("Перебросить сальдо из предыдущего месяца");
//   - N97Click: opening balances of shares that no longer exist come back as
//     account-level opening balances;
//   - N96Click: accounts whose opening balance differs from the previous
//     period's closing balance.
// The archive is read through the calculation connection (IBDatabaseArhive),
// which is pointed back at the calculation database however the action ends.
// Everything is read from the archive before anything is written, and the
// writes of one action go in one transaction.
#include "billing/period.h"
#include "platform/decimal.h"

#include <QList>
#include <QString>
#include <functional>

namespace fb {
class Database;
class Error;
} // namespace fb
namespace dblist {
struct ConnectionTarget;
}

namespace billing {

inline const QString kPreviousArchiveMissing = QStringLiteral("Не найден архив предыдущего периода!!! ");

// The open period as the settings row of `main` holds it.
Period settingsPeriod(fb::Database &main);

// Where the archive of a period lies: the file on this computer (whose presence
// is checked) and the name the calculation connection opens it by (on the
// server for a network database).
struct ArchiveLocation {
    QString fileName;    // "122015.gdb"
    QString localPath;   // in the working folder
    QString connectName; // what the connection opens
};
ArchiveLocation archiveLocation(const Period &archived, const dblist::ConnectionTarget &target, const QString &dbFolder);

// The calculation connection borrowed for the previous month's archive.
// open() tells the user when the archive is missing or cannot be opened and
// then gives false; release() (or the destructor) closes the archive and opens
// the calculation database again.
class PreviousArchive {
public:
    explicit PreviousArchive(fb::Database &connection);
    ~PreviousArchive();
    PreviousArchive(const PreviousArchive &) = delete;
    PreviousArchive &operator=(const PreviousArchive &) = delete;

    // The archive of the month before `current`.
    bool open(const Period &current);
    fb::Database &db() { return m_db; }
    const ArchiveLocation &location() const { return m_location; }
    // What the user is told when the archive is there but cannot be read.
    void tellUnreadable(const fb::Error &e) const;
    void release();

private:
    fb::Database &m_db;
    QString m_calcName;
    ArchiveLocation m_location;
    bool m_borrowed = false;
};

// One balance row as T_SALDO_IN keeps it (a closing balance has no document).
struct BalanceRow {
    int account = 0;
    int service = 0;
    Decimal amount;
    int group = 0;    // service group code
    int document = 0; // opening-balance document, 0 = none
    int share = -1;   // -1 = the whole account
    friend bool operator==(const BalanceRow &, const BalanceRow &) = default;
};

// Steps done out of the steps of the run (rows written, accounts looked at).
using Progress = std::function<void(int done, int total)>;

// The closing balances (T_SALDO_OUT) of all accounts (account -1) or of one.
QList<BalanceRow> readClosingBalances(fb::Database &archive, int account);

// In one transaction: the opening balances of all accounts (account -1, by
// T_SALDO_IN_DALL) or of one account (T_SALDO_IN_D_LS) are removed and `rows`
// written as opening balances without document and without manual opening
// balance. On an error nothing changes and the error passes on. The
// transaction takes the money guard: beside another user's recalculation
// run RecalcLockBusy, nothing written.
void replaceOpeningBalances(fb::Database &main, int account, const QList<BalanceRow> &rows,
                            const Progress &progress = {});

// Opening balances of the archive (T_SALDO_IN) whose share is no longer in its
// T_DOLI, per archive account in key order. `progress` counts accounts.
struct DeletedShareBalances {
    QList<int> accounts; // the archive's accounts
    QList<BalanceRow> rows;
};
DeletedShareBalances findDeletedShareBalances(fb::Database &archive, const Progress &progress = {});

// Writes the rows as account-level opening balances (share -1, their
// document kept), all in one transaction, which takes the money guard.
void insertAccountLevelBalances(fb::Database &main, const QList<BalanceRow> &rows, const Progress &progress = {});

// The archive's accounts (T_LS), in key order.
QList<int> archiveAccounts(fb::Database &archive);

// Per account: the opening balance of the current period against the closing
// balance of the previous one, both from the ledger of the charges database
// (rows outside shares; every certificate and rate-recalculation slice
// counts). `total` adds in − out over every account, equal or not.
struct BalanceMismatch {
    int account = 0;
    Decimal in;
    Decimal out;
};
struct BalanceComparison {
    QList<BalanceMismatch> mismatches;
    Decimal total;
};
BalanceComparison compareOpeningWithPreviousClosing(fb::Database &charges, const QList<int> &accounts,
                                                    const Period &current, const Progress &progress = {});

// A number as the log lines write it: no trailing zeros, a decimal comma
// ("1234,5", "100", "-0,07", "0").
QString logNumber(const Decimal &d);

// The commands. Each asks, reads, writes and tells as the menu runs it; a
// server error is reported by the program's error handler.
void TransferSaldoFromPrevious(int accountNpp);
void N97Click();
void N96Click();

// Registers "N58", "N97", "N96" and "TransferSaldoFromPrevious" (which takes
// the account open in the editor "A_T_LS_E").
void registerSaldoFromPrevious();

} // namespace billing

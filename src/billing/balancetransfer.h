#pragma once
// The balance transfer between service groups of one service: when a service
// of an account is charged this period under one group while a balance still
// stands under another group of the same service that is no longer charged,
// the balance is booked over to the charged group as two manual
// recalculations (minus on the uncharged group, plus on the charged one),
// grouped under a balance-transfer document (T_PERERBRSALDO) of the account.
//
// Each move (two documents and their two companion rows) is one transaction,
// so a minus never stays without its plus.
#include "billing/manualrecalc.h"

#include <QList>
#include <QString>

namespace fb {
class Database;
}

namespace billing {

// One amounts-due row of a due slice as the pairing sees it.
struct DueBalance {
    int koplateNpp = 0;
    int serviceCode = 0; // KOPLATE_USLUG_ID (the service's code USLUG_ID)
    int serviceKey = 0;  // KOPLATE_USLUG_NPP (the service's key USLUG_NPP)
    int group = -1;      // KOPLATE_USLUGS_ID
    Decimal saldoIn;     // KOPLATE_SALDO_IN
    Decimal netCharge;   // charges and recalculations less benefits and subsidies
    // 0 when the group is charged this period (net charge above 0), else
    // the opening balance plus the net charge.
    Decimal movable() const;
};

// One booking: the balance of row `from` moves to the group of row `to`.
struct BalanceMove {
    int from = 0; // index into the rows
    int to = 0;
    Decimal amount; // the source's movable balance as read
};

// The pairing: each row with a movable balance other than 0 goes to the
// first other row of the same service code whose movable balance is exactly
// 0; bookings do not change the balances, so several rows may move into one
// target and a row with a balance is never a target.
QList<BalanceMove> pairBalances(const QList<DueBalance> &rows);

// The amounts-due rows of one due slice of the current period, ordered by
// the service key. A key below 1 for share, certificate or rate
// recalculation selects the rows without one.
QList<DueBalance> readDueBalances(fb::Database &main, fb::Database &charges, int account, int share, int certificate,
                                  int rateRecalc);

// The balance reallocation over the program's databases (or the given ones).
class BalanceReallocation {
public:
    BalanceReallocation();
    BalanceReallocation(fb::Database &main, fb::Database &charges);

    // Books the moves of one slice under document `documentId`, all in one
    // transaction that takes the money guard (RecalcLockBusy beside another
    // user's run, nothing booked); true when at least one was booked. The
    // moves carry the share as given (0 stays 0, -1 stays -1) and the
    // service key of the source row.
    bool ReallocateBalance(int AccountNpp, int ShareId, int CertificateId, int RateRecalcId, int DocumentId);
    // ReallocateBalance for every share of the account (certificate and rate
    // recalculation -1); true when any booked.
    bool ReallocateBalanceByShares(int AccountNpp, int DocumentId);

    // Called inside each move between its minus and its plus (tests inject
    // failures with it).
    Midway midway;

private:
    fb::Database *m_main;
    fb::Database *m_charges;
};

// The balance-transfer documents of an account.
// The first document of the account as the server returns it; 0 when none.
int firstTransferDocument(fb::Database &main, int account);
// Writes a document (inserted when `npp` is below 1) and returns its key.
int saveTransferDocument(fb::Database &main, int npp, int account, const QString &basis);
// Deletes a document with its manual recalculations and their companion rows,
// in one transaction that takes the money guard.
void deleteTransferDocument(fb::Database &main, int document);

} // namespace billing

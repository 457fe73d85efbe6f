#pragma once
// The overpayment move: a negative opening balance of a service is an
// overpayment carried from the previous month; the move cancels it in the
// opening balance (a row of the opposite sign) and books it as a manual
// recalculation of the current period with its companion row, so that it
// lowers this month's sum to pay. The negative row itself stays.
//
// Each overpayment is moved in one transaction (its three rows together). A
// negative row that a cancelling row of the same account, service, group,
// share, document and link already pairs (one to one) was moved before and
// is skipped, so a second run books nothing.
#include "billing/manualrecalc.h"

#include <functional>

namespace fb {
class Database;
}

namespace billing {

// One row of the opening balances.
struct OpeningBalanceRow {
    int npp = 0;
    int account = 0;
    int service = 0;
    Decimal sum;
    int group = -1;
    int document = 0; // SALDO_IN_SALDO_IN_LS_ID
    int share = -1;
    int manualLink = -1; // SALDO_IN_SALDOPERRUK_ID
};

// The negative rows still to move, of one account (or all with -1), ordered
// by account: those a cancelling row already pairs are left out.
QList<OpeningBalanceRow> overpaymentsToMove(fb::Database &main, int account);

struct OverpaymentMoveResult {
    int moved = 0;
};

// Moves the overpayments of one account (or all with -1), each row in a
// transaction of its own, under the recalculation lock for the whole move
// (MoneyRun): beside another user's run RecalcLockBusy, nothing moved.
// `progress` is called after each moved row with the number moved so far
// and the number to move; `midway` inside each move between its
// opening-balance row and its manual recalculation.
OverpaymentMoveResult moveOverpayments(fb::Database &main, int account,
                                       const std::function<void(int done, int total)> &progress = {},
                                       const Midway &midway = {});

// The command: the question, the move, the messages, then for one account
// the rebuild of its amounts due, for all accounts the full recalculation.
void MoveOverpaymentToRecalc(int AccountNpp);

// The question asked first.
QString overpaymentQuestion();
// The command as other users are told it while it runs.
QString overpaymentCommand();

} // namespace billing

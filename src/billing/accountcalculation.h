#pragma once
// The calculation of one account: the server's charge steps, the account's
// derived flags, the spread of charges to its shares and the rebuild of its
// amounts due.
#include "billing/rebuildamountsdue.h"

#include <QStringList>

namespace fb { class Database; }

namespace billing {

// The server's steps for one account, in the order they run: the house's
// meter data, the deletion of the account's full charges, benefit losses and
// closing balances, then charges, benefits and percent-type services.
const QStringList &accountCalculationSteps();

struct AccountCalculationResult {
    bool calculated = false; // the server steps ran and were committed
    QString error;           // why they did not, or why the amounts due were not rebuilt, in words
    QString refusal;         // another user's run refused the calculation: its words
};

// The memo's lines of a calculation that failed or was refused, and of
// amounts due left for later, before the reason.
inline const QString kCalculationNotDoneText = QStringLiteral("Расчет не выполнен, прежние начисления сохранены: ");
inline const QString kAmountsDueNotRebuiltText = QStringLiteral("К оплате не пересчитано: ");

// Runs the steps for `accountNpp` of the house `houseNpp` in one transaction
// of `main`, followed in it by RASHET_ESTLS and the spread of the charges to
// the account's shares (zapisraspdola): a failure at any step rolls them all
// back (the account's old charges stay) and is returned in words, not
// thrown (the server's text goes to the error log). The transaction takes
// the money guard (MoneyWrite): beside another user's recalculation run
// nothing is written and `refusal` names who runs what. Then the rebuild of
// the amounts due (left marked for later when a run began in between).
// `memo` gets the timing lines.
AccountCalculationResult CalculateAccount(fb::Database &main, fb::Database &charges, int accountNpp, int houseNpp,
                                          const LedgerPeriod &period, QStringList &memo);

} // namespace billing

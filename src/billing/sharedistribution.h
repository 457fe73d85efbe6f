#pragma once
// The spread of an account's calculated charges (T_NACHFULL) and benefit
// losses (T_LGPOTERIFULL) to its ownership shares by the account's rules
// (T_NACHPERDOLA): each rule moves a percent of the rows of one service group
// from the account (or a share) to a share (or the account).
//
// A moved quantity and amount are the percent of the source row's value,
// rounded once, halves to even (amounts to kopecks, quantities to the
// column's four decimals); the source row loses exactly what was moved, so
// the account's totals per group never change. Every rule of a group works
// on the source row's value as the calculation left it.
#include "platform/decimal.h"

#include <QList>
#include <QString>

#include <functional>

namespace fb {
class Database;
class Transaction;
} // namespace fb

namespace billing {

// The share key of a rule's source or target: 0 is the account itself.
struct ShareRule {
    int npp = -1;
    int group = -1;   // USLUGS_ID of the service group
    Decimal percent;  // at four decimals
    int source = 0;   // NACHPERDOLA_DOLI_ID1
    int target = 0;   // NACHPERDOLA_DOLI_ID2
    bool charges = false;
    bool benefits = false;
};

// P × value / 100 rounded half to even at `scale` decimals.
Decimal movedPart(const Decimal &percent, const Decimal &value, int scale);

// The account's rules in the order they apply: by source share (the account
// first), then group, then key.
QList<ShareRule> shareRules(fb::Database &main, fb::Transaction &tr, int accountNpp);

// Applies the account's rules inside the caller's transaction. An account
// whose calculation already split its rows by share (a row with share key -1)
// is left as it is.
void zapisraspdola(fb::Database &main, fb::Transaction &tr, int accountNpp);
// The same in a transaction of its own: all of it or nothing. The
// transaction takes the money guard (RecalcLockBusy beside another user's
// recalculation run; inside this program's own run it goes on).
void zapisraspdola(fb::Database &main, int accountNpp);

// zapisraspdola for every account of `accounts` (keys ascending, as T_LS
// gives them), with the same rows and values as account by account. An
// account without rules ends as the spread leaves it with its minus columns
// cleared, and nothing else: one statement per table clears them for a batch
// of accounts, where they are not 0 already, and only the accounts with rules
// are spread one by one. Each batch of `perBatch` accounts is one
// transaction, committed before the next, each taking the money guard;
// `done` follows the accounts done.
void zapisraspdola(fb::Database &main, const QList<int> &accounts, const std::function<void(int done)> &done = {},
                   int perBatch = 1000);
// The same for all of them inside the caller's transaction `tr`, which
// commits them (a run that writes the charges it spreads in one transaction).
void zapisraspdola(fb::Database &main, fb::Transaction &tr, const QList<int> &accounts,
                   const std::function<void(int done)> &done = {}, int perBatch = 1000);

// One entry of the cards' share lists: "Л.С." (key 0), then each share of the
// account as "владелец <surname> <name> <patronymic>, доля<num>/<den> доля".
struct ShareChoice {
    int key = 0;
    QString text;
};
QList<ShareChoice> shareChoices(fb::Database &main, int accountNpp);

// The description a rule is saved with: "c <source> на <target>" (Latin c).
QString ruleDescription(const QString &sourceText, const QString &targetText);

// Why a rule may not be saved, empty when it may: a percent outside 0..100,
// no service group, or the percents of the rules of that account, source and
// group (without the rule `ruleNpp` itself) passing 100 with this one.
QString shareRuleRefusal(fb::Database &main, int accountNpp, int ruleNpp, int group, int source,
                         const Decimal &percent);
QString overHundredMessage();

} // namespace billing

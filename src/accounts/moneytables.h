#pragma once
// The one list of the tables that hold an account's money, and what each
// does when the account is deleted: the money of an account (payments, their
// spread, balances, penalties, recalculations, benefit and subsidy money,
// certificates) refuses the delete, so that nothing counted in a register or
// a ledger loses its account; what the calculation makes again at any time
// (the period's charges, the amounts due of the open period, work rows of a
// recalculation) goes with the account.
//
// A part that adds a table with an account key and money adds its line here
// (or registers it with addMoneyTable at start); the test of this list finds
// any such table of either database that is missing.
#include <QList>
#include <QString>

namespace accounts {

enum class MoneyRule {
    Refuses,         // a row of the account stops its delete
    GoesWithAccount, // its rows of the account are deleted with it
};

// Which rows of the account count, for tables kept per period.
enum class PeriodRows {
    All,
    Current, // of the open period only
    Others,  // of any other period
};

struct MoneyTable {
    QString table;
    QString accountColumn;
    bool chargesDatabase = false;
    MoneyRule rule = MoneyRule::Refuses;
    PeriodRows rows = PeriodRows::All;
    QString monthColumn; // month from 0, with PeriodRows other than All
    QString yearColumn;
    // Deleted by the named procedure of the account delete rather than by a
    // plain delete of the rows.
    bool byProcedure = false;
};

const QList<MoneyTable> &moneyTables();
// For a later part whose table is made apart from this list's file.
void addMoneyTable(const MoneyTable &t);

} // namespace accounts

#pragma once
// The words of a failure of a command that changes many accounts (the full
// recalculations, the month change). What the program itself put in words
// is passed on as it is. The server's own text goes to the error log; the
// user reads what failed in words: a calculation that fails on one account's
// data (a number too big for its column: an area typed as 99 999 999 m²)
// names the account by its number, the service where it can tell, and what
// to check.
#include <QString>
#include <exception>

namespace fb { class Database; class Error; }

namespace billing {

// The words for `e`, met by a batch on the main database `main` (which is
// free again: the batch's transaction is over). The server's text is
// appended to the error log of the program's data folder.
QString batchFailureText(const fb::Error &e, fb::Database &main);

// The same for a failure of one account's own calculation: a number too
// big is that account's, and no other account is calculated to find it.
QString accountFailureText(const fb::Error &e, fb::Database &main, int accountNpp);

// The same for whatever a run over accounts or months met: the server's
// errors in words as above (naming `accountNpp` when above 0), anything
// else passed on as the program put it. `main` may be null (a worker
// thread's failure): a number too big is then traced to no account.
QString runFailureText(const std::exception &e, fb::Database *main, int accountNpp = 0);

// "л/с 1001": the account `accountNpp` by its number, by its key where it
// has none or `main` (may be null) cannot read it.
QString accountName(fb::Database *main, int accountNpp);

// True when `e` is the server's (a code of its own), not the program's words.
bool isServerText(const fb::Error &e);

// The account (its key) whose calculation by `rangeProcedure` (a procedure
// of two parameters, the first and the last key of a range of accounts)
// alone fails with a number that does not fit; 0 when none does. Ranges of
// accounts are calculated, halved towards the failing one, each in a
// transaction that is undone.
int overflowingAccount(fb::Database &main, const QString &rangeProcedure);

// "л/с 3: начисление по услуге «…» не помещается: проверьте площадь
// 99 999 999 м²" for the account `accountNpp`.
QString overflowText(fb::Database &main, int accountNpp);

} // namespace billing

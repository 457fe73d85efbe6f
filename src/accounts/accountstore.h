#pragma once
// The writes of an account and of its head counts, the consistency check and
// the delete. Every multi-step write is one transaction: it either happens
// whole or leaves the databases as they were.
#include "accounts/accountrecord.h"

#include <QStringList>
#include <functional>

namespace accounts {

struct Period {
    int month0 = 0; // 0 = January
    int year = 0;
    QString name;
};

// What the next write does to the account's shares.
enum class ShareStep {
    None,
    DropShares,       // contract no longer by shares: shares and their spreads go, residents get -1
    ResetResidentShares, // contract now by shares: residents get 0 (no share chosen yet)
};

// The number and payer-code tests on the typed text (bound, never spliced).
// Empty when the card may be written, else the refusal message.
QString uniquenessRefusal(fb::Database &main, const Card &card, int editNpp, bool isNew);

// The counts in shares and the totals of the card from T_DOLI.
void recountCardHeadCounts(fb::Database &main, int accountNpp, Card &card);

// The write: T_LS_I or T_LS_U, a new account's services, the share step and
// RASHET_ESTLS, in one transaction. Returns the account's key. Throws
// fb::Error (nothing written) on any failure, the server's refusal of a
// taken number or payer code among them, and a book row the card gives the
// account that another user deleted meanwhile (in words): the rows it gives
// are held until the commit, so no delete slips between. `midway` is told
// the steps "written" (the account's rows, before the hold) and "held"
// (before the commit); tests pause a save there.
int writeAccount(fb::Database &main, Card card, int editNpp, bool isNew, ShareStep shares, const Period &period,
                 const std::function<void(const QString &step)> &midway = {});

// The consistency check: one line per failed test, then the total line.
QStringList consistencyCheck(fb::Database &main, const Card &card, int accountNpp);

struct HeadCounts {
    int permanent = 0; // type 0 and type 2
    int temporary = 0; // type 1
    int absent = 0;    // type 2
};
// Counts the residents of the account outside shares (shareNpp -1 or 0) or of
// one share; archived residents are not counted. Writes the three counts and
// returns them; the three updates share one transaction.
HeadCounts RecountHeadCounts(fb::Database &main, int shareNpp, int accountNpp);
void RecountShareHeadCounts(fb::Database &main, int accountNpp);
// The account and all its shares.
void recountAccount(fb::Database &main, int accountNpp);

// The archive command: the resident and all his benefits and spreads go to
// the archive, then his account is recounted; one transaction.
void archiveResident(fb::Database &main, int residentNpp);
// The effects of a resident's residence type after his write. Returns true
// when the resident has archived benefits left out of the calculation (type
// 0 or 1), for the caller's message.
bool residenceTypeEffects(fb::Database &main, int residentNpp, int residenceType);
QString archivedBenefitsMessage();

// The same steps inside a caller's transaction, for writes that must recount
// or archive together with their own change.
HeadCounts recountIn(fb::Database &main, fb::Transaction &tr, int shareNpp, int accountNpp);
void sharesIn(fb::Database &main, fb::Transaction &tr, int accountNpp);
void recountAccountIn(fb::Database &main, fb::Transaction &tr, int accountNpp);
void archiveResidentIn(fb::Database &main, fb::Transaction &tr, int residentNpp);
bool residenceTypeEffectsIn(fb::Database &main, fb::Transaction &tr, int residentNpp, int residenceType);

// The delete of an account. The money tables (moneytables.h) decide: rows
// of a refusing table stop it, the others go with the account.
// `deleteRefusal` lists the refusing rows ("<Russian table name>: <n>"),
// empty when the delete may run; it is a preview: the delete itself checks
// again inside its transaction. `deleteAccount` deletes in one transaction
// over both databases and, when money refers to the account, undoes it and
// throws fb::Error naming the tables. `beforeCharges` runs between the two
// databases' steps (tests inject failures with it).
QStringList deleteRefusal(fb::Database &main, fb::Database &charges, int accountNpp, const Period &period);
void deleteAccount(fb::Database &main, fb::Database &charges, int accountNpp, const Period &period,
                   const std::function<void()> &beforeCharges = {});
// The same steps inside a caller's transaction over both databases (one that
// reads committed rows): deletes, then checks; the refusal is returned and
// the caller must undo the transaction (or its savepoint) when it is not
// empty. The transaction takes the money guard first: beside another user's
// recalculation run billing::RecalcLockBusy, nothing deleted.
QStringList deleteAccountIn(fb::Database &main, fb::Database &charges, fb::Transaction &tr, int accountNpp,
                            const Period &period, const std::function<void()> &beforeCharges = {});
QString deleteRefusalText(const QStringList &refusal);
// When another user's transaction holds the account's rows.
QString busyAccountText();
// The transaction parameters of deletes of accounts (read committed, waiting
// for writers).
QStringList deleteTransactionParams();

} // namespace accounts

#pragma once
// The writes of payments: the save of one payment with its spread over
// services (SavePayment), the delete of a payment and of a register, the
// recount of a register's totals, and the readers they share with the
// windows (the amounts-due rows of a slice, a payment's lines).
//
// Every write is one transaction of the main database: the payment row, its
// lines, the penalty row it books and the register's totals (kept by a
// trigger of T_OPLATLS) go together or not at all; a transaction that meets
// another user's lock on a row it writes is run again, up to five times. The account's amounts due are rebuilt before the spread (so it
// spreads over what the account owes now) and after the commit (so they
// count the new lines). An account written but not yet rebuilt stays listed
// in T_REBUILD_WAIT, in the same transaction as the write; a run killed
// before its rebuild is finished by finishWaitingRebuilds(), which the
// registers list runs when it opens. The order of a save and what a rebuild
// that fails is told are AccountRebuild's (payments/committedsave.h): a
// committed payment is saved, whatever its rebuild meets.
//
// A payment into a register another user deleted, or over a payment another
// user deleted, is refused and nothing is written: its lines would count as
// paid in the ledger while no register or list shows them.
#include "accounts/amountsdue.h"
#include "billing/rebuildamountsdue.h"
#include "billing/waitingrebuilds.h"
#include "payments/slices.h"
#include "payments/spread.h"
#include "platform/fbdb.h"

#include <QDate>
#include <functional>
#include <memory>
#include <optional>

namespace payments {

// A row's values as the stores read them: NULL money is zero, a NULL key is
// `ifNull`, and a key below 1 is stored as -1 ("none").
namespace rowvalue {
inline Decimal dec(const fb::Value &v)
{
    return v.isNull() ? Decimal::kopecks(0) : v.toDecimal(2);
}
inline int integer(const fb::Value &v, int ifNull = 0)
{
    return v.isNull() ? ifNull : int(v.toInt());
}
inline int none(int key)
{
    return key < 1 ? -1 : key;
}
} // namespace rowvalue

// ------------------------------------------------------------------ readers

// The query text of the amounts-due rows of one account and period: the
// rows of `slice` (or with `allShares` every share row), with
// `balanceServicesOnly` only the services kept in balances. The account,
// month and year come first in `params`, then the slice's values. Every
// column of T_KOPLATE is selected unless `columns` names them.
QString dueRowsSql(const accounts::DueSlice &slice, bool allShares, bool balanceServicesOnly, int account,
                   int month, int year, QList<int> *params,
                   const QString &columns = QStringLiteral("T_KOPLATE.*"),
                   const QString &extraCondition = QString());
// One fetched row of that query as the spread reads it; `baseColumn` (when
// given) is read into DueRow::due in place of the amount due.
DueRow dueRowOf(const fb::Query &q, int row, const QString &baseColumn = QString());
QList<DueRow> loadDueRows(fb::Database &charges, int account, int month, int year,
                          const accounts::DueSlice &slice, bool allShares, bool balanceServicesOnly);
// The ledger names a row by the city centre's service bound to it; a
// service an office has not bound carries no such name, and takes its own
// name (S_USLUG.USLUG_NAME) here, so that every row reads as a service.
void nameServices(fb::Database &main, QList<DueRow> &rows);

// One stored line of an entry (a payment line, an opening balance row...):
// what the spreading editor shows as the entry's sum on a row and what the
// closing-balance mode adds back.
struct EntryLine {
    int service = 0;
    StoredSlice slice;
    Decimal amount;
};
// The lines of one payment.
QList<EntryLine> paymentLines(fb::Database &main, int payment);
// The lines a query selects as (service, share, certificate, rate
// recalculation, sum) for the key bound as its one parameter; a slice column
// that is NULL is -1. Commits the query's reading transaction.
QList<EntryLine> readEntryLines(fb::Query &q, int key);
// Per row: the sum of the entry's lines the ledger counts in that row.
QList<Decimal> entrySumsByRow(const QList<DueRow> &rows, const QList<EntryLine> &lines);

// The kopeck services (S_USLUG.USLUG_KOP = 1).
QSet<int> kopeckServices(fb::Database &main);

// --------------------------------------------------------------- registers

// Recounts the register's sum, number of payments, bank and penalty sums
// from its stored payments and writes them (T_PAY_REESTR_U_SUMMALS), inside
// `tr`, or in a transaction of its own. A trigger of T_OPLATLS keeps them so
// in every transaction that writes payments; this recount is for the
// register card and for totals changed by other means.
void RegisterTotals(fb::Database &main, fb::Transaction &tr, int registerKey);
void RegisterTotals(fb::Database &main, int registerKey);

// ---------------------------------------------------------------- payments

// One payment (T_OPLATLS) as the card holds it.
struct Payment {
    int npp = 0;              // OPLATLS_NPP; 0 until written
    int registerKey = -1;     // OPLATLS_PAY_REESTR_ID
    int account = 0;          // OPLATLS_NOMLS_ID
    int month = 0;            // of the amounts due paid, 0 = January
    int year = 0;
    QString periodName;
    Decimal amount;           // OPLATLS_SUMM, without bank part and penalties
    Decimal bank;             // OPLATLS_BANKPROCENT_OPLAT
    Decimal penalty;          // OPLATLS_PENA_OPLAT
    accounts::DueSlice slice; // the slice chosen (the ledger's keys)
    QDate date;
    bool keepMarks = false;        // "Учитывать суммы распределенные вручную "
    bool byClosingBalance = false; // "Распределять оплаты по исходящему сальдо"
    bool overShares = false;       // "Автоматически распределять оплату л.с. по долям"
    QString comment;
};

// The stored payment `npp` (nothing when there is none). Its slice carries
// the stored keys; the card puts it on its list's item (choiceIndex).
struct StoredPayment {
    Payment payment;
    StoredSlice slice;
    QString accountNumber;
};
std::optional<StoredPayment> loadPayment(fb::Database &main, int npp);

// What a save asks the user; the card answers through msg:: and the check
// list, tests and the benchmark answer by themselves.
struct SaveDialogue {
    // The spread came to nothing: told before the payment goes (or, for a
    // payment never written, before nothing is written).
    std::function<void()> emptySpread;
    // No kopeck service took the remainder: the line to give it to, from the
    // check list of these texts; nothing cancels the save.
    std::function<std::optional<int>(const QStringList &texts)> chooseLine;
    // "Внести указанную оплату по пеням в журнал оплат по пеням."
    std::function<bool()> bookPenalty;
    // A refusal ("Ошибка"): the register or the payment deleted by another
    // user, the account held by another user's work; nothing written.
    std::function<void(const QString &text)> refuse;
    // The payment is saved, its account's rebuild waits (the reason).
    std::function<void(const QString &text)> notice;
};
// The dialogue of the windows: the messages and the check list "Список".
SaveDialogue windowDialogue(QWidget *parent);

enum class SaveResult {
    Saved,      // payment, lines, penalty row and totals written
    Deleted,    // the spread came to nothing: the payment was deleted
    NotWritten, // the spread came to nothing for a payment never written
    Cancelled,  // the remainder choice was cancelled: nothing written
    Refused,    // told through SaveDialogue::refuse: nothing written
};

class PaymentWriter {
public:
    // On the program's databases and open period.
    PaymentWriter();
    PaymentWriter(fb::Database &main, fb::Database &charges, const billing::LedgerPeriod &period);
    ~PaymentWriter();
    PaymentWriter(const PaymentWriter &) = delete;
    PaymentWriter &operator=(const PaymentWriter &) = delete;

    // SavePayment: rebuild, spread (over the slice, then over the shares when
    // asked), remainder, penalty question, one transaction, rebuild. A new
    // payment gets its key in `p.npp` at the commit: a rebuild that fails
    // after it is told through `dialogue.notice`, and the result is Saved.
    // `marks` are the editor's.
    SaveResult save(Payment &p, const MarkBook &marks, const SaveDialogue &dialogue);
    // The spread the last save computed (its rows and lines).
    const QList<DueRow> &lastRows() const;
    const SpreadResult &lastSpread() const;

    // The payment, its lines and its booked penalty row in one transaction
    // with the register's totals; then the account is rebuilt. A rebuild
    // that fails after the commit leaves the account waiting and is told
    // through `notice` (the payment is deleted all the same).
    void deletePayment(int npp, const std::function<void(const QString &text)> &notice = {});
    // The register, its payments, their lines and booked penalty rows in one
    // transaction; then each account concerned is rebuilt once. A payment
    // another user saves into the register meanwhile is either refused (the
    // save finds the register gone) or deleted with its account marked. A
    // rebuild that fails after the commit leaves its accounts waiting and is
    // told through `notice` (the register is deleted all the same).
    void deleteRegister(int registerKey, const std::function<void(const QString &text)> &notice = {});
    // Rebuilds the accounts left waiting (billing::rebuildWaitingAccounts,
    // the one guarded rebuild of them): nothing beside another user's
    // recalculation, whichever of the two looks first. Says what is left
    // waiting (accounts another user holds, another user's run).
    billing::WaitingRebuilds finishWaitingRebuilds(const billing::WaitingRebuildOptions &options = {});

    // Called at each step with its name and index ("rebuilt", "spread",
    // "begun", "payment", "line" with the line's number, "penalty",
    // "marked", "deleted", "committed", "rebuild" with the account; a
    // register delete: "marked" once its accounts are marked, before its
    // deletes, then "deleted", "committed", "rebuild"); what it throws fails
    // the command there. Tests and the benchmark use it.
    std::function<void(const QString &step, int index)> midway;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace payments

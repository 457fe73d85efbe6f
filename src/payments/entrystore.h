#pragma once
// What every kind of entry spread over an account's services shares (its
// description, the one writer, the plan of a save), and two of the kinds:
//
// opening-balance entries (T_SALDO_IN_LS, their parts in T_SALDO_IN) and
// recalculation entries (T_PER_LS, their parts in T_NACHFULLPER): one sum of
// one account spread over its amounts due of a period and due slice by
// spreadOverServices, with the variant of the kind (SpreadVariant::
// openingBalance(): only the services kept in balances; recalculation():
// every service). Neither has a bank part, a penalty part or the voluntary
// rule; a negative part is rounded on its magnitude (halves to even); a spread
// of nothing deletes nothing, it is refused before anything is written.
//
// A save of any kind is one transaction of the main database: the entry's
// header, its old parts deleted, its new parts (the kopeck remainder already
// placed) and a mark of the account in T_REBUILD_WAIT; a failure anywhere
// rolls all of it back. The account's amounts due are rebuilt before the spread (so it goes
// over what the account owes now) and after the commit, in the order of
// AccountRebuild (payments/committedsave.h): the entry is saved at its
// commit; a rebuild killed or failed after it leaves the mark, and
// PaymentWriter::finishWaitingRebuilds() (run when the lists open and before
// an import) rebuilds the account.
//
// A recalculation entry's own parts are charges of the account: the amounts
// due it is spread over include them once it is saved. A re-save therefore
// spreads over the amounts due without the entry's own parts, as the first
// save did.
#include "accounts/amountsdue.h"
#include "billing/rebuildamountsdue.h"
#include "payments/paymentstore.h"
#include "payments/slices.h"
#include "payments/spread.h"
#include "payments/spreadeditor.h"
#include "platform/fbdb.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace payments {

enum class EntryKind { OpeningBalance, Recalculation };

SpreadVariant variantOf(EntryKind kind);
// "T_SALDO_IN_LS" / "T_PER_LS".
QString entryTable(EntryKind kind);

extern const QString kRequiredFieldsRefusal; // no account chosen: the required field "Л/с"
extern const QString kZeroBaseRefusal;       // "Нельзя распределять оплату на нулевое начисление."
extern const QString kEntryRemainderNotice;  // "Распределите нераспределенные автоматически копейки(у)"
// A sum larger than the amounts due it is spread over (SpreadVariant::
// notAboveDue), both sums named.
QString aboveDueRefusal(const Decimal &amount, const Decimal &due);

// One entry as its editor holds it. A kind with fields of its own keeps
// them in a struct derived from this one (its description makes it).
struct SpreadEntry {
    SpreadEntry() = default;
    SpreadEntry(const SpreadEntry &) = default;
    SpreadEntry &operator=(const SpreadEntry &) = default;
    virtual ~SpreadEntry() = default;
    int npp = 0;     // 0 until written
    int account = 0; // LS_NPP; 0 or below: none chosen
    Decimal amount;
    accounts::DueSlice slice{QString(), -1, -1, -1}; // the item chosen (the ledger's keys)
    int month = 0;   // of the amounts due spread over, 0 = January
    int year = 0;
    QString periodName;
};

// The pieces of every kind's header (table T_<stem>, key <stem>_NPP): opens
// the header `npp` with its account's number (false, and the query's
// transaction committed, when it is gone); reads the fields every kind keeps;
// sets them on the header's insert or update.
bool openEntryHeader(fb::Query &q, const QString &stem, int npp);
void readEntryHeader(fb::Query &q, const QString &stem, SpreadEntry &e, StoredSlice &slice, QString &accountNumber);
void setEntryHeader(fb::StoredProc &h, const QString &stem, const SpreadEntry &e, bool insert);
// The mark of an account waiting for its rebuild; its key returned.
extern const QString kMarkWaitingSql;
// The entry's parts, as the spreading editor shows them per row.
QList<EntryLine> entryLines(fb::Database &main, EntryKind kind, int npp);
// Whether the ledger counts a recalculation part stored with `line` in the
// amount due of a row of `row` (same service assumed).
bool recalculationCountsInRow(const StoredSlice &line, const RowSlice &row);
// The latest period of the charges database (month, year, name); nothing
// when it lists none.
struct LedgerMonth {
    int month = 0;
    int year = 0;
    QString name;
};
std::optional<LedgerMonth> latestPeriod(fb::Database &charges);

// What a save tells and asks; the windows' through msg:: and the check list
// "Список" (also from the wait window's worker thread), tests by themselves.
struct EntryDialogue {
    // A refusal ("Ошибка"): no account, amounts due of nothing.
    std::function<void(const QString &text)> refuse;
    // No kopeck service took the remainder: the notice, then the line to give
    // it to from these texts; nothing cancels the save.
    std::function<std::optional<int>(const QStringList &texts)> chooseLine;
    // The entry is saved, its account's rebuild waits (the reason).
    std::function<void(const QString &text)> notice;
};
EntryDialogue entryWindowDialogue(QWidget *parent = nullptr);

enum class EntrySaveResult {
    Saved,
    Refused,   // no account, nothing to spread over, the entry gone, the
               // account held by another user's work: nothing written
    Cancelled, // the remainder choice was cancelled: nothing written
};

// A spread decided before anything is written.
struct EntryPlan {
    QList<DueRow> rows; // the rows spread over, as the spread saw them
    SpreadResult spread;
};

// The rules of a save without the database: the refusals, the spread of the
// kind's variant and the remainder (the kopeck service's line, else the
// user's). `rows` are the amounts due of the entry's period and slice (for a
// recalculation without the entry's own parts), `marks` parallel to them.
// The kopeck remainder of `result` to the first non-zero line of a kopeck
// service, else to the line the user picks; false when that is cancelled.
bool placeEntryRemainder(SpreadResult &result, const QList<DueRow> &rows, const QSet<int> &kopeckServices,
                         const EntryDialogue &dialogue);

// The save every kind shares, in the order of AccountRebuild: the account's
// rebuild; `plan` over what it owes now; one transaction ("begun", `write`
// the header and parts, false when the entry to update is gone, `mark`,
// "marked"); `taken` at the commit; the rebuild. An entry gone meanwhile is
// refused (another user deleted it), nothing written.
struct EntrySaveSteps {
    std::function<EntrySaveResult()> plan;
    std::function<bool()> write;
    std::function<int()> mark;
    std::function<void()> taken;
};
class AccountRebuild;
EntrySaveResult saveEntryInOrder(AccountRebuild &account, fb::Transaction &tr, int accountKey,
                                 const EntryDialogue &dialogue, const std::function<void(const QString &)> &step,
                                 const EntrySaveSteps &steps);

// The rules of a save of every kind, without the database: no account or
// amounts due of nothing (or, unless the variant writes manual lines without
// a base, no marked row with any) are refused; the spread of `variant`; the
// kopeck remainder placed. planEntry is that of a kind of these two.
EntrySaveResult planSpreadEntry(const SpreadVariant &variant, const SpreadEntry &e, const QList<DueRow> &rows,
                                const QList<Mark> &marks, const QSet<int> &kopeckServices,
                                const EntryDialogue &dialogue, EntryPlan *plan);
EntrySaveResult planEntry(EntryKind kind, const SpreadEntry &e, const QList<DueRow> &rows, const QList<Mark> &marks,
                          const QSet<int> &kopeckServices, const EntryDialogue &dialogue, EntryPlan *plan);

// One kind of entry spread over an account's services: its tables, its
// captions and grid, and the rules and fields of its own. The writer, the
// list and the editor of every kind are driven by it; the opening balances'
// and recalculations' are entryDescription(kind), the subsidy and benefit
// kinds' their EntryDescriptor.
struct EntryDescription {
    EntryDescription() = default;
    EntryDescription(const EntryDescription &) = default;
    EntryDescription &operator=(const EntryDescription &) = default;
    virtual ~EntryDescription() = default;

    QString headerStem;         // the header: table T_<stem>, key <stem>_NPP
    QString detailStem;         // the parts: table T_<stem>, added by T_<stem>_I
    QString detailHeaderColumn; // the part's column naming its header
    QString detailDelete;       // the procedure deleting a header's parts (input: detailHeaderColumn)
    QString caption;            // of list and editor
    QString sumLabel;           // the label of the sum
    QList<DueColumn> columns;   // of the amounts-due grid

    QString headerTable() const { return QStringLiteral("T_") + headerStem; }
    QString detailTable() const { return QStringLiteral("T_") + detailStem; }

    virtual SpreadVariant variant() const = 0;
    // A blank entry of the kind (with its own fields).
    virtual std::unique_ptr<SpreadEntry> newEntry() const { return std::make_unique<SpreadEntry>(); }
    // The amounts-due rows `e` is spread over, as of now.
    virtual QList<DueRow> rows(fb::Database &main, fb::Database &charges, const SpreadEntry &e) const = 0;
    // The entry's parts, as the spreading editor shows them per row.
    virtual QList<EntryLine> lines(fb::Database &main, int npp) const = 0;
    // The header's fields of the kind's own: read from the opened header, set
    // on its insert or update.
    virtual void readOwnFields(fb::Query &header, SpreadEntry &e) const {}
    virtual void setOwnFields(fb::StoredProc &header, const SpreadEntry &e) const {}
    // A part's fields besides its header, account, service, sum and service
    // code; `slice` is the entry's.
    virtual void setOwnPartFields(fb::StoredProc &part, const SpreadEntry &e, const DueRow &row,
                                  const StoredSlice &slice) const = 0;
};
const EntryDescription &entryDescription(EntryKind kind);

// Reads the stored header `npp` of `d` into `e` (its own fields too), its
// slice as stored and its account's number; false when it is gone.
bool loadEntryHeader(fb::Database &main, const EntryDescription &d, int npp, SpreadEntry &e, StoredSlice &slice,
                     QString &accountNumber);

// The writer of every kind: save, delete, and the pieces of a caller's own
// transaction.
class EntryWriter {
public:
    // On the program's databases and open period.
    explicit EntryWriter(const EntryDescription &kind);
    EntryWriter(const EntryDescription &kind, fb::Database &main, fb::Database &charges,
                const billing::LedgerPeriod &period);
    explicit EntryWriter(EntryKind kind);
    EntryWriter(EntryKind kind, fb::Database &main, fb::Database &charges, const billing::LedgerPeriod &period);
    ~EntryWriter();
    EntryWriter(const EntryWriter &) = delete;
    EntryWriter &operator=(const EntryWriter &) = delete;

    // The save of the editor: rebuild, spread, one transaction, rebuild. A new
    // entry (npp 0) gets its key in `e.npp`.
    EntrySaveResult save(SpreadEntry &e, const MarkBook &marks, const EntryDialogue &dialogue);
    // The save without a window (imports): `amount` for `account` over the
    // latest period and the whole account, every row in the spread; the same
    // rules and messages as the editor's save.
    EntrySaveResult saveHeadless(int account, const Decimal &amount, const EntryDialogue &dialogue,
                                 int *npp = nullptr);
    // The parts, the entry and the mark in one transaction; then the rebuild.
    // A rebuild that fails after the commit leaves the account waiting and
    // is told through `notice` (the entry is deleted all the same).
    void deleteEntry(int npp, const std::function<void(const QString &text)> &notice = {});
    const EntryPlan &lastPlan() const;

    // Pieces for a caller with a transaction of its own (the import writes
    // all its entries in one): the header, the old parts deleted, the plan's
    // parts; a new entry gets its key in `e.npp`. False when the entry to
    // update is gone (nothing written then).
    bool writeEntry(fb::Transaction &tr, SpreadEntry &e, const EntryPlan &plan);
    // Lists the account as waiting for its rebuild; the mark's key.
    int markWaiting(fb::Transaction &tr, int account);
    const QSet<int> &kopeckServiceKeys();

    // Called at each step with its name ("rebuilt", "begun", "header",
    // "deleted", "row" with the part's number, "marked", "committed",
    // "rebuild"; a delete: "deleted", "marked", "committed", "rebuild");
    // what it throws fails the save there.
    std::function<void(const QString &step, int index)> midway;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace payments

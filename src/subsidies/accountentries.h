#pragma once
// Subsidy and benefit entries per account: one sum of an account (a subsidy
// charge, recalculation, payment or opening balance, a benefit opening
// balance or payment) spread over the account's services of one period and
// due slice. Every kind is one EntryDescriptor (header and detail tables,
// base column, rows shown, dates, captions, grid columns), a
// payments::EntryDescription that drives the one spreading editor
// (payments::SpreadingEditor), the one spread (payments::spreadOverServices)
// and the one writer (payments::EntryWriter); nothing here is written per
// kind.
//
// A save (the writer's) rebuilds the account's amounts due, spreads the sum
// (manual sums first, the rest in proportion to the kind's base over the
// marked rows, every line in kopecks, the kopeck difference to the first
// non-zero line of a kopeck service or to the line the user picks), then
// writes the header, deletes its old details and writes the new ones in ONE
// transaction of the main database together with a mark of the account in
// T_REBUILD_WAIT, and rebuilds the account again, in the order of
// payments::AccountRebuild (the entry is saved at its commit, whatever its
// rebuild meets after it). Nothing is written when the user cancels the
// choice of the line for the difference. A delete removes details and header
// in one transaction, then rebuilds.
#include "accounts/amountsdue.h"
#include "billing/rebuildamountsdue.h"
#include "payments/entrystore.h"
#include "payments/paymentstore.h"
#include "payments/slices.h"
#include "payments/spread.h"
#include "payments/spreadeditor.h"
#include "platform/fbdb.h"

#include <QDate>
#include <functional>
#include <memory>
#include <optional>

namespace subsidies {

// Which services of a subsidy entry take part, as to the door-lock service
// (KOPLATE_USLUGS_ID_GCJS = 10).
enum class DoorLock { All = 0, Without = 1, Only = 2 };
// The condition on T_KOPLATE of `d`.
QString doorLockCondition(DoorLock d);

// A kind: the tables, captions and grid every kind has, and its own.
struct EntryDescriptor : payments::EntryDescription {
    QString listName;    // "A_T_SUBSNACHLS"
    QString editorName;  // "A_T_SUBSNACHLSNEW_E"
    QString newText = QStringLiteral("новый"); // the first popup item
    QString shownFlag;   // KOPLATE_SUBSID or KOPLATE_LG: 1 on the rows shown
    // Why the grid of an account shows no service, and what makes one show:
    // the services' flag of the rows shown, carried into the amounts due by
    // a recalculation.
    QString noRowsText;
    QString baseColumn;  // KOPLATE_SUMM_USLUG or KOPLATE_SUBSID_NACH
    bool balanceBaseOnly = false; // only KOPLATE_SALDO = 1 rows take shares
    bool subsidy = false;   // DocZu and the three "Новый ..." commands
    bool periodName = false; // the header keeps the period's name
    bool dates = false;     // "Субсидия за период" с/по, copied to the details
    bool detailShare = false; // details carry the slice's share (<detail>_DOLI_ID)
    bool notAboveDue = false; // the sum may not exceed what the rows shown have to pay
    // The details reduce the amount due (KOPLATE_SUMM_USLUG) of the rows of
    // the whole account and of the part outside the shares: a re-save spreads
    // over the amounts due without the header's own details.
    bool detailsReduceBase = false;

    payments::SpreadVariant variant() const override;
    std::unique_ptr<payments::SpreadEntry> newEntry() const override;
    QList<payments::DueRow> rows(fb::Database &main, fb::Database &charges,
                                 const payments::SpreadEntry &e) const override;
    QList<payments::EntryLine> lines(fb::Database &main, int npp) const override;
    void readOwnFields(fb::Query &header, payments::SpreadEntry &e) const override;
    void setOwnFields(fb::StoredProc &header, const payments::SpreadEntry &e) const override;
    void setOwnPartFields(fb::StoredProc &part, const payments::SpreadEntry &e, const payments::DueRow &row,
                          const payments::StoredSlice &slice) const override;
};

// The six kinds.
const EntryDescriptor &subsidyChargeEntry();       // "A_T_SUBSNACHLS"
const EntryDescriptor &subsidyRecalculationEntry(); // "A_T_SUBSIDPERLS"
const EntryDescriptor &subsidyPaymentEntry();      // "A_T_SUBSOPLATLS"
const EntryDescriptor &subsidyOpeningEntry();      // "A_T_SUBSID_SALDO_IN_LS"
const EntryDescriptor &benefitOpeningEntry();      // "A_T_LG_SALDO_IN_LS"
const EntryDescriptor &benefitPaymentEntry();      // "A_T_LGOPLAT_LS"

extern const QString kPlaceGoneRefusal; // "Период или часть л/с этой записи не найдены. ..."

// One header as its editor holds it: the fields of every entry kind and the
// subsidy's own.
struct AccountEntry : payments::SpreadEntry {
    QDate begin, end; // "Субсидия за период"; null = blank
    DoorLock doorLock = DoorLock::All;
};

struct StoredAccountEntry {
    AccountEntry entry;
    payments::StoredSlice slice;
    QString accountNumber;
};
std::optional<StoredAccountEntry> loadAccountEntry(fb::Database &main, const EntryDescriptor &d, int npp);
// The header's details as the spreading editor shows them per row (the
// header's slice on each).
QList<payments::EntryLine> accountEntryLines(fb::Database &main, const EntryDescriptor &d, int npp);

// The amounts-due rows an entry is spread over (base column read into
// DueRow::due); `own` the header's stored details, added back where they
// reduce the base.
QList<payments::DueRow> entryRows(fb::Database &charges, const EntryDescriptor &d, const AccountEntry &e,
                                  const QList<payments::EntryLine> &own = {});

using SaveResult = payments::EntrySaveResult;
using EntryPlan = payments::EntryPlan;

// The rules of a save without the database (payments::planSpreadEntry of the
// kind's variant): refusals, the spread and the kopeck difference (the kopeck
// service's line, else the user's choice).
SaveResult planAccountEntry(const EntryDescriptor &d, const AccountEntry &e, const QList<payments::DueRow> &rows,
                            const QList<payments::Mark> &marks, const QSet<int> &kopeckServices,
                            const payments::EntryDialogue &dialogue, EntryPlan *plan);

// The one entry writer, on a kind's descriptor.
using AccountEntryWriter = payments::EntryWriter;

} // namespace subsidies

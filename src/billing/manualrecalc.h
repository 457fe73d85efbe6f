#pragma once
// Corrections by hand per service group of the city centre: a manual
// recalculation (T_NACHPERRUK) changes the period's charges through one
// companion row of kind 3 in T_NACHFULLPER; a manual opening balance
// (T_SALDOPERRUK) changes the opening balance through one companion row in
// T_SALDO_IN. The document and its companion are written and deleted in one
// transaction, so that the period's figures never see a document without its
// companion or a companion without its document.
//
// The balance transfer and the overpayment move write the same pair through
// the `...In` steps inside transactions of their own.
#include "platform/decimal.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace fb {
class Database;
class Transaction;
} // namespace fb

namespace billing {

enum class ManualKind {
    Recalculation,  // T_NACHPERRUK, companion in T_NACHFULLPER
    OpeningBalance, // T_SALDOPERRUK, companion in T_SALDO_IN
};

// Table and column names of one kind: "T_NACHPERRUK", "NACHPERRUK".
QString manualTable(ManualKind kind);
QString manualStem(ManualKind kind);

struct ManualEntry {
    int npp = -1;       // the document's key; -1 until written
    int account = -1;   // LS_NPP
    Decimal sum;        // positive adds, negative takes off
    int groupCode = -1; // USLUGS_ID of the service group; -1 when none chosen
    QString basis;
    int share = 0;      // DOLI_NPP; 0 no share chosen, -1 the account keeps none
    int document = -1;  // PERERBRSALDO_NPP of a balance transfer; -1 entered by hand
};

// The basis of the rows booked by the balance transfer and the overpayment move.
QString transferBasis();    // "авт. пер."
QString overpaymentBasis(); // "перенос переплаты с вх .сальдо"

// One entry of the share list of the card: its key and its label.
struct ManualShareChoice {
    int key = 0;
    QString label;
};

// The share list of an account: "доля не выбрана" (0) for the contract types
// 4 and 9, else "нет долей в л.с." (-1), then one entry per share of the
// account, "владелец <surname> <name> <patronymic>, доля<num>/<den> доля".
QList<ManualShareChoice> manualShareChoices(fb::Database &main, int account);
// The index of `key` in the list, 0 when it is not there.
int shareIndex(const QList<ManualShareChoice> &choices, int key);

// The service (USLUGS_USLUG_ID) of the group with the code `groupCode`
// (USLUGS_ID); 0 when no group has that code.
int groupService(fb::Database &main, fb::Transaction &tr, int groupCode);

// Why an entry cannot be written, or "" when it can: a manual entry counts in
// the period only through its group's service, so an entry without a group,
// with a code no group has, or of a group without a service is refused
// (its companion would carry service 0, which no line of the ledger reads).
// `service`, when given and above 0, is the service the caller books the
// companion to, whatever the group.
QString manualEntryRefusal(fb::Database &main, fb::Transaction &tr, const ManualEntry &e,
                           std::optional<int> service = std::nullopt);
QString manualEntryRefusal(fb::Database &main, const ManualEntry &e);

// Called between the document and its companion (tests inject failures).
using Midway = std::function<void()>;

// Steps inside the caller's transaction. The document is inserted when its
// npp is below 1 (the new key is stored in `e.npp`), else updated; its old
// companion is deleted and the new one written with `service` (the group's
// service when not given). An entry that manualEntryRefusal refuses is not
// written: fb::Error with the refusal's text.
void writeManualEntryIn(fb::Database &main, fb::Transaction &tr, ManualKind kind, ManualEntry &e,
                        std::optional<int> service = std::nullopt, const Midway &midway = {});
void deleteManualEntryIn(fb::Database &main, fb::Transaction &tr, ManualKind kind, int npp,
                         const Midway &midway = {});

// The same, each as one transaction of its own: a failure rolls the whole
// step back and is passed on. The transaction takes the money guard
// (MoneyWrite): beside another user's recalculation run RecalcLockBusy,
// nothing written.
void saveManualEntry(fb::Database &main, ManualKind kind, ManualEntry &e, const Midway &midway = {});
void deleteManualEntry(fb::Database &main, ManualKind kind, int npp, const Midway &midway = {});

// A document as stored; nothing when the key is unknown.
std::optional<ManualEntry> readManualEntry(fb::Database &main, ManualKind kind, int npp);

} // namespace billing

#pragma once
// The single payment document (ЕПД): the ledger rows a run prints, the
// options and state the build reads, and the block of the twelve variants
// registered with the build frame. The rules themselves are in epdrules.h.
//
// A command (options window, menu "ЕПД", the account editor) fills
// epd::state().options, app().EpdBankPercent and, for the subsidy
// certificate, state().PrevMonthSubsidyCharges; chooses the rows with
// selectLedgerRows and runs the kind:
//
//     epd::selectLedgerRows({.month = 1, .year = 2024});
//     reports::runKind("EPDGostFull", epd::templateFor("EPDGostFull", options));
#include "reports/epdrules.h"

#include "platform/fbdb.h"

#include <memory>
#include <optional>

namespace reports::epd {

// What OpenEpdLedgerRows selects. A slice filter of -1 takes the rows
// without that key (0), one above 0 that key, -2 every key above 0, and 0
// every row whatever its key.
struct LedgerFilter {
    bool selection = false; // only the current user's report account list
    int month = 0;          // 0 = January
    int year = 0;
    int epdByShares = 0;    // -1: accounts not printed by shares, -2: those that are, else any
    qint64 account = -1;    // -1: every account
    int rate = -1;
    int certificate = -1;
    int share = -1;
};

// The conditions of a filter on T_KOPLATE, values bound in order; the
// subsidy certificate narrows its month before by the same slice.
void ledgerConditions(const LedgerFilter &f, QStringList &where, QList<fb::Value> &params);

// The ledger rows the next build prints: the build reads them through one
// cursor on the charges database, every value bound, ordered by house, flat,
// account, share, certificate, rate recalculation and service, and keeps
// only the rows of the due slice it is printing (a run of the whole base
// holds one document's rows, not the period's).
void selectLedgerRows(const LedgerFilter &f);
// Whether the filter takes any row (the share pass of the main menu runs
// only then).
bool hasLedgerRows(const LedgerFilter &f);

// selectLedgerRows, and the rows fetched whole into state().ledger for a
// caller that reads them itself; the build does not use them.
fb::Query &OpenEpdLedgerRows(const LedgerFilter &f);

// What the build reads besides the report state of app().
struct EpdState {
    EpdOptions options;
    // The subsidy certificate's charges less benefits of the month before,
    // over the subsidised services (subsidyChargeBase()).
    Decimal PrevMonthSubsidyCharges;
    std::optional<LedgerFilter> filter; // the rows selectLedgerRows chose
    // The user chose to print without the organisation's requisites in an
    // earlier pass of the same command: its later passes do not ask again.
    bool requisitesAccepted = false;
    std::unique_ptr<fb::Query> ledger;  // the rows OpenEpdLedgerRows fetched
    // The last build: the ledger rows it read, and the most it held at once.
    qint64 ledgerRowsRead = 0;
    int ledgerRowsHeldPeak = 0;
    // A build listed documents without a barcode or a bank part in the log
    // window; bringNotesInFront() brings the log in front of the previews.
    bool notesShown = false;
};
EpdState &state();

// After the previews of a print are shown: the log of the documents its
// builds printed without a barcode or a bank part comes in front of them,
// or the user would see a strip of it behind the previews; nothing when
// the builds listed none.
void bringNotesInFront();

// Sum over the account's ledger rows of the period whose service takes a
// subsidy of charges less benefits, where that is not negative.
Decimal subsidyChargeBase(fb::Database &nach, qint64 account, int month, int year);

// The template a variant prints with: "EPDSUBSID.frf" for the subsidy
// certificate, else "epd.frf" / "epd_pena.frf" (the penalty option), or
// the one-per-sheet forms "epd_onels.frf" / "epd_onels_pena.frf", which the
// one-account print always takes and the main-menu print with `oneSheet`.
QString templateFor(const QString &kind, const EpdOptions &o, bool oneAccount = false);

// The message and the letterhead in the data folder's Report.
QString messageFileName();    // "сообщение для епд.rtf"
QString letterheadFileName(); // "шапка.rtf"
// Their one place: the data folder's Report, never the program's. The
// message is the office's own text, edited where the options window opens
// it; a copy beside the program is a sample and never prints.
QString dataReportPath(const QString &fileName);

// Registers the twelve kinds with the build frame.
void registerEpdKinds();

// The bands and objects the block shows and switches.
QStringList bands();
QStringList objects();

} // namespace reports::epd

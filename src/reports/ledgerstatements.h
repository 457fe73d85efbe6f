#pragma once
// Statements over the ledger of the charges database, built in code:
//   - "unshahmatica": the turnover chessboard, one line per account and one
//     column per ticked service, with "Итого", "% Банка" and "Итого с %
//     Банка", a page per house;
//   - "spravki_per": what the recalculation by one certificate changed, by
//     month and service, charges then benefits;
//   - "DolgProporc", "DolgPoPeriodam": accounts (and their periods) that paid
//     less than a percentage of their charges;
//   - "VseOplatiLSDate", "VseOplatiLS", "VseOplatiUSL": payments by account
//     and register, by account, by service;
//   - "PeniPoLsMonths": the penalty accrual rows of each account by month;
//     the total opening penalty is the range's (each account's first month
//     of the range), the accrued one every month's.
//
// Each kind reads its rows with one query per section and sums them exactly
// (Decimal). Period ranges compare year × 12 + month, so a range across a new
// year takes every period in between. With a selection chosen in the kind's
// dialog the rows are narrowed to the current user's report account list
// through reports::accountJoin.
#include "platform/decimal.h"
#include "selections/fieldsets.h"
#include "selections/selectionsql.h"

#include <QDate>
#include <QString>
#include <memory>

namespace selections { class ListWriter; }

namespace reports {

// ---- sums and texts ----

// The part of a gross amount the bank keeps at `percent`: x / (100 − p) × p,
// rounded to kopecks half to even. 0 for a percent of 0, below 0 or of 100
// and more (no gross amount exists for those).
Decimal bankShare(const Decimal &amount, const Decimal &percent);

// paid ÷ charged × 100 is strictly below `percent`, compared exactly (no
// rounding of the percentage). Never for charged 0.
bool paidBelow(const Decimal &paid, const Decimal &charged, const Decimal &percent);
// paid ÷ charged × 100 to four decimals (0 for charged 0), for printing.
Decimal paidPercent(const Decimal &paid, const Decimal &charged);

// An area or other measure as general text: no fixed decimals, trailing
// zeros dropped, decimal comma ("45,6", "50").
QString plainNumber(const Decimal &v);

// dd.MM.yyyy, empty for no date.
QString statementDate(const QDate &d);
// "с <first> по <last>" of two dates.
QString dateRangeText(const QDate &first, const QDate &last);
// "реестр № 7 от 01.02.2024".
QString registerText(int reestr, const QDate &date);

// ---- the queries (params bound in the order they stand) ----

// The chessboard's ledger rows from `from` to `to` (year × 12 + month) of one
// kind of charges, unsorted (the kind sums them per account and orders the
// accounts): house, account, address, owner, the five measures, bank
// percent, service code, sum, ITOGONACH, flat number and letter, service,
// year × 12 + month.
selections::SqlPart chessboardQuery(int from, int to, selections::ChargeVariant variant, bool selection);

// Charged (KOPLATE_SUMM_USLUG) and paid sums per account over the range,
// of the account's own rows with its certificate and rate slices, not its
// shares (as the turnover statements count); `byPeriod` also per period (year, month) and takes the
// paid column KOPLATE_OPLAT_PERALL, else KOPLATE_OPLAT_OPLAT.
selections::SqlPart dueSumsQuery(int from, int to, bool byPeriod, bool selection);

enum class PaymentGrouping { AccountRegister, Account, Service };
// Payments whose register date lies in [from, to], summed per account and
// register, per account, or per service code.
selections::SqlPart paymentSumsQuery(PaymentGrouping grouping, const QDate &from, const QDate &to, bool selection);

// Penalty rows of the range, by account, year, month: account, address,
// period, rate, debt, debt's first and last day, days, first and last day
// counted, opening penalty, penalty, share, year × 12 + month.
selections::SqlPart penaltyQuery(int from, int to, bool selection);

// The recalculation lines of a certificate (charges or benefits): one per
// month, year, service and day counts, with the sum of the reversals (as a
// positive amount) and of the new charges; by year, month, service.
selections::SqlPart recalculationLinesQuery(bool benefits, int certificate);

// ---- the payment list by account, read ahead ----

// "Поступления по л.с." reads every account's sums of its dates on a
// connection of its own, on a thread of its own, beside the work of the
// program's connections: the connection is opened when the command starts
// (while its dialog is shown), the read starts at the dialog's OK (while the
// selection step writes the account lists and the build walks the accounts)
// and the build takes what was read for its own dates; otherwise, or when
// the read ahead failed, it reads for itself. The command drops the read
// ahead on every way out, which waits for the read still running and leaves
// the connection to close on a thread (fb::closeBeside). With `lists` (the
// writer its dialog's selection step starts) the build keeps the accounts the
// write was given instead of reading the just-written list.
void openPaymentListAhead(std::shared_ptr<selections::ListWriter> lists = nullptr);
void readPaymentListAhead(const QDate &from, const QDate &to);
void dropPaymentListAhead();

// ---- registration ----

// The kinds of this file, and the action "spravki_per" that the
// certificate windows' report buttons run.
void registerLedgerStatementKinds();

} // namespace reports

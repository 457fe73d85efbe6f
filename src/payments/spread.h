#pragma once
// The spread of one sum of an account (a payment, an opening balance, a
// recalculation, a benefit or subsidy entry) over the account's amounts due
// of one period and due slice: one pure function, no database, no window.
//
// Rules, all in exact decimals rounded to kopecks half to even:
// - a row given a sum by hand gets exactly that sum (its "manual line");
// - the rest S = amount - the manual sums goes to the rows marked for the
//   spread, in proportion to their base: the amount due, or in the
//   closing-balance mode the closing balance where it is not negative;
// - with the voluntary rule (payments), rows of voluntary services are paid
//   their whole base only when the rest covers every marked row (case B);
//   otherwise they get nothing and the others share S (case A);
// - with bank parts (payments), every line gets its share of the payment's
//   bank part: manual lines by their own ratio, the other lines share what
//   the manual ones left, in proportion to their bank percentage due;
// - nothing is written when no marked row has a base, manual sums included.
// What the lines miss of the amount (and of the bank part) is the
// remainder; kopeckLine()/placeRemainder() put it on the kopeck service's
// line, or the caller lets the user pick one (remainderChoiceTexts()).
#include "platform/decimal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace payments {

// The due slice of an amounts-due row as the ledger keys it: share 0 is the
// whole account, 1 the account without its shares, any other the share's
// DOLI_NPP; certificate and rate recalculation below 1 are none.
struct RowSlice {
    int share = 0;
    int certificate = 0;
    int rate = 0;
    friend bool operator==(const RowSlice &, const RowSlice &) = default;
};

// One amounts-due row (T_KOPLATE) as the spread reads it.
struct DueRow {
    int key = 0;           // KOPLATE_NPP
    int service = 0;       // KOPLATE_USLUG_NPP
    int serviceCode = 0;   // KOPLATE_USLUGS_ID, the centre's code
    QString serviceName;   // KOPLATE_USLUGS_NAME
    RowSlice slice;        // KOPLATE_DOLI_ID, _SPRAVKI_ID, _STAVKIPER_ID
    int month = 0;         // KOPLATE_SETTINGS_MONTH, 0 = January
    int year = 0;
    QString periodName;    // KOPLATE_SETTINGS_NAME
    Decimal due;           // KOPLATE_SUMM_USLUG
    Decimal closing;       // KOPLATE_SALDO_OUT
    Decimal bankDue;       // KOPLATE_BANKPROCENT_KOPLATE
    bool voluntary = false;      // KOPLATE_DOBR = 1
    bool balanceService = false; // KOPLATE_SALDO = 1
    Decimal quantity;      // KOPLATE_NP_NASKOLKONACH
    Decimal rate;          // KOPLATE_NP_TARIF
    int chargeKind = 0;    // KOPLATE_VIDNACH_ID
};

// The user's choice for one row: whether it takes part in the proportional
// spread, and its sum given by hand (0 = none). A sum given by hand, also 0,
// takes the row out of the proportional spread.
struct Mark {
    bool spread = true;
    Decimal manual;
    friend bool operator==(const Mark &a, const Mark &b) { return a.spread == b.spread && a.manual == b.manual; }
};

// The marks of a spreading editor, kept by the editor itself (never in the
// shared amounts-due rows, which every rebuild and every other user
// overwrites), keyed by period, service and due slice: a sum given to one
// share's service is that share's alone.
class MarkBook {
public:
    Mark markOf(const DueRow &row) const;
    void set(const DueRow &row, const Mark &mark);
    void clear() { m_marks.clear(); }
    bool isEmpty() const { return m_marks.isEmpty(); }
    // The marks of `rows`, in their order.
    QList<Mark> marksOf(const QList<DueRow> &rows) const;
    // The sum of the manual sums of `rows`.
    Decimal manualTotal(const QList<DueRow> &rows) const;

private:
    struct Key {
        int month, year, service;
        RowSlice slice;
        friend bool operator==(const Key &, const Key &) = default;
    };
    friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.month, k.year, k.service, k.slice.share, k.slice.certificate, k.slice.rate); }
    static Key keyOf(const DueRow &row);
    QHash<Key, Mark> m_marks;
};

// The base of a spread: the amounts due, or the closing balances.
enum class SpreadBase { AmountsDue, ClosingBalance };

// What kind of entry spreads; one value configures both the spreading
// editor (rows shown, slice list) and the function (rules).
struct SpreadVariant {
    bool voluntaryRule = true;       // voluntary services paid only in full (cases A and B)
    bool bankParts = true;           // every line carries its part of the bank amount
    bool closingBalanceBase = true;  // the closing-balance base may be chosen
    bool balanceServicesOnly = false; // only rows of services kept in balances (KOPLATE_SALDO = 1)
    bool withoutSharesItem = true;   // the slice list offers "только л/с без долей"
    bool emptySpreadDeletes = true;  // a spread of nothing deletes the entry
    // Rows of every service shown, but only those kept in balances take a
    // proportional share (their manual sums still count).
    bool balanceBaseOnly = false;
    // Manual lines are written even when no marked row has a base.
    bool manualWithoutBase = false;
    // The sum may not exceed the amounts due of the rows shown (a subsidy
    // larger than the bill would leave every service owing less than
    // nothing): such a save is refused, naming both sums.
    bool notAboveDue = false;
    // A further condition on the amounts-due rows shown (constant text of
    // the entry's kind, never a typed value), e.g. " and KOPLATE_SUBSID = 1 ".
    QString rowCondition;
    // The column of T_KOPLATE the proportional spread goes by (DueRow::due);
    // empty: the amount due KOPLATE_SUMM_USLUG.
    QString baseColumn;

    static SpreadVariant payment();
    static SpreadVariant openingBalance();
    static SpreadVariant recalculation();
};

struct SpreadInput {
    QList<DueRow> rows;
    QList<Mark> marks;     // parallel to rows; missing entries are untouched marks
    Decimal amount;        // the sum to spread (without bank part and penalties)
    Decimal bank;          // the bank part of it
    SpreadBase base = SpreadBase::AmountsDue;
    bool keepMarks = true; // false: marks and manual sums count for nothing
    // Parallel to rows: what the entry's own earlier lines took from each
    // row's closing balance; added back in the closing-balance mode, so that a
    // second save spreads over the same base as the first.
    QList<Decimal> ownEarlier;
};

struct SpreadLine {
    int row = -1;    // index into SpreadInput::rows
    Decimal amount;  // kopecks
    Decimal bank;    // kopecks
    bool manual = false;
};

enum class SpreadCase {
    None,       // no marked row has a base: nothing is spread
    NotCovered, // voluntary services get nothing (also: no voluntary rows)
    Covered,    // voluntary services paid in full
};

struct SpreadResult {
    SpreadCase spreadCase = SpreadCase::None;
    QList<SpreadLine> lines;
    Decimal remainder;     // amount - the lines' total
    Decimal bankRemainder; // bank - the lines' bank total

    Decimal total() const;
    Decimal bankTotal() const;
    // The spread comes to nothing (its lines add up to 0).
    bool isEmpty() const { return total().isZero(); }
    bool hasRemainder() const { return !remainder.isZero() || !bankRemainder.isZero(); }
};

SpreadResult spreadOverServices(const SpreadInput &input, const SpreadVariant &variant);

// The line that takes the remainder without asking: the first line of a
// kopeck service (S_USLUG.USLUG_KOP = 1) whose amount is not 0; -1 when none.
int kopeckLine(const SpreadResult &result, const QList<DueRow> &rows, const QSet<int> &kopeckServices);
// Adds both remainders to line `line`; the remainders become 0.
void placeRemainder(SpreadResult &result, int line);
// The check list that lets the user pick the line: one item per line,
// "<service> ,уже распределено:<amount>".
QStringList remainderChoiceTexts(const SpreadResult &result, const QList<DueRow> &rows);

// The total the zero checks look at: every row's amount due, or closing
// balance (negative ones included).
Decimal baseTotal(const QList<DueRow> &rows, SpreadBase base);

// "% банка": the bank's part r(amount x percent / 100) split off the amount.
struct BankSplit {
    Decimal amount;
    Decimal bank;
};
BankSplit separateBankPart(const Decimal &amount, const Decimal &percent);

// A sum as the check list and messages print it: rounded to kopecks, with
// the decimal comma, no trailing zeros ("32,7", "7,47", "100").
QString plainAmount(const Decimal &d);

} // namespace payments

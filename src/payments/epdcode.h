#pragma once
// The barcode of the single payment document (ЕПД) as the payment scanners
// read it back: 24 digits without separators,
//
//   MM YY S C R RRRRR KK AAAAAAAAAA
//
// the month of the amounts due as stored (00 = January .. 11), the last two
// digits of the year, the share, certificate and rate-recalculation keys of
// the due slice (one digit each, 0 = none), the amount in whole roubles (5
// digits) and kopecks (2), and the account key LS_NPP (10 digits, leading
// zeros). The document writes it with epdCodeText(); the scan boxes take a
// text only once it is complete and hand it to parseEpdCode(). No database
// and no window here.
#include "accounts/amountsdue.h"
#include "payments/slices.h"
#include "payments/spread.h"
#include "platform/decimal.h"

#include <QString>
#include <optional>

namespace payments {

inline constexpr int kEpdCodeLength = 24;

// What a well-formed code carries.
struct EpdCode {
    QString text;        // the code as scanned
    int month = 0;       // 0 = January
    int yearDigits = 0;  // 0..99, the year's last two digits
    StoredSlice slice;   // a digit 0 is none (-1)
    Decimal amount;      // roubles and kopecks, exact
    qint64 account = 0;  // LS_NPP, leading zeros dropped
};

// The refusal texts of the scan boxes.
extern const QString kUnreadableCode; // "Штрих-код не распознан: " + the text
extern const QString kUnknownAccount; // "Нет л.с. с кодом " + the key

// The fields of `text`, or nothing when it is not a code: not exactly 24
// characters, a character that is no decimal digit, a month above 11.
std::optional<EpdCode> parseEpdCode(const QString &text);

// The barcode text of a document: the period's month (0..11) and year, the
// slice's keys as the ledger holds them (below 1 written 0), the total to
// pay and the account. Nothing when the code cannot carry them (a key of
// two digits, a negative total or one of 100000 roubles or more, an
// account key of more than ten digits), so that no document ever carries a
// code a scanner would read as something else.
std::optional<QString> epdCodeText(int month, int year, int share, int certificate, int rate, const Decimal &amount,
                                   qint64 account);

// The item of a spreading editor's slice list a code names: the first one
// whose share, certificate and rate-recalculation keys all equal the
// code's; -1 when there is none.
int codeSliceIndex(const QList<accounts::DueSlice> &slices, const StoredSlice &code);

// Whether a period of year `year` is the code's: its year written in
// digits has the code's two digits as its third and fourth characters.
bool yearMatchesCode(int year, int yearDigits);

// The bank part of a scanned amount: amount x (bank parts due) / (amounts
// due), both summed over the rows that are not voluntary and take part in
// the spread, rounded to kopecks; nothing when either sum is 0.
std::optional<Decimal> scannedBankPart(const QList<DueRow> &rows, const QList<Mark> &marks, const Decimal &amount);

} // namespace payments

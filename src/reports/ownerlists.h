#pragma once
// Lists of owners by house for the capital-repair subsidy, built in code
// over the shared house walk (housewalk.h), a page per house:
//   - "spisoklssobstveniki": a row per owner share (contract keys 4 and 9)
//     or per account owner, with its area and its percentage of the house's
//     own area;
//   - "spisoklssob_osnprog": a row per flat with its owners and payers,
//     their arrival dates, areas, warrant and contract;
//   - "spisoklsdoc": each account's warrant and contract;
//   - "spisoklssob_podezd": flats with their areas by entrance, first-floor
//     runs and entrance subtotals;
//   - "spisoklssob_ssovmesnprog": a row per resident (present residents and
//     owners who left), the flat's figures on its first row, each with the
//     share fraction and a current-benefit mark.
// The persons come from one query per kind, never one per account.
#include "platform/decimal.h"
#include "reports/housewalk.h"

#include <QDate>
#include <QString>

namespace reports {

// The flat as the owner lists print it: "7", "7 б", " б", empty for none.
QString ownerFlatLabel(qint64 number, const QString &letter);

// part ÷ area × 100 to two decimals (half to even) followed by "%"; empty
// for an area of 0.
QString percentText(const Decimal &part, const Decimal &area);
// The same number without the sign, for sums; 0 for an area of 0.
Decimal percentOf(const Decimal &part, const Decimal &area);

// "Ордер: <warrant>", ", " and "Договор: <contract>" of those that are set.
QString basisText(const QString &warrant, const QString &contract);

// An arrival date as the lists print it: dd.MM.yyyy, empty for none.
QString arrivalText(const fb::Value &date);

void registerOwnerListKinds();

} // namespace reports

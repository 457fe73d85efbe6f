#pragma once
// Lists by house for the capital-repair subsidy, built in code over the
// shared house walk (housewalk.h): a page per house with the organisation
// header, the house's title bands and its rows, then the house's footers.
//   - "spisoklskapital": flats of settlement type 1 or 2 without second
//     housing, by the six groups (ownership form 1, 2, other × settlement
//     type 1, 2), each group's area subtotal on its last printed row.
#include "reports/housewalk.h"

#include <QString>

namespace reports {

// The flat as the capital-repair lists print it: " кв.7", " кв.7 б", " б",
// empty for flat 0 without a letter.
QString capitalFlatLabel(qint64 number, const QString &letter);

// The ownership form in words: "муниципальная" (code 1), "приватизированная"
// (code 2), "частная (единственная)" (any other).
QString ownershipText(qint64 code);

// The group of a listed flat, 1 … 6, by ownership form code (1, 2, other)
// and settlement type code (1, 2); 0 for no group (no ownership form).
int capitalGroup(const fb::Value &ownershipCode, qint64 settlementCode);

// The walk's query of "spisoklskapital": settlement types 1 and 2 without
// second housing, by group, then flat.
selections::SqlPart capitalQuery(bool selection, int house);

void registerCapitalListKinds();

} // namespace reports

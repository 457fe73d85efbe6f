#pragma once
// Form 22-ЖКХ: what was due, paid, and granted as benefits and subsidies, by
// group of services and kind of house, from the amounts-due ledger
// (T_KOPLATE) of the charges database and the houses of the main database.
//
// Only the whole account's ledger lines count (no share, certificate or
// rate-recalculation slice: all three slice keys below 1). Periods are
// compared as year × 12 + month, so a range over a new year takes every
// month in between. Money is written in thousands of roubles rounded to two
// decimals; area rounded to two decimals; residents as integers.
#include "statform.h"

#include <QList>

namespace statforms {

// Which houses a row of sheet 3 sums.
enum class HouseKind {
    Chosen,             // the chosen house, or all houses (one query)
    ChuteAndLift,       // houses with a rubbish chute and a lift
    NoChuteOrLift,      // houses lacking either (a missing count is none)
    AllHouses,          // all houses, whichever house was chosen
    StoveCode1,         // houses whose stove type has the code 1
    StoveCode2,         // ... the code 2
};

struct Form22Row {
    int row = 0;
    QList<int> codes; // the city centre's service codes, in the order of the alternatives
    HouseKind houses = HouseKind::AllHouses;
};

// The ten rows of sheet 3, in the order they are filled.
const QList<Form22Row> &form22Rows();
// The six columns of sheet 3: to pay, paid, benefits, subsidies, area, residents.
const QList<int> &form22Columns();

// The accumulators of one row: money in roubles and area unrounded.
struct RowSums {
    double toPay = 0, paid = 0, benefits = 0, subsidies = 0, area = 0;
    qint64 residents = 0;
};

// ---- the queries (values bound, in the order they stand) ----

// One alternative of a ledger condition: the period, the three slice keys,
// then (where given) the house and the service, or the service and the house
// when `serviceFirst`.
void ledgerTerm(selections::SqlPart &q, const RunParameters &p, bool first, std::optional<int> house,
                std::optional<int> code, bool serviceFirst = false);
// The six money sums of a row's codes, in one house or in all.
selections::SqlPart amountsQuery(const RunParameters &p, const QList<int> &codes, std::optional<int> house);
// Residents and area of the distinct accounts (number, residents, area) of
// the row's codes.
selections::SqlPart areaResidentsQuery(const RunParameters &p, const QList<int> &codes, std::optional<int> house);
// The houses of a house-list row (main database).
selections::SqlPart houseListQuery(HouseKind kind, int houseId);

// Writes the six cells of a row of the current sheet.
void putRow(FilledForm &form, int row, const RowSums &s);

// The fill step: sheet 2's three totals, sheet 3's ten rows; leaves sheet 3
// current. Reads `main` (houses) and `charges` (the ledger), each in one
// read-only snapshot. The ledger is read in three grouped queries (sums by
// house and service code; distinct accounts by house and row; distinct
// accounts by row), summed exactly, so that every cell equals what the
// composed per-row, per-house queries give (fillForm22Composed).
void fillForm22(FilledForm &form, const RunParameters &p, fb::Database &main, fb::Database &charges);
// The same figures, one composed query per cell group and per house: the
// measure the grouped fill is checked against.
void fillForm22Composed(FilledForm &form, const RunParameters &p, fb::Database &main, fb::Database &charges);

// The menu command "N221".
void runForm22();
void registerForm22();

} // namespace statforms

#pragma once
// "Начислено-оплачено по льготам" (NNACHLG): the benefit snapshot by period
// and the statement over it.
#include <functional>

namespace fb {
class Database;
}

namespace reports {

struct BenefitSnapshotOutcome {
    int benefits = 0; // rows of the book copied
    int charges = 0;  // rows of T_LGNACHPERIOD written for the period
    int payments = 0; // rows of T_LGOPLATPERIOD written for the period
};

// Replaces the charges database's copy of the benefit book (S_LG) and the
// current period's rows of T_LGNACHPERIOD and T_LGOPLATPERIOD with what the
// main database holds now (its S_LG and the views LGLGOTU_NACH,
// LGLGOTU_OPLAT, read in one snapshot), in one transaction: a failure leaves
// the previous snapshot whole. The period's name is "<month> <year>".
// `beforeRow` (tests) is called before each row written with the rows
// written so far.
BenefitSnapshotOutcome RefreshBenefitPeriodTotals(fb::Database &main, fb::Database &charges,
                                                  const std::function<void(int written)> &beforeRow = {});

// The command NNACHLG: the snapshot, then the statement SVOD_NACHOPLLG over
// the range of "AViborPeriod".
void registerBenefitPeriodCommands();

} // namespace reports

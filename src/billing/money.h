#pragma once
// Rounding of money to kopecks as the ledger keeps it: to the nearest kopeck
// with halves going to the even kopeck, applied to the exact value (1.015
// gives 1.02, where a binary double would give 1.01).
#include "platform/decimal.h"

namespace money {

Decimal roundKopecks(const Decimal &v);

} // namespace money

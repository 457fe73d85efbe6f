#include "money.h"

namespace money {

Decimal roundKopecks(const Decimal &v) { return v.rescaled(2, Decimal::Rounding::HalfEven); }

} // namespace money

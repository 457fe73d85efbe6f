#pragma once
// How every report prints a number.
#include "decimal.h"

#include <QString>

namespace report {

// A number rounded to `decimals` (an exact half going to the even digit, as
// the program rounds money everywhere) with the decimal comma: "1234,56",
// "0,00", "-5,10". formatValue ("[SUMMA:0.00]") and the kinds' money texts
// both print through it, so a template and a kind never differ by a kopeck.
QString numberText(const Decimal &v, int decimals = 2);

} // namespace report

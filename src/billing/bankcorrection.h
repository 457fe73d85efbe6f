#pragma once
// The bank's percentage on the amounts due of one result of lines. The server
// gives each line its own share of the bank's percentage; rounded line by line
// they need not add up to the percentage of the total. Lines are grouped by
// their service's percentage p: over a group the total is
// p * (sum of amounts due) / (100 - p), rounded to kopecks. Every line of the
// group but the last keeps its own value rounded to kopecks; the last takes
// the group's rounded total less the rounded values of the others, so that
// the lines of a group always add up to the group's rounded total. A group
// with p of 100 or more has no such total: its lines keep their own values.
#include "platform/decimal.h"

#include <QVector>

namespace billing {

struct BankLine {
    Decimal percent;      // the service's bank percentage p
    Decimal amountDue;    // the line's amount due, as returned
    Decimal bankOnAmount; // the bank percentage the server gave the line
};

// The bank percentage of each line in the same order, corrected and rounded
// to kopecks.
QVector<Decimal> correctedBankPercent(const QVector<BankLine> &lines);

} // namespace billing

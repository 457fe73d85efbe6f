#pragma once
// The bank's percentage: one rule for the ledger and for every document that
// prints the bank's fee.
//
// A service carries its own percentage p (S_USLUG.USLUG_BANKPROCENT); the
// bank takes p of the gross, so the fee on an amount a is p * a / (100 - p).
// Amounts at one percentage are added up and the fee is taken of their sum,
// rounded to kopecks once: where every service has the same percentage the
// fee is the percentage of the whole total, and where they differ each
// percentage is taken of its own services' amounts only. A percentage of 0,
// below 0 or of 100 and more takes nothing (no gross amount exists for 100).
//
// The ledger writes each line's share of its group's fee
// (KOPLATE_BANKPROCENT_KOPLATE): rounded line by line the shares need not
// add up to the group's fee, so every line of a group but the last keeps
// its own value rounded to kopecks and the last takes the group's fee less
// the others. A group with p of 100 or more has no such total: its lines
// keep their own values.
#include "platform/decimal.h"

#include <QList>
#include <QPair>
#include <QVector>

namespace billing {

// p * amount / (100 - p) to kopecks, halves to even (through ten decimals,
// as the ledger's PSQL twin LEDGER_BANK_TOTAL computes it); 0 for a
// percentage that takes nothing. Negative for a negative amount.
Decimal bankPartOf(const Decimal &percent, const Decimal &amount);
// Whether a percentage takes a fee at all: above 0 and below 100.
bool bankTakes(const Decimal &percent);

// The fee of a bill or of a line of a statement: amounts added at their
// services' percentages, the fee taken once per percentage.
class BankFee {
public:
    // An amount the document asks at a service's percentage.
    void add(const Decimal &percent, const Decimal &amount);
    // A fee the ledger already took of a service's amount due by this same
    // rule (KOPLATE_BANKPROCENT_KOPLATE), for a document that asks that
    // amount as it stands: it counts as the ledger wrote it.
    void addTaken(const Decimal &percent, const Decimal &fee);
    void add(const BankFee &other);

    // What the bank takes: per percentage the fee of its amounts (and the
    // fees taken), none of a percentage whose amounts come to nothing or
    // less (nothing is paid at it).
    Decimal total() const;

private:
    struct Group {
        Decimal percent, amount, taken;
    };
    Group &group(const Decimal &percent);
    QList<Group> m_groups;
};

struct BankLine {
    Decimal percent;      // the service's bank percentage p
    Decimal amountDue;    // the line's amount due, as returned
    Decimal bankOnAmount; // the bank percentage the server gave the line
};

// The bank percentage of each line in the same order, corrected and rounded
// to kopecks.
QVector<Decimal> correctedBankPercent(const QVector<BankLine> &lines);

} // namespace billing

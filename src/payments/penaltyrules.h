#pragma once
// The rules of the penalty windows, without windows: the periods a new
// accrual starts from, the penalty formulas, the values filled in
// automatically and the three-decimal sums.
//
// Penalties are kept to the thousandth of a rouble: every sum a penalty
// window reads or writes is rounded to three decimals, halves to even.
#include "billing/period.h"
#include "platform/decimal.h"
#include "platform/fbdb.h"

#include <QDate>
#include <QList>
#include <QString>

namespace payments {

// A sum of the penalty windows: three decimals, halves to even.
Decimal roundThousandths(const Decimal &v);
// A NUMERIC value rounded to thousandths; NULL gives 0.000.
Decimal thousandthsOf(const fb::Value &v);

// The periods of a new accrual in the period `current`: the days overdue run
// through the month before it (P), the debt arose in the month before that
// (B).
struct PenaltyPeriods {
    billing::Period p; // PENI_NACH_DayFirst .. PENI_NACH_DayLast
    billing::Period b; // PENI_NACH_DolgFirst .. PENI_NACH_DolgLast
    QString pLabel;    // VhZadPredName: "за Февраль 2024"
    QString bLabel;    // VhZadPredPredName
};
PenaltyPeriods penaltyPeriods(const billing::Period &current);

extern const QString kNegativePenaltyNotice; // "Пеня отрицательная, принимается равной 0."

// rate (per cent) / (300 x 100) x days x base, to the thousandth. A negative
// result (a balance that fell) is no penalty: 0, with `negative` set.
struct PenaltyResult {
    Decimal penalty;
    bool negative = false;
};
PenaltyResult penaltyByFormula(const Decimal &rate, int days, const Decimal &base);
// The base of the automatic formula: the balance of P less that of B, plus
// the opening penalty.
Decimal automaticBase(const Decimal &balanceP, const Decimal &balanceB, const Decimal &penaltyIn);

// "Получить все значения автоматически" for an account and share (a key
// below 1: the rows of no share) in the period `current`.
struct AutomaticValues {
    int days = 0;          // PENI_NACH_KOLDNZ: days of the month before the settings' period
    Decimal rate;          // PENI_NACH_STAVKAREF: the refinancing rate of the settings
    Decimal balanceP;      // PENI_NACH_NACH_IN_SUMMA: opening balances of P
    Decimal balanceB;      // PENI_NACH_NACHPRED_IN_SUMMA: opening balances of B
    Decimal penaltyIn;     // PENI_NACH_PENI_IN_SUMMA: the opening penalties
};
AutomaticValues readAutomaticValues(fb::Database &main, fb::Database &charges, int account, int share,
                                    const billing::Period &current);

} // namespace payments

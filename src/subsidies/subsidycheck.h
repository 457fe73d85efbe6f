#pragma once
// A subsidy left above its service's charge. A subsidy charge is spread over
// the account's services in proportion to what each was to pay when it was
// entered; a calculation since may charge a service less, or nothing (a
// characteristic taken away by the mass change, a certificate), and the
// subsidy spread on it would leave the account owing less than nothing for
// it, which the next payment's spread would then follow. The spread is the
// user's own (marks, manual sums, the line that takes the kopeck
// difference) and may not exceed the bill, so no calculation spreads it
// again by itself: every recalculation tells which account and service to
// correct, by saving the subsidy entry again over the new amounts due.
#include "platform/decimal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace fb {
class Database;
}

namespace subsidies {

// One service of an account whose subsidy of the open period (charged and
// recalculated) is above what its charges less benefits come to.
struct SubsidyAboveCharge {
    int account = 0;
    int service = 0;   // USLUG_NPP
    QString name;      // the service's name
    Decimal subsidy;   // the subsidy charged and recalculated
    Decimal charge;    // the charges and their recalculations less benefits
    Decimal toPay;     // what the service's line asks: charge less subsidy
};

// The services of the accounts given (none: every account with a subsidy of
// the open period) whose subsidy is above their charge, by account and
// service, read from the ledger's line of the whole account.
QList<SubsidyAboveCharge> subsidiesAboveCharges(fb::Database &main, const QList<int> &accounts = {});

// What the user reads of one: "услуга "Вывоз ТБО": субсидия 33,19 больше
// начисления 0,00, к оплате -33,19: распределите субсидию заново".
QString aboveChargeText(const SubsidyAboveCharge &s);

// The same as the lines of the calculation's check, per account.
QHash<int, QStringList> aboveChargeLines(fb::Database &main, const QList<int> &accounts);

// Adds the check to what every calculation tells (billing::addCalculationCheck).
void registerCalculationCheck();

} // namespace subsidies

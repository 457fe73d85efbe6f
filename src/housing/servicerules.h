#pragma once
// The rules of services, service codes and meters that the windows and the
// tests share: the save checks, the text of a house in a check list, the
// meter type from its context and the switch of an account's calculation
// kind after a meter of its own was written.
#include "platform/decimal.h"
#include "platform/fbdb.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace housing {

// Calculation kinds whose keys the program relies on.
constexpr int kKindHouseMeter = 1;
constexpr int kKindAccountMeters = 2;
// Meter types.
constexpr int kHouseMeter = 1;
constexpr int kAccountMeter = 2;

extern const QString kSaldoRefusal;       // balances exist, the flag cannot go off
extern const QString kServiceIdRefusal;   // USLUGS_ID taken
extern const QString kCentreCodeRefusal;  // USLUGS_ID_GCJS taken
extern const QString kReadingRefusal;     // opening reading above the closing one
extern const QString kHouseMeterRefusal;  // a house meter from an account's list
extern const QString kMeterKindMessage;   // the kind switch after an account meter

// Why a service may not be saved as typed (empty: it may). `npp` is the
// row's key, 0 for a new row. Checks, in order: the opening balances of the
// service when its balance flag is off (whatever it was when loaded), then
// the kopeck flag, which one service only may hold.
QString serviceSaveRefusal(fb::Database &db, int npp, bool saldoOn, bool kopOn);

// Why a service code may not be saved (empty: it may): the code USLUGS_ID
// names one row (-1 included), and so does the centre's code (0 included).
QString serviceCodeSaveRefusal(fb::Database &db, int npp, int uslugsId, int centreCode);

// The text of a house in a check list, from a row of T_ADRES with its
// STREET_NAME: " ул д.5 А кор.2" and so on; a house with a street begins
// with a blank.
QString houseListText(const QHash<QString, fb::Value> &row);
QString houseListText(const fb::Query &q); // the current row of an open query

// A meter's type follows from its context: the house's (no account) or an
// account's.
inline int meterTypeFor(int accountKey) { return accountKey == -1 ? kHouseMeter : kAccountMeter; }

// Why readings may not be saved (empty: they may).
QString readingRefusal(const Decimal &opening, const Decimal &closing);

// The service's default kind (-1 when it has none or does not exist).
int serviceCalcKind(fb::Database &db, int service);
// The account's kind of the service (nullopt-like -100 when it has no row).
constexpr int kNoRow = -100;
int accountCalcKind(fb::Database &db, int account, int service);

// After an account meter was written: does the account's kind of its service
// have to become "by the flat's meters"? Yes unless both the service's
// default kind and the account's own kind already are.
bool meterKindSwitchNeeded(fb::Database &db, int account, int service);
// Sets the account's kind of the service to the flat's meters (adds the row
// when the account has none), committed.
void switchToAccountMeters(fb::Database &db, int account, int service);

// How the calculation reckons a service (S_USLUG_CALC, one row per service;
// a service without a row is reckoned with the defaults below).
struct CalcSettings {
    int basis = 1;      // 1 by area, 2 by the residents, 5 by items
    int area = 1;       // 1 the total area LS_OP, 2 the living area LS_GP
    int socialNorm = 0; // 1: the area within the social norm apart from the surplus
    int benefitKind = 0; // 0 none, 1..8 the benefit category of the service
    QString flag;       // a column of the account that switches the service on
    QString flagValues; // the values that do ("2, 5"); empty: 1 or more
    bool operator==(const CalcSettings &) const = default;
};
// The choices of the service card's page "Расчет", in their order: the
// stored value and its text.
QList<QPair<int, QString>> calcBasisChoices();
QList<QPair<int, QString>> calcAreaChoices();
QList<QPair<int, QString>> calcBenefitChoices();
// The account's columns that can switch a service on, with their captions on
// the account card; the first entry (empty column) is "always".
QList<QPair<QString, QString>> calcFlagChoices();

CalcSettings readCalcSettings(fb::Database &db, fb::Transaction *tr, int service);
// Writes the row of the service (made when missing) in the caller's transaction.
void writeCalcSettings(fb::Database &db, fb::Transaction &tr, int service, const CalcSettings &s);
// Why the settings may not be saved (empty: they may): the values of the
// switching column are whole numbers separated by commas.
QString calcSettingsRefusal(const CalcSettings &s);

} // namespace housing

#pragma once
// Shares of ownership of an account (T_DOLI): the fraction that gives the
// share's areas, the checks that the shares stay within the account's areas,
// the write with the owner's move, the residents moved onto a share and the
// delete. Each command that changes several rows is one transaction.
#include "accounts/accountrecord.h"
#include "accounts/residents.h"
#include "platform/decimal.h"

#include <functional>

namespace accounts {

// The 17 written columns in the order T_DOLI_I takes them.
const QStringList &shareColumns();
inline constexpr int kMaxDenominator = 500;

struct Areas {
    Decimal total;  // OP
    Decimal living; // GP
};
// The sums of the account's other shares' areas (all but `exceptShare`),
// read at the moment of the call.
Areas otherSharesAreas(fb::Database &main, int accountNpp, int exceptShare);
// The account's stored areas.
Areas accountAreas(fb::Database &main, int accountNpp);

// Round to whole square metres, halves to the even number.
qint64 wholeMetres(const Decimal &v);

// The fraction changed: what the card's fields become.
struct FractionResult {
    int numerator = 0;
    int denominator = 0;
    bool computed = false;  // areas below hold new values
    bool refused = false;   // the fraction message; fraction reset to 0/0
    bool livingSet = false; // the living area took its value before the total was refused
    Areas areas;
};
// `numeratorChanged` tells which of the two the user changed.
FractionResult fractionToAreas(int numerator, int denominator, bool numeratorChanged, const Areas &account,
                               const Areas &others, const Areas &current);
QString fractionRefusal();
// The save's check: empty when the share's areas fit what the other shares
// leave of the account.
QString areaRefusal(const Areas &account, const Areas &others, const Areas &share);
// Required fields: contract kind and sign of secondary housing.
QString requiredRefusal(int contractKind, int secondaryHousing);

// Old owner off the share, T_DOLI_I/_U, new owner on it, one transaction.
// `values` holds the 17 columns by name. Returns the share's key. The book
// rows it names anew are held until the commit; one another user deleted
// throws usage::HoldRefused.
int writeShare(fb::Database &main, const Card &values, int npp, int loadedOwner,
               const std::function<void()> &midway = {});

// The account's residents on no share (GILEC_DOLI_ID 0) but the owner;
// archived ones only when `withArchived`. Lines "<npp> <ФИО>[ (АРХИВ)] - доля не выбрана ".
KeyedChoice residentsOnNoShare(fb::Database &main, int accountNpp, int ownerNpp, bool withArchived);
QString offerResidentsQuestion();
QString chooseResidentsCaption();
// The chosen residents onto the share, one transaction.
void moveResidentsOntoShare(fb::Database &main, int shareNpp, const QList<int> &residents,
                            const std::function<void()> &midway = {});

// The share, its residents' link, its benefit spreads and the recount of the
// account and its other shares, one transaction.
void deleteShare(fb::Database &main, int shareNpp, const std::function<void()> &midway = {});

} // namespace accounts

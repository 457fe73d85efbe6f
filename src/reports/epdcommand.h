#pragma once
// The print commands of the single payment document (ЕПД): which ledger rows
// each pass takes, which bank percentage and template a print uses, and the
// variants the options window offers. No window and no database here; the
// options window (epdoptions.h) and the commands read these rules.
#include "reports/epd.h"

#include <QSet>

#include <optional>

namespace reports::epd {

// One radio button of "Вид платежки (ЕПД)": its objectName, caption and the
// kind key a click writes into EpdKind. The objectNames are not the keys.
struct EpdVariant {
    QString component;
    QString caption;
    QString kind;
};
// The ten ordinary variants, left column top to bottom, then the right one.
const QList<EpdVariant> &epdVariants();
// The button both print commands check before the window is shown, and
// the kind it writes ("EPDGostFull").
QString defaultVariantComponent(); // "sBitBtn3"
QString defaultKind();             // "EPDGostFull"

// EpdBankPercent of a print: the typed value while "Установить % банка" is
// checked, else -1 (each row's own percentage).
Decimal bankPercentFor(const EpdOptions &o);

// A percentage typed into `Bank` or `ProcentPena`: 0 to 99,99 with at most
// two decimals, a comma or a point; empty text is 0. Anything else nullopt.
std::optional<Decimal> parsePercent(const QString &text);
// The longest text EPDPeriodName takes.
constexpr int kPeriodNameMax = 50;

// The two passes of the main-menu print. The whole-base pass leaves out the
// accounts printed by shares; the share pass prints just those, one document
// per share. "sdoli" turns the whole-base pass to the share slices,
// "sspravki" and "sSTAVKIPER" turn both passes to the certificate and the
// rate-recalculation slices.
struct EpdPasses {
    LedgerFilter wholeBase;
    LedgerFilter shares;
};
EpdPasses mainMenuPasses(const EpdOptions &o, bool withSelection, int month, int year);

// The rows of one account's print: the slice as the amounts-due page names
// it (share, certificate, rate-recalculation codes), no selection and no
// condition on printing by shares.
LedgerFilter oneAccountFilter(qint64 account, int month, int year, int share, int certificate, int rate);

// One ledger row of the month before the subsidy certificate's period.
struct ServiceCharge {
    qint64 service = 0; // KOPLATE_USLUG_ID
    Decimal charge;     // KOPLATE_NACHFULL
    Decimal benefit;    // KOPLATE_LGPOTERIFULL
};
// PrevMonthSubsidyCharges: charge less benefit over the rows of subsidised
// services, a row whose benefit exceeds its charge adding nothing; exact.
Decimal subsidisedChargeSum(const QList<ServiceCharge> &rows, const QSet<qint64> &subsidisedServices);

} // namespace reports::epd

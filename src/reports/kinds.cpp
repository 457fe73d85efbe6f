#include "reports/epd.h"
#include "reports/frame.h"
#include "reports/benefitlists.h"
#include "reports/benefitlosses.h"
#include "reports/ledgerstatements.h"
#include "reports/passportlists.h"

namespace reports {

// Each part of the code-built reports registers its kinds here, once at
// start: one call per part (its kinds, their templates, bands, objects and
// variables; frame.h tells how).
void registerKinds()
{
    epd::registerEpdKinds();
    registerBenefitListKinds();
    registerBenefitLossKinds();
    registerPassportListKinds();
    registerLedgerStatementKinds();
}

} // namespace reports

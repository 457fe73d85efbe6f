#include "reports/accountresidentreport.h"
#include "reports/epd.h"
#include "reports/epdprint.h"
#include "reports/frame.h"
#include "reports/benefitlists.h"
#include "reports/benefitlosses.h"
#include "reports/capitallists.h"
#include "reports/housesummaries.h"
#include "reports/ledgerstatements.h"
#include "reports/ownerlists.h"
#include "reports/passportlists.h"
#include "reports/accountcommands.h"
#include "reports/statforms/form22.h"
#include "reports/statforms/form26.h"

namespace reports {

// Each part of the code-built reports registers its kinds here, once at
// start: one call per part (its kinds, their templates, bands, objects and
// variables; frame.h tells how).
void registerKinds()
{
    epd::registerEpdKinds();
    epd::registerEpdCommands();
    registerBenefitListKinds();
    registerBenefitLossKinds();
    registerPassportListKinds();
    registerLedgerStatementKinds();
    registerAccountCommands();
    registerHouseSummaryKinds();
    registerCapitalListKinds();
    registerOwnerListKinds();
    registerAccountResidentKinds();
    statforms::registerForm22();
    statforms::registerForm26();
}

} // namespace reports

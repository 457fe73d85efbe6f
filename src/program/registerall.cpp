#include "program/registerall.h"

#include "accounts/accountlist.h"
#include "accounts/residentrecount.h"
#include "accounts/residentswindows.h"
#include "benefits/registry.h"
#include "billing/archivecommands.h"
#include "billing/chargelists.h"
#include "billing/deletemonth.h"
#include "billing/fullrecalcwindows.h"
#include "billing/globalsettingswindows.h"
#include "billing/manualrecalcregistry.h"
#include "billing/monthchangewindows.h"
#include "billing/raterecalcwindows.h"
#include "certificates/certificatelists.h"
#include "housing/certificatesbymeters.h"
#include "housing/houses.h"
#include "housing/meterimport.h"
#include "housing/meterreadings.h"
#include "housing/services.h"
#include "payments/registry.h"
#include "refbooks/bookregistry.h"
#include "reports/frame.h"
#include "reports/statementframe.h"
#include "selections/registration.h"
#include "subsidies/accountentrywindows.h"
#include "shell/admincommands.h"
#include "subsidies/recipientimport.h"
#include "subsidies/servicerowlists.h"

namespace program {

void registerAllWindows()
{
    refbooks::registerBooks();
    accounts::registerWindows();
    billing::registerWindows();
    billing::registerFullRecalc();
    billing::registerDeleteAndCarry();
    housing::registerServiceWindows();
    accounts::registerResidentWindows();
    accounts::registerRecountAndShareWindows();
    housing::registerHouseWindows();
    housing::registerAllCertificatesWindows();
    billing::registerListWindows();
    billing::registerCorrectionWindows();
    billing::registerRateRecalcWindows();
    housing::registerMeterReadingWindows();
    billing::registerMonthChangeWindows();
    selections::registerWindows();
    benefits::registerWindows();
    certificates::registerWindows();
    payments::registerWindows();
    subsidies::registerWindows();
    admin::registerShellAdminCommands();
    billing::registerArchiveCommands();
    housing::registerMeterImport();
    subsidies::registerRecipientImport();
    subsidies::registerServiceRowLists();
    reports::registerKinds();
    reports::registerStatementCommands();
}

}

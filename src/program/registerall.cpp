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
#include "billing/moneyguard.h"
#include "billing/monthchangewindows.h"
#include "billing/raterecalcwindows.h"
#include "billing/waitingrebuilds.h"
#include "certificates/allcertificates.h"
#include "certificates/certificatelists.h"
#include "certificates/certificaterun.h"
#include "housing/certificatesbymeters.h"
#include "housing/houses.h"
#include "housing/meterimport.h"
#include "housing/meterreadings.h"
#include "housing/services.h"
#include "payments/registry.h"
#include "refbooks/bookregistry.h"
#include "reports/frame.h"
#include "reports/gcjscommands.h"
#include "reports/gcjslosscommands.h"
#include "reports/kindcommands.h"
#include "reports/passportlists.h"
#include "reports/reportextras.h"
#include "reports/statementframe.h"
#include "reports/orgstatements.h"
#include "reports/benefitperiodtotals.h"
#include "reports/errorsearch.h"
#include "selections/registration.h"
#include "selections/reportaccounts.h"
#include "subsidies/accountentrywindows.h"
#include "shell/admincommands.h"
#include "shell/appcontext.h"
#include "shell/startuprepairs.h"
#include "shell/transferdb.h"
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
    // The window of the recalculation by house meters runs the certificates' commands.
    housing::setAllCertificatesCommands(
        {[] {
             const certificates::AllRecalcOutcome out = certificates::RecalcByAllCertificates();
             QString text = out.text;
             if (text.isEmpty())
                 text = out.refusal.isEmpty() ? out.error : out.refusal;
             return housing::AllCertificatesCommands::Result{out.written, text};
         },
         [] {
             try {
                 certificates::DeleteAllCertificatesRecalc(app().IBDatabase1);
             } catch (const billing::RecalcLockBusy &busy) {
                 billing::tellRefusal(busy);
             }
         }});
    billing::registerListWindows();
    billing::registerCorrectionWindows();
    billing::registerRateRecalcWindows();
    housing::registerMeterReadingWindows();
    billing::registerMonthChangeWindows();
    selections::registerWindows();
    // A selection by amounts due, and the ledger's other readers among the
    // selection windows, rebuild the accounts waiting for it first.
    selections::ledgerGuard() = [](QWidget *parent) { return billing::ledgerReadyToRead(parent); };
    benefits::registerWindows();
    certificates::registerWindows();
    payments::registerWindows();
    subsidies::registerWindows();
    admin::registerShellAdminCommands();
    billing::registerArchiveCommands();
    // Triggers of the calculation database that a killed transfer left off,
    // unless a recalculation by certificate (which transfers) is on now.
    startup::addRepair([] {
        AppContext &a = app();
        if (!a.IBDatabase1.isOpen() || !a.IBDatabaseArhive.isOpen())
            return;
        const certificates::CertificateRunLock lock(a.IBDatabase1);
        if (lock.held())
            transferdb::restoreSwitchedTriggersQuietly(a.IBDatabaseArhive);
    });
    housing::registerMeterImport();
    subsidies::registerRecipientImport();
    subsidies::registerServiceRowLists();
    reports::registerKinds();
    reports::registerStatementCommands();
    reports::registerOrgStatementCommands();
    reports::registerBenefitPeriodCommands();
    reports::registerErrorSearchCommand();
    reports::registerPassportListCommands();
    reports::registerKindCommands();
    gcjs::registerGcjsCommands();
    reports::registerGcjsLossCommands();
    reports::registerReportExtras();
}

}

#include "accounts/accountlist.h"
#include "housing/services.h"
#include "accounts/residentswindows.h"
#include "accounts/residentrecount.h"
#include "shell/application.h"
#include "shell/startup.h"
#include "platform/gridtexts.h"
#include "refbooks/bookregistry.h"
#include "billing/globalsettingswindows.h"
#include "billing/deletemonth.h"
#include "billing/chargelists.h"
#include "billing/manualrecalcregistry.h"
#include "billing/fullrecalcwindows.h"
#include "billing/monthchangewindows.h"
#include "housing/houses.h"
#include "housing/meterreadings.h"

int main(int argc, char **argv)
{
    Application qa(argc, argv);
    // Grids and edit menus speak Russian from the first window on.
    gridtexts::install();
    // The parts of the program beyond the shell register their windows.
    refbooks::registerBooks();
    accounts::registerWindows();
    billing::registerWindows();
    billing::registerFullRecalc();
    billing::registerDeleteAndCarry();
    housing::registerServiceWindows();
    accounts::registerResidentWindows();
    accounts::registerRecountAndShareWindows();
    housing::registerHouseWindows();
    billing::registerListWindows();
    billing::registerCorrectionWindows();
    housing::registerMeterReadingWindows();
    billing::registerMonthChangeWindows();
    return runProgram(qa);
}

#include "accounts/accountlist.h"
#include "housing/services.h"
#include "accounts/residentswindows.h"
#include "shell/application.h"
#include "shell/startup.h"
#include "platform/gridtexts.h"
#include "refbooks/bookregistry.h"
#include "billing/globalsettingswindows.h"
#include "billing/chargelists.h"
#include "billing/manualrecalcregistry.h"
#include "housing/houses.h"

int main(int argc, char **argv)
{
    Application qa(argc, argv);
    // Grids and edit menus speak Russian from the first window on.
    gridtexts::install();
    // The parts of the program beyond the shell register their windows.
    refbooks::registerBooks();
    accounts::registerWindows();
    billing::registerWindows();
    housing::registerServiceWindows();
    accounts::registerResidentWindows();
    housing::registerHouseWindows();
    billing::registerListWindows();
    billing::registerCorrectionWindows();
    return runProgram(qa);
}

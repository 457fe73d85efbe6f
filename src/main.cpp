#include "platform/gridtexts.h"
#include "program/registerall.h"
#include "shell/application.h"
#include "shell/startup.h"

int main(int argc, char **argv)
{
    Application qa(argc, argv);
    // Grids and edit menus speak Russian from the first window on.
    gridtexts::install();
    // The parts of the program beyond the shell register their windows.
    program::registerAllWindows();
    return runProgram(qa);
}

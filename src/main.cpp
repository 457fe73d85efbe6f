#include "shell/application.h"
#include "shell/startup.h"
#include "platform/gridtexts.h"

int main(int argc, char **argv)
{
    Application qa(argc, argv);
    // Grids and edit menus speak Russian from the first window on.
    gridtexts::install();
    return runProgram(qa);
}

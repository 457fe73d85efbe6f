#include "shell/application.h"
#include "shell/startup.h"

int main(int argc, char **argv)
{
    Application qa(argc, argv);
    return runProgram(qa);
}

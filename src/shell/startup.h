#pragma once
#include <QString>
#include <functional>

class Application;
// The whole run, in the working folder (startup::workingFolder()): main window, database choice, login, then the message loop.
int runProgram(Application &qa);

namespace startup {
// Run once the database choice has connected a set, before the login: the
// billing period finishes or undoes a period change that a killed run left
// half done there.
std::function<void()> &afterDatabaseChoice();

// The program's working folder, wherever the program is started from:
// $DOMSCHET_HOME, else "domschet" in the user's home folder (where
// scripts/run and scripts/ensure-set keep it). config.ini, the last login
// and a database path written there without a folder are read in it.
QString workingFolder();
} // namespace startup

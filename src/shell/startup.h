#pragma once
#include <functional>

class Application;
// The whole run: main window, database choice, login, then the message loop.
int runProgram(Application &qa);

namespace startup {
// Run once the database choice has connected a set, before the login: the
// billing period finishes or undoes a period change that a killed run left
// half done there.
std::function<void()> &afterDatabaseChoice();
} // namespace startup

#pragma once
class Application;
// The whole run: main window, database choice, login, then the message loop.
int runProgram(Application &qa);

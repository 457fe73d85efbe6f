#include "startup.h"

#include "appcontext.h"
#include "application.h"
#include "loadbasedialog.h"
#include "logindialog.h"
#include "mainform.h"
#include "startuprepairs.h"

#include <QDir>

std::function<void()> &startup::afterDatabaseChoice()
{
    static std::function<void()> hook;
    return hook;
}

int runProgram(Application &qa)
{
    AppContext &a = app();
    a.ProgramFolder = QCoreApplication::applicationDirPath();
    a.CurrentFolder = QDir::currentPath();

    MainForm main;
    auto closeMain = [&main] { main.shutDown(); };

    // The start-up gate: the database choice, then the login when connected.
    {
        LoadBaseDialog choice;
        choice.closeMainWindow = closeMain;
        try {
            choice.exec();
        } catch (const std::exception &e) {
            errorhandler::report(e);
        }
    }
    if (a.ExitChosen)
        return 0; // the main window is never shown
    if (a.BaseConnected && !main.isClosed() && startup::afterDatabaseChoice()) {
        try {
            startup::afterDatabaseChoice()();
        } catch (const std::exception &e) {
            errorhandler::report(e);
        }
    }
    if (a.BaseConnected && !main.isClosed()) {
        LoginDialog login;
        login.closeMainWindow = closeMain;
        try {
            login.exec();
        } catch (const std::exception &e) {
            errorhandler::report(e);
            main.shutDown();
        }
    }
    if (main.isClosed())
        return 0;
    startup::runRepairs();
    termination::takeSignals();
    main.show();
    return qa.exec();
}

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

QString startup::workingFolder()
{
    const QString home = qEnvironmentVariable("DOMSCHET_HOME");
    if (!home.trimmed().isEmpty())
        return QDir(home).absolutePath();
    return QDir::home().filePath(QStringLiteral("domschet"));
}

int runProgram(Application &qa)
{
    AppContext &a = app();
    a.ProgramFolder = QCoreApplication::applicationDirPath();
    // Started from a desktop icon, a terminal elsewhere or a file manager,
    // the program works in its one working folder: it becomes the current
    // folder, so that config.ini, the user's files and a database path
    // registered without a folder are found there whatever folder it was
    // started from.
    const QString working = startup::workingFolder();
    QDir().mkpath(working);
    if (QDir::setCurrent(working))
        a.CurrentFolder = QDir::currentPath();
    else
        a.CurrentFolder = working;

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

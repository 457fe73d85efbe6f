#include "mainform.h"

#include "appcontext.h"
#include "archivecopy.h"
#include "application.h"
#include "connection.h"
#include "currentperiod.h"
#include "heartbeat.h"
#include "ledgerinserts.h"
#include "logowindow.h"
#include "mainmenu.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "sessions.h"
#include "settings.h"
#include "textservices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>

bool MainForm::showSplash = true;

namespace {
MainForm *g_main = nullptr;
} // namespace

MainForm *mainForm() { return g_main; }

MainForm::MainForm(QWidget *parent) : QMainWindow(parent)
{
    g_main = this;
    setObjectName(QStringLiteral("AMainForm"));
    setWindowTitle(QStringLiteral("Орвета:Домсчёт"));
    resize(1000, 700);

    AppContext &a = app();
    a.closeConnections();
    a.reportVars.insert(QStringLiteral("veloris"), makerFooterText());
    a.AdminSetupMode = false;
    a.AdminComputedEdit = false;
    applySkin();

    const int widths[3] = {200, 350, 200};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(this);
        statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        statusPanels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(statusPanels[i], i == 1 ? 1 : 0);
    }

    logo = new LogoWindow(this);

    specialMenu = mainmenu::build(this);
    widenForMenuBar();

    // The session stamp runs from the window's creation.
    sessionTimer = new QTimer(this);
    sessionTimer->setObjectName(QStringLiteral("Timer1"));
    sessionTimer->setInterval(sessions::kStampIntervalMs);
    connect(sessionTimer, &QTimer::timeout, this, &MainForm::stampSession);
    sessionTimer->start();

    auto *archive = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F11")), this);
    connect(archive, &QShortcut::activated, this, &MainForm::archiveEditChord);
    auto *admin = new QShortcut(QKeySequence(QString::fromLatin1(kAdminModeChord)), this);
    connect(admin, &QShortcut::activated, this, &MainForm::adminChord);
}

MainForm::~MainForm()
{
    if (g_main == this)
        g_main = nullptr;
}

void MainForm::applySkin()
{
    uisettings::applySkin(uisettings::readSkin());
}

void MainForm::refreshStatus()
{
    for (int i = 0; i < 3; ++i)
        statusPanels[i]->setText(app().statusTexts.value(i));
}

namespace {

// While lost, the server is tried at its pace; on a server the tick reads
// the heartbeat every few seconds; a local file is stamped by the tick.
int sessionTickInterval()
{
    if (connection::isLost())
        return connection::kRetryIntervalMs;
    return connection::isServerConnection() ? sessions::kCheckIntervalMs : sessions::kStampIntervalMs;
}

} // namespace

void MainForm::showConnectionState()
{
    refreshStatus();
    sessionTimer->setInterval(sessionTickInterval());
}

void MainForm::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    refreshStatus();
    if (!m_shown) {
        m_shown = true;
        onFirstShow();
    }
}

void MainForm::onFirstShow()
{
    AppContext &a = app();
    a.DirtyCheckKey = 0;
    refreshStatus();
    if (!a.IBDatabase1.isOpen())
        return; // a failed connection: the status bar already says so

    RefreshCurrentPeriod();

    fb::Query q(&a.IBDatabase1);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" * "), QStringLiteral(" from "),
                         QStringLiteral(" T_ASSIST ")});
    q.open();
    a.EpdHeaderKind = 0;
    if (!q.isEmpty()) {
        const QString first = q.field(QStringLiteral("ASSIST_FIRSTLS")).toString();
        if (!first.isEmpty())
            a.FirstAccountNumber = first;
        a.reportVars.insert(QStringLiteral("ASSIST_NAMEFULL"), q.field(QStringLiteral("ASSIST_NAMEFULL")).toString());
        a.EpdHeaderKind = int(q.field(QStringLiteral("ASSIST_SHAPKA")).toInt());
    }
    q.transaction()->commit();

    uisettings::loadAtStart();

    a.reportVars.insert(QStringLiteral("FIO_vp"), a.UserFio);
    a.reportVars.insert(QStringLiteral("Dolj_vp"), a.UserPosition);
    a.IndexSwitching = false;

    if (showSplash) {
        logo->passportLabel->setVisible(true);
        // Modal over the main window, without a nested loop of its own.
        logo->setModal(true);
        logo->show();
    }

    QDir(a.DbFolder).mkpath(QStringLiteral("ReportSave"));
    QDir(a.DbFolder).mkpath(QStringLiteral("Log"));

    PrepareKoplateInsert();
    PrepareKoplateOplatInsert();
    PreparePeniInsert();
}

void MainForm::stampSession()
{
    AppContext &a = app();
    // Connections opened since (an archive) may have let the engine take
    // the termination signals again.
    termination::takeSignals();
    if (sessionTimer->interval() != sessionTickInterval())
        sessionTimer->setInterval(sessionTickInterval());
    if (connection::isServerConnection()) {
        // The run's heartbeat stamps, on a thread of its own; the tick reads
        // what it found.
        connection::checkRun();
        return;
    }
    if (connection::isLost() && a.CurrentUserId >= 0 && !ThreadWindow::workRunning()) {
        connection::reconnect();
        return;
    }
    if (!a.IBDatabase1.isOpen() || a.CurrentUserId < 0)
        return;
    if (ThreadWindow::workRunning()) {
        // Long work holds the program's connection on another thread: keep
        // the session fresh through an attachment of its own. A row found
        // gone is registered again at the first tick after the work.
        try {
            fb::Database side(a.IBDatabase1.databaseName());
            side.setParams(a.IBDatabase1.params());
            side.open();
            sessions::renew(side, sessions::current());
        } catch (const fb::Error &) {
        }
        return;
    }
    const sessions::Entry e = sessions::stamp(a.IBDatabase1, sessions::current());
    if (e != sessions::Entry::Entered) {
        // Our session was judged gone and the base has been taken since:
        // the windows and their input stay, and the tick tries again.
        connection::holdOut(sessions::refusalText(e));
    }
}

void MainForm::archiveEditChord()
{
    // An older archive is open from a copy: a correction would stay in the
    // copy, so the chord is refused before anything is typed.
    const QString refusal = archivecopy::editRefusal(app().IBDatabase1.databaseName());
    if (!refusal.isEmpty()) {
        msg::show(QStringLiteral("Внимание"), refusal, msg::Icon::Warning);
        return;
    }
    app().ArchiveMode = false;
    setWindowTitle(windowTitle() + QStringLiteral(" (+) РЕЖИМ РЕДАКТИРОВАНИЯ АРХИВА"));
}

void MainForm::adminChord()
{
    app().AdminSetupMode = true;
    app().AdminComputedEdit = true;
    setWindowTitle(windowTitle() + QStringLiteral(" (+) РЕЖИМ НАСТРОЙКИ АДМИНИСТРАТОРОМ!"));
    specialMenu->menuAction()->setVisible(true);
    widenForMenuBar();
}

void MainForm::widenForMenuBar()
{
    // Every menu of the bar in view, none behind the bar's "»": a menu
    // nobody sees is a menu nobody finds. The screen's own bound comes from
    // the fitting every window gets when shown.
    const int needed = menuBar()->sizeHint().width();
    if (width() < needed)
        resize(needed, height());
}

void MainForm::closeEvent(QCloseEvent *e)
{
    shutDown();
    QMainWindow::closeEvent(e);
}

void MainForm::shutDown()
{
    if (m_closed)
        return;
    AppContext &a = app();
    sessions::heartbeat().stop(true);
    if (a.IBDatabase1.isOpen()) {
        try {
            sessions::leave(a.IBDatabase1, sessions::current());
        } catch (const fb::Error &) {
            // The connection may already be broken; closing goes on.
        }
    }
    sessions::current() = {};
    a.closeConnections();
    archivecopy::release();
    sessionTimer->stop();
    m_closed = true;
}

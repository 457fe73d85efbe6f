#include "mainform.h"

#include "appcontext.h"
#include "currentperiod.h"
#include "ledgerinserts.h"
#include "logowindow.h"
#include "platform/inifile.h"
#include "sessions.h"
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

QString settingsIniPath()
{
    return QDir(app().ProgramFolder).filePath(QStringLiteral("nastroiki.ini"));
}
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

    ALogo = new LogoWindow(this);

    auto *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    help->addAction(QStringLiteral("О программе"), this, [this] { ALogo->showAbout(); });
    NSpesial = menuBar()->addMenu(QStringLiteral("Специальное"));
    NSpesial->menuAction()->setVisible(false);

    // The session stamp runs from the window's creation.
    Timer1 = new QTimer(this);
    Timer1->setInterval(sessions::kStampIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &MainForm::stampSession);
    Timer1->start();

    auto *archive = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F11")), this);
    connect(archive, &QShortcut::activated, this, &MainForm::archiveEditChord);
    auto *admin = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F12")), this);
    connect(admin, &QShortcut::activated, this, &MainForm::adminChord);
}

MainForm::~MainForm()
{
    if (g_main == this)
        g_main = nullptr;
}

void MainForm::applySkin()
{
    const int kind = IniFile(settingsIniPath()).readInteger(QStringLiteral("Interface"),
                                                            QStringLiteral("InterfaceType"), 1);
    // 0: the neutral skin; 1: the office skin; anything else keeps the design.
    if (kind == 0 || kind == 1)
        setProperty("skin", kind == 0 ? QStringLiteral("Neutral (internal)") : QStringLiteral("Office2003 (internal)"));
}

void MainForm::refreshStatus()
{
    for (int i = 0; i < 3; ++i)
        statusPanels[i]->setText(app().statusTexts.value(i));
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

    IniFile ini(settingsIniPath());
    auto colour = [&](const char *key, const char *def) {
        bool ok = false;
        const int v = ini.readString(QStringLiteral("Interface"), QString::fromLatin1(key), QString::fromLatin1(def))
                          .trimmed()
                          .toInt(&ok);
        return ok ? v : 0;
    };
    a.EditColorMain = colour("sEditOIColor", "255");
    a.EditColorImportant = colour("sEditVIColor", "65280");
    a.EditColorSecondary = colour("sEditVtorIColor", "16777215");
    a.EditColorPassport = colour("sEditPSColor", "12632256");

    a.reportVars.insert(QStringLiteral("FIO_vp"), a.UserFio);
    a.reportVars.insert(QStringLiteral("Dolj_vp"), a.UserPosition);
    a.IndexSwitching = false;

    if (showSplash) {
        ALogo->passportLabel->setVisible(true);
        // Modal over the main window, without a nested loop of its own.
        ALogo->setModal(true);
        ALogo->show();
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
    if (!a.IBDatabase1.isOpen() || a.CurrentUserId < 0)
        return;
    sessions::stamp(a.IBStoredProcTime, a.CurrentUserId);
}

void MainForm::archiveEditChord()
{
    app().ArchiveMode = false;
    setWindowTitle(windowTitle() + QStringLiteral(" (+) РЕЖИМ РЕДАКТИРОВАНИЯ АРХИВА"));
}

void MainForm::adminChord()
{
    app().AdminSetupMode = true;
    app().AdminComputedEdit = true;
    setWindowTitle(windowTitle() + QStringLiteral(" (+) РЕЖИМ НАСТРОЙКИ АДМИНИСТРАТОРОМ!"));
    NSpesial->menuAction()->setVisible(true);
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
    if (a.IBDatabase1.isOpen() && a.CurrentUserId >= 0) {
        try {
            sessions::leave(a.IBStoredProcBase, a.CurrentUserId);
        } catch (const fb::Error &) {
            // The connection may already be broken; closing goes on.
        }
    }
    a.closeConnections();
    Timer1->stop();
    m_closed = true;
}

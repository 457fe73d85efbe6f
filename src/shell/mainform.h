#pragma once
// The main window: caption with the open period, status bar, the session
// stamp, the hidden administrator chords; its first showing reads the period
// and the organisation, shows the splash and prepares the ledger inserts.
#include <QMainWindow>

class QLabel;
class QMenu;
class QTimer;
class LogoWindow;

class MainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit MainForm(QWidget *parent = nullptr);
    ~MainForm() override;

    QLabel *statusPanels[3];
    QTimer *sessionTimer;
    LogoWindow *logo;
    QMenu *specialMenu; // "Специальное", visible only in administrator mode

    // True once the window was closed (also while start-up was still going on).
    bool isClosed() const { return m_closed; }
    void refreshStatus();
    // The status bar and the stamp's pace after the connection to the server
    // was lost or made again: while lost, the stamp tries every
    // connection::kRetryIntervalMs to reconnect, without asking.
    void showConnectionState();
    // What closing does: the session is deleted, the connections closed.
    // Safe to call more than once and before the window was ever shown.
    void shutDown();

    // The first showing's work; public so tests can run it without a screen.
    void onFirstShow();
    // The heartbeat tick.
    void stampSession();
    void archiveEditChord();
    void adminChord();

    // Whether the splash is shown on the first showing (tests turn it off).
    static bool showSplash;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void applySkin();
    void widenForMenuBar();
    bool m_shown = false;
    bool m_closed = false;
};

MainForm *mainForm();

#pragma once
// A closed month of an account: the archive database the month change left
// behind ("<month from 1><year>.gdb" beside the main database), the period
// dialog "Выбор периода", and the view from the account list that shows the
// account editor on the archive through the main connection and always gives
// the main connection and the archive mode back.
#include "platform/fbdb.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QComboBox;
class QPushButton;

namespace accounts {

// The archive of a month (0 = January) as the main connection would open it:
// the file in DbFolder found in any letter case for a local base, the
// server's folder of the main database for a network one.
QString archiveDatabaseName(int month0, int year);
// Any file beside the main database, found the same way.
QString databaseBesideMain(const QString &fileName);
// Whether the archive of a local base exists (a network one is assumed to).
bool archiveFileExists(const QString &databaseName);

// "Выбор периода": the periods of the charges database.
class PeriodDialog : public QDialog {
    Q_OBJECT
public:
    explicit PeriodDialog(QWidget *parent = nullptr);
    // Fills the box; false (after "Нет ни одного периода!") when there is none.
    bool fill();
    void ok();

    int PeriodMonth = 0, PeriodYear = 0;
    QString PeriodName;
    bool Accepted = false;
    QComboBox *periodBox; // sComboBox1 "Период:"
    QPushButton *okButton, *cancelButton;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QList<QPair<int, int>> m_periods;
};

// The view of one account in a closed month. `showEditor` shows the account
// editor modally (tests put their own); `reopenList` reopens the caller's
// queries after each switch of the main connection.
struct ClosedMonthView {
    std::function<void(int npp, const QString &caption)> showEditor;
    std::function<void()> reopenList;
    // Runs the view for `npp` in month `month0` of `year`; the messages of
    // a missing archive or account. The main connection and ArchiveMode are
    // what they were afterwards, whatever happened inside.
    void run(int npp, int month0, int year, const QString &listCaption, QWidget *parent = nullptr);
};

// The list's command: the period dialog, then the view.
void openClosedMonthFromList(int npp, const QString &listCaption, const std::function<void()> &reopenList,
                             QWidget *parent);

} // namespace accounts

class QLabel;
class QTableView;
class QTabWidget;

namespace accounts {

// The editor's own view of the open account in a closed month: "АРХИВ"
// shows and hides it, the month choice picks the archive, a connection of its
// own reads it. Nothing here is ever written or counts as a change of the card.
class ClosedMonthPanel : public QWidget {
    Q_OBJECT
public:
    explicit ClosedMonthPanel(QWidget *parent = nullptr);
    ~ClosedMonthPanel() override;

    // The editor's opening: hidden, the month choice refilled, the latest chosen.
    void prepare(int account);
    // "АРХИВ": shows (and loads the chosen month) or hides (and disconnects).
    void toggle();
    // Loads month (1..12) of `year`.
    void openClosedMonth(int month, int year);
    // The editor's closing.
    void closeConnection();
    bool isConnected() const;
    bool showsData() const;
    QString value(const QString &control) const; // text of "<COL>_ARHLS"

    QPushButton *archiveButton; // sButton4 "АРХИВ"
    QComboBox *monthChoice;     // sComboBoxPeriodsArhLs
    QWidget *panel;             // PanelArhiv
    QTabWidget *pages;          // PageControl9
    QLabel *noData;             // PanelNoData
    QTableView *residentsGrid, *benefitsGrid, *sharesGrid;

signals:
    // The editor's height follows the panel (757 shown, 585 hidden).
    void heightWanted(int height);

private:
    void monthChanged();
    void loadCard(const fb::Query &row);
    void showNoData();
    void loadGrid(int page);
    int m_account = 0;
    QList<QPair<int, int>> m_months; // month from 1, year
    std::unique_ptr<fb::Database> m_db; // IBDatabaseArhiveLS
    int m_archivedNpp = 0;
    fb::QueryModel *m_models[3] = {};
};

} // namespace accounts

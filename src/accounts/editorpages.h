#pragma once
// The docking pages of the account editor: "Ввод расчетов" and
// "История расчетов". Every button docks one list window of another part of
// the program into a host panel, filtered by the open account. What each
// button gives its list is data (DockingDescription); the host only follows
// the description, so a later part of the program only has to register its
// list window for the button to work.
//
// What the host gives a docked list:
// - its hidden key controls (spin boxes named after the filter columns) get
//   the account key and, where described, the card's house;
// - the query text the list is to open, and the public texts its own filters
//   rebuild the query from, as dynamic properties of the list window:
//   "DockedSql" (QStringList, one clause a line), "ListSqlBase",
//   "ListSqlOrder", "ListSqlSelect", "ListSqlWhere" (QString), "BaseSql",
//   "BaseFilter" (QStringList). A list that wants them reads them in its
//   showing; a list of the reference-book family filters by its parent key.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QStackedLayout;

namespace accounts {

// Which public texts a list gets besides its query.
enum class DockTexts {
    None,
    ListSqlBaseOrder, // ListSqlBase (through the condition) and ListSqlOrder
    ListSqlBaseOnly,  // ListSqlBase only: the list keeps no order
    ListSqlSelectWhereOrder,
    BaseSqlFilter, // BaseSql (before the condition), BaseFilter (the account condition)
};

// A button that does something other than docking one list.
enum class DockAction { Dock, BalanceTransfer, SaldoFromPrevious, Overpayment };

struct DockCondition {
    QString column;
    QString sign;  // "=", "<>"
    QString value; // empty: the account key
};

struct DockingDescription {
    QString button;  // objectName of the button, "sBitBtn1"
    QString caption; // text of the button
    QString window;  // registry name of the list, "A_T_GILEC"
    QString keyControl;      // gets the account; empty: the list has none
    QString houseKeyControl; // gets the card's house; usually empty
    // Hidden key controls set to fixed values: the keys other openers of the
    // same list fill (a certificate, a rate recalculation) go back to none.
    QList<QPair<QString, int>> fixedKeys;
    QStringList select;      // the lines before the condition, the last " where "
    QList<DockCondition> conditions;
    QString order; // " order by ... " or empty
    DockTexts texts = DockTexts::None;
    DockAction action = DockAction::Dock;
    bool sharesOnly = false; // enabled only while the account keeps shares
    bool adminOnly = false;  // shown only in administrator setup mode
};

// What the host gives a list for one account.
struct DockingQuery {
    QStringList lines; // the query, one clause a line
    QString listSqlBase, listSqlOrder, listSqlSelect, listSqlWhere;
    QStringList baseSql, baseFilter;
};

// One condition as a line: " (COL= '37') ", later ones " and (COL<> '1') ".
QString conditionLine(const DockCondition &c, int account, bool first);
DockingQuery buildDockingQuery(const DockingDescription &d, int account);

// The buttons of "Ввод расчетов" and "История расчетов", top to bottom.
const QList<DockingDescription> &inputPageDockings();
const QList<DockingDescription> &historyPageDockings();
// The pages "Перерасчет" (the account's certificates), "Перер. нач. по
// справкам" and "Пер. льгот по справкам" (the account's recalculation rows
// by certificates, in the order written).
const QList<DockingDescription> &certificateRowsPages();

// A host panel: lists docked into it stay, the last one in front; an empty
// page stands in front when nothing is docked.
class DockingHost : public QWidget {
    Q_OBJECT
public:
    explicit DockingHost(const QString &objectName, QWidget *parent = nullptr);

    // The docking steps: hide, key controls, query and texts, show in front.
    // False when the list is not registered.
    bool dockList(const DockingDescription &d, int account, int house);
    // The list in front (nullptr when the panel is empty).
    QWidget *front() const;
    QList<QWidget *> docked() const;
    // The editor's closing: every docked list hidden, the panel empty.
    void closeAll();

private:
    QStackedLayout *m_stack;
    QWidget *m_empty;
    QList<QPointer<QWidget>> m_docked;
};

// The column of buttons of a page with its host panel.
class DockingPage : public QWidget {
    Q_OBJECT
public:
    DockingPage(const QString &buttonPanel, const QString &hostPanel, const QList<DockingDescription> &descriptions,
                QWidget *parent = nullptr);

    DockingHost *host() const { return m_host; }
    QPushButton *button(const QString &objectName) const;
    // Account and house the buttons dock for.
    void setAccount(int account, int house)
    {
        m_account = account;
        m_house = house;
    }
    // Whether the open account keeps shares ("Доли").
    void setShareMode(bool on);
    // Press of a docking button by its description.
    void press(const DockingDescription &d);
    // Enables the buttons whose lists are registered, shows the admin ones.
    void updateButtons();

signals:
    // Docking turns the editor's key preview off.
    void docking();
    // A button that is no docking (the balance procedures).
    void actionRequested(accounts::DockAction action);

private:
    DockingHost *m_host;
    QList<QPair<QPushButton *, DockingDescription>> m_buttons;
    int m_account = 0, m_house = 0;
    bool m_shareMode = false;
};

} // namespace accounts

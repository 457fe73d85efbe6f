#pragma once
// The page "К оплате - оплачено" of the account editor: the periods of the
// charges database, the due-slice choice, and what the account owed and paid
// in the chosen period and slice with its penalties. It reads only.
#include "platform/fbdb.h"

#include <QAbstractTableModel>
#include <functional>
#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTabWidget;

namespace accounts {

// One item of the due-slice choice with the keys it carries (-1 none, -3 all
// shares).
struct DueSlice {
    QString text;
    int share = -1, certificate = -1, rateRecalculation = -1;
};

// The three fixed items, one per share, per certificate (when the main
// database keeps certificates) and per run of equal rate recalculations.
QList<DueSlice> dueSlices(fb::Database &main, int account);
// The slice list of the editors that spread a sum over the amounts due:
// "весь л/с", with `withoutShares` "только л/с без долей" (share key 1),
// then the same items per share, certificate and rate recalculation.
QList<DueSlice> spreadSlices(fb::Database &main, int account, bool withoutShares);

// The query lines of the amounts due and of the penalties of one account,
// period (month from 0) and slice.
QStringList amountsDueSql(int account, int month, int year, const DueSlice &slice);
QStringList penaltiesSql(int account, int month, int year, const DueSlice &slice);

// A grid column: field, group title over it, title, whether the footer sums it.
struct DueColumn {
    QString field, group, title;
    bool sum = false;
};

// The rows of a query as the grid shows them: negatives red on white.
class DueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DueModel(const QList<DueColumn> &columns, QObject *parent = nullptr);
    void load(const fb::Query &q);
    void clear();
    int rowCount(const QModelIndex &p = {}) const override;
    int columnCount(const QModelIndex &p = {}) const override;
    QVariant data(const QModelIndex &i, int role = Qt::DisplayRole) const override;
    QVariant headerData(int s, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    fb::Value value(int row, int column) const;
    // The footer of a summed column: the total of its rows ("" otherwise).
    QString footer(int column) const;
    // The cell's value as the hint shows it: numbers with two decimals.
    QString hintText(int row, int column) const;

private:
    QList<DueColumn> m_cols;
    QVector<QVector<fb::Value>> m_rows;
};

class AmountsDuePage : public QWidget {
    Q_OBJECT
public:
    explicit AmountsDuePage(QWidget *parent = nullptr);

    // Showing the page: the periods, the current one chosen, the choice
    // filled for the account and the amounts of its first item.
    void fill(int account);
    // Rebuilds and opens the two queries for the current period and `slice`.
    void amountsDueQuery(const DueSlice &slice);
    // After a save or a calculation: the open queries read again.
    void reopen();
    void closeQueries();

    // What the prints read: the account, the period chosen and the keys of
    // the slice.
    int account() const { return m_account; }
    int periodMonth() const;
    int periodYear() const;
    DueSlice currentSlice() const;

    QTableView *periodsGrid;   // DBGridEhPeriods
    QComboBox *sliceChoice;    // sComboBoxKOplate
    QTabWidget *pages;         // PageControl10
    QTableView *dueGrid1, *dueGrid2, *penaltyGrid; // DBGridEhKoplate1, 2, DBGridEhPeni
    QTableWidget *footer1, *footer2, *penaltyFooter;
    QLineEdit *gridHint;       // GridHint
    QPushButton *billsButton;  // "Платежки"

    // "Платежки" prints the payment documents of the account; the report
    // part installs the command (this part cannot link it). The button is
    // offered for a saved account while a command is installed.
    using BillsPrinter = std::function<void(AmountsDuePage &)>;
    static void setBillsPrinter(BillsPrinter printer);
    void printBills();

    DueModel *dueModel1() const { return m_due1; }
    DueModel *dueModel2() const { return m_due2; }
    DueModel *penaltyModel() const { return m_peni; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void periodChosen();
    void updateFooters();
    int m_account = 0;
    fb::QueryModel *m_periods;
    DueModel *m_due1, *m_due2, *m_peni;
    QList<DueSlice> m_slices;
    DueSlice m_openSlice;
    bool m_open = false;
    QPair<int, int> m_lastHint{-1, -1};
};

} // namespace accounts

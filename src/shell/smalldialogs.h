#pragma once
// Small windows many commands borrow: the date choice, the message window,
// the check-list choice, the progress bar and the grid window with its export
// to a workbook. The caller fills a window, shows it and reads the result;
// the windows keep their contents between uses, so callers reset what they
// use before each show.
#include "platform/fbdb.h"

#include <QDate>
#include <QDialog>
#include <QVector>
#include <QWidget>
#include <memory>

class BlankDateEdit;
class QAbstractItemModel;
class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class GridRowsModel;
class QTableView;
class QTextEdit;

// "Выбор даты": one date that may stay blank.
class DateChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit DateChoiceDialog(QWidget *parent = nullptr);
    QLabel *dateLabel;           // Label1
    BlankDateEdit *dateEdit;     // sDateEdit1
    QPushButton *okButton;       // sButtonOk
    QPushButton *cancelButton;   // sButtonCencel
    // True after "Ок"; "Отмена" clears it; Esc leaves what the caller set.
    bool Accepted = false;

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// "Сообщение": lines of text and "ОК".
class MessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageWindow(QWidget *parent = nullptr);
    QTextEdit *richEdit;         // RichEdit1
    QPushButton *okButton;       // sButton1
    void clearLines();
    void addLine(const QString &line);
    QStringList lines() const;
};

// "Список": items to tick, with "Выделить все" and "Снять со всего
// выделение" in its context menu.
class CheckListDialog : public QDialog {
    Q_OBJECT
public:
    explicit CheckListDialog(QWidget *parent = nullptr);
    QListWidget *checkList;      // sCheckListBox1
    QMenu *checkMenu;            // PopupMenu1
    QAction *checkAllAction;
    QAction *uncheckAllAction;
    QListWidget *keyList;        // ListBox1: hidden, one key text per item if the caller wants
    QLabel *conditionLabel;      // sLabel1 "Условие отбора", hidden unless a caller shows it
    QComboBox *conditionCombo;   // sComboBox1: "ИЛИ" / "И"
    QPushButton *okButton;       // sButtonOk
    QPushButton *cancelButton;   // sButtonCencel

    QVector<int> ItemKeys;       // keys parallel to the items, if the caller keeps them
    bool Accepted = false;
    bool SingleChoice = false;   // at most one item may be ticked

    void clearItems();
    void addItem(const QString &text, bool checked = false);
    void setChecked(int row, bool checked);
    bool isChecked(int row) const;
    QList<int> checkedRows() const;
    void checkAll(bool checked);
    void ok();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void itemChanged(QListWidgetItem *item);
    bool m_settingChecks = false;
};

// The progress bar of batch commands: set the number of steps, show it, move it on.
class GaugeWindow : public QWidget {
    Q_OBJECT
public:
    explicit GaugeWindow(QWidget *parent = nullptr);
    QProgressBar *gauge;         // sGauge1
    void start(int steps);       // bounds 0..steps, progress 0
    void setProgress(int done);
};

namespace gridexport {
// The first free "ReportSave/table_<dd.MM.yyyy>_<n>.xlsx" in `dbFolder`,
// n from 0 to 1000; empty when all are taken.
QString workbookPath(const QString &dbFolder, const QDate &day);
// The view's visible columns in the order shown (titles first) and all its
// rows into a workbook.
// Cells the grid aligns right as numbers are written as numbers.
bool writeWorkbook(const QTableView *view, const QString &path, QString *error = nullptr);
} // namespace gridexport

// A read-only grid over a query of the main database, meant to sit inside
// another window, with "Выгрузить в Excel".
class GridWindow : public QWidget {
    Q_OBJECT
public:
    explicit GridWindow(QWidget *parent = nullptr);
    ~GridWindow() override;
    QTableView *grid;            // cxGrid1
    QPushButton *exportButton;   // sButton4
    fb::QueryModel *model;
    GridRowsModel *sorted;       // the rows as sorted and filtered by the titles' menu
    fb::Transaction IBTransactionSelect;
    fb::Query IBQuerySelect;

    // Places the window into `panel`, filling it, without a frame of its own.
    void embedInto(QWidget *panel);
    // Runs `sql` (parameters bound) and shows all its rows.
    void openSql(const QString &sql, const QList<fb::Value> &params = {});
    // Shows a column's title.
    void setColumnTitle(const QString &field, const QString &title);
    // Shows only these fields, in this order, under these titles (what the
    // embedding window sets up column by column).
    void showColumns(const QList<QPair<QString, QString>> &fieldsAndTitles);
    // A footer under the grid with the sum of `field` over the rows shown
    // (after the titles' filters); an empty field removes it.
    void setFooterSum(const QString &field);
    QString footerSumField() const { return m_sumField; }
    Decimal footerSum() const;
    QLabel *footer;              // the footer's sum

    // "Выгрузить в Excel": writes the workbook, asks whether to open it.
    // Returns the file written (empty when nothing was written).
    QString exportToWorkbook();
    // The header's menu (sorting, best fit, filter), built on each right click.
    QMenu *headerMenu(int column);

private:
    void fitColumn(int column);
    void askFilter(int column);
    void updateFooter();
    QString m_sumField;
};

// The windows' single instances, made on first use.
DateChoiceDialog *AViborDate();
MessageWindow *AMessageForm();
CheckListDialog *AOtchetSpisokChek();
GaugeWindow *AGauge();
GridWindow *AFormcxGrid();

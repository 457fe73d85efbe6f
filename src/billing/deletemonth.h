#pragma once
// Two administrative commands of the menu "Специальное" that remove data in
// bulk: "Удалить месяц" ("N24") takes one period's amounts due and its period
// row out of the charges database, and "Очистить данные таблиц..."
// ("ADeleteNach") empties the chosen balance, charge, benefit and subsidy
// tables of the main database. Both ask first, naming what goes, and both
// refuse in an archive database whatever the mode: the charges database is
// shared by the archives and the current month alike.
#include "billing/period.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVector>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace fb {
class Database;
}

namespace billing {

// "Период": the single-period choice of the report dialogs, as far as the
// commands here need it. The caller clears Accepted, shows it modally and,
// when Accepted is 1, reads PeriodMonth (from 0), PeriodYear and PeriodName.
// The periods are those of the charges database (T_PERIODS). Other openers
// may reach it by the registry name "ASvodKoplateVibor" and these properties.
class PeriodChoiceDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int Accepted MEMBER Accepted)
    Q_PROPERTY(int PeriodMonth MEMBER PeriodMonth)
    Q_PROPERTY(int PeriodYear MEMBER PeriodYear)
    Q_PROPERTY(QString PeriodName MEMBER PeriodName)
public:
    explicit PeriodChoiceDialog(QWidget *parent = nullptr);

    QComboBox *periodCombo;      // sComboBox1 "Период:"
    QPushButton *okButton;       // sButtonOk "Ок"
    QPushButton *cancelButton;   // sButtonCencel "Отмена"

    int Accepted = 0;
    int PeriodMonth = 0;
    int PeriodYear = 0;
    QString PeriodName;
    // Parallel to the items of the combo.
    QVector<int> PeriodMonths;
    QVector<int> PeriodYears;

    // Fills the combo from T_PERIODS and puts it on the open period (else the
    // first), as every period dialog does. False when there is no period: the
    // user is told "Нет ни одного периода!".
    bool fillPeriods();
    void ok();

protected:
    void showEvent(QShowEvent *e) override;
};

// Removes the period's amounts due (T_KOPLATE_D_MONTHALL) and its row of
// T_PERIODS (T_PERIODS_D_ALLMONTH) in one transaction of the charges
// database; payments that made up the amounts due stay. The recalculations
// replace the same rows: the delete holds the recalculation lock of `main`
// meanwhile (MoneyRun), RecalcLockBusy beside another user's run.
void deleteMonth(fb::Database &main, fb::Database &charges, const Period &period);

// "Удалить месяц": archive refusal, the period choice, the question naming the
// month, the delete. A server error goes to the error handler.
void N24Click();

// One box of "Удалить данные таблиц" and the procedure it runs.
struct ClearableTable {
    QString box;       // CH_A_T_SALDO_IN
    QString caption;   // "Начисление: входящее сальдо"
    QString procedure; // T_SALDO_IN_DALL
};
// The fifteen boxes in the order their procedures run.
const QList<ClearableTable> &clearableTables();

// Runs the procedures one after another, each committed at once; a server
// error stops at the failing one (those before it stay done) and passes on.
// The tables are the accounts' money: the whole clearing holds the
// recalculation lock (MoneyRun), RecalcLockBusy beside another user's run,
// nothing cleared. Returns how many ran.
int clearTables(fb::Database &main, const QStringList &procedures);

// "Удалить данные таблиц": the fifteen boxes, all off at the start and kept
// from one opening to the next; "Ок" asks, naming the ticked tables, empties
// them and closes; with no box ticked it only closes.
class DeleteTablesDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteTablesDialog(QWidget *parent = nullptr);

    QList<QCheckBox *> tableBoxes; // in the order of clearableTables()
    QPushButton *okButton;         // sButtonOk "Ок"
    QPushButton *cancelButton;     // sButtonCencel "Отмена"

    QStringList tickedProcedures() const;
    void ok();
};

// Registers "N24", "ADeleteNach", the period choice "ASvodKoplateVibor" (unless
// another part registered its own) and the balance commands of
// saldofromprevious.h. main() calls it once at start.
void registerDeleteAndCarry();

} // namespace billing

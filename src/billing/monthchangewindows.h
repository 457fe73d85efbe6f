#pragma once
// The menu commands of the billing period: "Переход на новый месяц" ("N5")
// with its dialog "AMonthNext", "Переход на месяц назад" ("N66") and the
// list of objects whose dates ended ("N68"), which the month change runs.
#include "billing/monthchange.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace fb {
class Database;
}

namespace billing {

// Registry names.
inline const char *const kMonthNextCommand = "N5";
inline const char *const kMonthBackCommand = "N66";
inline const char *const kExpiredDatesCommand = "N68";
inline const char *const kMonthNextWindow = "AMonthNext";
inline const char *const kFullRecalculationCommand = "N186";

// Closed accounts (LS_ZAS other than 0) that still have charges or
// recalculations: one line "Закрытый лицевой счет, с начислениями <address>"
// per account, in key order.
QStringList closedAccountsWithCharges(fb::Database &db);
// The same into the log window, with the warning when there is any; it only
// informs, the month change goes on.
void CheckClosedAccountsCharges();

// The residents who left before `date` and the benefits and benefit
// documents that ended before it, not archived: the log window's text
// (expireddates.h).
QStringList expiredDateLines(fb::Database &db, const QDate &date);
// "Список объектов с окончившимися датами": asks for the date, lists into
// the log window with its archive actions or says "Данные с просреченными
// датами ненайдены.".
void N68Click();

// "Переход на новый месяц" of the main menu: archive refusal, the question,
// the closed-accounts check, the dialog.
void runMonthNextCommand();
// "Переход на месяц назад".
void runMonthBackCommand();

class MonthNextDialog : public QDialog {
    Q_OBJECT
public:
    explicit MonthNextDialog(QWidget *parent = nullptr);

    QComboBox *monthCombo;          // MONTH_NEXT_Items
    QLineEdit *yearEdit;            // YEAR_NEXT_Items
    QCheckBox *recalcBeforeBox;     // PerBegin
    QCheckBox *expiredDatesBox;     // testdate
    QCheckBox *recalcAfterBox;      // PerEnd
    QCheckBox *subsidChargesBox;    // CH_A_T_SUBSID_NACH
    QCheckBox *subsidRecalcBox;     // CH_A_T_SUBSIDPER
    QCheckBox *subsidPaymentsBox;   // CH_A_T_SUBSID_OPLAT
    QCheckBox *benefitPaymentsBox;  // CH_A_T_LGOPLAT
    QCheckBox *groupReadingsBox;    // sCheckBoxSHVV
    QCheckBox *clearNewReadingsBox; // clear_new
    QPushButton *okButton;          // sButtonOk "Ок"
    QPushButton *cancelButton;      // sButtonCancel "Отмена"

    // Filled when shown: the closing and the next period.
    Period closing;
    Period next;
    // Tests inject failures into the steps here; the gbak folder likewise.
    std::function<void(const QString &step)> midway;
    QString programFolder;

    void ok();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};

// Registers the commands and the dialog; called from main().
void registerMonthChangeWindows();

} // namespace billing

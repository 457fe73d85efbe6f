#pragma once
// The report dialogs of the period, selection, sum, date, house and choice
// kinds (protocol and common results: reportdialog.h). Registered by
// selections::registerWindows() under their instance names:
//
//   "AViborPeriod"         PeriodSelectionDialog  range + selection
//   "ASvodKoplateVibor"    SinglePeriodDialog     one period + selection
//   "ASvodKoplateVibor1"   SelectionDialog        selection ("Отбор")
//   "AViborViborkaLS"      SelectionDialog        selection ("Выборка лицевых счетов")
//   "AViborSumma"          SumConditionDialog     sum + one period + selection
//   "AViborSummaP"         PercentConditionDialog percent + range + selection
//   "AOtchetSpisokCombo"   RegisterChoiceDialog   an item the opener lists, dates + selection
//   "AViborAktSverki"      ReconciliationDialog   range, payment dates, share
//   "AViborPeriodNoOtbor"  PeriodRangeDialog      range
//   "AViborDateSPo"        DateRangeDialog        two dates
//   "AViborDom"            HouseChoiceDialog      a house or all
//   "AViborTypeOborot"     ReportTypeDialog       "простой" / "сложный"
//   "AViborRazrez"         BreakdownDialog        two breakdowns of the universal summary
//   "AFormcxGridNach"      ChargesGridWindow      a grid over the charges database
#include "selections/reportdialog.h"
#include "shell/smalldialogs.h"

#include <QStringList>

class BlankDateEdit;
class QCheckBox;
class QLabel;
class QTableWidget;
class SumEdit;

namespace selections {

// "Выбор периода": "C:" and "По:" (the current period matched in any letter
// case), the selection; OK runs the selection step.
class PeriodSelectionDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit PeriodSelectionDialog(QWidget *parent = nullptr);
};

// "Период": "Период:" (the current period matched exactly), the selection.
class SinglePeriodDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit SinglePeriodDialog(QWidget *parent = nullptr);
};

// "Отбор" / "Выборка лицевых счетов": the selection alone.
class SelectionDialog : public ReportDialog {
    Q_OBJECT
public:
    SelectionDialog(const QString &instanceName, const QString &caption, const char *crossButtonName,
                    QWidget *parent = nullptr);
};

// "Условия отбора" with a sum: SUMMA (label "Сумма"), "Период:" on the last
// period, the selection. SUMMA is 0 on every show; on closing the label and
// the display format come back, since openers change them for their report.
class SumConditionDialog : public ReportDialog {
    Q_OBJECT
    Q_PROPERTY(Decimal SUMMA READ sum)
public:
    explicit SumConditionDialog(QWidget *parent = nullptr);
    QLabel *sumLabel;  // Label1 "Сумма"
    SumEdit *sumEdit;  // SUMMA
    Decimal sum() const;

protected:
    bool prepareShow() override;
    void afterClose() override;
};

// "Условия отбора" with a percentage: SUMMA "Процент оплаты от начисления"
// (kept between uses: openers put 100 in, or hide it with its label),
// "Период с:" and "Период по:", the selection.
class PercentConditionDialog : public ReportDialog {
    Q_OBJECT
    Q_PROPERTY(Decimal SUMMA READ sum)
public:
    explicit PercentConditionDialog(QWidget *parent = nullptr);
    QLabel *sumLabel;  // "Процент оплаты от начисления"
    SumEdit *sumEdit;  // SUMMA
    Decimal sum() const;
};

// "Выбор": an item the opener lists ("Выберете реестр", keys in the hidden
// ItemCode), the optional date range of "Дата п/п", the selection.
class RegisterChoiceDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit RegisterChoiceDialog(QWidget *parent = nullptr);
    QLabel *itemLabel;          // "Выберете реестр"
    QComboBox *itemName;        // ItemName
    QComboBox *itemCode;        // ItemCode (hidden): the key of each item
    QCheckBox *datesEnabled;    // EnebledDate "Дата п/п"
    BlankDateEdit *dateFrom;    // PAY_REESTR_DATE1 "с"
    BlankDateEdit *dateTo;      // PAY_REESTR_DATE2 "по"

    void clearItems();
    void addItem(const QString &name, int code);
    // The key of the chosen item; -1 when none is chosen.
    int chosenCode() const;
};

// "Настройка выборки" of the reconciliation statements: the charge periods
// "Укажите период начислений", the payment dates "Укажите периодоплаты" and
// the share of the account open in "A_T_LS_E" ("Выберете долю": the whole
// account with its shares -1, the account without shares 1, or a share's key).
class ReconciliationDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit ReconciliationDialog(QWidget *parent = nullptr);
    BlankDateEdit *dateFrom;    // sDateEdit1
    BlankDateEdit *dateTo;      // sDateEdit2
    QComboBox *shareName;       // sComboBoxKOplate
    QComboBox *shareCode;       // sComboBoxKOplate_DOLA_ID (hidden)
    int chosenShare() const;

    // The share items of an account: "полный расчет с долями" (-1),
    // "расчет только л.с. без долей" (1), then "<n>/<d> доля, вл. <ФИО>"
    // with the share's key.
    static QList<QPair<QString, int>> shareItems(int account);

protected:
    bool inputRefused() override;
    bool prepareShow() override;
};

// "Выбор периода" without a selection.
class PeriodRangeDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit PeriodRangeDialog(QWidget *parent = nullptr);
};

// The three date refusals of a date range (caption "Внимание"); true when
// refused. Blank dates and a first date later than the last are refused.
bool dateRangeRefused(BlankDateEdit *from, BlankDateEdit *to);

// "Выбор даты": two dates.
class DateRangeDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit DateRangeDialog(QWidget *parent = nullptr);
    BlankDateEdit *dateFrom;    // sDateEdit1 "Дата"
    BlankDateEdit *dateTo;      // sDateEdit2 "c:"

protected:
    bool inputRefused() override;
};

// "Выбор адреса": "По всем домам" (-1) or one house. With OneHouseRequired
// 1 the choice of all houses is refused; OneHouseRequired is -1 again once
// the dialog closes.
class HouseChoiceDialog : public ReportDialog {
    Q_OBJECT
    Q_PROPERTY(int OneHouseRequired MEMBER OneHouseRequired)
public:
    explicit HouseChoiceDialog(QWidget *parent = nullptr);
    QComboBox *houseName;       // sComboBoxAdr "Дом"
    QComboBox *houseCode;       // sComboBoxAdrId (hidden)
    int OneHouseRequired = -1;
    // The chosen house's key; -1 for all houses.
    int chosenHouse() const;

    // "По всем домам" and every house as "<street type> <house text>".
    static QList<QPair<QString, int>> houseItems();

protected:
    bool prepareShow() override;
    bool inputRefused() override;
    void afterClose() override;
};

// "Выберете тип отчета": "Тип отчета:" "простой" (on every show) or "сложный".
class ReportTypeDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit ReportTypeDialog(QWidget *parent = nullptr);
    QComboBox *typeCombo;       // sComboBoxType

protected:
    bool prepareShow() override;
};

// "Выбор разрезов отчета": two breakdowns of the universal summary by
// houses, chosen from the same 22 items and kept between uses.
class BreakdownDialog : public ReportDialog {
    Q_OBJECT
public:
    explicit BreakdownDialog(QWidget *parent = nullptr);
    QComboBox *firstBreakdown;  // sComboBox1 "Первый разрез отчета"
    QComboBox *secondBreakdown; // sComboBox2 "Второй разрез отчета"
    static const QStringList &breakdowns();
};

// The grid window of the charges database: as the shared grid window (its
// titles' menu, filters, "Выгрузить в Excel") over a query of NACH.GDB,
// with a footer of the sums of the numeric columns over the rows shown.
// Its opener sets the caption, opens the query and shows it.
class ChargesGridWindow : public GridWindow {
    Q_OBJECT
public:
    explicit ChargesGridWindow(QWidget *parent = nullptr);
    QTableWidget *footer;       // the sums under the grid's columns
    // Runs `sql` on the charges database (parameters bound) and shows its rows.
    void openSql(const QString &sql, const QList<fb::Value> &params = {});
    // The footer's text under `field` ("" when the column is not summed).
    QString footerText(const QString &field) const;

private:
    void updateSums();
    void syncFooter();
};

void registerReportDialogs();

} // namespace selections

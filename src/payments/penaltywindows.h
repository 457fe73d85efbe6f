#pragma once
// The penalty windows, members of the reference-book family:
//
// - "Оплата пеней по л.с." ("A_T_PENI_OPLAT", "A_T_PENI_OPLAT_E"): the
//   penalty payments; a row a payment booked keeps its link to the payment
//   (PENI_OPLAT_OPLATLS_ID) through any edit, a new row or a copy has none;
// - "Вх. значения пеней по л.с." ("A_T_PENI_IN", "A_T_PENI_IN_E"): the
//   opening penalties; the two balances a row carries from the month change
//   are kept as loaded (a copy takes them, a new row has 0);
// - "Начисление пеней по л.с." ("A_T_PENI_NACH"), the account editor's
//   "Пеня" ("A_T_PENI_NACH_LS") and their editor "A_T_PENI_NACH_E": the
//   penalty accruals with their periods, automatic values and formulas.
//
// The lists filter by one account (typed number or the chooser); the
// editors share one account field (typed number or chooser; the share list
// is built anew for every account) and refuse a row without an account or
// with a sum of 0. Sums are kept to the thousandth.
#include "payments/penaltyrules.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class BlankDateEdit;
class IntegerEdit;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace payments {

class SumFooter;

// The account number typed or chosen, its hidden key and the label with the
// account's address or "Нет л.с. за № <number>" (the lists' filter and the
// editors' account field).
class AccountNumberInput : public QObject {
    Q_OBJECT
public:
    AccountNumberInput(QWidget *parent, QSpinBox *key);

    // F4 and Delete of the number field; true when the key was taken.
    bool handleKey(QObject *o, int key);
    void choose();
    void setReadOnly(bool on);
    void clear();

    QLineEdit *numberEdit; // NOMLS_NAME
    QAction *chooserButton;
    QSpinBox *key;         // the account's key
    QLabel *addressLabel;  // LabelAdr

signals:
    // A typed number found its account, or the chooser chose one.
    void found(int account, bool chosen);
    // A typed number found none: the key is 0.
    void notFound();
    // Delete emptied the number.
    void emptied();

private:
    void typed(const QString &text);
};

class PenaltyList : public refbooks::BookList {
    Q_OBJECT
public:
    // `filtered`: the top bar with the account filter (the main menu's lists).
    PenaltyList(const refbooks::BookDescription &description, bool filtered, QWidget *parent = nullptr);

    void editRow() override;

    QSpinBox *filterKey = nullptr;           // OTBOR_NOMLS_ID
    AccountNumberInput *filter = nullptr;    // the filter's number, chooser and label
    SumFooter *footer;
    QLineEdit *gridHint;                     // GridHint

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void filterBy(int account);
    QString m_sumColumn;
};

class PenaltyEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    PenaltyEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // Set by a list's "изменить": the account and the share stay as stored.
    bool AccountReadOnly = false;

    AccountNumberInput *account;
    QSpinBox *accountKey;   // <X>_NOMLS_ID
    QSpinBox *houseKey;     // LS_ADRES_ID, hidden, not written
    QComboBox *shareBox;    // DOLI_NAME
    QComboBox *shareKeys;   // <X>_DOLI_ID, hidden
    QLineEdit *sumEdit;     // <X>_SUMMA

    // The share list built anew for `account`, on the entry of `selectKey`
    // (the first when the account has none such).
    void rebuildShares(int account, int selectKey);
    int shareKey() const;

protected:
    // A three-decimal input of `column` in a row of the page.
    QLineEdit *addSum(const QString &column, const QString &label, bool readOnly = false);
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    bool inputValid() override;
    fb::Value columnValue(const QString &column) const override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
public:
    // Columns kept as loaded (a copy takes the source's), "<column>=<value
    // of a new row>": the opening penalty's balances, the payment register.
    QStringList keptColumns;

private:
    QString m_stem;
};

// "A_T_PENI_NACH_E".
class PenaltyAccrualEditor : public PenaltyEditor {
    Q_OBJECT
public:
    PenaltyAccrualEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // "Получить все значения автоматически".
    void fillAutomatically();
    // "Вернуть предыдущие значения": the values before the last automatic fill.
    void restorePrevious();
    // "Рассчитать пеню автоматически по формуле" / "... вручную по формуле".
    void computeAutomatic();
    void computeManual();

    BlankDateEdit *debtFirst, *debtLast; // PENI_NACH_DolgFirst, PENI_NACH_DolgLast
    BlankDateEdit *daysFirst, *daysLast; // PENI_NACH_DayFirst, PENI_NACH_DayLast
    QLineEdit *debtEdit;                 // PENI_NACH_ZADOLJ
    IntegerEdit *daysEdit;               // PENI_NACH_KOLDNZ
    QLineEdit *rateEdit;                 // PENI_NACH_STAVKAREF
    QLineEdit *penaltyInEdit;            // PENI_NACH_PENI_IN_SUMMA
    QLineEdit *balancePEdit;             // PENI_NACH_NACH_IN_SUMMA
    QLineEdit *balanceBEdit;             // PENI_NACH_NACHPRED_IN_SUMMA
    QLabel *periodPLabel;                // VhZadPredName
    QLabel *periodBLabel;                // VhZadPredPredName
    QPushButton *autoValuesButton;       // sButton2
    QPushButton *restoreButton;          // sButton3
    QPushButton *autoFormulaButton;      // sButton1
    QPushButton *manualFormulaButton;    // sButton4

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    void updateDebt();
    void applyPenalty(const PenaltyResult &r);
    struct Previous {
        int days = 0;
        Decimal rate, balanceP, balanceB, penaltyIn;
    };
    std::optional<Previous> m_previous;
};

refbooks::BookDescription penaltyPaymentsBook();
refbooks::BookDescription openingPenaltiesBook();
refbooks::BookDescription penaltyAccrualsBook();
// The accruals list of the account editor, "Пеня".
refbooks::BookList *makeAccountAccrualsList(QWidget *parent);

} // namespace payments

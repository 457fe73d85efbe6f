#pragma once
// The payments of one account, entered from the account editor without going
// through the payment registers:
//
// - "A_T_OPLATLS_LS" ("Оплата по л/с"), docked by the editor's button "Ввод
//   оплат по л.с." with the open account: register number and date, account,
//   amount, bank part, period, sums in the footer. "новый" asks the register
//   first ("A_Vibor_LS") and opens the card "A_T_OPLATLS_LS_E" on the
//   account (EditNpp -2); the account filter may show another account, or
//   every account when cleared; a scan goes into the register of the
//   current row, and when there is none the register is asked as for
//   "новый" (a payment never goes into no register);
// - "A_Vibor_LS" ("Реестр оплат для лицевого счета"): a new register or one
//   of the existing ones, each listed with the account's payments in it;
// - "A_T_PAY_REESTR_E_LS" ("Новый реестр оплат по л.с."): a reduced
//   register card that only inserts a register, with its totals 0.
#include "payments/paymentlists.h"

#include <QDialog>
#include <optional>

class BlankDateEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class IntegerEdit;
class NumberEdit;
class QTableView;
class LookupEdit;

namespace fb {
class QueryModel;
}

namespace payments {

class SumFooter;

// The register a new payment of `account` goes into: the choice, then for
// a new register its card; nothing when either was cancelled or no
// register was there to take.
std::optional<int> chooseAccountRegister(int account, QWidget *parent = nullptr);

class AccountPaymentList : public PaymentList {
    Q_OBJECT
public:
    AccountPaymentList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // "новый": archive guard, the register, the card on the list's account.
    void newRow() override;
    // The account the editor docked the list for.
    int account() const;

protected:
    void showEvent(QShowEvent *e) override;
    QString listSql() const override;
    QList<fb::Value> listParams() const override;
    void applyAccountFilter() override;
    std::optional<int> scanRegister() override;

private:
    // The account filter replaced the editor's account (0: every account).
    bool m_refiltered = false;
};

refbooks::BookDescription accountPaymentsBook();

class RegisterChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit RegisterChoiceDialog(QWidget *parent = nullptr);

    int AccountKey = 0;    // whose payments "sumls" adds up
    bool Accepted = false;

    // The registers with the account's payments, into the grid and both
    // combos; with no register at all the new one is chosen instead.
    void fillRegisters();
    // The existing register chosen; nothing when the combo is empty.
    std::optional<int> chosenRegister() const;

    QRadioButton *newOption;      // sRadioButtonNew
    QRadioButton *existingOption; // sRadioButtonOld
    QComboBox *registerBox;       // sComboBoxReestr
    QComboBox *registerKeys;      // sComboBoxReestrID, hidden
    QTableView *grid;             // DBGridEh1
    SumFooter *footer;
    QPushButton *okButton;        // "Ок"
    QPushButton *cancelButton;    // "Отмена"

protected:
    void showEvent(QShowEvent *e) override;

private:
    fb::QueryModel *m_model;
};

class NewRegisterDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewRegisterDialog(QWidget *parent = nullptr);

    bool Accepted = false;
    // "Ок": the guards, the register and its totals in one transaction.
    bool ok();

    QSpinBox *keyEdit;          // PAY_REESTR_NPP "Код"
    QLineEdit *numberEdit;      // PAY_REESTR_NOMPP
    BlankDateEdit *dateEdit;    // PAY_REESTR_DATE
    QCheckBox *noBankBox;       // PAY_REESTR_NOBANK
    QLineEdit *controlSumEdit;  // PAY_REESTR_SUMMA
    IntegerEdit *controlCountEdit; // PAY_REESTR_LS
    QLineEdit *totalSumEdit;    // PAY_REESTR_SUMMAALL
    QLineEdit *totalBankEdit;   // PAY_REESTR_SUMMAALLBANK
    QSpinBox *totalCountEdit;   // PAY_REESTR_LSALL
    QLineEdit *totalPenaltyEdit; // PAY_REESTR_PENA
    NumberEdit *bankPercentEdit; // PAY_REESTR_BANKPR
    QSpinBox *bankKey;          // PAY_REESTR_BANK_ID, hidden
    LookupEdit *bankName;       // BANK_NAME
    NumberEdit *chargedPercentEdit; // PAY_REESTR_BANKPRNACH
    QPushButton *okButton;      // "Ок"
    QPushButton *cancelButton;  // "Отмена"

protected:
    void showEvent(QShowEvent *e) override;
};

} // namespace payments

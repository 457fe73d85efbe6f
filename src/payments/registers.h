#pragma once
// "Реестры оплат" ("A_T_PAY_REESTR") and the register card
// ("A_T_PAY_REESTR_E"), members of the reference-book family.
//
// A register gathers the payments that came with one bank payment order or
// one receipt order of the office's cash desk: the typed figures of the paper
// (number, date, control sum and number of receipts, bank, percentages)
// beside the totals recounted from its payments (RegisterTotals). The card's
// boxes "Ввод оплат с помощью сканера" and "Ввод оплат по исходящему сальдо"
// are never stored: unticked on every showing, they keep their state after
// the card closes for the payment windows that read them. The tab
// "Оплаты по л/с" docks the register's payment list ("A_T_OPLATLS") once that
// list is registered.
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace payments {

class SumFooter;

class RegisterList : public refbooks::BookList {
    Q_OBJECT
public:
    RegisterList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
    // The register, its payments, their lines and booked penalty rows, after
    // the question; then the accounts concerned are rebuilt.
    void deleteRow() override;

    SumFooter *footer;

protected:
    void showEvent(QShowEvent *e) override;
};

class RegisterCard : public refbooks::BookEditor {
    Q_OBJECT
public:
    RegisterCard(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // "Перейти к вводу платежек".
    void goToPayments();
    // "Закрыть": an existing register's totals are recounted first.
    void closeRecounting();

    QCheckBox *noBankBox;          // PAY_REESTR_NOBANK "Оплата через кассу ТСЖ (УК)"
    QLineEdit *totalSumEdit;       // PAY_REESTR_SUMMAALL
    QLineEdit *totalBankEdit;      // PAY_REESTR_SUMMAALLBANK
    QSpinBox *totalCountEdit;      // PAY_REESTR_LSALL
    QLineEdit *totalPenaltyEdit;   // PAY_REESTR_PENA
    QCheckBox *scanBox;            // sCheckBoxScan, not stored
    QCheckBox *closingBalanceBox;  // sCheckBoxVhSaldo, not stored
    QPushButton *paymentsButton;   // "Перейти к вводу платежек"
    QWidget *paymentsPanel;        // the tab "Оплаты по л/с"

protected:
    void afterClear() override;
    void showRow() override;
    bool saveAllowed() override;
    void writeRow(bool insert) override;
    fb::Value columnValue(const QString &column) const override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void dockPayments();
};

refbooks::BookDescription registersBook();

// Whether the register card's unstored box `objectName` ("sCheckBoxScan",
// "sCheckBoxVhSaldo") is ticked, as the card was last left; false while no
// register card is registered.
bool registerCardBoxChecked(const char *objectName);

} // namespace payments

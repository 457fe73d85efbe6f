#pragma once
// "Оплата по л/с" ("A_T_OPLATLS_E"): one payment of one account inside a
// register. The cashier picks the account (typed number or the chooser
// "A_T_LS"), the period and due slice paid, sees the amounts due in the
// spreading editor, may take services out of the spread or give them a sum by
// hand, may split the bank's percentage off the amount, and saves: the
// payment goes through PaymentWriter::save (spread, lines, penalty row,
// register totals, in one transaction between two rebuilds).
//
// The opener sets EditNpp (-1 new, else the payment), EditMode (copy when
// false), CallerCaption and, for a new payment, RegisterKey. The scanner of
// the register's payment list starts a card with beginScannedPayment(); a
// second scan of the same code saves and closes it.
//
// The account editor's twin ("A_T_OPLATLS_LS_E") is the same card with the
// account's payment list as its host: a new payment of the open account is
// EditNpp -2 with HandedAccount (its number box stays disabled), the box
// shows the number of every account the card changes to, and the list it
// refreshes after a save and whose scan box it focuses on closing is
// "A_T_OPLATLS_LS".
#include "payments/paymentstore.h"
#include "payments/spreadeditor.h"
#include "shell/editdialog.h"

class BlankDateEdit;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace payments {

// The refusal of a payment saved without its date.
inline const QString kUndatedPaymentRefusal = QStringLiteral("Не заполнено поле \"Дата оплаты\"");

// What the scanner read from the ЕПД's barcode.
struct ScannedPayment {
    QString code;          // the scanned text
    int account = 0;
    QString accountNumber;
    int month = 0;         // of the amounts due, 0 = January
    int year = 0;          // the period's year; 0 when no period is the code's
    StoredSlice slice;     // keys of 0 in the barcode are none (-1)
    Decimal amount;
};

// Which list a card belongs to.
enum class CardHost {
    Register, // "A_T_OPLATLS_E" of the register's payment list "A_T_OPLATLS"
    Account,  // "A_T_OPLATLS_LS_E" of the account's payment list "A_T_OPLATLS_LS"
};

class PaymentCard : public EditDialogBase {
    Q_OBJECT
public:
    explicit PaymentCard(QWidget *parent = nullptr, CardHost host = CardHost::Register);

    // Window state (the opener's and the card's own).
    int RegisterKey = -1;           // the register of a new payment
    int HandedAccount = 0;          // the account of a new payment with EditNpp -2
    QString ScanCode;               // the barcode the card was started with
    bool LoadingCard = false;       // a stored payment is being put in
    bool ConfirmScanStarted = false;
    // "% банка" was pressed since the card was shown.
    bool BankPercentSeparated = false;

    // "Записать": the guards, then SavePayment. True when the payment was written.
    bool savePayment();
    // "% банка".
    void separateBankPercent();
    // The scanner's start: account, slice, period, amount and, when the
    // code's period is there, the bank part of the amount by the amounts due
    // shown; the card waits for the confirming scan.
    void beginScannedPayment(const ScannedPayment &scan);
    // "Приходник": the cash receipt order of the payment shown.
    void openReceiptOrder();
    // The payment list the card refreshes and hands the scanner back to.
    QString hostList() const { return m_hostList; }
    // The result of the last save.
    SaveResult lastResult() const { return m_lastResult; }

    QSpinBox *keyEdit;            // OPLATLS_NPP "Код"
    QLineEdit *accountEdit;       // NOMLS_NAME "Л/с"
    QAction *accountButton;       // its chooser button (F4)
    QSpinBox *accountKey;         // OPLATLS_NOMLS_ID, hidden
    QSpinBox *handedAccountKey;   // OPLATLS_NOMLS_ID1, hidden
    QSpinBox *registerKeyEdit;    // OPLATLS_PAY_REESTR_ID, hidden
    QLabel *addressLabel;         // LabelAdr
    QLineEdit *amountEdit;        // OPLATLS_SUMM
    QLineEdit *bankEdit;          // OPLATLS_BANKPROCENT_OPLAT
    QLineEdit *penaltyEdit;       // OPLATLS_PENA_OPLAT
    QLineEdit *manualEdit;        // OPLATLS_SUMMRUCH
    QLineEdit *restEdit;          // OPLATLS_SUMMOST
    QLineEdit *bankManualEdit;    // OPLATLS_BANKPROCENT_OPLATRUCH
    QLineEdit *bankRestEdit;      // OPLATLS_BANKPROCENT_OPLATOST
    QPushButton *bankPercentButton; // "% банка"
    BlankDateEdit *dateEdit;      // OPLATLS_DATE
    QLineEdit *commentEdit;       // OPLATLS_KOMMENT
    QCheckBox *keepMarksBox;      // OPLATLS_Ruk
    QCheckBox *closingBalanceBox; // sCheckBoxRasprSaldoOut
    QCheckBox *overSharesBox;     // sCheckBoxRasprDoli
    SpreadingEditor *spreader;
    QLineEdit *scanEdit;          // EditScanOplat
    QLabel *scanLabel;            // LabelScan
    QLineEdit *amountRemainder;   // RaznSumma, hidden
    QLineEdit *bankRemainder;     // RaznProcent, hidden
    QPushButton *okButton;        // "Ок", hidden (F12)
    QPushButton *receiptButton;   // "Приходник"
    QPushButton *saveButton;      // "Записать"
    QPushButton *closeButton;     // "Закрыть"
    QTimer *scanTimer;            // Timer1

protected:
    void afterClear() override;
    void loadRow() override;
    void showRow() override;
    bool saveAllowed() override;
    // The comment is as long as its column of T_OPLATLS.
    QStringList fieldTables() const override { return {QStringLiteral("T_OPLATLS")}; }
    void writeRow(bool insert) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void accountChanged(int account);
    void accountTyped(const QString &text);
    void chooseAccount();
    void updateRests();
    void scanTyped(const QString &text);
    void saveAndClose();
    void refreshLists(int payment);
    void showEntry();
    Payment paymentFromInputs(bool insert) const;

    QString m_hostList;
    bool m_showsAccountNumber = false;
    std::optional<StoredPayment> m_loaded;
    SaveResult m_lastResult = SaveResult::NotWritten;
    // The user kept the card open to mend a date far from the open period.
    bool m_dateDeclined = false;
};

} // namespace payments

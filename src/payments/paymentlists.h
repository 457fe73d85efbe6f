#pragma once
// The two lists of payments (AccountPayment rows) the cashier enters
// payments from, members of the reference-book family:
//
// - "A_T_OPLATLS" ("Оплата по л/с"), the payments of one register, docked in
//   the register card's tab "Оплаты по л/с": address, account, amount, bank
//   part and period with their sums in the footer; new payments go into the
//   register; while the card's "Ввод оплат с помощью сканера" was left
//   ticked the prompt "Cканируйте штрих-код!!!!" blinks under the grid;
// - "A_T_OPLATLS_LS" ("Оплата по л/с"), the payments of the account open in
//   the account editor (accountpayments.h).
//
// Both narrow the list to one account ("Л/с": the chooser, Delete, or the
// typed number looked up at every key, "Нет л.с. за № " when there is
// none), open their payment card for a new payment, an edit or a copy,
// delete a payment (its lines, its booked penalty row and the payment in
// one transaction with the register's totals, then the account rebuilt),
// and take payments from the scan box: a complete ЕПД code opens the card
// filled in (beginScannedPayment), shown without waiting; the same code
// scanned again there saves it and hands the focus back to the empty box.
// A code that is not one, or names no account, is told in the red label
// and leaves nothing open and nothing written. Every typed value reaches
// the server as a bound parameter.
#include "refbooks/booklist.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;

namespace payments {

class PaymentCard;
class ScanBox;
class SumFooter;

// The year of the first period (T_PERIODS of the charges database, by year
// and month) whose month is `month` and whose year ends in the code's two
// digits; 0 when there is none.
int periodYearOfCode(fb::Database &charges, int month, int yearDigits);

class PaymentList : public refbooks::BookList {
    Q_OBJECT
public:
    // `cardName` is the registry name of the list's payment card.
    PaymentList(const refbooks::BookDescription &description, const QString &cardName, QWidget *parent = nullptr);

    // "изменить" (no archive guard: the card's save refuses), "копировать"
    // and "удалить", each only with a current row.
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;

    // A complete text of the scan box: nothing while the register card's
    // scanner box was left unticked (the text stays); otherwise the card,
    // or the refusal in the red label; the box is emptied either way.
    void takeCode(const QString &text);

    PaymentCard *card() const;

    // The total line of the "Реестр" print: the amounts and the bank parts
    // of the payments listed, summed exactly as the footer shows them.
    QList<QPair<QString, Decimal>> registerTotals() const override;

    QLineEdit *accountEdit;     // NOMLS_NAME "Л/с"
    QAction *accountButton;     // its chooser button
    QSpinBox *filterAccountKey; // OTBOR_NOMLS_ID, hidden; 0 = no account chosen
    QLabel *messageLabel;       // LabelAdr, red
    ScanBox *scanEdit;          // EditScan
    SumFooter *footer;

    // Handed to the writer of a delete (tests fail it at a step).
    std::function<void(const QString &step, int index)> writerMidway;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    // Requery after the account filter changed.
    virtual void applyAccountFilter() = 0;
    // The register a scanned payment goes into; nothing cancels the scan.
    virtual std::optional<int> scanRegister() = 0;
    // The card, modal, for `npp` (edit or copy), or for a new payment
    // (npp -1 or -2) with the register and account set by the caller first.
    void showCardModal(PaymentCard *c);
    void prepareCard(PaymentCard *c, int npp, bool editMode);

private:
    void accountTyped(const QString &text);
    void chooseAccount();
    void clearAccountFilter();

    QString m_cardName;
};

// "A_T_OPLATLS": the payments of the register the register card docks it for.
class RegisterPaymentList : public PaymentList {
    Q_OBJECT
public:
    RegisterPaymentList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // "новый": a new payment of the register (refused in an archive).
    void newRow() override;
    // Docking also starts or stops the scan prompt, as the register card's
    // scanner box stands.
    void dock(QWidget *panel, int parentKey) override;

    QLabel *scanPrompt;  // "Cканируйте штрих-код!!!!"
    QTimer *promptTimer; // Timer1, 700 ms

protected:
    void hideEvent(QHideEvent *e) override;
    void applyAccountFilter() override;
    std::optional<int> scanRegister() override;
};

refbooks::BookDescription registerPaymentsBook();

} // namespace payments

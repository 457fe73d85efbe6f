#pragma once
// The editor of a sum entered for one account and spread over its services:
// the account ("Л/с", typed or chosen with F4, its address beside it), the
// sum with what is spread by hand and what is left, and the spreading editor
// below. Opening balances, recalculations and the subsidy and benefit
// entries differ only in their stores and in a few fields of their own.
#include "payments/spreadeditor.h"
#include "refbooks/bookeditor.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace payments {

class AccountSpreadEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    QLineEdit *accountEdit;     // NOMLS_NAME "Л/с"
    QAction *accountButton;     // its chooser button (F4)
    QSpinBox *accountKey;       // <X>_NOMLS_ID, hidden
    QLabel *addressLabel;       // LabelAdr
    QLineEdit *amountEdit;      // <X>_SUMM
    QLineEdit *manualEdit;      // OPLATLS_SUMMRUCH "Распределено вручную"
    QLineEdit *restEdit;        // OPLATLS_SUMMOST "Остаток"
    SpreadingEditor *spreader = nullptr;

protected:
    // Builds the account row and the three sums of `stem` ("<X>_NOMLS_ID",
    // "<X>_SUMM"); the caller adds sumsRow() and the spreader.
    AccountSpreadEditor(const refbooks::BookDescription &description, const QString &stem, QWidget *parent);

    // The sum, the part spread by hand and the rest, in a row the caller may
    // extend before it adds the row with addSumsRow().
    QHBoxLayout *sumsRow();
    // Adds the sums' row under `label`, which also names the sum in the
    // messages of its typed text (the form finds no label of its own for a
    // field inside a row).
    void addSumsRow(const QString &label, QHBoxLayout *sums);
    // Puts the spreading editor under the fields, with the hint on choosing
    // the period where `periodHint`, and follows its figures.
    void placeSpreader(SpreadingEditor *s, bool periodHint);
    // The account emptied without the account's own reactions.
    void clearAccount();

    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

    void updateRests();
    void chooseAccount();

    bool m_loading = false;

private:
    void accountChanged(int account);
    void accountTyped(const QString &text);
};

} // namespace payments

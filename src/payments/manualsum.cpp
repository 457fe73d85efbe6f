/*
 * Asks for one sum in a small modal window. askManualSum() clears Accepted, fills the field, shows
 * the dialog and reads the sum back only if ok() has set the flag. The flag, not a QDialog result
 * code, carries the answer.
 */
#include "payments/manualsum.h"

#include "billing/money.h"
#include "payments/moneyedit.h"
#include "shell/formservices.h"
#include "shell/windowregistry.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace payments {

ManualSumDialog::ManualSumDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("A_KOPLATE_RASPREDSUMMA"));
    setWindowTitle(QStringLiteral("Сумма"));
    auto *box = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    sumEdit = makeMoneyEdit(this, QStringLiteral("Summa"));
    form->addRow(QStringLiteral("Сумма"), sumEdit);
    box->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButtonOk"));
    closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("sButtonCencel"));
    for (QPushButton *b : {okButton, closeButton}) {
        // Leaves Enter to keyPressEvent() instead of letting a focused button take it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    box->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &ManualSumDialog::ok);
    connect(closeButton, &QPushButton::clicked, this, [this] {
        Accepted = false;
        close();
    });
    setFixedSize(260, 100);
}

Decimal ManualSumDialog::summa() const
{
    return moneyValue(sumEdit);
}

void ManualSumDialog::setSumma(const Decimal &v)
{
    setMoney(sumEdit, v);
}

void ManualSumDialog::ok()
{
    // A failed number check keeps the window open and Accepted unchanged.
    if (!forms::checkNumbers(this))
        return;
    Accepted = true;
    close();
}

void ManualSumDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    sumEdit->setFocus(Qt::OtherFocusReason);
    // With the old sum selected, the first typed digit replaces it.
    sumEdit->selectAll();
}

void ManualSumDialog::keyPressEvent(QKeyEvent *e)
{
    // Enter is offered to the form helper before QDialog sees it, as the base class could
    // otherwise press a default button.
    if (forms::handleEnterKey(this, e))
        return;
    switch (e->key()) {
    case Qt::Key_Escape:
        close(); // Accepted stays as the caller set it
        return;
    case Qt::Key_F12:
        ok();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

std::optional<Decimal> askManualSum(const Decimal &current)
{
    auto *dlg = windows::instanceAs<ManualSumDialog>(QStringLiteral("A_KOPLATE_RASPREDSUMMA"));
    // A dialog that cannot be had looks to the caller just like a cancelled one.
    if (!dlg)
        return std::nullopt;
    // Must precede the showing, because Esc leaves the flag untouched and an old true would count
    // as consent.
    dlg->Accepted = false;
    dlg->setSumma(money::roundKopecks(current));
    windows::showModal(dlg);
    if (!dlg->Accepted)
        return std::nullopt;
    return money::roundKopecks(dlg->summa());
}

} // namespace payments

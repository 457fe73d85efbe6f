/*
 * Ties a typed or chosen account and its amount to the spreading editor below them. Typing and the
 * chooser both end in the hidden key field, whose change signal reloads the spreader and the
 * address. The amount's text and the spreader's own signals meet in updateRests(), which works out
 * the two read-only sums. A derived editor has to call placeSpreader() before the key can change,
 * because accountChanged() uses the spreader without a check. Closing empties the form for its
 * next use.
 */
#include "payments/accountspreadeditor.h"

#include "housing/meterreadings.h"
#include "payments/moneyedit.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QPushButton>

namespace payments {

AccountSpreadEditor::AccountSpreadEditor(const refbooks::BookDescription &description, const QString &stem,
                                         QWidget *parent)
    : BookEditor(description, parent)
{
    // The second page holds nothing of these windows.
    pages->removeTab(pages->indexOf(extraPage));
    okButton->hide(); // F12 still saves and closes

    accountEdit = new QLineEdit(mainPage);
    accountEdit->setObjectName(QStringLiteral("NOMLS_NAME"));
    accountEdit->setMaxLength(60);
    accountEdit->setMaximumWidth(160);
    accountButton = accountEdit->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    accountButton->setObjectName(QStringLiteral("lookupButton"));
    // The key field may already exist, made by the base form from the description; a second one is
    // made only when there is none.
    accountKey = qobject_cast<QSpinBox *>(input(stem + QStringLiteral("_NOMLS_ID")));
    if (!accountKey)
        accountKey = forms::makeKeyEdit(mainPage, stem + QStringLiteral("_NOMLS_ID"));
    // A QSpinBox goes up to 99 by default and setValue() clamps silently, so without this range
    // account 1500 would become 99.
    accountKey->setRange(-1, INT_MAX);
    addressLabel = new QLabel(mainPage);
    addressLabel->setObjectName(QStringLiteral("LabelAdr"));
    QFont bold = addressLabel->font();
    bold.setBold(true);
    addressLabel->setFont(bold);
    addressLabel->setStyleSheet(QStringLiteral("color: red"));
    auto *accountRow = new QHBoxLayout;
    accountRow->addWidget(accountEdit);
    accountRow->addWidget(addressLabel, 1);
    fieldsLayout->addRow(QStringLiteral("Л/с"), accountRow);

    amountEdit = makeMoneyEdit(mainPage, stem + QStringLiteral("_SUMM"));
    manualEdit = makeMoneyEdit(mainPage, QStringLiteral("OPLATLS_SUMMRUCH"), true);
    restEdit = makeMoneyEdit(mainPage, QStringLiteral("OPLATLS_SUMMOST"), true);
    // Figures of the spread, not values of the entry.
    manualEdit->setProperty("noSnapshot", true);
    restEdit->setProperty("noSnapshot", true);

    // valueChanged fires only when the number differs, so setting the same account again reloads
    // nothing.
    connect(accountKey, &QSpinBox::valueChanged, this, &AccountSpreadEditor::accountChanged);
    // textEdited reports the user's typing only; the setText() in chooseAccount() therefore starts
    // no second lookup. The amount uses textChanged instead, because a sum set from code must also
    // refresh the rest.
    connect(accountEdit, &QLineEdit::textEdited, this, &AccountSpreadEditor::accountTyped);
    connect(accountButton, &QAction::triggered, this, &AccountSpreadEditor::chooseAccount);
    connect(amountEdit, &QLineEdit::textChanged, this, &AccountSpreadEditor::updateRests);

    // Fits a 1366 x 768 screen with the taskbar.
    resize(1100, 640);
}

// The amount stands first without a label of its own, since addSumsRow() labels the whole row.
QHBoxLayout *AccountSpreadEditor::sumsRow()
{
    auto *sums = new QHBoxLayout;
    sums->addWidget(amountEdit);
    sums->addSpacing(12);
    sums->addWidget(new QLabel(QStringLiteral("Распределено вручную"), mainPage));
    sums->addWidget(manualEdit);
    sums->addSpacing(12);
    sums->addWidget(new QLabel(QStringLiteral("Остаток"), mainPage));
    sums->addWidget(restEdit);
    return sums;
}

void AccountSpreadEditor::addSumsRow(const QString &label, QHBoxLayout *sums)
{
    // The cast is unchecked: amountEdit must really be a NumberEdit.
    static_cast<NumberEdit *>(amountEdit)->setCaption(label);
    fieldsLayout->addRow(label, sums);
}

void AccountSpreadEditor::placeSpreader(SpreadingEditor *s, bool periodHint)
{
    spreader = s;
    if (periodHint)
        spreader->periodsHint->setText(QStringLiteral("Выберите период оплаты, в соотвествии с которым будет "
                                                      "распределенна по статьям начисления сумма"));
    QPalette blue = spreader->periodsHint->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    spreader->periodsHint->setPalette(blue);
    spreader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    fieldsLayout->addRow(spreader);
    connect(spreader, &SpreadingEditor::rowsLoaded, this, &AccountSpreadEditor::updateRests);
    connect(spreader, &SpreadingEditor::marksChanged, this, &AccountSpreadEditor::updateRests);
    // activated comes from a choice by the user and not from an index set in code, so filling the
    // box does not mark the entry as changed.
    connect(spreader->sliceBox, &QComboBox::activated, this, [this] { markChanges(); });
}

void AccountSpreadEditor::clearAccount()
{
    // With the signals blocked accountChanged() does not run, so the spreader and the address stay
    // as they are; closeEvent() clears those two itself.
    accountKey->blockSignals(true);
    accountKey->setValue(0);
    accountKey->blockSignals(false);
}

void AccountSpreadEditor::closeEvent(QCloseEvent *e)
{
    // The base goes first because it may refuse the close; the form must then keep its contents.
    BookEditor::closeEvent(e);
    if (!e->isAccepted())
        return;
    spreader->clear();
    addressLabel->clear();
    accountEdit->setEnabled(true);
    clearAccount();
}

void AccountSpreadEditor::accountChanged(int account)
{
    // The address is left alone here, which lets accountTyped() put its own message there.
    if (account <= 0) {
        spreader->setAccount(0);
        return;
    }
    // The lines of the entry are dropped before the switch, so that those of the previous account
    // are not applied to the new one.
    spreader->setEntryLines({});
    spreader->setAccount(account, !m_loading);
    addressLabel->setText(AccountAddress(account));
}

void AccountSpreadEditor::accountTyped(const QString &text)
{
    // Runs at each keystroke. A number that matches no account sets the key to 0, so the account
    // found earlier cannot stay behind a different text.
    const int account = housing::accountByNumber(app().IBDatabase1, text);
    if (account > 0) {
        accountKey->setValue(account);
        return;
    }
    accountKey->setValue(0);
    addressLabel->setText(text.isEmpty() ? QString() : housing::kNoAccountLabel + text);
}

void AccountSpreadEditor::chooseAccount()
{
    // The button and F4 both come here, so this one check keeps a locked account from being
    // changed by either.
    if (!accountEdit->isEnabled())
        return;
    const auto c = lookup::choose(QStringLiteral("A_T_LS"), accountKey->value());
    if (!c)
        return;
    accountKey->setValue(c->npp);
    accountEdit->setText(c->name);
    markChanges();
}

void AccountSpreadEditor::updateRests()
{
    // The amount is connected in the constructor, before there is a spreader.
    if (!spreader)
        return;
    // With 500.00 entered and 320.00 spread by hand the rest is 180.00; spreading 520.00 shows
    // -20.00.
    const Decimal manual = spreader->manualTotal();
    setMoney(manualEdit, manual);
    setMoney(restEdit, moneyValue(amountEdit) - manual);
}

bool AccountSpreadEditor::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && o == accountEdit && o == focusWidget()) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_F4) {
            chooseAccount();
            return true;
        }
        // clear() does not emit textEdited, so accountTyped() does not run and the key keeps its
        // value.
        if (k->key() == Qt::Key_Delete && accountEdit->isEnabled()) {
            accountEdit->clear(); // the account chosen stays
            return true;
        }
    }
    return BookEditor::eventFilter(o, e);
}

} // namespace payments

/*
 * Builds the window in which a cashier enters, scans or corrects one payment of an account, and
 * hands the result to PaymentWriter. The hidden account key is the hub: typing a number, choosing
 * from the list, loading a payment and scanning a barcode all set it, and its change signal fills
 * the spreading editor and the address. While a stored or scanned payment is put in, the loading
 * flags hold back the grid until the period and slice are chosen. Saving goes from savePayment
 * through the base class's save(), with saveAllowed as the guard and writeRow as the write. A
 * declined payment date is remembered apart from other refusals, because it alone keeps the card
 * open after F12, "Ок" or the confirming scan.
 */
#include "payments/paymentcard.h"

#include "billing/money.h"
#include "housing/meterreadings.h"
#include "payments/cashorder.h"
#include "payments/epdcode.h"
#include "payments/moneyedit.h"
#include "payments/paymentdate.h"
#include "payments/registers.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookdescription.h"
#include "refbooks/booklist.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"
#include "platform/overridecursor.h"
#include "payments/redlabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace payments {

namespace {

const QString kScanPrompt = QStringLiteral("Чтобы сохранить изменения сканируйте снова!!!!");

// Keys are kept in invisible spin boxes so that a change of key arrives as a valueChanged signal,
// which is emitted only when the value differs from the one held.
QSpinBox *hiddenKey(QWidget *parent, const QString &name)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    // A spin box starts with the range 0 to 99 and would clamp a key such as 1234 to 99; the lower
    // bound leaves room for -1 as well.
    s->setRange(-1, INT_MAX);
    s->setValue(0);
    s->hide();
    return s;
}

// The cashier types the rest of a number the card put in: entering the
// field puts the cursor behind it instead of selecting it.
class AccountNumberEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        // The base handler runs first because it is the one that selects the whole text on entry
        // by Tab; the selection can be dropped only afterwards. A read-only field keeps its
        // selection for copying.
        QLineEdit::focusInEvent(e);
        if (!isReadOnly() && hasSelectedText()) {
            deselect();
            end(false);
        }
    }
};

// The date of the register a payment is paid through: none when there is
// no such register, a null date when the register has none.
std::optional<QDate> registerDate(int registerKey)
{
    // The two empty answers must stay apart: saveAllowed refuses a register that exists without a
    // date, while afterClear and the scanner's start turn both cases into a blank date with
    // value_or.
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select PAY_REESTR_DATE from T_PAY_REESTR where PAY_REESTR_NPP = ? "));
    q.setParam(0, registerKey);
    q.open();
    std::optional<QDate> d;
    if (!q.isEmpty())
        d = q.field(0).isNull() ? QDate() : q.field(0).toDate();
    // The date has been copied out of the query by now, so the transaction it was read in can end
    // before the function returns.
    q.transaction()->commit();
    return d;
}

} // namespace

// Both hosts get the same widgets; the host decides the window's object name, the payment list
// served after saving and closing, and whether accountChanged writes the account's number into the
// box.
PaymentCard::PaymentCard(QWidget *parent, CardHost host)
    : EditDialogBase(parent),
      m_hostList(host == CardHost::Account ? QStringLiteral("A_T_OPLATLS_LS") : QStringLiteral("A_T_OPLATLS")),
      m_showsAccountNumber(host == CardHost::Account)
{
    // The two cards need different object names because both can exist in the program side by
    // side.
    setObjectName(host == CardHost::Account ? QStringLiteral("A_T_OPLATLS_LS_E") : QStringLiteral("A_T_OPLATLS_E"));
    setWindowTitle(QStringLiteral("Оплата по л/с"));
    setSizeGripEnabled(true);
    auto *box = new QVBoxLayout(this);

    auto *top = new QGridLayout;
    top->setHorizontalSpacing(6);
    auto label = [this](const QString &text) { return new QLabel(text, this); };
    auto *nppLabel = label(QStringLiteral("Код"));
    nppLabel->setObjectName(QStringLiteral("NPP"));
    keyEdit = new QSpinBox(this);
    keyEdit->setObjectName(QStringLiteral("OPLATLS_NPP"));
    keyEdit->setRange(-1, INT_MAX);
    keyEdit->setReadOnly(true);
    keyEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The key is shown for information only: with no focus policy the Tab order passes over it,
    // and its value comes from code alone.
    keyEdit->setFocusPolicy(Qt::NoFocus);
    keyEdit->setMaximumWidth(100);
    accountEdit = new AccountNumberEdit(this);
    accountEdit->setObjectName(QStringLiteral("NOMLS_NAME"));
    accountEdit->setMaxLength(60);
    accountButton = accountEdit->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    accountButton->setObjectName(QStringLiteral("lookupButton"));
    accountKey = hiddenKey(this, QStringLiteral("OPLATLS_NOMLS_ID"));
    handedAccountKey = hiddenKey(this, QStringLiteral("OPLATLS_NOMLS_ID1"));
    registerKeyEdit = hiddenKey(this, QStringLiteral("OPLATLS_PAY_REESTR_ID"));
    addressLabel = redBold(this, QStringLiteral("LabelAdr"));
    top->addWidget(nppLabel, 0, 0);
    top->addWidget(keyEdit, 0, 1);
    top->addWidget(label(QStringLiteral("Л/с")), 0, 2);
    top->addWidget(accountEdit, 0, 3);
    top->addWidget(addressLabel, 0, 4, 1, 4);

    amountEdit = makeMoneyEdit(this, QStringLiteral("OPLATLS_SUMM"), false, 2,
                               QStringLiteral("Сумма оплаты без % банка и без пени"));
    bankEdit = makeMoneyEdit(this, QStringLiteral("OPLATLS_BANKPROCENT_OPLAT"), false, 2, QStringLiteral("Сумма банка"));
    penaltyEdit = makeMoneyEdit(this, QStringLiteral("OPLATLS_PENA_OPLAT"), false, 2, QStringLiteral("Сумма пени"));
    manualEdit = makeMoneyEdit(this, QStringLiteral("OPLATLS_SUMMRUCH"), true);
    restEdit = makeMoneyEdit(this, QStringLiteral("OPLATLS_SUMMOST"), true);
    bankManualEdit = makeMoneyEdit(this, QStringLiteral("OPLATLS_BANKPROCENT_OPLATRUCH"), true);
    bankRestEdit = makeMoneyEdit(this, QStringLiteral("OPLATLS_BANKPROCENT_OPLATOST"), true);
    bankPercentButton = new QPushButton(QStringLiteral("% банка"), this);
    bankPercentButton->setObjectName(QStringLiteral("sButtonBankPr"));
    bankPercentButton->setAutoDefault(false);
    top->addWidget(label(QStringLiteral("Сумма оплаты без % банка\nи без пени")), 1, 0, 1, 2);
    top->addWidget(amountEdit, 1, 3);
    top->addWidget(label(QStringLiteral("Распределено вручную")), 1, 4);
    top->addWidget(manualEdit, 1, 5);
    top->addWidget(label(QStringLiteral("Остаток")), 1, 6);
    top->addWidget(restEdit, 1, 7);
    auto *bankRow = new QHBoxLayout;
    bankRow->addWidget(bankEdit);
    bankRow->addWidget(bankPercentButton);
    top->addWidget(label(QStringLiteral("Cумма банка")), 2, 0, 1, 2);
    top->addLayout(bankRow, 2, 3);
    top->addWidget(label(QStringLiteral("Распределено вручную")), 2, 4);
    top->addWidget(bankManualEdit, 2, 5);
    top->addWidget(label(QStringLiteral("Остаток")), 2, 6);
    top->addWidget(bankRestEdit, 2, 7);

    dateEdit = new BlankDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("OPLATLS_DATE"));
    dateEdit->setMaximumWidth(100);
    commentEdit = new QLineEdit(this);
    commentEdit->setObjectName(QStringLiteral("OPLATLS_KOMMENT"));
    fieldrules::declare(commentEdit, fieldrules::Kind::None, QStringLiteral("Комментарий к оплате"));
    top->addWidget(label(QStringLiteral("Cумма пени")), 3, 0, 1, 2);
    top->addWidget(penaltyEdit, 3, 3);
    top->addWidget(label(QStringLiteral("Дата оплаты")), 3, 4);
    top->addWidget(dateEdit, 3, 5);
    top->addWidget(label(QStringLiteral("Комментарий к оплате")), 3, 6);
    top->addWidget(commentEdit, 3, 7);

    keepMarksBox = new QCheckBox(QStringLiteral("Учитывать суммы распределенные вручную "), this);
    keepMarksBox->setObjectName(QStringLiteral("OPLATLS_Ruk"));
    closingBalanceBox = new QCheckBox(QStringLiteral("Распределять оплаты по исходящему сальдо"), this);
    closingBalanceBox->setObjectName(QStringLiteral("sCheckBoxRasprSaldoOut"));
    overSharesBox = new QCheckBox(QStringLiteral("Автоматически распределять оплату л.с. по долям"), this);
    overSharesBox->setObjectName(QStringLiteral("sCheckBoxRasprDoli"));
    auto *checks = new QHBoxLayout;
    checks->addWidget(keepMarksBox);
    checks->addWidget(closingBalanceBox);
    checks->addWidget(overSharesBox);
    checks->addStretch();
    top->addLayout(checks, 4, 0, 1, 8);
    top->setColumnStretch(7, 1);
    box->addLayout(top);

    spreader = new SpreadingEditor(SpreadVariant::payment(), paymentDueColumns(), this);
    box->addWidget(spreader, 1);

    auto *bottom = new QHBoxLayout;
    scanEdit = new QLineEdit(this);
    scanEdit->setObjectName(QStringLiteral("EditScanOplat"));
    scanEdit->setMaximumWidth(220);
    scanLabel = redBold(this, QStringLiteral("LabelScan"));
    scanLabel->setText(kScanPrompt);
    scanLabel->hide();
    amountRemainder = makeMoneyEdit(this, QStringLiteral("RaznSumma"), true);
    amountRemainder->hide();
    bankRemainder = makeMoneyEdit(this, QStringLiteral("RaznProcent"), true);
    bankRemainder->hide();
    bottom->addWidget(scanEdit);
    bottom->addWidget(scanLabel, 1);
    // Push buttons in a dialog are auto-default, so Enter pressed in a field would trigger one of
    // them; switching this off for each button keeps Enter from saving or closing the card.
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        bottom->addWidget(b);
        return b;
    };
    okButton = button("sButtonOk", QStringLiteral("Ок"));
    // The button stays hidden; F12 reaches saveAndClose through eventFilter and does not depend on
    // it.
    okButton->hide();
    receiptButton = button("sButtonPrihodnik", QStringLiteral("Приходник"));
    saveButton = button("sButtonSave", QStringLiteral("Записать"));
    closeButton = button("sButtonCencel", QStringLiteral("Закрыть"));
    box->addLayout(bottom);

    scanTimer = new QTimer(this);
    scanTimer->setObjectName(QStringLiteral("Timer1"));
    // Each tick flips the label, so the prompt is visible for 0.7 s and hidden for 0.7 s. The
    // timer runs from beginScannedPayment until the card closes.
    scanTimer->setInterval(700);
    connect(scanTimer, &QTimer::timeout, this, [this] { scanLabel->setVisible(!scanLabel->isVisible()); });

    connect(accountKey, &QSpinBox::valueChanged, this, &PaymentCard::accountChanged);
    // textEdited reports only the user's typing. The many setText calls on this field therefore do
    // not search for the account again, and accountTyped and accountChanged cannot call each other
    // in a circle.
    connect(accountEdit, &QLineEdit::textEdited, this, &PaymentCard::accountTyped);
    connect(accountButton, &QAction::triggered, this, &PaymentCard::chooseAccount);
    // updateRests writes only to read-only fields that are not connected to it, so these
    // connections cannot loop.
    connect(amountEdit, &QLineEdit::textChanged, this, &PaymentCard::updateRests);
    connect(bankEdit, &QLineEdit::textChanged, this, &PaymentCard::updateRests);
    connect(penaltyEdit, &QLineEdit::textChanged, this, &PaymentCard::updateRests);
    connect(spreader, &SpreadingEditor::rowsLoaded, this, &PaymentCard::updateRests);
    connect(spreader, &SpreadingEditor::marksChanged, this, &PaymentCard::updateRests);
    connect(keepMarksBox, &QCheckBox::toggled, spreader, &SpreadingEditor::setMarkToggleAllowed);
    connect(bankPercentButton, &QPushButton::clicked, this, &PaymentCard::separateBankPercent);
    connect(scanEdit, &QLineEdit::textChanged, this, &PaymentCard::scanTyped);
    connect(saveButton, &QPushButton::clicked, this, [this] { savePayment(); });
    connect(okButton, &QPushButton::clicked, this, &PaymentCard::saveAndClose);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(receiptButton, &QPushButton::clicked, this, &PaymentCard::openReceiptOrder);
    // The box starts unticked and emits no toggled signal for that first state, so the editor is
    // told once by hand; later changes arrive through the connection above.
    spreader->setMarkToggleAllowed(false);

    // Fits a 1366 x 768 screen with the taskbar.
    resize(1180, 660);
}

// ------------------------------------------------------------------- show

void PaymentCard::afterClear()
{
    // Brings a reused window back to a blank card before anything is loaded. The loading flags
    // must be down here, because the branch for a handed-over account below relies on
    // accountChanged loading the grid at once.
    BankPercentSeparated = false;
    LoadingCard = false;
    ConfirmScanStarted = false;
    ScanCode.clear();
    m_loaded.reset();
    spreader->setLoading(false);
    spreader->clear();
    // The key goes to 0 silently, since the editor has just been cleared. The reset matters for
    // the next account: if the last card showed account 15 and 15 is handed over again,
    // setValue(15) would emit nothing without the 0 in between, and the editor would stay empty.
    accountKey->blockSignals(true);
    accountKey->setValue(0);
    accountKey->blockSignals(false);
    // Clearing leaves the opener's register and account.
    registerKeyEdit->setValue(RegisterKey);
    handedAccountKey->setValue(HandedAccount);
    keyEdit->setValue(0);
    addressLabel->clear();
    accountEdit->setEnabled(true);
    for (QLineEdit *e : {amountEdit, bankEdit, penaltyEdit, manualEdit, restEdit, bankManualEdit, bankRestEdit})
        setMoney(e, Decimal::kopecks(0));
    // The receipt order window may be absent from the registry; openReceiptOrder makes the same
    // check before it asks for an instance.
    receiptButton->setEnabled(windows::isRegistered(QStringLiteral("APrihodnik")));
    // A new payment, typed or scanned, is dated as the register it is paid
    // through; the cashier changes the date where the payment differs.
    if (EditNpp < 0)
        dateEdit->setDate(registerDate(RegisterKey).value_or(QDate()));
    if (EditNpp == -1) {
        // This only prefills the box with the beginning of a number. setText emits no textEdited,
        // so no account is looked up until the cashier types on.
        if (!app().FirstAccountNumber.isEmpty())
            accountEdit->setText(app().FirstAccountNumber);
        if (registerCardBoxChecked("sCheckBoxVhSaldo"))
            closingBalanceBox->setChecked(true);
    } else if (EditNpp == -2) {
        // A new payment of the account the list handed over: its periods,
        // slices and amounts due at once, its number in the box.
        EditMode = false;
        // The key was set to 0 above, so this fires accountChanged; LoadingCard is false, so the
        // periods, slices and grid are all filled by this one line.
        accountKey->setValue(HandedAccount);
        if (registerCardBoxChecked("sCheckBoxVhSaldo"))
            closingBalanceBox->setChecked(true);
    }
}

// Raises both loading flags before reading, and showRow lowers them again. For a new payment
// m_loaded stays empty, as afterClear left it, and showRow then puts nothing in.
void PaymentCard::loadRow()
{
    if (EditNpp < 0) // a new payment of a handed-over account
        return;
    LoadingCard = true;
    spreader->setLoading(true);
    m_loaded = loadPayment(app().IBDatabase1, EditNpp);
}

// The order matters: the account comes first because its change signal fills the periods and
// slices from which the payment's own are selected further down.
void PaymentCard::showRow()
{
    if (m_loaded) {
        const Payment &p = m_loaded->payment;
        keyEdit->setValue(p.npp);
        registerKeyEdit->setValue(p.registerKey);
        accountKey->setValue(p.account); // the account's periods and slices, without the grid
        setMoney(amountEdit, p.amount);
        setMoney(bankEdit, p.bank);
        // Set after the account key, because accountChanged may write the number from the
        // account's record into the same box, and the number loaded with the payment is to stand.
        accountEdit->setText(m_loaded->accountNumber);
        dateEdit->setDate(p.date);
        keepMarksBox->setChecked(p.keepMarks);
        commentEdit->setText(p.comment);
        closingBalanceBox->setChecked(p.byClosingBalance);
        overSharesBox->setChecked(p.overShares);
        setMoney(penaltyEdit, p.penalty);
        // The payment's period and slice; nothing shown when either is gone.
        if (spreader->selectPeriod(p.month, p.year)) {
            const int item = choiceIndex(spreader->slices(), m_loaded->slice);
            if (item >= 0) {
                spreader->setSliceIndex(item);
                // Loading is switched off before showEntry asks for the grid. The same call after
                // the branches covers the paths on which no entry was shown.
                spreader->setLoading(false);
                showEntry();
            }
        }
    }
    spreader->setLoading(false);
    LoadingCard = false;
}

void PaymentCard::showEvent(QShowEvent *e)
{
    EditDialogBase::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; the card is already set up then and what was typed must not be disturbed.
    if (e->spontaneous())
        return;
    // The account of a saved payment stays its own, and so does the account
    // a list handed over.
    accountEdit->setEnabled(!forms::captionIsEdit(windowTitle()) && EditNpp != -2);
    // Puts the cursor behind a prefilled number, so that the cashier types its remaining digits
    // instead of overwriting it.
    if (accountEdit->isEnabled() && !accountEdit->text().isEmpty()) {
        accountEdit->deselect();
        accountEdit->end(false);
    }
    // Computes the rests once more from the final inputs, whichever change signals were or were
    // not emitted while the card was being filled.
    updateRests();
}

// The lines are found by the key shown, so keyEdit must already hold the payment's key; writeRow
// sets it before calling here. The lines are handed over before load().
void PaymentCard::showEntry()
{
    spreader->setEntryLines(paymentLines(app().IBDatabase1, keyEdit->value()));
    spreader->load();
}

// --------------------------------------------------------------- account

void PaymentCard::accountChanged(int account)
{
    // No account empties the editor but leaves the address label alone: accountTyped writes its
    // own text there.
    if (account <= 0) {
        spreader->setAccount(0);
        return;
    }
    // The second argument is false while a stored or scanned payment is put in. The period and
    // slice are still to be chosen then, and a grid loaded now would be for the wrong ones.
    spreader->setAccount(account, !LoadingCard);
    addressLabel->setText(AccountAddress(account) + QLatin1Char(' ') + PayerShortName(account));
    if (m_showsAccountNumber) {
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral(" select LS_NOMLS from T_LS where LS_NPP = ? "));
        q.setParam(0, account);
        q.open();
        const QString number = q.isEmpty() ? QString() : q.field(0).toString();
        q.transaction()->commit();
        // Typed digits that found the account stay as they are.
        if (!q.isEmpty() && accountEdit->text() != number)
            accountEdit->setText(number);
    }
}

// Runs on each edit of the number. A number that matches nothing sets the key to 0, so a payment
// cannot be left on the account found a digit earlier while the box shows something else.
void PaymentCard::accountTyped(const QString &text)
{
    const int account = housing::accountByNumber(app().IBDatabase1, text);
    if (account > 0) {
        accountKey->setValue(account);
        return;
    }
    accountKey->setValue(0);
    addressLabel->setText(text.isEmpty() ? QString() : housing::kNoAccountLabel + text);
}

// A cancelled choice leaves the card untouched. The key is set before the text, so the chosen name
// is what finally stands in the box, whatever accountChanged wrote there.
void PaymentCard::chooseAccount()
{
    const auto c = lookup::choose(QStringLiteral("A_T_LS"), accountKey->value());
    if (!c)
        return;
    accountKey->setValue(c->npp);
    accountEdit->setText(c->name);
}

// The rest is the amount less what was given by hand: 1000,00 with 300,00 by hand leaves 700,00.
// Nothing limits it at zero, so 200,00 with 300,00 by hand shows -100,00. The penalty takes no
// part.
void PaymentCard::updateRests()
{
    const Decimal manual = spreader->manualTotal();
    setMoney(manualEdit, manual);
    setMoney(restEdit, moneyValue(amountEdit) - manual);
    setMoney(bankRestEdit, moneyValue(bankEdit) - moneyValue(bankManualEdit));
}

// ------------------------------------------------------------------ save

void PaymentCard::separateBankPercent()
{
    // The first split has already replaced the amount, so a second one takes the percentage from
    // the amount left by the first. That is why the repeat needs a confirmation.
    if (BankPercentSeparated) {
        if (msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Процент банка уже был отделен, отделить его еще раз?"),
                      msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this)
            != msg::Button::Yes)
            return;
        BankPercentSeparated = false;
    }
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select PAY_REESTR_BANKPR from T_PAY_REESTR where PAY_REESTR_NPP = ? "));
    q.setParam(0, registerKeyEdit->value());
    q.open();
    if (!q.isEmpty()) {
        // The split is computed from the typed amount before either field is written. Both fields
        // are then replaced, and any bank part typed earlier is lost.
        const BankSplit split = separateBankPart(moneyValue(amountEdit), q.field(0).toDecimal(4));
        setMoney(bankEdit, split.bank);
        setMoney(amountEdit, split.amount);
    }
    q.transaction()->commit();
    BankPercentSeparated = true;
}

Payment PaymentCard::paymentFromInputs(bool insert) const
{
    Payment p;
    // An insert carries 0 instead of the key shown, so a copy made from a stored payment does not
    // pass on the original's key.
    p.npp = insert ? 0 : keyEdit->value();
    p.registerKey = registerKeyEdit->value();
    p.account = accountKey->value();
    p.month = spreader->periodMonth();
    p.year = spreader->periodYear();
    p.periodName = spreader->periodName();
    p.amount = moneyValue(amountEdit);
    p.bank = moneyValue(bankEdit);
    p.penalty = moneyValue(penaltyEdit);
    p.slice = spreader->currentSlice();
    p.date = dateEdit->date();
    p.keepMarks = keepMarksBox->isChecked();
    p.byClosingBalance = closingBalanceBox->isChecked();
    p.overShares = overSharesBox->isChecked();
    p.comment = commentEdit->text();
    return p;
}

// The checks run in order and the first refusal ends them. Some have side effects that later steps
// rely on: the closing balance box may be unticked, and a declined date is recorded in
// m_dateDeclined.
bool PaymentCard::saveAllowed()
{
    if (!refbooks::archiveGuard(this))
        return false;
    // Only the amount without the bank part and penalty counts: 0,00 with a penalty of 50,00 is
    // refused.
    if (moneyValue(amountEdit).isZero()) {
        msg::show(QStringLiteral("Ошибка"), QStringLiteral("Нельзя распределять нулевую оплату."), msg::Icon::Warning,
                  int(msg::Button::Ok), this);
        return false;
    }
    const QList<DueRow> &rows = spreader->rows();
    if (closingBalanceBox->isChecked() && baseTotal(rows, SpreadBase::ClosingBalance).isZero()) {
        msg::show(QStringLiteral("Внимание"),
                  QStringLiteral("Нельзя распределять оплату по нулевому исходящему сальдо. Оплата будет распределена "
                                 "начислению."),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        // Unticking lets the save go on by amounts due, and the next check then applies to that
        // base. With a closing total of 0 and 500 due, the cashier sees one warning and the
        // payment is saved by the amounts due; with 0 due as well, the next message refuses it.
        closingBalanceBox->setChecked(false);
    }
    if (!closingBalanceBox->isChecked() && baseTotal(rows, SpreadBase::AmountsDue).isZero()) {
        msg::show(QStringLiteral("Ошибка"),
                  QStringLiteral("Нельзя распределять оплату на нулевое начисление. Распределите оплату по расчетному "
                                 "периоду в котором есть ненулевое начисление или рассчитайте начисление в текущем "
                                 "расчетном периоде и распределите оплату по текущему расчетному периоду."),
                  msg::Icon::Error, int(msg::Button::Ok), this);
        return false;
    }
    // A penalty row and the amounts-due payments carry the register's date.
    if (const auto d = registerDate(registerKeyEdit->value()); d && !d->isValid()) {
        // Reached only when the register exists and has no date; when no register row is found,
        // registerDate returns no value and this check lets the payment pass.
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Должна быть заполнена дата платежного поручения."),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        return false;
    }
    // A payment without its date is never written: the reports by date and
    // the receipts register would lose it.
    if (!dateEdit->date().isValid()) {
        msg::show(QStringLiteral("Внимание"), kUndatedPaymentRefusal, msg::Icon::Warning, int(msg::Button::Ok), this);
        dateEdit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const AppContext &a = app();
    if (paymentDateFar(dateEdit->date(), {a.CurrentPeriodMonth, a.CurrentPeriodYear})
        && msg::show(QStringLiteral("Внимание"), farPaymentDateQuestion(dateEdit->date(), a.CurrentPeriodName),
                     msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this)
               != msg::Button::Yes) {
        // Tells saveAndClose and scanTyped that the user wants to correct the date, so they leave
        // the card open; after the other refusals they close it.
        m_dateDeclined = true;
        dateEdit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

bool PaymentCard::savePayment()
{
    OverrideCursor wait;
    // Cleared before each attempt, since saveAllowed only ever sets it; a left-over true would
    // keep the card open after a later successful save.
    m_dateDeclined = false;
    return save();
}

// The writer receives the payment as a variable because its key is read back: p.npp is 0 going
// into an insert and is shown as the payment's key after Saved.
void PaymentCard::writeRow(bool insert)
{
    Payment p = paymentFromInputs(insert);
    PaymentWriter writer;
    m_lastResult = writer.save(p, spreader->marks(), windowDialogue(this));
    // The undistributed remainders are kept in hidden fields, whatever the outcome of the save.
    setMoney(amountRemainder, writer.lastSpread().remainder);
    setMoney(bankRemainder, writer.lastSpread().bankRemainder);
    switch (m_lastResult) {
    case SaveResult::Saved:
        // The key must be shown first: showEntry reads the stored lines by keyEdit, and for a new
        // payment it still holds the old value here.
        keyEdit->setValue(p.npp);
        refreshLists(p.npp);
        if (spreader->hasPeriods())
            showEntry();
        return;
    case SaveResult::Deleted:
        refuseWrite();
        refreshLists(-1);
        // The payment is gone: nothing is left to edit.
        CloseWithoutAsking = true;
        // The zero timer puts the closing off until the event loop runs again, so save() and its
        // callers can finish first.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    case SaveResult::NotWritten:
    case SaveResult::Cancelled:
    case SaveResult::Refused:
        // Nothing written; the card keeps what was typed.
        refuseWrite();
        return;
    }
}

// Only lists that are registered and on screen are reread. A positive key puts the cursor on that
// payment; the -1 passed after a deletion reopens the list without looking for a row that is gone.
void PaymentCard::refreshLists(int payment)
{
    if (auto *list = qobject_cast<refbooks::BookList *>(
            windows::isRegistered(m_hostList) ? windows::instance(m_hostList) : nullptr);
        list && list->isVisible()) {
        if (payment > 0)
            list->reopenOn(payment);
        else
            list->reopen();
    }
    // The list of registers is refreshed for both hosts and returns to the payment's register,
    // because saving also changes the register's totals.
    if (auto *list = qobject_cast<refbooks::BookList *>(windows::isRegistered(QStringLiteral("A_T_PAY_REESTR"))
                                                            ? windows::instance(QStringLiteral("A_T_PAY_REESTR"))
                                                            : nullptr);
        list && list->isVisible())
        list->reopenOn(registerKeyEdit->value());
}

void PaymentCard::saveAndClose()
{
    // F12 and "Ок" close the card also after a refused save, but not when
    // the user answered that he mends the date.
    try {
        savePayment();
    } catch (...) {
        // An exception also closes the card without a question, and is then passed on so that the
        // caller's error handling still sees it.
        CloseWithoutAsking = true;
        close();
        throw;
    }
    if (m_dateDeclined)
        return;
    CloseWithoutAsking = true;
    close();
}

// ------------------------------------------------------------------ scan

void PaymentCard::beginScannedPayment(const ScannedPayment &scan)
{
    // With both flags up, setting the account fills its slices and periods but not the grid. The
    // scanned slice and period are selected next, and only then is the grid loaded, once and for
    // the right choice.
    LoadingCard = true;
    spreader->setLoading(true);
    accountKey->setValue(scan.account);
    accountEdit->setText(scan.accountNumber);
    ScanCode = scan.code;
    // A slice or period the account no longer has leaves "весь л/с" and the
    // latest period.
    const int item = codeSliceIndex(spreader->slices(), scan.slice);
    // Index 0 is the whole account; a negative index means the scanned slice was not found.
    spreader->setSliceIndex(item < 0 ? 0 : item);
    // The year decides whether the code names a period, because month 0 is January and cannot
    // stand for "none".
    const bool periodFound = scan.year > 0 && spreader->selectPeriod(scan.month, scan.year);
    spreader->setLoading(false);
    LoadingCard = false;
    spreader->load();
    // Nobody types in a scanned card: the payment is dated as the register
    // it is paid through, the date every typed payment of it carries too.
    if (!dateEdit->date().isValid())
        dateEdit->setDate(registerDate(registerKeyEdit->value()).value_or(QDate()));
    // The bank part is worked out from the rows loaded above, so it must come after load(). If the
    // code's period was not found, those rows belong to another period and the bank field is left
    // as it is.
    setMoney(amountEdit, scan.amount);
    if (periodFound)
        if (const auto bank = scannedBankPart(spreader->rows(), spreader->marks().marksOf(spreader->rows()), scan.amount))
            setMoney(bankEdit, *bank);
    scanLabel->setText(kScanPrompt);
    scanLabel->show();
    scanTimer->start();
    ConfirmScanStarted = false;
    scanEdit->setFocus(Qt::OtherFocusReason);
}

// Called for every change, so a scanner's characters arrive here as a growing text. On a card not
// started by a scan ScanCode is empty, and no typed text can match it.
void PaymentCard::scanTyped(const QString &text)
{
    // clear() below calls this handler again with an empty text, which ends here; the flag keeps
    // further input from starting a second save.
    if (text.isEmpty() || ConfirmScanStarted)
        return;
    if (text != ScanCode) {
        // Another document's code would jam the box for the right one.
        if (!ScanCode.isEmpty() && text.size() >= ScanCode.size())
            scanEdit->clear();
        return;
    }
    ConfirmScanStarted = true;
    scanEdit->clear();
    try {
        savePayment();
    } catch (...) {
        CloseWithoutAsking = true;
        close();
        throw;
    }
    if (m_dateDeclined) {
        ConfirmScanStarted = false; // mended, the next scan or "Записать" saves it
        return;
    }
    scanEdit->setFocus(Qt::OtherFocusReason);
    focusPreviousChild();
    // As with F12, the card closes even if the save was refused for a reason other than the date.
    CloseWithoutAsking = true;
    close();
}

void PaymentCard::openReceiptOrder()
{
    auto *order = windows::isRegistered(QStringLiteral("APrihodnik"))
                      ? windows::instanceAs<CashReceiptOrder>(QStringLiteral("APrihodnik"))
                      : nullptr;
    if (!order)
        return;
    // Takes what the card shows at this moment, saved or not; the amount is the one without the
    // bank part and the penalty.
    order->fillFromPayment(accountKey->value(), moneyValue(amountEdit), spreader->periodName(),
                           QDateTime::currentDateTime());
    windows::showModal(order);
}

// ----------------------------------------------------------------- close

void PaymentCard::closeEvent(QCloseEvent *e)
{
    // The base class decides first whether the card may close. If it ignores the event the card
    // stays open, and nothing typed may be cleared.
    EditDialogBase::closeEvent(e);
    if (!e->isAccepted())
        return;
    spreader->clear();
    addressLabel->clear();
    accountEdit->setEnabled(true);
    BankPercentSeparated = false;
    scanLabel->setText(kScanPrompt);
    scanLabel->hide();
    ConfirmScanStarted = false;
    // A timer left running would go on toggling the prompt, and it would appear on the next card
    // even if that one was not scanned.
    scanTimer->stop();
    // The host's payment list is ready for the next barcode.
    if (registerCardBoxChecked("sCheckBoxScan") && windows::isRegistered(m_hostList))
        if (QWidget *list = windows::instance(m_hostList))
            if (auto *scan = list->findChild<QLineEdit *>(QStringLiteral("EditScan"))) {
                // Emptied so that the next barcode is not appended to the previous one.
                scan->clear();
                scan->setFocus(Qt::OtherFocusReason);
            }
}

bool PaymentCard::eventFilter(QObject *o, QEvent *e)
{
    // The card marks no changes in its caption: a typed entry is saved by
    // "Записать" or the confirming scan, never by a question on closing.
    if (e->type() == QEvent::KeyRelease)
        return false;
    // A key press that a widget ignores is passed on to its parent, so one press can reach this
    // filter several times; only the one sent to the focused widget is acted on.
    if (e->type() == QEvent::KeyPress && o == focusWidget()) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_F12) {
            saveAndClose();
            return true;
        }
        if (o == accountEdit && k->key() == Qt::Key_F4) {
            chooseAccount();
            return true;
        }
        // Delete empties the whole box instead of removing one character. clear() emits no
        // textEdited, so accountTyped does not run and the account key is kept.
        if (o == accountEdit && k->key() == Qt::Key_Delete && accountEdit->isEnabled()) {
            accountEdit->clear(); // the account chosen stays
            return true;
        }
    }
    return EditDialogBase::eventFilter(o, e);
}

} // namespace payments

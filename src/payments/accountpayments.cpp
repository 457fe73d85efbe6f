/*
 * Shows the payments of one account and adds new ones, each new one going into a payment register.
 * The list builds its SQL and parameters from one flag that tells whether the editor's account or
 * the account filter rules. A new payment first asks for a register: one dialog offers an existing
 * register or a new one, and a second dialog inserts the new one in the database. The chosen key
 * is then handed to the payment card. Both dialogs answer through their Accepted flag, which the
 * caller resets before showing them and reads afterwards.
 */
#include "payments/accountpayments.h"

#include "payments/moneyedit.h"
#include "payments/paymentcard.h"
#include "payments/paymentstore.h"
#include "payments/sumfooter.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/numberedit.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace payments {

using refbooks::BookDescription;

namespace {

// The common part of the list's queries; listSql() appends the condition and the order. The left
// joins keep a payment in the list even when its account or register row is not found, with those
// columns null.
const QString kAccountPaymentsSelect = QStringLiteral(
    " select T_OPLATLS.*, T_PAY_REESTR.*, T_LS.LS_NOMLS as NOMLS_NAME from T_OPLATLS "
    " left join T_LS on (OPLATLS_NOMLS_ID=T_LS.LS_NPP) "
    " left join T_PAY_REESTR on (OPLATLS_PAY_REESTR_ID=T_PAY_REESTR.PAY_REESTR_NPP) ");

// "№ 17 от 15.03.2010"; a number that is no whole number as it was typed.
QString registerText(const fb::Value &number, const fb::Value &date)
{
    // A whole number loses its leading zeros, so " 017 " becomes 17, while "17а" stays as typed.
    // An invalid date leaves the text ending after "от ".
    const QString typed = number.toString().trimmed();
    bool whole = false;
    const qint64 n = typed.toLongLong(&whole);
    const QDate d = date.toDate();
    return QStringLiteral("№ ") + (whole ? QString::number(n) : typed) + QStringLiteral(" от ")
           + (d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

// An empty percentage field counts as zero, so the stored procedure gets a number for it.
Decimal percentValue(const NumberEdit *e)
{
    return e->valueOr(Decimal(0, 2));
}

} // namespace

std::optional<int> chooseAccountRegister(int account, QWidget *parent)
{
    Q_UNUSED(parent);
    auto *choice = windows::instanceAs<RegisterChoiceDialog>(QStringLiteral("A_Vibor_LS"));
    if (!choice)
        return std::nullopt;
    // The account has to be set before the dialog is shown, because its show event may already
    // read the registers and sum this account's payments in them.
    choice->AccountKey = account;
    // Reset beforehand because closing the window by its title bar does not run the Cancel
    // button's handler, and a true value from an earlier run would pass for consent.
    choice->Accepted = false;
    windows::showModal(choice);
    if (!choice->Accepted)
        return std::nullopt;
    // An existing register needs no second dialog. The result may still be empty when no key is
    // selected, which callers treat like a cancel.
    if (choice->existingOption->isChecked())
        return choice->chosenRegister();
    auto *card = windows::instanceAs<NewRegisterDialog>(QStringLiteral("A_T_PAY_REESTR_E_LS"));
    if (!card)
        return std::nullopt;
    card->Accepted = false;
    windows::showModal(card);
    if (!card->Accepted)
        return std::nullopt;
    // NewRegisterDialog::ok() has put the key of the inserted register here before accepting, so
    // the register is created before any payment card opens.
    return card->keyEdit->value();
}

// ------------------------------------------------------- account's list

BookDescription accountPaymentsBook()
{
    // The book has neither a code nor a name column, so the checks on them are switched off; its
    // rows belong to an account through OPLATLS_NOMLS_ID.
    BookDescription d;
    d.table = QStringLiteral("T_OPLATLS");
    d.windowName = QStringLiteral("T_OPLATLS_LS");
    d.caption = QStringLiteral("Оплата по л/с");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("OPLATLS_NOMLS_ID");
    d.listQuery = kAccountPaymentsSelect;
    d.columns = {{QStringLiteral("PAY_REESTR_NOMPP"), QStringLiteral("Реестр|Номер"), 70},
                 {QStringLiteral("PAY_REESTR_DATE"), QStringLiteral("Реестр|Дата"), 80},
                 {QStringLiteral("NOMLS_NAME"), QStringLiteral("Л/С"), 80},
                 {QStringLiteral("OPLATLS_SUMM"), QStringLiteral("Сумма"), 90},
                 {QStringLiteral("OPLATLS_BANKPROCENT_OPLAT"), QStringLiteral("% банка"), 80},
                 {QStringLiteral("OPLATLS_NAMEPERIOD"), QStringLiteral("Период"), 120}};
    // Makes the book open as an AccountPaymentList, which supplies its own SQL, filter and way of
    // adding rows.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new AccountPaymentList(desc, parent);
    };
    return d;
}

AccountPaymentList::AccountPaymentList(const BookDescription &description, QWidget *parent)
    : PaymentList(description, QStringLiteral("A_T_OPLATLS_LS_E"), parent)
{
    setObjectName(QStringLiteral("A_T_OPLATLS_LS"));
}

int AccountPaymentList::account() const
{
    // Without docking or a parent filter there is no editor account, and -1 is returned instead of
    // reading a null pointer.
    return isDocked() && parentFilter ? parentFilter->value() : -1;
}

void AccountPaymentList::showEvent(QShowEvent *e)
{
    // The editor's account again, until the filter chooses another.
    if (!e->spontaneous())
        m_refiltered = false;
    // Runs after the flag is cleared, so a query asked for from the base handler is already the
    // one for the editor's account. A spontaneous show, such as restoring a minimised window,
    // keeps the user's filter.
    PaymentList::showEvent(e);
}

QString AccountPaymentList::listSql() const
{
    // The branches here must match those of listParams(), or the number of "?" and of values would
    // differ. Not refiltered: one "?", bound to account(). Refiltered with key 12: one "?", bound
    // to 12. Refiltered with key 0: no condition and no values, so payments of all accounts are
    // listed, sorted by account first.
    if (!m_refiltered)
        return kAccountPaymentsSelect
               + QStringLiteral(" where (OPLATLS_NOMLS_ID = ?) order by PAY_REESTR_DATE, PAY_REESTR_SUMMA, OPLATLS_NPP ");
    QString sql = kAccountPaymentsSelect;
    if (filterAccountKey->value() != 0)
        sql += QStringLiteral(" where (OPLATLS_NOMLS_ID = ?) ");
    return sql + QStringLiteral(" order by OPLATLS_NOMLS_ID, PAY_REESTR_DATE, OPLATLS_NPP ");
}

QList<fb::Value> AccountPaymentList::listParams() const
{
    if (!m_refiltered)
        return {account()};
    if (filterAccountKey->value() != 0)
        return {filterAccountKey->value()};
    return {};
}

void AccountPaymentList::applyAccountFilter()
{
    // Set before reopening, so that listSql() and listParams() both switch to the filter's
    // account. It stays set until the list is next shown by the program.
    m_refiltered = true;
    reopen();
}

void AccountPaymentList::newRow()
{
    // The card and the archive guard come before the register question, so no register is created
    // for a payment that could not be entered anyway.
    PaymentCard *c = card();
    if (!c || !refbooks::archiveGuard(this))
        return;
    const std::optional<int> reg = chooseAccountRegister(account(), this);
    if (!reg)
        return;
    prepareCard(c, -2, true);
    // Both values must be in place before the modal card is shown. The account is the editor's
    // one, whatever account the filter is showing at the moment.
    c->RegisterKey = *reg;
    c->HandedAccount = account();
    showCardModal(c);
}

std::optional<int> AccountPaymentList::scanRegister()
{
    const int row = currentRow();
    // PAY_REESTR_NPP comes from the left join, so it is null for a payment whose register is not
    // found. That case, like an empty list or a key of 0, falls through to the question below.
    const fb::Value reg = row < 0 ? fb::Value() : value(row, QStringLiteral("PAY_REESTR_NPP"));
    if (!reg.isNull() && reg.toInt() > 0)
        return int(reg.toInt());
    // No register to go by: asked as for a new payment.
    return chooseAccountRegister(account(), this);
}

// ------------------------------------------------------- register choice

RegisterChoiceDialog::RegisterChoiceDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("A_Vibor_LS"));
    setWindowTitle(QStringLiteral("Реестр оплат для лицевого счета"));
    auto *box = new QVBoxLayout(this);
    newOption = new QRadioButton(
        QStringLiteral("Создать новый реестр (платежку или поступление по кассе) для ввода в реестр оплаты по л.с."), this);
    newOption->setObjectName(QStringLiteral("sRadioButtonNew"));
    existingOption =
        new QRadioButton(QStringLiteral("Выбрать уже существующий реетр и в него записать оплату по л.с."), this);
    existingOption->setObjectName(QStringLiteral("sRadioButtonOld"));
    // A fresh dialog starts on the new register, which is why the combo box below starts disabled.
    newOption->setChecked(true);
    box->addWidget(newOption);
    box->addWidget(existingOption);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Реестр"), this));
    registerBox = new QComboBox(this);
    registerBox->setObjectName(QStringLiteral("sComboBoxReestr"));
    registerBox->setEnabled(false);
    // A hidden twin of registerBox: the same position holds the key of the register whose text is
    // shown there. Code that changes one box must change the other.
    registerKeys = new QComboBox(this);
    registerKeys->setObjectName(QStringLiteral("sComboBoxReestrID"));
    registerKeys->hide();
    row->addWidget(registerBox, 1);
    box->addLayout(row);

    box->addWidget(new QLabel(QStringLiteral("Оплаты по л.с. в реестрах"), this));
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_model = new fb::QueryModel(this);
    grid->setModel(m_model);
    box->addWidget(grid, 1);
    footer = new SumFooter(grid, m_model,
                           {{QStringLiteral("PAY_REESTR_NOMPP"), false},
                            {QStringLiteral("PAY_REESTR_DATE"), false},
                            {QStringLiteral("SUMLS"), true}},
                           this);
    box->addWidget(footer);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButtonOk"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("sButtonCencel"));
    for (QPushButton *b : {okButton, cancelButton}) {
        // Stops Enter in a field from pressing a button, as QDialog would do with auto-default
        // buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    box->addLayout(buttons);

    // clicked comes from the user and not from setChecked(), so the list is read on a real choice.
    // toggled follows both, so the box is also disabled when fillRegisters() itself falls back to
    // the new register.
    connect(existingOption, &QRadioButton::clicked, this, [this] { fillRegisters(); });
    connect(existingOption, &QRadioButton::toggled, registerBox, &QWidget::setEnabled);
    connect(registerBox, &QComboBox::currentIndexChanged, registerKeys, &QComboBox::setCurrentIndex);
    connect(okButton, &QPushButton::clicked, this, [this] {
        Accepted = true;
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = false;
        reject();
    });
    resize(640, 440);
}

void RegisterChoiceDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    forms::setupGrid(grid);
    // The registers may have changed since: the list is read again, on the
    // register chosen last time when it is still there.
    if (existingOption->isChecked())
        fillRegisters();
}

void RegisterChoiceDialog::fillRegisters()
{
    // Taken before anything is cleared, since clearing registerKeys loses the previous choice.
    const QString before = registerKeys->currentText();
    fb::Query q(&app().IBDatabase1);
    // Lists every register, including those without a payment of this account; SUMLS is null there
    // because a sum over no rows is null. The inner "?" is the account.
    q.setSql(QStringLiteral(" select T_PAY_REESTR.*, "
                            " (select sum(T_OPLATLS.OPLATLS_SUMM) from T_OPLATLS "
                            "   where (OPLATLS_PAY_REESTR_ID = PAY_REESTR_NPP) and (OPLATLS_NOMLS_ID = ?)) as SUMLS "
                            " from T_PAY_REESTR order by PAY_REESTR_DATE, PAY_REESTR_NPP "));
    q.setParam(0, AccountKey);
    q.open();
    // The rows are copied into the model before the commit; everything below reads the model and
    // no longer the query.
    m_model->load(q);
    q.transaction()->commit();
    // The select brings the whole register row, so the columns are hidden first and the few wanted
    // ones shown again.
    for (int c = 0; c < m_model->columnCount(); ++c)
        grid->setColumnHidden(c, true);
    const QList<QPair<const char *, const char *>> shown{{"PAY_REESTR_NOMPP", "Реестр\nНомер"},
                                                         {"PAY_REESTR_DATE", "Реестр\nДата"},
                                                         {"SUMLS", "Оплаты по только по выбранному л.с. в реестре"}};
    int position = 0;
    for (const auto &[field, title] : shown) {
        const int c = m_model->fieldIndex(QLatin1String(field));
        if (c < 0)
            continue;
        m_model->setHeader(QLatin1String(field), QString::fromUtf8(title));
        grid->setColumnHidden(c, false);
        // moveSection() works on visual positions, and earlier moves shift them, so the current
        // one is looked up each time. The position grows only for fields that were found, which
        // leaves no gaps.
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(c), position++);
    }
    registerBox->clear();
    registerKeys->clear();
    if (m_model->rowCount() == 0) {
        // With nothing to choose from, the dialog goes back to creating a register; the exclusive
        // radio buttons then uncheck the other option and its toggled signal disables the box.
        newOption->setChecked(true);
        return;
    }
    for (int r = 0; r < m_model->rowCount(); ++r) {
        registerBox->addItem(registerText(m_model->value(r, QStringLiteral("PAY_REESTR_NOMPP")),
                                          m_model->value(r, QStringLiteral("PAY_REESTR_DATE"))));
        registerKeys->addItem(QString::number(m_model->value(r, QStringLiteral("PAY_REESTR_NPP")).toInt()));
    }
    // The key is compared as whole text, so "4" does not match "42". With "42" chosen before and
    // keys 40, 42, 45 now, the index is 1; if 42 is gone, the first register is taken.
    const int again = before.isEmpty() ? -1 : registerKeys->findText(before);
    registerBox->setCurrentIndex(again < 0 ? 0 : again);
    // Set explicitly, because registerBox sends no signal when its index does not change, for
    // example when it is already 0 after the first addItem().
    registerKeys->setCurrentIndex(registerBox->currentIndex());
}

std::optional<int> RegisterChoiceDialog::chosenRegister() const
{
    // An empty text means no current item; it must not reach toInt(), which would turn it into
    // register 0.
    const QString key = registerKeys->currentText();
    if (key.isEmpty())
        return std::nullopt;
    return key.toInt();
}

// ----------------------------------------------------------- new register

NewRegisterDialog::NewRegisterDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("A_T_PAY_REESTR_E_LS"));
    setWindowTitle(QStringLiteral("Новый реестр оплат по л.с."));
    auto *box = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto number = [this](const char *name, bool readOnly) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, INT_MAX);
        s->setMaximumWidth(120);
        // A read-only field shows a value without arrows and is skipped by the keyboard, so it
        // does not look like something to fill in.
        if (readOnly) {
            s->setReadOnly(true);
            s->setButtonSymbols(QAbstractSpinBox::NoButtons);
            s->setFocusPolicy(Qt::NoFocus);
        }
        return s;
    };
    auto percent = [this](const char *name) {
        auto *e = new NumberEdit(this, 4);
        e->setObjectName(QLatin1String(name));
        e->setRange(Decimal(), Decimal(9999999, 4));
        e->setMaximumWidth(140);
        return e;
    };
    // Filled by ok() with the key of the inserted register, where chooseAccountRegister() reads
    // it. The object names in this form are the column names of T_PAY_REESTR.
    keyEdit = number("PAY_REESTR_NPP", true);
    numberEdit = new QLineEdit(this);
    numberEdit->setObjectName(QStringLiteral("PAY_REESTR_NOMPP"));
    numberEdit->setMaximumWidth(140);
    dateEdit = new BlankDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("PAY_REESTR_DATE"));
    dateEdit->setMaximumWidth(100);
    noBankBox = new QCheckBox(QStringLiteral("Оплата через кассу ТСЖ (УК)"), this);
    noBankBox->setObjectName(QStringLiteral("PAY_REESTR_NOBANK"));
    // Tab passes over the box; it takes the focus only by a click.
    noBankBox->setFocusPolicy(Qt::ClickFocus);
    controlSumEdit = makeMoneyEdit(this, QStringLiteral("PAY_REESTR_SUMMA"));
    controlCountEdit = new IntegerEdit(this);
    controlCountEdit->setObjectName(QStringLiteral("PAY_REESTR_LS"));
    controlCountEdit->setRange(0, INT_MAX);
    controlCountEdit->setMaximumWidth(120);
    totalSumEdit = makeMoneyEdit(this, QStringLiteral("PAY_REESTR_SUMMAALL"), true);
    totalBankEdit = makeMoneyEdit(this, QStringLiteral("PAY_REESTR_SUMMAALLBANK"), true);
    totalCountEdit = number("PAY_REESTR_LSALL", true);
    totalPenaltyEdit = makeMoneyEdit(this, QStringLiteral("PAY_REESTR_PENA"), true);
    bankPercentEdit = percent("PAY_REESTR_BANKPR");
    // Only the name goes into the layout below; the key is kept in its own field and is what ok()
    // stores.
    const forms::LookupPair bank = forms::makeLookupPair(this, QStringLiteral("PAY_REESTR_BANK_ID"),
                                                         QStringLiteral("BANK_NAME"));
    bankKey = bank.key;
    bankName = bank.name;
    chargedPercentEdit = percent("PAY_REESTR_BANKPRNACH");
    form->addRow(QStringLiteral("Код"), keyEdit);
    form->addRow(QStringLiteral("Номер платежки или приходника"), numberEdit);
    form->addRow(QStringLiteral("Дата платежки или приходника"), dateEdit);
    form->addRow(QString(), noBankBox);
    form->addRow(QStringLiteral("Контрольная сумма"), controlSumEdit);
    form->addRow(QStringLiteral("Контрольное кол-во квитанций"), controlCountEdit);
    form->addRow(QStringLiteral("Внесенная сумма"), totalSumEdit);
    form->addRow(QStringLiteral("Внесенная сумма % банка"), totalBankEdit);
    form->addRow(QStringLiteral("Внесенное кол-во квитанций"), totalCountEdit);
    form->addRow(QStringLiteral("Внесенная сумма пени"), totalPenaltyEdit);
    form->addRow(QStringLiteral("Оплачено банку % от общей суммы оплаты"), bankPercentEdit);
    form->addRow(QStringLiteral("Организация (банк), через которую оплачено"), bankName);
    form->addRow(QStringLiteral("Начислено банку % от общей оплаты"), chargedPercentEdit);
    box->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButtonOk"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("sButtonCencel"));
    for (QPushButton *b : {okButton, cancelButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    box->addLayout(buttons);

    connect(bankName, &LookupEdit::buttonClicked, this, [this] {
        const auto c = lookup::choose(QStringLiteral("A_S_BANK"), bankKey->value());
        if (!c)
            return;
        // Key and name change together, so the stored bank is the one shown. A cancelled lookup
        // leaves both as they were.
        bankKey->setValue(c->npp);
        bankName->setText(c->name);
    });
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = false;
        reject();
    });
    resize(520, 480);
}

void NewRegisterDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    // Clearing comes first, because the zero sums, zero percentages and the bank key set below
    // would otherwise be wiped again. A spontaneous show returns earlier and keeps what the user
    // has typed.
    forms::clearFormForNew(this);
    for (QLineEdit *m : {controlSumEdit, totalSumEdit, totalBankEdit, totalPenaltyEdit})
        setMoney(m, Decimal::kopecks(0));
    for (NumberEdit *p : {bankPercentEdit, chargedPercentEdit})
        p->setValue(Decimal(0, 2));
    // Stays -1 until a bank is chosen, and ok() passes it on as it is.
    bankKey->setValue(-1);
    forms::focusFirstEdit(this);
}

bool NewRegisterDialog::ok()
{
    // The checks run before the transaction starts and stop at the first failure, leaving the
    // dialog open with its input. The caller then still sees Accepted as false.
    if (!refbooks::archiveGuard(this))
        return false;
    if (!forms::checkNumbers(this) || !forms::checkDates(this)
        || !fieldrules::checkForm(this, fieldrules::textLengths(app().IBDatabase1, QStringLiteral("T_PAY_REESTR"))))
        return false;
    // The date field may be left blank, but a register needs its date, so the focus goes back
    // there.
    if (!dateEdit->date().isValid()) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Должна быть заполнена дата платежного поручения."),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        dateEdit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    fb::Database &main = app().IBDatabase1;
    fb::Transaction tr(&main);
    int key = 0;
    // The insert and the totals share one transaction, because the totals are worked out for the
    // key the procedure has just returned.
    fb::inTransaction(tr, [&] {
        fb::StoredProc sp(&main, &tr);
        sp.setProcName(QStringLiteral("T_PAY_REESTR_I"));
        sp.setParam(QStringLiteral("PAY_REESTR_DATE"), dateEdit->date());
        sp.setParam(QStringLiteral("PAY_REESTR_SUMMA"), moneyValue(controlSumEdit));
        sp.setParam(QStringLiteral("PAY_REESTR_LS"), controlCountEdit->value());
        sp.setParam(QStringLiteral("PAY_REESTR_BANKPR"), percentValue(bankPercentEdit));
        sp.setParam(QStringLiteral("PAY_REESTR_NOMPP"), numberEdit->text());
        sp.setParam(QStringLiteral("PAY_REESTR_BANK_ID"), bankKey->value());
        sp.setParam(QStringLiteral("PAY_REESTR_BANKPRNACH"), percentValue(chargedPercentEdit));
        sp.setParam(QStringLiteral("PAY_REESTR_NOBANK"), noBankBox->isChecked() ? 1 : 0);
        sp.execProc();
        key = int(sp.output(QStringLiteral("NPP_OUT")).toInt());
        // A register with no payment yet: totals 0.
        RegisterTotals(main, tr, key);
    });
    // The key must be in the field before accept() closes the dialog, since the caller reads it as
    // soon as the modal call returns.
    keyEdit->setValue(key);
    Accepted = true;
    accept();
    return true;
}

} // namespace payments

/*
 * Lists and edits the penalty payments, opening penalties and penalty accruals of accounts. The
 * descriptions at the end tie each table to its list and editor, which the reference-book classes
 * then run. Lists and editors share one account input: it turns a typed or chosen number into a
 * key held in a spin box, and in an editor a change of that key rebuilds the share list. A stored
 * row is read into m_row by loadRow, put into the inputs by showRow and handed back column by
 * column by columnValue, so loadRow has to come before showRow. The accrual editor adds the inputs
 * of the formula and writes its result into the common sum input.
 */
#include "payments/penaltywindows.h"

#include "billing/manualrecalc.h"
#include "housing/gridhint.h"
#include "housing/meterreadings.h"
#include "payments/entrystore.h"
#include "payments/moneyedit.h"
#include "payments/sumfooter.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"
#include "payments/penaltyrules.h"
#include "payments/redlabel.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace payments {

using refbooks::BookDescription;

namespace {

// Drops the leading "T_": T_PENI_NACH gives PENI_NACH, the prefix of that table's columns. A table
// named otherwise would give wrong column names throughout the list and the editor.
QString stemOf(const BookDescription &d)
{
    return d.table.mid(2);
}

// The part the three books share; each caller then adds its fields and editor. The left join keeps
// a row in the list even when its account is not found in T_LS.
BookDescription penaltyBook(const QString &table, const QString &caption, const QString &sumColumn)
{
    const QString stem = table.mid(2);
    BookDescription d;
    d.table = table;
    d.caption = caption;
    d.listQuery = QStringLiteral(" select %1.*, T_LS.LS_NOMLS as NOMLS_NAME, T_LS.LS_ADRES_ID from %1 "
                                 " left join T_LS on (%2_NOMLS_ID = T_LS.LS_NPP) ")
                      .arg(table, stem);
    d.columns = {{QStringLiteral("NOMLS_NAME"), QStringLiteral("Лицевой счет"), 140}, {sumColumn, QStringLiteral("Пеня"), 110}};
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    // PenaltyEditor looks up its account spin box by this column name, so the two must agree.
    d.parentKeyColumn = stem + QStringLiteral("_NOMLS_ID");
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new PenaltyList(desc, true, parent);
    };
    return d;
}

} // namespace

// ------------------------------------------------------- account number

AccountNumberInput::AccountNumberInput(QWidget *parent, QSpinBox *keyEdit) : QObject(parent), key(keyEdit)
{
    numberEdit = new QLineEdit(parent);
    numberEdit->setObjectName(QStringLiteral("NOMLS_NAME"));
    numberEdit->setMaxLength(60);
    numberEdit->setMaximumWidth(160);
    chooserButton = numberEdit->addAction(parent->style()->standardIcon(QStyle::SP_ArrowDown),
                                          QLineEdit::TrailingPosition);
    chooserButton->setObjectName(QStringLiteral("lookupButton"));
    addressLabel = redBold(parent, QStringLiteral("LabelAdr"));
    // textEdited comes from the user's typing alone, not from setText or clear. The number can
    // therefore be filled in by choose() or by an editor without starting another search.
    connect(numberEdit, &QLineEdit::textEdited, this, &AccountNumberInput::typed);
    connect(chooserButton, &QAction::triggered, this, &AccountNumberInput::choose);
}

// Runs at each keystroke with the whole text, so typing 125 looks up 1, 12 and 125 in turn, and a
// shorter number that exists is reported as found on the way. The key is set before the signal
// goes out, so a receiver may read either the key or the argument.
void AccountNumberInput::typed(const QString &text)
{
    if (numberEdit->isReadOnly())
        return;
    // Bound, never spliced into the statement.
    const int account = housing::accountByNumber(app().IBDatabase1, text);
    if (account > 0) {
        key->setValue(account);
        addressLabel->setText(AccountAddress(account));
        emit found(account, false);
        return;
    }
    // An unfinished or unknown number must not leave the last match behind: with key 0 the
    // editor's inputValid refuses the row.
    key->setValue(0);
    addressLabel->setText(text.isEmpty() ? QString() : housing::kNoAccountLabel + text);
    emit notFound();
}

// Opens the account list at the current key. Leaving the list without a choice changes nothing; a
// choice sets key, number and address together before it is announced.
void AccountNumberInput::choose()
{
    if (numberEdit->isReadOnly())
        return;
    const auto c = lookup::choose(QStringLiteral("A_T_LS"), key->value());
    if (!c)
        return;
    key->setValue(c->npp);
    numberEdit->setText(c->name);
    addressLabel->setText(AccountAddress(c->npp));
    // True marks an account picked from the list, which the editor counts as a change by itself,
    // since no typing took place.
    emit found(c->npp, true);
}

// Returns true when the key press is used up, so that the calling event filter stops it there.
// Presses meant for other widgets are let through.
bool AccountNumberInput::handleKey(QObject *o, int k)
{
    if (o != numberEdit)
        return false;
    if (k == Qt::Key_F4) {
        // F4 needs no read-only test here because choose() makes its own; the press is used up
        // either way.
        choose();
        return true;
    }
    if (k == Qt::Key_Delete && !numberEdit->isReadOnly()) {
        numberEdit->clear();
        emit emptied();
        return true;
    }
    return false;
}

// The button is disabled along with the text, since a QLineEdit's read-only state does not stop
// its actions from being triggered.
void AccountNumberInput::setReadOnly(bool on)
{
    numberEdit->setReadOnly(on);
    chooserButton->setEnabled(!on);
}

void AccountNumberInput::clear()
{
    numberEdit->clear();
    addressLabel->clear();
}

// ------------------------------------------------------------------- list

PenaltyList::PenaltyList(const BookDescription &description, bool filtered, QWidget *parent)
    : BookList(description, parent), m_sumColumn(stemOf(description) + QStringLiteral("_SUMMA"))
{
    const QString stem = stemOf(description);
    // The account comes first, so the rows of one account stand together, in the order of their
    // keys.
    orderClause = QStringLiteral(" order by %1_NOMLS_ID, %1_NPP ").arg(stem);
    // The cast is unchecked: the base list has to lay itself out in a QVBoxLayout, as the places
    // of the filter bar and the footer are found in it.
    auto *box = static_cast<QVBoxLayout *>(layout());
    if (filtered) {
        auto *bar = new QHBoxLayout;
        filterKey = forms::makeKeyEdit(this, QStringLiteral("OTBOR_NOMLS_ID"));
        // A spin box clamps values to its range, so the range must reach the largest key;
        // otherwise a high account key would silently become another one.
        filterKey->setRange(-1, INT_MAX);
        filterKey->setValue(0);
        filter = new AccountNumberInput(this, filterKey);
        bar->addWidget(new QLabel(QStringLiteral("Л/с"), this));
        bar->addWidget(filter->numberEdit);
        bar->addWidget(filter->addressLabel, 1);
        box->insertLayout(box->indexOf(grid), bar);
        // Typed and chosen accounts filter alike, so the second argument of the signal is dropped.
        connect(filter, &AccountNumberInput::found, this, [this](int account) { filterBy(account); });
        // A number that finds no account leaves the list as it is.
        connect(filter, &AccountNumberInput::emptied, this, [this] {
            filterKey->setValue(0);
            filter->addressLabel->clear();
            filterBy(0);
        });
        filter->numberEdit->installEventFilter(this);
    }
    // The footer gets one entry per grid column, in the same order, and only the penalty column is
    // flagged to be summed.
    QList<QPair<QString, bool>> sums;
    for (const refbooks::GridColumn &c : description.columns)
        sums.append({c.field, c.field == m_sumColumn});
    footer = new SumFooter(grid, qobject_cast<fb::QueryModel *>(grid->model()), sums, this);
    // Matches the thousandths in which penalties are kept.
    footer->setDecimals(3);
    box->insertWidget(box->indexOf(grid) + 1, footer);
    gridHint = housing::attachGridHint(grid);
    resize(560, 520);
}

// Account 0 lifts the filter. Conditions and parameters are cleared and filled together, because
// each "?" needs its value at the same position.
void PenaltyList::filterBy(int account)
{
    filterConditions.clear();
    filterParams.clear();
    if (account != 0) {
        filterConditions << stemOf(description()) + QStringLiteral("_NOMLS_ID = ?");
        filterParams << account;
    }
    reopen();
}

void PenaltyList::showEvent(QShowEvent *e)
{
    // Every showing starts with all accounts.
    if (!e->spontaneous() && filter && !isDocked()) {
        // Done for showings by the program alone: a spontaneous event, such as a restore from the
        // minimised state, keeps the user's filter. It comes before the base handler, so that
        // nothing done there sees the old condition. A list built without a filter has no inputs
        // to clear.
        filter->clear();
        filterKey->setValue(0);
        filterConditions.clear();
        filterParams.clear();
    }
    BookList::showEvent(e);
}

void PenaltyList::editRow()
{
    // Null when the editor is of another kind; the flag is then left alone and the row is edited
    // as usual.
    auto *ed = qobject_cast<PenaltyEditor *>(editor());
    // From the menu's lists a stored row keeps its account and share.
    if (ed && !isDocked())
        ed->AccountReadOnly = true;
    try {
        BookList::editRow();
    } catch (...) {
        // The flag has to be lifted on a failure too, or the next new row opened in this editor
        // would have its account and share locked.
        if (ed)
            ed->AccountReadOnly = false;
        throw;
    }
    if (ed)
        ed->AccountReadOnly = false;
}

// Takes F4 and Delete in the filter's number before the base sees them; handleKey itself checks
// which widget the press was for.
bool PenaltyList::eventFilter(QObject *o, QEvent *e)
{
    if (filter && e->type() == QEvent::KeyPress && filter->handleKey(o, static_cast<QKeyEvent *>(e)->key()))
        return true;
    return BookList::eventFilter(o, e);
}

// ----------------------------------------------------------------- editor

PenaltyEditor::PenaltyEditor(const BookDescription &description, QWidget *parent)
    : BookEditor(description, parent), m_stem(stemOf(description))
{
    // Takes over the spin box the base editor made for the parent key, so the account is stored
    // once and both classes see the same value. The description must name that column, and the
    // base must have made a QSpinBox for it, or the next line has nothing to work on.
    accountKey = qobject_cast<QSpinBox *>(input(description.parentKeyColumn));
    accountKey->setRange(-1, INT_MAX);
    account = new AccountNumberInput(mainPage, accountKey);
    houseKey = forms::makeKeyEdit(mainPage, QStringLiteral("LS_ADRES_ID"));
    houseKey->setRange(-1, INT_MAX);
    auto *accountRow = new QHBoxLayout;
    accountRow->addWidget(account->numberEdit);
    accountRow->addWidget(account->addressLabel, 1);
    fieldsLayout->insertRow(1, QStringLiteral("Л/с"), accountRow);

    shareBox = new QComboBox(mainPage);
    shareBox->setObjectName(QStringLiteral("DOLI_NAME"));
    shareBox->setEditable(false); // typing chooses nothing
    shareBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A hidden twin of the share box: the same index holds the label in one and the key in the
    // other. Both must be filled in the same order and kept on the same index.
    shareKeys = new QComboBox(mainPage);
    shareKeys->setObjectName(m_stem + QStringLiteral("_DOLI_ID"));
    shareKeys->hide();
    fieldsLayout->insertRow(2, QStringLiteral("Доля"), shareBox);
    connect(shareBox, &QComboBox::currentIndexChanged, shareKeys, &QComboBox::setCurrentIndex);
    // activated is sent for a choice by the user, not for an index set by code, so rebuilding the
    // list does not mark the row as changed.
    connect(shareBox, &QComboBox::activated, this, [this] { markChanges(); });

    // Made here but placed in no layout: the book's makeEditor or the accrual editor decides where
    // it stands.
    sumEdit = makeMoneyEdit(mainPage, m_stem + QStringLiteral("_SUMMA"), false, 3);

    // Every account, whichever way it came, gets its own share list.
    connect(accountKey, &QSpinBox::valueChanged, this, [this](int key) {
        rebuildShares(key, shareKey());
        if (key > 0)
            account->addressLabel->setText(AccountAddress(key));
    });
    // A number picked from the list arrives through setText, which is not user input to the line
    // edit, so the change is marked here.
    connect(account, &AccountNumberInput::found, this, [this](int, bool chosen) {
        if (chosen)
            markChanges();
    });
    resize(640, 360);
}

QLineEdit *PenaltyEditor::addSum(const QString &column, const QString &label, bool readOnly)
{
    QLineEdit *e = makeMoneyEdit(mainPage, column, readOnly, 3);
    fieldsLayout->addRow(label, e);
    return e;
}

// Fills both share boxes from one list of choices and selects the entry for `selectKey` in each.
// It is called for a changed account and also for an unchanged one when another row is shown.
void PenaltyEditor::rebuildShares(int forAccount, int selectKey)
{
    const QList<billing::ManualShareChoice> choices = billing::manualShareChoices(app().IBDatabase1, forAccount);
    // While the boxes are being filled their entries do not yet match, so the link that copies the
    // index to shareKeys is silenced. That is why the index is set on both by hand below.
    shareBox->blockSignals(true);
    shareBox->clear();
    shareKeys->clear();
    for (const billing::ManualShareChoice &c : choices) {
        shareBox->addItem(c.label);
        shareKeys->addItem(QString::number(c.key));
    }
    const int index = billing::shareIndex(choices, selectKey);
    shareBox->setCurrentIndex(index);
    shareKeys->setCurrentIndex(index);
    shareBox->blockSignals(false);
}

// Gives 0 when nothing is selected or the list is empty; otherwise the key standing at the index
// of the visible label.
int PenaltyEditor::shareKey() const
{
    const QString t = shareKeys->currentText();
    return t.isEmpty() ? 0 : t.toInt();
}

void PenaltyEditor::afterClear()
{
    account->clear();
    houseKey->setValue(-1);
    setMoney(sumEdit, Decimal(0, 3));
    BookEditor::afterClear();
    // Called outright, after the base has cleared its fields, because a key that keeps its value
    // sends no valueChanged and the old row's share would stay selected.
    rebuildShares(accountKey->value(), -2);
    // A new row of the account editor's list is that account's.
    const bool docked = ParentKey.has_value() && EditNpp == -1 && accountKey->value() > 0;
    if (docked)
        account->numberEdit->setText(AccountNumber(accountKey->value()));
    // A docked new row has its account fixed by the list it belongs to, but its share may still be
    // chosen; the flag set by PenaltyList::editRow locks both.
    account->setReadOnly(AccountReadOnly || docked);
    shareBox->setEnabled(!AccountReadOnly);
}

// Reads the row afresh instead of taking it from the grid. m_row is emptied first, so a row that
// is gone leaves it empty, and showRow stops at that.
void PenaltyEditor::loadRow()
{
    // The row with its account's number and house.
    m_row.clear();
    fb::Query q(&app().IBDatabase1);
    // Table and column names cannot be bound as parameters, so they are put in from the
    // description, while the key is bound.
    q.setSql(QStringLiteral(" select M.*, T_LS.LS_NOMLS as NOMLS_NAME, T_LS.LS_ADRES_ID from %1 M "
                            " left join T_LS on (M.%2_NOMLS_ID = T_LS.LS_NPP) where M.%2_NPP = ? ")
                 .arg(description().table, m_stem));
    q.setParam(0, EditNpp);
    q.open();
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            m_row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    q.transaction()->commit();
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

void PenaltyEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    const fb::Value stored = m_row.value(m_stem + QStringLiteral("_NOMLS_ID"));
    // The key goes in first: its change rebuilds the share list for this account, and the next
    // line then selects the stored share in it. In the other order the handler would rebuild the
    // list after the selection.
    accountKey->setValue(stored.isNull() ? -1 : int(stored.toInt()));
    rebuildShares(accountKey->value(), int(m_row.value(m_stem + QStringLiteral("_DOLI_ID")).toInt()));
    account->numberEdit->setText(m_row.value(QStringLiteral("NOMLS_NAME")).toString());
    houseKey->setValue(m_row.value(QStringLiteral("LS_ADRES_ID")).isNull()
                           ? -1
                           : int(m_row.value(QStringLiteral("LS_ADRES_ID")).toInt()));
    // Set here as well, because the handler of the key stays silent when the row has the same
    // account as the one before.
    if (accountKey->value() > 0)
        account->addressLabel->setText(AccountAddress(accountKey->value()));
    setMoney(sumEdit, thousandthsOf(m_row.value(m_stem + QStringLiteral("_SUMMA"))));
}

// Needs an account and a sum other than zero before the base makes its own checks; a negative sum
// passes this test. When both are missing, the account is reported first, and the focus goes to
// the input that was named.
bool PenaltyEditor::inputValid()
{
    if (accountKey->value() <= 0 || moneyValue(sumEdit).isZero()) {
        const bool noAccount = accountKey->value() <= 0;
        const QString refusal =
            noAccount ? kRequiredFieldsRefusal : fieldrules::requiredRefusal(fieldrules::captionOf(sumEdit));
        msg::show(QStringLiteral("Ошибка"), refusal, msg::Icon::Warning, int(msg::Button::Ok), this);
        (noAccount ? static_cast<QWidget *>(account->numberEdit) : sumEdit)->setFocus();
        return false;
    }
    return BookEditor::inputValid();
}

// Gives the value to write for a column: first the inputs this class owns, then the columns
// carried along without an input, and the rest is left to the base. Subclasses ask here last in
// the same way.
fb::Value PenaltyEditor::columnValue(const QString &column) const
{
    if (column == m_stem + QStringLiteral("_NOMLS_ID"))
        return accountKey->value();
    if (column == m_stem + QStringLiteral("_DOLI_ID"))
        return shareKey();
    if (column == m_stem + QStringLiteral("_SUMMA"))
        return moneyValue(sumEdit);
    // Each entry is "COLUMN=default": "PENI_OPLAT_PAY_REESTR_ID=-1" splits into the name before
    // the sign and the number -1 after it.
    for (const QString &kept : keptColumns) {
        if (column != kept.section(QLatin1Char('='), 0, 0))
            continue;
        // Kept as loaded (a copy takes the source's); a new row's default.
        if (m_row.contains(column))
            return m_row.value(column);
        return fb::Value(kept.section(QLatin1Char('='), 1).toInt());
    }
    return BookEditor::columnValue(column);
}

// The base may refuse to close, and then the inputs must stay as they are. After an accepted close
// the locks are lifted, so that they do not carry over to the next row opened in this window.
void PenaltyEditor::closeEvent(QCloseEvent *e)
{
    BookEditor::closeEvent(e);
    if (!e->isAccepted())
        return;
    account->addressLabel->clear();
    account->setReadOnly(false);
    shareBox->setEnabled(true);
}

bool PenaltyEditor::eventFilter(QObject *o, QEvent *e)
{
    // Limited to the widget that holds the focus, so a press is acted on where the user is typing.
    if (e->type() == QEvent::KeyPress && o == focusWidget()
        && account->handleKey(o, static_cast<QKeyEvent *>(e)->key()))
        return true;
    return BookEditor::eventFilter(o, e);
}

// ---------------------------------------------------------------- accrual

PenaltyAccrualEditor::PenaltyAccrualEditor(const BookDescription &description, QWidget *parent)
    : PenaltyEditor(description, parent)
{
    // The inputs stand on a widget of their own, with the figures on the left and the buttons and
    // explanations on the right, added to the form as one row at the end.
    auto *content = new QWidget(mainPage);
    auto *columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    auto *left = new QGridLayout;
    columns->addLayout(left, 3);

    auto date = [&](const char *name) {
        auto *d = new BlankDateEdit(content);
        d->setObjectName(QLatin1String(name));
        d->setMaximumWidth(100);
        return d;
    };
    auto sum = [&](const char *name, bool readOnly = false) {
        QLineEdit *e = makeMoneyEdit(content, QLatin1String(name), readOnly, 3);
        e->setMaximumWidth(120);
        return e;
    };
    debtFirst = date("PENI_NACH_DolgFirst");
    debtLast = date("PENI_NACH_DolgLast");
    debtEdit = sum("PENI_NACH_ZADOLJ");
    daysFirst = date("PENI_NACH_DayFirst");
    daysLast = date("PENI_NACH_DayLast");
    daysEdit = new IntegerEdit(content);
    daysEdit->setObjectName(QStringLiteral("PENI_NACH_KOLDNZ"));
    daysEdit->setRange(0, 100000);
    daysEdit->setMaximumWidth(120);
    rateEdit = sum("PENI_NACH_STAVKAREF");
    penaltyInEdit = sum("PENI_NACH_PENI_IN_SUMMA");
    // Read-only to the user: balances come from the stored row or the automatic fill, and the debt
    // derived from them can be overtyped in its own input.
    balancePEdit = sum("PENI_NACH_NACH_IN_SUMMA", true);
    balanceBEdit = sum("PENI_NACH_NACHPRED_IN_SUMMA", true);
    periodPLabel = new QLabel(content);
    periodPLabel->setObjectName(QStringLiteral("VhZadPredName"));
    periodBLabel = new QLabel(content);
    periodBLabel->setObjectName(QStringLiteral("VhZadPredPredName"));
    // The sum made by the base constructor moves into this form, so the inherited loading,
    // checking and saving of it go on working unchanged.
    sumEdit->setParent(content);
    sumEdit->setMaximumWidth(120);

    int row = 0;
    // Adds one row of the grid: the caption in column 0, an optional pair of dates in columns 1 to
    // 4, the value in column 5. Without a first date the second is not used and those cells stay
    // empty.
    auto line = [&](const QString &text, QWidget *first, QWidget *second, QWidget *value) {
        left->addWidget(new QLabel(text, content), row, 0);
        if (first) {
            left->addWidget(new QLabel(QStringLiteral("С"), content), row, 1);
            left->addWidget(first, row, 2);
            left->addWidget(new QLabel(QStringLiteral("По"), content), row, 3);
            left->addWidget(second, row, 4);
        }
        left->addWidget(value, row, 5);
        ++row;
    };
    line(QStringLiteral("Сумма задол. за период"), debtFirst, debtLast, debtEdit);
    line(QStringLiteral("Кол-во дней просрочки"), daysFirst, daysLast, daysEdit);
    line(QStringLiteral("Ставка рефенансирования"), nullptr, nullptr, rateEdit);
    line(QStringLiteral("Входящая пеня"), nullptr, nullptr, penaltyInEdit);
    auto *group = new QGroupBox(QStringLiteral("Данные для автоматического расчета пеней"), content);
    auto *g = new QGridLayout(group);
    g->addWidget(new QLabel(QStringLiteral("Вх. сальдо в"), group), 0, 0);
    g->addWidget(periodPLabel, 0, 1);
    g->addWidget(balancePEdit, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Вх. сальдо в"), group), 1, 0);
    g->addWidget(periodBLabel, 1, 1);
    g->addWidget(balanceBEdit, 1, 2);
    left->addWidget(group, row++, 0, 1, 6);
    auto *penaltyLabel = new QLabel(QStringLiteral("Пеня"), content);
    QFont bold = penaltyLabel->font();
    bold.setBold(true);
    penaltyLabel->setFont(bold);
    // The label names the sum in the messages, across the row's empty cells.
    penaltyLabel->setBuddy(sumEdit);
    left->addWidget(penaltyLabel, row, 0);
    left->addWidget(sumEdit, row++, 5);
    left->setRowStretch(row, 1);

    auto *right = new QVBoxLayout;
    columns->addLayout(right, 2);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, content);
        b->setObjectName(QLatin1String(name));
        // In a dialog an auto-default button can be pressed by Enter, which here would overwrite
        // the figures while the user is typing them.
        b->setAutoDefault(false);
        right->addWidget(b);
        return b;
    };
    autoValuesButton = button("sButton2", QStringLiteral("Получить все значения автоматически"));
    restoreButton = button("sButton3", QStringLiteral("Вернуть предыдущие значения"));
    autoFormulaButton = button("sButton1", QStringLiteral("Рассчитать пеню автоматически по формуле\n"
                                                          "(Вх. сальдо в пред. месяце - Вх. сальдо в месяце до него\n"
                                                          "+ Входящая пеня) * 1/300 * Ставка * Кол-во дней"));
    manualFormulaButton = button("sButton4", QStringLiteral("Рассчитать пеню вручную по формуле\n"
                                                            "Сумма задол. за период * 1/300 *\n"
                                                            "Ставка * Кол-во дней просрочки"));
    auto *example = new QLabel(
        QStringLiteral("Приведем пример работы программы при автоматическом расчете. Пусть входящее сальдо за "
                       "февраль 1000 руб., за март 2200 руб., входящая пеня в марте 15 руб., ставка "
                       "рефинансирования 13 %, просрочка 31 день. Тогда пеня, начисляемая в апреле за долг "
                       "февраля, равна (2200 - 1000 + 15) * 1/300 * 13 % * 31."),
        content);
    example->setObjectName(QStringLiteral("LabelExample"));
    example->setWordWrap(true);
    right->addWidget(example);
    auto *warning = redBold(content, QStringLiteral("LabelWarning"));
    warning->setText(QStringLiteral("Внимание! В Базу данных для Отчетности по пеням будут записаны следующие "
                                    "параметры: количество дней просрочки и период, за который они посчитаны, "
                                    "ставка рефинансирования, сумма задолженности и период, в котором она "
                                    "возникла."));
    warning->setWordWrap(true);
    right->addWidget(warning);
    right->addStretch();
    fieldsLayout->addRow(content);

    // textChanged also reports text set by code, so the debt follows the balances when they are
    // filled in, restored or loaded, not just when they are typed.
    connect(balancePEdit, &QLineEdit::textChanged, this, &PenaltyAccrualEditor::updateDebt);
    connect(balanceBEdit, &QLineEdit::textChanged, this, &PenaltyAccrualEditor::updateDebt);
    connect(autoValuesButton, &QPushButton::clicked, this, &PenaltyAccrualEditor::fillAutomatically);
    connect(restoreButton, &QPushButton::clicked, this, &PenaltyAccrualEditor::restorePrevious);
    connect(autoFormulaButton, &QPushButton::clicked, this, &PenaltyAccrualEditor::computeAutomatic);
    connect(manualFormulaButton, &QPushButton::clicked, this, &PenaltyAccrualEditor::computeManual);
    resize(1000, 560);
}

// Resets the formula inputs after the common ones. With May 2024 open, P is April and B is March:
// a new accrual gets 1 to 31 March for the debt and 1 to 30 April for the days overdue. A stored
// row gets its dates from showRow instead.
void PenaltyAccrualEditor::afterClear()
{
    PenaltyEditor::afterClear();
    // Values kept from the row edited before must not be restored into this one.
    m_previous.reset();
    daysEdit->setValue(0);
    for (QLineEdit *e : {debtEdit, rateEdit, penaltyInEdit, balancePEdit, balanceBEdit})
        setMoney(e, Decimal(0, 3));
    // The labels follow the open period; a new accrual also its dates.
    const PenaltyPeriods pb = penaltyPeriods({app().CurrentPeriodMonth, app().CurrentPeriodYear});
    periodPLabel->setText(pb.pLabel);
    periodBLabel->setText(pb.bLabel);
    if (EditNpp == -1) {
        debtFirst->setDate(pb.b.firstDay());
        debtLast->setDate(pb.b.lastDay());
        daysFirst->setDate(pb.p.firstDay());
        daysLast->setDate(pb.p.lastDay());
    }
}

void PenaltyAccrualEditor::showRow()
{
    PenaltyEditor::showRow();
    if (m_row.isEmpty())
        return;
    auto v = [this](const char *column) { return m_row.value(QLatin1String(column)); };
    // A stored date up to and including 30 December 1899 is shown as blank, just like an invalid
    // one.
    auto dateOf = [&](const char *column) {
        const QDate d = v(column).toDate();
        return d.isValid() && d > QDate(1899, 12, 30) ? d : QDate();
    };
    debtFirst->setDate(dateOf("PENI_NACH_DOLGFIRST"));
    debtLast->setDate(dateOf("PENI_NACH_DOLGLAST"));
    daysFirst->setDate(dateOf("PENI_NACH_DAYFIRST"));
    daysLast->setDate(dateOf("PENI_NACH_DAYLAST"));
    daysEdit->setValue(int(v("PENI_NACH_KOLDNZ").toInt()));
    setMoney(rateEdit, thousandthsOf(v("PENI_NACH_STAVKAREF")));
    setMoney(penaltyInEdit, thousandthsOf(v("PENI_NACH_PENI_IN_SUMMA")));
    setMoney(balancePEdit, thousandthsOf(v("PENI_NACH_NACH_IN_SUMMA")));
    setMoney(balanceBEdit, thousandthsOf(v("PENI_NACH_NACHPRED_IN_SUMMA")));
    // The debt as stored: the balances put in above do not overrule it.
    setMoney(debtEdit, thousandthsOf(v("PENI_NACH_ZADOLJ")));
}

// Handles the accrual's own columns; account, share and penalty go on to PenaltyEditor. Names are
// compared in upper case, as m_row holds them.
fb::Value PenaltyAccrualEditor::columnValue(const QString &column) const
{
    // A blank date is written as an empty value, so a date left out is not replaced by some
    // default day.
    auto dateValue = [](const BlankDateEdit *d) { return d->date().isValid() ? fb::Value(d->date()) : fb::Value(); };
    if (column == QLatin1String("PENI_NACH_DOLGFIRST"))
        return dateValue(debtFirst);
    if (column == QLatin1String("PENI_NACH_DOLGLAST"))
        return dateValue(debtLast);
    if (column == QLatin1String("PENI_NACH_DAYFIRST"))
        return dateValue(daysFirst);
    if (column == QLatin1String("PENI_NACH_DAYLAST"))
        return dateValue(daysLast);
    if (column == QLatin1String("PENI_NACH_KOLDNZ"))
        return daysEdit->value();
    if (column == QLatin1String("PENI_NACH_STAVKAREF"))
        return moneyValue(rateEdit);
    if (column == QLatin1String("PENI_NACH_PENI_IN_SUMMA"))
        return moneyValue(penaltyInEdit);
    if (column == QLatin1String("PENI_NACH_NACH_IN_SUMMA"))
        return moneyValue(balancePEdit);
    if (column == QLatin1String("PENI_NACH_NACHPRED_IN_SUMMA"))
        return moneyValue(balanceBEdit);
    if (column == QLatin1String("PENI_NACH_ZADOLJ"))
        return moneyValue(debtEdit);
    return PenaltyEditor::columnValue(column);
}

// The debt is the growth of the balance without the opening penalty: 2200 in P and 1000 in B give
// 1200.000. A debt typed by hand holds until one of the balances changes.
void PenaltyAccrualEditor::updateDebt()
{
    setMoney(debtEdit, moneyValue(balancePEdit) - moneyValue(balanceBEdit));
}

// Fills in the figures of the account and share now selected but computes no penalty; that takes
// one of the formula buttons. Changed balances also bring the debt up to date through updateDebt.
void PenaltyAccrualEditor::fillAutomatically()
{
    // Kept before the inputs are overwritten, for restorePrevious. Each fill replaces what the one
    // before it kept, so one step back is possible.
    m_previous = Previous{daysEdit->value(), moneyValue(rateEdit), moneyValue(balancePEdit), moneyValue(balanceBEdit),
                          moneyValue(penaltyInEdit)};
    const AutomaticValues v = readAutomaticValues(app().IBDatabase1, app().IBDatabaseNach, accountKey->value(),
                                                  shareKey(), {app().CurrentPeriodMonth, app().CurrentPeriodYear});
    daysEdit->setValue(v.days);
    setMoney(rateEdit, v.rate);
    setMoney(balancePEdit, v.balanceP);
    setMoney(balanceBEdit, v.balanceB);
    setMoney(penaltyInEdit, v.penaltyIn);
    markChanges();
}

// Does nothing until a fill has been made for this row. The kept values are not dropped
// afterwards, so a further press sets the same ones again.
void PenaltyAccrualEditor::restorePrevious()
{
    if (!m_previous)
        return;
    daysEdit->setValue(m_previous->days);
    setMoney(rateEdit, m_previous->rate);
    setMoney(balancePEdit, m_previous->balanceP);
    setMoney(balanceBEdit, m_previous->balanceB);
    setMoney(penaltyInEdit, m_previous->penaltyIn);
    markChanges();
}

// Common end of both formulas. A negative result is explained to the user first and then entered
// as 0.000, which inputValid does not let through to a save.
void PenaltyAccrualEditor::applyPenalty(const PenaltyResult &r)
{
    if (r.negative)
        msg::show(QStringLiteral("Внимание"), kNegativePenaltyNotice, msg::Icon::Warning, int(msg::Button::Ok), this);
    setMoney(sumEdit, r.penalty);
    markChanges();
}

// Works from the balances and the opening penalty and leaves the debt input out of the
// calculation, so a debt typed by hand has no effect here.
void PenaltyAccrualEditor::computeAutomatic()
{
    const Decimal base = automaticBase(moneyValue(balancePEdit), moneyValue(balanceBEdit), moneyValue(penaltyInEdit));
    applyPenalty(penaltyByFormula(moneyValue(rateEdit), daysEdit->value(), base));
}

// Takes the debt as it stands in its input and leaves out the opening penalty: 1200 at 13 per cent
// over 31 days gives 483600 / 30000 = 16.120.
void PenaltyAccrualEditor::computeManual()
{
    applyPenalty(penaltyByFormula(moneyValue(rateEdit), daysEdit->value(), moneyValue(debtEdit)));
}

// ------------------------------------------------------------ descriptions

BookDescription penaltyPaymentsBook()
{
    BookDescription d = penaltyBook(QStringLiteral("T_PENI_OPLAT"), QStringLiteral("Оплата пеней по л.с."),
                                    QStringLiteral("PENI_OPLAT_SUMMA"));
    d.fields = {refbooks::editField("PENI_OPLAT_REESTR_NOMPP", "Номер плат. поруч.", refbooks::FieldKind::Text),
                refbooks::editField("PENI_OPLAT_REESTR_DATE", "Дата плат. поруч.", refbooks::FieldKind::Date)};
    // The payment that booked the row keeps it; no window writes the link.
    d.unwrittenColumns = {QStringLiteral("PENI_OPLAT_OPLATLS_ID")};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        auto *e = new PenaltyEditor(desc, parent);
        // Row 3 comes straight after the account and share rows the editor's constructor put at 1
        // and 2.
        e->fieldsLayout->insertRow(3, QStringLiteral("Вх. Пеня"), e->sumEdit);
        // The column has no input; it is listed here so that saving an edited row writes back the
        // value it was loaded with.
        e->keptColumns = {QStringLiteral("PENI_OPLAT_PAY_REESTR_ID=-1")};
        return e;
    };
    return d;
}

BookDescription openingPenaltiesBook()
{
    BookDescription d = penaltyBook(QStringLiteral("T_PENI_IN"), QStringLiteral("Вх. значения пеней по л.с."),
                                    QStringLiteral("PENI_IN_SUMMA"));
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        // This book has no fields of its own beyond account, share and sum, so the common editor
        // is enough.
        auto *e = new PenaltyEditor(desc, parent);
        e->fieldsLayout->insertRow(3, QStringLiteral("Вх. Пеня"), e->sumEdit);
        // The balances the month change carried with the penalty.
        e->keptColumns = {QStringLiteral("PENI_IN_NACHNACHTO=0"), QStringLiteral("PENI_IN_NACHNACHTOPRED=0")};
        return e;
    };
    return d;
}

BookDescription penaltyAccrualsBook()
{
    BookDescription d = penaltyBook(QStringLiteral("T_PENI_NACH"), QStringLiteral("Начисление пеней по л.с."),
                                    QStringLiteral("PENI_NACH_SUMMA"));
    // Replaces the common query to add the share's key and number; the left join keeps the
    // accruals that belong to no share.
    d.listQuery = QStringLiteral(" select T_PENI_NACH.*, T_LS.LS_NOMLS as NOMLS_NAME, T_LS.LS_ADRES_ID, DOLI_NPP, "
                                 " DOLI_NOMER from T_PENI_NACH left join T_LS on (PENI_NACH_NOMLS_ID = T_LS.LS_NPP) "
                                 " left join T_DOLI on (PENI_NACH_DOLI_ID = DOLI_NPP) ");
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        // Unlike the other two books nothing is inserted here: the accrual editor has already
        // placed the sum in its own form.
        return new PenaltyAccrualEditor(desc, parent);
    };
    return d;
}

// The accruals list for use within one account: the account column and the account filter are left
// out, because they would repeat the same account on each row.
refbooks::BookList *makeAccountAccrualsList(QWidget *parent)
{
    // The list is constructed directly here, so the description is completed by hand before its
    // caption and columns are narrowed.
    BookDescription d = refbooks::completed(penaltyAccrualsBook());
    d.caption = QStringLiteral("Пеня");
    d.columns = {{QStringLiteral("PENI_NACH_SUMMA"), QStringLiteral("Пеня"), 110}};
    auto *list = new PenaltyList(d, false, parent);
    // With this flag a widget that has a parent is still a window of its own, while the parent
    // goes on owning and destroying it.
    list->setWindowFlag(Qt::Window);
    return list;
}

} // namespace payments

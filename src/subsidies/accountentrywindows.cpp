#include "subsidies/accountentrywindows.h"

#include "housing/meterreadings.h"
#include "payments/moneyedit.h"
#include "payments/paymentstore.h"
#include "payments/sumfooter.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"
#include "platform/overridecursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace subsidies {

using payments::moneyValue;
using payments::setMoney;

namespace {

} // namespace

refbooks::BookDescription accountEntryBook(const EntryDescriptor &entry)
{
    const QString stem = entry.headerStem;
    refbooks::BookDescription d;
    d.table = entry.headerTable();
    d.caption = entry.caption;
    d.listQuery = QStringLiteral(" select %1.*, T_LS.LS_NOMLS as NOMLS_NAME from %1 "
                                 " left join T_LS on (%2_NOMLS_ID = T_LS.LS_NPP) ")
                      .arg(d.table, stem);
    d.columns = {{QStringLiteral("NOMLS_NAME"), QStringLiteral("Л/С"), 120},
                 {stem + QStringLiteral("_SUMM"), QStringLiteral("Сумма"), 110}};
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None; // the details go with the header
    const EntryDescriptor *e = &entry;
    d.makeList = [e](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookList * {
        return new AccountEntryList(desc, *e, parent);
    };
    d.makeEditor = [e](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookEditor * {
        return new AccountEntryEditor(desc, *e, parent);
    };
    return d;
}

void registerAccountEntry(const EntryDescriptor &entry)
{
    const refbooks::BookDescription book = accountEntryBook(entry);
    refbooks::registerBook(book);
    if (entry.editorName != book.editorName()) {
        const refbooks::BookDescription d = refbooks::completed(book);
        windows::registerWindow(entry.editorName, [d](QWidget *parent) -> QWidget * {
            refbooks::BookEditor *e = d.makeEditor(parent, d);
            e->setWindowFlag(Qt::Window);
            return e;
        });
    }
}

void registerWindows()
{
    for (const EntryDescriptor *e :
         {&subsidyChargeEntry(), &subsidyRecalculationEntry(), &subsidyPaymentEntry(), &subsidyOpeningEntry(),
          &benefitOpeningEntry(), &benefitPaymentEntry()})
        registerAccountEntry(*e);
}

// ------------------------------------------------------------------- list

AccountEntryList::AccountEntryList(const refbooks::BookDescription &description, const EntryDescriptor &entry,
                                   QWidget *parent)
    : BookList(description, parent), m_entry(entry)
{
    const QString stem = entry.headerStem;
    orderClause = QStringLiteral(" order by %1_NPP ").arg(stem);
    auto *box = static_cast<QVBoxLayout *>(layout());
    footer = new payments::SumFooter(grid, qobject_cast<fb::QueryModel *>(grid->model()),
                                     {{QStringLiteral("NOMLS_NAME"), false}, {stem + QStringLiteral("_SUMM"), true}},
                                     this);
    box->insertWidget(box->indexOf(grid) + 1, footer);
    newAction->setText(entry.newText);
    if (entry.subsidy) {
        newWithoutAction = new QAction(QStringLiteral("новый без з.у."), this);
        newWithoutAction->setObjectName(QStringLiteral("Nnew_bez_zu"));
        newOnlyAction = new QAction(QStringLiteral("новый только с з.у."), this);
        newOnlyAction->setObjectName(QStringLiteral("Nnew_zu"));
        popupMenu->insertActions(editAction, {newWithoutAction, newOnlyAction});
        connect(newWithoutAction, &QAction::triggered, this, [this] { newEntry(DoorLock::Without); });
        connect(newOnlyAction, &QAction::triggered, this, [this] { newEntry(DoorLock::Only); });

        auto *bar = new QHBoxLayout;
        newAllButton = new QPushButton(QStringLiteral("Новый по всем услугам"), this);
        newAllButton->setObjectName(QStringLiteral("sButton3"));
        newWithoutButton = new QPushButton(QStringLiteral("Новый без з.у."), this);
        newWithoutButton->setObjectName(QStringLiteral("sButton4"));
        newOnlyButton = new QPushButton(QStringLiteral("Новый только з.у."), this);
        newOnlyButton->setObjectName(QStringLiteral("sButton5"));
        for (QPushButton *b : {newAllButton, newWithoutButton, newOnlyButton}) {
            b->setAutoDefault(false);
            bar->addWidget(b);
        }
        bar->addStretch();
        box->insertLayout(box->indexOf(grid), bar);
        // The buttons click their popup items when those are enabled.
        connect(newAllButton, &QPushButton::clicked, this, [this] {
            if (newAction->isEnabled())
                newAction->trigger();
        });
        connect(newWithoutButton, &QPushButton::clicked, this, [this] {
            if (newWithoutAction->isEnabled())
                newWithoutAction->trigger();
        });
        connect(newOnlyButton, &QPushButton::clicked, this, [this] {
            if (newOnlyAction->isEnabled())
                newOnlyAction->trigger();
        });
    }
    // No window opens these lists for choosing.
    chooseAction->setVisible(false);
    resize(560, 520);
}

void AccountEntryList::showEvent(QShowEvent *e)
{
    // Accounts a killed save or delete left without their rebuild.
    if (!e->spontaneous()) {
        payments::PaymentWriter writer;
        writer.finishWaitingRebuilds();
    }
    BookList::showEvent(e);
}

void AccountEntryList::openEntryEditor(int npp, std::optional<bool> editMode, DoorLock doorLock)
{
    auto *ed = windows::instanceAs<AccountEntryEditor>(m_entry.editorName);
    if (!ed)
        return;
    ed->EditNpp = npp;
    if (editMode)
        ed->EditMode = *editMode;
    ed->CallerCaption = windowTitle();
    ed->Caller = this;
    ed->ParentKey.reset();
    ed->DocZu = doorLock;
    windows::showModal(ed);
}

void AccountEntryList::newEntry(DoorLock doorLock)
{
    if (!refbooks::archiveGuard(this))
        return;
    openEntryEditor(-1, std::nullopt, doorLock);
}

void AccountEntryList::newRow()
{
    newEntry(DoorLock::All);
}

void AccountEntryList::editRow()
{
    if (rowCount() == 0)
        return;
    openEntryEditor(currentKey(), true, DoorLock::All);
}

void AccountEntryList::copyRow()
{
    if (!refbooks::archiveGuard(this))
        return;
    if (rowCount() == 0)
        return;
    openEntryEditor(currentKey(), false, DoorLock::All);
}

void AccountEntryList::deleteRow()
{
    if (rowCount() == 0 || !refbooks::archiveGuard(this))
        return;
    if (msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Удалить текущую запись?"), msg::Icon::Question,
                  int(msg::Button::Yes) | int(msg::Button::No), this)
        != msg::Button::Yes)
        return;
    const int key = currentKey();
    const int row = currentRow();
    if (row + 1 < rowCount())
        setCurrentRow(row + 1);
    else if (row > 0)
        setCurrentRow(row - 1);
    {
        OverrideCursor wait;
        AccountEntryWriter writer(m_entry);
        writer.deleteEntry(key);
    }
    reopen();
}

// ------------------------------------------------------------------ editor

AccountEntryEditor::AccountEntryEditor(const refbooks::BookDescription &description, const EntryDescriptor &entry,
                                       QWidget *parent)
    : AccountSpreadEditor(description, entry.headerStem, parent), m_entry(entry)
{
    differenceEdit = payments::makeMoneyEdit(mainPage, QStringLiteral("RaznSumma"), true);
    differenceEdit->hide();
    differenceEdit->setProperty("noSnapshot", true); // a figure of the spread, not a value of the header
    QHBoxLayout *sums = sumsRow();
    sums->addStretch();
    addSumsRow(entry.sumLabel, sums);

    if (entry.dates) {
        beginEdit = new BlankDateEdit(mainPage);
        beginEdit->setObjectName(QStringLiteral("NACH_BEGIN"));
        endEdit = new BlankDateEdit(mainPage);
        endEdit->setObjectName(QStringLiteral("NACH_END"));
        auto *dates = new QHBoxLayout;
        dates->addWidget(new QLabel(QStringLiteral("с"), mainPage));
        dates->addWidget(beginEdit);
        dates->addSpacing(12);
        dates->addWidget(new QLabel(QStringLiteral("по"), mainPage));
        dates->addWidget(endEdit);
        dates->addStretch();
        fieldsLayout->addRow(QStringLiteral("Субсидия за период"), dates);
    }

    placeSpreader(new payments::SpreadingEditor(entry.variant(), entry.columns, mainPage), !entry.periodName);
}

void AccountEntryEditor::applyDoorLock()
{
    spreader->setRowCondition(m_entry.variant().rowCondition
                              + (m_entry.subsidy ? doorLockCondition(DocZu) : QString()));
}

void AccountEntryEditor::afterClear()
{
    m_loaded.reset();
    m_placeGone = false;
    m_lastResult = SaveResult::Refused;
    spreader->setLoading(false);
    spreader->clear();
    addressLabel->clear();
    accountEdit->setEnabled(true);
    for (QLineEdit *e : {amountEdit, manualEdit, restEdit, differenceEdit})
        setMoney(e, Decimal::kopecks(0));
    if (beginEdit) {
        beginEdit->clearDate();
        endEdit->clearDate();
    }
    clearAccount();
    m_loading = EditNpp != -1;
    BookEditor::afterClear();
    m_loading = false;
    applyDoorLock();
}

void AccountEntryEditor::loadRow()
{
    m_loaded = loadAccountEntry(app().IBDatabase1, m_entry, EditNpp);
    if (!m_loaded)
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

void AccountEntryEditor::showRow()
{
    if (!m_loaded)
        return;
    const AccountEntry &e = m_loaded->entry;
    keyEdit->setValue(e.npp);
    DocZu = e.doorLock;
    applyDoorLock();
    m_loading = true;
    spreader->setLoading(true);
    accountKey->setValue(e.account); // the account's periods and slices, without the grid
    m_loading = false;
    accountEdit->setText(m_loaded->accountNumber);
    setMoney(amountEdit, e.amount);
    if (beginEdit) {
        beginEdit->setDate(e.begin);
        endEdit->setDate(e.end);
    }
    // The header opens on its own period and slice; where either is gone it
    // cannot be saved there.
    bool found = spreader->hasPeriods() && spreader->selectPeriod(e.month, e.year);
    const int item = payments::choiceIndex(spreader->slices(), m_loaded->slice);
    spreader->setSliceIndex(item < 0 ? 0 : item);
    found = found && item >= 0;
    m_placeGone = !found;
    spreader->setLoading(false);
    // A copy is a new header: it has no details of its own yet.
    spreader->setEntryLines(EditMode ? accountEntryLines(app().IBDatabase1, m_entry, e.npp)
                                     : QList<payments::EntryLine>{});
    spreader->load();
}

void AccountEntryEditor::showEvent(QShowEvent *e)
{
    BookEditor::showEvent(e);
    if (e->spontaneous())
        return;
    // The account of a saved header stays its own.
    accountEdit->setEnabled(!forms::captionIsEdit(windowTitle()));
    updateRests();
}

AccountEntry AccountEntryEditor::entryFromInputs(bool insert) const
{
    AccountEntry e;
    e.npp = insert ? 0 : keyEdit->value();
    e.account = accountKey->value();
    e.amount = moneyValue(amountEdit);
    e.slice = spreader->currentSlice();
    // The period of the amounts due shown (the first row's, which is the
    // period under the cursor).
    e.month = spreader->periodMonth();
    e.year = spreader->periodYear();
    e.periodName = spreader->periodName();
    if (!spreader->rows().isEmpty()) {
        const payments::DueRow &first = spreader->rows().first();
        e.month = first.month;
        e.year = first.year;
        if (!first.periodName.isEmpty())
            e.periodName = first.periodName;
    }
    if (beginEdit) {
        e.begin = beginEdit->date();
        e.end = endEdit->date();
    }
    e.doorLock = DocZu;
    return e;
}

bool AccountEntryEditor::saveAllowed()
{
    if (!refbooks::archiveGuard(this))
        return false;
    if (beginEdit && (!forms::checkDateText(beginEdit->maskText()) || !forms::checkDateText(endEdit->maskText())))
        return false;
    if (m_placeGone && m_loaded) {
        msg::show(QStringLiteral("Ошибка"), kPlaceGoneRefusal, msg::Icon::Error, int(msg::Button::Ok), this);
        return false;
    }
    return true;
}

void AccountEntryEditor::writeRow(bool insert)
{
    OverrideCursor wait;
    AccountEntry e = entryFromInputs(insert);
    AccountEntryWriter writer(m_entry);
    m_lastResult = writer.save(e, spreader->marks(), payments::entryWindowDialogue(this));
    if (m_lastResult != SaveResult::Saved) {
        // Nothing written; the window keeps what was typed.
        refuseWrite();
        return;
    }
    keyEdit->setValue(e.npp);
    setMoney(differenceEdit, writer.lastPlan().spread.remainder);
    if (Caller && Caller->isVisible())
        Caller->reopenOn(e.npp);
    accountEdit->setEnabled(false);
    // A copy saved is a header of its own now, on the place it was saved.
    m_placeGone = false;
    if (spreader->hasPeriods()) {
        spreader->setEntryLines(accountEntryLines(app().IBDatabase1, m_entry, e.npp));
        spreader->load();
    }
}

} // namespace subsidies

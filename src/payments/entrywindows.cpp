/*
 * Builds the list and editor windows for entries whose sum is spread over an account's services,
 * with an EntryDescription supplying the table, captions and own columns of a kind. A book
 * description carries factories, and these create the EntryList and EntryEditor. In the editor,
 * loadRow() reads a stored header into m_loaded, showRow() moves it into the inputs and the
 * spreader, and writeRow() gathers the inputs again for EntryWriter. The account key brings the
 * spreader its periods and slices, so it must be set before either is selected.
 */
#include "payments/entrywindows.h"

#include "housing/meterreadings.h"
#include "payments/committedsave.h"
#include "payments/moneyedit.h"
#include "payments/sumfooter.h"
#include "platform/messages.h"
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
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace payments {

const QString kDockedRecalculationList = QStringLiteral("A_T_PER_LS_LS");

namespace {

refbooks::BookDescription entryBook(EntryKind kind)
{
    refbooks::BookDescription d = spreadEntryBook(entryDescription(kind));
    // Only recalculations get a parent key column, because their list can also be docked under a
    // single account.
    if (kind == EntryKind::Recalculation)
        d.parentKeyColumn = entryDescription(kind).headerStem + QStringLiteral("_NOMLS_ID");
    // The factories run after this function has returned, so the kind is captured by value.
    d.makeList = [kind](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookList * {
        return new EntryList(desc, kind, parent);
    };
    d.makeEditor = [kind](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookEditor * {
        return new EntryEditor(desc, kind, parent);
    };
    return d;
}

} // namespace

refbooks::BookDescription spreadEntryBook(const EntryDescription &entry)
{
    const QString stem = entry.headerStem;
    refbooks::BookDescription d;
    d.table = entry.headerTable();
    d.caption = entry.caption;
    // %1 is the header table and %2 the column stem. The left join keeps an entry in the list even
    // when no T_LS row matches its account; NOMLS_NAME is then null.
    d.listQuery = QStringLiteral(" select %1.*, T_LS.LS_NOMLS as NOMLS_NAME from %1 "
                                 " left join T_LS on (%2_NOMLS_ID = T_LS.LS_NPP) ")
                      .arg(d.table, stem);
    // These names must match the query's output: the NOMLS_NAME alias and the stem's own _SUMM
    // column, which the list's footer uses as well.
    d.columns = {{QStringLiteral("NOMLS_NAME"), QStringLiteral("Л/С"), 120},
                 {stem + QStringLiteral("_SUMM"), QStringLiteral("Сумма"), 110}};
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None; // the parts go with the entry
    return d;
}

refbooks::BookDescription openingBalanceBook()
{
    return entryBook(EntryKind::OpeningBalance);
}

refbooks::BookDescription recalculationBook()
{
    return entryBook(EntryKind::Recalculation);
}

// -------------------------------------------------------------- the list

SpreadEntryList::SpreadEntryList(const refbooks::BookDescription &description, const EntryDescription &entry,
                                 QWidget *parent)
    : BookList(description, parent), m_entry(entry)
{
    const QString stem = entry.headerStem;
    orderClause = QStringLiteral(" order by %1_NPP ").arg(stem);
    // The cast is unchecked and relies on BookList laying itself out in a QVBoxLayout. The footer
    // goes directly below the grid, wherever the base has put that.
    auto *box = static_cast<QVBoxLayout *>(layout());
    footer = new SumFooter(grid, qobject_cast<fb::QueryModel *>(grid->model()),
                           {{QStringLiteral("NOMLS_NAME"), false}, {stem + QStringLiteral("_SUMM"), true}}, this);
    box->insertWidget(box->indexOf(grid) + 1, footer);
    resize(520, 520);
}

void SpreadEntryList::showEvent(QShowEvent *e)
{
    // Accounts a killed save or delete left without their rebuild.
    if (!e->spontaneous()) {
        // Spontaneous shows, such as restoring a minimised window, skip this. The rebuilds finish
        // before the base handler runs.
        PaymentWriter writer;
        writer.finishWaitingRebuilds();
    }
    BookList::showEvent(e);
}

void SpreadEntryList::deleteRow()
{
    // A delayed rebuild is told once the list is back, not under the wait cursor.
    QString delayed;
    // The lambda writes to a local by reference, so it has to run before deleteCurrentThrough()
    // returns. A text still empty afterwards means no delay was reported.
    deleteCurrentThrough([&](int key) {
        EntryWriter writer(m_entry);
        writer.deleteEntry(key, [&](const QString &text) { delayed = text; });
    });
    if (!delayed.isEmpty())
        windowNotice(this)(delayed);
}

// ------------------------------------------------------------ the editor

SpreadEntryEditor::SpreadEntryEditor(const refbooks::BookDescription &description, const EntryDescription &entry,
                                     QWidget *parent)
    : AccountSpreadEditor(description, entry.headerStem, parent), m_entry(entry)
{
}

void SpreadEntryEditor::afterClear()
{
    // Without m_loaded, showRow() returns at once, so a failed load leaves the cleared inputs
    // alone. Going back to Refused keeps lastResult() from reporting the save of an earlier entry.
    m_loaded.reset();
    m_lastResult = EntrySaveResult::Refused;
    spreader->setLoading(false);
    spreader->clear();
    addressLabel->clear();
    accountEdit->setEnabled(true);
    for (QLineEdit *e : {amountEdit, manualEdit, restEdit})
        setMoney(e, Decimal::kopecks(0));
    clearOwnFields();
    clearAccount();
    // A stored entry puts its own account in; a new one takes the docked
    // list's (the family's parent key).
    m_loading = EditNpp != -1;
    // The base step runs while m_loading is raised for a stored entry and lowered for a new one.
    // The parent key is looked at only afterwards, when accountKey may already hold the docked
    // account.
    BookEditor::afterClear();
    m_loading = false;
    if (EditNpp == -1 && accountKey->value() > 0)
        accountEdit->setText(AccountNumber(accountKey->value()));
}

void SpreadEntryEditor::loadRow()
{
    // newEntry() makes the object of this kind, so the header loader and the own-field hooks work
    // on the right type. m_loaded is dropped again if the header is gone.
    m_loaded = m_entry.newEntry();
    if (!loadEntryHeader(app().IBDatabase1, m_entry, EditNpp, *m_loaded, m_loadedSlice, m_loadedNumber)) {
        m_loaded.reset();
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
    }
}

void SpreadEntryEditor::showRow()
{
    if (!m_loaded)
        return;
    const SpreadEntry &e = *m_loaded;
    keyEdit->setValue(e.npp);
    showOwnFields(e);
    // Two flags cover different spans: m_loading only the change of the account key, the
    // spreader's own flag also the choice of period and slice. Once both are down, the single
    // load() at the end works with the final place and parts.
    m_loading = true;
    spreader->setLoading(true);
    accountKey->setValue(e.account); // the account's periods and slices, without the grid
    m_loading = false;
    accountEdit->setText(m_loadedNumber);
    setMoney(amountEdit, e.amount);
    showPlace(e, m_loadedSlice);
    spreader->setLoading(false);
    // A copy is a new entry: it has no parts of its own yet.
    spreader->setEntryLines(EditMode ? m_entry.lines(app().IBDatabase1, e.npp) : QList<EntryLine>{});
    spreader->load();
}

void SpreadEntryEditor::showPlace(const SpreadEntry &e, const StoredSlice &slice)
{
    // An account without periods has nothing to select, and the spreader is left as it is.
    if (!spreader->hasPeriods())
        return;
    spreader->selectPeriod(e.month, e.year);
    // The slices are read after the period has been selected. A stored slice that is not among
    // them gives a negative index, and the first item is taken instead.
    const int item = choiceIndex(spreader->slices(), slice);
    spreader->setSliceIndex(item < 0 ? 0 : item);
}

void SpreadEntryEditor::showEvent(QShowEvent *e)
{
    BookEditor::showEvent(e);
    if (e->spontaneous())
        return;
    // The account of a saved entry stays its own.
    accountEdit->setEnabled(!forms::captionIsEdit(windowTitle()));
    updateRests();
}

std::unique_ptr<SpreadEntry> SpreadEntryEditor::entryFromInputs(bool insert) const
{
    std::unique_ptr<SpreadEntry> e = m_entry.newEntry();
    // An insert starts with key 0, and the real key is read from the same object after the save.
    // The kind's own fields are taken last, so they can build on the common ones or override them.
    e->npp = insert ? 0 : keyEdit->value();
    e->account = accountKey->value();
    e->amount = moneyValue(amountEdit);
    e->slice = spreader->currentSlice();
    e->month = spreader->periodMonth();
    e->year = spreader->periodYear();
    e->periodName = spreader->periodName();
    takeOwnFields(*e);
    return e;
}

bool SpreadEntryEditor::saveAllowed()
{
    // The archive check comes first; when it refuses, the kind's own check is not run.
    return refbooks::archiveGuard(this) && ownFieldsAllowed();
}

void SpreadEntryEditor::writeRow(bool insert)
{
    OverrideCursor wait;
    const std::unique_ptr<SpreadEntry> e = entryFromInputs(insert);
    EntryWriter writer(m_entry);
    // The entry is passed as a modifiable object because its key is read back from it below. The
    // result is kept for lastResult() whether the save succeeded or not.
    m_lastResult = writer.save(*e, spreader->marks(), entryWindowDialogue(this));
    if (m_lastResult != EntrySaveResult::Saved) {
        // Nothing written; the window keeps what was typed.
        refuseWrite();
        return;
    }
    keyEdit->setValue(e->npp);
    // The calling list may have been closed or hidden meanwhile, so it is reopened on the saved
    // entry only while visible.
    if (Caller && Caller->isVisible())
        Caller->reopenOn(e->npp);
    // The entry is stored now, so its account is fixed just as when a saved entry is opened.
    accountEdit->setEnabled(false);
    ownFieldsSaved(writer);
    if (spreader->hasPeriods()) {
        // The parts are read back from the database, so the grid shows what was stored rather than
        // what was typed.
        spreader->setEntryLines(m_entry.lines(app().IBDatabase1, e->npp));
        spreader->load();
    }
}

// ------------------------------------- opening balances and recalculations

EntryList::EntryList(const refbooks::BookDescription &description, EntryKind kind, QWidget *parent)
    : SpreadEntryList(description, entryDescription(kind), parent), m_kind(kind)
{
    if (kind == EntryKind::OpeningBalance) {
        auto *box = static_cast<QVBoxLayout *>(layout());
        auto *bar = new QHBoxLayout;
        bar->addWidget(new QLabel(QStringLiteral("% банка"), this));
        bankPercentEdit = makeMoneyEdit(this, QStringLiteral("sCurrencyEdit1"), false, 2, QStringLiteral("% банка"));
        setMoney(bankPercentEdit, Decimal::kopecks(0));
        bar->addWidget(bankPercentEdit);
        bar->addStretch();
        // Inserting at the grid's index pushes the grid down, which puts the bar above it. For
        // recalculations the field stays null, and bankPercent() then answers 0.
        box->insertLayout(box->indexOf(grid), bar);
    }
}

Decimal EntryList::bankPercent() const
{
    return bankPercentEdit ? moneyValue(bankPercentEdit) : Decimal::kopecks(0);
}

EntryEditor::EntryEditor(const refbooks::BookDescription &description, EntryKind kind, QWidget *parent)
    : SpreadEntryEditor(description, entryDescription(kind), parent), m_kind(kind)
{
    QHBoxLayout *sums = sumsRow();
    sums->addSpacing(12);
    bankPercentButton = new QPushButton(QStringLiteral("% банка"), mainPage);
    bankPercentButton->setObjectName(QStringLiteral("sButton1"));
    // Keeps Enter in a field from pressing this button and changing the sum.
    bankPercentButton->setAutoDefault(false);
    bankPercentEdit = makeMoneyEdit(mainPage, QStringLiteral("BANKPR"), false, 2, QStringLiteral("% банка"));
    bankPercentEdit->setMaximumWidth(70);
    bankPercentEdit->setProperty("noSnapshot", true);
    sums->addWidget(bankPercentButton);
    sums->addWidget(bankPercentEdit);
    sums->addStretch();
    addSumsRow(entry().sumLabel, sums);
    // The spreader must be built from the same description as the entry, since its variant and
    // columns decide what is shown and marked.
    placeSpreader(new SpreadingEditor(entry().variant(), entry().columns, mainPage), true);
    connect(bankPercentButton, &QPushButton::clicked, this, &EntryEditor::separateBankPercent);
}

void EntryEditor::clearOwnFields()
{
    setMoney(bankPercentEdit, Decimal::kopecks(0));
}

void EntryEditor::showEvent(QShowEvent *e)
{
    SpreadEntryEditor::showEvent(e);
    if (e->spontaneous())
        return;
    // Opening balances take the list's percentage; recalculations start from 0.
    auto *list = qobject_cast<EntryList *>(Caller.data());
    // The cast gives null when there is no caller or it is another kind of window, and the
    // percentage is then 0.
    setMoney(bankPercentEdit, m_kind == EntryKind::OpeningBalance && list ? list->bankPercent() : Decimal::kopecks(0));
}

void EntryEditor::separateBankPercent()
{
    // Works on the sum now in the field and writes the remainder back, so a second press starts
    // from the already reduced sum.
    setMoney(amountEdit, separateBankPart(moneyValue(amountEdit), moneyValue(bankPercentEdit)).amount);
    markChanges();
}

} // namespace payments

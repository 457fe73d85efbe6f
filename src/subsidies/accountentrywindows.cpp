/*
 * Builds the list and editor windows for each kind of subsidy and benefit entry and registers them
 * under their names. A list command settles a header key, an edit mode and a door-lock choice, and
 * openEntryEditor puts them on the editor before showing it modally. The editor keeps the choice
 * in DocZu, turns it into the spreading editor's row condition, and moves its own fields to and
 * from an AccountEntry in the hooks it overrides. Those hooks share m_placeGone: showPlace sets
 * it, ownFieldsAllowed refuses a save on it, clearOwnFields and ownFieldsSaved reset it.
 */
#include "subsidies/accountentrywindows.h"
#include "subsidies/subsidycheck.h"

#include "housing/meterreadings.h"
#include "payments/entrystore.h"
#include "payments/moneyedit.h"
#include "payments/paymentstore.h"
#include "payments/sumfooter.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/fieldrules.h"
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

refbooks::BookDescription accountEntryBook(const EntryDescriptor &entry)
{
    refbooks::BookDescription d = payments::spreadEntryBook(entry);
    // The factories below capture this pointer, and the windows they make keep a reference to the
    // same descriptor, so `entry` has to outlive the book and every window made from it. A
    // temporary descriptor would leave them dangling.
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
    // The list opens its editor by entry.editorName. Where the book's own editor name differs, the
    // editor is registered a second time under the descriptor's name, or that lookup would not
    // find it. The lambda holds its own copy of the completed description, as `book` is gone once
    // this function returns.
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
    // A new kind has to be added here too, since its list and editor names are registered only
    // through this loop.
    for (const EntryDescriptor *e :
         {&subsidyChargeEntry(), &subsidyRecalculationEntry(), &subsidyPaymentEntry(), &subsidyOpeningEntry(),
          &benefitOpeningEntry(), &benefitPaymentEntry()})
        registerAccountEntry(*e);
    // Every calculation tells a subsidy it leaves above a service's charge.
    registerCalculationCheck();
}

// ------------------------------------------------------------------- list

AccountEntryList::AccountEntryList(const refbooks::BookDescription &description, const EntryDescriptor &entry,
                                   QWidget *parent)
    : SpreadEntryList(description, entry, parent), m_entry(entry)
{
    // Relies on the base list having installed a QVBoxLayout: the cast is unchecked. The button
    // bar further down goes in at the grid's index, which puts it directly above the grid.
    auto *box = static_cast<QVBoxLayout *>(layout());
    newAction->setText(entry.newText);
    if (entry.subsidy) {
        newWithoutAction = new QAction(QStringLiteral("новый без з.у."), this);
        newWithoutAction->setObjectName(QStringLiteral("Nnew_bez_zu"));
        newOnlyAction = new QAction(QStringLiteral("новый только с з.у."), this);
        newOnlyAction->setObjectName(QStringLiteral("Nnew_zu"));
        // Inserted before the edit item, so the extra commands come ahead of it in the popup.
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
            // In a dialog, push buttons are auto-default, and Enter could then start a new header.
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

// Takes npp -1 for a new header, or the current row's key with editMode true to edit and false to
// copy. Without an editMode the editor's own value stays. Everything is set before showModal,
// because the editor needs it when it loads.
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
    // DoorLock::All is only a starting value here: showOwnFields replaces it with the choice
    // stored in the header. The same goes for a copy.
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

// ------------------------------------------------------------------ editor

AccountEntryEditor::AccountEntryEditor(const refbooks::BookDescription &description, const EntryDescriptor &entry,
                                       QWidget *parent)
    : SpreadEntryEditor(description, entry, parent), m_entry(entry)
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
        // The period a subsidy is granted for ends no earlier than it starts.
        fieldrules::declare(beginEdit, fieldrules::Kind::None, QStringLiteral("Субсидия за период с"));
        // The end rule finds its start field by object name, so beginEdit has to be named before
        // this call.
        fieldrules::declare(endEdit, fieldrules::Kind::PeriodEnd, QStringLiteral("Субсидия за период по"),
                            beginEdit->objectName());
        auto *dates = new QHBoxLayout;
        dates->addWidget(new QLabel(QStringLiteral("с"), mainPage));
        dates->addWidget(beginEdit);
        dates->addSpacing(12);
        dates->addWidget(new QLabel(QStringLiteral("по"), mainPage));
        dates->addWidget(endEdit);
        dates->addStretch();
        fieldsLayout->addRow(QStringLiteral("Субсидия за период"), dates);
    }

    // Said over the grid while a chosen account has no service to spread
    // over, so that the user learns why before typing a sum.
    noRowsLabel = new QLabel(entry.noRowsText, mainPage);
    noRowsLabel->setObjectName(QStringLiteral("LabelNoServices"));
    noRowsLabel->setWordWrap(true);
    noRowsLabel->setStyleSheet(QStringLiteral("color: red"));
    noRowsLabel->hide();
    noRowsLabel->setProperty("noSnapshot", true);
    fieldsLayout->addRow(noRowsLabel);

    // Comes after noRowsLabel is created and before the connections, since showWhyEmpty uses the
    // label and the first connection needs `spreader`.
    placeSpreader(new payments::SpreadingEditor(entry.variant(), entry.columns, mainPage), !entry.periodName);
    connect(spreader, &payments::SpreadingEditor::rowsLoaded, this, &AccountEntryEditor::showWhyEmpty);
    connect(accountKey, &QSpinBox::valueChanged, this, &AccountEntryEditor::showWhyEmpty);
}

// True only when the kind has a text for this case, an account is chosen (a key above 0) and the
// grid has no rows. A kind with an empty noRowsText therefore never shows the label and is never
// refused for it.
bool AccountEntryEditor::noRowsToSpread() const
{
    return !m_entry.noRowsText.isEmpty() && accountKey->value() > 0 && spreader && spreader->model()->rowCount() == 0;
}

void AccountEntryEditor::showWhyEmpty()
{
    noRowsLabel->setVisible(noRowsToSpread());
}

void AccountEntryEditor::applyDoorLock()
{
    // Starts from the variant's own condition each time instead of adding to the current one, so
    // repeated calls don't pile up door-lock conditions. The two strings are joined with no
    // separator, so doorLockCondition has to supply whatever must stand between them. Call this
    // after every change of DocZu.
    spreader->setRowCondition(m_entry.variant().rowCondition
                              + (m_entry.subsidy ? doorLockCondition(DocZu) : QString()));
}

// DocZu is not reset here, so the choice the list made for a new header survives and goes into the
// row condition.
void AccountEntryEditor::clearOwnFields()
{
    m_placeGone = false;
    setMoney(differenceEdit, Decimal::kopecks(0));
    if (beginEdit) {
        beginEdit->clearDate();
        endEdit->clearDate();
    }
    applyDoorLock();
}

void AccountEntryEditor::showOwnFields(const payments::SpreadEntry &entry)
{
    const auto &e = static_cast<const AccountEntry &>(entry); // made by the descriptor
    // Must come before applyDoorLock, which reads DocZu; otherwise the grid would be filtered by
    // the list's starting value.
    DocZu = e.doorLock;
    applyDoorLock();
    if (beginEdit) {
        beginEdit->setDate(e.begin);
        endEdit->setDate(e.end);
    }
}

void AccountEntryEditor::showPlace(const payments::SpreadEntry &e, const payments::StoredSlice &slice)
{
    // The header opens on its own period and slice; where either is gone it
    // cannot be saved there.
    bool found = spreader->hasPeriods() && spreader->selectPeriod(e.month, e.year);
    // The slice is looked up after the period is selected. If it is not found, the first slice is
    // shown, but the place still counts as gone: with the period found and item -1, index 0 is
    // selected, `found` turns false and m_placeGone becomes true.
    const int item = payments::choiceIndex(spreader->slices(), slice);
    spreader->setSliceIndex(item < 0 ? 0 : item);
    found = found && item >= 0;
    m_placeGone = !found;
}

void AccountEntryEditor::takeOwnFields(payments::SpreadEntry &entry) const
{
    auto &e = static_cast<AccountEntry &>(entry); // made by the descriptor
    // The period of the amounts due shown (the first row's, which is the
    // period under the cursor).
    if (!spreader->rows().isEmpty()) {
        // With no rows loaded, the month, year and period name already in the entry stay as they
        // are. An empty period name in the row likewise leaves the entry's name alone.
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
}

// Checks run in order and the first failure stops the save: the typed text of both dates where the
// kind has them, then the stored place, then an empty grid.
bool AccountEntryEditor::ownFieldsAllowed()
{
    if (beginEdit && (!forms::checkDateText(beginEdit->maskText(), fieldrules::labelOf(beginEdit))
                      || !forms::checkDateText(endEdit->maskText(), fieldrules::labelOf(endEdit))))
        return false;
    // Applies only to a stored header. A new one or a copy may be saved on the period and slice
    // now selected, even if the source's own place was not found.
    if (m_placeGone && hasStoredEntry()) {
        msg::show(QStringLiteral("Ошибка"), kPlaceGoneRefusal, msg::Icon::Error, int(msg::Button::Ok), this);
        return false;
    }
    if (noRowsToSpread()) {
        msg::show(QStringLiteral("Внимание"), payments::kZeroBaseRefusal + QLatin1Char(' ') + m_entry.noRowsText,
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        return false;
    }
    return true;
}

void AccountEntryEditor::ownFieldsSaved(const payments::EntryWriter &writer)
{
    // Reads the plan of the save that has just finished, so the hidden field shows what that
    // spread left over.
    setMoney(differenceEdit, writer.lastPlan().spread.remainder);
    // A copy saved is a header of its own now, on the place it was saved.
    m_placeGone = false;
}

} // namespace subsidies

/*
 * Books the balance transfer of an account under a transfer document and gives the document its
 * list and card. A saved card, the command on the open account and the run over a house all end in
 * reallocateAccount, which tries the reallocation by shares, then the account level. The first two
 * ask it to calculate the account after each part that booked something; the house run does not.
 * RecalcLockBusy passes up through reallocateAccount and reallocateHouse, and the window methods
 * and commands that started the work catch it and tell the user.
 */
#include "billing/balancetransferwindows.h"

#include "billing/accountcalculation.h"
#include "billing/manualrecalcwindows.h"
#include "billing/moneyguard.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/editdialog.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace billing {

namespace {

const QString kAccountEditor = QStringLiteral("A_T_LS_E");
const QString kReallocateByHouseCommand =
    QStringLiteral("Перебросить входящее сальдо нерасчитываемых услуг в перерасчет, расчитываемых (по дому)");
const QString kTransferList = QStringLiteral("A_T_PERERBRSALDO");

// The account editor when it is open; nullptr otherwise (it is not made here).
EditDialogBase *openAccountEditor()
{
    // A hidden editor counts as closed. The search ends at the first visible window of that name,
    // so one of another type gives nullptr through the cast.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == kAccountEditor && w->isVisible())
            return qobject_cast<EditDialogBase *>(w);
    return nullptr;
}

} // namespace

refbooks::BookDescription transferBook()
{
    refbooks::BookDescription d;
    d.table = QStringLiteral("T_PERERBRSALDO");
    d.caption = QStringLiteral("Переброска сальдо");
    d.listQuery = QStringLiteral("select T_PERERBRSALDO.* from T_PERERBRSALDO");
    d.columns = {{QStringLiteral("PERERBRSALDO_OSNOV"), QStringLiteral("Основание"), 300}};
    refbooks::EditField basis;
    basis.column = QStringLiteral("PERERBRSALDO_OSNOV");
    basis.label = QStringLiteral("Основание");
    d.fields = {basis};
    d.hasCode = false;
    d.hasName = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    // The card and the open-account command look up the account's spin box by this same name, so
    // the name has to change in all those places together.
    d.parentKeyColumn = QStringLiteral("PERERBRSALDO_NUMLS_ID");
    // The two factories make the book's windows the subclasses below, which is how the overridden
    // deleteRow and writeRow come into play.
    d.makeList = [](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookList * {
        return new TransferDocumentList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const refbooks::BookDescription &desc) -> refbooks::BookEditor * {
        return new TransferDocumentEditor(desc, parent);
    };
    return d;
}

// Asks before it touches anything: an empty list, an archive refusal or an unconfirmed question
// each end the call with the document still there.
void TransferDocumentList::deleteRow()
{
    if (rowCount() == 0)
        return;
    if (!refbooks::archiveGuard(this))
        return;
    if (!confirmDelete())
        return;
    try {
        deleteTransferDocument(app().IBDatabase1, currentKey());
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
        return;
    }
    // Reached only after a delete that went through; when the lock is busy the list keeps its rows
    // and its place.
    reopen();
}

TransferDocumentEditor::TransferDocumentEditor(const refbooks::BookDescription &d, QWidget *parent)
    : BookEditor(d, parent)
{
    movesPage = new QWidget;
    movesPage->setObjectName(QStringLiteral("TabSheet3"));
    pages->addTab(movesPage, QStringLiteral("Сформированные перерасчеты"));
    auto *l = new QVBoxLayout(movesPage);
    l->setContentsMargins(0, 0, 0, 0);
    // A list of its own: the registered one may be docked in the account
    // editor at the same time.
    movesList = new ManualEntryList(manualRecalcBook(), ManualKind::Recalculation, movesPage);
    // Plain widget flags make the list a part of the page instead of a window of its own.
    movesList->setWindowFlags(Qt::Widget);
    // The moves are read when the page is turned to, not when the card opens. Comparing the widget
    // and not the index keeps this right if pages are added or reordered.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (pages->widget(index) == movesPage)
            showMoves();
    });
}

void TransferDocumentEditor::showMoves()
{
    // An input that is missing or is no spin box gives account -1 further down instead of a null
    // access.
    auto *account = qobject_cast<QSpinBox *>(input(QStringLiteral("PERERBRSALDO_NUMLS_ID")));
    movesList->setDocumentFilter(keyEdit->value());
    movesList->dock(movesPage, account ? account->value() : -1);
}

void TransferDocumentEditor::writeRow(bool insert)
{
    auto *accountEdit = qobject_cast<QSpinBox *>(input(QStringLiteral("PERERBRSALDO_NUMLS_ID")));
    const int account = accountEdit ? accountEdit->value() : -1;
    // Key -1 asks for a new document. The key that comes back goes into keyEdit before the
    // reallocation, so a card whose moves are refused still holds its document's key.
    const int key = saveTransferDocument(app().IBDatabase1, insert ? -1 : keyEdit->value(), account,
                                         columnValue(QStringLiteral("PERERBRSALDO_OSNOV")).toString());
    keyEdit->setValue(key);
    // Every save books what is still to move and recalculates the account;
    // the document stays saved when another user's run refuses the moves.
    try {
        reallocateAccount(account, key, true);
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
    }
    // Done after a refusal too, since the document itself is saved by then.
    if (Caller && Caller->isVisible())
        Caller->reopenOn(key);
    // A page that is not on show needs no refresh here: turning to it calls showMoves anyway.
    if (movesList->isVisible())
        showMoves();
}

// Prefers the open editor's own button, so that the calculation runs through the window that shows
// the account. Without such an editor or button it calculates directly and reports only a refusal
// or an error.
void calculateAccountAfterTransfer(int account)
{
    if (EditDialogBase *editor = openAccountEditor(); editor && editor->EditNpp == account) {
        if (auto *b = editor->findChild<QPushButton *>(QStringLiteral("CalculateButton"))) {
            b->click();
            return;
        }
    }
    fb::Database &main = app().IBDatabase1;
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(" select LS_ADRES_ID from T_LS where LS_NPP = ? "));
    q.setParam(0, account);
    q.open();
    // An account that is not found goes on with house -1.
    const int house = q.isEmpty() ? -1 : int(q.field(0).toInt());
    // The reading transaction ends before the calculation starts on the same database.
    tr.commit();
    QStringList memo;
    const AccountCalculationResult r = CalculateAccount(
        main, app().IBDatabaseNach, account, house, {app().CurrentPeriodMonth, app().CurrentPeriodYear, app().CurrentPeriodName},
        memo);
    // A refusal is tested first and shown as a warning; only a calculation that failed without one
    // is shown as an error.
    if (!r.refusal.isEmpty())
        msg::warning(r.refusal);
    else if (!r.calculated)
        msg::error(r.error);
}

bool reallocateAccount(int account, int document, bool calculate)
{
    // Returns before either reallocation, so a caller sees an archive database as "nothing
    // booked".
    if (app().ArchiveMode)
        return false;
    BalanceReallocation r;
    bool any = false;
    // By shares comes first, and with `calculate` the account is calculated before the
    // account-level part starts. An account that books in both parts is therefore calculated
    // twice.
    if (r.ReallocateBalanceByShares(account, document)) {
        any = true;
        if (calculate)
            calculateAccountAfterTransfer(account);
    }
    if (r.ReallocateBalance(account, -1, -1, -1, document)) {
        any = true;
        if (calculate)
            calculateAccountAfterTransfer(account);
    }
    return any;
}

void reallocateBalanceOfOpenAccount()
{
    // Without an open editor there is no account to work on, and the archive question is then not
    // even asked.
    EditDialogBase *editor = openAccountEditor();
    if (!editor || ArchiveRefusesChange())
        return;
    const int account = editor->EditNpp;
    // The document list takes the editor's panel, as its docking buttons do.
    if (windows::isRegistered(kTransferList)) {
        auto *list = windows::instanceAs<refbooks::BookList>(kTransferList);
        QWidget *panel = editor->findChild<QWidget *>(QStringLiteral("Panel_ALL"));
        if (list && panel) {
            // The account is put into the list's key input before docking, so the list and the
            // panel speak of the same account.
            if (auto *key = list->findChild<QSpinBox *>(QStringLiteral("PERERBRSALDO_NUMLS_ID")))
                key->setValue(account);
            list->dock(panel, account);
            // Docking alone need not bring the list to the front: in a stacked panel one page
            // shows at a time.
            if (auto *stack = qobject_cast<QStackedLayout *>(panel->layout()))
                stack->setCurrentWidget(list);
        }
    }
    try {
        // The search for the document stands inside the try as well, so a busy lock met there is
        // told in the same way.
        reallocateAccount(account, firstTransferDocument(app().IBDatabase1, account), true);
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy);
        return;
    }
    // The list is looked up afresh and reread only when visible, to show the state after the
    // reallocation.
    if (auto *list = windows::instanceAs<refbooks::BookList>(kTransferList); list && list->isVisible())
        list->reopen();
}

QList<int> reallocateHouse(int house)
{
    QList<int> booked;
    if (app().ArchiveMode)
        return booked; // books nothing and says nothing
    fb::Database &main = app().IBDatabase1;
    // Held until the function returns, by an exception too. It stands before the query so that the
    // accounts are read and reallocated under one lock.
    const MoneyRun run(main, kReallocateByHouseCommand);
    QList<int> accounts;
    {
        // The keys are gathered and this transaction is closed before the first account is
        // reallocated, so no open cursor spans the run.
        fb::Transaction tr(&main);
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral(" select LS_NPP from T_LS where LS_ZAS = 0 and LS_ADRES_ID = ? order by LS_NPP "));
        q.setParam(0, house);
        q.open();
        for (const auto &r : q.rows())
            accounts << int(r.at(0).toInt());
        tr.commit();
    }
    for (int a : accounts) {
        // Each account gets its own document. Of accounts 3, 7 and 9 where only 7 has something to
        // move, the result is just 7.
        const int document = firstTransferDocument(main, a);
        if (reallocateAccount(a, document, false))
            booked << a;
    }
    return booked;
}

void reallocateBalanceByHouse()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt keeps override cursors on a stack, so the one set above needs exactly one restore. The
    // destructor gives it on every way out: no house chosen, a busy lock, another exception or the
    // normal end.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const auto house = lookup::choose(QStringLiteral("A_T_ADRES"), -1);
    if (!house)
        return;
    // Declared outside the try because the refresh of the open editor needs it afterwards.
    QList<int> booked;
    try {
        booked = reallocateHouse(house->npp);
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy);
        return;
    }
    // The open account editor shows its account's new recalculations.
    if (EditDialogBase *editor = openAccountEditor(); editor && booked.contains(editor->EditNpp))
        if (auto *b = editor->findChild<QPushButton *>(QStringLiteral("sBitBtn18")))
            b->click();
}

} // namespace billing

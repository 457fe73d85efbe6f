/*
 * Lets the user list payment registers, edit one on a card and enter its payments, comparing the
 * control figures typed from the paper with the totals entered so far. One description supplies
 * the table, columns and fields to both windows, and its two factories create them. Saving the
 * card writes the row, recounts its totals and, for an existing register, carries the date over to
 * the charges database, all in one transaction; the list that opened the card is then reopened on
 * that key. Payments hang on a register's key, so the payments tab is filled only once the card is
 * in its edit state.
 */
#include "payments/registers.h"

#include "payments/committedsave.h"
#include "payments/moneyedit.h"
#include "payments/paymentstore.h"
#include "payments/sumfooter.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/windowregistry.h"
#include "platform/overridecursor.h"
#include "refbooks/usagecheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace payments {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

// A percentage is typed with two decimals; a stored one keeps all of its own
// (the number field shows and writes back what the row holds).
EditField percentField(const char *column, const char *label)
{
    EditField f = editField(column, label, FieldKind::Decimal);
    f.decimals = 2;
    return f;
}

// The same eight columns, in the same order, as the list's description below. The flag is false
// for the number and the date, which have no meaningful sum, and true for the money and receipt
// counts.
const QList<QPair<QString, bool>> kRegisterColumns{
    {QStringLiteral("PAY_REESTR_NOMPP"), false},   {QStringLiteral("PAY_REESTR_DATE"), false},
    {QStringLiteral("PAY_REESTR_SUMMA"), true},    {QStringLiteral("PAY_REESTR_LS"), true},
    {QStringLiteral("PAY_REESTR_SUMMAALL"), true}, {QStringLiteral("PAY_REESTR_LSALL"), true},
    {QStringLiteral("PAY_REESTR_SUMMAALLBANK"), true}, {QStringLiteral("PAY_REESTR_PENA"), true}};

} // namespace

BookDescription registersBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_PAY_REESTR");
    d.caption = QStringLiteral("Реестры оплат");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    // No usage check is asked for here, because RegisterList::deleteRow sends the deletion through
    // PaymentWriter::deleteRegister.
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.listQuery = QStringLiteral(" select * from T_PAY_REESTR ");
    d.columns = {{QStringLiteral("PAY_REESTR_NOMPP"), QStringLiteral("Номер"), 90},
                 {QStringLiteral("PAY_REESTR_DATE"), QStringLiteral("Дата"), 80},
                 {QStringLiteral("PAY_REESTR_SUMMA"), QStringLiteral("Контрольные значения|сумма"), 100},
                 {QStringLiteral("PAY_REESTR_LS"), QStringLiteral("Контрольные значения|квитанции"), 80},
                 {QStringLiteral("PAY_REESTR_SUMMAALL"), QStringLiteral("Внесенные значения|сумма"), 100},
                 {QStringLiteral("PAY_REESTR_LSALL"), QStringLiteral("Внесенные значения|квитанции"), 80},
                 {QStringLiteral("PAY_REESTR_SUMMAALLBANK"), QStringLiteral("Внесенные значения|% банка"), 90},
                 {QStringLiteral("PAY_REESTR_PENA"), QStringLiteral("Внесенные значения|пеня"), 90}};
    // The cash-desk flag and the entered totals are absent from these fields, so the base card
    // does not know them: RegisterCard builds their widgets and fills them itself.
    d.fields = {editField("PAY_REESTR_NOMPP", "Номер платежки или приходника", FieldKind::Text),
                editField("PAY_REESTR_DATE", "Дата платежки или приходника", FieldKind::Date),
                editField("PAY_REESTR_SUMMA", "Контрольная сумма", FieldKind::Decimal),
                editField("PAY_REESTR_LS", "Контрольное кол-во квитанций", FieldKind::Integer),
                percentField("PAY_REESTR_BANKPR", "Оплачено банку % от общей суммы оплаты"),
                editField("PAY_REESTR_BANK_ID", "Организация (банк), через которую оплачено", FieldKind::Lookup),
                percentField("PAY_REESTR_BANKPRNACH", "Начислено банку % от общей оплаты")};
    // These settings go by position: 3 is PAY_REESTR_LS, a receipt count that cannot be negative,
    // and 5 is PAY_REESTR_BANK_ID, looked up in S_BANK. A field inserted earlier in the list
    // shifts both numbers.
    d.fields[3].minimum = 0;
    d.fields[5].lookupTable = QStringLiteral("S_BANK");
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new RegisterList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new RegisterCard(desc, parent);
    };
    return d;
}

// ------------------------------------------------------------------- list

RegisterList::RegisterList(const BookDescription &description, QWidget *parent) : BookList(description, parent)
{
    // Registers of the same date are ordered by their key, so their order stays the same from one
    // opening to the next.
    orderClause = QStringLiteral(" order by PAY_REESTR_DATE, PAY_REESTR_NPP ");
    footer = new SumFooter(grid, qobject_cast<fb::QueryModel *>(grid->model()), kRegisterColumns, this);
    // Relies on the base list having a vertical box as its layout with the grid directly in it.
    // The footer then lands just under the grid; for a grid not in the layout indexOf gives -1 and
    // the footer would go to the top.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->indexOf(grid) + 1, footer);
    resize(800, 520);
}

void RegisterList::showEvent(QShowEvent *e)
{
    // Accounts a killed save or delete left without their rebuild.
    if (!e->spontaneous()) {
        // Done only when the program itself shows the window; a spontaneous event, such as
        // restoring a minimised window, does not repeat it.
        PaymentWriter writer;
        writer.finishWaitingRebuilds();
    }
    BookList::showEvent(e);
    if (e->spontaneous())
        return;
    // The paper's figures beside the entered ones: the list opens as wide as
    // its columns with their titles whole, as far as the screen allows. The
    // last column counts at its own width: stretched, it already fills the
    // grid, and the room kept for the scroll bar would widen the list again
    // at every opening.
    QHeaderView *header = grid->horizontalHeader();
    const bool stretched = header->stretchLastSection();
    header->setStretchLastSection(false);
    // The width the grid needs: all sections, the frame on both sides and a vertical scroll bar.
    // Sections of 700 with a frame of 1 and a bar of 17 need 719.
    const int columns = header->length() + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    header->setStretchLastSection(stretched);
    if (columns > grid->width()) {
        // Adds only what the grid lacks, so the margins around it are kept: a window of 800 with a
        // grid of 780 that needs 860 becomes 880. A grid that is already wide enough is never
        // narrowed.
        resize(width() + columns - grid->width(), height());
        forms::fitToScreen(this);
    }
}

void RegisterList::deleteRow()
{
    // A delayed rebuild is told once the list is back, not under the wait cursor.
    QString delayed;
    // The lambda gets the key of the row being deleted and only stores the notice's text. If the
    // deletion reports no delay, the text stays empty and nothing is shown afterwards.
    deleteCurrentThrough([&](int key) {
        PaymentWriter writer;
        writer.deleteRegister(key, [&](const QString &text) { delayed = text; });
    });
    if (!delayed.isEmpty())
        windowNotice(this)(delayed);
}

// ------------------------------------------------------------------- card

RegisterCard::RegisterCard(const BookDescription &description, QWidget *parent) : BookEditor(description, parent)
{
    // Finds a field's form row at the moment of the call, so rows inserted earlier are counted. If
    // the date is in row 1 and the receipt count in row 3, the cash-desk box takes row 2, the
    // count moves to 4 and the totals follow in 5 to 8.
    auto rowOf = [this](const char *column) {
        int row = -1;
        QFormLayout::ItemRole role;
        fieldsLayout->getWidgetPosition(input(QLatin1String(column)), &row, &role);
        return row;
    };
    // Named after its column but handled by hand: showRow ticks it from the loaded row and
    // columnValue turns it into 1 or 0 for the save.
    noBankBox = new QCheckBox(QStringLiteral("Оплата через кассу ТСЖ (УК)"), mainPage);
    noBankBox->setObjectName(QStringLiteral("PAY_REESTR_NOBANK"));
    fieldsLayout->insertRow(rowOf("PAY_REESTR_DATE") + 1, QString(), noBankBox);

    totalSumEdit = makeMoneyEdit(mainPage, QStringLiteral("PAY_REESTR_SUMMAALL"), true);
    totalBankEdit = makeMoneyEdit(mainPage, QStringLiteral("PAY_REESTR_SUMMAALLBANK"), true);
    totalCountEdit = new QSpinBox(mainPage);
    totalCountEdit->setObjectName(QStringLiteral("PAY_REESTR_LSALL"));
    // A spin box stops at 99 by default, so without this range a register of 250 receipts would
    // show 99.
    totalCountEdit->setRange(0, INT_MAX);
    totalCountEdit->setReadOnly(true);
    totalCountEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    totalCountEdit->setFocusPolicy(Qt::NoFocus);
    totalPenaltyEdit = makeMoneyEdit(mainPage, QStringLiteral("PAY_REESTR_PENA"), true);
    int at = rowOf("PAY_REESTR_LS") + 1;
    fieldsLayout->insertRow(at++, QStringLiteral("Внесенная сумма"), totalSumEdit);
    fieldsLayout->insertRow(at++, QStringLiteral("Внесенная сумма % банка"), totalBankEdit);
    fieldsLayout->insertRow(at++, QStringLiteral("Внесенное кол-во квитанций"), totalCountEdit);
    fieldsLayout->insertRow(at++, QStringLiteral("Внесенная сумма пени"), totalPenaltyEdit);
    // The four totals are results, not input: writeRow passes none of them to the procedure, so
    // they are kept out of the snapshot as well.
    for (QWidget *w : {static_cast<QWidget *>(totalSumEdit), static_cast<QWidget *>(totalBankEdit),
                       static_cast<QWidget *>(totalCountEdit), static_cast<QWidget *>(totalPenaltyEdit)})
        w->setProperty("noSnapshot", true);
    for (const char *money : {"PAY_REESTR_SUMMA", "PAY_REESTR_BANKPR", "PAY_REESTR_BANKPRNACH"})
        if (auto *e = qobject_cast<QLineEdit *>(input(QLatin1String(money)))) {
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            e->setMaximumWidth(140);
        }

    scanBox = new QCheckBox(QStringLiteral("Ввод оплат с помощью сканера"), mainPage);
    scanBox->setObjectName(QStringLiteral("sCheckBoxScan"));
    closingBalanceBox = new QCheckBox(QStringLiteral("Ввод оплат по исходящему сальдо"), mainPage);
    closingBalanceBox->setObjectName(QStringLiteral("sCheckBoxVhSaldo"));
    // Settings of the session, not values of the register.
    scanBox->setProperty("noSnapshot", true);
    closingBalanceBox->setProperty("noSnapshot", true);
    fieldsLayout->addRow(QString(), scanBox);
    fieldsLayout->addRow(QString(), closingBalanceBox);

    paymentsButton = new QPushButton(QStringLiteral("Перейти к вводу платежек"), this);
    paymentsButton->setObjectName(QStringLiteral("sButtonGoPay"));
    // Keeps Enter pressed in a field of a dialog from triggering this button instead of the
    // default one.
    paymentsButton->setAutoDefault(false);
    if (auto *buttons = qobject_cast<QHBoxLayout *>(saveButton->parentWidget()->layout()))
        buttons->insertWidget(0, paymentsButton);
    connect(paymentsButton, &QPushButton::clicked, this, &RegisterCard::goToPayments);

    pages->setTabText(1, QStringLiteral("Оплаты по л/с"));
    paymentsPanel = extraPage;
    auto *panelBox = new QVBoxLayout(paymentsPanel);
    panelBox->setContentsMargins(0, 0, 0, 0);
    // Filling the tab hangs on the page change, so a click on the tab and goToPayments both lead
    // to the same docking. A new register has no stored key yet, so nothing is docked for it.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && forms::captionIsEdit(windowTitle()))
            dockPayments();
    });

    // Removes every receiver of the button's click, the base editor's included, so that closing
    // goes through the recount first. It has to come before the connect below, or it would drop
    // that connection too.
    QObject::disconnect(closeButton, SIGNAL(clicked(bool)), nullptr, nullptr);
    connect(closeButton, &QPushButton::clicked, this, &RegisterCard::closeRecounting);
    resize(560, 560);
}

// The totals are not described fields, so they are set to zero here; otherwise a new register
// would show those of the one viewed before.
void RegisterCard::afterClear()
{
    BookEditor::afterClear();
    setMoney(totalSumEdit, Decimal::kopecks(0));
    setMoney(totalBankEdit, Decimal::kopecks(0));
    setMoney(totalPenaltyEdit, Decimal::kopecks(0));
    totalCountEdit->setValue(0);
}

void RegisterCard::showRow()
{
    BookEditor::showRow();
    // With no row loaded, the boxes and totals stay as they are.
    if (m_row.isEmpty())
        return;
    noBankBox->setChecked(m_row.value(QStringLiteral("PAY_REESTR_NOBANK")).toInt() == 1);
    setMoney(totalSumEdit, m_row.value(QStringLiteral("PAY_REESTR_SUMMAALL")).toDecimal(2));
    setMoney(totalBankEdit, m_row.value(QStringLiteral("PAY_REESTR_SUMMAALLBANK")).toDecimal(2));
    setMoney(totalPenaltyEdit, m_row.value(QStringLiteral("PAY_REESTR_PENA")).toDecimal(2));
    totalCountEdit->setValue(int(m_row.value(QStringLiteral("PAY_REESTR_LSALL")).toInt()));
    // The base has already shown this sum; it is set again through setMoney so that it looks like
    // the entered total it is compared with.
    if (auto *e = qobject_cast<QLineEdit *>(input(QStringLiteral("PAY_REESTR_SUMMA"))))
        setMoney(e, m_row.value(QStringLiteral("PAY_REESTR_SUMMA")).toDecimal(2));
    // Scanning has to be ticked again for each register shown, while the closing balance box keeps
    // its state.
    scanBox->setChecked(false);
}

fb::Value RegisterCard::columnValue(const QString &column) const
{
    if (column == QLatin1String("PAY_REESTR_NOBANK"))
        return noBankBox->isChecked() ? 1 : 0;
    return BookEditor::columnValue(column);
}

// The checks stop at the first refusal, so a later one is not reached: the archive guard, then the
// date, which the base is not relied on to require, then the common input check.
bool RegisterCard::saveAllowed()
{
    if (!refbooks::archiveGuard(this))
        return false;
    auto *date = qobject_cast<BlankDateEdit *>(input(QStringLiteral("PAY_REESTR_DATE")));
    if (date && !date->date().isValid()) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Должна быть заполнена дата платежного поручения."),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        date->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return inputValid();
}

void RegisterCard::writeRow(bool insert)
{
    fb::Database &main = app().IBDatabase1;
    fb::Database &charges = app().IBDatabaseNach;
    // Inserting needs the main database alone, since no payment can yet refer to a key that is
    // only being created. An update adds the charges database before the transaction runs.
    fb::Transaction tr(&main);
    // A changed date reaches the register's amounts-due payments in the same
    // commit as the register itself.
    if (!insert)
        tr.addDatabase(&charges);
    int key = keyEdit->value();
    try {
        fb::inTransaction(tr, [&] {
            // The bank the register names is held until the commit.
            key = int(usage::writeHoldingReferences(main, tr, QStringLiteral("T_PAY_REESTR"), insert ? -1 : key, [&] {
                // Insert and update take the same eight values; only the update also names its
                // key. The insert returns the new key in NPP_OUT, and the steps after it work with
                // that key.
                fb::StoredProc sp(&main, &tr);
                sp.setProcName(insert ? QStringLiteral("T_PAY_REESTR_I") : QStringLiteral("T_PAY_REESTR_U"));
                if (!insert)
                    sp.setParam(QStringLiteral("PAY_REESTR_NPP"), key);
                for (const char *c : {"PAY_REESTR_DATE", "PAY_REESTR_SUMMA", "PAY_REESTR_LS", "PAY_REESTR_BANKPR",
                                      "PAY_REESTR_NOMPP", "PAY_REESTR_BANK_ID", "PAY_REESTR_BANKPRNACH",
                                      "PAY_REESTR_NOBANK"})
                    sp.setParam(QLatin1String(c), columnValue(QLatin1String(c)));
                sp.execProc();
                return insert ? sp.output(QStringLiteral("NPP_OUT")).toInt() : qint64(key);
            }));
            // Runs in the same transaction after the row is written, so for a new register the row
            // exists by then, and the totals are committed or dropped together with it.
            RegisterTotals(main, tr, key);
            if (!insert) {
                fb::StoredProc date(&charges, &tr);
                date.setProcName(QStringLiteral("T_KOPLATEOPLAT_U_REESTDATE"));
                date.setParam(QStringLiteral("KOPLATEOPLAT_PAY_REESTR_NPP"), key);
                date.setParam(QStringLiteral("KOPLATEOPLAT_PAY_REESTR_DATE"), columnValue(QStringLiteral("PAY_REESTR_DATE")));
                date.execProc();
            }
        });
    } catch (const usage::HoldRefused &e) {
        // The bank was deleted by another user: nothing written.
        msg::warning(e.message());
        // Leaving here keeps the old key in the card and does not reopen the list. Other
        // exceptions are not caught and go on to the caller, also before the key field changes.
        refuseWrite();
        return;
    }
    // Set only after the transaction has succeeded; docking the payments and the recount on
    // closing both take the register from this field.
    keyEdit->setValue(key);
    if (Caller && Caller->isVisible())
        Caller->reopenOn(key);
}

// An existing register just switches the page, which docks the payments. For a new one either
// answer returns to the main page, and only Yes saves; this method does not go on to the payments
// by itself after that.
void RegisterCard::goToPayments()
{
    if (forms::captionIsEdit(windowTitle())) {
        pages->setCurrentIndex(1);
        return;
    }
    const msg::Button b = msg::show(QStringLiteral("Орвета:Кверант"),
                                    QStringLiteral("Для того, чтобы перейти к вводу платежек, необходимо записать "
                                                   "основную информацию. Сохранить основную информацию?"),
                                    msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this);
    pages->setCurrentIndex(0);
    if (b == msg::Button::Yes)
        save();
}

void RegisterCard::dockPayments()
{
    if (!windows::isRegistered(QStringLiteral("A_T_OPLATLS")))
        return;
    QWidget *w = windows::instance(QStringLiteral("A_T_OPLATLS"));
    auto *list = qobject_cast<refbooks::BookList *>(w);
    if (!list)
        return;
    // The payments list is tied to the register by the key passed here. The scan field is emptied
    // at each docking, so a code left from earlier is not joined to the next, and it takes the
    // focus only when scanning is ticked.
    list->dock(paymentsPanel, keyEdit->value());
    if (auto *scan = list->findChild<QLineEdit *>(QStringLiteral("EditScan"))) {
        scan->clear();
        if (scanBox->isChecked())
            scan->setFocus(Qt::OtherFocusReason);
    }
}

void RegisterCard::closeRecounting()
{
    // Payments may have been added or removed on the second page since the last save, so the
    // totals are recounted before the list shows the row again. An unsaved register has no row to
    // recount and simply closes.
    if (forms::captionIsEdit(windowTitle())) {
        RegisterTotals(app().IBDatabase1, keyEdit->value());
        if (Caller && Caller->isVisible())
            Caller->reopenOn(keyEdit->value());
    }
    close();
}

// Reads a box of the register card by object name, such as sCheckBoxScan, without needing the
// card's class. An unregistered window, a missing card or an unknown name all count as not ticked.
bool registerCardBoxChecked(const char *objectName)
{
    if (!windows::isRegistered(QStringLiteral("A_T_PAY_REESTR_E")))
        return false;
    QWidget *card = windows::instance(QStringLiteral("A_T_PAY_REESTR_E"));
    auto *box = card ? card->findChild<QCheckBox *>(QLatin1String(objectName)) : nullptr;
    return box && box->isChecked();
}

// Returning true swallows the key, so the base editor's own handling of Delete never sees it for
// this field; other keys and fields go on to the base.
bool RegisterCard::eventFilter(QObject *o, QEvent *e)
{
    // The bank once chosen is replaced by another, never cleared.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete
        && o->objectName() == QLatin1String("BANK_NAME"))
        return true;
    return BookEditor::eventFilter(o, e);
}

} // namespace payments

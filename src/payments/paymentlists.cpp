/*
 * Lists payments, narrows them to one account, and opens the payment card for new, edited, copied
 * or scanned ones. PaymentList holds the shared controls and commands, while a derived list
 * supplies applyAccountFilter() and scanRegister(). A typed, chosen or cleared account goes into
 * filterAccountKey, and applyAccountFilter() turns that key into a query condition. A scanned code
 * is parsed, its account is looked up in the main database and its year in the charges database,
 * and the result is handed to the card. The card is looked up by its registry name and may still
 * be open from an earlier scan, so prepareCard() must run before it is shown.
 */
#include "payments/paymentlists.h"

#include "housing/meterreadings.h"
#include "payments/epdcode.h"
#include "payments/committedsave.h"
#include "payments/paymentcard.h"
#include "payments/paymentstore.h"
#include "payments/registers.h"
#include "payments/scanbox.h"
#include "payments/sumfooter.h"
#include "platform/messages.h"
#include "platform/windowstack.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"
#include "platform/overridecursor.h"
#include "payments/redlabel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QPushButton>

namespace payments {

using refbooks::BookDescription;

namespace {

// A number part of the address as every house text writes it ("7А").
QString numberText(const char *digits, const char *letters)
{
    // The result is SQL text to be placed in a select, so the arguments are column names written
    // in the code, not values from the user.
    return numberWithLettersSql(QLatin1String(digits), QLatin1String(letters));
}

} // namespace

int periodYearOfCode(fb::Database &charges, int month, int yearDigits)
{
    fb::Query q(&charges);
    q.setSql(QStringLiteral(" select PERIODS_YEAR from T_PERIODS where PERIODS_MONTH = ? "
                            " order by PERIODS_YEAR, PERIODS_MONTH "));
    q.setParam(0, month);
    q.open();
    int year = 0;
    // Rows come oldest first, and year doubles as the stop flag: for 2022, 2023, 2024 and the
    // digits 23 the loop ends after the second row with 2023. With no match it stays 0, which
    // takeCode() passes on as the year.
    for (int r = 0; r < q.rowCount() && year == 0; ++r) {
        const int y = int(q.value(r, 0).toInt());
        if (yearMatchesCode(y, yearDigits))
            year = y;
    }
    q.transaction()->commit();
    return year;
}

// ------------------------------------------------------------------ base

PaymentList::PaymentList(const BookDescription &description, const QString &cardName, QWidget *parent)
    : BookList(description, parent), m_cardName(cardName)
{
    // Relies on BookList having set a QVBoxLayout; the cast does not check it.
    auto *box = static_cast<QVBoxLayout *>(layout());

    auto *filter = new QWidget(this);
    filter->setObjectName(QStringLiteral("PanelFilter"));
    auto *h = new QHBoxLayout(filter);
    h->setContentsMargins(4, 2, 4, 2);
    h->addWidget(new QLabel(QStringLiteral("Л/с"), filter));
    accountEdit = new QLineEdit(filter);
    accountEdit->setObjectName(QStringLiteral("NOMLS_NAME"));
    accountEdit->setMaxLength(50);
    accountEdit->setMaximumWidth(140);
    accountButton = accountEdit->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    accountButton->setObjectName(QStringLiteral("lookupButton"));
    filterAccountKey = new QSpinBox(filter);
    filterAccountKey->setObjectName(QStringLiteral("OTBOR_NOMLS_ID"));
    filterAccountKey->setRange(0, INT_MAX);
    filterAccountKey->hide();
    messageLabel = redBold(filter, QStringLiteral("LabelAdr"));
    h->addWidget(accountEdit);
    h->addWidget(messageLabel, 1);
    box->insertWidget(box->indexOf(grid), filter);

    QList<QPair<QString, bool>> sums;
    // Inside the constructor the plain name description means the parameter, so the base's method
    // needs this->.
    for (const refbooks::GridColumn &c : this->description().columns)
        sums.append({c.field, c.field == QLatin1String("OPLATLS_SUMM")
                                  || c.field == QLatin1String("OPLATLS_BANKPROCENT_OPLAT")});
    footer = new SumFooter(grid, qobject_cast<fb::QueryModel *>(grid->model()), sums, this);
    // The grid's place is asked for again because the filter panel inserted above has pushed it
    // down by one.
    box->insertWidget(box->indexOf(grid) + 1, footer);

    scanEdit = new ScanBox(this);
    // Under the grid, beside the buttons.
    if (auto *buttons = qobject_cast<QHBoxLayout *>(printButton->parentWidget()->layout()))
        buttons->insertWidget(0, scanEdit, 1);

    // textEdited reports typing only. The setText() in chooseAccount() and the clear() calls
    // therefore do not start another lookup through accountTyped().
    connect(accountEdit, &QLineEdit::textEdited, this, &PaymentList::accountTyped);
    connect(accountButton, &QAction::triggered, this, &PaymentList::chooseAccount);
    connect(scanEdit, &ScanBox::entered, this, &PaymentList::takeCode);
    // Lets eventFilter() see the keys of this box before the box itself does.
    accountEdit->installEventFilter(this);
    resize(760, 520);
}

PaymentCard *PaymentList::card() const
{
    // Null when no card is registered under the name; each command tests for it and then does
    // nothing.
    return windows::isRegistered(m_cardName) ? windows::instanceAs<PaymentCard>(m_cardName) : nullptr;
}

void PaymentList::showEvent(QShowEvent *e)
{
    // Every showing starts with the list's own rows, no account chosen.
    if (!e->spontaneous()) {
        accountEdit->clear();
        filterAccountKey->setValue(0);
        messageLabel->clear();
        filterConditions.clear();
        filterParams.clear();
    }
    // Called after the old filter is gone, so the base handles the showing without the conditions
    // of the last one.
    BookList::showEvent(e);
}

bool PaymentList::eventFilter(QObject *o, QEvent *e)
{
    // Delete drops the whole account filter instead of one character. Enter and Escape are
    // swallowed so that they do not travel on to the window while a number is typed; the lookup
    // runs at each change and needs no Enter.
    if (o == accountEdit && e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(e)->key()) {
        case Qt::Key_Delete:
            clearAccountFilter();
            return true;
        case Qt::Key_F4:
            chooseAccount();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;
        default:
            break;
        }
    }
    return BookList::eventFilter(o, e);
}

QList<QPair<QString, Decimal>> PaymentList::registerTotals() const
{
    QList<QPair<QString, Decimal>> out;
    for (const QString &field : {QStringLiteral("OPLATLS_SUMM"), QStringLiteral("OPLATLS_BANKPROCENT_OPLAT")}) {
        // Nulls are skipped: 100.50, null and 20.00 give 120.50. An empty list still returns both
        // fields, each with a zero sum.
        Decimal sum = Decimal::kopecks(0);
        for (int r = 0; r < rowCount(); ++r) {
            const fb::Value v = value(r, field);
            if (!v.isNull())
                sum += v.toDecimal(2);
        }
        out.append({field, sum});
    }
    return out;
}

void PaymentList::accountTyped(const QString &text)
{
    // Unfinished numbers are looked up too: on the way to "125", "12" narrows the list at once if
    // it is itself an account.
    const int account = housing::accountByNumber(app().IBDatabase1, text);
    if (account > 0) {
        messageLabel->clear();
        filterAccountKey->setValue(account);
        applyAccountFilter();
        return;
    }
    // Not found: the list stays as it was.
    messageLabel->setText(text.isEmpty() ? QString() : housing::kNoAccountLabel + text);
    // Only the key is reset. Without a call of applyAccountFilter() the conditions of the last
    // account found stay in force, matching the rows still shown.
    filterAccountKey->setValue(0);
}

void PaymentList::chooseAccount()
{
    // The chooser is given the present key. When it is cancelled, the box, the key and the rows
    // all stay as they are.
    const auto c = lookup::choose(QStringLiteral("A_T_LS"), filterAccountKey->value());
    if (!c)
        return;
    filterAccountKey->setValue(c->npp);
    accountEdit->setText(c->name);
    messageLabel->clear();
    applyAccountFilter();
}

void PaymentList::clearAccountFilter()
{
    accountEdit->clear();
    messageLabel->clear();
    // The key must be 0 before applyAccountFilter() runs, since that method reads it to decide
    // whether a condition is needed.
    filterAccountKey->setValue(0);
    applyAccountFilter();
}

void PaymentList::prepareCard(PaymentCard *c, int npp, bool editMode)
{
    // A scanned payment waiting for its second scan is given up.
    if (c->isVisible()) {
        // Set before close(), or the card would ask about the payment that is being given up. The
        // new key and mode are written only after the old use of the card has ended.
        c->CloseWithoutAsking = true;
        c->close();
    }
    // Key and mode together choose the card's work: a row key with true edits that row, a row key
    // with false copies it, and -1 with true starts a new payment.
    c->EditNpp = npp;
    c->EditMode = editMode;
    c->CallerCaption = windowTitle();
}

void PaymentList::showCardModal(PaymentCard *c)
{
    windows::showModal(c);
}

void PaymentList::editRow()
{
    PaymentCard *c = card();
    if (!c || rowCount() == 0)
        return;
    prepareCard(c, currentKey(), true);
    showCardModal(c);
}

void PaymentList::copyRow()
{
    PaymentCard *c = card();
    // The guard is asked before the row count, so in an archive a copy is refused even when the
    // list is empty.
    if (!c || !refbooks::archiveGuard(this) || rowCount() == 0)
        return;
    prepareCard(c, currentKey(), false);
    showCardModal(c);
}

void PaymentList::deleteRow()
{
    // A delayed rebuild is told once the list is back, not under the wait cursor.
    QString delayed;
    // The writer leaves its notice in delayed, which is captured by reference, so the callback has
    // to run before this method returns.
    deleteCurrentThrough([&](int key) {
        PaymentWriter writer;
        writer.midway = writerMidway;
        writer.deletePayment(key, [&](const QString &text) { delayed = text; });
    });
    if (!delayed.isEmpty())
        windowNotice(this)(delayed);
}

void PaymentList::takeCode(const QString &text)
{
    if (text.isEmpty() || !registerCardBoxChecked("sCheckBoxScan"))
        return;
    // The code is checked step by step, and no card is touched until both the code and its account
    // are known to be good.
    const std::optional<EpdCode> code = parseEpdCode(text);
    if (!code) {
        messageLabel->setText(kUnreadableCode + text);
        scanEdit->clear();
        return;
    }
    int account = 0;
    QString number;
    // Keys beyond the column's range name no account.
    if (code->account > 0 && code->account <= INT_MAX) {
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral(" select LS_NPP, LS_NOMLS from T_LS where LS_NPP = ? "));
        // The range test above makes this cast exact: a key of 3000000000 is over 2147483647 and
        // does not get here.
        q.setParam(0, int(code->account));
        q.open();
        if (!q.isEmpty()) {
            account = int(q.field(0).toInt());
            number = q.field(1).toString();
        }
        q.transaction()->commit();
    }
    if (account <= 0) {
        // Shows the account as read from the code, at its full width, even when it was too large
        // to be looked up.
        messageLabel->setText(kUnknownAccount + QString::number(code->account));
        scanEdit->clear();
        return;
    }
    PaymentCard *c = card();
    if (!c)
        return;
    // Asked before prepareCard(), so a list that returns no register leaves a payment still
    // waiting in the card untouched.
    const std::optional<int> reg = scanRegister();
    scanEdit->clear();
    if (!reg)
        return;
    messageLabel->clear();
    // Closes the card if an earlier scan left it open, then sets it up for a new payment. The
    // register key follows at once, before the card is shown.
    prepareCard(c, -1, true);
    c->RegisterKey = *reg;
    // Shown modeless: the cashier confirms with the second scan into the
    // card, and a new scan into the list gives the waiting payment up. The
    // register card that docks the list is modal: the card opens in front
    // of it as its child, or the scanner's keys could not reach it.
    windowstack::showInFront(c);
    ScannedPayment s;
    // The raw text goes along with the parsed parts, because scanning the same code again in the
    // card is what saves the payment.
    s.code = text;
    s.account = account;
    s.accountNumber = number;
    s.month = code->month;
    // The code holds only two digits of the year, so the full year is taken from the periods of
    // the charges database.
    s.year = periodYearOfCode(app().IBDatabaseNach, code->month, code->yearDigits);
    s.slice = code->slice;
    s.amount = code->amount;
    c->beginScannedPayment(s);
}

// -------------------------------------------------------- register's list

BookDescription registerPaymentsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_OPLATLS");
    d.caption = QStringLiteral("Оплата по л/с");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("OPLATLS_PAY_REESTR_ID");
    // The four number expressions go in through a single arg() call, which fills %1 to %4 in one
    // pass. Their aliases KW, DOM, KORPUS and STROEN are the field names the grid columns use.
    d.listQuery = QStringLiteral(" select T_OPLATLS.*, T_LS.LS_NOMLS as NOMLS_NAME, %1 as KW, %2 as DOM, "
                                 " T_ADRES.ADRES_KVARTAL_CIFRA, T_ADRES.ADRES_KVARTAL_BUKVA, %3 as KORPUS, "
                                 " %4 as STROEN, STREET_NAME from T_OPLATLS "
                                 " left join T_LS on (OPLATLS_NOMLS_ID=T_LS.LS_NPP) "
                                 " left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "
                                 " left join S_STREET on (ADRES_STREET_ID=STREET_NPP) ")
                      .arg(numberText("T_LS.LS_KW_CIFRA", "T_LS.LS_KW_BUKVA"),
                           numberText("T_ADRES.ADRES_DOM_CIFRA", "T_ADRES.ADRES_DOM_BUKVA"),
                           numberText("T_ADRES.ADRES_KORPUS_CIFRA", "T_ADRES.ADRES_KORPUS_BUKVA"),
                           numberText("T_ADRES.ADRES_STROEN_CIFRA", "T_ADRES.ADRES_STROEN_BUKVA"));
    d.columns = {{QStringLiteral("STREET_NAME"), QStringLiteral("Адрес|Улица"), 160},
                 {QStringLiteral("DOM"), QStringLiteral("Адрес|Д."), 45},
                 {QStringLiteral("KORPUS"), QStringLiteral("Адрес|Кор."), 40},
                 {QStringLiteral("STROEN"), QStringLiteral("Адрес|Стр."), 40},
                 {QStringLiteral("KW"), QStringLiteral("Адрес|Кв."), 45},
                 {QStringLiteral("NOMLS_NAME"), QStringLiteral("Адрес|Л.с"), 80},
                 {QStringLiteral("OPLATLS_SUMM"), QStringLiteral("Оплата|Сумма"), 90},
                 {QStringLiteral("OPLATLS_BANKPROCENT_OPLAT"), QStringLiteral("Оплата|% банка"), 80},
                 {QStringLiteral("OPLATLS_NAMEPERIOD"), QStringLiteral("Оплата|период"), 110}};
    // No editor factory is set: a payment is edited in the card A_T_OPLATLS_E, named in the
    // RegisterPaymentList constructor.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new RegisterPaymentList(desc, parent);
    };
    return d;
}

RegisterPaymentList::RegisterPaymentList(const BookDescription &description, QWidget *parent)
    : PaymentList(description, QStringLiteral("A_T_OPLATLS_E"), parent)
{
    setObjectName(QStringLiteral("A_T_OPLATLS"));
    // Sorts by the separate digit and letter columns, not by the joined texts the grid shows.
    // OPLATLS_NPP comes last to fix the order of several payments at one address.
    orderClause = QStringLiteral(" order by STREET_NAME, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KORPUS_CIFRA, "
                                 " ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, LS_KW_CIFRA, "
                                 " LS_KW_BUKVA, OPLATLS_NPP ");
    scanPrompt = redBold(this, QStringLiteral("LabelScan"));
    scanPrompt->setText(QStringLiteral("Cканируйте штрих-код!!!!")); // the first letter is a Latin C
    // Blinking moves nothing around it.
    QSizePolicy keep = scanPrompt->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    scanPrompt->setSizePolicy(keep);
    scanPrompt->hide();
    // The base constructor has already put the scan box at place 0, so the prompt ends up to its
    // left.
    if (auto *buttons = qobject_cast<QHBoxLayout *>(printButton->parentWidget()->layout()))
        buttons->insertWidget(0, scanPrompt);
    promptTimer = new QTimer(this);
    promptTimer->setObjectName(QStringLiteral("Timer1"));
    promptTimer->setInterval(700);
    // Each tick flips the label, so a full blink takes two ticks, 1400 ms.
    connect(promptTimer, &QTimer::timeout, this, [this] { scanPrompt->setVisible(!scanPrompt->isVisible()); });
}

void RegisterPaymentList::dock(QWidget *panel, int parentKey)
{
    PaymentList::dock(panel, parentKey);
    // The scanner box is read once per docking; a later change shows in the prompt only when the
    // list is docked again.
    if (registerCardBoxChecked("sCheckBoxScan")) {
        scanPrompt->show();
        promptTimer->start();
    } else {
        promptTimer->stop();
        scanPrompt->hide();
    }
}

void RegisterPaymentList::hideEvent(QHideEvent *e)
{
    // Closed (not the window minimised): the prompt stops until the next docking.
    if (!e->spontaneous()) {
        // The timer is stopped before the label is hidden; if it ran on, its next tick would show
        // the label again.
        promptTimer->stop();
        scanPrompt->hide();
    }
    PaymentList::hideEvent(e);
}

void RegisterPaymentList::newRow()
{
    PaymentCard *c = card();
    if (!c || !refbooks::archiveGuard(this))
        return;
    prepareCard(c, -1, true);
    // Set after prepareCard(), which does not touch it, and before the modal showing. Without a
    // parent filter the key is -1, meaning no register.
    c->RegisterKey = parentFilter ? parentFilter->value() : -1;
    showCardModal(c);
}

void RegisterPaymentList::applyAccountFilter()
{
    // Conditions and parameters are cleared and filled together, since each "?" needs its value at
    // the same place. Key 57 gives one condition bound to 57; key 0 gives none, so the whole
    // register is listed.
    filterConditions.clear();
    filterParams.clear();
    if (filterAccountKey->value() != 0) {
        filterConditions << QStringLiteral("OPLATLS_NOMLS_ID = ?");
        filterParams << filterAccountKey->value();
    }
    reopen();
}

std::optional<int> RegisterPaymentList::scanRegister()
{
    // The result is never empty, so a scan into this list is not stopped at this step.
    return parentFilter ? parentFilter->value() : -1;
}

} // namespace payments

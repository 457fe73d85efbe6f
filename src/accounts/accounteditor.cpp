/*
 * Builds the window that edits one row of T_LS and ties it to saving, calculation and the pages
 * docked around it. Inputs carry column names as object names, so values travel as a Card keyed by
 * column: loadRow reads it, setCardValues shows it, applyRules adjusts it, cardValues collects it
 * and writeChecked stores it. EditNpp says which account is open: -1 is a new one, 0 none. A
 * change of contract or of the split calculation only raises a flag, and the next save acts on the
 * shares. ValuesSnapshot is retaken after the window's own fills, so that they do not pass for the
 * user's edits.
 */
#include "accounts/accounteditor.h"

#include "billing/accountcalculation.h"
#include "billing/calculationgaps.h"
#include "billing/fullrecalcwindows.h"
#include "billing/moneyguard.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"
#include "accounts/amountsdue.h"
#include "accounts/closedmonth.h"
#include "accounts/editorpages.h"
#include "passport/passportmenu.h"
#include "platform/fbhelpers.h"
#include "shell/failurewords.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace accounts {

namespace {

// The stem PRIVAT gives LS_PRIVAT_ID, which is both the column of T_LS and the object name of the
// spin box that holds the key.
QString keyName(const QString &stem) { return QStringLiteral("LS_") + stem + QStringLiteral("_ID"); }

// The input's number of decimals decides how the value is read. A null in a decimal input becomes
// a zero of that input's own scale, 4 places for an area and 2 for money.
void setNumber(NumberEdit *n, const fb::Value &v)
{
    if (n->decimals() == 0)
        n->setIntValue(v.toInt());
    else
        n->setValue(v.isNull() ? Decimal(0, n->decimals()) : v.toDecimal());
}

fb::Database &mainDb() { return app().IBDatabase1; }

// Read from the application at each call, so a save goes by the period in force at that moment.
Period currentPeriod()
{
    return {app().CurrentPeriodMonth, app().CurrentPeriodYear, app().CurrentPeriodName};
}

// Asked before a book is read for a name, because a select from a table the database lacks would
// fail.
bool tableExists(const QString &table)
{
    return fb::tableExists(mainDb(), table);
}

} // namespace

// Pairs each lookup's stem with the name of the window that serves it. The house stands apart
// because its window begins with A_T_ and the books' with A_S_; runLookup builds the same names by
// the same rule, so the two must change together.
QList<QPair<QString, QString>> cardLookups()
{
    QList<QPair<QString, QString>> out{{QStringLiteral("ADRES"), QStringLiteral("A_T_ADRES")}};
    for (const CardField &l : cardLookupFields())
        out.append({l.column, QStringLiteral("A_S_") + l.column});
    return out;
}

// The order in which pages are added matters: the handlers below and pageDispatch test page
// numbers, with 0 for the card, 1 for the input page and 2 for the amounts due. A page inserted
// before these would shift the tests.
AccountEditor::AccountEditor(QWidget *parent) : EditDialogBase(parent)
{
    setObjectName(QStringLiteral("A_T_LS_E"));
    setWindowTitle(QStringLiteral("Лицевой счет"));
    // As large as a laptop's screen holds: the docked lists beside their
    // buttons and the amounts due of every service in view.
    resize(1340, 730);
    auto *top = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    top->addWidget(m_pages);

    auto *card = new QTabWidget;
    m_pages->addTab(card, QStringLiteral("Основные характеристики л/с"));
    // The other pages show what hangs on a written account.
    m_inputPage = new DockingPage(QStringLiteral("Panel9"), QStringLiteral("Panel_ALL"), inputPageDockings());
    m_pages->addTab(m_inputPage, QStringLiteral("Ввод расчетов"));
    m_shares = m_inputPage->button(QStringLiteral("sBitBtn2"));
    m_duePage = new AmountsDuePage(this);
    m_pages->addTab(m_duePage, QStringLiteral("К оплате - оплачено"));
    m_historyPage = new DockingPage(QStringLiteral("Panel10"), QStringLiteral("PanelInfo"), historyPageDockings());
    m_pages->addTab(m_historyPage, QStringLiteral("История расчетов"));
    for (const DockingDescription &d : certificateRowsPages()) {
        // The first two characters of the window name are dropped, so a window A_T_DOLI would get
        // a host named Panel_T_DOLI.
        auto *host = new DockingHost(QStringLiteral("Panel_") + d.window.mid(2));
        m_pages->addTab(host, d.caption);
        m_rowPages.append({host, d});
    }
    // The house is taken from the input and not from the stored row, so a house chosen but not yet
    // saved already reaches the docked list.
    for (DockingPage *p : {m_inputPage, m_historyPage})
        connect(p, &DockingPage::docking, this, [this, p] {
            m_keyPreview = false; // keys typed in the docked list reach the list
            p->setAccount(EditNpp, int(cardValues().value(QStringLiteral("LS_ADRES_ID")).toInt()));
        });
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 2) {
            // Filling the slice choice is no change of the card.
            m_duePage->fill(EditNpp);
            ValuesSnapshot = forms::formValuesSnapshot(this);
        }
        for (const auto &page : m_rowPages)
            if (m_pages->widget(index) == page.first) {
                // pageDispatch sets the preview only for pages 0 and 1, so what is set here holds
                // until one of those comes to the front.
                m_keyPreview = false;
                page.first->dockList(page.second, EditNpp,
                                     int(cardValues().value(QStringLiteral("LS_ADRES_ID")).toInt()));
            }
        pageDispatch();
    });
    connect(card, &QTabWidget::currentChanged, this, [this] { pageDispatch(); });
    m_cardPages = card;
    m_closedMonth = new ClosedMonthPanel(this);
    m_closedMonth->setObjectName(QStringLiteral("ClosedMonth"));
    top->addWidget(m_closedMonth);
    connect(m_closedMonth, &ClosedMonthPanel::heightWanted, this, [this](int h) {
        resize(width(), h);
        forms::fitToScreen(this); // never taller than the screen
    });
    // The window keeps the heights it is given (595, 585, 757); its pages scroll.
    top->setSizeConstraint(QLayout::SetNoConstraint);
    connect(m_closedMonth->pages, &QTabWidget::currentChanged, this, [this] { pageDispatch(); });

    // The scroll area takes ownership of the inner widget, and the tab widget of the scroll area.
    // The inner widget is returned because the form layout and the inputs belong on it.
    auto page = [&](const QString &title) {
        auto *scroll = new QScrollArea;
        auto *w = new QWidget;
        scroll->setWidget(w);
        scroll->setWidgetResizable(true);
        card->addTab(scroll, title);
        return w;
    };
    QWidget *mainPage = page(QStringLiteral("Основная информация"));
    QWidget *morePage = page(QStringLiteral("Дополнительная информация"));
    auto *mainForm = new QFormLayout(mainPage);
    auto *moreForm = new QFormLayout(morePage);

    auto *npp = new QLineEdit(mainPage);
    npp->setObjectName(QStringLiteral("LS_NPP"));
    npp->setReadOnly(true);
    mainForm->addRow(QStringLiteral("Код"), npp);

    // The house.
    const forms::LookupPair house = forms::makeLookupPair(mainPage, QStringLiteral("LS_ADRES_ID"), QStringLiteral("ADRES_NAME"));
    mainForm->addRow(cardCaption(QStringLiteral("LS_ADRES_ID")), house.name);
    connect(house.name, &LookupEdit::buttonClicked, this, [this] { runLookup(QStringLiteral("ADRES")); });

    // Makes the input that suits the column's kind and names it after the column. A new kind of
    // input also needs a branch in cardValues and setCardValues, or its column would neither be
    // filled nor collected from the window.
    auto addField = [&](QFormLayout *form, QWidget *parentPage, const CardField &f, bool readOnly) {
        const QString &col = f.column;
        QWidget *input = nullptr;
        switch (columnKind(col)) {
        case ColumnKind::Text: {
            // Typed whole: a text longer than its column, or one its rule
            // refuses, is refused in words on saving, never cut or dropped.
            auto *e = new QLineEdit(parentPage);
            fieldrules::declare(e, columnRule(col), cardCaption(col));
            input = e;
            break;
        }
        case ColumnKind::Integer:
        case ColumnKind::Area:
        case ColumnKind::Money: {
            const ColumnKind kind = columnKind(col);
            // An area gets 4 decimals, money 2 and a whole number none. setNumber and cardValues
            // look at this count again to choose between an integer and a Decimal.
            auto *n = new NumberEdit(parentPage, kind == ColumnKind::Area ? 4 : kind == ColumnKind::Money ? 2 : 0);
            if (kind == ColumnKind::Integer)
                n->setRange(0, col.endsWith(QLatin1String("_CIFRA")) ? 999 : 1000000);
            else
                n->setRange(0, 1000000000000LL);
            n->setCaption(cardCaption(col));
            input = n;
            // One changed number can alter others through the field rules, so each change runs
            // them. Fills made by the code are kept out by m_filling.
            connect(n, &NumberEdit::valueChanged, this, [this] { applyRules(); });
            break;
        }
        case ColumnKind::Date: input = new BlankDateEdit(parentPage); break;
        }
        input->setObjectName(col);
        input->setEnabled(!readOnly);
        form->addRow(f.caption, input);
    };
    for (const CardField &f : cardMainFields())
        addField(mainForm, mainPage, f, false);
    for (const CardField &f : cardYesNoFields()) {
        // The position in the list is the stored value, 0 for no and 1 for yes, so the two items
        // must keep this order.
        auto *c = new QComboBox(mainPage);
        c->addItems({QStringLiteral("нет"), QStringLiteral("да")});
        c->setObjectName(f.column);
        mainForm->addRow(f.caption, c);
        // The choice is hidden together with its label but still exists, so a value loaded for
        // this column has an input to rest in.
        if (f.column == QLatin1String("LS_DOBROV")) {
            c->hide();
            mainForm->labelForField(c)->hide();
        }
        // The activated signal comes only from a choice by the user. With currentIndexChanged,
        // filling the card from the database would raise the warnings about lost shares.
        if (f.column == QLatin1String("LS_RASCHETDOLI"))
            connect(c, &QComboBox::activated, this, [this](int v) { sharedCalculationChanged(v); });
    }
    for (const CardField &l : cardLookupFields()) {
        const QString stem = l.column;
        const forms::LookupPair p = forms::makeLookupPair(morePage, keyName(stem), stem + QStringLiteral("_NAME"));
        moreForm->addRow(l.caption, p.name);
        // The stem is captured by value because the loop variable is gone by the time the button
        // is clicked.
        connect(p.name, &LookupEdit::buttonClicked, this, [this, stem] { runLookup(stem); });
    }
    for (const CardField &f : cardMoreFields())
        addField(moreForm, morePage, f, false);
    auto *epd = new QCheckBox(
        QStringLiteral("Автоматически выводить ЕПД по каждой доле (при распечатке всей базы ЕПД)"), morePage);
    epd->setObjectName(QStringLiteral("LS_EPDPODOLAM"));
    // A click signals here, while setChecked from setCardValues does not, so loading an account
    // leaves the card unmarked.
    connect(epd, &QCheckBox::clicked, this, [this] { markChanges(); });
    moreForm->addRow(epd);
    auto *info = new QGroupBox(QStringLiteral("Справочная информация"), morePage);
    auto *infoForm = new QFormLayout(info);
    for (const CardField &f : cardInfoFields())
        addField(infoForm, info, f, true);
    moreForm->addRow(info);
    // Two inputs that are never shown give LS_POMETKA and its text a place under their column
    // names, where setCardValues finds them like any other.
    auto *mark = new QSpinBox(morePage);
    mark->setObjectName(QStringLiteral("LS_POMETKA"));
    mark->hide();
    auto *markText = new QLineEdit(morePage);
    markText->setObjectName(QStringLiteral("LS_POMETKATEXT"));
    markText->hide();

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("ErrorMemo"));
    m_memo->setReadOnly(true);
    m_memo->setMaximumHeight(90);
    m_memo->setStyleSheet(QStringLiteral("color: red"));
    top->addWidget(m_memo);

    auto *buttons = new QHBoxLayout;
    top->addLayout(buttons);
    auto button = [&](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // An auto-default button in a dialog is pressed by Enter, and Enter in a field must not
        // start a save or a calculation.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    connect(button("SaveButton", "Записать"), &QPushButton::clicked, this, [this] { saveCard(); });
    connect(button("OkButton", "Ок"), &QPushButton::clicked, this, [this] { okCommand(); });
    connect(button("CloseButton", "Закрыть"), &QPushButton::clicked, this, [this] { close(); });
    // "Отчеты": the print commands of the open account, below the button.
    QPushButton *reportsButton = button("ReportsButton", "Отчеты");
    m_reportsMenu = new QMenu(this);
    m_reportsMenu->setObjectName(QStringLiteral("PopupMenuOtcheti"));
    // The menu is filled at the first click. Nothing opens while no builder is set, since the menu
    // stays empty, nor for a new account, whose key is -1.
    connect(reportsButton, &QPushButton::clicked, this, [this, reportsButton] {
        prepareReportsMenu();
        if (EditNpp > 0 && !m_reportsMenu->isEmpty())
            m_reportsMenu->popup(reportsButton->mapToGlobal(QPoint(0, reportsButton->height())));
    });
    connect(button("CalculatorButton", "Калькулятор"), &QPushButton::clicked, this,
            [] { windows::open(QString::fromLatin1(windows::names::kCalculator)); });
    connect(button("CalculateButton", "Рассчитать"), &QPushButton::clicked, this, [this] { calculate(); });
    // "Отчеты ПС": the passport-office menu, below the button, for an account
    // that has a key.
    QPushButton *passportButton = button("PassportReportsButton", "Отчеты ПС");
    // The menu gets a function and not a number, because the window is made once and shows
    // different accounts: the key has to be read when a command runs.
    QMenu *passportMenu = passport::makePassportMenu(this, [this] { return EditNpp; });
    connect(passportButton, &QPushButton::clicked, this, [this, passportButton, passportMenu] {
        if (EditNpp > 0)
            passportMenu->popup(passportButton->mapToGlobal(QPoint(0, passportButton->height())));
    });
    // The per-account recalculation pipeline for the open account (hidden, as
    // the office keeps it for checks).
    QPushButton *calculateNew = button("CalculateNewButton", "Рассчитать Новый");
    calculateNew->hide();
    connect(calculateNew, &QPushButton::clicked, this, [this] {
        QStringList memo;
        billing::runRecalcOneAccount(mainDb(), EditNpp, memo);
        for (const QString &l : memo)
            m_memo->appendPlainText(l);
        // The amounts on this page were read before the run, so they are read again.
        m_duePage->reopen();
    });

    guardPages(m_pages);
}

namespace {
// A static inside a function is made on first use, so a builder can be registered even while other
// files' globals are still being initialised. Until then it is empty, which prepareReportsMenu
// tests for.
AccountEditor::ReportsMenuBuilder &reportsMenuBuilder()
{
    static AccountEditor::ReportsMenuBuilder builder;
    return builder;
}
} // namespace

// One builder serves every editor. A menu that has already been filled is not rebuilt, so the
// builder has to be set before the first click on the reports button.
void AccountEditor::setReportsMenuBuilder(ReportsMenuBuilder builder)
{
    reportsMenuBuilder() = std::move(builder);
}

// An empty menu is the sign that it has not been built, so a builder runs once per window unless
// it added nothing.
void AccountEditor::prepareReportsMenu()
{
    if (m_reportsMenu->isEmpty() && reportsMenuBuilder())
        reportsMenuBuilder()(*this, *m_reportsMenu);
}

// The switch of page emits currentChanged at once and its handler fills the page, so the caller
// gets back a page that already shows the open account.
AmountsDuePage *AccountEditor::showAmountsDuePage()
{
    // Showing the page fills it; a page already in front keeps the choice.
    if (m_pages->currentWidget() != m_duePage)
        m_pages->setCurrentWidget(m_duePage);
    return m_duePage;
}

// Collects the card from the inputs, choosing the reading by the input's class. A column without
// an input is passed over and then taken from m_loaded. For a new account m_loaded is empty, so
// the card holds only what the window has.
Card AccountEditor::cardValues() const
{
    Card card;
    for (const QString &c : writtenColumns()) {
        QWidget *w = findChild<QWidget *>(c);
        if (!w)
            continue;
        if (auto *d = qobject_cast<BlankDateEdit *>(w))
            card[c] = d->date();
        else if (auto *n = qobject_cast<NumberEdit *>(w))
            // A refused text counts as 0 until it is mended; the save refuses it.
            card[c] = n->decimals() == 0 ? fb::Value(n->intValue()) : fb::Value(n->valueOr(Decimal(0, n->decimals())));
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            card[c] = e->text();
        else if (auto *s = qobject_cast<QSpinBox *>(w))
            card[c] = s->value();
        else if (auto *cb = qobject_cast<QComboBox *>(w))
            card[c] = cb->currentIndex();
        else if (auto *x = qobject_cast<QCheckBox *>(w))
            card[c] = x->isChecked() ? 1 : 0;
    }
    // Read whether or not the list of written columns names it, because writeChecked relies on it:
    // -1 there means that no house was chosen.
    card[QStringLiteral("LS_ADRES_ID")] = findChild<QSpinBox *>(QStringLiteral("LS_ADRES_ID"))->value();
    // What no input edits is written back as it was read.
    for (auto it = m_loaded.cbegin(); it != m_loaded.cend(); ++it)
        if (!card.contains(it.key()))
            card[it.key()] = it.value();
    return card;
}

// Fills only the inputs whose columns the card holds, so callers can pass a few values, such as
// three head counts, and leave the rest as typed.
void AccountEditor::setCardValues(const Card &card)
{
    // Each number set below would otherwise run the rules on a card that is half old and half new.
    // They run once, after the last value is in.
    m_filling = true;
    // Emptying the remembered areas makes the next applyRules treat them as changed: four joined
    // values hold at least the three bars of "|||", which never equals an empty text.
    m_areas.clear();
    for (auto it = card.cbegin(); it != card.cend(); ++it) {
        QWidget *w = findChild<QWidget *>(it.key());
        if (!w)
            continue;
        const fb::Value &v = it.value();
        if (auto *d = qobject_cast<BlankDateEdit *>(w))
            d->setDate(v.toDate());
        else if (auto *n = qobject_cast<NumberEdit *>(w))
            setNumber(n, v);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(v.toString());
        else if (auto *s = qobject_cast<QSpinBox *>(w)) {
            // A spin box clamps a value to its range, so with a minimum of 0 a stored key of -1
            // would turn into 0 and no longer mean "nothing chosen". The minimum is lowered first.
            s->setMinimum(std::min<int>(s->minimum(), int(v.toInt())));
            s->setValue(int(v.toInt()));
        } else if (auto *cb = qobject_cast<QComboBox *>(w))
            cb->setCurrentIndex(v.isNull() ? -1 : int(v.toInt()));
        else if (auto *x = qobject_cast<QCheckBox *>(w))
            x->setChecked(v.toInt() != 0);
    }
    m_filling = false;
    applyRules();
}

// Runs the field rules on a copy of the card, compares the copy with the original and writes back
// only the numbers that differ. Inputs the rules did not touch keep their text and cursor.
void AccountEditor::applyRules()
{
    if (m_filling)
        return;
    Card before = cardValues();
    Card after = before;
    QStringList areas;
    for (const char *c : {"LS_OPS", "LS_GP", "LS_GPS", "LS_OPSLET"})
        areas << before.value(QString::fromLatin1(c)).toString();
    // The four areas are compared as one joined text with those of the previous run, so the rules
    // can tell a change of area from a change of some other number.
    const bool areaChanged = areas.join('|') != m_areas;
    m_areas = areas.join('|');
    applyFieldRules(after, areaChanged);
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!(before.value(it.key()) == it.value()))
            changed << it.key();
    if (!changed.isEmpty()) {
        Card only;
        for (const QString &c : changed)
            only[c] = after[c];
        // Writing a result emits valueChanged, which would call this method again from within
        // itself.
        m_filling = true;
        // Only number inputs are looked up, so a column the rules changed but another kind of
        // input shows is passed over here.
        for (auto it = only.cbegin(); it != only.cend(); ++it) {
            auto *n = findChild<NumberEdit *>(it.key());
            // A text being mended is left as typed.
            if (n && n->problem().isEmpty())
                setNumber(n, it.value());
        }
        m_filling = false;
    }
}

// Reads the whole row, including columns no input shows, because cardValues hands those back to
// the save. If the account no longer exists, m_loaded stays empty and showRow leaves the window as
// it is.
void AccountEditor::loadRow()
{
    m_loaded.clear();
    fb::Query q(&mainDb());
    q.setSql(QStringLiteral("select * from T_LS where LS_NPP = ?"));
    q.setParam(0, EditNpp);
    q.open();
    if (!q.isEmpty())
        for (int i = 0; i < q.columns().size(); ++i)
            m_loaded[q.columns()[i].name] = q.field(i);
    q.transaction()->commit();
}

// Needs loadRow first. Beyond the columns themselves it fills what T_LS holds only as keys: the
// address and the names of the book rows.
void AccountEditor::showRow()
{
    if (m_loaded.isEmpty())
        return;
    setCardValues(m_loaded);
    findChild<QLineEdit *>(QStringLiteral("LS_NPP"))->setText(QString::number(EditNpp));
    findChild<QSpinBox *>(QStringLiteral("LS_ADRES_ID"))->setValue(int(m_loaded.value("LS_ADRES_ID").toInt()));
    const QString address = AccountAddress(EditNpp);
    findChild<LookupEdit *>(QStringLiteral("ADRES_NAME"))->setText(address);
    // Reports read the address from this variable, so it follows the account shown last.
    app().reportVars.set(QStringLiteral("adrls"), address);
    // The names of the chosen book rows, from the books the database has.
    for (const CardField &f : cardLookupFields()) {
        const QString stem = f.column;
        const int key = int(m_loaded.value(keyName(stem)).toInt());
        QString name;
        const QString table = QStringLiteral("S_") + stem;
        if (key != -1 && tableExists(table)) {
            fb::Query n(&mainDb());
            // A parameter cannot stand for a table or column name, so the stem is set into the
            // text and only the key is bound. PRIVAT gives "select PRIVAT_NAME from S_PRIVAT where
            // PRIVAT_NPP = ?".
            n.setSql(QStringLiteral("select %1_NAME from %2 where %1_NPP = ?").arg(stem, table));
            n.setParam(0, key);
            n.open();
            if (!n.isEmpty())
                name = n.field(0).toString();
            n.transaction()->commit();
        }
        // Set even when no name was found, or the name from the account shown before would stay
        // beside the new key.
        findChild<LookupEdit *>(stem + QStringLiteral("_NAME"))->setText(name);
    }
    // Comes after the fill, because it judges by the values in the inputs.
    setSharesButton();
}

// Brings the head counts on an open card up to date after they changed in the database, without
// touching other fields the user may be editing.
void AccountEditor::refreshHeadCounts()
{
    if (EditNpp <= 0)
        return;
    // The account's own counts as the recount wrote them; the sums over the
    // shares and the totals as the save computes them.
    static const char *const counts[] = {"LS_KPROG", "LS_KVPROG", "LS_KVVIB"};
    fb::Query q(&mainDb());
    QStringList cols;
    for (const char *c : counts)
        cols << QString::fromLatin1(c);
    q.setSql(QStringLiteral("select %1 from T_LS where LS_NPP = ?").arg(cols.join(QStringLiteral(", "))));
    q.setParam(0, EditNpp);
    q.open();
    Card card;
    // A null count is taken as 0 before the sums are made. If the row is gone the card stays empty
    // and nothing on the window changes.
    if (!q.isEmpty())
        for (int i = 0; i < cols.size(); ++i)
            card[cols[i]] = q.field(i).isNull() ? fb::Value(0) : q.field(i);
    q.transaction()->commit();
    if (card.isEmpty())
        return;
    recountCardHeadCounts(mainDb(), EditNpp, card);
    // What the database holds already is no change: when the card had none
    // before, it has none after.
    const bool unchanged = forms::formValuesSnapshot(this) == ValuesSnapshot;
    // The loaded row is refreshed too, since cardValues writes back from it any column without an
    // input, and old counts would overwrite the new ones.
    for (auto it = card.cbegin(); it != card.cend(); ++it)
        m_loaded[it.key()] = it.value();
    // The comparison with the snapshot has to come before this fill, which itself alters the
    // values being compared.
    setCardValues(card);
    if (unchanged)
        ValuesSnapshot = forms::formValuesSnapshot(this);
}

// Does nothing unless the editor is visible with this very account; an account opened later reads
// its counts from the database anyway.
void headCountsChanged(int accountNpp)
{
    auto *e = qobject_cast<AccountEditor *>(windows::existingInstance(QStringLiteral("A_T_LS_E")));
    if (e && e->isVisible() && e->EditNpp == accountNpp)
        e->refreshHeadCounts();
}

void AccountEditor::setSharesButton()
{
    m_inputPage->setShareMode(calculatedByShares(cardValues()));
}

// Opens the book for a stem and puts the chosen key and name into the pair of inputs. When the
// user cancels, both stay as they were.
void AccountEditor::runLookup(const QString &stem)
{
    const QString window = stem == QLatin1String("ADRES") ? QStringLiteral("A_T_ADRES") : QStringLiteral("A_S_") + stem;
    QSpinBox *key = findChild<QSpinBox *>(stem == QLatin1String("ADRES") ? QStringLiteral("LS_ADRES_ID") : keyName(stem));
    // Kept from before the new key is set, because contractChanged needs both kinds to see whether
    // the contract crossed between shared and not shared.
    const int old = key->value();
    const auto choice = lookup::choose(window, old);
    if (choice) {
        key->setValue(choice->npp);
        findChild<LookupEdit *>(stem + QStringLiteral("_NAME"))->setText(choice->name);
        if (stem == QLatin1String("PRIVAT"))
            contractChanged(old, choice->npp);
    }
    markChanges();
}

// Only a step between a share contract and another kind matters; a change within either group
// returns at once. Nothing is written here: the warning is shown, the input page switches mode and
// a flag tells the next save what to do.
void AccountEditor::contractChanged(int oldKind, int newKind)
{
    if (isShareContract(oldKind) == isShareContract(newKind))
        return;
    if (isShareContract(oldKind)) {
        msg::show(QStringLiteral("Ошибка"),
                  QStringLiteral("Внимание!! Вы поменяли договор с долевого типа на недолевой. При записи л.с. вся "
                                 "информация по долям будет потеряна!!"),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        // Raising one flag lowers the other, so if the user switches back before saving, the last
        // choice wins. writeChecked takes no share step when both are set.
        DropSharesOnSave = true;
        ResetResidentSharesOnSave = false;
        m_inputPage->setShareMode(false);
    } else {
        msg::show(QStringLiteral("Ошибка"),
                  QStringLiteral("Внимание!! Вы поменяли договор с недолевого типа на долевой. При записи л.с. вся "
                                 "информация по жильцам в л.с. по долям будет изменена!!"),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        ResetResidentSharesOnSave = true;
        DropSharesOnSave = false;
        m_inputPage->setShareMode(true);
    }
    if (QWidget *shares = windows::isRegistered(QStringLiteral("A_T_DOLI")) ? windows::instance(QStringLiteral("A_T_DOLI")) : nullptr)
        shares->close();
}

// Under a share contract the shares do not depend on this choice, so it is ignored there.
// Otherwise it raises the same flags as a change of contract: "no" drops the shares on saving,
// "yes" resets the residents' shares.
void AccountEditor::sharedCalculationChanged(int value)
{
    if (isShareContract(findChild<QSpinBox *>(keyName(QStringLiteral("PRIVAT")))->value()))
        return;
    if (value == 0) {
        msg::show(QStringLiteral("Ошибка"),
                  QStringLiteral("Внимание!! Вы убрали раздельный расчет начислений. При записи л.с. вся информация по "
                                 "долям будет потеряна!!"),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        DropSharesOnSave = true;
        ResetResidentSharesOnSave = false;
        m_inputPage->setShareMode(false);
    } else if (value == 1) {
        msg::show(QStringLiteral("Ошибка"),
                  QStringLiteral("Внимание!! Вы выбрали раздельный расчет начислений. При записи л.с. вся информация по "
                                 "жильцам в л.с. по долям будет изменена!!"),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        ResetResidentSharesOnSave = true;
        DropSharesOnSave = false;
        m_inputPage->setShareMode(true);
    } else {
        return;
    }
    // A new account has no key yet to recount by. For an existing one the recount runs now and not
    // at the save, and its three counts go straight to the inputs.
    if (EditNpp > 0) {
        const HeadCounts h = RecountHeadCounts(mainDb(), -1, EditNpp);
        RecountShareHeadCounts(mainDb(), EditNpp);
        Card counts{{"LS_KPROG", h.permanent}, {"LS_KVPROG", h.temporary}, {"LS_KVVIB", h.absent}};
        setCardValues(counts);
    }
}

// Checks run from cheap to costly: the inputs, the house, the card's rules, uniqueness in the
// database and, for a calculation, the lock. Nothing is written until all have passed. A result of
// false does not always mean an unsaved card: when the calculation is refused after the write, the
// card is already stored.
bool AccountEditor::writeChecked(bool calculateAfter)
{
    if (ArchiveRefusesChange())
        return false;
    if (!forms::checkNumbers(this) || !forms::checkDates(this)
        || !fieldrules::checkForm(this, textLimits()))
        return false;
    // Collected only after the number check, because cardValues turns a refused text into 0 and
    // that 0 would be saved.
    Card card = cardValues();
    if (card.value(QStringLiteral("LS_ADRES_ID")).toInt() == -1) {
        msg::show(QStringLiteral("Ошибка"), QStringLiteral("Не заполнен адрес"), msg::Icon::Error, int(msg::Button::Ok),
                  this);
        return false;
    }
    const QString caption = windowTitle();
    // The window title, and not EditNpp, tells a new account from an existing one. That is why the
    // title must change to its edit form as soon as the card is written.
    const bool isNew = !forms::captionIsEdit(caption);
    const QString bad = invalidInput(card);
    if (!bad.isEmpty()) {
        msg::show(QStringLiteral("Ошибка"), bad, msg::Icon::Error, int(msg::Button::Ok), this);
        return false;
    }
    const QString taken = uniquenessRefusal(mainDb(), card, EditNpp, isNew);
    if (!taken.isEmpty()) {
        msg::show(QStringLiteral("Ошибка"), taken, msg::Icon::Error, int(msg::Button::Ok), this);
        return false;
    }
    // Beside another user's recalculation the calculation is refused before
    // the card is written: the typed values stay in the window.
    if (calculateAfter) {
        try {
            // Throws RecalcLockBusy when another run holds the lock. A plain save does not ask, as
            // it calculates nothing.
            billing::refuseBesideRun(mainDb());
        } catch (const billing::RecalcLockBusy &busy) {
            m_memo->appendPlainText(billing::kCalculationNotDoneText + busy.message());
            billing::tellRefusal(busy, this);
            return false;
        }
    }
    // Override cursors stack, so each return below has to restore this one exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CalculateOnSave = calculateAfter;
    // The counts are worked out again just before the write, so the stored row gets these and not
    // the ones shown on the window.
    recountCardHeadCounts(mainDb(), isNew ? -1 : EditNpp, card);
    ShareStep step = ShareStep::None;
    if (DropSharesOnSave && !ResetResidentSharesOnSave)
        step = ShareStep::DropShares;
    else if (ResetResidentSharesOnSave && !DropSharesOnSave)
        step = ShareStep::ResetResidentShares;
    int npp = -1;
    try {
        // Returns the key of the written row, which for a new account is known only from here on.
        npp = writeAccount(mainDb(), card, EditNpp, isNew, step, currentPeriod());
    } catch (const fb::Error &e) {
        // Restored before the message, so the box does not appear under a wait cursor. The share
        // flags and EditNpp are left alone on this path, and a second attempt still carries out
        // the same share step.
        QApplication::restoreOverrideCursor();
        // The account named by the number typed; the server's text logged.
        const QString number = card.value(QStringLiteral("LS_NOMLS")).toString().trimmed();
        const QString account = number.isEmpty() ? QStringLiteral("Лицевой счет")
                                                 : QStringLiteral("Лицевой счет %1").arg(number);
        msg::show(QStringLiteral("Ошибка"),
                  QStringLiteral("%1 не сохранен: %2").arg(account, failurewords::text(e, account)),
                  msg::Icon::Error, int(msg::Button::Ok), this);
        return false;
    }
    if (step != ShareStep::None)
        msg::show(QStringLiteral("Внимание!"), QStringLiteral("Внимание!!! Изменена информация по долям в жильцах!!"),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
    // Cleared only after a successful write, so that the next save does not repeat the share step.
    DropSharesOnSave = ResetResidentSharesOnSave = false;
    EditNpp = npp;
    findChild<QLineEdit *>(QStringLiteral("LS_NPP"))->setText(QString::number(npp));
    // The row is read back by the key just set, so m_loaded matches what was stored. Only the sums
    // and totals that the save computes are then put on the window.
    loadRow();
    setCardValues(Card{{"LS_KPROG_DOLI", m_loaded.value("LS_KPROG_DOLI")},
                       {"LS_KVPROG_DOLI", m_loaded.value("LS_KVPROG_DOLI")},
                       {"LS_KVVIB_DOLI", m_loaded.value("LS_KVVIB_DOLI")},
                       {"LS_KPROG_ALL", m_loaded.value("LS_KPROG_ALL")},
                       {"LS_KVPROG_ALL", m_loaded.value("LS_KVPROG_ALL")},
                       {"LS_KVVIB_ALL", m_loaded.value("LS_KVVIB_ALL")}});
    if (calculateAfter) {
        QStringList memo;
        // Has to follow the write, since the calculation is given the account's key and not the
        // values typed in the window.
        const auto res = billing::CalculateAccount(mainDb(), app().IBDatabaseNach, npp,
                                                   int(card.value("LS_ADRES_ID").toInt()),
                                                   {app().CurrentPeriodMonth, app().CurrentPeriodYear, app().CurrentPeriodName},
                                                   memo);
        for (const QString &l : memo)
            m_memo->appendPlainText(l);
        // A service the calculation could not charge is told, not left at 0.
        if (res.calculated)
            for (const QString &l : billing::calculationGaps(mainDb(), npp))
                m_memo->appendPlainText(l);
        if (!res.calculated) {
            QApplication::restoreOverrideCursor();
            // The card is stored although the calculation was not done. With the title in its edit
            // form and a fresh snapshot, the next attempt updates this account and does not add a
            // second one.
            setWindowTitle(forms::editModeCaption(caption));
            ValuesSnapshot = forms::formValuesSnapshot(this);
            if (!res.refusal.isEmpty())
                msg::show(QStringLiteral("Внимание"), res.refusal, msg::Icon::Warning, int(msg::Button::Ok), this);
            return false;
        }
    }
    setWindowTitle(forms::editModeCaption(caption));
    ValuesSnapshot = forms::formValuesSnapshot(this);
    QApplication::restoreOverrideCursor();
    // The amounts the calculation rebuilt.
    m_duePage->reopen();
    // The list is reopened on the saved account only while it is visible. reopenOn is found by
    // name at run time, so renaming it or changing its int argument would compile and then fail to
    // refresh the list.
    if (QWidget *list = windows::isRegistered(QStringLiteral("A_T_LS")) ? windows::instance(QStringLiteral("A_T_LS")) : nullptr)
        if (list->isVisible())
            QMetaObject::invokeMethod(list, "reopenOn", Q_ARG(int, npp));
    return true;
}

bool AccountEditor::saveCard() { return writeChecked(false); }

// Saves and calculates, with the start, end and duration in the memo whether or not it succeeded.
// The time includes any message the user had to answer on the way.
bool AccountEditor::calculate()
{
    const QDateTime start = QDateTime::currentDateTime();
    m_memo->appendPlainText(QStringLiteral("начало ") + start.time().toString(QStringLiteral("HH:mm:ss")));
    const bool ok = writeChecked(true);
    const QDateTime end = QDateTime::currentDateTime();
    const qint64 s = start.secsTo(end);
    m_memo->appendPlainText(QStringLiteral("окончание ") + end.time().toString(QStringLiteral("HH:mm:ss")));
    // Hours are not padded, minutes and seconds are: 3725 seconds give 1:02:05.
    m_memo->appendPlainText(QStringLiteral("время %1:%2:%3")
                                .arg(s / 3600)
                                .arg((s / 60) % 60, 2, 10, QChar('0'))
                                .arg(s % 60, 2, 10, QChar('0')));
    m_memo->appendPlainText(QString());
    return ok;
}

void AccountEditor::okCommand()
{
    // A refused or failed calculation keeps the window open with its values.
    if (calculate()) {
        // Set before close(), which runs closeEvent at once and would otherwise ask about saving
        // if the title were still marked.
        CloseWithoutAsking = true;
        close();
    }
}

// A spontaneous show event comes from the window system, for example when a minimised window is
// restored. Preparing the card then would clear the memo and the share flags in the middle of an
// edit.
void AccountEditor::showEvent(QShowEvent *e)
{
    EditDialogBase::showEvent(e);
    if (!e->spontaneous())
        prepareCard();
}

// Runs each time the program shows the window. An existing account must already be on the inputs,
// because the consistency check reads them; a new one is filled here with its defaults.
void AccountEditor::prepareCard()
{
    resize(width(), 595);
    forms::fitToScreen(this);
    // The window is used again for other accounts, and a flag left from an abandoned edit would
    // drop or reset the shares of the next one.
    DropSharesOnSave = ResetResidentSharesOnSave = false;
    m_memo->clear();
    if (EditNpp == -1) {
        // Without this, cardValues would copy columns of the account opened before into the new
        // one.
        m_loaded.clear();
        Card card = newAccountCard(mainDb());
        setCardValues(card);
        // For a new card only these two books have their default keys turned into names here.
        for (const char *stem : {"GCJS", "TIPGILFOND"}) {
            const QString s = QString::fromLatin1(stem);
            const int key = int(card.value(keyName(s)).toInt());
            QString name;
            if (key != -1 && tableExists(QStringLiteral("S_") + s)) {
                fb::Query n(&mainDb());
                n.setSql(QStringLiteral("select %1_NAME from S_%1 where %1_NPP = ?").arg(s));
                n.setParam(0, key);
                n.open();
                if (!n.isEmpty())
                    name = n.field(0).toString();
                n.transaction()->commit();
            }
            findChild<LookupEdit *>(s + QStringLiteral("_NAME"))->setText(name);
        }
        findChild<NumberEdit *>(QStringLiteral("LS_OP"))->setValue(Decimal(0, 4));
        m_inputPage->setShareMode(false);
    } else {
        const QStringList lines = consistencyCheck(mainDb(), cardValues(), EditNpp);
        for (const QString &l : lines)
            m_memo->appendPlainText(l);
    }
    // The house list is not part of the program yet: its lookup waits for it.
    findChild<LookupEdit *>(QStringLiteral("ADRES_NAME"))
        ->buttonAction()
        ->setEnabled(windows::isRegistered(QStringLiteral("A_T_ADRES")));
    m_closedMonth->prepare(EditNpp);
    // Taken after the defaults and the closed-month panel are in place, so that merely opening the
    // window does not count as a change.
    ValuesSnapshot = forms::formValuesSnapshot(this);
    pageDispatch();
}

// Sees a key before the focused input does, and returning true keeps it from that input. It acts
// only while m_keyPreview is on; with a docked list in front, keys go to the list first and reach
// keyPressEvent only if the list leaves them.
bool AccountEditor::eventFilter(QObject *o, QEvent *e)
{
    if (m_keyPreview && e->type() == QEvent::KeyPress && o == focusWidget()) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Escape)
            return true; // Esc does nothing here
        if (key == Qt::Key_F12) {
            okCommand();
            return true;
        }
    }
    return EditDialogBase::eventFilter(o, e);
}

void AccountEditor::keyPressEvent(QKeyEvent *e)
{
    // Esc does nothing in this window; F12 is "Ок" wherever the focus is.
    if (e->key() == Qt::Key_Escape) {
        // Accepted and not passed on, because a dialog's default handling of Esc closes it.
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_F12) {
        okCommand();
        return;
    }
    EditDialogBase::keyPressEvent(e);
}

// The mark in the title decides whether to ask. "No" closes without saving, "Cancel" keeps the
// window, and "Yes" closes only if the save went through.
void AccountEditor::closeEvent(QCloseEvent *e)
{
    if (!forms::captionMarked(windowTitle()) || CloseWithoutAsking) {
        EditDialogBase::closeEvent(e);
        // The base class may still refuse to close, and the account must then stay open with its
        // pages and queries.
        if (e->isAccepted())
            closingSteps();
        return;
    }
    const msg::Button b = msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Сохранить изменения ?"),
                                    msg::Icon::Question,
                                    int(msg::Button::Yes) | int(msg::Button::No) | int(msg::Button::Cancel), this);
    if (b == msg::Button::Cancel) {
        e->ignore();
        return;
    }
    if (b == msg::Button::Yes && !saveCard()) {
        // A refused save keeps the window open with its values.
        e->ignore();
        return;
    }
    CloseWithoutAsking = true;
    EditDialogBase::closeEvent(e);
    if (e->isAccepted())
        closingSteps();
}

// Resets the window for its next use, since the object outlives the closing. The docked lists are
// closed while EditNpp still names their account, and only then is the key cleared.
void AccountEditor::closingSteps()
{
    // Going back to the card emits currentChanged when another page was in front, and pageDispatch
    // then turns the key preview on again.
    m_pages->setCurrentIndex(0);
    m_cardPages->setCurrentIndex(0);
    m_inputPage->host()->closeAll();
    m_historyPage->host()->closeAll();
    for (const auto &page : m_rowPages)
        page.first->closeAll();
    // With 0 here the report menus do not open and refreshHeadCounts returns at once, as both want
    // a key above 0.
    EditNpp = 0;
    m_duePage->closeQueries();
    m_closedMonth->closeConnection();
}

// Called after each change of page and once when the card is prepared. The search for tab widgets
// goes through all levels, so tabs inside docked lists are coloured as well.
void AccountEditor::pageDispatch()
{
    // The tab of the page on display is drawn highlighted in every page
    // control of the window.
    for (QTabWidget *t : findChildren<QTabWidget *>()) {
        // An invalid QColor gives a tab its default colour back, which clears the highlight from
        // the page left behind.
        for (int i = 0; i < t->count(); ++i)
            t->tabBar()->setTabTextColor(i, i == t->currentIndex() ? QColor(Qt::darkBlue) : QColor());
    }
    // Pages past 1 leave the preview as it stands, because their own handlers switch it off when a
    // list is docked.
    if (m_pages->currentIndex() == 0)
        m_keyPreview = true;
    else if (m_pages->currentIndex() == 1)
        m_keyPreview = false;
}

} // namespace accounts

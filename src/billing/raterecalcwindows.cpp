/*
 * Builds the windows for correcting past rates: the list and editor of documents, the editor of
 * rate lines, the list and editor of month rows, and the window that starts the run. The
 * document's editor collects dates and selection from its fields, has prepareRateRecalc replace
 * the month rows, then opens the run window on the same document key. That window reads the rows
 * back, hands them to runRateRecalc with a connection of the run's own, and reports the outcome.
 * Windows find one another by registered name, so registerRateRecalcWindows has to come before any
 * of them is asked for. The document key links them all: child lists are docked by it and the run
 * is started with it.
 */
#include "billing/raterecalcwindows.h"

#include "billing/moneyguard.h"

#include "billing/chargelists.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "refbooks/bookregistry.h"
#include "selections/reportaccounts.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"

#include <QAbstractItemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace billing {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

// The title of the message boxes raised here through tell and msg::show.
const QString kRateRecalcCaption = QStringLiteral("Орвета:Кверант");

// Prepares one tab with an inner panel for a docked list, and returns the panel, not the page;
// dockPage therefore compares a page with the panel's parentWidget(). Without a page a new tab is
// appended. A page handed in must already be a tab of this widget and must have no layout yet,
// because Qt does not replace an existing layout with a second one.
QWidget *panelPage(QTabWidget *pages, const QString &caption, const QString &pageName, const QString &panelName,
                   QWidget *page = nullptr)
{
    if (!page) {
        page = new QWidget(pages);
        pages->addTab(page, caption);
    } else {
        pages->setTabText(pages->indexOf(page), caption);
    }
    page->setObjectName(pageName);
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(page);
    panel->setObjectName(panelName);
    l->addWidget(panel);
    return panel;
}

void tell(const QString &text, msg::Icon icon, QWidget *parent)
{
    msg::show(kRateRecalcCaption, text, icon, int(msg::Button::Ok), parent);
}

} // namespace

// ------------------------------------------------------------ documents

RateDocumentList::RateDocumentList(const BookDescription &description, QWidget *parent)
    : BookList(description, parent)
{
    // The button shares the print button's parent so that it can stand in the same row.
    reportButton = new QPushButton(QStringLiteral("Отчет по рассчитанным данным"), printButton->parentWidget());
    reportButton->setObjectName(QStringLiteral("sButton3"));
    reportButton->setAutoDefault(false);
    reportButton->setEnabled(false); // nothing to report yet
    // The insertion depends on the row being a QHBoxLayout; with another layout the button would
    // exist but take no place in the row.
    if (auto *l = qobject_cast<QHBoxLayout *>(printButton->parentWidget()->layout()))
        l->insertWidget(l->indexOf(refreshButton) + 1, reportButton);
    footerTotal = new QLabel(this);
    footerTotal->setObjectName(QStringLiteral("FooterTotal"));
    footerTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(box->indexOf(grid) + 1, footerTotal);
    // A reset means the rows were loaded anew, so the totals follow each reload. The connection
    // answers only later resets, hence the direct call after it.
    connect(grid->model(), &QAbstractItemModel::modelReset, this, &RateDocumentList::updateTotal);
    updateTotal();
}

// Adds up PERNACH over the rows the list holds now. A document without results has NULL there,
// since a SQL sum over no rows is NULL, and counts as zero: 100.50, NULL and -20.25 give 80.25.
// The sum starts at zero kopecks, so an empty list gives a plain zero.
Decimal RateDocumentList::chargesTotal() const
{
    Decimal sum = Decimal::kopecks(0);
    for (int r = 0; r < rowCount(); ++r)
        sum += value(r, QStringLiteral("PERNACH")).isNull() ? Decimal::kopecks(0)
                                                             : value(r, QStringLiteral("PERNACH")).toDecimal(2);
    return sum;
}

// The same walk over PERLG, with NULL again counted as zero. Both totals depend on the aliases in
// rateDocumentsBook's query; renaming one there without changing it here would break the sum.
Decimal RateDocumentList::benefitsTotal() const
{
    Decimal sum = Decimal::kopecks(0);
    for (int r = 0; r < rowCount(); ++r)
        sum += value(r, QStringLiteral("PERLG")).isNull() ? Decimal::kopecks(0)
                                                           : value(r, QStringLiteral("PERLG")).toDecimal(2);
    return sum;
}

// Each total is paired with the name of the column it sums, the two being computed afresh at every
// call.
QList<QPair<QString, Decimal>> RateDocumentList::registerTotals() const
{
    return {{QStringLiteral("PERNACH"), chargesTotal()}, {QStringLiteral("PERLG"), benefitsTotal()}};
}

// Takes the sums from the same two functions as registerTotals, so the footer and the register
// cannot differ for the same rows.
void RateDocumentList::updateTotal()
{
    footerTotal->setText(QStringLiteral("Начисления: %1    Льготы: %2")
                             .arg(chargesTotal().toStringComma(2), benefitsTotal().toStringComma(2)));
}

// The delete goes through deleteRateDocument, so that rate lines, month rows and results leave
// with the document in one transaction. A busy recalculation lock is told to the user and the list
// is reopened; other exceptions pass on to the caller.
void RateDocumentList::deleteRow()
{
    try {
        deleteCurrentThrough([&](int key) { deleteRateDocument(app().IBDatabase1, key); });
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
        reopen();
    }
}

RateDocumentEditor::RateDocumentEditor(const BookDescription &description, QWidget *parent)
    : BookEditor(description, parent)
{
    descriptionEdit = new QPlainTextEdit(mainPage);
    descriptionEdit->setObjectName(QStringLiteral("STAVKIPER_STAVKIPER"));
    fieldsLayout->addRow(QStringLiteral("Информация"), descriptionEdit);
    // textChanged also fires when showRow or afterClear fills the field. The focus test keeps such
    // filling from marking a document as changed that the user has only opened.
    connect(descriptionEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (descriptionEdit->hasFocus())
            markChanges();
    });

    // Placed first in the save button's row; as there, the cast guards against a layout of another
    // kind.
    calculateButton = new QPushButton(QStringLiteral("Рассчитать"), saveButton->parentWidget());
    calculateButton->setObjectName(QStringLiteral("sButton1"));
    calculateButton->setAutoDefault(false);
    if (auto *l = qobject_cast<QHBoxLayout *>(saveButton->parentWidget()->layout()))
        l->insertWidget(0, calculateButton);
    connect(calculateButton, &QPushButton::clicked, this, &RateDocumentEditor::calculate);

    // The rate lines take over the base editor's spare page, while the two result lists get new
    // tabs after it.
    ratesPanel = panelPage(pages, QStringLiteral("Ставки"), QStringLiteral("TabSheet2"),
                           QStringLiteral("Panel_STAVKIPER_STAVKI"), extraPage);
    chargesPanel = panelPage(pages, QStringLiteral("Расчеты начислений по перерасчету"), QStringLiteral("TabSheet3"),
                             QStringLiteral("Panel_NACHFULLPER"));
    benefitsPanel = panelPage(pages, QStringLiteral("Расчет льгот по перерасчету"), QStringLiteral("TabSheet4"),
                              QStringLiteral("Panel_LGPOTERIFULLPER"));
    // Connected last, when all three panels that dockPage works with exist.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) { dockPage(index); });
}

// Fills a tab only when it is turned to, so opening a document does not load its lines and
// results. The lists are docked with the key shown at that moment.
void RateDocumentEditor::dockPage(int index)
{
    // Index 0 is the document's own page and -1 means no page at all; neither has a list. A window
    // whose caption is not that of editing is left alone too, as child rows need the key of a
    // stored document.
    if (index < 1 || !forms::captionIsEdit(windowTitle()))
        return;
    const int key = keyEdit->value();
    if (pages->widget(index) == extraPage) {
        if (auto *list = windows::instanceAs<refbooks::BookList>(QString::fromLatin1(kRateLinesList)))
            list->dock(ratesPanel, key);
        return;
    }
    // The rate lines were dealt with above, so what is not the charges page is taken as the
    // benefits page. A further tab would need a branch of its own here.
    const bool charges = pages->widget(index) == chargesPanel->parentWidget();
    const QString name = charges ? QStringLiteral("A_T_NACHFULLPER") : QStringLiteral("A_T_LGPOTERIFULLPER");
    // The result lists are not among the books registered below; where their names are unknown the
    // tab simply stays empty.
    if (!windows::isRegistered(name))
        return;
    if (auto *list = windows::instanceAs<CertificateRecalcList>(name))
        list->dockRows(charges ? chargesPanel : benefitsPanel, -1, -1, key);
}

// The description is not among the fields of rateDocumentsBook, so this editor clears, shows and
// returns it by itself in three overrides. Another field handled this way needs all three.
void RateDocumentEditor::afterClear()
{
    BookEditor::afterClear();
    descriptionEdit->clear();
}

void RateDocumentEditor::showRow()
{
    BookEditor::showRow();
    descriptionEdit->setPlainText(m_row.value(QStringLiteral("STAVKIPER_STAVKIPER")).toString());
}

// Answers for the description and passes other columns to the base. calculate reads its dates and
// selection through here as well, and so sees what is on the screen.
fb::Value RateDocumentEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("STAVKIPER_STAVKIPER"))
        return descriptionEdit->toPlainText();
    return BookEditor::columnValue(column);
}

// A spontaneous hide comes from the window system, for example on minimising, and must not move
// the user off his tab. After a hide by the program the first page is selected: if the window is
// shown again for another document, turning to a list page then raises currentChanged and docks
// the list with the new key. Staying on the list page would raise nothing and keep the previous
// document's rows.
void RateDocumentEditor::hideEvent(QHideEvent *e)
{
    BookEditor::hideEvent(e);
    if (!e->spontaneous())
        pages->setCurrentIndex(0);
}

// Checks the input, gathers the document from the fields, has the month rows rebuilt and opens the
// run window. No amounts are computed here; that starts with the run window's continue button.
void RateDocumentEditor::calculate()
{
    if (!refbooks::archiveGuard(this))
        return;
    // The dates are checked as typed text before they are read as values, and the first bad one
    // gets the focus. A column whose input is not a date field is passed over.
    for (const char *column : {"STAVKIPER_DATBEG", "STAVKIPER_DATEND"}) {
        auto *edit = qobject_cast<BlankDateEdit *>(input(QString::fromLatin1(column)));
        if (edit && !forms::checkDateText(edit->maskText(), fieldrules::labelOf(edit))) {
            edit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    AppContext &a = app();
    RateDocument doc;
    doc.key = keyEdit->value();
    doc.begin = columnValue(QStringLiteral("STAVKIPER_DATBEG")).toDate();
    doc.end = columnValue(QStringLiteral("STAVKIPER_DATEND")).toDate();
    doc.selection = int(columnValue(QStringLiteral("STAVKIPER_OTBOR_ID")).toInt());
    // The hooks carry everything prepareRateRecalc needs of the program. They live on this stack
    // frame and are used during the call below, so capturing by reference is enough for the
    // application context.
    PrepareHooks hooks;
    hooks.folder = archiveFolderText(a.connection, a.DbFolder);
    hooks.archiveExists = [&a](const Period &p) {
        return archiveLocationExists(p, a.connection, a.DbFolder, a.IBDatabase1);
    };
    const int user = a.CurrentUserId;
    // The second fill runs only after the first has returned true. A false here comes back as the
    // cancelled outcome, which ends the calculation without a message.
    hooks.fillAccounts = [user](int selection) {
        if (!selections::FillReportAccounts(selection, user))
            return false;
        selections::FillReportAccountsNach(selection, user);
        return true;
    };
    hooks.clearAccounts = [user] { selections::ClearReportAccounts(user); };
    // Period counts months from 0, as RateMonth::period() shows: July 2023 is {6, 2023}. The
    // current month is passed on as it is, without subtracting one.
    const PrepareOutcome out =
        prepareRateRecalc(a.IBDatabase1, doc, Period{a.CurrentPeriodMonth, a.CurrentPeriodYear}, hooks);
    // A refusal and a cancelled choice both mean that nothing was changed, so neither goes on to
    // the run window; only the refusal has a text to show.
    if (!out.refusal.isEmpty()) {
        tell(out.refusal, msg::Icon::Information, this);
        return;
    }
    if (out.cancelled)
        return;
    if (auto *w = windows::instanceAs<RateRunWindow>(QString::fromLatin1(kRateRunWindow)))
        w->showDocument(doc.key, this);
}

// ------------------------------------------------------------ rate lines

QString rateLineHouseText(const QHash<QString, fb::Value> &row)
{
    // Expects upper-case column names as keys, the form in which RateLineEditor::loadRow stores
    // them. Type of street, street and number parts are joined in that order: "ул.", "Мира", 7 and
    // "А" give "ул. Мира д.7А".
    QString s;
    auto text = [&row](const char *column) { return row.value(QString::fromLatin1(column)).toString().trimmed(); };
    // NULL becomes 0, so a part without a number reaches housePartText as 0 with whatever letter
    // the row has.
    auto number = [&row](const char *column) {
        const fb::Value v = row.value(QString::fromLatin1(column));
        return v.isNull() ? 0 : int(v.toInt());
    };
    s += text("TIPSTREET_NAME");
    if (!text("STREET_NAME").isEmpty())
        s += QStringLiteral(" ") + text("STREET_NAME");
    // Each number part by the one rule of a house's text ("д.7А").
    s += housePartText(QStringLiteral(" д."), number("ADRES_DOM_CIFRA"), text("ADRES_DOM_BUKVA"));
    s += housePartText(QStringLiteral(" кварт."), number("ADRES_KVARTAL_CIFRA"), text("ADRES_KVARTAL_BUKVA"));
    s += housePartText(QStringLiteral(" кор."), number("ADRES_KORPUS_CIFRA"), text("ADRES_KORPUS_BUKVA"));
    s += housePartText(QStringLiteral(" стр."), number("ADRES_STROEN_CIFRA"), text("ADRES_STROEN_BUKVA"));
    return s;
}

// Each of the three lookups is a pair: a spin box holding the key that is stored, and a text field
// the user sees. Only the text field gets a row in the form. Whatever changes one must change the
// other, or the line would store something else than it shows.
RateLineEditor::RateLineEditor(const BookDescription &description, QWidget *parent) : BookEditor(description, parent)
{
    auto pair = [this](const QString &keyName, const QString &nameName, const QString &label, QSpinBox *&key,
                       LookupEdit *&name) {
        const forms::LookupPair p = forms::makeLookupPair(mainPage, keyName, nameName);
        key = p.key;
        name = p.name;
        fieldsLayout->addRow(label, name);
    };
    pair(QStringLiteral("STAVKIPER_STAVKI_ADRES_ID"), QStringLiteral("ADRES_NAME"), QStringLiteral("Адрес дома"),
         houseKey, houseName);
    pair(QStringLiteral("STAVKIPER_STAVKI_NOMLSN_ID"), QStringLiteral("LS_NOMLSN"), QStringLiteral("Начальный л/с"),
         firstKey, firstName);
    pair(QStringLiteral("STAVKIPER_STAVKI_NOMLSK_ID"), QStringLiteral("LS_NOMLSK"), QStringLiteral("Конечный л/с"),
         lastKey, lastName);
    connect(houseName, &LookupEdit::buttonClicked, this, &RateLineEditor::chooseHouse);
    // Both ends of the range share one chooser; the lambdas only say which pair it fills.
    connect(firstName, &LookupEdit::buttonClicked, this, [this] { chooseAccount(firstKey, firstName); });
    connect(lastName, &LookupEdit::buttonClicked, this, [this] { chooseAccount(lastKey, lastName); });
}

void RateLineEditor::afterClear()
{
    BookEditor::afterClear();
    // A new line's tariff is 0 until one is typed, and the field shows it:
    // a line saved untouched holds what the user saw.
    if (auto *tariff = qobject_cast<NumberEdit *>(input(QStringLiteral("STAVKIPER_STAVKI_TARIF"))))
        tariff->setValue(Decimal::fromInt(0));
    // -1 stands for "not chosen", the same mark RateLineScope uses. Keys and texts are reset
    // together, so a new line cannot inherit the house or accounts of the one shown before.
    for (QSpinBox *k : {houseKey, firstKey, lastKey})
        k->setValue(-1);
    for (LookupEdit *n : {houseName, firstName, lastName})
        n->clear();
}

// Completes the row loaded by the base with texts that the line's own table does not hold: the
// parts of the address and the two account numbers. showRow reads them from m_row, so they must be
// there before it runs.
void RateLineEditor::loadRow()
{
    BookEditor::loadRow();
    if (m_row.isEmpty())
        return;
    // The left joins keep the line in the result even when it names no house or account: a key of
    // -1 finds no partner and the texts come back NULL. T_LS is joined twice, once for each end of
    // the range, and the aliases keep the two numbers apart.
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(
        " select ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, "
        " ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, STREET_NAME, TIPSTREET_NAME, "
        " LSN.LS_NOMLS as LS_NOMLSN, LSK.LS_NOMLS as LS_NOMLSK "
        " from T_STAVKIPER_STAVKI "
        " left join T_ADRES on STAVKIPER_STAVKI_ADRES_ID = ADRES_NPP "
        " left join S_STREET on ADRES_STREET_ID = STREET_NPP "
        " left join S_TIPSTREET on STREET_TIPSTREET_ID = TIPSTREET_NPP "
        " left join T_LS LSN on STAVKIPER_STAVKI_NOMLSN_ID = LSN.LS_NPP "
        " left join T_LS LSK on STAVKIPER_STAVKI_NOMLSK_ID = LSK.LS_NPP "
        " where STAVKIPER_STAVKI_NPP = ? "));
    q.setParam(0, EditNpp);
    q.open();
    // The values are added to m_row under upper-case names, which is how showRow and
    // rateLineHouseText ask for them.
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            m_row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    // Ends the reading transaction once the values have been copied out.
    q.transaction()->commit();
}

// Runs on the merged m_row; an empty row leaves the three pairs as they are.
void RateLineEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    // A stored NULL is shown as -1, so NULL and "not chosen" look alike to the rest of the editor.
    auto key = [this](const char *column) {
        const fb::Value v = m_row.value(QString::fromLatin1(column));
        return v.isNull() ? -1 : int(v.toInt());
    };
    houseKey->setValue(key("STAVKIPER_STAVKI_ADRES_ID"));
    firstKey->setValue(key("STAVKIPER_STAVKI_NOMLSN_ID"));
    lastKey->setValue(key("STAVKIPER_STAVKI_NOMLSK_ID"));
    houseName->setText(rateLineHouseText(m_row));
    firstName->setText(m_row.value(QStringLiteral("LS_NOMLSN")).toString());
    lastName->setText(m_row.value(QStringLiteral("LS_NOMLSK")).toString());
}

// For the three pairs the stored value is the key and never the visible text. With nothing chosen
// that is -1, not NULL.
fb::Value RateLineEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("STAVKIPER_STAVKI_ADRES_ID"))
        return houseKey->value();
    if (column == QLatin1String("STAVKIPER_STAVKI_NOMLSN_ID"))
        return firstKey->value();
    if (column == QLatin1String("STAVKIPER_STAVKI_NOMLSK_ID"))
        return lastKey->value();
    return BookEditor::columnValue(column);
}

// The chooser is given the present key. Leaving it without a choice changes nothing, and the line
// is not marked as changed.
void RateLineEditor::chooseHouse()
{
    const auto c = lookup::choose(QStringLiteral("A_T_ADRES"), houseKey->value());
    if (!c)
        return;
    // Accounts chosen before stay: the line records them as they were chosen.
    houseKey->setValue(c->npp);
    houseName->setText(c->name);
    markChanges();
}

// Key and account number are taken over together from one choice. The order of the two ends is not
// compared here, since a range may be given either way round.
void RateLineEditor::chooseAccount(QSpinBox *key, LookupEdit *name)
{
    // The chooser shows the chosen house's accounts and keeps to it; with no
    // house chosen it lists none.
    if (const auto c = lookup::chooseHouseAccount(houseKey->value(), key->value(), true)) {
        key->setValue(c->npp);
        name->setText(c->number);
    }
    markChanges();
}

// ------------------------------------------------------------ month rows

RateMonthList::RateMonthList(const BookDescription &description, QWidget *parent) : BookList(description, parent)
{
    // The order in which the rows were written, the same that readRateMonths promises. The run
    // reports a month by its index among those rows and RateRunWindow::run selects the list row
    // with that index, so another order would highlight the wrong month.
    orderClause = QStringLiteral(" order by STAVKIPER_RASHET_NPP ");
}

// Uses the same table description as rateMonthsBook, so the editor and the book agree on where a
// month row is stored.
RateMonthEditor::RateMonthEditor(const BookDescription &description, QWidget *parent)
    : MonthRowEditorOf(rateMonthTable(), description, parent)
{
}

// ------------------------------------------------------------ run window

RateRunWindow::RateRunWindow(QWidget *parent)
    : MonthRunWindow(QString::fromLatin1(kRateRunWindow), QStringLiteral("Перерасчет ставок"),
                     QStringLiteral("Panel_STAVKI_RASHET"), parent)
{
    printButton = addButton("sButton1", QStringLiteral("Печать"), 75);
    printButton->setEnabled(false); // nothing to print yet
    connect(continueButton, &QPushButton::clicked, this, &RateRunWindow::run);
}

// Looks only among the direct children of the panel, so it finds the list while it is docked in
// this window. It returns null otherwise, and run then goes without highlighting.
RateMonthList *RateRunWindow::monthList() const
{
    return monthsPanel->findChild<RateMonthList *>(QString::fromLatin1(kRateMonthsList), Qt::FindDirectChildrenOnly);
}

// The key is stored before the window is shown, because dockRows and run both work from it.
void RateRunWindow::showDocument(int document, QWidget *over)
{
    m_document = document;
    showOver(over);
}

void RateRunWindow::dockRows()
{
    if (auto *list = windows::instanceAs<refbooks::BookList>(QString::fromLatin1(kRateMonthsList)))
        list->dock(monthsPanel, m_document);
}

// Asks about accounts outside the lines, reads the month rows, runs the recalculation behind a
// wait window and tells the result. The window closes only after a written run; after a refusal or
// a failure it stays open for another attempt.
void RateRunWindow::run()
{
    if (m_document <= 0)
        return;
    AppContext &a = app();
    // The run recalculates its whole list, whatever house and range a line
    // names: the user hears which accounts that takes beyond them first.
    const QList<RunAccount> outside = rateRunAccountsOutsideLines(a.IBDatabase1, m_document, a.CurrentUserId);
    // No question is asked when every account lies within the lines. Any answer but Ok, closing
    // the box included, stops before anything is copied or written.
    if (!outside.isEmpty()
        && msg::show(kRateRecalcCaption, outsideRateLinesQuestion(outside), msg::Icon::Question,
                     int(msg::Button::Ok) | int(msg::Button::Cancel), this)
               != msg::Button::Ok)
        return;
    // Read from the database at this point, so the run gets the rows as they are stored now; the
    // same list gives meaning to the index in monthStarted.
    const QList<RateMonthRow> rows = readRateMonths(a.IBDatabase1, m_document);
    RateMonthList *list = monthList();
    // Declared outside the block below, so that the outcome outlives the wait window and the
    // copies. Both are gone before a message appears.
    RateRunOutcome out;
    {
        // Declared before the wait window and therefore destroyed after it; the options hold only
        // a bare pointer to it.
        std::unique_ptr<RateCopies> copies = programRateCopies();
        ThreadWindow wait;
        wait.SetText(rateRunWaitText());
        wait.SetProgress(-1);
        RateRunOptions o;
        o.user = a.CurrentUserId;
        o.current = Period{a.CurrentPeriodMonth, a.CurrentPeriodYear};
        o.copies = copies.get();
        // Called on the run's computing thread. Selecting a row touches a widget, which Qt allows
        // on the GUI thread only, hence the detour through runOnGui.
        o.monthStarted = [&wait, list](int index, const QString &text) {
            wait.SetText(rateRunWaitText() + QLatin1Char('\n') + text);
            if (list)
                ThreadWindow::runOnGui([&] { list->setCurrentRow(index); });
        };
        // Name and parameters are copied beforehand, so the work below builds its connection
        // without touching the program's own.
        const QString mainName = a.IBDatabase1.databaseName();
        const QStringList params = a.IBDatabase1.params();
        const int document = m_document;
        try {
            wait.run([&] {
                // A connection of the run's own, handed over unopened; runRateRecalc keeps it
                // closed while the main database is copied.
                fb::Database main(mainName);
                main.setParams(params);
                out = runRateRecalc(main, document, rows, o);
            });
        } catch (const ThreadWindowError &e) {
            // When the run throws, out still has its initial values with written false, so the
            // text set here is shown by the error branch below.
            out.error = e.text();
        }
    }
    // A refusal also has written false and must be looked at first, or it would be shown as an
    // error with an empty text.
    if (!out.refusal.isEmpty()) {
        tell(out.refusal, msg::Icon::Warning, this);
        return;
    }
    if (!out.written) {
        msg::show(kRateRecalcCaption, out.error, msg::Icon::Error, int(msg::Button::Ok), this);
        return;
    }
    tell(rateRunDoneText(), msg::Icon::Warning, this);
    close();
}

// ------------------------------------------------------------ books

BookDescription rateDocumentsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_STAVKIPER");
    d.caption = QStringLiteral("Перерасчет ставок");
    // The two subselects sum the results of each document. They give NULL for a document not yet
    // calculated, which the list's totals count as zero.
    d.listQuery = QStringLiteral(
        " select T_STAVKIPER.*, "
        " (select sum(NACHFULLPER_SUMMA) from T_NACHFULLPER where NACHFULLPER_STAVKIPER_ID = STAVKIPER_NPP) as PERNACH, "
        " (select sum(LGPOTERIFULLPER_SUMMA) from T_LGPOTERIFULLPER "
        "   where LGPOTERIFULLPER_STAVKIPER_ID = STAVKIPER_NPP) as PERLG "
        " from T_STAVKIPER ");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.nameColumn = QStringLiteral("STAVKIPER_STAVKIPER"); // what "выбрать" gives back
    // The rows that hang on a document are no obstacle to deleting it: RateDocumentList::deleteRow
    // takes them along.
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.columns = {{QStringLiteral("STAVKIPER_DATBEG"), QStringLiteral("Интервал|начало")},
                 {QStringLiteral("STAVKIPER_DATEND"), QStringLiteral("Интервал|конец")},
                 {QStringLiteral("STAVKIPER_STAVKIPER"), QStringLiteral("Описание перерасчета"), 250},
                 {QStringLiteral("PERNACH"), QStringLiteral("Сумма перерасчета|Начисления")},
                 {QStringLiteral("PERLG"), QStringLiteral("Сумма перерасчета|Льготы")}};
    EditField selection = editField(QStringLiteral("STAVKIPER_OTBOR_ID"), QStringLiteral("Выборка"), FieldKind::Lookup);
    selection.lookupTable = QStringLiteral("T_OTBOR");
    // The end date's rule names the begin column as its counterpart. prepareRateRecalc refuses an
    // end before the begin by itself, so the calculation does not depend on this rule.
    d.fields = {editField(QStringLiteral("STAVKIPER_DATBEG"), QStringLiteral("Дата начала перерасчета"), FieldKind::Date),
                editField(QStringLiteral("STAVKIPER_DATEND"), QStringLiteral("Дата окончания перерасчета"), FieldKind::Date,
                          fieldrules::Kind::PeriodEnd, QStringLiteral("STAVKIPER_DATBEG")),
                editField(QStringLiteral("STAVKIPER_DATREG"), QStringLiteral("Дата регистрации"), FieldKind::Date),
                selection};
    // The book needs its own list and editor: the totals and the joint delete are in the one, the
    // description, the calculation and the tabs in the other.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new RateDocumentList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new RateDocumentEditor(desc, parent);
    };
    return d;
}

BookDescription rateLinesBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_STAVKIPER_STAVKI");
    d.caption = QStringLiteral("Ставка для перерасчета");
    // Joined like the query in RateLineEditor::loadRow, plus the rate's name. Left joins keep a
    // line visible when its rate, house or accounts are not found.
    d.listQuery = QStringLiteral(
        " select T_STAVKIPER_STAVKI.*, STAVKI_NAME, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, "
        " ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, "
        " STREET_NAME, TIPSTREET_NAME, LSN.LS_NOMLS as LS_NOMLSN, LSK.LS_NOMLS as LS_NOMLSK "
        " from T_STAVKIPER_STAVKI "
        " left join T_STAVKI on STAVKIPER_STAVKI_STAVKI_ID = STAVKI_NPP "
        " left join T_ADRES on STAVKIPER_STAVKI_ADRES_ID = ADRES_NPP "
        " left join S_STREET on ADRES_STREET_ID = STREET_NPP "
        " left join S_TIPSTREET on STREET_TIPSTREET_ID = TIPSTREET_NPP "
        " left join T_LS LSN on STAVKIPER_STAVKI_NOMLSN_ID = LSN.LS_NPP "
        " left join T_LS LSK on STAVKIPER_STAVKI_NOMLSK_ID = LSK.LS_NPP ");
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    // Ties a line to its document; the editor's rates tab docks this book's list with the document
    // key.
    d.parentKeyColumn = QStringLiteral("STAVKIPER_STAVKI_STAVKIPER_ID");
    // The house and range a line records are shown beside the rate: the run
    // does not keep to them, and the user should see what he set.
    d.columns = {{QStringLiteral("STAVKI_NAME"), QStringLiteral("Ставка"), 250},
                 {QStringLiteral("STAVKIPER_STAVKI_TARIF"), QStringLiteral("Тариф")},
                 {QStringLiteral("STREET_NAME"), QStringLiteral("Дом|улица"), 140},
                 {QStringLiteral("ADRES_DOM_CIFRA"), QStringLiteral("Дом|№"), 50},
                 {QStringLiteral("ADRES_DOM_BUKVA"), QStringLiteral("Дом|литера"), 50},
                 {QStringLiteral("LS_NOMLSN"), QStringLiteral("Л/с|начальный"), 90},
                 {QStringLiteral("LS_NOMLSK"), QStringLiteral("Л/с|конечный"), 90}};
    EditField rate = editField(QStringLiteral("STAVKIPER_STAVKI_STAVKI_ID"), QStringLiteral("Ставка"), FieldKind::Lookup);
    rate.lookupTable = QStringLiteral("T_STAVKI");
    // Only rate and tariff are described as fields. The house and the two accounts are added by
    // RateLineEditor, which also answers for their columns.
    d.fields = {rate, editField(QStringLiteral("STAVKIPER_STAVKI_TARIF"), QStringLiteral("Тариф"), FieldKind::Decimal,
                                fieldrules::Kind::NonNegative)};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new RateLineEditor(desc, parent);
    };
    return d;
}

BookDescription rateMonthsBook()
{
    // Everything but the two factories comes from the shared description of month rows; the list
    // is replaced for its order, the editor for its table.
    BookDescription d = monthRowsBook(rateMonthTable());
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new RateMonthList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new RateMonthEditor(desc, parent);
    };
    return d;
}

// The names registered here are those that calculate, dockPage and dockRows ask for. The run
// window is not a book and is registered with a factory of its own.
void registerRateRecalcWindows()
{
    refbooks::registerBook(rateDocumentsBook());
    refbooks::registerBook(rateLinesBook());
    refbooks::registerBook(rateMonthsBook());
    windows::registerWindow(QString::fromLatin1(kRateRunWindow),
                            [](QWidget *parent) -> QWidget * { return new RateRunWindow(parent); });
}

} // namespace billing

/*
 * Shows the benefits of one account as a list and edits one of them in a card. The list builds its
 * own SELECT from the host's query, the account and the archive view, and turns the deletion of a
 * calculated benefit into archiving. The card loads a row, remembers the owner, archive state and
 * key values it found, and on saving passes its values with that memory to the rules. saveAllowed
 * must run before writeRow, because it leaves the chosen action in m_action. Further tabs dock the
 * spreads and calculations of a stored benefit.
 */
#include "accountbenefitswindows.h"

#include "accounts/accountlist.h"
#include "accounts/residents.h"
#include "benefitspreads.h"
#include "dockedlists.h"
#include "personbenefits.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/usagecheck.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace benefits {

using refbooks::BookDescription;

namespace {

// The select of the list as the account editor hands it over, without a
// condition.
const QString kListSelect = QStringLiteral(
    " select T_LGOTU.*, GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, GILEC_TIPPROG_ID, LG_NAZVLG, "
    " S_DANET1.DANET_NAME as DANET_ESTRASHCET, DOLI_NPP, t_doli.doli_chisl||'/'||t_doli.doli_znam as DOLI_CHISLZNAM, "
    " S_DANET2.DANET_NAME as DANET_SOBSTVENNIK "
    " from T_LGOTU "
    " left join S_LG on (LGOTU_LG_ID=LG_NPP) "
    " left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) "
    " left join S_DANET S_DANET1 on (LGOTU_ESTRASHCET=S_DANET1.DANET_ID) "
    " left join T_DOLI on (GILEC_DOLI_ID=DOLI_NPP) "
    " left join S_DANET S_DANET2 on (GILEC_PRVLAD=S_DANET2.DANET_ID) ");

// Dates before 1900 are the old data's "no date": drawn empty.
class BlankOldDates : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only a ten-character text that parses as dd.MM.yyyy is treated as a date, so other columns
    // of the grid pass through untouched. "30.12.1899" is drawn empty and "01.01.1900" is drawn as
    // it stands. The value in the model does not change, only what is painted.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        const QString text = value.toString();
        if (text.size() == 10) {
            const QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
            if (d.isValid() && d < QDate(1900, 1, 1))
                return {};
        }
        return QStyledItemDelegate::displayText(value, locale);
    }
};

// There is only an OK button and the answer is dropped, so this can inform the user but not ask.
void warnOk(QWidget *parent, const RuleMessage &m)
{
    msg::show(m.caption, m.text, msg::Icon::Warning, int(msg::Button::Ok), parent);
}

// Fills the page with one named panel and returns the panel, not the page. pageShown relies on
// this nesting when it compares a panel's parentWidget() with the current page.
QWidget *panelOf(QWidget *page, const char *name)
{
    auto *panel = new QWidget(page);
    panel->setObjectName(QString::fromLatin1(name));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(panel);
    return panel;
}

} // namespace

// ------------------------------------------------------------ list

AccountBenefitsList::AccountBenefitsList(const BookDescription &description, QWidget *parent)
    : BookList(description, parent)
{
    resize(900, 450);
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(QStringLiteral("Что просматривать"), bar));
    archiveView = new QComboBox(bar);
    archiveView->setObjectName(QStringLiteral("sComboBoxWhere"));
    archiveView->addItems(accounts::archiveViews());
    row->addWidget(archiveView);
    row->addStretch();
    // The bar goes above everything else, at position 0. This works only while the base list uses
    // a box layout; with another kind the bar would not be placed in it.
    if (auto *l = qobject_cast<QBoxLayout *>(layout()))
        l->insertWidget(0, bar);
    // A change made while the list is hidden runs no query; listSql reads the combo box again at
    // the next opening.
    connect(archiveView, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            reopen();
    });
    // The grid does not take ownership of a delegate set this way, so the grid is passed as its
    // parent to have it deleted along with the grid.
    grid->setItemDelegate(new BlankOldDates(grid));
}

// Resets the archive view, then docks for the given account.
void AccountBenefitsList::dock(QWidget *panel, int account)
{
    {
        // Every docking starts without the archive.
        const QSignalBlocker block(archiveView);
        // Signals are blocked because this change would otherwise reopen a visible list while it
        // still belongs to the previous account. The block ends with the braces, before the base
        // class docks.
        archiveView->setCurrentIndex(0);
    }
    BookList::dock(panel, account);
}

// Joins the base select with the conditions. With the first archive view the result ends in "where
// (LGOTU_NOMLS_ID = ?) and (LGOTU_ARHIVE <> 1)". There is exactly one question mark, and
// listParams must supply one value for it, so a new placeholder needs a change in both methods.
QString AccountBenefitsList::listSql() const
{
    // The host's select, when it gave one; its account condition is the
    // key this list holds, bound below.
    QString select = property("BaseSql").toStringList().join(QLatin1Char('\n')).trimmed();
    // A host's select may end in an open "where". Its five letters are cut off, because the clause
    // built below brings its own.
    if (select.endsWith(QLatin1String("where"), Qt::CaseInsensitive))
        select.chop(5);
    if (select.trimmed().isEmpty())
        select = description().listQuery;
    QStringList conditions{QStringLiteral("LGOTU_NOMLS_ID = ?")};
    // The middle view gives no condition, and an empty one would leave "()" in the SQL.
    const QString view = archiveViewCondition(archiveView->currentIndex());
    if (!view.isEmpty())
        conditions << view;
    return select + QStringLiteral("\n where (") + conditions.join(QStringLiteral(") and (")) + QStringLiteral(") ");
}

// Binds the account for the single placeholder of listSql. A list that is not docked, or has no
// parent filter, binds -1 instead of an account's key.
QList<fb::Value> AccountBenefitsList::listParams() const
{
    return {isDocked() && parentFilter ? parentFilter->value() : -1};
}

// Takes one of two ways: a calculated benefit is offered the archive, and any other is deleted
// once the user confirms and nothing refers to it. The delete mode of
// accounts::chooserInDeleteMode sends a calculated benefit down the second way too.
void AccountBenefitsList::deleteRow()
{
    if (rowCount() == 0 || !refbooks::archiveGuard(this))
        return;
    // Read before moveOffCurrentRow changes the current row, since the delete further down still
    // needs the key of the row the user meant.
    const int key = currentKey();
    const bool calculated = value(currentRow(), QStringLiteral("LGOTU_ESTRASHCET")).toInt() == 1;
    if (calculated && !accounts::chooserInDeleteMode()) {
        // History of earlier periods stays: the benefit goes to the archive.
        if (msg::show(QStringLiteral("Внимание"), texts::calculatedDeleteQuestion(), msg::Icon::Warning,
                      int(msg::Button::Yes) | int(msg::Button::No), this)
            != msg::Button::Yes)
            return;
        // The value 1 goes to the benefit and both spreads in one transaction, and the list is
        // then read again.
        setBenefitArchive(db(), key, 1);
        reopen();
        return;
    }
    if (!confirmDelete())
        return;
    // When the check fails the row stays. The report window is shown first and its lines are
    // cleared afterwards.
    if (!usage::CheckReferenceUsage(QStringLiteral("T_LGOTU"), key)) {
        FormRichText *log = formRichText();
        windows::showModal(log);
        log->clearLines();
        return;
    }
    moveOffCurrentRow();
    IBStoredProcDelete.clearParams();
    IBStoredProcDelete.setProcName(QStringLiteral("T_LGOTU_D"));
    IBStoredProcDelete.setParam(QStringLiteral("LGOTU_NPP"), key);
    // The list is reopened only after this call has returned, so a delete that throws leaves here
    // without reaching the refresh.
    fb::inTransaction(IBTransactionDelete, [&] { IBStoredProcDelete.execProc(); });
    reopen();
}

// ------------------------------------------------------------ card

AccountBenefitEditor::AccountBenefitEditor(const BookDescription &description, QWidget *parent)
    : KeyedEditor(description, {}, {}, parent)
{
    resize(1340, 700);
    // The page scrolls inside on a small screen; the buttons stay in view.
    auto *content = new QWidget;
    QScrollArea *scroll = forms::scrollingPage(content);
    // Three columns as wide as each other: the benefit and the first
    // document, the second and third documents, the book's card of the
    // benefit; so that a document's name, series, number and dates read
    // whole on a laptop's screen.
    auto *columns = new QHBoxLayout(content);
    auto *left = new QVBoxLayout;
    auto *middle = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(middle, 1);

    auto *group = new QGroupBox(QStringLiteral("Льгота"), content);
    group->setObjectName(QStringLiteral("GroupBoxLgota"));
    auto *bf = new QFormLayout(group);
    moveRow(fieldsLayout, keyEdit, bf);
    // The key and the visible name are separate fields. Whoever changes one must set the other, as
    // chooseBenefit and showRow do.
    benefitKey = own(forms::makeKeyEdit(group, QStringLiteral("LGOTU_LG_ID")));
    benefitName = new LookupEdit(group);
    benefitName->setObjectName(QStringLiteral("LG_NAME"));
    bf->addRow(QStringLiteral("Льгота"), benefitName);
    connect(benefitName, &LookupEdit::buttonClicked, this, &AccountBenefitEditor::chooseBenefit);
    starts = new BlankDateEdit(group);
    starts->setObjectName(QStringLiteral("LGOTU_DATNLG"));
    bf->addRow(QStringLiteral("Дата начала"), own(starts));
    ends = new BlankDateEdit(group);
    ends->setObjectName(QStringLiteral("LGOTU_DATKLG"));
    bf->addRow(QStringLiteral("Дата окончания"), own(ends));
    // A benefit ends no earlier than it starts.
    fieldrules::declare(starts, fieldrules::Kind::None, QStringLiteral("Дата начала льготы"));
    // The rule finds the start date by its object name, so the name has to be set on the field
    // before this line.
    fieldrules::declare(ends, fieldrules::Kind::PeriodEnd, QStringLiteral("Дата окончания льготы"),
                        starts->objectName());
    persons = new IntegerEdit(group);
    persons->setObjectName(QStringLiteral("LGOTU_KOLVOCHEL"));
    // Zero can be entered here; it is checkBeforeDates that refuses it when the card is saved.
    persons->setRange(0, 1000);
    own(persons);
    bf->addRow(QStringLiteral("Количество человек"), persons);
    resident = makeKeyedChoice(group, QStringLiteral("GILEC_NAME"), QStringLiteral("LGOTU_GILEC_ID"));
    resident.names->setMinimumWidth(280);
    bf->addRow(QStringLiteral("Жилец"), resident.names);
    // activated fires only when the user picks an entry. Choices made by code, as in showRow,
    // therefore bring up no owner warning.
    connect(resident.names, &QComboBox::activated, this, &AccountBenefitEditor::residentChosen);
    archiveBox = new QComboBox(group);
    archiveBox->setObjectName(QStringLiteral("sComboBoxArhive"));
    // The order matters: the index equals the archive flag, 0 for a live benefit and 1 for an
    // archived one.
    archiveBox->addItems({QStringLiteral("рассчитывать льготу"), QStringLiteral("не рассчитывать льготы (отправить в архив)")});
    bf->addRow(QStringLiteral("Рассчитывать"), archiveBox);
    // Hidden: what the card writes back as loaded, and the flags behind the box.
    auto hiddenNumber = [&](const char *name) {
        auto *s = new QSpinBox(group);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, 1000);
        s->hide();
        return own(s);
    };
    dependants = hiddenNumber("LGOTU_EGD");
    archiveFlag = hiddenNumber("LGOTU_ARHIVE");
    calculatedFlag = hiddenNumber("LGOTU_ESTRASHCET");
    // The box and the hidden flag follow each other. Picking entry 1 sets the flag to 1, whose
    // signal finds the box at 1 already and stops there. A flag set by code moves the box in the
    // same way.
    connect(archiveBox, &QComboBox::currentIndexChanged, archiveFlag, [this](int i) { archiveFlag->setValue(i == 1 ? 1 : 0); });
    connect(archiveFlag, &QSpinBox::valueChanged, archiveBox, [this](int v) {
        if (archiveBox->currentIndex() != v)
            archiveBox->setCurrentIndex(v);
    });
    left->addWidget(group);

    // The three slots are built alike. n is the number used in column names, so documents[n - 1]
    // is the slot itself.
    for (int n = 1; n <= 3; ++n) {
        DocumentSlot &slot = documents[n - 1];
        slot = makeDocumentSlot(content, n);
        own(slot.key);
        for (QLineEdit *e : {slot.series, slot.number, slot.organisation})
            own(e);
        own(slot.issued);
        own(slot.ends);
        // n is captured by value, because the loop has long ended when the button is clicked.
        connect(slot.name, &LookupEdit::buttonClicked, this, [this, n] { chooseDocument(n); });
        // The issuing organisation is typed or taken from the book.
        QAction *pick = slot.organisation->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                                     QLineEdit::TrailingPosition);
        pick->setObjectName(QStringLiteral("LGOTU_DOC_ORG%1_BUTTON").arg(n));
        // The button works only while the organisations book is registered. The state is set once
        // now and again at each change the registry announces.
        auto enable = [pick] { pick->setEnabled(windows::isRegistered(QStringLiteral("A_S_ORGANIZ"))); };
        enable();
        connect(windows::notifier(), &windows::Notifier::changed, pick, enable);
        connect(pick, &QAction::triggered, this, [this, n] { chooseOrganisation(n); });
        for (QWidget *w : std::initializer_list<QWidget *>{slot.name, slot.series, slot.number, slot.organisation,
                                                           slot.issued, slot.ends})
            forms::setColourRole(w, forms::MainRole);
        (n == 1 ? left : middle)->addWidget(slot.group);
    }
    left->addStretch();
    middle->addStretch();
    for (QWidget *w : std::initializer_list<QWidget *>{benefitName, starts, ends, persons, resident.names})
        forms::setColourRole(w, forms::ImportantRole);
    forms::setColourRole(keyEdit, forms::SecondaryRole);

    characteristics = new BenefitCharacteristics(content);
    columns->addWidget(characteristics, 1);
    fieldsLayout->addRow(scroll);

    // The documents presented one by one are kept in the three slots above.
    pages->setTabText(1, QStringLiteral("Документы на льготу"));
    // The page still gets its panel, although its tab is hidden in the next step.
    panelOf(extraPage, "Panel_DOCLG");
    pages->setTabVisible(1, false);
    // Adds a tab and returns the inner panel, into which pageShown later docks a list.
    auto page = [&](const char *name, const char *panel, const char *title) {
        auto *p = new QWidget;
        p->setObjectName(QString::fromLatin1(name));
        QWidget *w = panelOf(p, panel);
        pages->addTab(p, QString::fromUtf8(title));
        return w;
    };
    utilitiesPanel = page("TabSheet3", "Panel_LGOTUKU", "Распространение на ком. усл.");
    sharesPanel = page("TabSheet4", "Panel_LGOTUDOLI", "Распространение по долям");
    calculationsPanel = page("TabSheet5", "Panel_LGPOTERIFULL", "Начисления льготы");
    connect(pages, &QTabWidget::currentChanged, this, &AccountBenefitEditor::pageShown);

    // "Закрыть" refuses while the utility spread reaches more people than
    // the benefit is for.
    closeButton->disconnect(this);
    // The base class's connection from this button to the window has just been removed. Left in
    // place, it would still act on the click beside closeClicked, and the test there could not
    // hold the window open.
    connect(closeButton, &QPushButton::clicked, this, &AccountBenefitEditor::closeClicked);
}

// Takes the rules' view of the card from the widgets, including edits not saved yet. Without an
// account field the account stays -1, and without a chosen resident the holder is 0.
AccountBenefit AccountBenefitEditor::cardValues() const
{
    AccountBenefit b;
    b.npp = keyEdit->value();
    if (auto *a = qobject_cast<QSpinBox *>(input(QStringLiteral("LGOTU_NOMLS_ID"))))
        b.account = a->value();
    b.holder = resident.chosen(0);
    b.benefit = benefitKey->value();
    b.dependants = dependants->value();
    b.persons = persons->value();
    b.starts = starts->date();
    b.ends = ends->date();
    // The three slots are copied whether filled or not; BenefitDocument::given() later decides by
    // the kind alone.
    for (int n = 0; n < 3; ++n) {
        const DocumentSlot &s = documents[n];
        BenefitDocument &d = b.documents[n];
        d.kind = s.key->value();
        d.series = s.series->text();
        d.number = s.number->text();
        d.organisation = s.organisation->text();
        d.issued = s.issued->date();
        d.ends = s.ends->date();
    }
    b.calculated = calculatedFlag->value();
    b.archived = archiveFlag->value();
    return b;
}

// Combines the mode read from the window caption with what was remembered at loading. A caption
// that says neither edit nor new means View, so the captions must be set before any rule is asked.
CardContext AccountBenefitEditor::context() const
{
    CardContext c;
    const QString caption = windowTitle();
    c.mode = forms::captionIsEdit(caption) ? CardMode::Edit : forms::captionIsNew(caption) ? CardMode::New : CardMode::View;
    c.archiveAtLoad = m_archiveAtLoad;
    c.keysAtLoad = m_keysAtLoad;
    c.storedOwner = m_storedOwner;
    c.calculatedOverride = m_override;
    return c;
}

// Forgets everything tied to the previous benefit. Without this, a lock lifted on one benefit
// would stay lifted for the next, and an old stored owner could set off a replacement of spreads.
void AccountBenefitEditor::afterClear()
{
    KeyedEditor::afterClear();
    m_override = false;
    // showRow may have disabled these fields for a calculated benefit.
    setKeyFieldsEnabled(true);
    characteristics->load(-1);
    resident.clear();
    m_archiveAtLoad = 0;
    m_keysAtLoad = {};
    m_storedOwner = 0;
    m_heldOwner = 0;
    // A new card has no row for showRow to take the account from, so the residents are loaded here
    // from the account field.
    if (EditNpp == -1) {
        if (auto *a = qobject_cast<QSpinBox *>(input(QStringLiteral("LGOTU_NOMLS_ID"))))
            loadResidents(a->value());
        archiveBox->setCurrentIndex(0);
    }
}

// A row that has disappeared leaves m_row empty after the message, and showRow then stops before
// touching the fields of this class.
void AccountBenefitEditor::loadRow()
{
    m_row = readBenefitRow(db(), EditNpp);
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

// Fills what the base class does not: the residents, the names beside the keys, and the remembered
// state. The order counts, as the residents must be in the list before one of them can be chosen.
void AccountBenefitEditor::showRow()
{
    KeyedEditor::showRow();
    if (m_row.isEmpty())
        return;
    const int account = int(m_row.value(QStringLiteral("LGOTU_NOMLS_ID")).toInt());
    const fb::Value holderValue = m_row.value(QStringLiteral("LGOTU_GILEC_ID"));
    // A benefit stored without a resident is treated as holder 0.
    const int holder = holderValue.isNull() ? 0 : int(holderValue.toInt());
    loadResidents(account);
    resident.choose(holder);
    benefitName->setText(m_row.value(QStringLiteral("LG_NAZVLG")).toString());
    for (int n = 1; n <= 3; ++n)
        documents[n - 1].name->setText(m_row.value(QStringLiteral("DOCLGS_NAME%1").arg(n)).toString());
    archiveBox->setCurrentIndex(archiveFlag->value() == 1 ? 1 : 0);
    // Read back from the list, so it is the same value cardValues will report while the user
    // changes nothing.
    m_heldOwner = resident.chosen(0);
    if (EditMode) {
        // These three are the baseline that a later save is measured against.
        m_storedOwner = m_heldOwner;
        m_archiveAtLoad = archiveFlag->value();
        // Apart from the account, the values come from the widgets and not from the row.
        // decideAfterDates compares them with values read from the same widgets, so a limit
        // applied by a widget cannot look like an edit. The order follows the fields of
        // BenefitKeyValues.
        m_keysAtLoad = {account, m_heldOwner, benefitKey->value(), dependants->value(), persons->value()};
        if (calculatedFlag->value() == 1)
            setKeyFieldsEnabled(false);
    } else {
        // A copy is a new benefit: live, never calculated, with spreads of its own.
        archiveFlag->setValue(0);
        // With calculated at 0 the lock does not apply, so the copy's fields remain open for
        // editing.
        calculatedFlag->setValue(0);
    }
    characteristics->load(benefitKey->value());
}

// Lists all residents of the account, archived ones included, so that an old benefit can still
// show its holder. The archive flag goes into the item's text. Nobody stays chosen at the end, and
// a caller that knows the holder must choose him afterwards.
void AccountBenefitEditor::loadResidents(int account)
{
    resident.clear();
    fb::Query q(&db());
    q.setSql(QStringLiteral(" select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_ARHIVE, RODSTVO_NAME "
                            " from T_GILEC left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) "
                            " where GILEC_NOMLS_ID = ? order by GILEC_NPP "));
    q.setParam(0, account);
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        const int key = int(q.value(r, 0).toInt());
        resident.add(residentItemText(key, q.value(r, 1).toString(), q.value(r, 2).toString(), q.value(r, 3).toString(),
                                      q.value(r, 4).toInt() == 1),
                     key);
    }
    q.transaction()->commit();
    // A combo box can select the first entry added to it by itself; this keeps that resident from
    // being taken for the beneficiary.
    resident.choose(-1);
}

// Follows the user's choice in m_heldOwner but writes nothing. With stored owner 5, choosing 7 in
// an edited card warns and holds 7. Going back to 5 gives no warning, and the save then finds no
// change of owner.
void AccountBenefitEditor::residentChosen(int index)
{
    // The keys stand in a second list at the same index as the names, so both lists must be filled
    // together.
    const int chosen = index < 0 ? 0 : resident.keys->itemText(index).toInt();
    // A benefit calculated in an earlier period keeps its beneficiary.
    if (calculatedFlag->value() == 1 && archiveFlag->value() == m_archiveAtLoad) {
        // The box already shows the new name, so the earlier one has to be put back before the
        // message appears.
        resident.choose(m_heldOwner);
        warnOk(this, {QStringLiteral("Внимание"), texts::calculatedLocked()});
        return;
    }
    // Picking the same resident again is no change and must not mark the card as edited.
    if (chosen == m_heldOwner)
        return;
    // The spreads are replaced when the card is saved, not now: closing
    // without saving keeps them.
    if (forms::captionIsEdit(windowTitle()) && m_storedOwner > 0 && chosen != m_storedOwner)
        warnOk(this, {QStringLiteral("ВНИМАНИЕ"), texts::ownerChangeWarning()});
    m_heldOwner = chosen;
    markChanges();
}

// The resident is held in a pair of lists rather than one plain field, so this column is answered
// here, with 0 for nobody. Other columns go to the base class.
fb::Value AccountBenefitEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("LGOTU_GILEC_ID"))
        return resident.chosen(0);
    return KeyedEditor::columnValue(column);
}

// Runs all checks on one snapshot of the card and leaves the outcome in m_action for writeRow.
// Messages are shown as they come up, so the user may see a notice and then a refusal in one
// attempt.
bool AccountBenefitEditor::saveAllowed()
{
    // Set first so that an early return cannot leave the action of a previous save behind.
    m_action = SaveAction::Refuse;
    if (!refbooks::archiveGuard(this))
        return false;
    const AccountBenefit b = cardValues();
    const CardContext ctx = context();
    const RuleCheck check = checkBeforeDates(db(), b, ctx);
    for (const RuleMessage &m : check.notices)
        warnOk(this, m);
    if (check.refusal) {
        warnOk(this, *check.refusal);
        return false;
    }
    // The start, the end and then the documents' dates are checked in this order. A blank date is
    // skipped; the first one that fails gets the focus and stops the save, so only one is dealt
    // with at a time.
    for (BlankDateEdit *d : {starts, ends, documents[0].issued, documents[0].ends, documents[1].issued, documents[1].ends,
                             documents[2].issued, documents[2].ends}) {
        if (!d->isBlank() && !forms::checkDateText(d->maskText(), fieldrules::labelOf(d))) {
            d->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    const SaveDecision decision = decideAfterDates(db(), b, ctx);
    // A message does not always mean a refusal: the archive transfer is announced here too and
    // then goes ahead.
    if (decision.message)
        warnOk(this, *decision.message);
    m_action = decision.action;
    return decision.action != SaveAction::Refuse;
}

// Relies on m_action as saveAllowed left it. After a successful write the remembered owner and
// archive state move on to what is now stored, because the card may be saved again without being
// loaded anew.
void AccountBenefitEditor::writeRow(bool insert)
{
    const AccountBenefit b = cardValues();
    if (m_action == SaveAction::ArchiveOnly) {
        // A calculated benefit: its archive state alone, with both spreads.
        setBenefitArchive(db(), b.npp, b.archived);
        // Without this a second save would again see a changed archive state and choose
        // ArchiveOnly once more.
        m_archiveAtLoad = b.archived;
    } else {
        int key = -1;
        try {
            key = writeAccountBenefit(db(), b, insert ? SaveAction::Insert : SaveAction::Update, context());
        } catch (const usage::HoldRefused &e) {
            // A book row the card names was deleted by another user.
            msg::show(QStringLiteral("Внимание"), e.message(), msg::Icon::Warning, int(msg::Button::Ok), this);
            // Tells the base class that nothing was written. The return that follows keeps the key
            // and the remembered owner as they were, since the database did not change.
            refuseWrite();
            return;
        }
        keyEdit->setValue(key);
        if (insert)
            archiveFlag->setValue(0); // a new benefit starts calculated
        // If the owner changed from 5 to 7 and this still said 5, the next save would delete the
        // spreads of 7 and create first ones again, losing any changes made to them in between.
        m_storedOwner = b.holder;
        m_heldOwner = b.holder;
        m_archiveAtLoad = archiveFlag->value();
    }
    // The list that opened the card is read again and placed on this benefit, provided it is still
    // visible.
    if (Caller && Caller->isVisible())
        Caller->reopenOn(keyEdit->value());
}

// Compares the stored spread rows with the number now on the card, saved or not. Three rows with 2
// on the card give true, two rows give false. Outside an edited card with a key the answer is
// false and the database is not asked.
bool AccountBenefitEditor::moreSpreadRowsThanPersons()
{
    return forms::captionIsEdit(windowTitle()) && keyEdit->value() > 0
           && utilitySpreadCount(db(), keyEdit->value()) > persons->value();
}

// Here the window can still be kept open, so the user is stopped and returns to the card. Other
// ways of closing reach closeEvent, which only warns.
void AccountBenefitEditor::closeClicked()
{
    if (moreSpreadRowsThanPersons()) {
        warnOk(this, {QStringLiteral("ВНИМАНИЕ"), texts::moreSpreadRowsThanPersons()});
        return;
    }
    close();
}

// Lets the base class decide first; the rest applies only if the window really closes.
void AccountBenefitEditor::closeEvent(QCloseEvent *e)
{
    // While this is set, a reject() made during the base class's closing goes to the base version.
    // Otherwise reject() would call close() again from inside the closing.
    m_closing = true;
    KeyedEditor::closeEvent(e);
    m_closing = false;
    // The closing was turned down, so the card stays as it is, locked fields included.
    if (!e->isAccepted())
        return;
    // The closing has already been accepted, so this message reports the mismatch without
    // preventing it.
    if (moreSpreadRowsThanPersons())
        warnOk(this, {QStringLiteral("ВНИМАНИЕ"), texts::closingWithMoreRows()});
    setKeyFieldsEnabled(true);
}

void AccountBenefitEditor::reject()
{
    // Esc reaching the window itself closes it as every other way does, with
    // the question and the closing test.
    if (m_closing)
        KeyedEditor::reject();
    else
        close();
}

// Needs Ctrl, Alt and Shift together and returns true when it has used the key. F9 switches the
// override that decideAfterDates reads, and F10 enables the locked fields. They are independent:
// changing persons on a calculated benefit takes F10 to reach the field and F9 to have the save
// accepted.
bool AccountBenefitEditor::hiddenKey(QKeyEvent *k)
{
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    if ((k->modifiers() & all) != all)
        return false;
    if (k->key() == Qt::Key_F9) {
        m_override = !m_override;
        return true;
    }
    if (k->key() == Qt::Key_F10) {
        setKeyFieldsEnabled(true);
        return true;
    }
    return false;
}

// Handles keys that arrive at the window itself; those sent to a focused field are seen first by
// eventFilter.
void AccountBenefitEditor::keyPressEvent(QKeyEvent *e)
{
    if (hiddenKey(e)) {
        e->accept();
        return;
    }
    KeyedEditor::keyPressEvent(e);
}

// Looks at a key press only when it is sent to the widget with the focus, so the same press is not
// acted on again for another watched object.
bool AccountBenefitEditor::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && o == focusWidget()) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (hiddenKey(k))
            return true;
        for (int n = 1; n <= 3; ++n) {
            if (o != documents[n - 1].name)
                continue;
            // A document slot emptied by Delete holds the kind 0.
            if (k->key() == Qt::Key_Delete) {
                documents[n - 1].name->clear();
                // A kind of 0 is below 1, so given() is false and the rules see an empty slot. The
                // name alone would not do, because only the key is saved.
                documents[n - 1].key->setValue(0);
                return true;
            }
            if (k->key() == Qt::Key_F4) {
                // F4 takes the same path as a click on the field's button and ends in
                // chooseDocument.
                documents[n - 1].name->clickButton();
                return true;
            }
        }
    }
    return KeyedEditor::eventFilter(o, e);
}

// Dates, documents and the archive box are not in this list, so they can still be edited on a
// calculated benefit, in line with the lock in decideAfterDates.
void AccountBenefitEditor::setKeyFieldsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{dependants, benefitName, persons, resident.names})
        w->setEnabled(on);
}

// Cancelling the book leaves the card untouched. A choice updates the key, the name and the
// characteristics together, so the right column always describes the benefit that will be saved.
void AccountBenefitEditor::chooseBenefit()
{
    const auto c = lookup::choose(QStringLiteral("A_S_LG"), benefitKey->value());
    if (!c)
        return;
    benefitKey->setValue(c->npp);
    benefitName->setText(c->name);
    characteristics->load(c->npp);
    markChanges();
}

// n counts from 1, as in the column names. The key and the name are set together, and the slot's
// series, number and dates stay as typed.
void AccountBenefitEditor::chooseDocument(int n)
{
    DocumentSlot &s = documents[n - 1];
    const auto c = lookup::choose(QStringLiteral("A_S_DOCLGS"), s.key->value());
    if (!c)
        return;
    s.key->setValue(c->npp);
    s.name->setText(c->name);
    markChanges();
}

// Only the name is copied as text. No key is kept, which is why the book is opened with -1 rather
// than on a current entry.
void AccountBenefitEditor::chooseOrganisation(int n)
{
    if (const auto c = lookup::choose(QStringLiteral("A_S_ORGANIZ"), -1)) {
        documents[n - 1].organisation->setText(c->name);
        markChanges();
    }
}

// Docks the list belonging to the tab just opened, with the keys as they are at that moment.
// Docking again at each visit lets the tab follow a benefit or resident changed in the meantime.
void AccountBenefitEditor::pageShown(int index)
{
    // The index can be out of date if another handler of the same signal has already switched the
    // tabs back.
    if (index != pages->currentIndex() || !forms::captionIsEdit(windowTitle()) || keyEdit->value() <= 0)
        return; // a new benefit is written first (the family's question)
    BenefitKeys k;
    if (auto *a = qobject_cast<QSpinBox *>(input(QStringLiteral("LGOTU_NOMLS_ID"))))
        k.account = a->value();
    k.benefit = keyEdit->value();
    // An account without residents gives -1, while residents with nobody chosen give 0.
    k.holder = resident.names->count() > 0 ? resident.chosen(0) : -1;
    k.bookBenefit = benefitKey->value();
    QWidget *page = pages->widget(index);
    // The tab widget holds the outer page and the member points to the panel inside it, so the
    // parents are compared.
    if (page == utilitiesPanel->parentWidget())
        dockUtilitySpreads(utilitiesPanel, k);
    else if (page == sharesPanel->parentWidget())
        dockShareSpreads(sharesPanel, k);
    else if (page == calculationsPanel->parentWidget())
        dockBenefitCalculations(calculationsPanel, k);
}

// ------------------------------------------------------------ description

BookDescription accountBenefitsBook()
{
    // Describes the book to the shared list and editor framework. The two factories at the end are
    // what bring in the classes above in place of general ones.
    BookDescription d;
    d.table = QStringLiteral("T_LGOTU");
    d.windowName = QStringLiteral("T_LGOTUN");
    d.caption = QStringLiteral("Льготы по л/с");
    // A benefit row is not identified by a code or name of its own, so the checks tied to those
    // are switched off.
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    d.parentKeyColumn = QStringLiteral("LGOTU_NOMLS_ID");
    // Used by listSql only when the host has given no select of its own.
    d.listQuery = kListSelect;
    // Each column named here has to be present in the select. T_LGOTU.* supplies those starting
    // with LGOTU_, while the rest come from the joins, so a host's own select must return them as
    // well.
    d.columns = {{QStringLiteral("LG_NAZVLG"), QStringLiteral("Льгота"), 260},
                 {QStringLiteral("LGOTU_KOLVOCHEL"), QStringLiteral("Количество человек на льготу"), 90},
                 {QStringLiteral("LGOTU_DATNLG"), QStringLiteral("Время действия льготы|Начало"), 85},
                 {QStringLiteral("LGOTU_DATKLG"), QStringLiteral("Время действия льготы|Окончание"), 85},
                 {QStringLiteral("GILEC_NAMEF"), QStringLiteral("Льготник|Фамилия"), 110},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Льготник|Имя"), 90},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Льготник|Отчество"), 100},
                 {QStringLiteral("DANET_ESTRASHCET"), QStringLiteral("Был расчет льготы в другом периоде"), 90},
                 {QStringLiteral("DANET_SOBSTVENNIK"), QStringLiteral("Собственник"), 80},
                 {QStringLiteral("DOLI_CHISLZNAM"), QStringLiteral("Доля"), 60}};
    // The parent passed in owns the new window, here and in makeEditor.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new AccountBenefitsList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new AccountBenefitEditor(desc, parent);
    };
    return d;
}

} // namespace benefits

/*
 * Shows the book of benefits with quick searches and two filters, and edits a benefit on a
 * two-column page with two more pages for its documents and its accounts. The list keeps its
 * filter in m_filter and the inherited conditions; the handlers set these first and then reopen,
 * and listSql picks the statement. In the editor afterClear fills the main-benefit drop-down,
 * showRow selects in it and columnValue reads it back. The further pages are filled only when
 * their tab is shown, from the key in keyEdit. The description at the end supplies the fields that
 * the editor rearranges by name.
 */
#include "benefitsbook.h"

#include "benefitforms.h"
#include "dockedlists.h"
#include "housing/gridhint.h"
#include "platform/formwidgets.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QAction>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace benefits {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

// Used by the description and by the Calculated filter alike, so that the grid finds the same
// columns under either query. A column added to the grid has to be added here.
const QString kListColumns =
    QStringLiteral(" select LG_NPP, LG_NOMLG, LG_KATEG, LG_KODLG_GCGS, LG_NAZVLG, LG_LG_GROUP_ID from S_LG ");
const QString kByName = QStringLiteral(" order by LG_NAZVLG ");

// The kinds of area and of persons: Delete leaves the key 0, as a value
// removed from these columns always was.
const QStringList kZeroOnDelete{QStringLiteral("TEHOB_PLOSHAD_NAME"), QStringLiteral("OPLG_PLOSHAD_NAME"),
                                QStringLiteral("OTOPL_PLOSHAD_NAME"), QStringLiteral("KU_CHEL_NAME")};

} // namespace

// ------------------------------------------------------------ list

BenefitsList::BenefitsList(const BookDescription &description, QWidget *parent) : BookList(description, parent)
{
    resize(760, 560);
    // The cast is unchecked: it relies on the base list having a vertical box layout with the grid
    // in it.
    auto *box = static_cast<QVBoxLayout *>(layout());
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    auto *h = new QHBoxLayout(top);
    h->setContentsMargins(2, 2, 2, 2);
    // Builds one captioned search box; Enter in it searches its own column. The column name is
    // copied into the handler because the handler runs long after this constructor has ended.
    auto search = [&](const char *name, const char *label, const char *column) {
        h->addWidget(new QLabel(QString::fromUtf8(label), top));
        auto *e = new QLineEdit(top);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(70);
        h->addWidget(e);
        connect(e, &QLineEdit::returnPressed, this,
                [this, e, c = QString::fromLatin1(column)] { searchBy(c, e->text()); });
        return e;
    };
    numberSearch = search("NOMLG", "Номер", "LG_NOMLG");
    categorySearch = search("KATEG", "Категория", "LG_KATEG");
    centreSearch = search("KODLG_GCGS", "Код по ГЦЖС", "LG_KODLG_GCGS");
    h->addWidget(new QLabel(QStringLiteral("Группа"), top));
    groupBox = new QComboBox(top);
    groupBox->setObjectName(QStringLiteral("sComboBoxLGGroup"));
    groupBox->setEditable(false);
    groupBox->setMinimumWidth(160);
    h->addWidget(groupBox, 1);
    // Hidden twin of groupBox: item i holds the key of the group shown as item i. Whatever fills
    // or selects in one box must do the same in the other, or a group's name would filter by
    // another group's key.
    groupKeys = new QComboBox(top);
    groupKeys->setObjectName(QStringLiteral("sComboBoxLGGroupID"));
    groupKeys->hide();
    box->insertWidget(box->indexOf(grid), top);
    calculatedOnly =
        new QCheckBox(QStringLiteral("Отобразить льготы, по которым есть начисления в данном расчетном периоде"), this);
    calculatedOnly->setObjectName(QStringLiteral("LG_RASCHET"));
    // The grid's place is looked up again because the panel has just pushed it down. With the grid
    // at 0, the panel takes 0, the grid moves to 1, and the check box then takes 1, between the
    // two.
    box->insertWidget(box->indexOf(grid), calculatedOnly);
    // Both signals come from the user only, not from setCurrentIndex or setChecked. That lets
    // showEvent reset the boxes without reopening the list for each of them.
    connect(groupBox, &QComboBox::activated, this, &BenefitsList::applyGroup);
    connect(calculatedOnly, &QCheckBox::clicked, this, &BenefitsList::applyCalculated);

    gridHint = housing::attachGridHint(grid);
    QFont bold = gridHint->font();
    bold.setBold(true);
    gridHint->setFont(bold);

    recalcButton = new QPushButton(QStringLiteral("Полный перерасчет"), this);
    recalcButton->setObjectName(QStringLiteral("sButton3"));
    recalcButton->setAutoDefault(false);
    if (auto *bottom = findChild<QWidget *>(QStringLiteral("Panel2")))
        static_cast<QHBoxLayout *>(bottom->layout())->insertWidget(2, recalcButton);
    // The button works only while the window N186 is registered. The state is set once here and
    // again at each change the notifier reports, as the signal alone would not cover the start.
    auto enable = [this] { recalcButton->setEnabled(windows::isRegistered(QStringLiteral("N186"))); };
    enable();
    connect(windows::notifier(), &windows::Notifier::changed, recalcButton, enable);
    // Changed rules reach every account at once.
    connect(recalcButton, &QPushButton::clicked, this, [] { windows::open(QStringLiteral("N186")); });

    // "выбрать" stays in the popup whether or not the list was opened to
    // choose; Enter still chooses only then.
    connect(popupMenu, &QMenu::aboutToShow, this, [this] { chooseAction->setVisible(true); });
}

// Spontaneous events come from the window system, as when a minimised window is restored; they
// leave the chosen filter alone. For other showings the reset comes before the base handler, so
// the base already finds the cleared conditions and the order by name.
void BenefitsList::showEvent(QShowEvent *e)
{
    if (!e->spontaneous()) {
        // Every showing starts on all benefits.
        groupBox->clear();
        groupKeys->clear();
        groupBox->addItem(QStringLiteral("все льготы"));
        // Item 0 stands for all benefits. applyGroup recognises it by its position and not by this
        // -1, so it must stay first.
        groupKeys->addItem(QStringLiteral("-1"));
        fb::Query q(&db());
        q.setSql(QStringLiteral(" select LG_GROUP_NPP, LG_GROUP_NAME from S_LG_GROUP "));
        q.open();
        for (int r = 0; r < q.rowCount(); ++r) {
            groupBox->addItem(q.value(r, 1).toString());
            groupKeys->addItem(QString::number(q.value(r, 0).toInt()));
        }
        q.transaction()->commit();
        groupBox->setCurrentIndex(0);
        groupKeys->setCurrentIndex(0);
        calculatedOnly->setChecked(false);
        m_filter = Filter::All;
        filterConditions.clear();
        filterParams.clear();
        orderClause = kByName;
    }
    BookList::showEvent(e);
}

// The Calculated filter brings a complete statement with its own order and no parameters; the
// other two go through the base with the inherited conditions. Testing with exists gives one row
// per benefit however many T_LGPOTERIFULL rows refer to it, where a join would repeat the benefit.
QString BenefitsList::listSql() const
{
    if (m_filter == Filter::Calculated)
        return kListColumns
               + QStringLiteral(" where exists (select 1 from T_LGPOTERIFULL where LGPOTERIFULL_LG_ID = LG_NPP) ")
               + kByName;
    return BookList::listSql();
}

// Moves the hidden twin to the same item and reads the key there. If item 3 has the key 17, the
// condition LG_LG_GROUP_ID = ? gets the parameter 17; item 0 leaves no condition. Conditions and
// parameters are cleared and added together, because each question mark needs its value.
void BenefitsList::applyGroup(int index)
{
    groupKeys->setCurrentIndex(index);
    filterConditions.clear();
    filterParams.clear();
    const int group = groupKeys->currentText().toInt();
    m_filter = index > 0 ? Filter::Group : Filter::All;
    if (m_filter == Filter::Group) {
        filterConditions << QStringLiteral("LG_LG_GROUP_ID = ?");
        filterParams << group;
    }
    reopen();
}

void BenefitsList::applyCalculated(bool on)
{
    // Either filter replaces the other: the box drops the group, unticking
    // shows every benefit whatever group is chosen.
    filterConditions.clear();
    filterParams.clear();
    // The group filter does not come back when the box is unticked. Picking a group again restores
    // it, even the one already displayed, since activated is also sent for an unchanged choice.
    m_filter = on ? Filter::Calculated : Filter::All;
    reopen();
}

// Goes to the first row whose value begins with the text, ignoring case and outer blanks: 12 stops
// at 12 or 120, whichever is higher in the list. Each search starts from the top, so repeating it
// finds the same row. Empty text matches the first row. Without a match the current row and the
// focus stay put.
void BenefitsList::searchBy(const QString &column, const QString &text)
{
    if (rowCount() == 0)
        return;
    const QString wanted = text.trimmed();
    for (int r = 0; r < rowCount(); ++r) {
        if (value(r, column).toString().startsWith(wanted, Qt::CaseInsensitive)) {
            setCurrentRow(r);
            grid->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void BenefitsList::deleteRow()
{
    // The archive refuses before anything is looked at.
    if (!refbooks::archiveGuard(this))
        return;
    BookList::deleteRow();
}

// ------------------------------------------------------------ editor

BenefitEditor::BenefitEditor(const BookDescription &description, QWidget *parent) : BookEditor(description, parent)
{
    resize(900, 600);
    // Two columns: the benefit on the left, its rules per kind of service on
    // the right, so that the page fits a small screen.
    auto *columns = new QWidget(mainPage);
    auto *h = new QHBoxLayout(columns);
    h->setContentsMargins(0, 0, 0, 0);
    auto *left = new QFormLayout;
    auto *right = new QVBoxLayout;
    h->addLayout(left, 1);
    h->addLayout(right, 1);
    // Adds a titled box to the right column and returns its form. The boxes stand in the order of
    // the calls, and the stretch added after them keeps them at the top.
    auto group = [&](const char *name, const char *title) {
        auto *g = new QGroupBox(QString::fromUtf8(title), columns);
        g->setObjectName(QString::fromLatin1(name));
        auto *f = new QFormLayout(g);
        right->addWidget(g);
        return f;
    };
    QFormLayout *maintenance = group("GroupBoxTO", "Техническое обслуживание");
    QFormLayout *rent = group("GroupBoxOPLG", "Оплата жилья/наем");
    QFormLayout *communal = group("GroupBoxKU", "Коммунальные услуги");
    right->addStretch();

    auto in = [this](const char *c) { return input(QString::fromLatin1(c)); };
    // The base has already created these inputs in one form; here only their rows move. The order
    // of this list is the order on the page, and the main-benefit row is added before the next
    // batch so that it lands between them.
    for (QWidget *w : {static_cast<QWidget *>(keyEdit), in("LG_NOMLG"), in("LG_KATEG"), in("LG_KODLG_GCGS"),
                       static_cast<QWidget *>(nameEdit), in("LG_FEDMUNIC")})
        moveRow(fieldsLayout, w, left);
    auto main = makeKeyedChoice(columns, QStringLiteral("LGOTI_NAME"), QStringLiteral("LG_DOPLGDLA_ID"));
    mainBenefit = main.names;
    mainBenefitKeys = main.keys;
    left->addRow(QStringLiteral("Дополнительная для льготы "), mainBenefit);
    for (const char *c : {"LG_GROUP_NAME", "LG_RADIO", "LG_ANTENNA", "LG_NOMPOST", "LG_DOCPRAVO"})
        moveRow(fieldsLayout, in(c), left);
    moveRow(fieldsLayout, in("TEHOB_PLOSHAD_NAME"), maintenance);
    moveRow(fieldsLayout, in("LG_TEHOB"), maintenance);
    moveRow(fieldsLayout, in("OPLG_PLOSHAD_NAME"), rent);
    moveRow(fieldsLayout, in("LG_OPLG"), rent);
    for (const char *c : {"OTOPL_PLOSHAD_NAME", "KU_CHEL_NAME", "LG_KU", "LG_MUSOR", "LG_ELEKTROEN"})
        moveRow(fieldsLayout, in(c), communal);
    fieldsLayout->addRow(columns);
    // The order of the Enter walk and of Tab.
    QList<QWidget *> order{in("LG_NOMLG"), in("LG_KATEG"), in("LG_KODLG_GCGS"), nameEdit, in("LG_FEDMUNIC"),
                           in("TEHOB_PLOSHAD_NAME"), in("LG_TEHOB"), in("OPLG_PLOSHAD_NAME"), in("LG_OPLG"),
                           in("OTOPL_PLOSHAD_NAME"), in("KU_CHEL_NAME"), in("LG_KU"), in("LG_MUSOR"), in("LG_RADIO"),
                           in("LG_ANTENNA"), in("LG_NOMPOST"), in("LG_DOCPRAVO"), mainBenefit, in("LG_ELEKTROEN"),
                           in("LG_GROUP_NAME")};
    // Links neighbours pair by pair, so each link continues the one before. The walk does not
    // follow the columns: it goes from LG_MUSOR on the right to LG_RADIO on the left, and returns
    // to the right for LG_ELEKTROEN.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    for (const QString &n : kZeroOnDelete)
        if (QWidget *w = input(n))
            w->installEventFilter(this);

    // pageShown tells the pages apart by number: 1 is this documents page and 2 the accounts page
    // added below. A tab put in between would need new numbers there.
    pages->setTabText(1, QStringLiteral("Документы, необходимые для получения льготы"));
    documentsPanel = new QWidget(extraPage);
    documentsPanel->setObjectName(QStringLiteral("Panel_LG_DOCLGS"));
    (new QVBoxLayout(extraPage))->addWidget(documentsPanel);
    documentsPanel->setLayout(new QVBoxLayout);
    documentsPanel->layout()->setContentsMargins(0, 0, 0, 0);
    auto *holdersPage = new QWidget;
    holdersPage->setObjectName(QStringLiteral("TabSheet3"));
    holdersPanel = new QWidget(holdersPage);
    holdersPanel->setObjectName(QStringLiteral("PanelLGLS"));
    (new QVBoxLayout(holdersPage))->addWidget(holdersPanel);
    holdersPanel->setLayout(new QVBoxLayout);
    holdersPanel->layout()->setContentsMargins(0, 0, 0, 0);
    pages->addTab(holdersPage, QStringLiteral("Лицевые счета по льготе"));
    connect(pages, &QTabWidget::currentChanged, this, &BenefitEditor::pageShown);
}

// Fills names and keys in step, with "not chosen" as item 0 under the key -1. It runs at every
// clearing, so benefits added since the last use are offered too.
void BenefitEditor::fillMainBenefits()
{
    // Every benefit may be the main one, the edited benefit too.
    mainBenefit->clear();
    mainBenefitKeys->clear();
    mainBenefit->addItem(QStringLiteral("главная льгота не выбрана"));
    mainBenefitKeys->addItem(QStringLiteral("-1"));
    fb::Query q(&db());
    q.setSql(QStringLiteral(" select LG_NPP, LG_NAZVLG from S_LG "));
    q.open();
    for (int r = 0; r < q.rowCount(); ++r) {
        mainBenefit->addItem(q.value(r, 1).toString());
        mainBenefitKeys->addItem(QString::number(q.value(r, 0).toInt()));
    }
    q.transaction()->commit();
}

// The index is set after filling because a combo box selects its first item by itself when it
// stops being empty. Index -1 for a new benefit makes columnValue return 0, while item 0 would
// make it return -1.
void BenefitEditor::afterClear()
{
    BookEditor::afterClear();
    fillMainBenefits();
    // A new benefit chooses nothing; a loaded one starts on "not chosen".
    const int start = EditNpp == -1 ? -1 : 0;
    mainBenefit->setCurrentIndex(start);
    mainBenefitKeys->setCurrentIndex(start);
}

void BenefitEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    // The stored main benefit, or "not chosen" when it is no benefit's key.
    const int i = mainBenefitKeys->findText(QString::number(m_row.value(QStringLiteral("LG_DOPLGDLA_ID")).toInt()));
    // Position 0 and "not found" (-1) both lead to item 0. A stored 0 matches no item and a stored
    // -1 matches item 0, so both show "not chosen"; a key found at position 4 selects item 4 in
    // both boxes.
    mainBenefit->setCurrentIndex(i > 0 ? i : 0);
    mainBenefitKeys->setCurrentIndex(i > 0 ? i : 0);
}

// Answers for two columns that are not among the described fields. For the main benefit no
// selection gives 0, the "not chosen" item gives -1, and any other item gives that benefit's key.
fb::Value BenefitEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("LG_TIPLG_ID"))
        return 1; // the type is not chosen here
    if (column == QLatin1String("LG_DOPLGDLA_ID")) {
        const QString t = mainBenefitKeys->currentIndex() < 0 ? QString() : mainBenefitKeys->currentText();
        return t.isEmpty() ? 0 : t.toInt();
    }
    return BookEditor::columnValue(column);
}

// Handles Delete in the focused input of the kZeroOnDelete names; other keys and inputs, the
// group's among them, go to the base.
bool BenefitEditor::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete && o == focusWidget()
        && kZeroOnDelete.contains(o->objectName())) {
        auto *name = qobject_cast<QLineEdit *>(o);
        // The key column follows from the input's name: TEHOB_PLOSHAD_NAME loses its last five
        // characters and becomes LG_TEHOB_PLOSHAD_ID. A name added to kZeroOnDelete has to fit
        // this pattern, or its text would be cleared and its key kept.
        const QString keyColumn = QStringLiteral("LG_") + o->objectName().chopped(5) + QStringLiteral("_ID");
        if (auto *key = qobject_cast<QSpinBox *>(input(keyColumn)))
            key->setValue(0);
        if (name)
            name->clear();
        // Returning true ends the key press here, so neither the input nor the base acts on it
        // after the key has become 0.
        return true;
    }
    return BookEditor::eventFilter(o, e);
}

// The index is compared with the current page because another handler of the same signal may
// already have switched back. Past that check only a window in edit mode goes on, as the lists
// need the key of an existing benefit. They are loaded anew each time their tab is shown.
void BenefitEditor::pageShown(int index)
{
    if (index != pages->currentIndex() || !forms::captionIsEdit(windowTitle()))
        return; // the family's question keeps a new benefit on its first page
    const int benefit = keyEdit->value();
    if (index == 1) {
        dockRequiredDocuments(documentsPanel, benefit);
    } else if (index == 2) {
        showHolders(benefit);
    }
}

// Lists the T_LGOTU rows of one benefit with resident, account and address. The grid window may be
// sitting in another host, so it is embedded again when its parent is not this panel; otherwise
// only the query is run anew.
void BenefitEditor::showHolders(int benefit)
{
    GridWindow *g = AFormcxGrid();
    if (g->parentWidget() != holdersPanel)
        g->embedInto(holdersPanel);
    g->setProperty("dockedList", true);
    // The left joins keep a holder's row even if the resident, account or address is missing. The
    // single question mark takes the benefit's key.
    g->openSql(QStringList{
                   QStringLiteral(" select T_LGOTU.*, GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, "),
                   QStringLiteral(" GILEC_TIPPROG_ID, LG_NAZVLG, S_DANET1.DANET_NAME as DANET_ESTRASHCET, LS_NOMLS, "),
                   QStringLiteral(" LS_KW_CIFRA, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, "),
                   QStringLiteral(" ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, "),
                   QStringLiteral(" ADRES_STROEN_BUKVA, STREET_NAME from T_LGOTU "),
                   QStringLiteral(" left join S_LG on (LGOTU_LG_ID=LG_NPP) "),
                   QStringLiteral(" left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) "),
                   QStringLiteral(" left join T_LS on (LGOTU_NOMLS_ID=LS_NPP) "),
                   QStringLiteral(" left join S_DANET S_DANET1 on (LGOTU_ESTRASHCET=S_DANET1.DANET_ID) "),
                   QStringLiteral(" left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) "),
                   QStringLiteral(" left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "),
                   QStringLiteral(" where LGOTU_LG_ID = ? ")}
                   .join(QString()),
               {benefit});
    g->showColumns({{QStringLiteral("LS_NOMLS"), QStringLiteral("л.с.")},
                    {QStringLiteral("STREET_NAME"), QStringLiteral("Улица")},
                    {QStringLiteral("ADRES_DOM_CIFRA"), QString()},
                    {QStringLiteral("ADRES_DOM_BUKVA"), QString()},
                    {QStringLiteral("ADRES_KORPUS_CIFRA"), QString()},
                    {QStringLiteral("ADRES_KORPUS_BUKVA"), QString()},
                    {QStringLiteral("ADRES_STROEN_CIFRA"), QString()},
                    {QStringLiteral("ADRES_STROEN_BUKVA"), QString()},
                    {QStringLiteral("LS_KW_CIFRA"), QStringLiteral("Кв.")},
                    {QStringLiteral("GILEC_NAMEF"), QStringLiteral("Фамилия")},
                    {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Имя")},
                    {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Отчество")}});
    // Marks the child widgets at every depth, but only those that exist by now; widgets created
    // later would not carry the property.
    for (QWidget *w : g->findChildren<QWidget *>())
        w->setProperty("noSnapshot", true);
    g->show();
}

// ------------------------------------------------------------ description

BookDescription benefitsBook()
{
    BookDescription d;
    d.table = QStringLiteral("S_LG");
    d.caption = QStringLiteral("Льготы");
    d.hasCode = false;
    d.nameColumn = QStringLiteral("LG_NAZVLG");
    d.nameLabel = QStringLiteral("Название льготы");
    d.nameRequired = false; // a benefit may stay unnamed
    d.uniqueCode = false;
    d.unwrittenColumns = {QStringLiteral("LG_ID")};
    d.listQuery = kListColumns;
    d.columns = {{QStringLiteral("LG_NOMLG"), QStringLiteral("Номер"), 70},
                 {QStringLiteral("LG_KATEG"), QStringLiteral("Категория"), 80},
                 {QStringLiteral("LG_KODLG_GCGS"), QStringLiteral("Код по ГЦЖС"), 90},
                 {QStringLiteral("LG_NAZVLG"), QStringLiteral("Название"), 400}};
    EditField fed = editField("LG_FEDMUNIC", "Чья поддержка", FieldKind::Choice);
    fed.items = {QStringLiteral("федерального бюджета"), QStringLiteral("бюджета субъекта Российской Федерации"),
                 QStringLiteral("местного бюджета")};
    // The order here does not decide the place on the page, since BenefitEditor moves the inputs
    // by name; it does need each of them to exist. A lookup is declared by its key column but
    // placed by its name input: LG_TEHOB_PLOSHAD_ID appears there as TEHOB_PLOSHAD_NAME. Three
    // coefficients share one label inside their boxes, and captioned gives each a text that tells
    // them apart.
    d.fields = {editField("LG_NOMLG", "Номер льготы", FieldKind::Integer),
                editField("LG_KATEG", "Категория льготы", FieldKind::Integer),
                editField("LG_KODLG_GCGS", "Номер льготы по гцжс", FieldKind::Integer),
                fed,
                refbooks::lookupField("LG_TEHOB_PLOSHAD_ID", "Площадь для расчета", "S_TEHOB_PLOSHAD"),
                captioned(editField("LG_TEHOB", "Коэфициент скидки", FieldKind::Decimal, fieldrules::Kind::NonNegative),
                          "Техническое обслуживание: коэфициент скидки"),
                refbooks::lookupField("LG_OPLG_PLOSHAD_ID", "Площадь для расчета", "S_OPLG_PLOSHAD"),
                captioned(editField("LG_OPLG", "Коэфициент скидки", FieldKind::Decimal, fieldrules::Kind::NonNegative),
                          "Оплата жилья/наем: коэфициент скидки"),
                refbooks::lookupField("LG_OTOPL_PLOSHAD_ID", "Площадь для расчета отопления", "S_OTOPL_PLOSHAD"),
                refbooks::lookupField("LG_KU_CHEL_ID", "Лица пользующиеся льготой", "S_KU_CHEL"),
                captioned(editField("LG_KU", "Коэфициент скидки", FieldKind::Decimal, fieldrules::Kind::NonNegative),
                          "Коммунальные услуги: коэфициент скидки"),
                editField("LG_MUSOR", "Скидка мусор 100%", FieldKind::YesNo),
                editField("LG_ELEKTROEN", "Коэф. скидки электроэнергия", FieldKind::Decimal, fieldrules::Kind::NonNegative),
                editField("LG_RADIO", "Коэфициент скидки радио", FieldKind::Decimal, fieldrules::Kind::NonNegative),
                editField("LG_ANTENNA", "Коэфициент скидки антенна", FieldKind::Decimal, fieldrules::Kind::NonNegative),
                editField("LG_NOMPOST", "Нормативный документ", FieldKind::Text),
                editField("LG_DOCPRAVO", "Документы, на льготы", FieldKind::Text),
                refbooks::lookupField("LG_LG_GROUP_ID", "Группа", "S_LG_GROUP")};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new BenefitsList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new BenefitEditor(desc, parent);
    };
    return d;
}

} // namespace benefits

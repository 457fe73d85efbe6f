/*
 * Lists the benefits of one resident and edits one of them, with its three documents and the
 * read-only card of the chosen book benefit. Opening a row goes through readBenefitRow() into
 * m_row, from which showRow() fills the names that are not inputs of their own. Saving goes
 * through writeRow(), which first collects the period and the person count that columnValue() then
 * returns for their columns. The dependent lists are docked when their tab is shown, with keys
 * taken from the editor's current values.
 */
#include "personbenefits.h"

#include "dockedlists.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace benefits {

using refbooks::BookDescription;

// ------------------------------------------------------------ rules

SettingsPeriod settingsPeriod(fb::Database &db)
{
    // The lowest GLOBAL_SETTINGS_NPP decides which settings row counts. If the table is empty, the
    // period keeps the default values of SettingsPeriod.
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                            " order by GLOBAL_SETTINGS_NPP "));
    q.open();
    SettingsPeriod p;
    if (!q.isEmpty()) {
        p.month = int(q.field(0).toInt());
        p.year = int(q.field(1).toInt());
    }
    q.transaction()->commit();
    return p;
}

// Counts the utility spread rows of one benefit. A count(*) gives one row even when nothing
// matches, so the field can be read without an isEmpty() check and is then 0.
int utilitySpreadCount(fb::Database &db, int benefit)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select count(*) from T_LGOTUKU where LGOTUKU_LGOTU_ID = ? "));
    q.setParam(0, benefit);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

// ------------------------------------------------------------ list

PersonBenefitsList::PersonBenefitsList(const BookDescription &description, QWidget *parent)
    : KeyedList(description, {QStringLiteral("LGOTU_NOMLS_ID")}, parent)
{
}

// ------------------------------------------------------------ editor

PersonBenefitEditor::PersonBenefitEditor(const BookDescription &description, QWidget *parent)
    : KeyedEditor(description, {QStringLiteral("LGOTU_NOMLS_ID")}, {QStringLiteral("LGOTU_EGD")}, parent)
{
    resize(1340, 700);
    // The page scrolls inside on a small screen; the buttons stay in view.
    auto *content = new QWidget;
    QScrollArea *scroll = forms::scrollingPage(content);
    // Three columns as wide as each other: the benefit and the first
    // document, the second and third documents, the book's card of the
    // benefit; each document read whole.
    auto *columns = new QHBoxLayout(content);
    auto *left = new QVBoxLayout;
    auto *middle = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(middle, 1);

    auto *benefitGroup = new QGroupBox(QStringLiteral("Льгота"), content);
    benefitGroup->setObjectName(QStringLiteral("GroupBoxLgota"));
    auto *bf = new QFormLayout(benefitGroup);
    // The key's row leaves the base form for this group, since the base form receives the whole
    // scrolling page as a row further down.
    moveRow(fieldsLayout, keyEdit, bf);
    // The key is the value that is kept. The name beside it is display text, not passed to own(),
    // so whoever changes the key must set the name too.
    benefitKey = own(forms::makeKeyEdit(benefitGroup, QStringLiteral("LGOTU_LG_ID")));
    benefitName = new LookupEdit(benefitGroup);
    benefitName->setObjectName(QStringLiteral("LG_NAME"));
    bf->addRow(QStringLiteral("Льгота"), benefitName);
    connect(benefitName, &LookupEdit::buttonClicked, this, &PersonBenefitEditor::chooseBenefit);
    // The number of dependants has no input: the loaded value is written back.
    auto *persons = new IntegerEdit(benefitGroup);
    persons->setObjectName(QStringLiteral("LGOTU_KOLVOCHEL"));
    persons->setRange(0, 9999);
    own(persons);
    bf->addRow(QStringLiteral("Количество человек"), persons);
    for (const auto &[column, label] : {std::pair{"LGOTU_DATNLG", "Дата начала"}, std::pair{"LGOTU_DATKLG", "Дата окончания"}}) {
        auto *d = new BlankDateEdit(benefitGroup);
        // The object name is the column name, and ownInput() below finds the dates by it; the
        // rules can therefore be declared only after this loop.
        d->setObjectName(QString::fromLatin1(column));
        own(d);
        bf->addRow(QString::fromUtf8(label), d);
    }
    // A benefit ends no earlier than it starts.
    fieldrules::declare(ownInput(QStringLiteral("LGOTU_DATKLG")), fieldrules::Kind::PeriodEnd,
                        QStringLiteral("Дата окончания льготы"), QStringLiteral("LGOTU_DATNLG"));
    fieldrules::declare(ownInput(QStringLiteral("LGOTU_DATNLG")), fieldrules::Kind::None, QStringLiteral("Дата начала льготы"));
    left->addWidget(benefitGroup);

    for (int n = 1; n <= 3; ++n) {
        const DocumentSlot slot = makeDocumentSlot(content, n);
        documentKey[n - 1] = own(slot.key);
        documentName[n - 1] = slot.name;
        // n is captured by value, so each button keeps its own number from 1 to 3; the arrays are
        // indexed by n - 1.
        connect(slot.name, &LookupEdit::buttonClicked, this, [this, n] { chooseDocument(n); });
        for (QLineEdit *e : {slot.series, slot.number, slot.organisation})
            own(e);
        own(slot.issued);
        own(slot.ends);
        (n == 1 ? left : middle)->addWidget(slot.group);
    }
    // The stretches take up the spare height, so the groups stay at the top of their columns.
    left->addStretch();
    middle->addStretch();

    // The card of the chosen benefit: read-only, never written.
    card = new BenefitCharacteristics(content);
    columns->addWidget(card, 1);
    fieldsLayout->addRow(scroll);

    // Tab 2 holds the documents presented one by one; they are kept in the
    // three groups above, so the page stays hidden.
    auto panelOf = [](QWidget *page, const char *name) {
        // The panel must stay a direct child of its page: pageShown() recognises a page by
        // comparing it with the panel's parentWidget().
        auto *panel = new QWidget(page);
        panel->setObjectName(QString::fromLatin1(name));
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(panel);
        return panel;
    };
    pages->setTabText(1, QStringLiteral("Документы на льготу"));
    documentsPanel = panelOf(extraPage, "Panel_DOCLG");
    // Hiding the tab, unlike removing it, keeps the page in the widget and the indexes of the tabs
    // after it unchanged.
    pages->setTabVisible(1, false);
    auto page = [&](const char *name, const char *panel, const char *title) {
        auto *p = new QWidget;
        p->setObjectName(QString::fromLatin1(name));
        QWidget *w = panelOf(p, panel);
        pages->addTab(p, QString::fromUtf8(title));
        return w;
    };
    utilitiesPanel = page("TabSheet3", "Panel_LGOTUKU", "Распространение на ком. усл.");
    sharesPanel = page("TabSheet4", "Panel_LGOTUDOLI", "Распостранение по долям");
    calculationsPanel = page("TabSheet5", "Panel_LGPOTERIFULL", "Начисленные льготы");
    // Connected last because pageShown() uses the three panels, which must be created before the
    // first signal reaches it.
    connect(pages, &QTabWidget::currentChanged, this, &PersonBenefitEditor::pageShown);
}

QString PersonBenefitEditor::cardText(const QString &column) const
{
    return card->text(column);
}

void PersonBenefitEditor::showBenefitCard(int key)
{
    card->load(key);
}

// Returns the benefit with its joined names as a map from column name to value; an empty map means
// that no such row exists. S_DOCLGS is joined three times under separate aliases because each
// document slot has its own kind. The left joins keep a benefit whose book entry, holder or
// documents are missing, with nulls in those columns.
QHash<QString, fb::Value> readBenefitRow(fb::Database &db, int npp)
{
    QHash<QString, fb::Value> row;
    fb::Query q(&db);
    q.setSql(QStringList{
        QStringLiteral(" select T_LGOTU.*, LG_NAZVLG, S_DOCLGS1.DOCLGS_NAME as DOCLGS_NAME1, "),
        QStringLiteral(" S_DOCLGS2.DOCLGS_NAME as DOCLGS_NAME2, S_DOCLGS3.DOCLGS_NAME as DOCLGS_NAME3, "),
        QStringLiteral(" GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, GILEC_TIPPROG_ID, GILEC_ARHIVE "),
        QStringLiteral(" from T_LGOTU "),
        QStringLiteral(" left join S_LG on (LGOTU_LG_ID=LG_NPP) "),
        QStringLiteral(" left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) "),
        QStringLiteral(" left join S_DOCLGS S_DOCLGS1 on (LGOTU_DOCLGS1_ID=S_DOCLGS1.DOCLGS_NPP) "),
        QStringLiteral(" left join S_DOCLGS S_DOCLGS2 on (LGOTU_DOCLGS2_ID=S_DOCLGS2.DOCLGS_NPP) "),
        QStringLiteral(" left join S_DOCLGS S_DOCLGS3 on (LGOTU_DOCLGS3_ID=S_DOCLGS3.DOCLGS_NPP) "),
        QStringLiteral(" where LGOTU_NPP = ? ")});
    q.setParam(0, npp);
    q.open();
    // QHash keys are case-sensitive, so names are stored in upper case, as columnValue() and
    // showRow() ask for them.
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    q.transaction()->commit();
    return row;
}

void PersonBenefitEditor::loadRow()
{
    // m_row is replaced even when nothing is found; the empty map is what makes showRow() stop
    // early.
    m_row = readBenefitRow(db(), EditNpp);
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

void PersonBenefitEditor::showRow()
{
    // The base must go first: the card below is loaded from benefitKey, which has to hold this
    // row's value by then.
    KeyedEditor::showRow();
    if (m_row.isEmpty())
        return;
    benefitName->setText(m_row.value(QStringLiteral("LG_NAZVLG")).toString());
    // Slot 2, for example, reads DOCLGS_NAME2 and fills documentName[1].
    for (int n = 1; n <= 3; ++n)
        documentName[n - 1]->setText(m_row.value(QStringLiteral("DOCLGS_NAME%1").arg(n)).toString());
    showBenefitCard(benefitKey->value());
}

// Sets the members that columnValue() reads, so all of them must be ready before the base writes
// the row. Reading them at each save also means that an edit uses the current period and spread,
// not those found when the editor was opened.
void PersonBenefitEditor::writeRow(bool insert)
{
    m_inserting = insert;
    m_period = settingsPeriod(db());
    // The persons the benefit reaches, as its utility spread stands now.
    m_persons = insert ? 0 : utilitySpreadCount(db(), keyEdit->value());
    KeyedEditor::writeRow(insert);
}

// Supplies the columns whose values do not come from inputs and leaves the others to the base.
fb::Value PersonBenefitEditor::columnValue(const QString &column) const
{
    // An edit is stamped with the settings period as well, so saving an older benefit replaces its
    // month and year.
    if (column == QLatin1String("LGOTU_MONTH"))
        return m_period.month;
    if (column == QLatin1String("LGOTU_YEAR"))
        return m_period.year;
    if (column == QLatin1String("LGOTU_KOLCHELLG"))
        return m_persons;
    // Saving keeps an archived benefit archived and one calculated earlier
    // marked so; only a new row (or a copy) starts with neither.
    if (column == QLatin1String("LGOTU_ARHIVE") || column == QLatin1String("LGOTU_ESTRASHCET")) {
        // The condition covers both cases: 0 is written for an insert or for a null. An edited row
        // with LGOTU_ARHIVE 1 writes 1 back, while its copy writes 0.
        const fb::Value v = m_row.value(column);
        return m_inserting || v.isNull() ? fb::Value(0) : v;
    }
    return KeyedEditor::columnValue(column);
}

void PersonBenefitEditor::chooseBenefit()
{
    // The current key is passed to the lookup. An empty result changes nothing; otherwise key,
    // name and card change together so that they describe the same benefit.
    const auto c = lookup::choose(QStringLiteral("A_S_LG"), benefitKey->value());
    if (!c)
        return;
    benefitKey->setValue(c->npp);
    benefitName->setText(c->name);
    showBenefitCard(c->npp);
    markChanges();
}

// n runs from 1 to 3. Only the kind of the document changes; its series, number, organisation and
// dates stay as entered.
void PersonBenefitEditor::chooseDocument(int n)
{
    const auto c = lookup::choose(QStringLiteral("A_S_DOCLGS"), documentKey[n - 1]->value());
    if (!c)
        return;
    documentKey[n - 1]->setValue(c->npp);
    documentName[n - 1]->setText(c->name);
    markChanges();
}

void PersonBenefitEditor::pageShown(int index)
{
    // Ignores a signal for a page that is no longer current. The lists hang on the benefit's key,
    // so an editor whose caption is not that of an edit docks nothing.
    if (index != pages->currentIndex() || !forms::captionIsEdit(windowTitle()))
        return; // a new benefit is written first (the family's question)
    // The keys come from the inputs, not from m_row, so a book benefit chosen but not yet saved is
    // already passed on. The holder has no input here and is asked from columnValue().
    BenefitKeys k;
    k.account = keyBox(QStringLiteral("LGOTU_NOMLS_ID"))->value();
    k.benefit = keyEdit->value();
    k.holder = int(columnValue(QStringLiteral("LGOTU_GILEC_ID")).toInt());
    k.bookBenefit = benefitKey->value();
    QWidget *page = pages->widget(index);
    if (page == extraPage)
        dockPresentedDocuments(documentsPanel, k);
    else if (page == utilitiesPanel->parentWidget())
        dockUtilitySpreads(utilitiesPanel, k);
    else if (page == sharesPanel->parentWidget())
        dockShareSpreads(sharesPanel, k);
    else if (page == calculationsPanel->parentWidget())
        dockBenefitCalculations(calculationsPanel, k);
}

// ------------------------------------------------------------ description

BookDescription personBenefitsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_LGOTU");
    d.caption = QStringLiteral("Льгота на человека");
    d.hasCode = false;
    // T_LGOTU is described without a code or name of its own; the text shown in the list is
    // LG_NAZVLG from the joined book.
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    // The delete takes the spreads and documents with it.
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("LGOTU_GILEC_ID");
    // The left join keeps a benefit in the list even if its book entry is gone, with an empty
    // name. The key columns are selected although only the name is displayed.
    d.listQuery = QStringLiteral(" select T_LGOTU.LGOTU_NPP, T_LGOTU.LGOTU_NOMLS_ID, T_LGOTU.LGOTU_GILEC_ID, "
                                 " T_LGOTU.LGOTU_LG_ID, LG_NAZVLG from T_LGOTU left join S_LG on (LGOTU_LG_ID=LG_NPP) ");
    d.columns = {{QStringLiteral("LG_NAZVLG"), QStringLiteral("Льгота"), 400}};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new PersonBenefitsList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new PersonBenefitEditor(desc, parent);
    };
    return d;
}

} // namespace benefits

#include "personbenefits.h"

#include "dockedlists.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/formservices.h"
#include "shell/lookup.h"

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

namespace {

struct CardLine {
    const char *column;
    const char *label;
};

} // namespace

PersonBenefitEditor::PersonBenefitEditor(const BookDescription &description, QWidget *parent)
    : KeyedEditor(description, {QStringLiteral("LGOTU_NOMLS_ID")}, {QStringLiteral("LGOTU_EGD")}, parent)
{
    resize(1100, 640);
    // The page scrolls inside on a small screen; the buttons stay in view.
    auto *scroll = new QScrollArea(mainPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *columns = new QHBoxLayout(content);
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 3);

    auto *benefitGroup = new QGroupBox(QStringLiteral("Льгота"), content);
    benefitGroup->setObjectName(QStringLiteral("GroupBoxLgota"));
    auto *bf = new QFormLayout(benefitGroup);
    moveRow(fieldsLayout, keyEdit, bf);
    benefitKey = own(forms::makeKeyEdit(benefitGroup, QStringLiteral("LGOTU_LG_ID")));
    benefitName = new LookupEdit(benefitGroup);
    benefitName->setObjectName(QStringLiteral("LG_NAME"));
    bf->addRow(QStringLiteral("Льгота"), benefitName);
    connect(benefitName, &LookupEdit::buttonClicked, this, &PersonBenefitEditor::chooseBenefit);
    // The number of dependants has no input: the loaded value is written back.
    auto *persons = new QSpinBox(benefitGroup);
    persons->setObjectName(QStringLiteral("LGOTU_KOLVOCHEL"));
    persons->setRange(0, 9999);
    own(persons);
    bf->addRow(QStringLiteral("Количество человек"), persons);
    for (const auto &[column, label] : {std::pair{"LGOTU_DATNLG", "Дата начала"}, std::pair{"LGOTU_DATKLG", "Дата окончания"}}) {
        auto *d = new BlankDateEdit(benefitGroup);
        d->setObjectName(QString::fromLatin1(column));
        own(d);
        bf->addRow(QString::fromUtf8(label), d);
    }
    left->addWidget(benefitGroup);

    auto *documents = new QHBoxLayout;
    left->addLayout(documents);
    for (int n = 1; n <= 3; ++n) {
        auto *g = new QGroupBox(QStringLiteral("Документ №%1").arg(n), content);
        g->setObjectName(QStringLiteral("GroupBoxDoc%1").arg(n));
        auto *f = new QFormLayout(g);
        documentKey[n - 1] = own(forms::makeKeyEdit(g, QStringLiteral("LGOTU_DOCLGS%1_ID").arg(n)));
        documentName[n - 1] = new LookupEdit(g);
        documentName[n - 1]->setObjectName(QStringLiteral("DOCLGS_NAME%1").arg(n));
        connect(documentName[n - 1], &LookupEdit::buttonClicked, this, [this, n] { chooseDocument(n); });
        f->addRow(QStringLiteral("Документ"), documentName[n - 1]);
        const QList<std::tuple<QString, QString, int>> texts{
            {QStringLiteral("LGOTU_SERIA%1").arg(n), QStringLiteral("Серия"), 8},
            {QStringLiteral("LGOTU_NOMER%1").arg(n), QStringLiteral("Номер"), 10},
            {QStringLiteral("LGOTU_DOC_ORG%1").arg(n), QStringLiteral("Организация, выдавшая док."), 50}};
        for (const auto &[column, label, length] : texts) {
            auto *e = new QLineEdit(g);
            e->setObjectName(column);
            e->setMaxLength(length);
            own(e);
            f->addRow(label, e);
        }
        for (const auto &[column, label] : {std::pair{QStringLiteral("LGOTU_DOC_DATEVID%1").arg(n), QStringLiteral("Дата выдачи")},
                                           std::pair{QStringLiteral("LGOTU_DOC_DATEOKONCH%1").arg(n),
                                                     QStringLiteral("Дата окончания")}}) {
            auto *d = new BlankDateEdit(g);
            d->setObjectName(column);
            own(d);
            f->addRow(label, d);
        }
        documents->addWidget(g);
    }
    left->addStretch();

    // The card of the chosen benefit: read-only, never written.
    card = new QGroupBox(QStringLiteral("Льгота (справочник)"), content);
    card->setObjectName(QStringLiteral("GroupBoxCard"));
    auto *cf = new QFormLayout(card);
    auto line = [this](QFormLayout *f, QWidget *parentWidget, const char *column, const char *label) {
        QLineEdit *e = cardValue(parentWidget, QString::fromLatin1(column));
        e->setProperty("noSnapshot", true);
        m_card.insert(QString::fromLatin1(column), e);
        f->addRow(QString::fromUtf8(label), e);
    };
    for (const CardLine &l : {CardLine{"LG_NPP", "NPP"}, CardLine{"LG_NOMLG", "Номер льготы"},
                              CardLine{"LG_KATEG", "Категория льготы"}, CardLine{"LG_KODLG_GCGS", "Номер льготы по гцжс"},
                              CardLine{"LG_NAZVLG", "Название льготы"}})
        line(cf, card, l.column, l.label);
    auto sub = [&](const char *title, std::initializer_list<CardLine> lines) {
        auto *g = new QGroupBox(QString::fromUtf8(title), card);
        auto *f = new QFormLayout(g);
        for (const CardLine &l : lines)
            line(f, g, l.column, l.label);
        cf->addRow(g);
    };
    sub("Техническое обслуживание", {{"TEHOB_PLOSHAD_NAME", "Площадь для расчета"}, {"LG_TEHOB", "Коэфициент скидки"}});
    sub("Оплата жилья/наем", {{"OPLG_PLOSHAD_NAME", "Площадь для расчета"}, {"LG_OPLG", "Коэфициент скидки"}});
    sub("Коммунальные услуги", {{"OTOPL_PLOSHAD_NAME", "Площадь для расчета отопления"},
                                {"KU_CHEL_NAME", "Лица пользующиеся льготой"},
                                {"LG_KU", "Коэфициент скидки"},
                                {"LG_MUSOR", "Скидка мусор 100%"}});
    for (const CardLine &l : {CardLine{"LG_RADIO", "Коэфициент скидки радио"}, CardLine{"LG_ANTENNA", "Коэфициент скидки антенна"},
                              CardLine{"LG_NOMPOST", "Нормативный документ"}, CardLine{"TIPLG_NAME", "Тип льготы"},
                              CardLine{"LG_DOCPRAVO", "Документы, на льготы"}})
        line(cf, card, l.column, l.label);
    columns->addWidget(card, 2);
    fieldsLayout->addRow(scroll);

    // Tab 2 holds the documents presented one by one; they are kept in the
    // three groups above, so the page stays hidden.
    auto panelOf = [](QWidget *page, const char *name) {
        auto *panel = new QWidget(page);
        panel->setObjectName(QString::fromLatin1(name));
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(panel);
        return panel;
    };
    pages->setTabText(1, QStringLiteral("Документы на льготу"));
    documentsPanel = panelOf(extraPage, "Panel_DOCLG");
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
    connect(pages, &QTabWidget::currentChanged, this, &PersonBenefitEditor::pageShown);
}

QString PersonBenefitEditor::cardText(const QString &column) const
{
    const QLineEdit *e = m_card.value(column);
    return e ? e->text() : QString();
}

void PersonBenefitEditor::showBenefitCard(int key)
{
    for (QLineEdit *e : std::as_const(m_card))
        e->clear();
    fb::Query q(&db());
    q.setSql(QStringList{QStringLiteral(" select S_LG.*, TEHOB_PLOSHAD_NAME, OPLG_PLOSHAD_NAME, OTOPL_PLOSHAD_NAME, "),
                         QStringLiteral(" KU_CHEL_NAME, TIPLG_NAME from S_LG "),
                         QStringLiteral(" left join S_TEHOB_PLOSHAD on (LG_TEHOB_PLOSHAD_ID=TEHOB_PLOSHAD_NPP) "),
                         QStringLiteral(" left join S_OPLG_PLOSHAD on (LG_OPLG_PLOSHAD_ID=OPLG_PLOSHAD_NPP) "),
                         QStringLiteral(" left join S_OTOPL_PLOSHAD on (LG_OTOPL_PLOSHAD_ID=OTOPL_PLOSHAD_NPP) "),
                         QStringLiteral(" left join S_KU_CHEL on (LG_KU_CHEL_ID=KU_CHEL_NPP) "),
                         QStringLiteral(" left join S_TIPLG on (LG_TIPLG_ID=TIPLG_NPP) "),
                         QStringLiteral(" where LG_NPP = ? ")});
    q.setParam(0, key);
    q.open();
    if (!q.isEmpty()) {
        for (auto it = m_card.cbegin(); it != m_card.cend(); ++it) {
            const fb::Value v = q.field(it.key());
            QString text = v.toString();
            if (it.key() == QLatin1String("LG_MUSOR")) {
                const qint64 m = v.toInt();
                text = v.isNull() ? QString() : m == 1 ? QStringLiteral("да") : m == 0 ? QStringLiteral("нет") : QString();
            }
            it.value()->setText(text);
        }
    }
    q.transaction()->commit();
}

void PersonBenefitEditor::loadRow()
{
    m_row.clear();
    fb::Query q(&db());
    q.setSql(QStringList{
        QStringLiteral(" select T_LGOTU.*, LG_NAZVLG, S_DOCLGS1.DOCLGS_NAME as DOCLGS_NAME1, "),
        QStringLiteral(" S_DOCLGS2.DOCLGS_NAME as DOCLGS_NAME2, S_DOCLGS3.DOCLGS_NAME as DOCLGS_NAME3 from T_LGOTU "),
        QStringLiteral(" left join S_LG on (LGOTU_LG_ID=LG_NPP) "),
        QStringLiteral(" left join S_DOCLGS S_DOCLGS1 on (LGOTU_DOCLGS1_ID=S_DOCLGS1.DOCLGS_NPP) "),
        QStringLiteral(" left join S_DOCLGS S_DOCLGS2 on (LGOTU_DOCLGS2_ID=S_DOCLGS2.DOCLGS_NPP) "),
        QStringLiteral(" left join S_DOCLGS S_DOCLGS3 on (LGOTU_DOCLGS3_ID=S_DOCLGS3.DOCLGS_NPP) "),
        QStringLiteral(" where LGOTU_NPP = ? ")});
    q.setParam(0, EditNpp);
    q.open();
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            m_row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    q.transaction()->commit();
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

void PersonBenefitEditor::showRow()
{
    KeyedEditor::showRow();
    if (m_row.isEmpty())
        return;
    benefitName->setText(m_row.value(QStringLiteral("LG_NAZVLG")).toString());
    for (int n = 1; n <= 3; ++n)
        documentName[n - 1]->setText(m_row.value(QStringLiteral("DOCLGS_NAME%1").arg(n)).toString());
    showBenefitCard(benefitKey->value());
}

void PersonBenefitEditor::writeRow(bool insert)
{
    m_inserting = insert;
    m_period = settingsPeriod(db());
    // The persons the benefit reaches, as its utility spread stands now.
    m_persons = insert ? 0 : utilitySpreadCount(db(), keyEdit->value());
    KeyedEditor::writeRow(insert);
}

fb::Value PersonBenefitEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("LGOTU_MONTH"))
        return m_period.month;
    if (column == QLatin1String("LGOTU_YEAR"))
        return m_period.year;
    if (column == QLatin1String("LGOTU_KOLCHELLG"))
        return m_persons;
    // Saving keeps an archived benefit archived and one calculated earlier
    // marked so; only a new row (or a copy) starts with neither.
    if (column == QLatin1String("LGOTU_ARHIVE") || column == QLatin1String("LGOTU_ESTRASHCET")) {
        const fb::Value v = m_row.value(column);
        return m_inserting || v.isNull() ? fb::Value(0) : v;
    }
    return KeyedEditor::columnValue(column);
}

void PersonBenefitEditor::chooseBenefit()
{
    const auto c = lookup::choose(QStringLiteral("A_S_LG"), benefitKey->value());
    if (!c)
        return;
    benefitKey->setValue(c->npp);
    benefitName->setText(c->name);
    showBenefitCard(c->npp);
    markChanges();
}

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
    if (index != pages->currentIndex() || !forms::captionIsEdit(windowTitle()))
        return; // a new benefit is written first (the family's question)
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
    d.hasName = false;
    d.nameRequired = false;
    d.uniqueCode = false;
    // The delete takes the spreads and documents with it.
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("LGOTU_GILEC_ID");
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

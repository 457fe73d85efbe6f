/*
 * Supplies the lists and row editors for the residents, services and benefits bound to a
 * certificate, and registers them together with the other certificate windows. Each book
 * description carries the query, the columns and the factories that create its list and editor.
 * The account moves from the docked list's hidden key to the editor's when the editor is cleared,
 * and a loaded row then replaces it with its own. The resident and benefit editors fill their
 * choice boxes from that account, so the base class steps have to run first. Values held in
 * controls the base class does not know reach the record through the columnValue overrides.
 */
#include "certificates/certificatelists.h"

#include "certificates/allcertificates.h"
#include "certificates/certificatelist.h"

#include "accounts/residents.h"
#include "certificates/certificateeditor.h"
#include "certificates/certificaterecord.h"
#include "certificates/planwindows.h"
#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace certificates {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

namespace {

// The list, the editor and the stored row all take the column name from here, so they agree on it.
// A book with the stem SPRAVKI_GILEC gets SPRAVKI_GILEC_NOMLS_ID.
QString accountColumnOf(const BookDescription &d)
{
    return d.stem() + QStringLiteral("_NOMLS_ID");
}

// One row by its key: column name -> value (empty when there is none).
QHash<QString, fb::Value> readRow(const QStringList &sql, int key)
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(sql);
    q.setParam(0, key);
    q.open();
    QHash<QString, fb::Value> row;
    // Only the first row is read. Names are stored in upper case because the callers look them up
    // by upper-case literals. If two selected columns share a name, the later one replaces the
    // earlier, which is why the queries give repeated lookup columns separate aliases.
    if (!q.isEmpty())
        for (int c = 0; c < q.columns().size(); ++c)
            row.insert(q.columns().at(c).name.toUpper(), q.field(c));
    q.transaction()->commit();
    return row;
}

// Null and values other than 0 and 1 give an empty text, so an unknown flag shows as blank and not
// as a "no".
QString yesNo(const fb::Value &v)
{
    if (v.isNull())
        return {};
    switch (v.toInt()) {
    case 0: return QStringLiteral("нет");
    case 1: return QStringLiteral("да");
    default: return {};
    }
}

// The two boxes are parallel: entry i of one belongs to entry i of the other, so both parts of the
// choice must have the same order and length. Signals are blocked so that the link made in
// choiceBoxes does not run on half-filled boxes. Qt selects the first entry added to an empty box,
// hence the reset to -1 at the end; otherwise a choice nobody made would count as chosen.
void fill(QComboBox *texts, QComboBox *keys, const Choice &c)
{
    QSignalBlocker b1(texts), b2(keys);
    texts->clear();
    keys->clear();
    texts->addItems(c.texts);
    for (int k : c.keys)
        keys->addItem(QString::number(k));
    texts->setCurrentIndex(-1);
    keys->setCurrentIndex(-1);
}

// The key of the hidden box's entry, -1 when none is chosen.
int chosenKey(const QComboBox *keys)
{
    const QString t = keys->currentText().trimmed();
    return t.isEmpty() ? -1 : t.toInt();
}

// Finds the key as exact text, so 1 does not match 12. With hidden keys 4, 12, 30, selecting 12
// puts both boxes on index 1; a key that is not offered puts both on -1. The hidden box is set
// directly as well, because the visible one sends no signal when its index does not change.
void select(QComboBox *texts, QComboBox *keys, int key)
{
    const int i = keys->findText(QString::number(key));
    texts->setCurrentIndex(i);
    keys->setCurrentIndex(i);
}

// The two boxes of a choice: the visible one takes no typed keys; its
// choice selects the same entry in the hidden box of keys.
QComboBox *choiceBoxes(QWidget *parent, const QString &textName, const QString &keyName, QComboBox **keys)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(textName);
    *keys = new QComboBox(parent);
    (*keys)->setObjectName(keyName);
    (*keys)->hide();
    QComboBox *k = *keys;
    // The link runs one way, from the visible box to the hidden one. The lambda holds the box
    // pointer itself and not the caller's keys argument, which is gone once this function returns.
    // Using the hidden box as context ends the connection when that box is destroyed.
    QObject::connect(box, &QComboBox::currentIndexChanged, k, [k](int i) { k->setCurrentIndex(i); });
    refuseTyping(box);
    return box;
}

// The content is resized to the width of the view, so only vertical scrolling remains. The scroll
// area takes ownership of the content; it has no parent itself until the caller puts it into a
// layout.
QScrollArea *scrolledWithoutSideways(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QLabel *legendLabel(QWidget *parent)
{
    auto *l = new QLabel(peopleKindLegend().join(QLatin1Char('\n')), parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: red"));
    return l;
}

// An editor that exists but is hidden counts as none, so what its inputs still hold cannot affect
// a row. The registry is asked first, and the instance is requested only for a registered name.
CertificateEditor *openCertificate()
{
    if (!windows::isRegistered(QString::fromLatin1(kEditorName)))
        return nullptr;
    auto *ed = windows::instanceAs<CertificateEditor>(QString::fromLatin1(kEditorName));
    return ed && ed->isVisible() ? ed : nullptr;
}

// Swallows key presses that carry a printable character, which stops a combo box from jumping to
// an entry by its first letters. Arrow keys have no text and Tab or Enter carry control
// characters, so they still reach the box. A space counts as printable and is stopped too.
class TypingFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const QString t = static_cast<QKeyEvent *>(e)->text();
        return !t.isEmpty() && t.at(0).isPrint();
    }
};

} // namespace

void refuseTyping(QComboBox *box)
{
    // The filter is a child of the box and is deleted with it.
    box->installEventFilter(new TypingFilter(box));
}

// Each pair takes two grid columns, the caption in column 2c and the value in 2c + 1, and only the
// value columns stretch. With two pairs per row the captions stand in columns 0 and 2, and columns
// 1 and 3 share the spare width.
InfoGroup::InfoGroup(const QString &title, int pairsPerRow, QWidget *parent) : QGroupBox(title, parent), m_perRow(pairsPerRow)
{
    auto *g = new QGridLayout(this);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(3);
    for (int c = 0; c < pairsPerRow; ++c)
        g->setColumnStretch(c * 2 + 1, 1);
}

// Moves to a new row only when the next pair arrives, so a full last row does not leave an empty
// one behind it. With two pairs per row the third pair finds m_column at 2 and goes to column 0 of
// the next row. The cast relies on the grid layout set in the constructor.
void InfoGroup::place(QWidget *caption, QWidget *value)
{
    auto *g = static_cast<QGridLayout *>(layout());
    if (m_column >= m_perRow) {
        m_column = 0;
        ++m_row;
    }
    g->addWidget(caption, m_row, m_column * 2, Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(value, m_row, m_column * 2 + 1);
    ++m_column;
}

// The object name is the key by which set and value find the label later. A hidden entry is
// recorded like the others, so it can be filled and read, but it takes no place in the grid and
// leaves no gap.
void InfoGroup::add(const QString &name, const QString &caption, bool hidden)
{
    auto *value = new QLabel(this);
    value->setObjectName(name);
    value->setFrameShape(QFrame::StyledPanel);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long value never widens the group; its whole text is the tooltip.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value->setMinimumWidth(80);
    m_values << value;
    auto *c = new QLabel(caption, this);
    if (hidden) {
        c->hide();
        value->hide();
        return;
    }
    place(c, value);
}

void InfoGroup::addHeading(const QString &text)
{
    auto *g = static_cast<QGridLayout *>(layout());
    // Leaves the current row unless nothing has been placed yet. After five pairs at two per row,
    // the last pair stands in row 2, the heading goes to row 3 and the next pair to row 4.
    if (m_column > 0 || m_row > 0)
        ++m_row;
    auto *h = new QLabel(text, this);
    QFont f = h->font();
    f.setBold(true);
    h->setFont(f);
    g->addWidget(h, m_row, 0, 1, m_perRow * 2);
    ++m_row;
    m_column = 0;
}

void InfoGroup::addWidget(const QString &caption, QWidget *w)
{
    place(new QLabel(caption, this), w);
}

// A name without a label is ignored. The callers depend on this: they pass every column of a query
// row, including keys that have no place in the group.
void InfoGroup::set(const QString &name, const QString &text)
{
    for (QLabel *l : std::as_const(m_values))
        if (l->objectName() == name) {
            l->setText(text);
            l->setToolTip(text);
        }
}

// An unknown name and an empty label both give an empty text, so the result does not tell them
// apart.
QString InfoGroup::value(const QString &name) const
{
    for (QLabel *l : m_values)
        if (l->objectName() == name)
            return l->text();
    return {};
}

// The tooltips are cleared as well, or hovering over a blank label would still show the previous
// record's text. Widgets placed by addWidget are not among these values; showResident resets its
// own two.
void InfoGroup::clearValues()
{
    for (QLabel *l : std::as_const(m_values)) {
        l->clear();
        l->setToolTip(QString());
    }
}

// ---------------------------------------------------------------------------

CertificateRowsList::CertificateRowsList(const BookDescription &description, QWidget *parent)
    : BookList(description, parent), accountKey(forms::makeKeyEdit(this, accountColumnOf(this->description())))
{
    // The constructor's parameter hides the method of the same name, so this-> is needed to reach
    // the description held by the base class.
    orderClause = QStringLiteral(" order by %1 ").arg(this->description().keyColumn());
}

// The account is set before docking, so it is already in place when the base class attaches the
// list to the certificate. A row editor opened from this list later takes its account from this
// key.
void CertificateRowsList::dockCertificate(QWidget *panel, int certificate, int account)
{
    accountKey->setValue(account);
    dock(panel, certificate);
}

// Gives -1 while the list has no parent filter, that is, no certificate to belong to.
int CertificateRowsList::certificate() const
{
    return parentFilter ? parentFilter->value() : -1;
}

void ResidentRowsList::newRow()
{
    if (!refbooks::archiveGuard(this))
        return;
    // A certificate counts people either by a number or by named residents.
    if (CertificateEditor *ed = openCertificate(); ed && ed->typedPeopleCount() > 0) {
        msg::warning(residentsWithTypedCountRefusal());
        return;
    }
    // The typed and the stored count can differ, so either one refuses. A count of 3 typed but not
    // yet saved is caught above; a stored 3 is caught here even if the field has been emptied
    // since or no certificate editor is visible.
    if (storedPeopleCount(app().IBDatabase1, certificate()) > 0) {
        msg::warning(residentsWithStoredCountRefusal());
        return;
    }
    openEditor(-1, std::nullopt);
}

// ---------------------------------------------------------------------------

CertificateRowEditor::CertificateRowEditor(const BookDescription &description, QWidget *parent)
    : BookEditor(description, parent), accountKey(forms::makeKeyEdit(mainPage, accountColumnOf(this->description())))
{
    // Everything of a row stands on its one page.
    pages->removeTab(pages->indexOf(extraPage));
}

// The account becomes -1 when the caller is gone or is not a CertificateRowsList. Subclasses call
// this first, because they fill their choice boxes from account().
void CertificateRowEditor::afterClear()
{
    BookEditor::afterClear();
    // The list hands its account over in every mode; a loaded row keeps its own.
    auto *list = qobject_cast<CertificateRowsList *>(Caller.data());
    accountKey->setValue(list ? list->accountKey->value() : -1);
}

// With an empty m_row the account taken from the list in afterClear stays in force.
void CertificateRowEditor::showRow()
{
    BookEditor::showRow();
    if (!m_row.isEmpty())
        accountKey->setValue(int(m_row.value(accountColumnOf(description()), -1).toInt()));
}

int CertificateRowEditor::account() const
{
    return accountKey->value();
}

// The account has no entry among the description's fields, so it is supplied here. The subclass
// overrides answer for their own columns and pass the others down, which gives residents, services
// and benefits the same handling of the account.
fb::Value CertificateRowEditor::columnValue(const QString &column) const
{
    if (column == accountColumnOf(description()))
        return accountKey->value();
    return BookEditor::columnValue(column);
}

// ---------------------------------------------------------------------------

ResidentRowEditor::ResidentRowEditor(const BookDescription &description, QWidget *parent)
    : CertificateRowEditor(description, parent)
{
    setWindowTitle(QStringLiteral("Жилец для справки"));
    resize(940, 640);
    residentBox = choiceBoxes(mainPage, QStringLiteral("GILEC_NAME"), QStringLiteral("SPRAVKI_GILEC_GILEC_ID"), &residentKeys);
    // Position 1 puts the resident after the first row of the form that the base class has already
    // built.
    fieldsLayout->insertRow(1, QStringLiteral("Жилец"), residentBox);
    fieldsLayout->addRow(legendLabel(mainPage));
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling the boxes or loading a row does not mark the record as changed. By the time it
    // arrives the hidden box has already followed the new index, and chosenKey reads the new
    // resident.
    connect(residentBox, &QComboBox::activated, this, [this] {
        showResident(chosenKey(residentKeys));
        markChanges();
    });

    info = new InfoGroup(QStringLiteral("Справочная информация по выбранному жильцу"), 2);
    info->setObjectName(QStringLiteral("GroupBoxGilec"));
    const QList<QPair<const char *, const char *>> values{
        {"GILEC_NPP", "Код"}, {"GILEC_NAMEF", "Фамилия"}, {"GILEC_NAMEI", "Имя"}, {"GILEC_NAMEO", "Отчетсво"},
        {"POL_NAME", "Пол"}, {"GILEC_DATAROG", "Дата рождения"}, {"GILEC_DATAPRIB", "Дата прибытия"},
        {"PRUB_NAME", "Причина убытия"}, {"GILEC_DATAUB", "Дата убытия"}, {"RODSTVO_NAME", "Родство к собственнику"},
        {"GILEC_NOMERPENSSTRAX", "Страх. номер"}, {"DOCUDLICHNOST_NAME", "Документ уд. лич."},
        {"GILEC_DOCUDLICHNOST_SER", "Серия"}, {"GILEC_DOCUDLICHNOST_NOMER", "Номер"},
        {"GILEC_DOCUDLICHNOST_DATE", "Дата выдачи"}, {"GILEC_DOCUDLICHNOST_KEM", "Кем выдан"},
        {"GILEC_TSJB_DATE", "Дата членства в ТСЖ/ЖСК"}, {"GILEC_MESTOROJ", "Место рождения"},
        {"GILEC_OTKUDA", "Откуда прибыл"}, {"GRAJDANSTVO_NAME", "Гражданство"}, {"VOEN_NAME", "Военный учет"},
        {"GILEC_KUDA", "Куда выбыл"}, {"GILEC_DATAPROPIS", "Дата прописки"},
        {"GILEC_DATAMOSCOW", "С какого года прож. в Москве"}, {"TIPPROGVIP_NAME", "Тип прописки"},
        {"GILEC_CELPRIB", "Цель прибытия"}, {"GILEC_PROPISKEM", "Кем сделана прописка"}};
    // The first text of each pair has to equal a column name or alias of the query in
    // showResident, since the values are assigned by name. The captions are Cyrillic and need
    // fromUtf8; the names are plain ASCII.
    for (const auto &v : values)
        info->add(QString::fromLatin1(v.first), QString::fromUtf8(v.second));
    info->addHeading(QStringLiteral("Характеристики для расчета начислений"));
    info->add(QStringLiteral("TIPPROG_NAME"), QStringLiteral("Тип проживания"));
    info->add(QStringLiteral("PRIZL_NAME"), QStringLiteral("Признак излишек"));
    info->add(QStringLiteral("GILEC_PRVLAD"), QStringLiteral("Собственник"));
    shareBox = new QComboBox(info);
    shareBox->setObjectName(QStringLiteral("DOLI_NAME"));
    shareBox->setEnabled(false);
    info->addWidget(QStringLiteral("Собственник доли"), shareBox);
    info->add(QStringLiteral("GILEC_BOLEN"), QStringLiteral("Тяжелобольной"));
    info->add(QStringLiteral("GILEC_SUBSID"), QStringLiteral("Субсидент"));
    accountHolder = new QCheckBox(QStringLiteral("Лицевой счет открыт на этого жильца"), info);
    accountHolder->setObjectName(QStringLiteral("GILEC_EPD"));
    accountHolder->setEnabled(false);
    info->addWidget(QString(), accountHolder);
    // Shown for reference only: no change of it is a change of the row.
    for (QWidget *w : {static_cast<QWidget *>(shareBox), static_cast<QWidget *>(accountHolder)})
        w->setProperty("noSnapshot", true);
    fieldsLayout->addRow(scrolledWithoutSideways(info));
}

// Resets everything before reading, so a negative key or a resident that is not found cannot leave
// the previous person's data on show. S_TIPPROG is joined twice under different aliases, because
// the residence type and the registration type are two references into the same table.
void ResidentRowEditor::showResident(int npp)
{
    info->clearValues();
    shareBox->clear();
    accountHolder->setChecked(false);
    if (npp < 0)
        return;
    const auto row = readRow(
        {QStringLiteral(" select "), QStringLiteral(" T_GILEC.*, "),
         QStringLiteral(" POL_NAME, PRUB_NAME,RODSTVO_NAME,PRIZL_NAME,DOCUDLICHNOST_NAME, "),
         QStringLiteral(" DOLI_NPP,DOLI_NOMER, "), QStringLiteral(" GRAJDANSTVO_NAME,VOEN_NAME, "),
         QStringLiteral(" S_TIPPROG1.TIPPROG_NAME as TIPPROG_NAME, S_TIPPROG2.TIPPROG_NAME as TIPPROGVIP_NAME "),
         QStringLiteral(" from "), QStringLiteral(" T_GILEC "),
         QStringLiteral(" left join T_DOLI on (GILEC_DOLI_ID=DOLI_NPP) "),
         QStringLiteral(" left join S_POL on (GILEC_POL_ID=POL_NPP) "),
         QStringLiteral(" left join S_TIPPROG S_TIPPROG1 on (GILEC_TIPPROG_ID=S_TIPPROG1.TIPPROG_NPP) "),
         QStringLiteral(" left join S_TIPPROG S_TIPPROG2 on (GILEC_TIPPROGVIP_ID=S_TIPPROG2.TIPPROG_NPP) "),
         QStringLiteral(" left join S_PRUB on (GILEC_PRUB_ID=PRUB_NPP) "),
         QStringLiteral(" left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) "),
         QStringLiteral(" left join S_PRIZL on (GILEC_PRIZL_ID=PRIZL_NPP) "),
         QStringLiteral(" left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) "),
         QStringLiteral(" left join S_GRAJDANSTVO on (GILEC_GRAJDANSTVO_ID=GRAJDANSTVO_NPP) "),
         QStringLiteral(" left join S_VOEN on (GILEC_VOEN_ID=VOEN_NPP) "), QStringLiteral(" where "),
         QStringLiteral(" GILEC_NPP= ? ")},
        npp);
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        info->set(it.key(), it.value().toString());
    // The loop above has already written these flags as raw numbers, so this replacement by words
    // has to come after it.
    for (const char *c : {"GILEC_PRVLAD", "GILEC_BOLEN", "GILEC_SUBSID"})
        info->set(QString::fromLatin1(c), yesNo(row.value(QString::fromLatin1(c))));
    // The box is ticked for a value that is neither null nor 0.
    accountHolder->setChecked(!row.value(QStringLiteral("GILEC_EPD")).isNull() && row.value(QStringLiteral("GILEC_EPD")).toInt() != 0);
    // The share box of the certificate's account, on the resident's share.
    const accounts::KeyedChoice shares = accounts::shareChoice(app().IBDatabase1, account());
    // The box starts on the account's first share and moves only if the resident's own share is
    // among those offered. A resident with no share, or with one not in the list, therefore leaves
    // the first entry showing.
    shareBox->addItems(shares.texts);
    shareBox->setCurrentIndex(shares.texts.isEmpty() ? -1 : 0);
    const fb::Value share = row.value(QStringLiteral("DOLI_NPP"));
    if (!share.isNull())
        if (const int i = shares.indexOf(int(share.toInt())); i >= 0)
            shareBox->setCurrentIndex(i);
}

void ResidentRowEditor::afterClear()
{
    // The base step sets the account that residentChoice needs. Filled before it, the box could
    // offer the residents of another account.
    CertificateRowEditor::afterClear();
    fill(residentBox, residentKeys, residentChoice(app().IBDatabase1, account()));
    showResident(-1);
}

void ResidentRowEditor::showRow()
{
    CertificateRowEditor::showRow();
    if (m_row.isEmpty())
        return;
    // The row's account decides whom the boxes offer.
    fill(residentBox, residentKeys, residentChoice(app().IBDatabase1, account()));
    // If the stored resident is no longer offered, select leaves both boxes without a choice and
    // the information stays blank. Saving then meets the check in inputValid and asks for a
    // resident.
    const int resident = int(m_row.value(QStringLiteral("SPRAVKI_GILEC_GILEC_ID"), -1).toInt());
    select(residentBox, residentKeys, resident);
    showResident(residentKeys->currentIndex() >= 0 ? resident : -1);
}

// A spontaneous show comes from the window system, for example on restoring a minimised window,
// and must not overwrite what the user has entered since. A row opened by its key keeps its own
// kind. The default needs a visible certificate editor with a kind other than 0, and it fills both
// the key and the name, so that the shown text matches the stored value.
void ResidentRowEditor::showEvent(QShowEvent *e)
{
    CertificateRowEditor::showEvent(e);
    if (e->spontaneous() || EditNpp != -1)
        return;
    // The certificate's kind is the new row's default, put in after the
    // snapshot: the row is new and unsaved whatever it holds.
    if (CertificateEditor *ed = openCertificate(); ed && ed->peopleKind() != 0) {
        if (auto *key = qobject_cast<QSpinBox *>(input(QStringLiteral("SPRAVKI_GILEC_LUDIPERTIP_ID"))))
            key->setValue(ed->peopleKind());
        if (auto *name = qobject_cast<QLineEdit *>(input(QStringLiteral("LUDIPERTIP_NAME"))))
            name->setText(ed->peopleKindText());
    }
}

// The resident's key lives in the hidden box, so it is read from there. Without a choice this is
// -1, which inputValid refuses.
fb::Value ResidentRowEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("SPRAVKI_GILEC_GILEC_ID"))
        return chosenKey(residentKeys);
    return CertificateRowEditor::columnValue(column);
}

// Demands a resident and a recalculation kind before the base checks. A resident key is refused
// only when negative, while the kind must be above 0, so an unset kind of 0 or -1 does not pass.
bool ResidentRowEditor::inputValid()
{
    if (chosenKey(residentKeys) < 0) {
        msg::warning(QStringLiteral("Выберете жильца"));
        residentBox->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (columnValue(QStringLiteral("SPRAVKI_GILEC_LUDIPERTIP_ID")).toInt() <= 0) {
        msg::warning(QStringLiteral("Выберете тип перерасчета"));
        return false;
    }
    return CertificateRowEditor::inputValid();
}

// ---------------------------------------------------------------------------

BenefitRowEditor::BenefitRowEditor(const BookDescription &description, QWidget *parent)
    : CertificateRowEditor(description, parent)
{
    setWindowTitle(QStringLiteral("Льгота для справки"));
    resize(980, 660);
    benefitBox = choiceBoxes(mainPage, QStringLiteral("LGOTU_NAME"), QStringLiteral("SPRAVKI_ADDDELG_LGOTU_ID"), &benefitKeys);
    fieldsLayout->addRow(QStringLiteral("Льгота"), benefitBox);
    connect(benefitBox, &QComboBox::activated, this, [this] {
        showBenefit(chosenKey(benefitKeys));
        markChanges();
    });
    auto *choices = new QWidget(mainPage);
    auto *row = new QHBoxLayout(choices);
    row->setContentsMargins(0, 0, 0, 0);
    // Both buttons have the same parent, so Qt keeps them exclusive: checking one clears the
    // other. The clicked signal used below comes from the user and not from setChecked, so loading
    // a row marks no change.
    addChoice = new QRadioButton(QStringLiteral("Добавить льготу"), choices);
    addChoice->setObjectName(QStringLiteral("SPRAVKI_ADDDELG_ADDLG"));
    removeChoice = new QRadioButton(QStringLiteral("Удалить льготу  "), choices);
    removeChoice->setObjectName(QStringLiteral("SPRAVKI_ADDDELG_DELLG"));
    row->addWidget(addChoice);
    row->addWidget(removeChoice);
    row->addStretch();
    for (QRadioButton *r : {addChoice, removeChoice})
        connect(r, &QRadioButton::clicked, this, [this] { markChanges(); });
    fieldsLayout->addRow(choices);

    info = new InfoGroup(QStringLiteral("Справочная информация по выбранной льготе"), 3);
    info->setObjectName(QStringLiteral("GroupBoxLgota"));
    info->addHeading(QStringLiteral("Льгота"));
    info->add(QStringLiteral("LGOTU_NPP"), QStringLiteral("Код"));
    info->add(QStringLiteral("LG_NAZVLG"), QStringLiteral("Льгота"));
    info->add(QStringLiteral("LGOTU_KOLVOCHEL"), QStringLiteral("Количество человек"));
    info->add(QStringLiteral("LGOTU_DATNLG"), QStringLiteral("Дата начала"));
    info->add(QStringLiteral("LGOTU_DATKLG"), QStringLiteral("Дата окончания"));
    info->add(QStringLiteral("HOLDER"), QStringLiteral("Жилец"));
    info->add(QStringLiteral("LGOTU_ARHIVE"), QStringLiteral("Рассчитывать"));
    // Recorded but not shown; the value stays available through the group by its name.
    info->add(QStringLiteral("LGOTU_EGD"), QStringLiteral("Количество иждевенцев"), true);
    // The number is part of each name. The document names match the aliases DOCLGS_NAME1 to
    // DOCLGS_NAME3 in showBenefit, and the other names are matched against the columns of T_LGOTU.
    for (int n = 1; n <= 3; ++n) {
        const QString s = QString::number(n);
        info->addHeading(QStringLiteral("Документ №") + s);
        info->add(QStringLiteral("DOCLGS_NAME") + s, QStringLiteral("Документ"));
        info->add(QStringLiteral("LGOTU_SERIA") + s, QStringLiteral("Серия"));
        info->add(QStringLiteral("LGOTU_NOMER") + s, QStringLiteral("Номер"));
        info->add(QStringLiteral("LGOTU_DOC_ORG") + s, QStringLiteral("Организация, выдавшая док."));
        info->add(QStringLiteral("LGOTU_DOC_DATEVID") + s, QStringLiteral("Дата выдачи"));
        info->add(QStringLiteral("LGOTU_DOC_DATEOKONCH") + s, QStringLiteral("Дата окончания"));
    }
    info->addHeading(QStringLiteral("Льгота по справочнику"));
    info->add(QStringLiteral("LG_NPP"), QStringLiteral("NPP"));
    info->add(QStringLiteral("LG_NOMLG"), QStringLiteral("Номер льготы"));
    info->add(QStringLiteral("LG_KATEG"), QStringLiteral("Категория льготы"));
    info->add(QStringLiteral("LG_KODLG_GCGS"), QStringLiteral("Номер льготы по гцжс"));
    // Both queries in showBenefit return a column LG_NAZVLG, so the reference book's copy is shown
    // under a name of its own.
    info->add(QStringLiteral("BOOK_LG_NAZVLG"), QStringLiteral("Название льготы"));
    info->addHeading(QStringLiteral("Техническое обслуживание"));
    info->add(QStringLiteral("TEHOB_PLOSHAD_NAME"), QStringLiteral("Площадь для расчета"));
    info->add(QStringLiteral("LG_TEHOB"), QStringLiteral("Коэфициент скидки"));
    info->addHeading(QStringLiteral("Оплата жилья/наем"));
    info->add(QStringLiteral("OPLG_PLOSHAD_NAME"), QStringLiteral("Площадь для расчета"));
    info->add(QStringLiteral("LG_OPLG"), QStringLiteral("Коэфициент скидки"));
    info->addHeading(QStringLiteral("Коммунальные услуги"));
    info->add(QStringLiteral("OTOPL_PLOSHAD_NAME"), QStringLiteral("Площадь для расчета отопления"));
    info->add(QStringLiteral("KU_CHEL_NAME"), QStringLiteral("Лица пользующиеся льготой"));
    info->add(QStringLiteral("LG_KU"), QStringLiteral("Коэфициент скидки"));
    info->add(QStringLiteral("LG_MUSOR"), QStringLiteral("Скидка мусор 100%"));
    // An empty heading closes the current row, so the entries that follow start on a fresh one.
    info->addHeading(QString());
    info->add(QStringLiteral("LG_RADIO"), QStringLiteral("Коэфициент скидки радио"));
    info->add(QStringLiteral("LG_ANTENNA"), QStringLiteral("Коэфициент скидки антенна"));
    info->add(QStringLiteral("TIPLG_NAME"), QStringLiteral("Тип льготы"));
    info->add(QStringLiteral("LG_NOMPOST"), QStringLiteral("Нормативный документ"));
    info->add(QStringLiteral("LG_DOCPRAVO"), QStringLiteral("Документы, на льготы"));
    fieldsLayout->addRow(scrolledWithoutSideways(info));
}

// Works in two reads: first the benefit with its holder and documents, then the reference book
// entry that its LGOTU_LG_ID points to. The order is fixed, since the second key comes out of the
// first result. A key of 0 or below, or a benefit that is not found, leaves the group blank.
void BenefitRowEditor::showBenefit(int npp)
{
    info->clearValues();
    if (npp <= 0)
        return;
    QStringList sql{QStringLiteral(" select "), QStringLiteral(" T_LGOTU.*, "),
                    QStringLiteral(" GILEC_NPP,GILEC_NAMEF,GILEC_NAMEI,GILEC_NAMEO,GILEC_DATAROG,GILEC_TIPPROG_ID,GILEC_ARHIVE, "),
                    QStringLiteral(" S_DOCLGS1.DOCLGS_NAME as DOCLGS_NAME1,S_DOCLGS2.DOCLGS_NAME  as DOCLGS_NAME2,"
                                   "S_DOCLGS3.DOCLGS_NAME  as DOCLGS_NAME3, "),
                    QStringLiteral(" LG_NAZVLG "), QStringLiteral(" from "), QStringLiteral("T_LGOTU"),
                    QStringLiteral(" left join S_LG on (LGOTU_LG_ID=LG_NPP) "),
                    QStringLiteral(" left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) ")};
    // Each of the three document references gets its own alias, and arg replaces every %1 in the
    // text. For n = 2 the join reads S_DOCLGS S_DOCLGS2 on
    // (LGOTU_DOCLGS2_ID=S_DOCLGS2.DOCLGS_NPP).
    for (int n = 1; n <= 3; ++n)
        sql << QStringLiteral(" left join S_DOCLGS S_DOCLGS%1 on (LGOTU_DOCLGS%1_ID=S_DOCLGS%1.DOCLGS_NPP) ").arg(n);
    sql << QStringLiteral(" where ") << QStringLiteral(" LGOTU_NPP= ? ");
    const auto person = readRow(sql, npp);
    if (person.isEmpty())
        return;
    for (auto it = person.cbegin(); it != person.cend(); ++it)
        info->set(it.key(), it.value().toString());
    // HOLDER is not a column of the query. It is put together here from the resident's key and the
    // three name parts, with a mark added when the resident is archived.
    QString holder = QStringList{person.value(QStringLiteral("GILEC_NPP")).toString(),
                                 person.value(QStringLiteral("GILEC_NAMEF")).toString(),
                                 person.value(QStringLiteral("GILEC_NAMEI")).toString(),
                                 person.value(QStringLiteral("GILEC_NAMEO")).toString()}
                         .join(QLatin1Char(' '));
    if (person.value(QStringLiteral("GILEC_ARHIVE")).toInt() == 1)
        holder += QStringLiteral(" (АРХИВ)");
    info->set(QStringLiteral("HOLDER"), holder);
    // Replaces the raw number written by the loop above. Only 1 means that the benefit is not
    // calculated; other values show it as calculated.
    const int archived = int(person.value(QStringLiteral("LGOTU_ARHIVE")).toInt());
    info->set(QStringLiteral("LGOTU_ARHIVE"), archived == 1 ? QStringLiteral("не рассчитывать льготы (отправить в архив)")
                                                            : QStringLiteral("рассчитывать льготу"));

    const auto book = readRow(
        {QStringLiteral(" select "), QStringLiteral(" S_LG.*, "), QStringLiteral(" TEHOB_PLOSHAD_NAME, "),
         QStringLiteral(" OPLG_PLOSHAD_NAME, "), QStringLiteral(" OTOPL_PLOSHAD_NAME, "), QStringLiteral(" KU_CHEL_NAME, "),
         QStringLiteral("TIPLG_NAME"),
         QStringLiteral(" from "), QStringLiteral(" S_LG "),
         QStringLiteral(" left join S_TEHOB_PLOSHAD on (LG_TEHOB_PLOSHAD_ID=TEHOB_PLOSHAD_NPP) "),
         QStringLiteral(" left join S_OPLG_PLOSHAD on (LG_OPLG_PLOSHAD_ID=OPLG_PLOSHAD_NPP) "),
         QStringLiteral(" left join S_OTOPL_PLOSHAD on (LG_OTOPL_PLOSHAD_ID=OTOPL_PLOSHAD_NPP) "),
         QStringLiteral(" left join S_KU_CHEL on (LG_KU_CHEL_ID=KU_CHEL_NPP) "),
         QStringLiteral(" left join S_TIPLG on (LG_TIPLG_ID=TIPLG_NPP) "), QStringLiteral(" where "),
         QStringLiteral(" LG_NPP= ? ")},
        int(person.value(QStringLiteral("LGOTU_LG_ID"), -1).toInt()));
    // The label LG_NAZVLG already holds the name from the first read and is left alone; the book's
    // name goes to BOOK_LG_NAZVLG. LG_MUSOR is set again after this loop, because the loop writes
    // it as a bare number.
    for (auto it = book.cbegin(); it != book.cend(); ++it)
        if (it.key() != QLatin1String("LG_NAZVLG"))
            info->set(it.key(), it.value().toString());
    info->set(QStringLiteral("BOOK_LG_NAZVLG"), book.value(QStringLiteral("LG_NAZVLG")).toString());
    info->set(QStringLiteral("LG_MUSOR"), yesNo(book.value(QStringLiteral("LG_MUSOR"))));
}

void BenefitRowEditor::afterClear()
{
    // The base step comes first here too, because benefitChoice depends on the account it sets.
    CertificateRowEditor::afterClear();
    fill(benefitBox, benefitKeys, benefitChoice(app().IBDatabase1, account()));
    showBenefit(-1);
    // A new row adds its benefit unless told otherwise.
    addChoice->setChecked(true);
}

void BenefitRowEditor::showRow()
{
    CertificateRowEditor::showRow();
    if (m_row.isEmpty())
        return;
    // Fills the boxes again because the loaded row may have brought another account than the
    // list's. The benefit can be selected only after this, since fill ends with no choice.
    fill(benefitBox, benefitKeys, benefitChoice(app().IBDatabase1, account()));
    // A stored 0 means the benefit is added and any other number that it is removed. This must
    // stay in step with columnValue, which writes 0 and 1.
    const bool remove = m_row.value(QStringLiteral("SPRAVKI_ADDDELG_ADDDEL")).toInt() != 0;
    (remove ? removeChoice : addChoice)->setChecked(true);
    const int benefit = int(m_row.value(QStringLiteral("SPRAVKI_ADDDELG_LGOTU_ID"), -1).toInt());
    select(benefitBox, benefitKeys, benefit);
    showBenefit(benefitKeys->currentIndex() >= 0 ? benefit : -1);
}

// Translates the two choice controls into stored values: the hidden key of the benefit, and 0 for
// adding or 1 for removing.
fb::Value BenefitRowEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("SPRAVKI_ADDDELG_LGOTU_ID"))
        return chosenKey(benefitKeys);
    if (column == QLatin1String("SPRAVKI_ADDDELG_ADDDEL"))
        return addChoice->isChecked() ? 0 : 1;
    return CertificateRowEditor::columnValue(column);
}

// Refuses a key of 0 as well as -1, in line with showBenefit, which treats both as no benefit.
bool BenefitRowEditor::inputValid()
{
    if (chosenKey(benefitKeys) <= 0) {
        msg::warning(QStringLiteral("Льгота не выбрана"));
        benefitBox->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return CertificateRowEditor::inputValid();
}

// ---------------------------------------------------------------------------

namespace {

// Sets what the three row books share. The factories are defaults: a book that needs its own list
// or editor replaces them after this call, and the others keep the general classes.
BookDescription rowsBook(const QString &table, const QString &caption, const QStringList &listQuery)
{
    BookDescription d;
    d.table = table;
    d.caption = caption;
    d.listQuery = listQuery.join(QLatin1Char('\n'));
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    // Dropping the two characters "T_" turns the table name into the column prefix:
    // T_SPRAVKI_USLUG gives SPRAVKI_USLUG_SPRAVKI_ID. A table passed to this function therefore
    // has to begin with a two-character prefix.
    d.parentKeyColumn = table.mid(2) + QStringLiteral("_SPRAVKI_ID");
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new CertificateRowsList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new CertificateRowEditor(desc, parent);
    };
    return d;
}

// Ends with a comma, so another column has to follow it in the select list; both queries that use
// it add one.
const QString kHolderColumns =
    QStringLiteral(" GILEC_NPP,GILEC_NAMEF,GILEC_NAMEI,GILEC_NAMEO,GILEC_DATAROG,GILEC_TIPPROG_ID, ");

} // namespace

// Only the recalculation kind is described as a field. The resident is missing from the fields
// because ResidentRowEditor builds that choice itself and answers for its column. Both factories
// are replaced, since adding a resident also needs the count checks of ResidentRowsList.
BookDescription residentRowsBook()
{
    BookDescription d = rowsBook(QStringLiteral("T_SPRAVKI_GILEC"), QStringLiteral("Жильцы для справки"),
                                 {QStringLiteral(" select "), QStringLiteral(" T_SPRAVKI_GILEC.*, "), kHolderColumns,
                                  QStringLiteral(" RODSTVO_NAME,LUDIPERTIP_NAME "), QStringLiteral(" from "),
                                  QStringLiteral(" T_SPRAVKI_GILEC "),
                                  QStringLiteral(" left join T_GILEC on (SPRAVKI_GILEC_GILEC_ID=GILEC_NPP) "),
                                  QStringLiteral(" left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) "),
                                  QStringLiteral(" left join S_LUDIPERTIP on (SPRAVKI_GILEC_LUDIPERTIP_ID=LUDIPERTIP_NPP) ")});
    d.columns = {{QStringLiteral("GILEC_NAMEF"), QStringLiteral("Жилец|Фамилия")},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Жилец|Имя")},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Жилец|Отчество")},
                 {QStringLiteral("LUDIPERTIP_NAME"), QStringLiteral("Тип перерасчета")}};
    EditField kind;
    kind.column = QStringLiteral("SPRAVKI_GILEC_LUDIPERTIP_ID");
    kind.label = QStringLiteral("Тип перерасчета");
    kind.kind = FieldKind::Lookup;
    kind.lookupTable = QStringLiteral("S_LUDIPERTIP");
    d.fields = {kind};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new ResidentRowsList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new ResidentRowEditor(desc, parent);
    };
    return d;
}

// The general list and editor are enough here, as the service is an ordinary lookup field. The
// editor factory is replaced only to give the window its title.
BookDescription serviceRowsBook()
{
    BookDescription d = rowsBook(QStringLiteral("T_SPRAVKI_USLUG"), QStringLiteral("Услуги для справки"),
                                 {QStringLiteral(" select "), QStringLiteral(" T_SPRAVKI_USLUG.*, "),
                                  QStringLiteral(" USLUG_NPP,USLUG_NAME "), QStringLiteral(" from "),
                                  QStringLiteral(" T_SPRAVKI_USLUG "),
                                  QStringLiteral(" left join S_USLUG on (SPRAVKI_USLUG_USLUG_ID=USLUG_NPP) ")});
    d.columns = {{QStringLiteral("USLUG_NAME"), QStringLiteral("Услуга")}};
    // No service is demanded: a row without one holds -1 and switches off nothing.
    EditField service;
    service.column = QStringLiteral("SPRAVKI_USLUG_USLUG_ID");
    service.label = QStringLiteral("Услуга");
    service.kind = FieldKind::Lookup;
    service.lookupTable = QStringLiteral("S_USLUG");
    d.fields = {service};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        auto *e = new CertificateRowEditor(desc, parent);
        e->setWindowTitle(QStringLiteral("Услуга для справки"));
        return e;
    };
    return d;
}

// Describes no fields, because BenefitRowEditor builds the benefit and the add/remove choice
// itself and supplies both through columnValue. The joins lead from the row to the account's
// benefit, and from there to its name and its holder, so a row whose benefit is gone still
// appears, with those columns empty.
BookDescription benefitRowsBook()
{
    BookDescription d = rowsBook(QStringLiteral("T_SPRAVKI_ADDDELG"), QStringLiteral("Льготы для справки на перерасчет"),
                                 {QStringLiteral(" select "), QStringLiteral(" T_SPRAVKI_ADDDELG.*, "),
                                  QStringLiteral(" LGOTU_NPP, "), kHolderColumns + QStringLiteral(" LG_NAZVLG"),
                                  QStringLiteral(" from "), QStringLiteral(" T_SPRAVKI_ADDDELG "),
                                  QStringLiteral(" left join T_LGOTU on (SPRAVKI_ADDDELG_LGOTU_ID=LGOTU_NPP) "),
                                  QStringLiteral(" left join S_LG on (LGOTU_LG_ID=LG_NPP) "),
                                  QStringLiteral(" left join T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP) ")});
    d.columns = {{QStringLiteral("LG_NAZVLG"), QStringLiteral("Льгота")},
                 {QStringLiteral("GILEC_NAMEF"), QStringLiteral("Владелец|Фамилия")},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Владелец|Имя")},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Владелец|Отчество")}};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new BenefitRowEditor(desc, parent);
    };
    return d;
}

// Registers by name the windows that this group opens. openCertificate finds the certificate
// editor only through this registration; until it has run, the row lists and editors behave as if
// no certificate were open.
void registerWindows()
{
    windows::registerWindow(QString::fromLatin1(kEditorName), [](QWidget *parent) -> QWidget * {
        auto *e = new CertificateEditor(parent);
        e->setWindowFlag(Qt::Window);
        return e;
    });
    for (const BookDescription &d : {residentRowsBook(), serviceRowsBook(), benefitRowsBook()})
        refbooks::registerBook(d);
    registerPlanWindows();
    registerAllCertificatesActions();
    registerCertificateList();
}

} // namespace certificates

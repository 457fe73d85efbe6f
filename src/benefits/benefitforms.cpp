/*
 * Supplies the building blocks of the benefit forms: a list and an editor that handle keys beyond
 * the parent key, a combo box paired with hidden keys, a read-only card of a benefit, and the
 * fields of one document. A list is docked with a set of keys, a new row in the editor picks them
 * up in afterClear(), a stored row replaces them in showRow(), and columnValue() hands them back
 * by column name. Throughout, widgets are found by the name of their database column, so these
 * names must agree with the queries. A key of -1 stands for no key.
 */
#include "benefitforms.h"

#include "platform/formwidgets.h"
#include "shell/appcontext.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/numberedit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace benefits {

fb::Database &db()
{
    return app().IBDatabase1;
}

// ------------------------------------------------------------ keyed list

KeyedList::KeyedList(const refbooks::BookDescription &description, const QStringList &moreKeys, QWidget *parent)
    : BookList(description, parent), m_moreKeys(moreKeys)
{
    // The range is set before the value: a spin box starts at 0 to 99 and would turn -1 into 0.
    for (const QString &c : moreKeys) {
        auto *s = new QSpinBox(this);
        s->setObjectName(c);
        s->setRange(-1, INT_MAX);
        s->setValue(-1);
        s->hide();
        m_boxes.insert(c, s);
    }
}

// Fills the further keys before dock() runs, so that they already belong to the new parent when
// the list is docked. A key missing from the hash becomes -1 and does not keep the value of the
// previous docking.
void KeyedList::dockWith(QWidget *panel, const QHash<QString, int> &keys)
{
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setValue(keys.value(it.key(), -1));
    dock(panel, keys.value(description().parentKeyColumn, -1));
}

// The parent key lives in the base list's filter control, the others in the hidden boxes. A
// missing filter and an unknown column both give -1.
int KeyedList::key(const QString &column) const
{
    if (column == description().parentKeyColumn)
        return parentFilter ? parentFilter->value() : -1;
    const QSpinBox *s = m_boxes.value(column);
    return s ? s->value() : -1;
}

// ------------------------------------------------------------ keyed editor

KeyedEditor::KeyedEditor(const refbooks::BookDescription &description, const QStringList &moreKeys,
                         const QStringList &carried, QWidget *parent)
    : BookEditor(description, parent), m_carried(carried)
{
    for (const QString &c : moreKeys)
        m_keys.insert(c, forms::makeKeyEdit(mainPage, c));
}

// Registering the box under its column is what lets showRow() and columnValue() find it. Only a
// stored 1 shows as ticked; any other value shows unticked and reads back as 0.
QCheckBox *KeyedEditor::addCheck(const QString &column, const QString &text)
{
    auto *c = new QCheckBox(text, mainPage);
    c->setObjectName(column);
    m_checks.insert(column, c);
    fieldsLayout->addRow(QString(), c);
    return c;
}

void KeyedEditor::afterClear()
{
    BookEditor::afterClear();
    // Without the wider range the boxes could clamp -1, or a large key, to another number.
    for (QSpinBox *s : std::as_const(m_keys))
        s->setRange(-1, INT_MAX);
    // A new row belongs to what the list was docked for.
    auto *list = qobject_cast<KeyedList *>(Caller.data());
    // With EditNpp at -1 the row is new: a list docked with DOCLG_LG_ID 7 puts 7 in that box. For
    // a stored row, or a caller that is not a KeyedList, the box gets -1, and showRow() later
    // fills in the stored key.
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it)
        it.value()->setValue(EditNpp == -1 && list ? list->key(it.key()) : -1);
}

void KeyedEditor::showRow()
{
    BookEditor::showRow();
    // An empty row must stop here, or the keys that afterClear() took from the list would be
    // overwritten with blanks.
    if (m_row.isEmpty())
        return;
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        const fb::Value v = m_row.value(it.key());
        it.value()->setValue(v.isNull() ? -1 : int(v.toInt()));
    }
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it)
        it.value()->setChecked(m_row.value(it.key()).toInt() == 1);
    // The type of the widget decides how the value is shown, with the form's own date and number
    // widgets tried before the plain Qt ones.
    for (auto it = m_own.cbegin(); it != m_own.cend(); ++it) {
        const fb::Value v = m_row.value(it.key());
        if (auto *d = qobject_cast<BlankDateEdit *>(it.value())) {
            // A date up to and including 30.12.1899 is shown as blank, and columnValue() then
            // returns it as an invalid date; 31.12.1899 is the first one shown.
            const QDate date = v.toDate();
            d->setDate(date.isValid() && date > QDate(1899, 12, 30) ? date : QDate());
        } else if (auto *n = qobject_cast<IntegerEdit *>(it.value())) {
            n->setValue(v.isNull() ? 0 : int(v.toInt()));
        } else if (auto *e = qobject_cast<QLineEdit *>(it.value())) {
            e->setText(v.toString());
        } else if (auto *s = qobject_cast<QSpinBox *>(it.value())) {
            // A null key must not look like key 0, so a column ending in _ID gets -1: LGOTU_LG_ID
            // would show -1, LGOTU_EGD 0.
            s->setValue(v.isNull() ? (it.key().endsWith(QLatin1String("_ID")) ? -1 : 0) : int(v.toInt()));
        }
    }
}

// Looks the column up among the keys, the checks, the own widgets and the carried columns, in that
// order, and leaves the rest to the base editor. The first match wins, so a column registered
// twice is read from the earlier group.
fb::Value KeyedEditor::columnValue(const QString &column) const
{
    if (const QSpinBox *s = m_keys.value(column))
        return s->value();
    if (const QCheckBox *c = m_checks.value(column))
        return c->isChecked() ? 1 : 0;
    if (const QWidget *w = m_own.value(column)) {
        if (auto *d = qobject_cast<const BlankDateEdit *>(w))
            return d->date(); // a blank date is no date
        if (auto *n = qobject_cast<const IntegerEdit *>(w))
            return n->value();
        if (auto *e = qobject_cast<const QLineEdit *>(w))
            return e->text();
        if (auto *s = qobject_cast<const QSpinBox *>(w))
            return s->value();
    }
    // A carried column has no widget here: its loaded value is given back unchanged, with null
    // turned into 0.
    if (m_carried.contains(column)) {
        const fb::Value v = m_row.value(column);
        return v.isNull() ? fb::Value(0) : v;
    }
    return BookEditor::columnValue(column);
}

// ------------------------------------------------------------ keyed choice

void KeyedChoice::clear()
{
    names->clear();
    keys->clear();
}

// Both boxes must grow together, because a name and its key are paired only by index. Qt makes the
// first item added to an empty box current, so a caller that wants nothing chosen has to call
// choose() with a key that is not in the list.
void KeyedChoice::add(const QString &text, int key)
{
    names->addItem(text);
    keys->addItem(QString::number(key));
}

// Searches the hidden keys by their whole text, so 1 does not match 12. An unknown key gives index
// -1 and clears the choice in both boxes. The keys are also set directly, so they follow even when
// the signals of the names are blocked.
void KeyedChoice::choose(int key)
{
    const int i = keys->findText(QString::number(key));
    names->setCurrentIndex(i);
    keys->setCurrentIndex(i);
}

// Returns the caller's value for "none" when no entry is current or its key is empty, so the
// caller can tell this from a real key.
int KeyedChoice::chosen(int none) const
{
    return keys->currentIndex() < 0 || keys->currentText().isEmpty() ? none : keys->currentText().toInt();
}

KeyedChoice makeKeyedChoice(QWidget *parent, const QString &namesName, const QString &keysName)
{
    KeyedChoice c;
    c.names = new QComboBox(parent);
    c.names->setObjectName(namesName);
    c.names->setEditable(false);
    c.keys = new QComboBox(parent);
    c.keys->setObjectName(keysName);
    c.keys->hide();
    QComboBox *keys = c.keys;
    // The link runs one way, from names to keys; changing the keys alone leaves the shown name
    // behind. It joins the widgets, not the struct, so it still holds after the struct is returned
    // or copied.
    QObject::connect(c.names, &QComboBox::currentIndexChanged, keys, &QComboBox::setCurrentIndex);
    return c;
}

// ------------------------------------------------------------ benefit characteristics

namespace {

// The column serves both as the object name of the line and as the field that load() reads from
// the query.
struct CardLine {
    const char *column;
    const char *label;
};

} // namespace

// Builds the lines in nested group boxes but registers them all in the flat m_lines, so load() can
// fill them without knowing the layout. A line added here needs a column of that name in the
// select of load().
BenefitCharacteristics::BenefitCharacteristics(QWidget *parent) : QGroupBox(QStringLiteral("Льгота (справочник)"), parent)
{
    setObjectName(QStringLiteral("GroupBoxCard"));
    auto *cf = new QFormLayout(this);
    auto line = [this](QFormLayout *f, QWidget *parentWidget, const CardLine &l) {
        QLineEdit *e = cardValue(parentWidget, QString::fromLatin1(l.column));
        e->setProperty("noSnapshot", true);
        m_lines.insert(QString::fromLatin1(l.column), e);
        f->addRow(QString::fromUtf8(l.label), e);
    };
    for (const CardLine &l : {CardLine{"LG_NPP", "NPP"}, CardLine{"LG_NOMLG", "Номер льготы"},
                              CardLine{"LG_KATEG", "Категория льготы"}, CardLine{"LG_KODLG_GCGS", "Номер льготы по гцжс"},
                              CardLine{"LG_NAZVLG", "Название льготы"}})
        line(cf, this, l);
    auto sub = [&](const char *title, std::initializer_list<CardLine> lines) {
        auto *g = new QGroupBox(QString::fromUtf8(title), this);
        auto *f = new QFormLayout(g);
        for (const CardLine &l : lines)
            line(f, g, l);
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
        line(cf, this, l);
}

QString BenefitCharacteristics::text(const QString &column) const
{
    const QLineEdit *e = m_lines.value(column);
    return e ? e->text() : QString();
}

void BenefitCharacteristics::load(int key)
{
    // Clearing first leaves the card blank when the key has no row, instead of showing the
    // previous benefit.
    for (QLineEdit *e : std::as_const(m_lines))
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
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
            const fb::Value v = q.field(it.key());
            // A coefficient reads as every number of a card: with the comma.
            QString text = std::holds_alternative<Decimal>(v.storage())
                ? numbers::shownText(v.toDecimal(), v.toDecimal().scale())
                : v.toString();
            // Shows 1 as "да" and 0 as "нет". Null is tested first so that it stays blank and is
            // not taken for a "нет"; any other number is blank too.
            if (it.key() == QLatin1String("LG_MUSOR")) {
                const qint64 m = v.toInt();
                text = v.isNull() ? QString() : m == 1 ? QStringLiteral("да") : m == 0 ? QStringLiteral("нет") : QString();
            }
            it.value()->setText(text);
        }
    }
    // Nothing was written; the commit ends the query's transaction, also when no row was found.
    q.transaction()->commit();
}

// ------------------------------------------------------------ document slots

DocumentSlot makeDocumentSlot(QWidget *parent, int n)
{
    // The number n becomes part of each column name: for n = 2 the series is LGOTU_SERIA2 and the
    // document's name is DOCLGS_NAME2. The name field has to be created before the text fields,
    // because their rules refer to it by object name.
    DocumentSlot s;
    s.group = new QGroupBox(QStringLiteral("Документ №%1").arg(n), parent);
    s.group->setObjectName(QStringLiteral("GroupBoxDoc%1").arg(n));
    auto *f = new QFormLayout(s.group);
    // Where the column is narrow a field goes under its caption rather than
    // shrink below its value.
    f->setRowWrapPolicy(QFormLayout::WrapLongRows);
    s.key = forms::makeKeyEdit(s.group, QStringLiteral("LGOTU_DOCLGS%1_ID").arg(n));
    s.name = new LookupEdit(s.group);
    s.name->setObjectName(QStringLiteral("DOCLGS_NAME%1").arg(n));
    f->addRow(QStringLiteral("Документ"), s.name);
    // Each field is named with its document's number in the messages; the
    // texts are as long as their columns, the dates within the holder's life.
    auto named = [n](const QString &label) { return QStringLiteral("%1 документа №%2").arg(label).arg(n); };
    auto text = [&](const QString &column, const QString &label, fieldrules::Kind rule) {
        auto *e = new QLineEdit(s.group);
        e->setObjectName(column);
        fieldrules::declare(e, rule, named(label), s.name->objectName());
        f->addRow(label, e);
        return e;
    };
    s.series = text(QStringLiteral("LGOTU_SERIA%1").arg(n), QStringLiteral("Серия"), fieldrules::Kind::DocumentSeries);
    s.number = text(QStringLiteral("LGOTU_NOMER%1").arg(n), QStringLiteral("Номер"), fieldrules::Kind::DocumentNumber);
    s.organisation = text(QStringLiteral("LGOTU_DOC_ORG%1").arg(n), QStringLiteral("Организация, выдавшая док."),
                          fieldrules::Kind::None);
    auto date = [&](const QString &column, const QString &label) {
        auto *d = new BlankDateEdit(s.group);
        d->setObjectName(column);
        f->addRow(label, d);
        return d;
    };
    s.issued = date(QStringLiteral("LGOTU_DOC_DATEVID%1").arg(n), QStringLiteral("Дата выдачи"));
    s.ends = date(QStringLiteral("LGOTU_DOC_DATEOKONCH%1").arg(n), QStringLiteral("Дата окончания"));
    fieldrules::declare(s.issued, fieldrules::Kind::DocumentDate, named(QStringLiteral("Дата выдачи")),
                        QStringLiteral("GILEC_DATAROG"));
    // The end date is tied to the start by object name, LGOTU_DOC_DATEVID2 for n = 2, so the issue
    // date must already exist and be named.
    fieldrules::declare(s.ends, fieldrules::Kind::PeriodEnd, named(QStringLiteral("Дата окончания")),
                        s.issued->objectName());
    return s;
}

// Makes a field that only displays: it cannot be edited, and tabbing passes over it.
QLineEdit *cardValue(QWidget *parent, const QString &objectName)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Moves a field with its label to the end of another form layout, keeping the same widgets and so
// their values and connections. A field that is not in the source layout leaves both layouts as
// they were.
void moveRow(QFormLayout *from, QWidget *field, QFormLayout *to)
{
    int row = -1;
    QFormLayout::ItemRole role;
    from->getWidgetPosition(field, &row, &role);
    if (row < 0)
        return;
    // Unlike removeRow(), takeRow() keeps the widgets alive and hands the layout items to the
    // caller. The widgets are read from the items before these are deleted; deleting an item does
    // not delete its widget.
    const QFormLayout::TakeRowResult taken = from->takeRow(row);
    QWidget *label = taken.labelItem ? taken.labelItem->widget() : nullptr;
    QWidget *input = taken.fieldItem ? taken.fieldItem->widget() : nullptr;
    delete taken.labelItem;
    delete taken.fieldItem;
    // A row without a label is added as one that spans both columns.
    if (label)
        to->addRow(label, input);
    else if (input)
        to->addRow(input);
}

} // namespace benefits

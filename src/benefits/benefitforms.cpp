#include "benefitforms.h"

#include "platform/formwidgets.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"

#include <QCheckBox>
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
    for (const QString &c : moreKeys) {
        auto *s = new QSpinBox(this);
        s->setObjectName(c);
        s->setRange(-1, INT_MAX);
        s->setValue(-1);
        s->hide();
        m_boxes.insert(c, s);
    }
}

void KeyedList::dockWith(QWidget *panel, const QHash<QString, int> &keys)
{
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setValue(keys.value(it.key(), -1));
    dock(panel, keys.value(description().parentKeyColumn, -1));
}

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
    for (QSpinBox *s : std::as_const(m_keys))
        s->setRange(-1, INT_MAX);
    // A new row belongs to what the list was docked for.
    auto *list = qobject_cast<KeyedList *>(Caller.data());
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it)
        it.value()->setValue(EditNpp == -1 && list ? list->key(it.key()) : -1);
}

void KeyedEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        const fb::Value v = m_row.value(it.key());
        it.value()->setValue(v.isNull() ? -1 : int(v.toInt()));
    }
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it)
        it.value()->setChecked(m_row.value(it.key()).toInt() == 1);
    for (auto it = m_own.cbegin(); it != m_own.cend(); ++it) {
        const fb::Value v = m_row.value(it.key());
        if (auto *d = qobject_cast<BlankDateEdit *>(it.value())) {
            const QDate date = v.toDate();
            d->setDate(date.isValid() && date > QDate(1899, 12, 30) ? date : QDate());
        } else if (auto *e = qobject_cast<QLineEdit *>(it.value())) {
            e->setText(v.toString());
        } else if (auto *s = qobject_cast<QSpinBox *>(it.value())) {
            s->setValue(v.isNull() ? (it.key().endsWith(QLatin1String("_ID")) ? -1 : 0) : int(v.toInt()));
        }
    }
}

fb::Value KeyedEditor::columnValue(const QString &column) const
{
    if (const QSpinBox *s = m_keys.value(column))
        return s->value();
    if (const QCheckBox *c = m_checks.value(column))
        return c->isChecked() ? 1 : 0;
    if (const QWidget *w = m_own.value(column)) {
        if (auto *d = qobject_cast<const BlankDateEdit *>(w))
            return d->date(); // a blank date is no date
        if (auto *e = qobject_cast<const QLineEdit *>(w))
            return e->text();
        if (auto *s = qobject_cast<const QSpinBox *>(w))
            return s->value();
    }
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

void KeyedChoice::add(const QString &text, int key)
{
    names->addItem(text);
    keys->addItem(QString::number(key));
}

void KeyedChoice::choose(int key)
{
    const int i = keys->findText(QString::number(key));
    names->setCurrentIndex(i);
    keys->setCurrentIndex(i);
}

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
    QObject::connect(c.names, &QComboBox::currentIndexChanged, keys, &QComboBox::setCurrentIndex);
    return c;
}

QLineEdit *cardValue(QWidget *parent, const QString &objectName)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

void moveRow(QFormLayout *from, QWidget *field, QFormLayout *to)
{
    int row = -1;
    QFormLayout::ItemRole role;
    from->getWidgetPosition(field, &row, &role);
    if (row < 0)
        return;
    const QFormLayout::TakeRowResult taken = from->takeRow(row);
    QWidget *label = taken.labelItem ? taken.labelItem->widget() : nullptr;
    QWidget *input = taken.fieldItem ? taken.fieldItem->widget() : nullptr;
    delete taken.labelItem;
    delete taken.fieldItem;
    if (label)
        to->addRow(label, input);
    else if (input)
        to->addRow(input);
}

} // namespace benefits

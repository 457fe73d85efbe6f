/*
 * Builds the card of one book row from its BookDescription, fills it, checks it and writes it back
 * through the table's stored procedures. The constructor registers the inputs by column name in
 * m_inputs, and the other methods find them there. loadRow reads the row with its looked-up names
 * into m_row, showRow copies m_row into the inputs, and columnValue reads the inputs back, falling
 * back to m_row for a column without one. saveAllowed judges what was typed; writeRow hands the
 * column values to the procedure in one transaction and moves the calling list to the written row.
 * Reading the row, the column list and the code check share IBTransactionSelect, which is kept
 * apart from the writing transaction.
 */
#include "bookeditor.h"

#include "booklist.h"
#include "usagecheck.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/passwordhash.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace refbooks {

namespace {

// Day zero of the old data: rows written before blank dates were kept as
// NULL still carry it, and it shows blank as NULL does.
const QDate kBlankDate(1899, 12, 30);

// loadRow names the join and its result column with this alias and showRow reads the name back
// from m_row by it, so both must count the lookup fields in the same order from 0: the first is
// LK0, the second LK1.
QString lookupAlias(int i)
{
    return QStringLiteral("LK%1").arg(i);
}

// The focus moves after the message box has closed, so the user lands in the field to be
// corrected. A null input gives the message alone.
void refuse(QWidget *parent, QWidget *input, const QString &text)
{
    msg::show(QStringLiteral("Ошибка"), text, msg::Icon::Warning, int(msg::Button::Ok), parent);
    if (input)
        input->setFocus(Qt::OtherFocusReason);
}

} // namespace

// m_desc is completed first because the object names, columns and captions below are taken from
// it. codeEdit and nameEdit stay null when the description has no code or name, so the other
// methods test them before use.
BookEditor::BookEditor(const BookDescription &description, QWidget *parent)
    : EditDialogBase(parent), m_desc(completed(description)), IBTransactionSelect(&app().IBDatabase1),
      IBQuerySelect(&app().IBDatabase1, &IBTransactionSelect), IBTransactionIBStoredProcElement(&app().IBDatabase1),
      IBStoredProcElement(&app().IBDatabase1, &IBTransactionIBStoredProcElement)
{
    setObjectName(m_desc.editorName());
    setWindowTitle(m_desc.caption);
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    mainPage = new QWidget;
    mainPage->setObjectName(QStringLiteral("TabSheet1"));
    extraPage = new QWidget;
    extraPage->setObjectName(QStringLiteral("TabSheet2"));
    // A long card scrolls inside its page; the buttons stay below it.
    pages->addTab(forms::scrollingPage(mainPage), QStringLiteral("Основная информация"));
    pages->addTab(extraPage, QStringLiteral("Дополнительная информация"));
    // The tabs read whole: the window is at least as wide as their captions,
    // with no arrows that hide a tab.
    pages->setUsesScrollButtons(false);
    pages->setElideMode(Qt::ElideNone);
    layout->addWidget(pages);

    fieldsLayout = new QFormLayout(mainPage);
    auto *nppLabel = new QLabel(QStringLiteral("Код"), mainPage);
    nppLabel->setObjectName(QStringLiteral("NPP"));
    keyEdit = new QSpinBox(mainPage);
    keyEdit->setObjectName(m_desc.keyColumn());
    // A QSpinBox clamps to its range, 0 to 99 by default. Without this line key 1250 would become
    // 99, and writeRow would update row 99, since it takes the key from this input. The -1 leaves
    // room for "no row yet".
    keyEdit->setRange(-1, INT_MAX);
    keyEdit->setReadOnly(true);
    keyEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    keyEdit->setFocusPolicy(Qt::NoFocus); // the first focus goes to what the user types
    fieldsLayout->addRow(nppLabel, keyEdit);
    m_inputs.insert(m_desc.keyColumn(), keyEdit);

    // The code and the name are not among m_desc.fields. They get their inputs here, and showRow
    // and columnValue treat them apart from the field loop.
    if (m_desc.hasCode) {
        auto *l = new QLabel(QStringLiteral("ID"), mainPage);
        l->setObjectName(QStringLiteral("Label1"));
        codeEdit = new IntegerEdit(mainPage);
        codeEdit->setObjectName(m_desc.codeColumn());
        codeEdit->setCaption(QStringLiteral("ID"));
        fieldsLayout->addRow(l, codeEdit);
        m_inputs.insert(m_desc.codeColumn(), codeEdit);
    }
    if (m_desc.hasName) {
        auto *l = new QLabel(m_desc.nameLabel, mainPage);
        l->setObjectName(QStringLiteral("Label2"));
        nameEdit = new QLineEdit(mainPage);
        nameEdit->setObjectName(m_desc.nameColumn);
        fieldrules::declare(nameEdit, m_desc.nameRule, m_desc.nameLabel, m_desc.nameRelated);
        fieldsLayout->addRow(l, nameEdit);
        m_inputs.insert(m_desc.nameColumn, nameEdit);
    }
    for (const EditField &f : m_desc.fields)
        addField(f);
    // A parent-key column that no field covers still needs an input: afterClear puts the docked
    // list's ParentKey into it and columnValue reads it from there on saving. It gets no row in
    // the form layout. The contains test keeps a described field from being replaced.
    if (!m_desc.parentKeyColumn.isEmpty() && !m_inputs.contains(m_desc.parentKeyColumn))
        m_inputs.insert(m_desc.parentKeyColumn, forms::makeKeyEdit(mainPage, m_desc.parentKeyColumn));

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(25 + 8);
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    // The buttons stand from left to right in the order of the calls below, pushed to the right
    // edge by the stretch added before them.
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, panel);
        b->setObjectName(QLatin1String(name));
        b->setMinimumWidth(75); // wider for a longer caption
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line
        // edit would then click one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    saveButton = button("sButtonSave", QStringLiteral("Записать"));
    okButton = button("sButtonOk", QStringLiteral("Ок"));
    closeButton = button("sButtonCencel", QStringLiteral("Закрыть"));
    layout->addWidget(panel);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    guardPages(pages);
}

// Makes the input that suits the kind and registers it under its column. showRow, columnValue and
// inputValid cast the widget by the same kind without a test, so a changed widget type here has to
// be followed in all three.
void BookEditor::addField(const EditField &f)
{
    auto *label = new QLabel(f.label, mainPage);
    QWidget *input = nullptr;
    switch (f.kind) {
    case FieldKind::Text:
        input = new QLineEdit(mainPage);
        break;
    case FieldKind::Decimal: {
        // Without decimals of its own the field takes its column's (set on show).
        auto *n = new NumberEdit(mainPage, f.decimals < 0 ? 2 : f.decimals);
        // The pair INT_MIN + 1 and INT_MAX counts as "no range given", and the input then keeps
        // its own limits. If one bound differs, both are set: minimum 0 with maximum INT_MAX gives
        // 0 to 2147483647.
        if (f.minimum != INT_MIN + 1 || f.maximum != INT_MAX)
            n->setRange(Decimal::fromInt(f.minimum), Decimal::fromInt(f.maximum));
        n->setCaption(f.shownCaption());
        input = n;
        break;
    }
    case FieldKind::Password: {
        auto *e = new QLineEdit(mainPage);
        e->setEchoMode(QLineEdit::Password);
        input = e;
        break;
    }
    case FieldKind::Integer: {
        // A number outside the field's range can be typed and is refused
        // on saving with the range named, rather than changed silently.
        auto *n = new IntegerEdit(mainPage);
        n->setRange(f.minimum, f.maximum);
        n->setCaption(f.shownCaption());
        input = n;
        break;
    }
    case FieldKind::Date:
        input = new BlankDateEdit(mainPage);
        break;
    case FieldKind::YesNo:
    case FieldKind::Choice: {
        auto *c = new QComboBox(mainPage);
        // The position in the list is the stored value: "нет" is 0 and "да" is 1. The same holds
        // for f.items, so putting an item in the middle would change what the rows already stored
        // mean.
        c->addItems(f.kind == FieldKind::YesNo ? QStringList{QStringLiteral("нет"), QStringLiteral("да")} : f.items);
        input = c;
        break;
    }
    case FieldKind::Lookup: {
        // A lookup has two inputs, the key that is written and the name that is shown. Just the
        // name gets a row in the form; the key is registered under the column itself.
        const QString nameName = lookupNameOf(m_desc, f);
        const forms::LookupPair pair = forms::makeLookupPair(mainPage, f.column, nameName);
        m_inputs.insert(f.column, pair.key);
        m_inputs.insert(nameName, pair.name);
        // The field is captured by copy, so the handler does not depend on the caller's reference
        // after addField has returned.
        connect(pair.name, &LookupEdit::buttonClicked, this, [this, f] { chooseLookup(f); });
        fieldsLayout->addRow(label, pair.name);
        // The return is needed: input is still null for a lookup, and the lines after the switch
        // would use it.
        return;
    }
    }
    // What the field holds: the save holds it to its rule, in words.
    fieldrules::declare(input, f.rule, f.shownCaption(), f.related);
    // writeRow searches for a child widget by this object name to learn whether the user fills the
    // column, so it must equal the column name.
    input->setObjectName(f.column);
    m_inputs.insert(f.column, input);
    fieldsLayout->addRow(label, input);
}

// Cuts the two-character prefix such as "S_" from the table name. Trimming comes first, as a
// leading blank would shift the cut.
QString BookEditor::usageStemName(const QString &table)
{
    return table.trimmed().toUpper().mid(2) + QStringLiteral("_NAME");
}

// Walks the fields to the first lookup of the same book. If that is this field, it takes the
// book's shared name; otherwise the name is made from its own column. The result depends on the
// order of d.fields, so moving a lookup ahead of another of the same book swaps their names.
QString BookEditor::lookupNameOf(const BookDescription &d, const EditField &f)
{
    for (const EditField &other : d.fields) {
        if (other.kind != FieldKind::Lookup || other.lookupTable != f.lookupTable)
            continue;
        if (other.column == f.column)
            return usageStemName(f.lookupTable);
        break; // an earlier lookup of the same book has that name
    }
    QString stem = f.column.toUpper();
    // "T_ASSIST" gives "ASSIST_". Cutting that from "ASSIST_RS_STREET_ID" leaves "RS_STREET_ID",
    // and without the three characters of "_ID" the stem is "RS_STREET". A column that lacks the
    // prefix or the ending keeps that part.
    const QString owner = d.table.toUpper().mid(2) + QLatin1Char('_');
    if (stem.startsWith(owner))
        stem = stem.mid(owner.size());
    if (stem.endsWith(QLatin1String("_ID")))
        stem.chop(3);
    return stem + QStringLiteral("_NAME");
}

// The search is in upper case while the constructor and addField insert names as the description
// spells them, so column names there must be in upper case to be found.
QWidget *BookEditor::input(const QString &column) const
{
    return m_inputs.value(column.toUpper());
}

// Compares the name exactly, unlike input(). Key, code and name columns give null unless they are
// also listed as fields.
const EditField *BookEditor::fieldOf(const QString &column) const
{
    for (const EditField &f : m_desc.fields)
        if (f.column == column)
            return &f;
    return nullptr;
}

// Reads the table's columns from the system tables and keeps them until the database is opened
// again or its metadata changes. The returned reference is to the cache itself, which a later call
// may refill.
const QList<BookEditor::TableColumn> &BookEditor::tableColumns()
{
    fb::Database &db = app().IBDatabase1;
    // Both counters go into one number, so a step in either makes the cache stale: open count 2
    // and metadata generation 5 give 2000006 + 5 = 2000011.
    const quint64 gen = db.openCount() * 1000003ULL + db.metadataGeneration();
    if (!m_tableColumns.isEmpty() && gen == m_columnsGen)
        return m_tableColumns;
    m_tableColumns.clear();
    fb::Query q(&db, &IBTransactionSelect);
    // Firebird keeps the scale of a NUMERIC as a negative number, so the sign is turned: -2
    // becomes 2 decimals. The names come from padded CHAR columns and are trimmed below, or they
    // would not equal the description's.
    q.setSql(QStringList{
        QStringLiteral(" select rf.rdb$field_name, "),
        QStringLiteral(" iif(f.rdb$computed_blr is null, 0, 1), -coalesce(f.rdb$field_scale, 0) from rdb$relation_fields rf "),
        QStringLiteral(" join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "),
        QStringLiteral(" where rf.rdb$relation_name = ? order by rf.rdb$field_position ")});
    // The system table is searched for the name as spelled, so it must match the case the database
    // keeps.
    q.setParam(0, m_desc.table);
    q.open();
    for (const auto &row : q.rows())
        m_tableColumns.append({row.at(0).toString().trimmed(), row.at(1).toInt() != 0, int(row.at(2).toInt())});
    IBTransactionSelect.commit();
    m_columnsGen = gen;
    return m_tableColumns;
}

// Prepares the inputs for another row: decimals taken from the columns, no remembered row, and the
// parent's key when a docked list gave one.
void BookEditor::afterClear()
{
    for (const EditField &f : m_desc.fields) {
        if (f.kind != FieldKind::Decimal || f.decimals >= 0)
            continue;
        auto *n = qobject_cast<NumberEdit *>(input(f.column));
        // A NUMERIC(15,3) column sets three decimals. A column of scale 0 leaves the two the input
        // was made with.
        for (const TableColumn &c : tableColumns())
            if (n && c.name == f.column && c.scale > 0)
                n->setDecimals(c.scale);
    }
    // columnValue falls back to m_row for columns without an input and for a password left empty.
    // Values left from the previous row would otherwise be written into the next one.
    m_row.clear();
    if (ParentKey && !m_desc.parentKeyColumn.isEmpty())
        if (auto *s = qobject_cast<QSpinBox *>(input(m_desc.parentKeyColumn)))
            s->setValue(*ParentKey);
}

// Reads the table's columns together with the shown name of each lookup in one query, so showRow
// needs no further reading. When the key is not found, m_row stays empty and the user is told.
void BookEditor::loadRow()
{
    QStringList select{QStringLiteral("M.*")};
    QStringList joins;
    int i = 0;
    for (const EditField &f : m_desc.fields) {
        if (f.kind != FieldKind::Lookup)
            continue;
        const QString alias = lookupAlias(i++);
        const QString stem = f.lookupTable.mid(2);
        // For the first lookup, on S_TIPCITY, this gives "LK0.TIPCITY_NAME as LK0". Naming the
        // result after the alias keeps two lookups of the same book apart in m_row.
        select << QStringLiteral("%1.%2_NAME as %1").arg(alias, stem);
        // A left join, so a row whose reference is empty or points to no book row is still read,
        // with no name for it.
        joins << QStringLiteral(" left join %1 %2 on (%2.%3_NPP = M.%4) ").arg(f.lookupTable, alias, stem, f.column);
    }
    IBQuerySelect.close();
    IBQuerySelect.setSql(QStringList{QStringLiteral(" select ") + select.join(QStringLiteral(", ")) + ' ',
                                     QStringLiteral(" from %1 M ").arg(m_desc.table)}
                         + joins
                         + QStringList{QStringLiteral(" where M.%1 = ? ").arg(m_desc.keyColumn())});
    IBQuerySelect.setParam(0, EditNpp);
    IBQuerySelect.open();
    m_row.clear();
    if (!IBQuerySelect.isEmpty())
        for (int c = 0; c < IBQuerySelect.columns().size(); ++c)
            m_row.insert(IBQuerySelect.columns().at(c).name.toUpper(), IBQuerySelect.field(c));
    // The values are in m_row by now, so the transaction need not stay open while the user edits.
    IBTransactionSelect.commit();
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

// With an empty m_row the inputs are left as they are. Otherwise the fields are shown in the order
// in which loadRow numbered the lookups.
void BookEditor::showRow()
{
    if (m_row.isEmpty())
        return;
    keyEdit->setValue(int(m_row.value(m_desc.keyColumn()).toInt()));
    if (codeEdit) {
        const fb::Value v = m_row.value(m_desc.codeColumn());
        // -1 stands for "no code", and inputValid leaves it out of the uniqueness check.
        codeEdit->setValue(v.isNull() ? -1 : int(v.toInt()));
    }
    if (nameEdit)
        nameEdit->setText(m_row.value(m_desc.nameColumn).toString());
    int lookupNo = 0;
    for (const EditField &f : m_desc.fields) {
        QWidget *w = input(f.column);
        const fb::Value v = m_row.value(f.column);
        switch (f.kind) {
        case FieldKind::Text:
            static_cast<QLineEdit *>(w)->setText(v.toString());
            break;
        case FieldKind::Password:
            break; // never shown; an empty input keeps the stored one
        case FieldKind::Decimal:
            // Shown and kept at the precision stored.
            if (v.isNull())
                static_cast<NumberEdit *>(w)->clearValue();
            else
                static_cast<NumberEdit *>(w)->setValue(v.toDecimal());
            break;
        case FieldKind::Integer:
            static_cast<IntegerEdit *>(w)->setValue(int(v.toInt()));
            break;
        case FieldKind::Date: {
            const QDate d = v.toDate();
            // The blank date itself and anything earlier show as blank. columnValue writes a blank
            // date as NULL, so such an old row gets NULL the next time it is saved.
            static_cast<BlankDateEdit *>(w)->setDate(d.isValid() && d > kBlankDate ? d : QDate());
            break;
        }
        case FieldKind::YesNo:
        case FieldKind::Choice: {
            auto *c = static_cast<QComboBox *>(w);
            const int idx = v.isNull() ? -1 : int(v.toInt());
            // A stored number outside the list selects nothing instead of a wrong item: 2 in a
            // yes/no field becomes -1. A required field then asks for a choice before saving.
            c->setCurrentIndex(idx >= 0 && idx < c->count() ? idx : -1);
            break;
        }
        case FieldKind::Lookup: {
            static_cast<QSpinBox *>(w)->setValue(v.isNull() ? -1 : int(v.toInt()));
            if (auto *name = qobject_cast<QLineEdit *>(input(lookupNameOf(m_desc, f))))
                name->setText(m_row.value(lookupAlias(lookupNo)).toString());
            // Counts even when the name input was not found, because loadRow gave this lookup an
            // alias all the same.
            ++lookupNo;
            break;
        }
        }
    }
    // A parent key that is also a described field was set in the loop above. This serves the
    // separate key input made by the constructor.
    if (!m_desc.parentKeyColumn.isEmpty() && !fieldOf(m_desc.parentKeyColumn))
        if (auto *s = qobject_cast<QSpinBox *>(input(m_desc.parentKeyColumn)))
            s->setValue(int(m_row.value(m_desc.parentKeyColumn).toInt()));
}

// Looks for the column first among key, code and name, then among the described fields, then for
// another registered input, and last in the loaded row. writeRow takes its parameters from here,
// so what this returns is what gets stored.
fb::Value BookEditor::columnValue(const QString &column) const
{
    if (column == m_desc.keyColumn())
        return keyEdit->value();
    if (codeEdit && column == m_desc.codeColumn())
        return codeEdit->value();
    if (nameEdit && column == m_desc.nameColumn)
        return nameEdit->text();
    if (const EditField *f = fieldOf(column)) {
        QWidget *w = input(column);
        switch (f->kind) {
        case FieldKind::Text:
            return static_cast<QLineEdit *>(w)->text();
        case FieldKind::Password: {
            const QString typed = static_cast<QLineEdit *>(w)->text();
            // An empty input for a loaded row returns the stored value as it was read. Hashing it
            // again, or hashing the empty text, would replace the user's password.
            if (typed.isEmpty() && m_row.contains(column))
                return m_row.value(column);
            return password::hash(typed);
        }
        case FieldKind::Decimal:
            return static_cast<NumberEdit *>(w)->valueOrZero();
        case FieldKind::Integer:
            return static_cast<IntegerEdit *>(w)->value();
        case FieldKind::Lookup:
            return static_cast<QSpinBox *>(w)->value();
        case FieldKind::Date: {
            // A date left blank is stored as no date at all.
            const QDate d = static_cast<BlankDateEdit *>(w)->date();
            return d.isValid() ? fb::Value(d) : fb::Value(); // a blank date is no date
        }
        case FieldKind::YesNo:
        case FieldKind::Choice:
            return static_cast<QComboBox *>(w)->currentIndex();
        }
    }
    // Inputs without an EditField, such as the separate parent key, are read by the type of their
    // widget.
    if (auto *s = qobject_cast<QSpinBox *>(input(column)))
        return s->value();
    if (auto *i = qobject_cast<IntegerEdit *>(input(column)))
        return i->value();
    if (auto *n = qobject_cast<NumberEdit *>(input(column)))
        return n->valueOrZero();
    if (auto *e = qobject_cast<QLineEdit *>(input(column)))
        return e->text();
    // Columns the window does not show keep what the row had.
    return m_row.value(column.toUpper());
}

// The guards come before the checks of the input, so a user who may not save is not first made to
// correct fields.
bool BookEditor::saveAllowed()
{
    if (m_desc.isProtected(CmdSave) && !protectedGuard(this))
        return false;
    if (!archiveGuard(this))
        return false;
    return inputValid();
}

// Checks in three rounds and stops at the first refusal: required fields, then the form of numbers
// and dates, then the uniqueness of the code, which needs the database.
bool BookEditor::inputValid()
{
    // The refusal names the empty field as its label reads.
    if (m_desc.nameRequired && nameEdit && nameEdit->text().trimmed().isEmpty()) {
        refuse(this, nameEdit, fieldrules::requiredRefusal(m_desc.nameLabel));
        return false;
    }
    for (const EditField &f : m_desc.fields) {
        if (!f.required)
            continue;
        // The key of a lookup has no place in the form, so the focus goes to its name input.
        QWidget *w = f.kind == FieldKind::Lookup ? input(lookupNameOf(m_desc, f)) : input(f.column);
        const fb::Value v = columnValue(f.column);
        bool empty = false;
        switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::Password:
        case FieldKind::Decimal:
        case FieldKind::Integer:
            // The text is tested and not the value, because a typed 0 is an answer while an
            // emptied number is not.
            empty = static_cast<QLineEdit *>(input(f.column))->text().trimmed().isEmpty();
            break;
        case FieldKind::Date:
            empty = static_cast<BlankDateEdit *>(input(f.column))->isBlank();
            break;
        case FieldKind::Lookup:
        case FieldKind::YesNo:
        case FieldKind::Choice:
            // -1 means nothing chosen. Index 0, the "нет" of a yes/no field, is a valid answer.
            empty = v.toInt() < 0;
            break;
        }
        if (empty) {
            refuse(this, w, f.requiredMessage.isEmpty() ? fieldrules::requiredRefusal(f.shownCaption()) : f.requiredMessage);
            return false;
        }
    }
    // Texts fit their columns and every field its rule: the save checked
    // them first (EditDialogBase::checkFieldRules).
    for (const EditField &f : m_desc.fields) {
        QWidget *w = input(f.column);
        // Numbers were checked before (the field's own message).
        if ((f.kind == FieldKind::Integer || f.kind == FieldKind::Decimal)
            && !static_cast<NumberEdit *>(w)->check())
            return false;
        if (f.kind == FieldKind::Date) {
            auto *d = static_cast<BlankDateEdit *>(w);
            // columnValue turns an invalid date into NULL, so wrong text has to be stopped here,
            // before it could be stored as a blank date.
            if (!forms::checkDateText(d->maskText(), fieldrules::labelOf(d))) {
                d->setFocus(Qt::OtherFocusReason);
                return false;
            }
        }
    }
    // A user code names one element only.
    if (codeEdit && m_desc.uniqueCode && codeEdit->value() != -1) {
        // The window title tells editing from adding. For a new or copied row -1 is passed as the
        // key to leave out, so a copy that keeps its source's code is refused. When row 12 is
        // edited, the count takes rows with the same code whose key is not 12.
        const bool inserting = !forms::captionIsEdit(windowTitle());
        fb::Query q(&app().IBDatabase1, &IBTransactionSelect);
        q.setSql(QStringLiteral(" select count(*) from %1 where %2 = ? and %3 <> ? ")
                     .arg(m_desc.table, m_desc.codeColumn(), m_desc.keyColumn()));
        q.setParam(0, codeEdit->value());
        q.setParam(1, inserting ? -1 : keyEdit->value());
        q.open();
        const bool taken = q.field(0).toInt() > 0;
        IBTransactionSelect.commit();
        if (taken) {
            refuse(this, codeEdit, QStringLiteral("Код %1 уже есть в справочнике \"%2\"").arg(codeEdit->value()).arg(m_desc.caption));
            return false;
        }
    }
    return true;
}

QStringList BookEditor::fieldTables() const
{
    return {m_desc.table};
}

// Supplies values that a field rule compares with but that live in another table. The keys come
// through columnValue, so the answer follows what is chosen in the window and not what was last
// saved. An unknown name gives an empty result.
fieldrules::OutsideValue BookEditor::outsideValue(const QString &related) const
{
    // The БИК of the bank the row's "<STEM>_BANK_ID" names (an account is
    // keyed to it).
    if (related == QLatin1String("BANK_BIK")) {
        const fb::Value bank = columnValue(m_desc.stem() + QStringLiteral("_BANK_ID"));
        fieldrules::OutsideValue v;
        v.caption = QStringLiteral("БИК банка");
        // With no bank chosen the caption is returned without a text.
        if (bank.isNull() || bank.toInt() <= 0)
            return v;
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select BANK_BIK from S_BANK where BANK_NPP = ?"));
        q.setParam(0, bank);
        q.open();
        if (!q.isEmpty())
            v.text = q.field(0).toString().trimmed();
        q.transaction()->commit();
        return v;
    }
    // The birth date of the resident the row belongs to: the row's column
    // "<STEM>_GILEC_ID" names him.
    if (related != QLatin1String("GILEC_DATAROG"))
        return {};
    const fb::Value resident = columnValue(m_desc.stem() + QStringLiteral("_GILEC_ID"));
    if (resident.isNull() || resident.toInt() <= 0)
        return {};
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select GILEC_DATAROG from T_GILEC where GILEC_NPP = ?"));
    q.setParam(0, resident);
    q.open();
    fieldrules::OutsideValue v;
    v.caption = QStringLiteral("Дата рождения");
    // A resident without a birth date leaves v.date unset; the caption is returned all the same.
    if (!q.isEmpty() && !q.field(0).isNull())
        v.date = q.field(0).toDate();
    q.transaction()->commit();
    return v;
}

// Runs the check for a vanished row, the procedure and writeMore in one transaction, so they are
// kept or undone together. The list is moved after that transaction has ended, since it reads in
// its own and must find the row committed.
void BookEditor::writeRow(bool insert)
{
    fb::Database &db = app().IBDatabase1;
    fb::Transaction &tr = IBTransactionIBStoredProcElement;
    // This text serves the case where the row is gone; a refused hold on a referenced row puts its
    // own message in its place.
    QString refusal = QStringLiteral("Эта запись удалена другим пользователем. Изменения не записаны.");
    bool written = false;
    try {
        written = fb::inTransaction(tr, [&] {
            if (!insert) {
                // The row may be gone meanwhile; an update would then write
                // nothing and the window would pretend it did.
                fb::Query q(&db, &tr);
                q.setSql(QStringLiteral(" select 1 from %1 where %2 = ? ").arg(m_desc.table, m_desc.keyColumn()));
                q.setParam(0, keyEdit->value());
                q.open();
                if (q.isEmpty()) {
                    tr.rollback();
                    return false;
                }
            }
            // Every book row the row names anew is held until the commit, so
            // that no other user deletes it meanwhile.
            const int npp = int(usage::writeHoldingReferences(db, tr, m_desc.table, insert ? -1 : keyEdit->value(), [&] {
                fb::StoredProc &sp = IBStoredProcElement;
                // One procedure object serves both inserting and updating, so parameters of the
                // previous call must go first.
                sp.clearParams();
                sp.setProcName(m_desc.table + (insert ? QStringLiteral("_I") : QStringLiteral("_U")));
                if (!insert)
                    sp.setParam(m_desc.keyColumn(), keyEdit->value());
                // Parameters follow the table's real columns, not the inputs, so a column the
                // window does not show is passed too, with its loaded value. Computed columns
                // cannot be written, and the key is handled apart: given for an update, returned
                // in NPP_OUT for an insert.
                for (const TableColumn &c : tableColumns()) {
                    if (c.computed || c.name == m_desc.keyColumn() || m_desc.unwrittenColumns.contains(c.name))
                        continue;
                    // procParams gives the parameter name where it differs from the column;
                    // otherwise the column name is used.
                    sp.setParam(m_desc.procParams.value(c.name, c.name), columnValue(c.name));
                }
                sp.execProc();
                return insert ? sp.output(QStringLiteral("NPP_OUT")).toInt() : qint64(keyEdit->value());
            }, [this](const QString &column) {
                // The user gives what the window has an input for (named
                // after its column) and the parent's key of a docked list;
                // a column the window fills by itself holds no choice.
                return column == m_desc.parentKeyColumn || findChild<QWidget *>(column) != nullptr;
            }));
            writeMore(tr, npp, insert);
            // The new key goes into the input because reopenOn below takes it from there.
            if (insert)
                keyEdit->setValue(npp);
            return true;
        });
    } catch (const usage::HoldRefused &e) {
        refusal = e.message();
    }
    // Returning here keeps the list from being moved as if the row had been saved.
    if (!written) {
        msg::warning(refusal);
        refuseWrite();
        return;
    }
    // Caller is a QPointer and turns null if the list has been destroyed. A hidden list is not
    // read here; its showEvent does that when it opens.
    if (Caller && Caller->isVisible())
        Caller->reopenOn(keyEdit->value());
}

// Opens the list registered as "A_" plus the table, for example A_S_TIPCITY, on the key held now.
// Giving up the choice leaves key and name untouched; a choice sets both, so the shown name
// matches the key that will be written.
void BookEditor::chooseLookup(const EditField &f)
{
    auto *key = qobject_cast<QSpinBox *>(input(f.column));
    auto *name = qobject_cast<QLineEdit *>(input(lookupNameOf(m_desc, f)));
    const auto c = lookup::choose(QStringLiteral("A_") + f.lookupTable, key->value());
    if (!c)
        return;
    key->setValue(c->npp);
    name->setText(c->name);
    // The inputs were set by code and not typed into, so the change is reported by hand.
    markChanges();
}

} // namespace refbooks

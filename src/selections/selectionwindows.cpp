/*
 * Lets the user keep saved selections, their conditions and the groups they are sorted into, by
 * adapting the common reference book lists and editors. The selection list filters by group and
 * deletes a selection together with its conditions. The selection editor docks the condition list
 * in its second page, under the key of the selection being edited. The condition editor goes from
 * group to caption to value kind, and offers only the operators and the value control of that
 * kind. Two flags hold its signal handlers back while code fills the controls, after which the
 * handlers' work is called once directly. Functions at the end describe each book and name the
 * windows to create for it.
 */
#include "selections/selectionwindows.h"

#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/plainbooks.h"
#include "selections/selectionsql.h"
#include "shell/appcontext.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace refbooks;

namespace selections {

namespace {

// Only tells the user and moves the focus; the caller must still return false itself. A null
// `input` leaves the focus alone.
void refuse(QWidget *parent, QWidget *input, const QString &text)
{
    msg::show(QStringLiteral("Ошибка"), text, msg::Icon::Warning, int(msg::Button::Ok), parent);
    if (input)
        input->setFocus(Qt::OtherFocusReason);
}

} // namespace

void deleteSelection(fb::Database &main, int key)
{
    // Both in one transaction: a selection left without its conditions would
    // choose every account.
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] {
        fb::StoredProc sp(&main, &tr);
        sp.setProcName(QStringLiteral("T_OTBORUSL_D_ALL"));
        sp.setParam(QStringLiteral("OTBORUSL_OTBOR_ID"), key);
        sp.execProc();
        // The same object calls the second procedure, whose parameter has another name, so the
        // first one's parameter is removed before that call.
        sp.clearParams();
        sp.setProcName(QStringLiteral("T_OTBOR_D"));
        sp.setParam(QStringLiteral("OTBOR_NPP"), key);
        sp.execProc();
    });
}

// ------------------------------------------------------------ UnguardedList

void UnguardedList::newRow()
{
    // A new row needs no current row, so unlike copyRow this also works on an empty list.
    openEditor(-1, std::nullopt);
}

void UnguardedList::copyRow()
{
    if (rowCount() == 0)
        return;
    openEditor(currentKey(), false);
}

void UnguardedList::chooseRow()
{
    if (rowCount() == 0)
        return;
    // The choice is stored before accept() ends the window, so whoever opened the list finds the
    // key and name ready.
    ChosenNpp = currentKey();
    ChosenName = value(currentRow(), description().nameColumn).toString();
    LookupMode = false;
    Chosen = true;
    accept();
}

void UnguardedList::deleteRow()
{
    if (rowCount() == 0 || !confirmDelete())
        return;
    // The key is taken before the list moves off the row, since currentKey() follows the current
    // row. An empty list returns earlier, without asking for confirmation.
    const int key = currentKey();
    moveOffCurrentRow();
    deleteKey(key);
    reopen();
}

void UnguardedList::deleteKey(int key)
{
    // The procedure name is built from the table: T_OTBORUSL gives T_OTBORUSL_D, called with the
    // book's key column. A book using this delete needs a procedure of that name. SelectionList
    // has its own deleteKey.
    fb::StoredProc sp(&app().IBDatabase1);
    sp.setProcName(description().table + QStringLiteral("_D"));
    sp.setParam(description().keyColumn(), key);
    sp.execCommit();
}

// ------------------------------------------------------------ SelectionList

SelectionList::SelectionList(const BookDescription &d, QWidget *parent) : UnguardedList(d, parent)
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Группа"), bar));
    groupFilter = new QComboBox(bar);
    groupFilter->setObjectName(QStringLiteral("sComboBoxOtborGroup"));
    groupFilter->setEditable(false); // typing is ignored
    row->addWidget(groupFilter, 1);
    // A hidden twin of the visible box: the item at an index here is the key of the group at the
    // same index there. Both must be filled and cleared together.
    groupKeys = new QComboBox(bar);
    groupKeys->setObjectName(QStringLiteral("sComboBoxOtborGroupID"));
    groupKeys->hide();
    // The cast holds only as long as the base list lays itself out with a QVBoxLayout. The bar
    // becomes the second item in it.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, bar);
    orderClause = QStringLiteral("order by OTBOR_NAME");
    // Clearing and refilling the box changes its index too; without the flag each refill would
    // reopen the list.
    connect(groupFilter, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_filling)
            groupChosen(i);
    });
}

void SelectionList::fillGroups()
{
    m_filling = true;
    groupFilter->clear();
    groupKeys->clear();
    // Index 0 means all selections and has the key -1. With groups 3 and 7 in the table the hidden
    // box holds "-1", "3", "7".
    groupFilter->addItem(QStringLiteral("все отборы"));
    groupKeys->addItem(QStringLiteral("-1"));
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select OTBORUSL_GROUP_NPP, OTBORUSL_GROUP_NAME from S_OTBORUSL_GROUP "
                            "order by OTBORUSL_GROUP_NPP"));
    q.open();
    for (const auto &r : q.rows()) {
        groupFilter->addItem(r.at(1).toString());
        groupKeys->addItem(QString::number(r.at(0).toInt()));
    }
    q.transaction()->commit();
    groupFilter->setCurrentIndex(0);
    groupKeys->setCurrentIndex(0);
    m_filling = false;
    // The handler was held back during the fill, so the old group's filter is dropped here by
    // hand. The two lists are emptied together, as each "?" needs its value.
    filterConditions.clear();
    filterParams.clear();
}

void SelectionList::groupChosen(int index)
{
    groupKeys->setCurrentIndex(index);
    filterConditions.clear();
    filterParams.clear();
    const int key = index < 0 ? -1 : groupKeys->itemText(index).toInt();
    // The index decides, not the key: 0 (all selections) and -1 (nothing chosen) both leave the
    // list unfiltered. With the keys "-1", "3", "7", index 2 filters on group 7.
    if (index > 0) {
        filterConditions << QStringLiteral("OTBOR_OTBORUSL_GROUP_ID = ?");
        filterParams << key;
    }
    reopen();
}

void SelectionList::showEvent(QShowEvent *e)
{
    // Every showing starts with all selections.
    if (!e->spontaneous())
        fillGroups();
    UnguardedList::showEvent(e);
}

void SelectionList::deleteKey(int key)
{
    // The conditions go in the same transaction as the selection's row, which the single procedure
    // call of the base list would not arrange.
    deleteSelection(app().IBDatabase1, key);
}

// ------------------------------------------------------------ SelectionEditor

SelectionEditor::SelectionEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    pages->setTabText(1, QStringLiteral("Условия отбора"));
    auto *l = new QVBoxLayout(extraPage);
    l->setContentsMargins(0, 0, 0, 0);
    // An empty host: pageChanged docks the condition list into it when the second page is opened.
    conditionsPanel = new QWidget(extraPage);
    conditionsPanel->setObjectName(QStringLiteral("PanelOTBORUSL"));
    l->addWidget(conditionsPanel);
    resize(520, 420);
    connect(pages, &QTabWidget::currentChanged, this, &SelectionEditor::pageChanged);
}

void SelectionEditor::pageChanged(int)
{
    // The page guard may have sent the user back to the first page.
    if (pages->currentIndex() != 1 || !forms::captionIsEdit(windowTitle()))
        return;
    // The key handed over here is the selection the conditions belong to, held in the book's
    // parent key column OTBORUSL_OTBOR_ID. If no such list can be had, the page stays empty.
    if (auto *list = windows::instanceAs<BookList>(QStringLiteral("A_T_OTBORUSL")))
        list->dock(conditionsPanel, keyEdit->value());
}

void SelectionEditor::afterClear()
{
    BookEditor::afterClear();
    // The default is set after the base has cleared the controls. It agrees with joinerOf, which
    // reads everything but 1 as "И".
    if (auto *svas = qobject_cast<QComboBox *>(input(QStringLiteral("OTBOR_SVAS"))))
        svas->setCurrentIndex(0); // "И"
}

void SelectionEditor::showRow()
{
    BookEditor::showRow();
    // No group is kept as 0.
    if (auto *group = qobject_cast<QSpinBox *>(input(QStringLiteral("OTBOR_OTBORUSL_GROUP_ID"))))
        if (group->value() == 0)
            group->setValue(-1);
}

bool SelectionEditor::saveAllowed()
{
    return inputValid();
}

fb::Value SelectionEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("OTBOR_OTBORUSL_GROUP_ID")) {
        // The reverse of showRow: -1 from the control is stored as 0, while a real key such as 7
        // is stored as it is.
        const qint64 key = BookEditor::columnValue(column).toInt();
        return key > 0 ? key : qint64(0);
    }
    return BookEditor::columnValue(column);
}

// ------------------------------------------------------------ ConditionEditor

ConditionEditor::ConditionEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
{
    resize(560, 330);
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(mainPage);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        return c;
    };
    groupBox = combo("sComboBoxGroup");
    groupBox->addItems(fieldGroups());
    captionBox = combo("OTBORUSL_NAME");
    captionBox->setMaxVisibleItems(25);
    // Row i of this hidden box holds the column of the caption in row i. What is saved comes from
    // the catalogue through currentField().
    fieldBox = combo("OTBORUSL_Field");
    fieldBox->hide();
    operatorBox = combo("OTBORUSL_ZNAK");
    // Kept in step with operatorBox by index: one shows the word for people, the other holds the
    // operator that goes into SQL.
    sqlOperatorBox = combo("OTBORUSL_ZNAKE");
    sqlOperatorBox->hide();
    fieldsLayout->addRow(new QLabel(QStringLiteral("Группы характеристик"), mainPage), groupBox);
    fieldsLayout->addRow(new QLabel(QStringLiteral("Наименование"), mainPage), captionBox);
    fieldsLayout->addRow(new QLabel(QStringLiteral("Знак"), mainPage), operatorBox);

    // One place for the value; the caption's kind shows one control in it.
    auto *valueBox = new QWidget(mainPage);
    auto *values = new QHBoxLayout(valueBox);
    values->setContentsMargins(0, 0, 0, 0);
    integerEdit = new IntegerEdit(valueBox);
    integerEdit->setObjectName(QStringLiteral("OTBORUSL_INTEGER"));
    integerEdit->setRange(INT_MIN + 1, INT_MAX);
    integerEdit->setCaption(QStringLiteral("Значение"));
    stringEdit = new QLineEdit(valueBox);
    stringEdit->setObjectName(QStringLiteral("OTBORUSL_STRING"));
    referenceName = new LookupEdit(valueBox);
    referenceName->setObjectName(QStringLiteral("OTBORUSL_SPR_NAME"));
    // Holds the key behind the name shown in referenceName. The two must change together, or the
    // condition would read as one entry and select by another.
    referenceKey = new QSpinBox(valueBox);
    referenceKey->setObjectName(QStringLiteral("OTBORUSL_SPR_VALUE"));
    referenceKey->setRange(INT_MIN + 1, INT_MAX);
    referenceKey->hide();
    // The column keeps four decimals.
    fractionEdit = new NumberEdit(valueBox, 4);
    fractionEdit->setObjectName(QStringLiteral("OTBORUSL_DOUBLE"));
    fractionEdit->setCaption(QStringLiteral("Значение"));
    yesNoBox = new QComboBox(valueBox);
    yesNoBox->setObjectName(QStringLiteral("OTBORUSL_DANET"));
    yesNoBox->addItems({QStringLiteral("нет"), QStringLiteral("да")});
    dateEdit = new BlankDateEdit(valueBox);
    dateEdit->setObjectName(QStringLiteral("OTBORUSL_DATE"));
    for (QWidget *w : {static_cast<QWidget *>(integerEdit), static_cast<QWidget *>(stringEdit),
                       static_cast<QWidget *>(referenceName), static_cast<QWidget *>(fractionEdit),
                       static_cast<QWidget *>(yesNoBox), static_cast<QWidget *>(dateEdit)})
        values->addWidget(w);
    fieldsLayout->addRow(new QLabel(QStringLiteral("Значение"), mainPage), valueBox);
    // No condition without a value: the control the caption's kind shows
    // must hold one.
    for (QWidget *w : {static_cast<QWidget *>(integerEdit), static_cast<QWidget *>(stringEdit),
                       static_cast<QWidget *>(referenceName), static_cast<QWidget *>(fractionEdit),
                       static_cast<QWidget *>(yesNoBox), static_cast<QWidget *>(dateEdit)})
        fieldrules::declare(w, fieldrules::Kind::Required, QStringLiteral("Значение"));
    conditionText = new QLineEdit(mainPage);
    conditionText->setObjectName(QStringLiteral("OTBORUSL_TEXT"));
    conditionText->setReadOnly(true);
    fieldsLayout->addRow(new QLabel(QStringLiteral("Строка условия"), mainPage), conditionText);
    // No caption is chosen yet, and a null field counts as Integer, so exactly one value control
    // shows. The signals are connected only below, so the setup so far runs none of the handlers.
    showKind(nullptr);

    connect(groupBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_filling)
            groupChosen(i);
    });
    connect(captionBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_filling)
            captionChosen(i);
    });
    // This handler has no filling test, because the SQL operator must follow the word whenever the
    // word changes. Only showKind blocks the signal, and it sets both boxes itself.
    connect(operatorBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        sqlOperatorBox->setCurrentIndex(i);
        rebuildText();
    });
    connect(integerEdit, &NumberEdit::valueChanged, this, [this] { rebuildText(); });
    connect(stringEdit, &QLineEdit::textChanged, this, [this] { rebuildText(); });
    connect(fractionEdit, &QLineEdit::textChanged, this, [this] { rebuildText(); });
    connect(yesNoBox, &QComboBox::currentIndexChanged, this, [this] { rebuildText(); });
    connect(dateEdit, &QLineEdit::textChanged, this, [this] { rebuildText(); });
    // The loading test matters in showRow, where the key is set before the name: a stored row with
    // an empty name would otherwise lose its key.
    connect(referenceName, &QLineEdit::textChanged, this, [this](const QString &t) {
        // Delete empties the name; the value goes with it.
        if (t.isEmpty() && !m_loading)
            referenceKey->setValue(0);
        rebuildText();
    });
    connect(referenceName, &LookupEdit::buttonClicked, this, [this] { chooseReference(); });
}

const CatalogueField *ConditionEditor::currentField() const
{
    // The search goes by caption text alone, without the group, so a caption must stand for one
    // field in the whole catalogue.
    return captionBox->currentIndex() < 0 ? nullptr : fieldByCaption(captionBox->currentText());
}

void ConditionEditor::showKind(const CatalogueField *f)
{
    // valueControl and valueText make the same Integer choice for a null field, so the three agree
    // on which control is in use.
    const ValueKind kind = f ? f->kind : ValueKind::Integer;
    integerEdit->setVisible(kind == ValueKind::Integer);
    stringEdit->setVisible(kind == ValueKind::Text);
    referenceName->setVisible(kind == ValueKind::Reference);
    fractionEdit->setVisible(kind == ValueKind::Fraction);
    yesNoBox->setVisible(kind == ValueKind::YesNo);
    dateEdit->setVisible(kind == ValueKind::Date);
    // A list that is not part of the program yet cannot be opened.
    referenceName->buttonAction()->setEnabled(f && !f->picker.isEmpty() && windows::isRegistered(f->picker));
    // Without the blocker, emptying and refilling would run the operator handler halfway, pointing
    // the SQL box at rows it does not have yet and building the text from unfinished boxes.
    const QSignalBlocker block(operatorBox);
    operatorBox->clear();
    sqlOperatorBox->clear();
    for (const Operator &o : operatorsFor(kind)) {
        operatorBox->addItem(o.word);
        sqlOperatorBox->addItem(o.sql);
    }
    // Both indexes are set by hand because the blocked signal cannot carry the choice across.
    operatorBox->setCurrentIndex(0);
    sqlOperatorBox->setCurrentIndex(0);
}

QWidget *ConditionEditor::valueControl() const
{
    const CatalogueField *f = currentField();
    switch (f ? f->kind : ValueKind::Integer) {
    case ValueKind::Integer: return integerEdit;
    case ValueKind::Text: return stringEdit;
    case ValueKind::Reference: return referenceName;
    case ValueKind::Fraction: return fractionEdit;
    case ValueKind::YesNo: return yesNoBox;
    case ValueKind::Date: return dateEdit;
    }
    return integerEdit;
}

QString ConditionEditor::valueText() const
{
    const CatalogueField *f = currentField();
    switch (f ? f->kind : ValueKind::Integer) {
    // A blank control gives an empty text rather than "0", so the condition line does not show a
    // number nobody typed.
    case ValueKind::Integer: return integerEdit->isBlank() ? QString() : QString::number(integerEdit->value());
    case ValueKind::Text: return stringEdit->text();
    // The line shows the entry's name, whereas the readable text made for the SQL fragment shows
    // its key.
    case ValueKind::Reference: return referenceName->text();
    case ValueKind::Fraction: {
        // Written for people: with the comma of every other shown number.
        const auto d = fractionEdit->value();
        // Text that is not a number yet is shown as typed, so the line follows the user's typing.
        return d ? numbers::shownText(*d, 0) : fractionEdit->text();
    }
    case ValueKind::YesNo: return yesNoBox->currentText();
    case ValueKind::Date: return dateText(dateEdit->date());
    }
    return {};
}

void ConditionEditor::rebuildText()
{
    // While several controls are being set the line would mix old and new values. The code that
    // raises the flag rebuilds once when it is done.
    if (m_loading)
        return;
    conditionText->setText(conditionLine(captionBox->currentText(), operatorBox->currentText(), valueText()));
}

void ConditionEditor::groupChosen(int index)
{
    // The earlier state is put back instead of plain false, because afterClear calls this with the
    // flag already up and still has a caption to set under it.
    const bool filling = m_filling;
    m_filling = true;
    captionBox->clear();
    fieldBox->clear();
    for (const CatalogueField *f : fieldsOfGroup(index)) {
        captionBox->addItem(f->caption);
        fieldBox->addItem(f->column);
    }
    // Adding the first item to an empty box selects it. Going back to -1 makes the user choose a
    // caption.
    captionBox->setCurrentIndex(-1);
    fieldBox->setCurrentIndex(-1);
    m_filling = filling;
    rebuildText();
}

void ConditionEditor::captionChosen(int index)
{
    // All value controls are emptied, not just the visible one, so a value typed for the old
    // caption cannot be saved with the new one. The flag keeps this from rebuilding the line at
    // each step.
    const bool loading = m_loading;
    m_loading = true;
    referenceKey->setValue(0);
    referenceName->clear();
    stringEdit->clear();
    // A new caption starts without a value: the user types it (a value of 0
    // that nobody typed would make a condition of its own).
    integerEdit->clearValue();
    fractionEdit->clearValue();
    dateEdit->clearDate();
    yesNoBox->setCurrentIndex(0);
    m_loading = loading;
    // The operators are refilled before rebuildText, which reads the current operator word for the
    // line.
    showKind(currentField());
    fieldBox->setCurrentIndex(index);
    rebuildText();
}

void ConditionEditor::chooseReference()
{
    const CatalogueField *f = currentField();
    // Repeats the condition under which showKind enables the button, so a call by another route
    // does nothing either.
    if (!f || f->kind != ValueKind::Reference || f->picker.isEmpty() || !windows::isRegistered(f->picker))
        return;
    // Months need translating both ways: the condition stores MONTH_ID, while the list is located
    // and answers by MONTH_NPP. If a row had MONTH_NPP 5 and MONTH_ID 3, a stored 3 would open the
    // list at 5, and choosing that row would store 3 again.
    const bool month = f->column == QLatin1String("KOPLATE_SETTINGS_MONTH");
    int locate = referenceKey->value();
    if (month) {
        // The condition keeps the month's stored number; the list stands on its row.
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select MONTH_NPP from S_MONTH where MONTH_ID = ?"));
        q.setParam(0, locate);
        q.open();
        // A new condition still has the key 0; when no month has that number the list is asked for
        // -1.
        locate = q.isEmpty() ? -1 : int(q.field(0).toInt());
        q.transaction()->commit();
    }
    const auto c = lookup::choose(f->picker, locate);
    // Leaving the list without a choice keeps the earlier key and name.
    if (!c)
        return;
    int value = c->npp;
    if (month) {
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringLiteral("select MONTH_ID from S_MONTH where MONTH_NPP = ?"));
        q.setParam(0, c->npp);
        q.open();
        value = q.isEmpty() ? c->npp : int(q.field(0).toInt());
        q.transaction()->commit();
    }
    // Key and name change as one step, followed by a single rebuild of the line.
    m_loading = true;
    referenceKey->setValue(value);
    referenceName->setText(c->name);
    m_loading = false;
    rebuildText();
    markChanges();
}

void ConditionEditor::afterClear()
{
    BookEditor::afterClear();
    integerEdit->setMinimum(INT_MIN + 1);
    referenceKey->setMinimum(INT_MIN + 1);
    // With the handlers held back, groupChosen and captionChosen are called directly. That also
    // covers a box already at index 0, which sends no signal when it is set to 0 again.
    m_filling = true;
    groupBox->setCurrentIndex(0);
    groupChosen(0);
    // The first caption with its kind's operators: no operator the field
    // does not take is ever offered.
    captionBox->setCurrentIndex(0);
    m_filling = false;
    captionChosen(0);
}

void ConditionEditor::showRow()
{
    BookEditor::showRow();
    if (m_row.isEmpty())
        return;
    const int index = captionBox->findText(m_row.value(QStringLiteral("OTBORUSL_NAME")).toString());
    // The handler is held back so that captionChosen runs once, by the direct call, and also when
    // the index does not change. It empties the values and loads the operators, so it must come
    // before the stored values are put in.
    m_filling = true;
    captionBox->setCurrentIndex(index);
    m_filling = false;
    captionChosen(index);
    m_loading = true;
    // A stored word that the field's kind does not offer gives -1. Both operator boxes then stand
    // empty, and inputValid refuses to save until one is chosen.
    const int op = operatorBox->findText(m_row.value(QStringLiteral("OTBORUSL_ZNAK")).toString());
    operatorBox->setCurrentIndex(op);
    sqlOperatorBox->setCurrentIndex(op);
    referenceKey->setValue(int(m_row.value(QStringLiteral("OTBORUSL_SPR_VALUE")).toInt()));
    referenceName->setText(m_row.value(QStringLiteral("OTBORUSL_SPR_NAME")).toString());
    stringEdit->setText(m_row.value(QStringLiteral("OTBORUSL_STRING")).toString());
    integerEdit->setValue(int(m_row.value(QStringLiteral("OTBORUSL_INTEGER")).toInt()));
    const fb::Value fraction = m_row.value(QStringLiteral("OTBORUSL_DOUBLE"));
    fractionEdit->setValue(fraction.isNull() ? Decimal() : fraction.toDecimal());
    dateEdit->setDate(m_row.value(QStringLiteral("OTBORUSL_DATE")).toDate());
    const int yesNo = int(m_row.value(QStringLiteral("OTBORUSL_DANET")).toInt());
    // Only a stored 1 shows as "да"; null and other numbers show as "нет".
    yesNoBox->setCurrentIndex(yesNo == 1 ? 1 : 0);
    m_loading = false;
    // The line is built anew from the loaded controls, so it need not equal the stored
    // OTBORUSL_TEXT letter for letter.
    rebuildText();
}

bool ConditionEditor::saveAllowed()
{
    // Conditions are kept also in an archive database.
    return inputValid();
}

bool ConditionEditor::inputValid()
{
    // The checks stop at the first failure, so the user gets one refusal at a time, with the focus
    // on the control concerned. The caption comes first because the operators and the value
    // control depend on it.
    const CatalogueField *f = currentField();
    if (!f) {
        refuse(this, captionBox, fieldrules::requiredRefusal(fieldrules::captionOf(captionBox)));
        return false;
    }
    if (operatorBox->currentIndex() < 0) {
        refuse(this, operatorBox, fieldrules::requiredRefusal(fieldrules::captionOf(operatorBox)));
        return false;
    }
    // The raw mask text is checked, since date() alone cannot tell a blank field from a half-typed
    // one. For other kinds the hidden date control is not looked at.
    if (f->kind == ValueKind::Date && !forms::checkDateText(dateEdit->maskText(), fieldrules::labelOf(dateEdit))) {
        dateEdit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

fb::Value ConditionEditor::columnValue(const QString &column) const
{
    // The value columns are written whatever the kind is. OTBORUSL_VIBOR tells which of them
    // counts, and the rest hold what captionChosen left in the emptied controls.
    const CatalogueField *f = currentField();
    if (column == QLatin1String("OTBORUSL_NAME"))
        return captionBox->currentText();
    if (column == QLatin1String("OTBORUSL_FIELD"))
        return f ? f->column : QString();
    if (column == QLatin1String("OTBORUSL_ZNAK"))
        return operatorBox->currentText();
    if (column == QLatin1String("OTBORUSL_ZNAKE"))
        return sqlOperatorBox->currentText();
    if (column == QLatin1String("OTBORUSL_SPR_VALUE"))
        return referenceKey->value();
    if (column == QLatin1String("OTBORUSL_SPR_NAME"))
        return referenceName->text();
    if (column == QLatin1String("OTBORUSL_STRING"))
        return stringEdit->text();
    if (column == QLatin1String("OTBORUSL_INTEGER"))
        return integerEdit->value();
    if (column == QLatin1String("OTBORUSL_DOUBLE"))
        return fractionEdit->valueOrZero();
    // A blank date is stored as null, which readSelection turns back into an invalid QDate.
    if (column == QLatin1String("OTBORUSL_DATE"))
        return dateEdit->date().isValid() ? fb::Value(dateEdit->date()) : fb::Value();
    if (column == QLatin1String("OTBORUSL_TEXT"))
        return conditionText->text();
    // A box with no choice has the index -1, which is stored as 0, the same as "нет".
    if (column == QLatin1String("OTBORUSL_DANET"))
        return qMax(0, yesNoBox->currentIndex());
    // The number of the enum value is what gets stored, and buildCondition compares it with the
    // catalogue. Renumbering ValueKind would make it refuse conditions saved earlier.
    if (column == QLatin1String("OTBORUSL_VIBOR"))
        return f ? int(f->kind) : 0;
    // Marks conditions on the amounts due. The SQL builder does not read this column; it decides
    // the side from the catalogue.
    if (column == QLatin1String("OTBORUSL_KOPLATE"))
        return f && f->amountsDue() ? 1 : 0;
    return BookEditor::columnValue(column);
}

// ------------------------------------------------------------ descriptions

BookDescription selectionsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_OTBOR");
    d.caption = QStringLiteral("Отбор");
    d.listQuery = QStringLiteral("select * from T_OTBOR");
    d.columns = {{"OTBOR_NAME", "Наименование", 400}};
    d.uniqueCode = false; // the code is typed freely
    d.deleteCheck = DeleteCheck::None;
    EditField svas;
    svas.column = QStringLiteral("OTBOR_SVAS");
    svas.label = QStringLiteral("Как объединять условия");
    svas.kind = FieldKind::Choice;
    // The order matters: SelectionEditor takes index 0 as the default "И", and joinerOf reads a
    // stored 1 as "ИЛИ".
    svas.items = {QStringLiteral("И"), QStringLiteral("ИЛИ")};
    EditField group;
    group.column = QStringLiteral("OTBOR_OTBORUSL_GROUP_ID");
    group.label = QStringLiteral("Группа");
    group.kind = FieldKind::Lookup;
    group.lookupTable = QStringLiteral("S_OTBORUSL_GROUP");
    d.fields = {svas, group};
    // The book needs this list class, not a plain UnguardedList, because its deleteKey also
    // removes the selection's conditions.
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new SelectionList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * {
        return new SelectionEditor(desc, p);
    };
    return d;
}

BookDescription conditionsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_OTBORUSL");
    d.caption = QStringLiteral("Условия отбора");
    d.listQuery = QStringLiteral("select * from T_OTBORUSL");
    // The one visible column is the line ConditionEditor builds in rebuildText, so a row reads as
    // caption, operator and value.
    d.columns = {{"OTBORUSL_TEXT", "Условие отбора", 420}};
    d.hasCode = false;
    d.hasName = false; // the caption is a choice of the editor's own
    // Although the common name field is switched off, the column is still named, because chooseRow
    // takes the chosen name from it.
    d.nameColumn = QStringLiteral("OTBORUSL_NAME");
    d.nameRequired = false;
    d.deleteCheck = DeleteCheck::None;
    // Ties each condition to its selection; SelectionEditor passes that selection's key when it
    // docks this list.
    d.parentKeyColumn = QStringLiteral("OTBORUSL_OTBOR_ID");
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * {
        // A plain UnguardedList is enough here: a condition has no rows below it, and its delete
        // calls T_OTBORUSL_D for the single key.
        auto *l = new UnguardedList(desc, p);
        l->setWindowTitle(desc.caption);
        return l;
    };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * {
        auto *e = new ConditionEditor(desc, p);
        e->setWindowTitle(QStringLiteral("Условие отбора"));
        return e;
    };
    return d;
}

// SelectionList fills its filter from this same table when it is shown, so a group added meanwhile
// appears there at the next showing.
BookDescription conditionGroupsBook()
{
    // The archive guard and the usage check of the family stay: a group a
    // selection names is not deleted.
    return plainBook(QStringLiteral("S_OTBORUSL_GROUP"), QStringLiteral("Группа льгот"));
}

} // namespace selections

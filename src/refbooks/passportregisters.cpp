/*
 * Builds the descriptions of four resident registers and the editors that open their rows. Each
 * description starts in registerBook(), which sets the list query, the resident key column and
 * default factories; the book then adds its columns and fields and puts its own editor factory in
 * place. The editors extend ResidentRowEditor, which makes an input for each described field, and
 * they reach those inputs by name through input(). Controls that have no described field are
 * cleared, shown and stored through the overrides afterClear(), showRow() and columnValue().
 * Buttons that copy data from T_GILEC only fill the inputs and call markChanges(); they write
 * nothing to the database themselves.
 */
#include "passportregisters.h"

#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>

namespace refbooks {

namespace {

// Joins the pieces of a query with line breaks, so each piece stands on its own line of the SQL
// text and two neighbours cannot run together into one word.
QString lines(const QStringList &l)
{
    return l.join(QLatin1Char('\n'));
}

// A drop-down field with a fixed list of texts. Column names are plain Latin, but labels are
// Russian source text and have to be decoded as UTF-8; reading a label as Latin-1 would garble it.
EditField choice(const char *column, const char *label, const QStringList &items)
{
    EditField f{QString::fromLatin1(column), QString::fromUtf8(label), FieldKind::Choice};
    f.items = items;
    return f;
}

// A whole-number field limited to 0 to 1000, used for the numeric half of an address part such as
// the house or the flat; the letter half is a separate text field.
EditField number(const char *column, const char *label)
{
    EditField f{QString::fromLatin1(column), QString::fromUtf8(label), FieldKind::Integer};
    f.minimum = 0;
    f.maximum = 1000;
    return f;
}

// The common part of a register's description.
BookDescription registerBook(const char *table, const char *caption, const QStringList &select)
{
    BookDescription d;
    d.table = QString::fromLatin1(table);
    d.caption = QString::fromUtf8(caption);
    // The query ends after its joins and has no where clause; the column that ties a row to its
    // resident is named separately in parentKeyColumn.
    d.listQuery = lines(select);
    // These tables have no code and name pair of their own, so the parts of a book that rely on
    // one are switched off.
    d.hasCode = false;
    d.hasName = false;
    d.deleteCheck = DeleteCheck::None;
    // For T_NESDETI this gives NESDETI_GILEC_ID. A new register has to follow the same column
    // naming to be docked under a resident.
    d.parentKeyColumn = d.stem() + QStringLiteral("_GILEC_ID");
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> BookList * {
        return new ResidentRowsList(desc, parent);
    };
    // Only a default: a book that needs more than the plain editor assigns makeEditor again after
    // registerBook() returns, while the list factory above stays in force.
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> BookEditor * {
        return new ResidentRowEditor(desc, parent);
    };
    return d;
}

// Gives the inputs of the columns (or the name fields of references) their colour roles.
void setRoles(BookEditor *e, const QList<QPair<QString, int>> &roles)
{
    // A name with no input is passed over silently, so a misspelt column shows up only as a
    // missing colour. For a reference the name to give is that of its text field, such as
    // POL_NAME, not the key column NESDETI_POL_ID.
    for (const auto &r : roles)
        if (QWidget *w = e->input(r.first))
            forms::setColourRole(w, r.second);
    forms::setColourRole(e->keyEdit, 0);
}

// A button at the bottom left, beside "Записать".
QPushButton *bottomLeftButton(BookEditor *e, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, e->saveButton->parentWidget());
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default, so without this Enter could press the copying
    // button and overwrite what the user has typed.
    b->setAutoDefault(false);
    // Index 0 puts the button ahead of everything already in the row, which needs a box layout;
    // the new button shares the parent of the save button so that both sit in that row.
    if (auto *row = qobject_cast<QBoxLayout *>(e->saveButton->parentWidget()->layout()))
        row->insertWidget(0, b);
    return b;
}

// The form row that holds a widget. When the widget is not in the form the result is the row
// count, one past the last row, so an insertRow() at that place appends instead of failing.
int rowOf(QFormLayout *l, QWidget *w)
{
    int row = -1;
    QFormLayout::ItemRole role;
    l->getWidgetPosition(w, &row, &role);
    return row < 0 ? l->rowCount() : row;
}

// The address parts of a registration row stand in the group "Место
// жительства": the five places, then each number with its letter on one row.
// The tab order stays the order of the fields.
void groupResidencePlace(BookEditor *e, const BookDescription &desc)
{
    QFormLayout *fields = e->fieldsLayout;
    auto *box = new QGroupBox(QStringLiteral("Место жительства"), e->mainPage);
    box->setObjectName(QStringLiteral("GroupBoxPlace"));
    auto *form = new QFormLayout(box);
    // Taken before any row is removed. The rows above the country do not move when the address
    // rows leave, so this index still marks the gap where the group has to go.
    const int at = rowOf(fields, e->input(QStringLiteral("GOSUD_NAME")));
    // Takes the row of `w` out of the editor's form: its label and `w`.
    auto take = [fields](QWidget *w) {
        // takeRow() removes the row but keeps its widgets alive, unlike removeRow(), which would
        // delete the inputs the editor still uses. The two layout items now belong to the caller
        // and are deleted here; deleting an item does not delete its widget.
        const QFormLayout::TakeRowResult r = fields->takeRow(rowOf(fields, w));
        QWidget *label = r.labelItem ? r.labelItem->widget() : nullptr;
        delete r.labelItem;
        delete r.fieldItem;
        return label;
    };
    // These are the text fields of the references, found by the dictionary's column name. Adding a
    // row to the new form also moves the label and the input into the group box.
    for (const char *stem : {"GOSUD_NAME", "OBLAST_NAME", "RAIONGOS_NAME", "TIPCITY_NAME", "CITY_NAME", "STREET_NAME"}) {
        QWidget *w = e->input(QLatin1String(stem));
        QWidget *label = take(w);
        form->addRow(label, w);
    }
    // The column names are put together from the part: DOM gives JILREG_DOM_CIFRA and
    // JILREG_DOM_BUKVA. Both must be among the book's fields, because the inputs found here are
    // used without a check.
    for (const char *part : {"DOM", "KVARTAL", "KORPUS", "STROEN", "KW"}) {
        const QString stem = QStringLiteral("JILREG_") + QLatin1String(part);
        QWidget *digits = e->input(stem + QStringLiteral("_CIFRA"));
        QWidget *letter = e->input(stem + QStringLiteral("_BUKVA"));
        QWidget *digitsLabel = take(digits);
        QWidget *letterLabel = take(letter);
        auto *row = new QWidget(box);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(digits);
        // A form row may have no label widget, in which case take() returns null and only the
        // letter's input is added.
        if (letterLabel)
            h->addWidget(letterLabel);
        h->addWidget(letter);
        h->addStretch(1);
        form->addRow(digitsLabel, row);
    }
    // All address rows have left the form by now, so the group lands between the field that stood
    // before the country and the one that followed the flat's letter.
    fields->insertRow(at, box);
    // Moving widgets to another parent disturbs the focus chain, so it is rebuilt last by linking
    // each input to the one before it in the order of desc.fields. A field without an input is
    // skipped and its neighbours are linked directly. For a reference the visible name field takes
    // part, not its key.
    QWidget *previous = nullptr;
    for (const EditField &f : desc.fields) {
        QWidget *w = f.kind == FieldKind::Lookup ? e->input(BookEditor::lookupNameOf(desc, f)) : e->input(f.column);
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace

// ---------------------------------------------------------------- AViborItem

ItemChoiceDialog::ItemChoiceDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AViborItem"));
    setWindowTitle(QStringLiteral("Выбор"));
    auto *v = new QVBoxLayout(this);
    titleLabel = new QLabel(QStringLiteral("Выбор"), this);
    titleLabel->setObjectName(QStringLiteral("sLabel1"));
    nameBox = new QComboBox(this);
    nameBox->setObjectName(QStringLiteral("Name"));
    nameBox->setEditable(false);
    nameBox->setMinimumWidth(320);
    idBox = new QComboBox(this);
    idBox->setObjectName(QStringLiteral("Id"));
    idBox->hide();
    v->addWidget(titleLabel);
    v->addWidget(nameBox);
    v->addWidget(idBox);
    auto *h = new QHBoxLayout;
    h->addStretch();
    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButton1"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("sButton2"));
    h->addWidget(okButton);
    h->addWidget(cancelButton);
    v->addLayout(h);
    // Keeps the hidden list of keys on the same index as the visible texts; chosenKey() depends on
    // this link.
    connect(nameBox, &QComboBox::currentIndexChanged, idBox, &QComboBox::setCurrentIndex);
    // The outcome is kept in the member Accepted, which hides the QDialog constant of that name in
    // this class. The buttons call close() and not accept(), so a caller has to read the flag and
    // not the dialog's result code.
    connect(okButton, &QPushButton::clicked, this, [this] {
        Accepted = true;
        close();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = false;
        close();
    });
}

// Clearing the texts first moves the linked key list to index -1 before it is emptied too. Both
// lists must be emptied together, or texts and keys would no longer match index for index.
void ItemChoiceDialog::clearItems()
{
    nameBox->clear();
    idBox->clear();
}

// The key goes in first because the first text added to an empty box makes it current and signals
// index 0 at once; by then the key list already has an entry at that index.
void ItemChoiceDialog::addItem(const QString &text, int key)
{
    idBox->addItem(QString::number(key));
    nameBox->addItem(text);
}

// The key beside the selected text, turned back from text to a number. With nothing selected the
// index is -1, the text is empty and the result is 0, so callers check that the list has items and
// that Accepted is set before using it.
int ItemChoiceDialog::chosenKey() const
{
    return idBox->itemText(idBox->currentIndex()).toInt();
}

// Gets the dialog from the window registry by name. The result is null when the registry gives
// nothing or a window of another type, so callers have to test it.
ItemChoiceDialog *AViborItem()
{
    return qobject_cast<ItemChoiceDialog *>(windows::instance(QStringLiteral("AViborItem")));
}

// ------------------------------------------------------------- T_OBMENPASP

DocumentHistoryEditor::DocumentHistoryEditor(const BookDescription &description, QWidget *parent)
    : ResidentRowEditor(description, parent)
{
    // The base constructor has already made the inputs, so they can be looked up here. The two
    // references are listed by their name fields.
    setRoles(this, {{"OBMENPASP_TIPOPERACII", 0},
                    {"PRICHINAZAMENI_NAME", 1},
                    {"DOCUDLICHNOST_NAME", 1},
                    {"OBMENPASP_DOCUDLICHNOST_SER", 1},
                    {"OBMENPASP_DOCUDLICHNOST_NOMER", 1},
                    {"OBMENPASP_DOCUDLICHNOST_DATE", 1},
                    {"OBMENPASP_DOCUDLICHNOST_KEM", 1},
                    {"OBMENPASP_DOCUDLICHNOST_NAMEF", 1},
                    {"OBMENPASP_DOCUDLICHNOST_NAMEI", 1},
                    {"OBMENPASP_DOCUDLICHNOST_NAMEO", 1},
                    {"OBMENPASP_PERVL", 1}});
    // "Кем выдан" stays free text; its button only offers an organisation's name.
    auto *issuer = qobject_cast<QLineEdit *>(input(QStringLiteral("OBMENPASP_DOCUDLICHNOST_KEM")));
    // The action sits inside the line edit at its right end, so the field can still be typed into.
    issuerChoice = issuer->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    issuerChoice->setObjectName(QStringLiteral("KemButton"));
    issuerChoice->setToolTip(QStringLiteral("Выбрать из списка организаций"));
    connect(issuerChoice, &QAction::triggered, this, [this] { chooseIssuer(); });
    copyButton = bottomLeftButton(this, "sButton1", QStringLiteral("Добавить данные паспорта из жильца (текущий паспорт)"));
    connect(copyButton, &QPushButton::clicked, this, [this] { copyCurrentDocument(); });
}

// Copies only the organisation's name into the issuer field; no key is kept, so later changes to
// the organisation do not reach this row. When nothing is chosen the text stays as it was.
void DocumentHistoryEditor::chooseIssuer()
{
    const auto c = lookup::choose(QStringLiteral("A_S_ORGANIZ"), -1);
    if (!c)
        return;
    qobject_cast<QLineEdit *>(input(QStringLiteral("OBMENPASP_DOCUDLICHNOST_KEM")))->setText(c->name);
    // Setting text from code does not raise the signal for typing by the user, so the change is
    // reported explicitly.
    markChanges();
}

// Fills the document fields from the resident's row as it is stored in the database; edits not yet
// saved elsewhere are not seen. The names before the change, the reason and the kind of operation
// are left as the user set them.
void DocumentHistoryEditor::copyCurrentDocument()
{
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    // The left join keeps the resident's row even when no document kind is set; the kind's name is
    // then null.
    q.setSql(lines({QStringLiteral(" select "), QStringLiteral(" T_GILEC.*, "), QStringLiteral(" DOCUDLICHNOST_NAME "),
                    QStringLiteral(" from "), QStringLiteral(" T_GILEC "),
                    QStringLiteral(" left join S_DOCUDLICHNOST on (GILEC_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) "),
                    QStringLiteral(" where "), QStringLiteral(" GILEC_NPP= ? ")}));
    q.setParam(0, residentKey());
    q.open();
    if (!q.isEmpty()) {
        auto textOf = [&](const char *c) { return q.field(QString::fromLatin1(c)).toString(); };
        const fb::Value kind = q.field(QStringLiteral("GILEC_DOCUDLICHNOST_ID"));
        // A reference is held in two inputs, the key in a spin box and the name in a line edit,
        // and both have to be set or the form would show one kind and hold the key of another. A
        // null key becomes -1, the register's value for an unchosen reference.
        qobject_cast<QSpinBox *>(input(QStringLiteral("OBMENPASP_DOCUDLICHNOST_ID")))->setValue(kind.isNull() ? -1 : int(kind.toInt()));
        qobject_cast<QLineEdit *>(input(QStringLiteral("DOCUDLICHNOST_NAME")))->setText(textOf("DOCUDLICHNOST_NAME"));
        qobject_cast<QLineEdit *>(input(QStringLiteral("OBMENPASP_DOCUDLICHNOST_SER")))->setText(textOf("GILEC_DOCUDLICHNOST_SER"));
        qobject_cast<QLineEdit *>(input(QStringLiteral("OBMENPASP_DOCUDLICHNOST_NOMER")))->setText(textOf("GILEC_DOCUDLICHNOST_NOMER"));
        const QDate issued = q.field(QStringLiteral("GILEC_DOCUDLICHNOST_DATE")).toDate();
        qobject_cast<BlankDateEdit *>(input(QStringLiteral("OBMENPASP_DOCUDLICHNOST_DATE")))
            ->setDate(issued.isValid() && issued > QDate(1900, 1, 1) ? issued : QDate());
        qobject_cast<QLineEdit *>(input(QStringLiteral("OBMENPASP_DOCUDLICHNOST_KEM")))->setText(textOf("GILEC_DOCUDLICHNOST_KEM"));
    }
    tr.commit();
    markChanges();
}

BookDescription documentHistoryBook()
{
    // Left joins keep a row in the list when its reason or document kind is not chosen, for
    // example -1 with no matching dictionary row; an inner join would hide such rows.
    BookDescription d = registerBook(
        "T_OBMENPASP", "История смены документов",
        {QStringLiteral(" select "), QStringLiteral(" T_OBMENPASP.*, "), QStringLiteral(" PRICHINAZAMENI_NAME, "),
         QStringLiteral(" DOCUDLICHNOST_NAME "), QStringLiteral(" from "), QStringLiteral(" T_OBMENPASP "),
         QStringLiteral(" left join S_PRICHINAZAMENI on (OBMENPASP_PRICHINAZAMENI_ID=PRICHINAZAMENI_NPP) "),
         QStringLiteral(" left join S_DOCUDLICHNOST on (OBMENPASP_DOCUDLICHNOST_ID=DOCUDLICHNOST_NPP) ")});
    d.columns = {{"PRICHINAZAMENI_NAME", "Причина", 160},
                 {"DOCUDLICHNOST_NAME", "Тип документа", 160},
                 {"OBMENPASP_DOCUDLICHNOST_DATE", "Дата выдачи", 90},
                 {"OBMENPASP_DOCUDLICHNOST_NAMEF", "Фамилия до замены", 160}};
    // The series and number rules are given DOCUDLICHNOST_NAME, the text field of the document
    // kind, so that name has to stay in step with the lookup above them. The issue date's rule is
    // given GILEC_DATAROG, a column of T_GILEC and not of this table.
    d.fields = {
        choice("OBMENPASP_TIPOPERACII", "Тип операции", {QStringLiteral("выдача"), QStringLiteral("замена")}),
        lookupField("OBMENPASP_PRICHINAZAMENI_ID", "Причина замены (выдачи)", "S_PRICHINAZAMENI"),
        lookupField("OBMENPASP_DOCUDLICHNOST_ID", "Вид документа", "S_DOCUDLICHNOST"),
        textField("OBMENPASP_DOCUDLICHNOST_SER", "Серия", fieldrules::Kind::DocumentSeries, "DOCUDLICHNOST_NAME"),
        textField("OBMENPASP_DOCUDLICHNOST_NOMER", "Номер", fieldrules::Kind::DocumentNumber, "DOCUDLICHNOST_NAME"),
        dateField("OBMENPASP_DOCUDLICHNOST_DATE", "Дата выдачи", fieldrules::Kind::DocumentDate, "GILEC_DATAROG"),
        textField("OBMENPASP_DOCUDLICHNOST_KEM", "Кем выдан"),
        textField("OBMENPASP_DOCUDLICHNOST_NAMEF", "Фамилия до замены"),
        textField("OBMENPASP_DOCUDLICHNOST_NAMEI", "Имя до замены"),
        textField("OBMENPASP_DOCUDLICHNOST_NAMEO", "Отчество до замены"),
        choice("OBMENPASP_PERVL", "Период владения",
               {QStringLiteral("14-20 лет"), QStringLiteral("20-45 лет"), QStringLiteral("45 и более лет")})};
    // Replaces the plain editor set by registerBook(), to add the issuer button and the copying
    // button.
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> BookEditor * {
        return new DocumentHistoryEditor(desc, parent);
    };
    return d;
}

// ---------------------------------------------------------------- T_NESDETI

KinshipEditor::KinshipEditor(const BookDescription &description, QWidget *parent)
    : ResidentRowEditor(description, parent)
{
    setRoles(this, {{"NESDETI_NAMEF", 0},
                    {"NESDETI_NAMEI", 0},
                    {"NESDETI_NAMEO", 0},
                    {"NESDETI_DATAROG", 0},
                    {"POL_NAME", 1},
                    {"NESDETI_DATAPROPIS", 2},
                    {"RODSTVO_NAME", 2}});
    // The box and the key below have no entry in the book's fields, so the base editor makes no
    // inputs for them; the three overrides of this class clear, show and store them.
    livesHereBox = new QCheckBox(QStringLiteral("Проживает в данном л.с."), mainPage);
    livesHereBox->setObjectName(QStringLiteral("NESDETI_GILECLS"));
    forms::setColourRole(livesHereBox, 0);
    fieldsLayout->addRow(livesHereBox);
    relativeKey = forms::makeKeyEdit(mainPage, QStringLiteral("NESDETI_GILECLS_ID"));
    // Unticking by hand forgets which resident of the account the relative was.
    connect(livesHereBox, &QCheckBox::clicked, this, [this](bool on) {
        if (!on)
            relativeKey->setValue(0);
    });
    for (const char *hint : {"Чтобы добавить характеристики жильца данного л.с.",
                             "нажмите на кнопку в нижней левой части формы", "(Добавить данные жильца л.с.)"})
        fieldsLayout->addRow(new QLabel(QString::fromUtf8(hint), mainPage));
    takeResidentButton = bottomLeftButton(this, "sButton1", QStringLiteral("Добавить данные жильца л.с."));
    connect(takeResidentButton, &QPushButton::clicked, this, [this] { takeResident(); });
}

// The base clears the described fields; the box and the key are then reset to those of a relative
// not linked to any resident.
void KinshipEditor::afterClear()
{
    ResidentRowEditor::afterClear();
    livesHereBox->setChecked(false);
    relativeKey->setValue(-1);
}

void KinshipEditor::showRow()
{
    ResidentRowEditor::showRow();
    // With no row loaded there is nothing to read, and the box and key keep their present state.
    if (m_row.isEmpty())
        return;
    // Only a stored 1 ticks the box. setChecked() does not raise clicked, so the key read next is
    // not affected by it.
    livesHereBox->setChecked(m_row.value(QStringLiteral("NESDETI_GILECLS")).toInt() == 1);
    const fb::Value k = m_row.value(QStringLiteral("NESDETI_GILECLS_ID"));
    relativeKey->setValue(k.isNull() ? -1 : int(k.toInt()));
}

// Gives the stored form of the two extra columns, 1 or 0 for the box and the key as it stands, and
// leaves the remaining columns to the base. A further control without a described field would need
// a branch here as well.
fb::Value KinshipEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("NESDETI_GILECLS"))
        return livesHereBox->isChecked() ? 1 : 0;
    if (column == QLatin1String("NESDETI_GILECLS_ID"))
        return relativeKey->value();
    return ResidentRowEditor::columnValue(column);
}

// Lets the user pick a resident of the same account and copies that person's name, birth date, sex
// and registration date into the form, with the key and the tick that link the two. The kinship
// itself is not filled in, since the resident's row does not hold it.
void KinshipEditor::takeResident()
{
    ItemChoiceDialog *dlg = AViborItem();
    if (!dlg)
        return;
    // The registry may hand back a dialog that was used before, so entries of an earlier account
    // must go first.
    dlg->clearItems();
    fb::Database &db = app().IBDatabase1;
    // Both queries below share this beginning and differ only in the condition added after
    // "where": the account for the list, the resident's key for the chosen person.
    const QStringList head{QStringLiteral(" select "), QStringLiteral(" T_GILEC.*, "), QStringLiteral(" POL_NAME "),
                           QStringLiteral(" from "), QStringLiteral(" T_GILEC "),
                           QStringLiteral(" left join S_POL on (GILEC_POL_ID=POL_NPP) "), QStringLiteral(" where ")};
    {
        // The block ends this transaction before the dialog opens, so none is held while the user
        // makes up their mind.
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(lines(head + QStringList{QStringLiteral(" GILEC_NOMLS_ID= ? ")}));
        q.setParam(0, accountKey->value());
        q.open();
        for (q.first(); !q.eof(); q.next())
            dlg->addItem(q.field(QStringLiteral("GILEC_NAMEF")).toString() + QLatin1Char(' ')
                             + q.field(QStringLiteral("GILEC_NAMEI")).toString() + QLatin1Char(' ')
                             + q.field(QStringLiteral("GILEC_NAMEO")).toString(),
                         int(q.field(QStringLiteral("GILEC_NPP")).toInt()));
        tr.commit();
    }
    // An account with no residents, or no account at all, ends here without showing an empty
    // dialog.
    if (dlg->nameBox->count() == 0)
        return;
    dlg->nameBox->setCurrentIndex(0);
    dlg->idBox->setCurrentIndex(0);
    // Reset just before showing, because closing the window by its frame touches no flag and would
    // otherwise repeat the answer of the previous use.
    dlg->Accepted = false;
    windows::showModal(dlg);
    if (!dlg->Accepted)
        return;
    const int chosen = dlg->chosenKey();
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(lines(head + QStringList{QStringLiteral(" GILEC_NPP= ? ")}));
    q.setParam(0, chosen);
    q.open();
    // The row is read again by key after the choice; if it has gone in the meantime, the fields
    // stay as they were.
    if (!q.isEmpty()) {
        auto setText = [&](const char *to, const char *from) {
            qobject_cast<QLineEdit *>(input(QString::fromLatin1(to)))->setText(q.field(QString::fromLatin1(from)).toString());
        };
        auto setDate = [&](const char *to, const char *from) {
            const QDate d = q.field(QString::fromLatin1(from)).toDate();
            // The same limit as for documents: null and dates up to 1 January 1900 become a blank
            // date.
            qobject_cast<BlankDateEdit *>(input(QString::fromLatin1(to)))->setDate(d.isValid() && d > QDate(1900, 1, 1) ? d : QDate());
        };
        setText("NESDETI_NAMEF", "GILEC_NAMEF");
        setText("NESDETI_NAMEI", "GILEC_NAMEI");
        setText("NESDETI_NAMEO", "GILEC_NAMEO");
        setDate("NESDETI_DATAROG", "GILEC_DATAROG");
        const fb::Value sex = q.field(QStringLiteral("GILEC_POL_ID"));
        // Key and name of the sex are set together, as for any reference here, with -1 for none.
        qobject_cast<QSpinBox *>(input(QStringLiteral("NESDETI_POL_ID")))->setValue(sex.isNull() ? -1 : int(sex.toInt()));
        setText("POL_NAME", "POL_NAME");
        setDate("NESDETI_DATAPROPIS", "GILEC_DATAPROPIS");
        relativeKey->setValue(chosen);
        // Ticking from code does not raise clicked, so the key set just before it is kept.
        livesHereBox->setChecked(true);
    }
    tr.commit();
    markChanges();
}

BookDescription kinshipBook()
{
    // Sex and kinship are joined from the left, so a relative with either one not chosen still
    // appears in the list.
    BookDescription d = registerBook(
        "T_NESDETI", "Родственные отношения",
        {QStringLiteral(" select "), QStringLiteral(" T_NESDETI.*, "), QStringLiteral(" POL_NAME, "),
         QStringLiteral(" RODSTVO_NAME "), QStringLiteral(" from "), QStringLiteral(" T_NESDETI "),
         QStringLiteral(" left join S_POL on (NESDETI_POL_ID=POL_NPP) "),
         QStringLiteral(" left join S_RODSTVO on (NESDETI_RODSTVO_ID=RODSTVO_NPP) ")});
    d.columns = {{"NESDETI_NAMEF", "Фамилия", 130},
                 {"NESDETI_NAMEI", "Имя", 110},
                 {"NESDETI_NAMEO", "Отчество", 130},
                 {"RODSTVO_NAME", "Родство", 110},
                 {"NESDETI_DATAPROPIS", "Дата прописки", 90}};
    // The registration date's rule is tied to the relative's own birth date on this form, not to
    // that of the resident. The tick box and its key are not listed here; KinshipEditor looks
    // after them.
    d.fields = {textField("NESDETI_NAMEF", "Фамилия"),
                textField("NESDETI_NAMEI", "Имя"),
                textField("NESDETI_NAMEO", "Отчетсво"),
                dateField("NESDETI_DATAROG", "Дата рождения", fieldrules::Kind::BirthDate),
                lookupField("NESDETI_POL_ID", "Пол", "S_POL"),
                dateField("NESDETI_DATAPROPIS", "Дата прописки", fieldrules::Kind::DocumentDate, "NESDETI_DATAROG"),
                lookupField("NESDETI_RODSTVO_ID", "Родство", "S_RODSTVO")};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> BookEditor * {
        return new KinshipEditor(desc, parent);
    };
    return d;
}

// ----------------------------------------------------------------- T_JILREG

BookDescription registrationHistoryBook()
{
    // Each place of the address is a separate reference that may be left unchosen, so all of them
    // are left joins; a row with only a city still shows.
    BookDescription d = registerBook(
        "T_JILREG", "История регистрации",
        {QStringLiteral(" select "), QStringLiteral(" T_JILREG.*, "), QStringLiteral(" GOSUD_NAME, "),
         QStringLiteral(" OBLAST_NAME, "), QStringLiteral(" RAIONGOS_NAME, "), QStringLiteral(" TIPCITY_NAME, "),
         QStringLiteral(" CITY_NAME, "), QStringLiteral(" STREET_NAME, "), QStringLiteral(" PRICHINAREG_NAME "),
         QStringLiteral(" from "), QStringLiteral(" T_JILREG "),
         QStringLiteral(" left join S_GOSUD on (JILREG_GOSUD_ID=GOSUD_NPP) "),
         QStringLiteral(" left join S_OBLAST on (JILREG_OBLAST_ID=OBLAST_NPP) "),
         QStringLiteral(" left join S_RAIONGOS on (JILREG_RAIONGOS_ID=RAIONGOS_NPP) "),
         QStringLiteral(" left join S_TIPCITY on (JILREG_TIPCITY_ID=TIPCITY_NPP) "),
         QStringLiteral(" left join S_CITY on (JILREG_CITY_ID=CITY_NPP) "),
         QStringLiteral(" left join S_STREET on (JILREG_STREET_ID=STREET_NPP) "),
         QStringLiteral(" left join S_PRICHINAREG on (JILREG_PRICHINAREG_ID=PRICHINAREG_NPP) ")});
    d.columns = {{"PRICHINAREG_NAME", "Причина регистрации", 200},
                 {"JILREG_DATEREG", "Дата регистрации", 110},
                 {"JILREG_DATESNSUCHETA", "Дата снятия с рег. учета", 140}};
    // The order here is the order of the tab stops, even for the inputs that groupResidencePlace()
    // moves into the group. The names of the place and number columns are also spelt out or put
    // together there, so renaming or removing one has to be done in both places.
    d.fields = {
        dateField("JILREG_DATEENDREGVR", "Дата окончания регистрации\n(для временной регистрации)",
                  fieldrules::Kind::PeriodEnd, "JILREG_DATEREG"),
        choice("JILREG_PRIBUBIT", "Регистрационные действия",
               {QStringLiteral("Прибытие из"), QStringLiteral("Убытие в")}),
        lookupField("JILREG_GOSUD_ID", "Государство", "S_GOSUD"),
        lookupField("JILREG_OBLAST_ID", "Область", "S_OBLAST"),
        lookupField("JILREG_RAIONGOS_ID", "Район", "S_RAIONGOS"),
        lookupField("JILREG_TIPCITY_ID", "Тип населенного пункта", "S_TIPCITY"),
        lookupField("JILREG_CITY_ID", "Населенный пункт", "S_CITY"),
        lookupField("JILREG_STREET_ID", "Улица", "S_STREET"),
        number("JILREG_DOM_CIFRA", "Номер дома"),
        captioned(textField("JILREG_DOM_BUKVA", "буква"), "Номер дома, буква"),
        number("JILREG_KVARTAL_CIFRA", "Квартал"),
        captioned(textField("JILREG_KVARTAL_BUKVA", "буква"), "Квартал, буква"),
        number("JILREG_KORPUS_CIFRA", "Корпус"),
        captioned(textField("JILREG_KORPUS_BUKVA", "буква"), "Корпус, буква"),
        number("JILREG_STROEN_CIFRA", "Строение"),
        captioned(textField("JILREG_STROEN_BUKVA", "буква"), "Строение, буква"),
        number("JILREG_KW_CIFRA", "Квартира"),
        captioned(textField("JILREG_KW_BUKVA", "буква"), "Квартира, буква"),
        lookupField("JILREG_PRICHINAREG_ID", "Документ на регистрацию", "S_PRICHINAREG"),
        textField("JILREG_DOCREGREKV", "Реквизиты док. на рег."),
        dateField("JILREG_DATEREG", "Дата регистрации", fieldrules::Kind::DocumentDate, "GILEC_DATAROG"),
        dateField("JILREG_DATESNSUCHETA", "Дата снятия с рег. учета", fieldrules::Kind::PeriodEnd, "JILREG_DATEREG")};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> BookEditor * {
        // No class of its own is needed, since every column shown has a described field; the plain
        // editor is only coloured and rearranged once its inputs exist.
        auto *e = new ResidentRowEditor(desc, parent);
        QList<QPair<QString, int>> roles;
        // A reference is coloured on its text field, so its name is worked out by lookupNameOf();
        // the other fields go by their column.
        for (const EditField &f : desc.fields)
            roles.append({f.kind == FieldKind::Lookup ? BookEditor::lookupNameOf(desc, f) : f.column, 1});
        setRoles(e, roles);
        groupResidencePlace(e, desc);
        return e;
    };
    return d;
}

// ------------------------------------------------------------ T_GILSMENAFIO

NameChangeEditor::NameChangeEditor(const BookDescription &description, QWidget *parent)
    : ResidentRowEditor(description, parent)
{
    QList<QPair<QString, int>> roles;
    // This book has no references, so the column name is enough to find each input.
    for (const EditField &f : description.fields)
        roles.append({f.column, 1});
    setRoles(this, roles);
    sexChangeBox = new QCheckBox(QStringLiteral("Смена пола"), mainPage);
    sexChangeBox->setObjectName(QStringLiteral("GILSMENAFIO_POL"));
    toFemale = new QRadioButton(QStringLiteral("Смена с мужского на женский"), mainPage);
    toFemale->setObjectName(QStringLiteral("GILSMENAFIO_POLMG"));
    toMale = new QRadioButton(QStringLiteral("Смена с женского на мужской"), mainPage);
    toMale->setObjectName(QStringLiteral("GILSMENAFIO_POLGM"));
    for (QWidget *w : {static_cast<QWidget *>(sexChangeBox), static_cast<QWidget *>(toFemale), static_cast<QWidget *>(toMale)})
        forms::setColourRole(w, 0);
    // Both directions may be off together, so the group is not exclusive by
    // itself: turning one on turns the other off.
    connect(toFemale, &QRadioButton::toggled, this, [this](bool on) { if (on) toMale->setChecked(false); });
    connect(toMale, &QRadioButton::toggled, this, [this](bool on) { if (on) toFemale->setChecked(false); });
    // Radio buttons with one parent are exclusive by default, and Qt then refuses to uncheck the
    // one that is on. Without these two lines sexChangeToggled() could not clear the directions.
    toFemale->setAutoExclusive(false);
    toMale->setAutoExclusive(false);
    // The box and its directions stand before the dates.
    QWidget *changeDate = input(QStringLiteral("GILSMENAFIO_DATAREG"));
    const int at = rowOf(fieldsLayout, changeDate);
    // Each insertion at the same index pushes the earlier ones down, so they go in backwards. With
    // the date at row 6, the box ends at 6, to female at 7, to male at 8 and the date at 9.
    fieldsLayout->insertRow(at, toMale);
    fieldsLayout->insertRow(at, toFemale);
    fieldsLayout->insertRow(at, sexChangeBox);
    // These widgets were made after the described inputs and would come late in the tab order; the
    // chain puts them between the previous patronymic and the date of change, as they stand on the
    // form.
    QWidget::setTabOrder(input(QStringLiteral("GILSMENAFIOS_NAMEO")), sexChangeBox);
    QWidget::setTabOrder(sexChangeBox, toFemale);
    QWidget::setTabOrder(toFemale, toMale);
    QWidget::setTabOrder(toMale, changeDate);
    connect(sexChangeBox, &QCheckBox::toggled, this, [this](bool on) { sexChangeToggled(on); });
    // A new box is already unticked and raises no signal, so the directions are disabled by hand
    // to begin with.
    sexChangeToggled(false);
}

// Enables the directions with the box and clears both when it goes off, so an unticked box is
// stored with 0 in both direction columns.
void NameChangeEditor::sexChangeToggled(bool on)
{
    toFemale->setEnabled(on);
    toMale->setEnabled(on);
    if (!on) {
        toFemale->setChecked(false);
        toMale->setChecked(false);
    }
}

void NameChangeEditor::afterClear()
{
    ResidentRowEditor::afterClear();
    sexChangeBox->setChecked(false);
    // setChecked(false) raises no signal when the box is already off, so the directions are reset
    // directly and not left to the connection.
    sexChangeToggled(false);
}

void NameChangeEditor::showRow()
{
    ResidentRowEditor::showRow();
    if (m_row.isEmpty())
        return;
    // The box comes first: when it is off, sexChangeToggled() clears the directions left from the
    // row shown before, and only then are the stored ones set. If a row has both directions set,
    // the second wins, because turning it on turns the first off.
    sexChangeBox->setChecked(m_row.value(QStringLiteral("GILSMENAFIO_POL")).toInt() != 0);
    sexChangeToggled(sexChangeBox->isChecked());
    toFemale->setChecked(m_row.value(QStringLiteral("GILSMENAFIO_POLMG")).toInt() != 0);
    toMale->setChecked(m_row.value(QStringLiteral("GILSMENAFIO_POLGM")).toInt() != 0);
}

// The three controls are stored as 1 or 0. The list query matches the two direction columns
// against DANET_ID to show a word, so other values would leave those cells empty unless the
// dictionary had them.
fb::Value NameChangeEditor::columnValue(const QString &column) const
{
    if (column == QLatin1String("GILSMENAFIO_POL"))
        return sexChangeBox->isChecked() ? 1 : 0;
    if (column == QLatin1String("GILSMENAFIO_POLMG"))
        return toFemale->isChecked() ? 1 : 0;
    if (column == QLatin1String("GILSMENAFIO_POLGM"))
        return toMale->isChecked() ? 1 : 0;
    return ResidentRowEditor::columnValue(column);
}

BookDescription nameChangeBook()
{
    // S_DANET is joined twice under two aliases, one for each direction, and the two names are
    // renamed to DANET_MG and DANET_GM so that the columns below can tell them apart.
    BookDescription d = registerBook(
        "T_GILSMENAFIO", "Смена ФИО, г.р",
        {QStringLiteral(" select "), QStringLiteral(" T_GILSMENAFIO.*, "),
         QStringLiteral(" S_DANET1.DANET_NAME as DANET_MG, "), QStringLiteral(" S_DANET2.DANET_NAME as DANET_GM "),
         QStringLiteral(" from "), QStringLiteral(" T_GILSMENAFIO "),
         QStringLiteral(" LEFT JOIN S_DANET S_DANET1 on (GILSMENAFIO_POLMG=S_DANET1.DANET_ID) "),
         QStringLiteral(" LEFT JOIN S_DANET S_DANET2 on (GILSMENAFIO_POLGM=S_DANET2.DANET_ID) ")});
    d.columns = {{"GILSMENAFIO_NAMEF", "Фамилия", 120},
                 {"GILSMENAFIO_NAMEI", "Имя", 100},
                 {"GILSMENAFIO_NAMEO", "Отчество", 120},
                 {"DANET_MG", "Смена пола|на женский", 80},
                 {"DANET_GM", "Смена пола|на мужской", 80},
                 {"GILSMENAFIO_DATAREG", "Дата замены", 90}};
    // The prefixes differ by one letter: GILSMENAFIO_ holds the new names and GILSMENAFIOS_ the
    // previous ones. Mixing them up would swap old and new without any error.
    d.fields = {textField("GILSMENAFIO_NAMEF", "Фамилию поменял(а) на"),
                textField("GILSMENAFIO_NAMEI", "Имя поменял(а) на"),
                textField("GILSMENAFIO_NAMEO", "Отчество поменял(а) на"),
                textField("GILSMENAFIOS_NAMEF", "Предыдущая фамилия"),
                textField("GILSMENAFIOS_NAMEI", "Предыдущее имя"),
                textField("GILSMENAFIOS_NAMEO", "Предыдущее отчество"),
                dateField("GILSMENAFIO_DATAREG", "Дата замены", fieldrules::Kind::DocumentDate, "GILEC_DATAROG"),
                dateField("GILSMENAFIO_DATAROG", "Смененная дата рожд.", fieldrules::Kind::BirthDate)};
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> BookEditor * {
        return new NameChangeEditor(desc, parent);
    };
    return d;
}

QList<BookDescription> passportRegisterBooks()
{
    return {documentHistoryBook(), kinshipBook(), registrationHistoryBook(), nameChangeBook()};
}

} // namespace refbooks

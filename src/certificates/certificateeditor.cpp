/*
 * Edits one certificate that orders a recalculation for an account, and from the same window
 * calculates, deletes or prints that recalculation. Values travel by column name: loadRow reads
 * the stored row, showRow and setValues spread it over the controls, and values gathers them again
 * for writeRow. The keys in keyEdit and accountKey tie the tabs together, because dock hands them
 * to the list shown on a tab. The calculation reads the stored certificate and not the controls,
 * so a save has to come before it. Two flags are shared by many methods: m_filling mutes the
 * people count check, and m_keyPreview decides whether the window or a docked list gets the keys.
 */
#include "certificates/certificateeditor.h"
#include "shell/servicenames.h"

#include "billing/moneyguard.h"
#include "billing/rebuildamountsdue.h"
#include "certificates/certificatelists.h"
#include "certificates/certificateplan.h"
#include "certificates/planwindows.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/numberedit.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"
#include "platform/fbhelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace certificates {

namespace {

// The tabs in their order.
enum Page { MainPage, PeoplePage, BenefitsPage, CharacteristicsPage, ServicesPage, ChargeRowsPage, BenefitRowsPage };

// Serves both as the test and as the cut length in the notes handler, so a text of exactly 1500
// characters stays untouched and one of 1501 loses its last.
constexpr int kNotesLimit = 1500;

// The lookups, the row check and the writes here go through this one connection;
// deleteRecalculation is also handed a second database.
fb::Database &db() { return app().IBDatabase1; }

// An empty host for a list that is docked later. The layout is required: dock adds the list
// through host->layout() without testing it for null.
QWidget *panel(const char *name)
{
    auto *p = new QWidget;
    p->setObjectName(QLatin1String(name));
    auto *l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    return p;
}

// The scroll area takes ownership of the content. With a resizable widget the form follows the
// width of the tab, and scroll bars come only when its minimum size no longer fits.
QWidget *scrolled(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

QLabel *redLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: red"));
    return l;
}

// " select ", the columns a line each, " from ", the table, the joins: the
// docked list's select; the list adds its condition on the bound keys.
QStringList selectLines(const QStringList &cols, const QString &from, const QStringList &joins)
{
    // Columns A and B from table T with one join J give " select ", " A, ", " B ", " from ", " T "
    // and " left join J ". The spaces around each piece keep the words apart however the lines are
    // put together later.
    QStringList out{QStringLiteral(" select ")};
    // The comma goes after each column but the last; a trailing one before "from" would break the
    // statement.
    for (int i = 0; i < cols.size(); ++i)
        out << QLatin1Char(' ') + cols[i] + (i + 1 < cols.size() ? QStringLiteral(", ") : QStringLiteral(" "));
    out << QStringLiteral(" from ") << QLatin1Char(' ') + from + QLatin1Char(' ');
    for (const QString &j : joins)
        out << QStringLiteral(" left join ") + j + QLatin1Char(' ');
    return out;
}

// Builds one select for two tables that share their column naming, differing only in the stem.
// With the stem NACHFULLPER the table is T_NACHFULLPER and the first join reads "S_ZACHTONACH on
// (NACHFULLPER_ZACHTONACH_ID=ZACHTONACH_NPP)". These are left joins, so a row whose book entry is
// missing is still listed, with an empty name.
QStringList recalculationRowsSelect(const QString &stem, bool benefits)
{
    QStringList cols{QStringLiteral("T_") + stem + QStringLiteral(".*"), QStringLiteral("ZACHTONACH_NAME"),
                     QStringLiteral("LS_NOMLS"), QStringLiteral("USLUG_NAME"), servicenames::shownColumn(),
                     QStringLiteral("SPRAVKI_DATREG")};
    // This column and the S_LG join below go together under the same flag: the column without its
    // join would make the select fail.
    if (benefits)
        cols << QStringLiteral("LG_NAZVLG");
    // S_DANET is joined under the alias S_DANET1 and its name is returned as DANET_GOST, so the
    // list can show the text that belongs to the number in the _GOST column.
    cols << QStringLiteral("S_DANET1.DANET_NAME as DANET_GOST");
    QStringList joins{QStringLiteral("S_ZACHTONACH on (%1_ZACHTONACH_ID=ZACHTONACH_NPP)").arg(stem),
                      QStringLiteral("T_LS on (%1_NOMLS_ID=LS_NPP)").arg(stem),
                      QStringLiteral("S_USLUG on (%1_USLUG_ID=USLUG_NPP)").arg(stem),
                      QStringLiteral("S_USLUGS on (%1_USLUGS_ID=USLUGS_ID)").arg(stem),
                      QStringLiteral("T_SPRAVKI on (%1_SPRAVKI_ID=SPRAVKI_NPP)").arg(stem)};
    if (benefits)
        joins << QStringLiteral("S_LG on (%1_LG_ID=LG_NPP)").arg(stem);
    joins << QStringLiteral("S_DANET S_DANET1 on (S_DANET1.DANET_ID=%1_GOST)").arg(stem);
    return selectLines(cols, QStringLiteral("T_") + stem, joins);
}

} // namespace

// Builds the tabs first, then the guard and the tab handler, then the buttons. Nothing is read
// from the database here; the fields are filled when a certificate is shown.
CertificateEditor::CertificateEditor(QWidget *parent) : EditDialogBase(parent)
{
    setObjectName(QString::fromLatin1(kEditorName));
    setWindowTitle(QStringLiteral("Справки"));
    setSizeGripEnabled(true);
    resize(1120, 640);

    auto *top = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    top->addWidget(pages, 1);

    auto addPage = [this](QWidget *content, const char *name, const QString &title) {
        content->setObjectName(QLatin1String(name));
        pages->addTab(content, title);
    };
    // The tabs must be added in the order of the Page enum, because pageShown and saveAllowed use
    // its values as tab indexes. A new tab needs a place in both.
    addPage(scrolled(buildMainPage()), "TabSheet1", QStringLiteral("Основная информация"));
    addPage(scrolled(buildPeoplePage()), "TabSheet2", QStringLiteral("Список жильцов"));
    benefitsPanel = panel("Panel_ADDDELG");
    addPage(benefitsPanel, "TabSheet6", QStringLiteral("Список льгот"));
    addPage(scrolled(buildCharacteristicsPage()), "TabSheet7", QStringLiteral("Характеристики л.с."));
    servicesPanel = panel("Panel_SPRAVKI_USLUG");
    addPage(servicesPanel, "TabSheet5", QStringLiteral("Список услуг на отключение"));
    chargeRowsPanel = panel("Panel_NACHFULLPERSPR");
    addPage(chargeRowsPanel, "TabSheet3", QStringLiteral("Расчет начислений по справке"));
    benefitRowsPanel = panel("Panel_LGPOTERIFULLPERSPR");
    addPage(benefitRowsPanel, "TabSheet4", QStringLiteral("Расчет льгот по справке"));
    // Residents, benefits and characteristics hang on a written certificate:
    // before the first save leaving the first tab asks to save.
    guardPages(pages);
    // Connected only after the tabs are in: adding the first tab already changes the current
    // index, and pageShown should not run on a half-built window.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) { pageShown(index); });

    auto *buttons = new QHBoxLayout;
    top->addLayout(buttons);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // A dialog presses an auto-default button when Enter is typed in a field; switched off,
        // Enter cannot start a calculation or a deletion by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    deleteRecalculationButton = button("sButton3", QStringLiteral("Удалить перерасчет по справке"));
    reportButton = button("sButton2", QStringLiteral("Отчет"));
    calculateButton = button("sButton1", QStringLiteral("Рассчитать"));
    buttons->addStretch();
    saveButton = button("sButtonSave", QStringLiteral("Записать"));
    okButton = button("sButtonOk", QStringLiteral("Ок"));
    closeButton = button("sButtonCencel", QStringLiteral("Закрыть"));
    connect(deleteRecalculationButton, &QPushButton::clicked, this, [this] { deleteRecalculationCommand(); });
    connect(reportButton, &QPushButton::clicked, this, [this] { printCommand(); });
    connect(calculateButton, &QPushButton::clicked, this, [this] { calculateCommand(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(okButton, &QPushButton::clicked, this, [this] { okCommand(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Called once for the present state and then on each change of the window registry, so the
    // button follows a report window that is registered later.
    updateReportButton();
    connect(windows::notifier(), &windows::Notifier::changed, this, [this] { updateReportButton(); });
}

QWidget *CertificateEditor::buildMainPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // Shows the key and is also where the rest of the window takes it from through certificateKey.
    // A value below 1 means the certificate is not written yet; deleting and calculating refuse to
    // work with it.
    keyEdit = new QSpinBox(page);
    keyEdit->setObjectName(QStringLiteral("SPRAVKI_NPP"));
    keyEdit->setRange(-1, INT_MAX);
    keyEdit->setReadOnly(true);
    keyEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    keyEdit->setFocusPolicy(Qt::NoFocus);
    keyEdit->setMaximumWidth(120);
    auto *nppLabel = new QLabel(QStringLiteral("Код"), page);
    nppLabel->setObjectName(QStringLiteral("NPP"));
    form->addRow(nppLabel, keyEdit);

    startDate = new BlankDateEdit(page);
    startDate->setObjectName(QStringLiteral("SPRAVKI_DATBEG"));
    form->addRow(QStringLiteral("Дата начала перерасчета"), startDate);
    endDate = new BlankDateEdit(page);
    endDate->setObjectName(QStringLiteral("SPRAVKI_DATEND"));
    form->addRow(QStringLiteral("Дата окончания перерасчета"), endDate);
    // A recalculation ends no earlier than it starts.
    fieldrules::declare(endDate, fieldrules::Kind::PeriodEnd, {}, startDate->objectName());

    kindBox = new QComboBox(page);
    kindBox->setObjectName(QStringLiteral("SPRAVKI_TYPE"));
    kindBox->addItems(certificateKinds());
    // Disabled for the user, yet its index is still loaded, given a start value for a new
    // certificate and written with the other columns.
    kindBox->setEnabled(false);
    form->addRow(QStringLiteral("Тип справки"), kindBox);
    form->addRow(redLabel(QStringLiteral("ВНИМАНИЕ!!! Теперь тип справки выбирается галочками ниже!!!"), page));

    auto flag = [&](QCheckBox *&box, const char *name, const QString &text) {
        box = new QCheckBox(text, page);
        box->setObjectName(QLatin1String(name));
        // Uses clicked and not toggled: clicked comes from the user alone, so ticking the boxes
        // from setValues does not count as a change.
        connect(box, &QCheckBox::clicked, this, [this] { markChanges(); });
        form->addRow(box);
    };
    flag(byResidents, "SPRAVKI_GILEC",
         QStringLiteral("Перерасчитывать по людям (добавлять и удалять жильцов в перерасчитываемый период)"));
    flag(byBenefits, "SPRAVKI_LGOT", QStringLiteral("Добавлять/удалять льготы в перерасчитываемом периоде"));
    flag(byCharacteristics, "SPRAVKI_LSHAR", QStringLiteral("Изменять характеристики л.с. перерасчитываемом периоде"));
    flag(byServices, "SPRAVKI_USLUG", QStringLiteral("Отключать услуги в перерасчитываемом периоде"));

    registrationDate = new BlankDateEdit(page);
    registrationDate->setObjectName(QStringLiteral("SPRAVKI_DATREG"));
    form->addRow(QStringLiteral("Дата регистрации справки"), registrationDate);

    // Whom it was issued to: the visible names and, index for index, the
    // hidden keys.
    issuedToBox = new QComboBox(page);
    issuedToBox->setObjectName(QStringLiteral("GILECKOMU_NAME"));
    form->addRow(QStringLiteral("Кому выдана справка"), issuedToBox);
    issuedToKeys = new QComboBox(page);
    issuedToKeys->setObjectName(QStringLiteral("SPRAVKI_GILECKOMU_ID"));
    issuedToKeys->hide();
    // currentIndexChanged also comes when code sets the index, so the key box follows in either
    // case. The change mark below hangs on activated, which only a user's choice sends.
    connect(issuedToBox, &QComboBox::currentIndexChanged, this, [this](int i) { issuedToKeys->setCurrentIndex(i); });
    connect(issuedToBox, &QComboBox::activated, this, [this] { markChanges(); });

    guestBox = new QComboBox(page);
    guestBox->setObjectName(QStringLiteral("SPRAVKI_GOST"));
    guestBox->addItems({QStringLiteral("нет"), QStringLiteral("да")});
    // Chosen only, never typed.
    for (QComboBox *box : {issuedToBox, guestBox, kindBox})
        refuseTyping(box);
    connect(guestBox, &QComboBox::activated, this, [this] { markChanges(); });
    form->addRow(QStringLiteral("Гостевой перерасчет"), guestBox);

    // A text edit, not a memo: what is typed here is a change of the
    // certificate like any other, so closing asks before it is lost.
    notesEdit = new QTextEdit(page);
    notesEdit->setObjectName(QStringLiteral("SPRAVKI_SPRAVKA"));
    notesEdit->setAcceptRichText(false);
    notesEdit->setMinimumHeight(70);
    // The column holds 1500 characters: more cannot be typed or pasted.
    connect(notesEdit, &QTextEdit::textChanged, this, [this] {
        const QString t = notesEdit->toPlainText();
        if (t.size() > kNotesLimit) {
            // Without the blocker setPlainText would send textChanged and enter this handler
            // again.
            QSignalBlocker block(notesEdit);
            notesEdit->setPlainText(t.left(kNotesLimit));
            // setPlainText puts the cursor at the start of the text; moving it to the end lets
            // typing go on where the cut was made.
            notesEdit->moveCursor(QTextCursor::End);
        }
    });
    form->addRow(QStringLiteral("Доп. информация"), notesEdit);

    // Not placed in the form, because the user does not choose the account here. It feeds values,
    // the residents offered in fillIssuedTo and the filters of the docked lists.
    accountKey = forms::makeKeyEdit(page, QStringLiteral("SPRAVKI_NOMLS_ID"));
    return page;
}

// Offers two ways of counting people: a number with a kind, or residents listed one by one. The
// radio buttons share a parent, so Qt keeps them exclusive. The residents list is not created
// here; dockResidents puts it into residentsPanel when it is needed.
QWidget *CertificateEditor::buildPeoplePage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Настройка перерасчета по людям"), page);
    group->setObjectName(QStringLiteral("GroupBoxPeople"));
    auto *g = new QGridLayout(group);
    byCountRadio = new QRadioButton(
        QStringLiteral("Выполнить перерасчет исходя из количества людей для перерасчета и типа перерасчета по всем людям"),
        group);
    byCountRadio->setObjectName(QStringLiteral("SPRAVKI_LUDIPERTIP_NOGILEC"));
    byListedRadio = new QRadioButton(QStringLiteral("Выполнить перерасчет по выбранным жильцам из лицевого счета"), group);
    byListedRadio->setObjectName(QStringLiteral("SPRAVKI_LUDIPERTIP_GILEC"));
    g->addWidget(byCountRadio, 0, 0, 1, 2);
    g->addWidget(byListedRadio, 1, 0, 1, 2);
    // The pair is a stored key and a shown name. They are set together in setValues and
    // choosePeopleKind, and only the key goes back into values.
    const forms::LookupPair kind =
        forms::makeLookupPair(group, QStringLiteral("SPRAVKI_LUDIPERTIP_ID"), QStringLiteral("LUDIPERTIP_NAME"));
    peopleKindKey = kind.key;
    peopleKindName = kind.name;
    g->addWidget(new QLabel(QStringLiteral("Тип перерасчета"), group), 2, 0);
    g->addWidget(peopleKindName, 2, 1);
    peopleCount = new IntegerEdit(group);
    peopleCount->setObjectName(QStringLiteral("SPRAVKI_LUDIKOL"));
    peopleCount->setRange(0, 1000);
    peopleCount->setCaption(QStringLiteral("Кол-во людей для перерасчета"));
    peopleCount->setMaximumWidth(100);
    g->addWidget(new QLabel(QStringLiteral("Кол-во людей для перерасчета"), group), 3, 0);
    g->addWidget(peopleCount, 3, 1, Qt::AlignLeft);
    g->addWidget(redLabel(peopleKindLegend().join(QLatin1Char('\n')), group), 4, 0, 1, 2);
    g->setColumnStretch(1, 1);
    v->addWidget(group);
    residentsPanel = panel("Panel_SPRAVKI_GILEC");
    residentsPanel->setMinimumHeight(220);
    v->addWidget(residentsPanel, 1);

    connect(peopleKindName, &LookupEdit::buttonClicked, this, [this] { choosePeopleKind(); });
    // valueChanged comes for typed and for loaded values alike, so peopleCountChanged must tell
    // them apart by m_filling.
    connect(peopleCount, &NumberEdit::valueChanged, this, [this] { peopleCountChanged(peopleCount->value()); });
    // The count serves the count-and-kind way only; a count already typed
    // stays while the residents' way is chosen.
    auto follow = [this] { peopleCount->setEnabled(!byListedRadio->isChecked()); };
    // toggled is also sent when setValues ticks a button, so the count field is enabled or
    // disabled correctly after loading as well as after a click.
    connect(byCountRadio, &QRadioButton::toggled, this, follow);
    connect(byListedRadio, &QRadioButton::toggled, this, follow);
    // Only a user's click gets here. The residents list is hidden and not given up: it stays in
    // m_docked, and dockResidents shows it again with fresh keys.
    connect(byCountRadio, &QRadioButton::clicked, this, [this] {
        markChanges();
        if (byCountRadio->isChecked())
            if (QWidget *l = dockedList(QString::fromLatin1(kResidentsList)))
                l->hide();
    });
    connect(byListedRadio, &QRadioButton::clicked, this, [this] {
        markChanges();
        if (byListedRadio->isChecked())
            dockResidents();
        else if (QWidget *l = dockedList(QString::fromLatin1(kResidentsList)))
            l->hide();
    });
    return page;
}

// Makes one row of controls for each entry of characteristics() and keeps them in
// m_characteristics under the stem. values, setValues and chooseCharacteristic find them there, so
// a new entry needs no further code here as long as its form is one of the three cases.
QWidget *CertificateEditor::buildCharacteristicsPage()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    auto *left = new QGridLayout;
    auto *right = new QGridLayout;
    columns->addLayout(left, 3);
    columns->addSpacing(16);
    columns->addLayout(right, 2);
    for (const Characteristic &c : characteristics()) {
        CharacteristicControls ctl;
        ctl.check = new QCheckBox(c.label, page);
        ctl.check->setObjectName(QStringLiteral("Check_SPRAVKI_") + c.stem);
        // The form decides the widget class behind ctl.value. values and setValues cast it back by
        // the same form without a check, so the three switches have to change together.
        switch (c.form) {
        case CharacteristicForm::Count: {
            auto *s = new IntegerEdit(page);
            s->setObjectName(c.valueColumn());
            s->setRange(0, kCountMaximum);
            s->setCaption(c.label);
            s->setMaximumWidth(100);
            ctl.value = s;
            break;
        }
        case CharacteristicForm::Reference: {
            // Only the key is stored; the name is shown from the book.
            ctl.key = forms::makeKeyEdit(page, c.valueColumn());
            auto *name = new LookupEdit(page);
            name->setObjectName(c.nameField());
            // The handler needs its own copy of the stem, since it runs long after this loop has
            // ended.
            const QString stem = c.stem;
            connect(name, &LookupEdit::buttonClicked, this, [this, stem] { chooseCharacteristic(stem); });
            ctl.value = name;
            break;
        }
        case CharacteristicForm::YesNo: {
            auto *box = new QComboBox(page);
            box->setObjectName(c.valueColumn());
            box->addItems({QStringLiteral("нет"), QStringLiteral("да")});
            connect(box, &QComboBox::activated, this, [this] { markChanges(); });
            ctl.value = box;
            break;
        }
        }
        // A new check box starts unticked and sends no toggled signal for that, so the matching
        // disabled state is set by hand.
        ctl.value->setEnabled(false);
        QWidget *value = ctl.value;
        // Ticked, the value is used and may be changed; unticked it keeps
        // what it holds and is still written.
        connect(ctl.check, &QCheckBox::toggled, value, [value](bool on) { value->setEnabled(on); });
        connect(ctl.check, &QCheckBox::clicked, this, [this] { markChanges(); });
        // Yes/no entries go to the right column and the others to the left. tabRow counts rows
        // within one column, so the same number may occur once on each side.
        QGridLayout *grid = c.form == CharacteristicForm::YesNo ? right : left;
        grid->addWidget(ctl.check, c.tabRow, 0);
        grid->addWidget(ctl.value, c.tabRow, 1);
        m_characteristics.insert(c.stem, ctl);
    }
    left->setColumnStretch(1, 1);
    right->setColumnStretch(1, 1);
    // The stretch goes to the row after the last used one. It takes up the spare height and keeps
    // the controls together at the top.
    left->setRowStretch(left->rowCount(), 1);
    right->setRowStretch(right->rowCount(), 1);
    return page;
}

// value() returns a default entry for an unknown stem and does not add one to the map; the two
// accessors below work the same way.
QCheckBox *CertificateEditor::characteristicCheck(const QString &stem) const
{
    return m_characteristics.value(stem).check;
}

QWidget *CertificateEditor::characteristicValue(const QString &stem) const
{
    return m_characteristics.value(stem).value;
}

QSpinBox *CertificateEditor::characteristicKey(const QString &stem) const
{
    return m_characteristics.value(stem).key;
}

int CertificateEditor::certificateKey() const
{
    return keyEdit->value();
}

// Gives the number on the screen, which may differ from the stored SPRAVKI_LUDIKOL until the
// certificate is saved.
int CertificateEditor::typedPeopleCount() const
{
    return peopleCount->value();
}

int CertificateEditor::peopleKind() const
{
    return peopleKindKey->value();
}

QString CertificateEditor::peopleKindText() const
{
    return peopleKindName->text();
}

// The counterpart of setValues. SPRAVKI_NPP is left out on purpose of the map's use: writeRow
// passes the key separately, and there it decides between a new row and an existing one.
CertificateValues CertificateEditor::values() const
{
    CertificateValues v;
    v[QStringLiteral("SPRAVKI_NOMLS_ID")] = accountKey->value();
    v[QStringLiteral("SPRAVKI_SPRAVKA")] = notesEdit->toPlainText();
    // A blank date is no date.
    v[QStringLiteral("SPRAVKI_DATBEG")] = fb::Value(startDate->date());
    v[QStringLiteral("SPRAVKI_DATEND")] = fb::Value(endDate->date());
    v[QStringLiteral("SPRAVKI_DATREG")] = fb::Value(registrationDate->date());
    // The key is kept as the text of the chosen item. "57" is written as 57; with nothing chosen
    // the text is empty and 0 is written, which chooseIssuedTo reads back as no choice.
    const QString issuedTo = issuedToKeys->currentText().trimmed();
    v[QStringLiteral("SPRAVKI_GILECKOMU_ID")] = issuedTo.isEmpty() ? 0 : issuedTo.toInt();
    v[QStringLiteral("SPRAVKI_LUDIPERTIP_ID")] = peopleKindKey->value();
    // The index itself is stored: 0 for "нет", 1 for "да", and -1 when nothing is chosen.
    // Reordering the items would change the meaning of the rows already stored.
    v[QStringLiteral("SPRAVKI_GOST")] = guestBox->currentIndex();
    v[QStringLiteral("SPRAVKI_LUDIKOL")] = peopleCount->value();
    v[QStringLiteral("SPRAVKI_TYPE")] = kindBox->currentIndex();
    v[QStringLiteral("SPRAVKI_GILEC")] = byResidents->isChecked() ? 1 : 0;
    v[QStringLiteral("SPRAVKI_USLUG")] = byServices->isChecked() ? 1 : 0;
    v[QStringLiteral("SPRAVKI_LGOT")] = byBenefits->isChecked() ? 1 : 0;
    v[QStringLiteral("SPRAVKI_LSHAR")] = byCharacteristics->isChecked() ? 1 : 0;
    for (const Characteristic &c : characteristics()) {
        const CharacteristicControls &ctl = m_characteristics[c.stem];
        v[c.checkColumn()] = ctl.check->isChecked() ? 1 : 0;
        switch (c.form) {
        case CharacteristicForm::Count: v[c.valueColumn()] = static_cast<IntegerEdit *>(ctl.value)->value(); break;
        case CharacteristicForm::Reference: v[c.valueColumn()] = ctl.key->value(); break;
        case CharacteristicForm::YesNo: v[c.valueColumn()] = static_cast<QComboBox *>(ctl.value)->currentIndex(); break;
        }
    }
    v[QStringLiteral("SPRAVKI_LUDIPERTIP_NOGILEC")] = byCountRadio->isChecked() ? 1 : 0;
    v[QStringLiteral("SPRAVKI_LUDIPERTIP_GILEC")] = byListedRadio->isChecked() ? 1 : 0;
    return v;
}

// Expects the resident boxes to be filled for the right account already, because the last step
// chooses from them. A column missing from the map gives the default of its field and no error.
void CertificateEditor::setValues(const CertificateValues &v)
{
    m_filling = true;
    // Only a stored 1 ticks the box; null, 0 and other numbers leave it unticked.
    auto flag = [&v](const char *column) { return v.value(QString::fromLatin1(column)).toInt() == 1; };
    auto date = [&v](const char *column) {
        const fb::Value d = v.value(QString::fromLatin1(column));
        return d.isNull() ? QDate() : d.toDate();
    };
    // Keeps a stored number from choosing an item that is not there. With the two items of
    // guestBox, 0 and 1 are chosen, while 2 or null gives -1, an empty box.
    auto index = [](QComboBox *box, const fb::Value &value) {
        const int i = intOf(value, -1);
        box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1);
    };
    keyEdit->setValue(intOf(v.value(QStringLiteral("SPRAVKI_NPP")), 0));
    accountKey->setValue(intOf(v.value(QStringLiteral("SPRAVKI_NOMLS_ID")), -1));
    notesEdit->setPlainText(v.value(QStringLiteral("SPRAVKI_SPRAVKA")).toString());
    startDate->setDate(date("SPRAVKI_DATBEG"));
    endDate->setDate(date("SPRAVKI_DATEND"));
    registrationDate->setDate(date("SPRAVKI_DATREG"));
    index(kindBox, v.value(QStringLiteral("SPRAVKI_TYPE")));
    index(guestBox, v.value(QStringLiteral("SPRAVKI_GOST")));
    byResidents->setChecked(flag("SPRAVKI_GILEC"));
    byBenefits->setChecked(flag("SPRAVKI_LGOT"));
    byCharacteristics->setChecked(flag("SPRAVKI_LSHAR"));
    byServices->setChecked(flag("SPRAVKI_USLUG"));
    byCountRadio->setChecked(flag("SPRAVKI_LUDIPERTIP_NOGILEC"));
    byListedRadio->setChecked(flag("SPRAVKI_LUDIPERTIP_GILEC"));
    peopleKindKey->setValue(intOf(v.value(QStringLiteral("SPRAVKI_LUDIPERTIP_ID")), -1));
    peopleKindName->setText(v.value(QStringLiteral("LUDIPERTIP_NAME")).toString());
    peopleCount->setValue(intOf(v.value(QStringLiteral("SPRAVKI_LUDIKOL")), 0));
    for (const Characteristic &c : characteristics()) {
        const CharacteristicControls &ctl = m_characteristics[c.stem];
        const fb::Value value = v.value(c.valueColumn());
        switch (c.form) {
        case CharacteristicForm::Count: static_cast<IntegerEdit *>(ctl.value)->setValue(intOf(value, 0)); break;
        // The key comes from the certificate's own column and the name from the joined book column
        // of the same row, so no further query is needed for the text.
        case CharacteristicForm::Reference:
            ctl.key->setValue(intOf(value, 0));
            static_cast<LookupEdit *>(ctl.value)->setText(v.value(c.bookNameColumn()).toString());
            break;
        case CharacteristicForm::YesNo: index(static_cast<QComboBox *>(ctl.value), value); break;
        }
        ctl.check->setChecked(v.value(c.checkColumn()).toInt() == 1);
        // setChecked sends toggled only when the tick really changes, so the enabled state is set
        // outright here.
        ctl.value->setEnabled(ctl.check->isChecked());
    }
    // Runs after the other fields but still under m_filling. It may add an item for a resident who
    // is not offered for this account.
    chooseIssuedTo(intOf(v.value(QStringLiteral("SPRAVKI_GILECKOMU_ID")), 0));
    m_filling = false;
}

// Loads the residents of the account into both boxes in the same order, so that one index serves
// for the name and the key. Any earlier choice is lost; a caller that needs one must choose again
// afterwards.
void CertificateEditor::fillIssuedTo()
{
    const Choice c = residentChoice(db(), accountKey->value());
    // While the boxes are being refilled their lengths differ, and the handler that copies the
    // index would set a wrong or missing key. With signals blocked, both indexes have to be
    // cleared by hand below.
    QSignalBlocker b1(issuedToBox), b2(issuedToKeys);
    issuedToBox->clear();
    issuedToKeys->clear();
    issuedToBox->addItems(c.texts);
    for (int key : c.keys)
        issuedToKeys->addItem(QString::number(key));
    issuedToBox->setCurrentIndex(-1);
    issuedToKeys->setCurrentIndex(-1);
}

// Zero or a negative key clears the choice. Otherwise the key is searched as a whole text, so 5
// does not match "57".
void CertificateEditor::chooseIssuedTo(int key)
{
    int i = key > 0 ? issuedToKeys->findText(QString::number(key)) : -1;
    if (key > 0 && i < 0) {
        // Someone no longer among the account's residents keeps his key.
        const QString text = m_row.value(QStringLiteral("GILEC_NPP")).isNull()
                                 ? QString::number(key)
                                 : QStringList{QString::number(key), m_row.value(QStringLiteral("GILEC_NAMEF")).toString(),
                                               m_row.value(QStringLiteral("GILEC_NAMEI")).toString(),
                                               m_row.value(QStringLiteral("GILEC_NAMEO")).toString()}
                                       .join(QLatin1Char(' '));
        // The item is added to both boxes at once, which keeps them equal index for index. If the
        // row has no GILEC_NPP the shown text is the bare number, for example "57".
        issuedToBox->addItem(text);
        issuedToKeys->addItem(QString::number(key));
        i = issuedToKeys->count() - 1;
    }
    issuedToBox->setCurrentIndex(i);
    issuedToKeys->setCurrentIndex(i);
}

// Dropping m_row matters for chooseIssuedTo, which would otherwise take a name from the
// certificate shown before. The account comes from the caller, and the residents are read for it
// at once.
void CertificateEditor::afterClear()
{
    m_row.clear();
    m_keyPreview = true;
    accountKey->setValue(AccountId);
    fillIssuedTo();
}

// An empty result means the row is gone. After the message m_row stays empty, and showRow then
// leaves the fields as they are.
void CertificateEditor::loadRow()
{
    m_row = readCertificate(db(), EditNpp);
    if (m_row.isEmpty())
        msg::warning(QStringLiteral("Эта запись удалена другим пользователем."));
}

void CertificateEditor::showRow()
{
    if (m_row.isEmpty())
        return;
    // The list that opened the window names the account; the row agrees.
    if (intOf(m_row.value(QStringLiteral("SPRAVKI_NOMLS_ID")), -1) != accountKey->value()) {
        // The account is corrected before setValues, since fillIssuedTo empties the boxes and
        // would wipe out a choice made earlier.
        accountKey->setValue(intOf(m_row.value(QStringLiteral("SPRAVKI_NOMLS_ID")), -1));
        fillIssuedTo();
    }
    setValues(m_row);
    // A copy is a new certificate: until it is written it has no key, so
    // nothing done before its save reaches the source's rows.
    if (!EditMode)
        keyEdit->setValue(0);
}

// The base class goes first, as it prepares the window for the record being opened.
void CertificateEditor::showEvent(QShowEvent *e)
{
    EditDialogBase::showEvent(e);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Going on would reset choices the user has already made.
    if (e->spontaneous())
        return;
    if (EditNpp == -1) {
        // A new certificate's starting choices come after the snapshot, as
        // the family does for defaults: the first key marks the window.
        m_filling = true;
        guestBox->setCurrentIndex(0);
        kindBox->setCurrentIndex(0);
        byCountRadio->setChecked(true);
        m_filling = false;
    }
}

// Runs its checks from the general to the particular, and the first failure ends them. A true
// result says only that the date texts are readable; the order of the dates and their presence are
// tested in calculateCommand.
bool CertificateEditor::saveAllowed()
{
    if (ArchiveRefusesChange())
        return false;
    // A text that is no date never silently becomes the last good one.
    for (BlankDateEdit *d : {startDate, endDate, registrationDate}) {
        if (!forms::checkDateText(d->maskText(), fieldrules::labelOf(d))) {
            // The date fields stand on the first tab, so it is brought forward before the focus is
            // set; otherwise the user would not see which field is meant.
            pages->setCurrentIndex(MainPage);
            d->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

// Writes the controls as a new row or over the one named by keyEdit. When the write is refused the
// user is told why, refuseWrite is called and the key on the screen stays as it was.
void CertificateEditor::writeRow(bool insert)
{
    if (!insert) {
        // An SQL update that matches no row is no error, so a certificate deleted meanwhile would
        // seem to be saved. Counting the row first turns that into a message.
        fb::Query q(&db());
        q.setSql(QStringLiteral("select count(*) from T_SPRAVKI where SPRAVKI_NPP = ?"));
        q.setParam(0, keyEdit->value());
        q.open();
        const bool gone = q.field(0).toInt() == 0;
        // The answer is already in gone, so the transaction ends here and is not held open while
        // the message waits for the user.
        q.transaction()->commit();
        if (gone) {
            msg::warning(QStringLiteral("Эта запись удалена другим пользователем. Изменения не записаны."));
            refuseWrite();
            return;
        }
    }
    int key = -1;
    try {
        // The key -1 stands for a new row. Only HoldRefused is handled here; any other exception
        // goes on to the caller.
        key = writeCertificate(db(), values(), insert ? -1 : keyEdit->value());
    } catch (const usage::HoldRefused &e) {
        // A book row the certificate names was deleted by another user.
        msg::warning(e.message());
        refuseWrite();
        return;
    }
    // From here on a new certificate has its key, and the lists docked later and the calculation
    // work with it.
    keyEdit->setValue(key);
    // The certificates list stands on the saved certificate.
    if (windows::isRegistered(QString::fromLatin1(kCertificateList)))
        if (auto *list = qobject_cast<refbooks::BookList *>(windows::instance(QString::fromLatin1(kCertificateList)));
            list && list->isVisible())
            list->reopenOn(key);
}

// Reached from the button and from F12, both in eventFilter and in keyPressEvent.
void CertificateEditor::okCommand()
{
    // In an archive database the window closes unsaved after telling why.
    if (ArchiveRefusesChange()) {
        // Has to be set before close(), so that closing does not ask about changes that cannot be
        // saved here.
        CloseWithoutAsking = true;
        close();
        return;
    }
    ok();
}

// Removes what was calculated for the certificate, not the certificate itself. The checks go from
// cheap to final: a written key, the archive rule, then the user's consent.
void CertificateEditor::deleteRecalculationCommand()
{
    const int key = certificateKey();
    if (key < 1) {
        msg::warning(QStringLiteral("Справка не записана. Удаление перерасчета по справке невозможно!"));
        return;
    }
    if (ArchiveRefusesChange())
        return;
    if (!msg::askYesNo(QStringLiteral("Удалить перерасчет по справке?")))
        return;
    AppContext &a = app();
    try {
        deleteRecalculation(a.IBDatabase1, a.IBDatabaseNach,
                            {a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName}, key, accountKey->value());
    } catch (const billing::RecalcLockBusy &busy) {
        // Another holder has the recalculation lock. The user is told so, and the method leaves
        // before the rows are refreshed or success is reported.
        billing::tellRefusal(busy, this);
        return;
    }
    showRecalculationRows();
    msg::warning(QStringLiteral("Перерасчет по справке удален успешно!"));
}

// Refreshes only when one of the two result tabs is in front. The others need nothing, because
// pageShown docks the list anew whenever its tab is opened.
void CertificateEditor::showRecalculationRows()
{
    const int page = pages->currentIndex();
    if (isVisible() && (page == ChargeRowsPage || page == BenefitRowsPage))
        pageShown(page); // docked anew: filters filled again, rows read again
}

// Saves, reads the certificate back, checks it, writes the month plan and opens the recalculation
// window over the editor. It returns false when any step before the plan refuses. True means the
// plan was written, even if the window could not be had.
bool CertificateEditor::calculateCommand()
{
    // The plan is made from the certificate as stored: it is saved first.
    const bool saved = save();
    if (ArchiveRefusesChange())
        return false;
    const int key = certificateKey();
    if (!saved || key < 1)
        return false;
    // Reading the row again makes the checks and the plan work on what is really stored, not on
    // what the controls show.
    const CertificateValues stored = readCertificate(db(), key);
    if (stored.isEmpty())
        return false;
    // Shows the reason and returns false, so that each check below can return its result directly.
    auto refuse = [](const QString &text) {
        msg::show(QStringLiteral("Орвета:Кверант"), text, msg::Icon::Information);
        return false;
    };
    // People are counted either by a number or by listed residents.
    if (listedResidents(db(), key) > 0 && intOf(stored.value(QStringLiteral("SPRAVKI_LUDIKOL")), 0) != 0)
        return refuse(residentsWithCountRefusal());
    const fb::Value begin = stored.value(QStringLiteral("SPRAVKI_DATBEG"));
    const fb::Value end = stored.value(QStringLiteral("SPRAVKI_DATEND"));
    // Tested before the comparison, as a missing date could not be compared sensibly.
    if (begin.isNull() || end.isNull())
        return refuse(missingDatesRefusal());
    // Equal dates pass: a period from 5 March to 5 March is one day and may be calculated.
    if (end.toDate() < begin.toDate())
        return refuse(endBeforeStartRefusal());

    // The current period is read from the database here and not taken from the application
    // context, as deleteRecalculationCommand does. monthArchiveExists is passed as a function for
    // the planner to ask.
    const QList<PlanMonth> months =
        CertificateMonthPlan(begin.toDate(), end.toDate(), storedCurrentPeriod(db()), monthArchiveExists);
    PlanOwner owner;
    owner.certificate = key;
    // The stored account goes first; the one in the window serves only when the stored value gives
    // no number.
    owner.account = intOf(stored.value(QStringLiteral("SPRAVKI_NOMLS_ID")), accountKey->value());
    owner.guest = intOf(stored.value(QStringLiteral("SPRAVKI_GOST")), 0);
    writePlan(db(), owner, months, app().DbFolder + QLatin1Char('/'), BeforePlanInsert);

    if (auto *w = windows::instanceAs<RecalculationWindow>(QString::fromLatin1(kRecalculationWindow)))
        w->showPlan(key, owner.account, this);
    return true;
}

void CertificateEditor::updateReportButton()
{
    reportButton->setEnabled(windows::isRegistered(QString::fromLatin1(kReportKind)));
}

// The report gets its arguments through the application context, so all three fields are set
// before the window is opened. A later report overwrites them.
void CertificateEditor::printCommand()
{
    if (!windows::isRegistered(QString::fromLatin1(kReportKind)))
        return;
    // The print shows what is stored: the window is not saved first.
    AppContext &a = app();
    a.ReportKind = QString::fromLatin1(kReportKind);
    a.CertificateId = certificateKey();
    a.ReportFileName = QString::fromLatin1(kReportTemplate);
    windows::open(QString::fromLatin1(kReportKind));
}

// Leaving the lookup without a choice keeps the old key and name. Setting them by code sends no
// change mark, so it is made explicitly at the end.
void CertificateEditor::choosePeopleKind()
{
    const auto c = lookup::choose(QStringLiteral("A_S_LUDIPERTIP"), peopleKindKey->value());
    if (!c)
        return;
    peopleKindKey->setValue(c->npp);
    peopleKindName->setText(c->name);
    markChanges();
}

void CertificateEditor::chooseCharacteristic(const QString &stem)
{
    const Characteristic *c = characteristic(stem);
    const CharacteristicControls ctl = m_characteristics.value(stem);
    // Covers an unknown stem as well as the count and yes/no entries, which have no key to choose.
    if (!c || !ctl.key)
        return;
    const auto chosen = lookup::choose(c->lookupWindow(), ctl.key->value());
    if (!chosen)
        return;
    ctl.key->setValue(chosen->npp);
    static_cast<LookupEdit *>(ctl.value)->setText(chosen->name);
    markChanges();
}

// Guards the rule that a number and listed residents exclude each other. If residents are listed
// and the user types 3, a message follows and the count goes back to 0. A certificate without a
// key has no residents to look for, so the query is left out. calculateCommand tests the same rule
// again on the stored row.
void CertificateEditor::peopleCountChanged(int value)
{
    if (m_filling)
        return;
    markChanges();
    // A certificate counts people either by a number or by listed residents.
    if (value > 0 && certificateKey() > 0 && listedResidents(db(), certificateKey()) > 0) {
        msg::warning(countWithResidentsRefusal());
        // Setting the value sends valueChanged and calls this method again; the flag makes that
        // inner call return at once.
        m_filling = true;
        peopleCount->setValue(0);
        m_filling = false;
    }
}

// m_docked remembers lists even after they are deleted or moved to another window. The pointer
// test sorts out the first and the ancestor test the second, so the result is a list that is
// really inside this window, or null.
QWidget *CertificateEditor::dockedList(const QString &name) const
{
    for (const QPointer<QWidget> &p : m_docked)
        if (p && p->objectName() == name && isAncestorOf(p))
            return p;
    return nullptr;
}

// Puts a registered list into a tab and filters it by the certificate and the account. The order
// counts: keys and select texts are set before the list is docked, so that it reads its rows with
// them. It returns false, with nothing changed, when the list is not registered or cannot be had.
bool CertificateEditor::dock(QWidget *host, const QString &name, const QStringList &sql)
{
    if (!windows::isRegistered(name))
        return false;
    QWidget *list = windows::instance(name);
    if (!list)
        return false;
    const int account = accountKey->value();
    const int certificate = certificateKey();
    // The keys go into the list's hidden key edits, named after its columns.
    for (QSpinBox *s : list->findChildren<QSpinBox *>()) {
        // The ending alone decides: NACHFULLPER_NOMLS_ID would get the account and
        // NACHFULLPER_SPRAVKI_ID the certificate. Other spin boxes keep their values.
        const QString n = s->objectName();
        if (n.endsWith(QLatin1String("_NOMLS_ID")))
            s->setValue(account);
        else if (n.endsWith(QLatin1String("_SPRAVKI_ID")))
            s->setValue(certificate);
        else if (n.endsWith(QLatin1String("_STAVKIPER_ID")))
            s->setValue(-1);
    }
    // The select through its joins; the list adds the condition on the keys
    // it binds. Texts another host gave earlier must not linger.
    list->setProperty("BaseSql", sql);
    // Residents, benefits and services pass an empty select, so for them BaseSql is cleared along
    // with these three. Only the two recalculation lists bring a select of their own.
    list->setProperty("DockedSql", QStringList());
    list->setProperty("ListSqlBase", QString());
    list->setProperty("ListSqlOrder", QString());
    auto *book = qobject_cast<refbooks::BookList *>(list);
    if (book && book->isDocked() && list->parentWidget() != host) {
        // Docked by another window before: it moves here.
        list->setParent(host, Qt::Widget);
        // A new parent alone does not place the widget; it must also enter the layout to fill the
        // host.
        host->layout()->addWidget(list);
    }
    // Asked first because this kind of list takes both keys, whereas a plain BookList takes a
    // single parent key.
    if (auto *rows = qobject_cast<CertificateRowsList *>(list)) {
        rows->dockCertificate(host, certificate, account);
    } else if (book) {
        // The list's own description tells which key it hangs on: a parent column ending in
        // _SPRAVKI_ID gets the certificate, any other the account.
        const bool byCertificate = book->description().parentKeyColumn.endsWith(QLatin1String("_SPRAVKI_ID"));
        book->dock(host, byCertificate ? certificate : account);
    } else {
        if (list->parentWidget() != host) {
            list->setParent(host, Qt::Widget);
            host->layout()->addWidget(list);
        }
        // A widget that is already visible gets no show event from show(). Hiding it first makes
        // sure one comes, also when the same list is docked again.
        list->hide();
        list->show();
    }
    // What a docked list holds is no value of the certificate.
    for (QWidget *w : list->findChildren<QWidget *>())
        w->setProperty("noSnapshot", true);
    list->setProperty("noSnapshot", true);
    // The same list is docked again on every visit to its tab; the test keeps it in m_docked once.
    if (!m_docked.contains(list))
        m_docked.append(list);
    return true;
}

// From here on keys belong to the list, so F12 and Esc no longer act on the window until the first
// tab is shown or the window has been closed and reset.
void CertificateEditor::dockResidents()
{
    m_keyPreview = false;
    dock(residentsPanel, QString::fromLatin1(kResidentsList), {});
}

// Docks the list of the tab on each visit and not just the first, so a key given by a save or a
// changed account reaches the list's filters.
void CertificateEditor::pageShown(int index)
{
    // The guard of an unsaved certificate may have sent the window back.
    if (pages->currentIndex() != index)
        return;
    switch (index) {
    case MainPage:
        m_keyPreview = true;
        break;
    case PeoplePage:
        // With the count way chosen no residents list is needed, and the tab shows only the
        // settings.
        if (byListedRadio->isChecked())
            dockResidents();
        break;
    case BenefitsPage:
        m_keyPreview = false;
        dock(benefitsPanel, QString::fromLatin1(kBenefitsList), {});
        break;
    case CharacteristicsPage:
        break;
    case ServicesPage:
        m_keyPreview = false;
        dock(servicesPanel, QString::fromLatin1(kServicesList), {});
        break;
    case ChargeRowsPage:
        m_keyPreview = false;
        dock(chargeRowsPanel, QString::fromLatin1(kChargeRowsList), recalculationRowsSelect(QStringLiteral("NACHFULLPER"), false));
        break;
    case BenefitRowsPage:
        m_keyPreview = false;
        dock(benefitRowsPanel, QString::fromLatin1(kBenefitRowsList),
             recalculationRowsSelect(QStringLiteral("LGPOTERIFULLPER"), true));
        break;
    default: break;
    }
}

// A list that another window has taken over meanwhile is left alone, since hiding it would empty
// that window.
void CertificateEditor::hideDockedLists()
{
    for (const QPointer<QWidget> &p : m_docked)
        if (p && isAncestorOf(p))
            p->hide();
}

void CertificateEditor::closeEvent(QCloseEvent *e)
{
    // The base class may turn the closing down, for instance when the user wants to keep editing.
    // The clean-up therefore waits for its answer in the event.
    EditDialogBase::closeEvent(e);
    if (e->isAccepted()) {
        // The recalculation window shown over the editor belongs to the
        // certificate shown here: it goes with it.
        if (windows::isRegistered(QString::fromLatin1(kRecalculationWindow)))
            if (QWidget *w = windows::instance(QString::fromLatin1(kRecalculationWindow));
                w && w->isVisible() && w->parentWidget() == this)
                w->close();
        hideDockedLists();
        // The window may be opened again later, and then it starts on keys of its own.
        m_keyPreview = true;
    }
}

// Returning false for a docked list's keys lets the event go on to the widget it was meant for,
// past the base class's handling of keys.
bool CertificateEditor::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        // Keys typed in a docked list are the list's.
        if (!m_keyPreview)
            return false;
        // An unhandled key travels from the focused widget up to its parents, and the filter could
        // meet it several times. Taking it only at the focused widget, and stopping it there, runs
        // the command once.
        if (e->type() == QEvent::KeyPress && o == focusWidget() && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F12) {
            okCommand();
            return true;
        }
    }
    return EditDialogBase::eventFilter(o, e);
}

// Catches keys that reach the dialog itself. With the preview off F12 goes to the base class,
// while Esc is swallowed, so that it cannot close the editor from within a docked list.
void CertificateEditor::keyPressEvent(QKeyEvent *e)
{
    if (m_keyPreview && e->key() == Qt::Key_F12) {
        okCommand();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Esc closes through the close question, never around it.
        if (m_keyPreview)
            close();
        // Accepted in both cases, so the key goes no further and the dialog's own Esc handling
        // never sees it.
        e->accept();
        return;
    }
    EditDialogBase::keyPressEvent(e);
}

// The fields are set before showModal, because afterClear and loadRow read them while the window
// opens. An npp of -1 asks for a new certificate. An npp of 812 with editMode false makes a copy:
// the values of 812 are shown, but the key is 0 until it is saved. Without editMode the editor
// keeps the mode it has.
void openCertificateEditor(int npp, std::optional<bool> editMode, int account, const QString &callerCaption)
{
    auto *ed = windows::instanceAs<CertificateEditor>(QString::fromLatin1(kEditorName));
    if (!ed)
        return;
    ed->EditNpp = npp;
    if (editMode)
        ed->EditMode = *editMode;
    ed->AccountId = account;
    ed->CallerCaption = callerCaption;
    windows::showModal(ed);
}

} // namespace certificates

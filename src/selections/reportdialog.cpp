/*
 * Builds the shared frame of the report dialogs, fills it on show and turns OK into results the
 * opener can read. A subclass's constructor adds the rows; showEvent then fills the period combos,
 * and the same index into `periods` and a combo gives the month, year and caption of one period.
 * OK checks the input, stores the results, runs the opener's hook and then the selection step, so
 * each stage can rely on the one before. The outcome travels in `Accepted`, not in the dialog's
 * result code, since OK also closes with accept() when it ends as cancelled.
 */
#include "selections/reportdialog.h"

#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "selections/reportaccounts.h"
#include "shell/application.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace selections {

const QString ReportDialog::kCrossSelectionName = QStringLiteral("Перекрестная выборка");

QPushButton *dialogButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

ReportDialog::ReportDialog(const QString &instanceName, const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(instanceName);
    setWindowTitle(caption);
    setModal(true);
    body = new QVBoxLayout(this);
    form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    body->addLayout(form);
}

// Only creates the combos, empty; showEvent fills them. toCombo stays null unless the kind is
// Range, and showEvent tests for that.
void ReportDialog::addPeriods(Periods kind, PeriodPreselect preselect, const QString &label1, const QString &label2)
{
    m_periods = kind;
    m_preselect = preselect;
    fromCombo = new QComboBox(this);
    fromCombo->setObjectName(QStringLiteral("sComboBox1"));
    fromCombo->setEditable(false);
    fromCombo->setMinimumWidth(180);
    form->addRow(label1, fromCombo);
    if (kind == Periods::Range) {
        toCombo = new QComboBox(this);
        toCombo->setObjectName(QStringLiteral("sComboBox2"));
        toCombo->setEditable(false);
        toCombo->setMinimumWidth(180);
        form->addRow(label2, toCombo);
    }
}

// The key lives in a hidden spin box beside the visible name, so whatever changes one must set the
// other too.
void ReportDialog::addSelection(const char *crossButtonName)
{
    otborKey = new QSpinBox(this);
    otborKey->setObjectName(QStringLiteral("OTBOR_ID"));
    // Must come before negative keys are set: a spin box clamps to its range, by default 0 to 99,
    // and -1000 would turn into 0.
    otborKey->setRange(kCrossSelection, INT_MAX);
    otborKey->setValue(0);
    otborKey->hide();
    otborNameEdit = new LookupEdit(this);
    otborNameEdit->setObjectName(QStringLiteral("OTBOR_NAME"));
    otborNameEdit->setMinimumWidth(260);
    otborNameEdit->installEventFilter(this);
    connect(otborNameEdit, &LookupEdit::buttonClicked, this, &ReportDialog::chooseSelection);
    crossButton = dialogButton(this, crossButtonName, kCrossSelectionName);
    // Otherwise the button would become the default one while it has the focus, and Enter would
    // press it instead of OK.
    crossButton->setAutoDefault(false);
    connect(crossButton, &QPushButton::clicked, this, &ReportDialog::chooseCrossSelection);
    auto *row = new QHBoxLayout;
    row->addWidget(otborNameEdit, 1);
    row->addWidget(crossButton);
    form->addRow(QStringLiteral("Выборка"), row);
}

void ReportDialog::addButtons(const char *okName, const char *cancelName)
{
    auto *buttons = new QHBoxLayout;
    okButton = dialogButton(this, okName, QStringLiteral("Ок"));
    cancelButton = dialogButton(this, cancelName, QStringLiteral("Отмена"));
    okButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    body->addStretch();
    body->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &ReportDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &ReportDialog::cancel);
}

int ReportDialog::otborId() const { return otborKey ? otborKey->value() : 0; }

QString ReportDialog::otborName() const { return otborNameEdit ? otborNameEdit->text() : QString(); }

QString ReportDialog::selectionCaption() const
{
    return QStringLiteral("Наименование выборки: ") + otborName();
}

void ReportDialog::chooseSelection()
{
    // Only a saved selection is passed as the current row; 0, -1 and -1000 all go in as -1. A
    // cancelled choice leaves key and name as they were.
    const auto c = lookup::choose(QStringLiteral("A_T_OTBOR"), otborId() > 0 ? otborId() : -1);
    if (!c)
        return;
    otborKey->setValue(c->npp);
    otborNameEdit->setText(c->name);
}

// Only marks the field; which selections to combine is asked later, in the selection step of OK.
void ReportDialog::chooseCrossSelection()
{
    if (!otborKey)
        return;
    otborKey->setValue(kCrossSelection);
    otborNameEdit->setText(kCrossSelectionName);
}

void ReportDialog::clearSelection()
{
    if (!otborKey)
        return;
    otborKey->setValue(0);
    otborNameEdit->clear();
}

bool ReportDialog::inputRefused()
{
    if (m_periods != Periods::Range)
        return false;
    const int k1 = fromCombo->currentIndex(), k2 = toCombo->currentIndex();
    if (!periods.valid(k1) || !periods.valid(k2))
        return false;
    // Months count from 0, so year * 12 + month grows by one per month: December 2023 is 2023 * 12
    // + 11 = 24287, January 2024 is 24288. Equal ends pass, giving a range of one month.
    if (periods.years.at(k1) * 12 + periods.months.at(k1) > periods.years.at(k2) * 12 + periods.months.at(k2)) {
        msg::warning(QStringLiteral("Начальный период не может быть позже конечного."));
        fromCombo->setFocus();
        return true;
    }
    return false;
}

// Copies the choice out of the combos, so the results do not depend on lists that the next show
// rebuilds.
void ReportDialog::storePeriods()
{
    if (m_periods == Periods::None)
        return;
    const int k1 = fromCombo->currentIndex();
    if (periods.valid(k1)) {
        if (m_periods == Periods::Single) {
            PeriodMonth = periods.months.at(k1);
            PeriodYear = periods.years.at(k1);
            PeriodName = fromCombo->currentText();
        } else {
            MonthFrom = periods.months.at(k1);
            YearFrom = periods.years.at(k1);
            PeriodNameFrom = fromCombo->currentText();
        }
    }
    if (m_periods == Periods::Range) {
        const int k2 = toCombo->currentIndex();
        if (periods.valid(k2)) {
            MonthTo = periods.months.at(k2);
            YearTo = periods.years.at(k2);
            PeriodNameTo = toCombo->currentText();
        }
    }
}

// With a listWriter, true can mean that the write has merely started: its later failures come out
// of the writer's accounts() or finish(), not from here.
bool ReportDialog::selectionStep()
{
    if (listWriter)
        return listWriter->start(otborId());
    return runSelectionStep(otborId());
}

void ReportDialog::ok()
{
    if (m_periods != Periods::None && !periods.valid(fromCombo->currentIndex()))
        return; // nothing to choose from: the show already said so
    if (inputRefused())
        return;
    // Stored before the hook, which may already read the periods and the dialog's own results.
    storePeriods();
    storeResults();
    if (beforeSelectionStep && !beforeSelectionStep()) {
        Accepted = 0;
        accept();
        return;
    }
    bool chosen = true;
    if (otborKey) {
        // The dialog stays open after a failure, so another OK stores the results and calls
        // beforeSelectionStep again; the hook has to bear being called more than once.
        try {
            chosen = selectionStep();
        } catch (const std::exception &e) {
            // The lists stay as they were; the user may try again or cancel.
            errorhandler::report(e);
            return;
        }
    }
    Accepted = chosen ? 1 : 0;
    accept();
}

void ReportDialog::cancel()
{
    Accepted = 0;
    reject();
}

void ReportDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as restoring a minimized window; going
    // on would wipe the user's selection and refill the combos.
    if (e->spontaneous())
        return;
    if (!m_selectionKept)
        clearSelection();
    bool ready = true;
    try {
        if (m_periods != Periods::None) {
            QList<QComboBox *> combos{fromCombo};
            if (toCombo)
                combos << toCombo;
            ready = fillPeriodCombos(combos, periods, m_preselect);
        }
        // Skipped when the periods could not be filled, so prepareShow can count on them.
        if (ready)
            ready = prepareShow();
    } catch (const std::exception &ex) {
        errorhandler::report(ex);
        ready = false;
    }
    if (!ready) {
        // Closed once the modal loop runs, so that the opener gets no result.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    // The period combo, where there is one, takes the focus over from the first edit.
    forms::focusFirstEdit(this);
    if (QWidget *first = fromCombo ? static_cast<QWidget *>(fromCombo) : nullptr)
        first->setFocus();
}

void ReportDialog::keyPressEvent(QKeyEvent *e)
{
    if (m_fieldKeys) {
        if (e->key() == Qt::Key_F12 && e->modifiers() == Qt::NoModifier) {
            ok();
            return;
        }
        // Tried before QDialog, which would answer Enter by pressing the default button.
        if (forms::handleEnterKey(this, e))
            return;
    }
    QDialog::keyPressEvent(e);
}

bool ReportDialog::eventFilter(QObject *o, QEvent *e)
{
    if (o == otborNameEdit && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_F4) {
            forms::lookupComboKeyDown(this, otborNameEdit, key);
            // Swallowed here, so the edit itself never handles Delete or F4.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// accept() and reject() both end here, so OK, Cancel, Esc and the close box all reach afterClose,
// which runs while the dialog is not yet hidden.
void ReportDialog::done(int r)
{
    afterClose();
    QDialog::done(r);
}

bool showAndAccept(ReportDialog *d)
{
    // Esc does not touch `Accepted`, so without this reset a 1 left by an earlier OK would count
    // as acceptance.
    d->Accepted = 0;
    windows::showModal(d);
    return d->Accepted == 1;
}

} // namespace selections

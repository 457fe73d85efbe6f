/*
 * Runs two bulk deletions from the menu, each behind a dialog, an archive check and a yes/no
 * question. N24Click opens the period dialog by its registry name, reads the choice back through
 * Qt properties and hands a Period to deleteMonth. DeleteTablesDialog turns its ticked boxes into
 * procedure names for clearTables, pairing boxes and table entries by position. The two deleting
 * functions take a MoneyRun on the main database before they open a transaction, and a busy lock
 * comes back to the dialogs as RecalcLockBusy. registerDeleteAndCarry has to run before the
 * commands can be found by name.
 */
#include "billing/deletemonth.h"

#include "billing/moneyguard.h"
#include "billing/saldofromprevious.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "selections/periodcombos.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace billing {

namespace {

const QString kAttention = QStringLiteral("ВНИМАНИЕ");

// The charges database serves the archives and the open month alike, and
// the tables cleared here are the open month's: nothing of it is changed from
// an archive, whatever the mode.
bool refusedInArchive()
{
    // A true result means the user has already been told, so callers just stop without a message
    // of their own.
    if (!app().ArchiveMode)
        return false;
    msg::warning(QStringLiteral("В архивной базе нельзя делать изменения"));
    return true;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    // The parent owns the button, but the caller still has to put it into a layout. The object
    // name is the one under which the button can be looked up.
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// ------------------------------------------------------------ period choice

PeriodChoiceDialog::PeriodChoiceDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ASvodKoplateVibor"));
    setWindowTitle(QStringLiteral("Период"));
    setModal(true);
    auto *all = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    periodCombo = new QComboBox(this);
    periodCombo->setObjectName(QStringLiteral("sComboBox1"));
    periodCombo->setEditable(false);
    form->addRow(QStringLiteral("Период:"), periodCombo);
    all->addLayout(form);
    auto *buttons = new QHBoxLayout;
    okButton = button(this, "sButtonOk", QStringLiteral("Ок"));
    cancelButton = button(this, "sButtonCencel", QStringLiteral("Отмена"));
    okButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    all->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &PeriodChoiceDialog::ok);
    // Cancel also resets Accepted, because the opener reads that property and not the dialog's
    // result code.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Accepted = 0;
        reject();
    });
}

bool PeriodChoiceDialog::fillPeriods()
{
    selections::PeriodLists lists;
    const bool filled = selections::fillPeriodCombos({periodCombo}, lists, selections::PeriodPreselect::Current);
    // The months and years are kept by combo index, so ok() can turn the chosen row into numbers
    // without parsing its text. Refill them together with the combo, or the indexes drift apart.
    PeriodMonths = lists.months;
    PeriodYears = lists.years;
    return filled;
}

void PeriodChoiceDialog::ok()
{
    const int k = periodCombo->currentIndex();
    // An empty combo has index -1, and Ок then leaves the dialog open with the earlier result
    // untouched. Only PeriodMonths is checked for length, as PeriodYears runs parallel to it.
    if (k < 0 || k >= PeriodMonths.size())
        return;
    PeriodMonth = PeriodMonths.at(k);
    PeriodYear = PeriodYears.at(k);
    PeriodName = periodCombo->currentText();
    // Set after the month, year and name, so that Accepted equal to 1 implies that the three
    // belong to this choice.
    Accepted = 1;
    accept();
}

void PeriodChoiceDialog::showEvent(QShowEvent *e)
{
    // The periods are read again on showing, so a month deleted earlier does not linger in the
    // list. An exception is reported here instead of passing through Qt's event handling, and it
    // leaves filled false, which closes the dialog just as an empty list does.
    QDialog::showEvent(e);
    bool filled = false;
    try {
        filled = fillPeriods();
    } catch (const std::exception &ex) {
        errorhandler::report(ex);
    }
    // Closed once the modal loop runs, so that the opener gets no result.
    if (!filled)
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

// ------------------------------------------------------------ delete a month

void deleteMonth(fb::Database &main, fb::Database &charges, const Period &period)
{
    // Emptying a month of the ledger excludes the recalculations, which
    // replace the same rows.
    const MoneyRun run(main, QStringLiteral("Удалить месяц"));
    // With nowait, a row held by another transaction raises an error at once instead of freezing
    // the window until it is released.
    fb::Transaction tr(&charges, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                  QStringLiteral("nowait")});
    // Both procedures share this transaction, so the amounts due and the period row go together or
    // not at all.
    fb::inTransaction(tr, [&] {
        fb::StoredProc due(&charges, &tr);
        due.setProcName(QStringLiteral("T_KOPLATE_D_MONTHALL"));
        // The month is passed counted from 0, so March goes to the procedure as 2. Adding one here
        // would delete the following month.
        due.setParam(QStringLiteral("SETTINGS_MONTH"), period.month0);
        due.setParam(QStringLiteral("SETTINGS_YEAR"), period.year);
        due.execProc();
        fb::StoredProc row(&charges, &tr);
        row.setProcName(QStringLiteral("T_PERIODS_D_ALLMONTH"));
        row.setParam(QStringLiteral("PERIODS_MONTH"), period.month0);
        row.setParam(QStringLiteral("PERIODS_YEAR"), period.year);
        row.execProc();
    });
}

void N24Click()
{
    if (refusedInArchive())
        return;
    QWidget *w = windows::instance(QStringLiteral("ASvodKoplateVibor"));
    if (!w)
        return;
    // Closing the window by its frame or by the queued reject of showEvent does not touch
    // Accepted. Without this reset, a 1 left from an earlier opening would pass for a fresh
    // choice.
    w->setProperty("Accepted", 0);
    windows::showModal(w);
    if (w->property("Accepted").toInt() != 1)
        return;
    // Read by property name and not through a cast, since the registered dialog may be another
    // class than PeriodChoiceDialog.
    const Period period{w->property("PeriodMonth").toInt(), w->property("PeriodYear").toInt()};
    QString name = w->property("PeriodName").toString();
    // A dialog that gives no name still gets a readable question. MonthNameNominative is passed
    // the month counted from 1, so month0 = 2 with year 2024 asks it for month 3 and appends 2024.
    if (name.trimmed().isEmpty())
        name = MonthNameNominative(period.month0 + 1) + QLatin1Char(' ') + QString::number(period.year);
    // The text holds %1 twice, and a single arg() call replaces both places with the name.
    if (!msg::askYesNo(QStringLiteral("Удалить месяц %1?\nСуммы к оплате за %1 будут удалены из базы начислений.")
                           .arg(name),
                       kAttention))
        return;
    try {
        // While another user's run holds the recalculation lock the delete
        // is refused with the holder's name.
        deleteMonth(app().IBDatabase1, app().IBDatabaseNach, period);
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy);
    } catch (const std::exception &e) {
        errorhandler::report(e);
    }
}

// ------------------------------------------------------------ clear tables

const QList<ClearableTable> &clearableTables()
{
    // Built on the first call and shared afterwards. The position of an entry ties it to its check
    // box and also sets the order of running, so reordering the entries changes both the dialog
    // and the sequence of deletions.
    static const QList<ClearableTable> tables{
        {QStringLiteral("CH_A_T_SALDO_IN"), QStringLiteral("Начисление: входящее сальдо"), QStringLiteral("T_SALDO_IN_DALL")},
        {QStringLiteral("CH_A_T_NACHFULL"), QStringLiteral("Начисление: начисление"), QStringLiteral("T_NACHFULL_DALL")},
        {QStringLiteral("CH_A_T_NACHFULLPER"), QStringLiteral("Начисление: перерасчет"), QStringLiteral("T_NACHFULLPER_DALL")},
        {QStringLiteral("CH_A_T_NACHFULLOPLAT"), QStringLiteral("Начисление: оплаты"), QStringLiteral("T_OPLAT_DALL")},
        {QStringLiteral("CH_A_T_SALDO_OUT"), QStringLiteral("Начисление: исходящее сальдо"), QStringLiteral("T_SALDO_OUT_DALL")},
        {QStringLiteral("CH_A_T_LG_SALDO_IN"), QStringLiteral("Льготы: входящее сальдо"), QStringLiteral("T_LG_SALDO_IN_DALL")},
        {QStringLiteral("CH_A_T_LGPOTERIFULL"), QStringLiteral("Льготы: начисление"), QStringLiteral("T_LGPOTERIFULL_DALL")},
        {QStringLiteral("CH_A_T_LGPOTERIFULLPER"), QStringLiteral("Льгоы: перерасчет"), QStringLiteral("T_LGPOTERIFULLPER_DALL")},
        {QStringLiteral("CH_A_T_LGOPLAT"), QStringLiteral("Льготы: оплаты"), QStringLiteral("T_LGOPLAT_DALL")},
        {QStringLiteral("CH_A_T_LG_SALDO_OUT"), QStringLiteral("Льготы: исходящее сальдо"), QStringLiteral("T_LG_SALDO_OUT_DALL")},
        {QStringLiteral("CH_A_T_SUBSID_SALDO_IN"), QStringLiteral("Субсидии входящее сальдо"), QStringLiteral("T_SUBSID_SALDO_IN_DALL")},
        {QStringLiteral("CH_A_T_SUBSID_NACH"), QStringLiteral("Субсидии: начисление"), QStringLiteral("T_SUBSID_NACH_DALL")},
        {QStringLiteral("CH_A_T_SUBSIDPER"), QStringLiteral("Субсидии: перерасчет"), QStringLiteral("T_SUBSID_PER_DALL")},
        {QStringLiteral("CH_A_T_SUBSID_OPLAT"), QStringLiteral("Субсидии: оплаты"), QStringLiteral("T_SUBSID_OPLAT_DALL")},
        {QStringLiteral("CH_A_T_SUBSID_SALDO_OUT"), QStringLiteral("Субсидии: исходящее сальдо"), QStringLiteral("T_SUBSID_SALDO_OUT_DALL")},
    };
    return tables;
}

int clearTables(fb::Database &main, const QStringList &procedures)
{
    // Taken once, ahead of the loop, so no other run can slip in between two tables.
    const MoneyRun run(main, QStringLiteral("Очистить данные таблиц"));
    int done = 0;
    for (const QString &name : procedures) {
        // A new transaction on each pass keeps the finished tables out of a later failure. If the
        // third of five procedures fails, the first two stay emptied, the last two are not tried,
        // and the exception leaves without a count being returned.
        fb::Transaction tr(&main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                   QStringLiteral("nowait")});
        fb::StoredProc sp(&main, &tr);
        sp.setProcName(name);
        fb::inTransaction(tr, [&] { sp.execProc(); });
        ++done;
    }
    return done;
}

DeleteTablesDialog::DeleteTablesDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ADeleteNach"));
    setWindowTitle(QStringLiteral("Удалить данные таблиц"));
    setModal(true);
    auto *all = new QVBoxLayout(this);
    // Boxes are appended in table order, so tableBoxes.at(i) stands for clearableTables().at(i).
    // tickedProcedures() and ok() rely on this.
    for (const ClearableTable &t : clearableTables()) {
        auto *box = new QCheckBox(t.caption, this);
        box->setObjectName(t.box);
        box->setChecked(false);
        all->addWidget(box);
        tableBoxes << box;
    }
    auto *buttons = new QHBoxLayout;
    okButton = button(this, "sButtonOk", QStringLiteral("Ок"));
    cancelButton = button(this, "sButtonCencel", QStringLiteral("Отмена"));
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    all->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &DeleteTablesDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList DeleteTablesDialog::tickedProcedures() const
{
    QStringList out;
    for (int i = 0; i < tableBoxes.size(); ++i)
        if (tableBoxes.at(i)->isChecked())
            out << clearableTables().at(i).procedure;
    return out;
}

void DeleteTablesDialog::ok()
{
    const QStringList procedures = tickedProcedures();
    // Tested before the archive check, so closing with nothing ticked gives no warning even in an
    // archive.
    if (procedures.isEmpty()) {
        accept();
        return;
    }
    if (refusedInArchive()) {
        reject();
        return;
    }
    QStringList captions;
    // The same test as in tickedProcedures(), so the question names exactly the tables whose
    // procedures will run.
    for (int i = 0; i < tableBoxes.size(); ++i)
        if (tableBoxes.at(i)->isChecked())
            captions << QStringLiteral("- ") + clearableTables().at(i).caption;
    // Answering no keeps the dialog open with its ticks, so the selection can be corrected.
    if (!msg::askYesNo(QStringLiteral("Удалить все данные таблиц:\n%1\n?").arg(captions.join(QLatin1Char('\n'))),
                       kAttention))
        return;
    try {
        clearTables(app().IBDatabase1, procedures);
    } catch (const RecalcLockBusy &busy) {
        tellRefusal(busy, this);
        // A busy lock means nothing was cleared, so the dialog stays open and Ок can be pressed
        // again later.
        return;
    } catch (const std::exception &e) {
        errorhandler::report(e);
    }
    accept();
}

// ------------------------------------------------------------ registration

void registerDeleteAndCarry()
{
    // A period dialog registered earlier keeps its place, and N24Click then opens that one. The
    // order of the registration calls at start therefore decides which dialog is used.
    if (!windows::isRegistered(QStringLiteral("ASvodKoplateVibor")))
        windows::registerWindow(QStringLiteral("ASvodKoplateVibor"),
                                [](QWidget *p) { return new PeriodChoiceDialog(p); });
    windows::registerWindow(QStringLiteral("ADeleteNach"), [](QWidget *p) { return new DeleteTablesDialog(p); });
    windows::registerAction(QStringLiteral("N24"), [] { N24Click(); });
    registerSaldoFromPrevious();
}

} // namespace billing

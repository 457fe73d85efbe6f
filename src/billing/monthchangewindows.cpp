/*
 * Moves the billing period one month forward or back and lists data the user should see around
 * that step. Both moves pass a refusal in archives, a check for a running recalculation, the
 * exclusive mark and the repair of an interrupted change. Going back, runMonthBackCommand() does
 * all of it and asks its question last, while going forward the command asks first and
 * MonthNextDialog::ok() takes the mark and does the work. MonthChange, MonthBack and
 * PeriodChangeRepair alter the databases; the code here sets the order and turns their results
 * into messages and log entries. RefreshCurrentPeriod() follows each successful change or repair.
 */
#include "monthchangewindows.h"

#include "batchfailures.h"
#include "expireddates.h"
#include "fullrecalcwindows.h"
#include "moneyguard.h"
#include "monthchangerepair.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "shell/startup.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"
#include "platform/overridecursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace billing {

namespace {

const QString kCaption = QStringLiteral("Орвета:Кверант");

// Writes to the error log in the database folder and shows nothing, so a caller that wants the
// user to know adds its own message box.
void logFailure(const QString &what, const QString &why)
{
    errorlog::append(app().DbFolder, what + QStringLiteral(" ") + why, QDateTime::currentDateTime());
}

// The month change's recalculation boxes follow the full recalculation's
// command: without it in the program they are off.
bool fullRecalculationAvailable() { return windows::isRegistered(QString::fromLatin1(kFullRecalculationCommand)); }
// True when it went through; `why` gets the failure.
bool runFullRecalculation(QString *why)
{
    // A program without the recalculation counts as success: the caller goes on and `why` stays as
    // it was. `why` may be null, as in the call after the month change.
    if (!fullRecalculationAvailable())
        return true;
    return runRecalcAllAccountsFull(why);
}

// The period changes refuse in an archive whatever the mode: an archive
// chosen at start, one whose mode the administrator's keys lifted (the file
// keeps its flag), or a main connection that holds another file than the main
// database of the set.
bool refusedInArchive(const DatabaseLocation &where)
{
    AppContext &a = app();
    // Names and flags are compared first. The mark kept in the database is read only when they
    // show no archive and the connection is open, so a closed connection is judged by its names
    // alone.
    bool archive = a.ArchiveMode || periodOfArchiveName(where.baseFileName)
                   || DatabaseLocation::of(a.IBDatabase1.databaseName()).mainName() != where.mainName();
    if (!archive && a.IBDatabase1.isOpen())
        archive = readPeriodMark(a.IBDatabase1).archive;
    if (!archive)
        return false;
    // The refusal is told here, so callers just return on true without a message of their own.
    msg::show(QStringLiteral("Внимание"), QStringLiteral("В архивной базе нельзя делать изменения"), msg::Icon::Warning);
    return true;
}

// What an interrupted period change left, put in order under the caller's
// exclusive mark, and told.
void tellRepairs(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // The log gets the lines joined into one entry by spaces, while the message box gets them as
    // separate paragraphs.
    logFailure(QStringLiteral("Прерванная смена периода:"), lines.join(QLatin1Char(' ')));
    msg::show(kCaption, lines.join(QStringLiteral("\n\n")), msg::Icon::Warning);
}

void repairLeftovers(const DatabaseLocation &where)
{
    PeriodChangeRepair repair(app().IBDatabase1, where);
    const QStringList lines = repair.run();
    if (lines.isEmpty())
        return;
    // A repair can change which month is open, so the application's current period is read again
    // before the box appears and before the caller goes on.
    RefreshCurrentPeriod();
    tellRepairs(lines);
}

} // namespace

// ------------------------------------------------------------ checks and lists

QStringList closedAccountsWithCharges(fb::Database &db)
{
    fb::Query q(&db);
    // A null LS_ZAS counts as 0, so such an account is taken as open and left out. The sum over an
    // account without rows is null in SQL, not an error.
    q.setSql(QStringLiteral(
        "select LS_NPP, "
        " (select sum(NACHFULL_SUMMA) from T_NACHFULL where NACHFULL_NOMLS_ID = LS_NPP) as S1, "
        " (select sum(NACHFULLPER_SUMMA) from T_NACHFULLPER where NACHFULLPER_NOMLS_ID = LS_NPP) as S2 "
        "from T_LS where coalesce(LS_ZAS, 0) <> 0 order by LS_NPP"));
    q.open();
    // Only the keys are gathered while the query is open. The addresses are looked up after its
    // commit and close, so AccountAddress() does not run in the middle of the fetch loop.
    QList<int> keys;
    for (; !q.eof(); q.next()) {
        const Decimal s1 = q.field(1).toDecimal();
        const Decimal s2 = q.field(2).toDecimal();
        // The sums are tested one by one and not added: charges of 100 with recalculations of -100
        // come to 0 together, yet the account still has both and must be listed.
        if (!s1.isZero() || !s2.isZero())
            keys << int(q.field(0).toInt());
    }
    q.transaction()->commit();
    q.close();
    QStringList lines;
    for (int k : std::as_const(keys))
        lines << QStringLiteral("Закрытый лицевой счет, с начислениями ") + AccountAddress(k);
    return lines;
}

void CheckClosedAccountsCharges()
{
    FormRichText *log = formRichText();
    // Emptied first, since lines left from an earlier listing would count in the emptiness test
    // below and raise the warning for nothing.
    log->clearLines();
    for (const QString &l : closedAccountsWithCharges(app().IBDatabase1))
        log->addLine(l);
    // Joining and trimming makes a log of blank lines count as empty, and then neither the warning
    // nor the window is shown.
    if (log->lines().join(QString()).trimmed().isEmpty())
        return;
    msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Внимание обнаружен(ы) закрытый(ые) л/сч, с ненулевыми начислениями!"),
              msg::Icon::Warning);
    // Modal, so in the month change the transition dialog opens only after the clerk has closed
    // this list.
    windows::showModal(log);
}

QStringList expiredDateLines(fb::Database &db, const QDate &date)
{
    return expiredDateText(expiredDateSections(db, date), date);
}

void N68Click()
{
    DateChoiceDialog *dlg = AViborDate();
    // Reset before showing, so that closing the dialog without confirming reads as a cancel and
    // not as an earlier answer.
    dlg->Accepted = false;
    dlg->dateEdit->setDate(QDate::currentDate());
    windows::showModal(dlg);
    if (!dlg->Accepted)
        return;
    const QDate date = dlg->dateEdit->date();
    FormRichText *log = formRichText();
    log->clearLines();
    QStringList lines;
    {
        // The inner block limits the busy cursor to the search; it is gone before the message box
        // or the log window waits for the user.
        OverrideCursor wait(Qt::BusyCursor);
        lines = expiredDateLines(app().IBDatabase1, date);
    }
    if (lines.isEmpty()) {
        msg::show(kCaption, QStringLiteral("Данные с просреченными датами ненайдены."), msg::Icon::Warning);
        return;
    }
    log->logEdit->setPlainText(lines.join(QLatin1Char('\n')));
    // The archive actions repeat the list's conditions with the same date.
    log->archiveDate = date;
    log->actionsButton->show();
    windows::showModal(log);
}

// ------------------------------------------------------------ commands

void runMonthNextCommand()
{
    // MonthNextDialog::ok() makes no archive check of its own; it is done here, before the
    // question and the dialog.
    if (refusedInArchive(DatabaseLocation::fromApp()))
        return;
    if (msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Вы уверены, что хотите перейдти на новый месяц."),
                  msg::Icon::Warning, int(msg::Button::Yes) | int(msg::Button::No))
        != msg::Button::Yes)
        return;
    CheckClosedAccountsCharges();
    windows::open(QString::fromLatin1(kMonthNextWindow));
}

void runMonthBackCommand()
{
    AppContext &a = app();
    const DatabaseLocation where = DatabaseLocation::fromApp();
    if (refusedInArchive(where))
        return;
    // On a server the archive would have to be made the main database by
    // files on the server: that is its administrator's work. Said before any
    // question, and no exclusive mark is taken for it.
    if (where.remote()) {
        msg::show(kCaption, kMonthBackOnServer, msg::Icon::Error);
        return;
    }
    // Tried before the exclusive mark, as in MonthNextDialog::ok(), so that a running
    // recalculation gets its own message instead of the general refusal that a failed mark.take()
    // shows.
    try {
        refuseBesideRun(a.IBDatabase1);
    } catch (const RecalcLockBusy &busy) {
        msg::show(kCaption, QStringLiteral("Переход на месяц назад не выполнен.\n") + busy.message(), msg::Icon::Warning);
        return;
    }
    // Held across the repair, the question and back.run(), so the month named in the question is
    // still the open one when the user answers.
    ExclusiveMark mark(a.IBDatabase1);
    if (!mark.take()) {
        msg::show(kCaption, kExclusiveMonthBack, msg::Icon::Error);
        return;
    }
    // An interrupted step first: the question must name the month that is
    // really open.
    repairLeftovers(where);
    // Built after the repair because `previous` is read from it at once and has to follow from the
    // repaired period.
    MonthBack back(a.IBDatabase1, a.IBDatabaseNach, where);
    // month0 counts from 0, hence the + 1 wherever it is shown: with January 2024 open, the
    // previous period has month0 11 and year 2023, and the messages give month 12 of 2023.
    const Period prev = back.previous;
    if (msg::show(QStringLiteral("ВНИМАНИЕ"),
                  QStringLiteral("Внимание!! Вы уверены, что хотиет перейдти на месяц назад (") + MonthNameNominative(prev.month0 + 1)
                      + QLatin1Char(' ') + QString::number(prev.year)
                      + QStringLiteral("г.)? Текущая база будет стерта, а предыдущий месяц станет текущим! Вся информация "
                                       "текущего периода будет утерена. Перейдти на месяц назад?"),
                  msg::Icon::Warning, int(msg::Button::Yes) | int(msg::Button::No))
        != msg::Button::Yes)
        return;
    // The three refusals return before run(), so the current database has not been replaced when
    // they are told. Another result goes on to the change itself.
    switch (back.check()) {
    case MonthBack::Result::FutureArchive:
        msg::show(kCaption,
                  QStringLiteral("Найден архивный файл за будущий период %1 месяц %2! Такого быть не должно")
                      .arg(back.following.month0 + 1)
                      .arg(back.following.year),
                  msg::Icon::Error);
        return;
    case MonthBack::Result::NoArchive:
        msg::show(kCaption,
                  QStringLiteral("Архивный файл за %1 месяц %2 не найден!!").arg(prev.month0 + 1).arg(prev.year),
                  msg::Icon::Error);
        return;
    case MonthBack::Result::ArchiveUnreadable:
        msg::show(kCaption, back.error + QStringLiteral("\nПереход на месяц назад не выполнен."), msg::Icon::Error);
        return;
    default:
        break;
    }
    MonthBack::Result r;
    {
        // The block ends the busy cursor before the result is shown.
        OverrideCursor wait(Qt::BusyCursor);
        r = back.run();
    }
    // run() can make repairs of its own. They are told before its result is looked at, so the user
    // learns of them even when the step back then fails.
    tellRepairs(back.repaired);
    if (r != MonthBack::Result::Done) {
        logFailure(QStringLiteral("Переход на месяц назад не выполнен:"), back.error);
        msg::show(kCaption, QStringLiteral("Переход на месяц назад не выполнен.\n") + back.error, msg::Icon::Error);
        return;
    }
    // Done; what could not be tidied the next start finishes.
    if (!back.error.isEmpty())
        logFailure(QStringLiteral("Переход на месяц назад:"), back.error);
    // The former archive is now the main database, so the mark is registered again before it is
    // released. Going forward needs no such step, and ok() releases it directly.
    mark.reregister();
    mark.release();
    RefreshCurrentPeriod();
    msg::show(kCaption, QStringLiteral("Переход на %1 месяц %2 выполнен!!").arg(prev.month0 + 1).arg(prev.year),
              msg::Icon::Warning);
}

// ------------------------------------------------------------ dialog

MonthNextDialog::MonthNextDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AMonthNext"));
    setWindowTitle(QStringLiteral("Переход на новый месяц"));
    auto *form = new QFormLayout;
    monthCombo = new QComboBox(this);
    monthCombo->setObjectName(QStringLiteral("MONTH_NEXT_Items"));
    for (int m = 0; m < 12; ++m)
        monthCombo->addItem(monthNameLower(m));
    monthCombo->installEventFilter(this); // typed keys are swallowed: it only shows the target
    yearEdit = new QLineEdit(this);
    yearEdit->setObjectName(QStringLiteral("YEAR_NEXT_Items"));
    yearEdit->setReadOnly(true);
    form->addRow(QStringLiteral("Месяц"), monthCombo);
    form->addRow(QStringLiteral("Год"), yearEdit);

    // Makes a named check box with its starting state; placing it is left to the layout code
    // below. The label goes through fromUtf8 because it holds Cyrillic, which fromLatin1 would
    // garble.
    auto box = [this](const char *name, const char *text, bool on) {
        auto *b = new QCheckBox(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(on);
        return b;
    };
    // The starting ticks are set once, here. showEvent() later touches only the two recalculation
    // boxes, so the other choices stay when the same dialog is shown again.
    recalcBeforeBox = box("PerBegin", "Выполнить перерасчет начислений перед переходом", true);
    expiredDatesBox = box("testdate", "Выполнить проверку просроченных дат людей/льгот", false);
    recalcAfterBox = box("PerEnd", "Выполнить перерасчет начислений после перехода", true);
    subsidChargesBox = box("CH_A_T_SUBSID_NACH", "Очистить - Субсидии: начисление", false);
    subsidRecalcBox = box("CH_A_T_SUBSIDPER", "Очистить - Субсидии: перерасчет", false);
    subsidPaymentsBox = box("CH_A_T_SUBSID_OPLAT", "Очистить - Субсидии: оплаты", false);
    benefitPaymentsBox = box("CH_A_T_LGOPLAT", "Очистить - Льготы: оплаты", true);
    groupReadingsBox = box("sCheckBoxSHVV", "Очистить - показания счетчиков по группам услуг", false);
    clearNewReadingsBox = box("clear_new", "Очистить исходящие показания счетчиков", true);

    okButton = new QPushButton(QStringLiteral("Ок"), this);
    okButton->setObjectName(QStringLiteral("sButtonOk"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("sButtonCancel"));
    // Connected to ok() and not to accept(): ok() accepts only after a completed change, so after
    // a refusal the dialog stays open with its choices kept.
    connect(okButton, &QPushButton::clicked, this, &MonthNextDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    for (QCheckBox *b : {recalcBeforeBox, expiredDatesBox, recalcAfterBox, subsidChargesBox, subsidRecalcBox,
                         subsidPaymentsBox, benefitPaymentsBox, groupReadingsBox, clearNewReadingsBox})
        v->addWidget(b);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    v->addLayout(buttons);
}

// Returning true stops the event before the combo box sees it. The wheel is caught along with the
// keys, since it would change the month too. The filter takes every key press on the combo box,
// Tab and Escape included. A month picked with the mouse has no effect on the change, because ok()
// never reads the combo box.
bool MonthNextDialog::eventFilter(QObject *o, QEvent *e)
{
    if (o == monthCombo && (e->type() == QEvent::KeyPress || e->type() == QEvent::Wheel))
        return true;
    return QDialog::eventFilter(o, e);
}

void MonthNextDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Read from the database at each showing. ok() later looks for the archive by this `closing`,
    // while `next` only fills the display.
    closing = readOpenPeriod(app().IBDatabase1);
    next = closing.next();
    // The items were added from month 0 up, so month0 is also the index. Closing December 2024
    // (month0 11) selects index 0, January, with 2025 as the year.
    monthCombo->setCurrentIndex(next.month0);
    yearEdit->setText(QString::number(next.year));
    // Without the full recalculation in this program its boxes can't be kept.
    const bool recalc = fullRecalculationAvailable();
    for (QCheckBox *b : {recalcBeforeBox, recalcAfterBox}) {
        b->setEnabled(recalc);
        if (!recalc)
            b->setChecked(false);
    }
}

void MonthNextDialog::ok()
{
    AppContext &a = app();
    const DatabaseLocation where = DatabaseLocation::fromApp();
    const QString notDone = QStringLiteral("Переход на новый месяц не выполнен.");
    // Another user's recalculation run is named, not taken for any user at work.
    try {
        refuseBesideRun(a.IBDatabase1);
    } catch (const RecalcLockBusy &busy) {
        msg::show(kCaption, notDone + QLatin1Char('\n') + busy.message(), msg::Icon::Warning);
        return;
    }
    // Held from here until the change is done, so the repair, the archive check, the first
    // recalculation and the change itself all run under one mark.
    ExclusiveMark mark(a.IBDatabase1);
    if (!mark.take()) {
        msg::show(kCaption, kExclusiveMonthNext, msg::Icon::Error);
        return;
    }
    {
        OverrideCursor wait(Qt::BusyCursor);
        // What an interrupted change left (an archive of this very month,
        // forced writes off) is put right before the archive is looked for.
        repairLeftovers(where);
        // A file under the archive's name that the server will not open for
        // another reason than its absence (shut down by an administrator, a
        // restore of another program still running) may be a closed month's
        // archive: nothing is written over it, and the clerk learns which.
        bool archived = false;
        try {
            archived = archiveMade(a.IBDatabase1, where, closing);
        } catch (const fb::Error &e) {
            // The message names the file by its connection name on a server and by its local path
            // otherwise.
            const QString why = QStringLiteral("Не удалось проверить архивный файл %1: %2")
                                    .arg(where.remote() ? where.connectionName(closing.archiveFileName())
                                                        : where.localPath(closing.archiveFileName()),
                                         runFailureText(e, nullptr));
            logFailure(QStringLiteral("Переход на новый месяц не выполнен:"), why);
            msg::show(kCaption, notDone + QLatin1Char('\n') + why, msg::Icon::Error);
            return;
        }
        if (archived) {
            msg::show(kCaption, archiveExistsText(closing, where), msg::Icon::Error);
            return;
        }
        // A login that may not make the archive on the server learns it
        // before the recalculation, with what the administrator does.
        if (const QString refused = monthChangeRightsRefusal(a.IBDatabase1, where, closing); !refused.isEmpty()) {
            logFailure(QStringLiteral("Переход на новый месяц не выполнен:"), refused);
            msg::show(kCaption, notDone + QLatin1Char('\n') + refused, msg::Icon::Error);
            return;
        }
        // A recalculation that did not go through leaves the month's closing
        // balances unfinished: nothing may be carried from them.
        if (recalcBeforeBox->isChecked()) {
            QString why;
            if (!runFullRecalculation(&why)) {
                // A failed recalculation may give no reason; the general text then keeps the log
                // entry and the message from being blank.
                if (why.isEmpty())
                    why = kRecalcFailedText;
                logFailure(QStringLiteral("Переход на новый месяц не выполнен:"), why);
                msg::show(kCaption, notDone + QLatin1Char('\n') + why, msg::Icon::Error);
                return;
            }
        }
        // Everything on `change` has to be set before run(). The ledger period is copied from the
        // application after repairLeftovers(), which refreshes it when it repaired something.
        // midway and programFolder stay empty unless someone outside the dialog fills them.
        MonthChange change(a.IBDatabase1, where);
        change.charges = &a.IBDatabaseNach;
        change.ledgerPeriod = LedgerPeriod{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName};
        change.midway = midway;
        change.programFolder = programFolder;
        // Only the clearing choices go into the options. The two recalculations and the list of
        // expired dates are carried out by this method, around run().
        MonthChangeOptions o;
        o.clearSubsidCharges = subsidChargesBox->isChecked();
        o.clearSubsidRecalc = subsidRecalcBox->isChecked();
        o.clearSubsidPayments = subsidPaymentsBox->isChecked();
        o.clearBenefitPayments = benefitPaymentsBox->isChecked();
        o.clearGroupReadings = groupReadingsBox->isChecked();
        o.clearNewReadings = clearNewReadingsBox->isChecked();
        const MonthChange::Result r = change.run(o);
        tellRepairs(change.repaired);
        // run() can still report an existing archive although the check above found none. It gets
        // the same message as there and is not logged.
        if (r == MonthChange::Result::ArchiveExists) {
            msg::show(kCaption, archiveExistsText(closing, where), msg::Icon::Error);
            return;
        }
        if (r != MonthChange::Result::Done) {
            // The log also gets the details; the user sees only the error text.
            logFailure(QStringLiteral("Переход на новый месяц не выполнен:"),
                       change.details.isEmpty() ? change.error : change.error + QStringLiteral(" ") + change.details);
            msg::show(kCaption, notDone + QLatin1Char('\n') + change.error, msg::Icon::Error);
            return;
        }
        // The change is complete, so the mark goes before the list and the second recalculation,
        // and other users need not wait for them. The first recalculation ran under the mark
        // because the closing balances are carried from it.
        mark.release();
        RefreshCurrentPeriod();
        // Runs N68Click() through the registry; it asks for its own date, independent of the month
        // just closed.
        if (expiredDatesBox->isChecked())
            windows::open(QString::fromLatin1(kExpiredDatesCommand));
        if (recalcAfterBox->isChecked())
            runFullRecalculation(nullptr);
    }
    msg::show(kCaption, QStringLiteral("Переход на новый месяц выполнен"), msg::Icon::Warning);
    accept();
}

void registerMonthChangeWindows()
{
    // A factory: each call makes a new dialog, owned by the given parent as usual in Qt.
    windows::registerWindow(QString::fromLatin1(kMonthNextWindow), [](QWidget *p) { return new MonthNextDialog(p); });
    windows::registerAction(QString::fromLatin1(kMonthNextCommand), [] { runMonthNextCommand(); });
    windows::registerAction(QString::fromLatin1(kMonthBackCommand), [] { runMonthBackCommand(); });
    windows::registerAction(QString::fromLatin1(kExpiredDatesCommand), [] { N68Click(); });
    // The hook is assigned and not added to, so another assignment to it would displace this
    // repair at start.
    startup::afterDatabaseChoice() = [] { repairPeriodChangesAtStart(); };
}

} // namespace billing

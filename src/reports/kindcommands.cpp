/*
 * Runs report menu items from tables: each row names the dialogs to show, the report kind, its
 * template and the presets around them. runKindCommand walks a row's dialogs in order, copies
 * their answers into the shared fields and variables of app(), then builds and shows the report.
 * For two kinds it also attaches a click handler that opens a detail of one account, fed by a
 * DetailContext taken before the build and by statements kept for the life of the preview.
 * runProviderCommand does the same job for the loss exports, which build their data once and then
 * show several templates. registerKindCommands ties the items of both tables to their actions and
 * must run before those items can be used.
 */
#include "reports/kindcommands.h"

#include "billing/waitingrebuilds.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "reports/frame.h"
#include "reports/ledgerstatements.h"
#include "reports/statementframe.h"
#include "selections/fieldsets.h"
#include "selections/reportaccounts.h"
#include "selections/reportdialog.h"
#include "selections/reportdialogs.h"
#include "selections/sumedit.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"
#include "reports/dialognames.h"
#include "platform/atexit.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <stdexcept>

namespace reports {

namespace {

using selections::SqlPart;

const QString kHouseDialog = QStringLiteral("AViborDom");
const QString kFieldDialog = QStringLiteral("AViborField");
const QString kTypeDialog = QStringLiteral("AViborTypeOborot");
const QString kServiceDialog = QStringLiteral("AViborFieldShah");
const QString kBreakdownDialog = QStringLiteral("AViborRazrez");
// Printed alone, without a name after it, when a kind with a prefixed label runs without a
// selection.
const QString kSelectionPrefix = QStringLiteral("Наименование выборки: ");

// The wait cursor of a command: on at most once, off when asked or when the
// command ends, however it ends.
class CommandCursor {
public:
    CommandCursor() = default;
    ~CommandCursor() { off(); }
    // Qt keeps override cursors on a stack, so a copy of this object would restore one more cursor
    // than was set.
    CommandCursor(const CommandCursor &) = delete;
    CommandCursor &operator=(const CommandCursor &) = delete;
    void on()
    {
        if (!m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_on = true;
    }
    void off()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = false;
};

// Turns a missing or wrongly typed dialog into an exception, so the callers can use the pointer
// unchecked and their catch blocks report the failure.
selections::ReportDialog *reportDialog(const QString &name)
{
    auto *d = windows::instanceAs<selections::ReportDialog>(name);
    if (!d)
        throw std::runtime_error("Нет окна параметров отчета " + name.toStdString());
    return d;
}

// Takes the first row only; a table without rows gives an empty name, not an error.
QString currentPeriodName()
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS "));
    q.open();
    const QString v = q.isEmpty() ? QString() : q.field(0).toString();
    q.transaction()->commit();
    return v;
}

// The column name goes into the SQL text itself, since an identifier cannot be a parameter; pass
// only literals from the code here. No row in T_ASSIST gives an empty text.
QString organisationText(const char *column)
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral(" select ") + QLatin1String(column) + QStringLiteral(" from T_ASSIST "));
    q.open();
    const QString v = q.isEmpty() ? QString() : q.field(0).toString();
    q.transaction()->commit();
    return v;
}

// SUMMA and its label of "AViborSummaP" hidden or shown.
void setSumShown(bool shown)
{
    if (auto *d = windows::instanceAs<selections::PercentConditionDialog>(kPercentDialog)) {
        d->sumEdit->setVisible(shown);
        d->sumLabel->setVisible(shown);
    }
}

// Starts from a fresh KindCommand, so whatever makeTable does not set afterwards keeps the
// struct's defaults and nothing leaks over from the row before.
KindCommand row(const char *item, QStringList dialogs, const char *kind, const char *templ)
{
    KindCommand c;
    c.item = QString::fromLatin1(item);
    c.dialogs = std::move(dialogs);
    c.kind = QString::fromLatin1(kind);
    c.templateName = QString::fromLatin1(templ);
    return c;
}

// The one variable c is reused for the whole table: row() resets it, the next lines set the
// exceptions, and the append stores a copy. A flag must therefore be set between row() and the
// append to belong to that item.
QList<KindCommand> makeTable()
{
    QList<KindCommand> t;
    const QStringList selection{kSelectionDialog};
    const QStringList withHouse{kSelectionDialog, kHouseDialog};

    KindCommand c = row("NLsGilec", {kFieldDialog}, "lsjilec", "lsjilec.frf");
    c.titlePreset = QStringLiteral("Составной отчет");
    // kNoWait matches neither a dialog index nor the start, so this command does not switch the
    // wait cursor on itself.
    c.waitAfter = kNoWait;
    t << c;

    c = row("N40", withHouse, "spisoklsdoc", "spisoklsdoc.frf");
    c.otbor = SelectionLabel::Prefixed;
    c.hideMainPageHeader = true;
    // A number in waitAfter is the index of the dialog after which the cursor goes on: 0 means
    // straight after the selection dialog is accepted, while the house dialog is still to come.
    c.waitAfter = 0;
    t << c;

    c = row("NOtchLgUsl", selection, "LgUsl", "OborotkaLgUslug.frf");
    c.period = PeriodText::Current;
    t << c;
    c = row("NOtchLgLS", selection, "LgLS", "OborotkaLgLS.frf");
    c.period = PeriodText::Current;
    t << c;
    c = row("N183", selection, "spisok_lgotnikov", "spisok_lgotnikov.frf");
    c.waitAfter = kNoWait;
    t << c;
    c = row("NSpisokSubsident", selection, "Subsidenti", "Subsidenti.frf");
    c.period = PeriodText::Current;
    c.waitAfter = kFromStart;
    t << c;

    const struct {
        const char *item, *kind, *templ;
    } debtors[] = {{"N49", "DolgProporc", "DolgProporc.frf"}, {"N51", "DolgPoPeriodam", "DolgPoPeriodam.frf"}};
    for (const auto &dl : debtors) {
        c = row(dl.item, {kPercentDialog}, dl.kind, dl.templ);
        c.rangeFields = true;
        c.percent = true;
        c.periodBounds = true;
        // The percent field is offered as 100 and put back to 0 once the preview exists; see
        // runKindCommand.
        c.sum = SumPreset::Hundred;
        t << c;
    }
    const struct {
        const char *item, *kind, *templ;
    } payments[] = {{"N52", "VseOplatiLSDate", "VseOplatiLSDate.frf"},
                    {"N53", "VseOplatiLS", "VseOplatiLS.frf"},
                    {"N54", "VseOplatiUSL", "VseOplatiUsl.frf"}};
    for (const auto &p : payments) {
        c = row(p.item, {kPercentDialog}, p.kind, p.templ);
        c.rangeFields = true;
        c.dates = true;
        c.periodBounds = true;
        c.sum = SumPreset::Hidden;
        c.waitAfter = kFromStart;
        // True for N53 alone of the three payment items. It makes the run open connections early,
        // read sums ahead and write the account lists beside the build.
        c.listAhead = c.kind == QLatin1String("VseOplatiLS");
        t << c;
    }

    // With no dialogs the loop in runKindCommand does not run at all, so nothing is asked and the
    // report is built at once.
    c = row("N65", {}, "uslugipols", "RichLines.frf");
    c.otbor = SelectionLabel::None;
    c.waitAfter = kNoWait;
    t << c;

    c = row("NUnShah", {kChessPeriodDialog, kTypeDialog, kServiceDialog}, "unshahmatica", "unshahmatica.frf");
    c.period = PeriodText::Range;
    c.titlePreset = QStringLiteral("Шахматка");
    c.hideMainPageHeader = true;
    // Index 1 is the second of the three dialogs, so the cursor is already on when the third is
    // shown, and waitOffBeforeLookup takes it off before the template is looked up.
    c.waitAfter = 1;
    c.waitOffBeforeLookup = true;
    t << c;

    const struct {
        const char *item, *kind, *templ;
    } summaries[] = {{"N101", "svodpodomam", "svodpodomam.frf"},
                     {"N104", "svodpodomam_tipsdelki", "svodpodomam.frf"},
                     {"N105", "svodpodomam_komnati", "svodpodomam.frf"},
                     {"N106", "svodpodomam_universal", "svodpodomam.frf"},
                     {"N132", "svodpodomam_min", "svodpodomam_min.frf"},
                     {"N137", "svodpodomam2", "svodpodomam2.frf"}};
    for (const auto &s : summaries) {
        c = row(s.item, selection, s.kind, s.templ);
        // This item needs two breakdown names besides the selection; the others in the list are
        // fixed by their kind. The first five items use two templates between them, so the kind,
        // not the template, tells them apart.
        if (c.item == QLatin1String("N106"))
            c.dialogs << kBreakdownDialog;
        c.waitOffBeforeLookup = true;
        t << c;
    }

    c = row("N166", {kPeriodDialog}, "PeniPoLsMonths", "PeniPoLsMonths.frf");
    c.period = PeriodText::Range;
    c.hideMainPageHeader = true;
    t << c;

    c = row("N122", selection, "spisoklskapital", "spisoklskapital.frf");
    c.otbor = SelectionLabel::Prefixed;
    c.hideMainPageHeader = true;
    t << c;
    const struct {
        const char *item, *kind, *templ;
        bool oneHouse;
    } owners[] = {{"N124", "spisoklssobstveniki", "spisoklssobstveniki.frf", false},
                  {"N175", "spisoklssob_podezd", "spisoklssob_podezd.frf", true},
                  {"N176", "spisoklssob_osnprog", "spisoklssob_osnprog.frf", true},
                  {"N179", "spisoklssob_ssovmesnprog", "spisoklssob_ssovmesnprog.frf", true}};
    for (const auto &o : owners) {
        c = row(o.item, withHouse, o.kind, o.templ);
        c.otbor = SelectionLabel::Prefixed;
        c.hideMainPageHeader = true;
        // Passed on to the house dialog as OneHouseRequired before it is shown.
        c.oneHouse = o.oneHouse;
        c.waitAfter = 0;
        t << c;
    }
    return t;
}

// The variables and fields one accepted dialog gives.
void takeFromDialog(const KindCommand &c, selections::ReportDialog *d)
{
    // Called after each accepted dialog, before the next one is shown. When several dialogs in a
    // chain supply the same variable, the later one overwrites the earlier.
    AppContext &a = app();
    report::Variables &vars = a.reportVars;
    if (d->otborKey && c.otbor != SelectionLabel::None) {
        // Key 0 means no selection. The variable is still written then, as the bare prefix or as
        // an empty text, so the caption of an earlier report cannot be printed again.
        const int key = d->otborId();
        if (key != 0)
            vars.insert(QStringLiteral("otbor"), d->selectionCaption());
        else
            vars.insert(QStringLiteral("otbor"), c.otbor == SelectionLabel::Prefixed ? kSelectionPrefix : QString());
    }
    if (c.period == PeriodText::Range && d->toCombo)
        vars.insert(QStringLiteral("period"), rangeText(*d));
    if (auto *f = qobject_cast<selections::FieldSetDialog *>(d))
        vars.insert(QStringLiteral("title"), f->title());
    if (auto *s = qobject_cast<selections::ServiceSetDialog *>(d))
        vars.insert(QStringLiteral("title"), s->title());
}

// The fields of app() from the accepted chain, written once every dialog
// has said OK.
void writeFields(const KindCommand &c, const QList<selections::ReportDialog *> &chain)
{
    // Each dialog is tried against the types it may have, so the order of the chain does not
    // matter here and a dialog with no matching type is passed over.
    AppContext &a = app();
    report::Variables &vars = a.reportVars;
    for (selections::ReportDialog *d : chain) {
        if (auto *p = qobject_cast<selections::PercentConditionDialog *>(d)) {
            if (c.rangeFields) {
                a.ReportMonthFrom = p->MonthFrom;
                a.ReportYearFrom = p->YearFrom;
                a.ReportMonthTo = p->MonthTo;
                a.ReportYearTo = p->YearTo;
            }
            if (c.percent) {
                // The same number goes out twice: as a Decimal for calculations and as formatted
                // text for the template.
                a.ReportPercent = p->sum();
                vars.insert(QStringLiteral("procent"), moneyText(p->sum()));
            }
            if (c.dates) {
                // The months are zero-based, so January to March 2024 is held as 0 and 2 and gives
                // 01.01.2024 to 31.03.2024, whole months at both ends.
                a.ReportDateFrom = firstDayOf(p->MonthFrom, p->YearFrom);
                a.ReportDateTo = lastDayOf(p->MonthTo, p->YearTo);
            }
            if (c.periodBounds) {
                vars.insert(QStringLiteral("periodb"), p->PeriodNameFrom);
                vars.insert(QStringLiteral("periode"), p->PeriodNameTo);
            }
        }
        if (auto *h = qobject_cast<selections::HouseChoiceDialog *>(d))
            a.ReportHouseId = h->chosenHouse();
        if (auto *b = qobject_cast<selections::BreakdownDialog *>(d)) {
            // The visible text itself is the choice that is passed on, so rewording an entry of
            // the combo box changes what the report receives.
            a.UniversalBreakdown1 = b->firstBreakdown->currentText();
            a.UniversalBreakdown2 = b->secondBreakdown->currentText();
        }
    }
    if (c.period == PeriodText::Current)
        vars.insert(QStringLiteral("period"), currentPeriodName());
}

} // namespace

// ------------------------------------------------------------ the table

const QList<KindCommand> &kindCommands()
{
    // Built on the first call and unchanged afterwards, which is what lets findKindCommand hand
    // out pointers into it.
    static const QList<KindCommand> table = makeTable();
    return table;
}

// The comparison is exact and case-sensitive; an unknown item gives nullptr, which the caller has
// to check.
const KindCommand *findKindCommand(const QString &item)
{
    for (const KindCommand &c : kindCommands())
        if (c.item == item)
            return &c;
    return nullptr;
}

// month0 runs from 0 for January to 11 for December, while QDate counts from 1; hence the + 1.
QDate firstDayOf(int month0, int year)
{
    return QDate(year, month0 + 1, 1);
}

// Asks the month itself for its length, so leap years come out right: month0 = 1 with 2024 gives
// 29 February, with 2023 it gives 28 February.
QDate lastDayOf(int month0, int year)
{
    const QDate first(year, month0 + 1, 1);
    return QDate(year, month0 + 1, first.daysInMonth());
}

// ------------------------------------------------------------ a run

report::PreviewWindow *runKindCommand(const KindCommand &c, QWidget *parent)
{
    // Returns the preview window, or nullptr when a dialog was cancelled, the template step gave
    // no window or an error was already reported. The callers need no error handling of their own.
    CommandCursor cursor;
    // The dialogs belong to the window registry, not to this run; a QPointer turns null if one is
    // destroyed before the cleanup below.
    QList<QPointer<selections::ReportDialog>> hooked;
    // The payment list by account builds from the accounts its selection
    // step chose while the lists are written beside it.
    std::shared_ptr<selections::ListWriter> lists;
    // Undoes the run's changes to the shared dialogs on every way out: cancel, error or success.
    // It is declared after hooked, which it reads by reference, so it is destroyed first and
    // hooked is still alive then.
    AtExit shown{[&c, &hooked] {
        if (c.sum == SumPreset::Hidden)
            setSumShown(true);
        for (const QPointer<selections::ReportDialog> &d : hooked)
            if (d) {
                // The hook and the writer belong to this run. Left in place, they would act again
                // when another command shows the same dialog.
                d->beforeSelectionStep = nullptr;
                d->listWriter = nullptr;
            }
        if (c.listAhead)
            dropPaymentListAhead();
    }};
    try {
        if (c.waitAfter == kFromStart)
            cursor.on();
        if (c.listAhead) {
            // Connections opened while the dialog is shown.
            lists = std::make_shared<selections::ListWriter>();
            // The charges list is written once the sums read ahead on the
            // charges database are read.
            lists->holdForReads();
            openPaymentListAhead(lists);
        }
        // Presets.
        if (c.sum != SumPreset::None) {
            // Set before the dialog is shown. The field is made visible again for Hundred, while
            // for Hidden it stays hidden until the cleanup.
            auto *p = windows::instanceAs<selections::PercentConditionDialog>(kPercentDialog);
            if (p && c.sum == SumPreset::Hundred) {
                p->sumEdit->setValue(Decimal::fromInt(100));
                setSumShown(true);
            } else if (p) {
                setSumShown(false);
            }
        }
        QList<selections::ReportDialog *> chain;
        // Is -1 for a command without dialogs, which skips the loop.
        const int last = int(c.dialogs.size()) - 1;
        for (int i = 0; i <= last; ++i) {
            selections::ReportDialog *d = reportDialog(c.dialogs[i]);
            if (!c.titlePreset.isEmpty()) {
                // Only an empty title is filled, so a title the user typed on an earlier run is
                // kept.
                if (auto *f = qobject_cast<selections::FieldSetDialog *>(d); f && f->titleEdit->text().isEmpty())
                    f->titleEdit->setText(c.titlePreset);
                if (auto *s = qobject_cast<selections::ServiceSetDialog *>(d); s && s->titleEdit->text().isEmpty())
                    s->titleEdit->setText(c.titlePreset);
            }
            if (auto *h = qobject_cast<selections::HouseChoiceDialog *>(d); h && c.oneHouse)
                h->OneHouseRequired = 1;
            if (auto *p = qobject_cast<selections::PercentConditionDialog *>(d); p && c.listAhead) {
                // Runs inside the dialog, once the period is known but before the accounts are
                // chosen. Returning false stops there without reading anything ahead; otherwise
                // the sums are read for whole months from the first to the last.
                p->beforeSelectionStep = [p] {
                    // The sums are read ahead of the build's own guard:
                    // the accounts waiting for their rebuild go first.
                    if (!billing::ledgerReadyToRead(p))
                        return false;
                    readPaymentListAhead(firstDayOf(p->MonthFrom, p->YearFrom), lastDayOf(p->MonthTo, p->YearTo));
                    return true;
                };
                p->listWriter = lists;
                hooked << d;
            }
            // A cancel at any step ends the command before writeFields, so the period, house and
            // breakdown fields of app() keep their former values.
            if (!showAndAccept(d))
                return nullptr;
            chain << d;
            takeFromDialog(c, d);
            // The cursor goes on at most once even if both conditions hold, because CommandCursor
            // remembers its state.
            if (c.waitAfter == i || (c.waitAfter == kLastDialog && i == last))
                cursor.on();
        }
        writeFields(c, chain);
        if (c.hideMainPageHeader)
            app().HideMainPageHeader = true;
        if (c.waitOffBeforeLookup)
            cursor.off();

        // Taken before the report is built, because the variables and dates in app() are shared
        // and the next command overwrites them, while this preview may be clicked much later.
        DetailContext detail;
        const bool drills = detailContextFor(c.kind, &detail);
        report::PreviewWindow *w = nullptr;
        // The report is prepared here while the lists are still being written, and the two are
        // brought together by finish() before anything is shown. Otherwise the ordinary path
        // prepares and shows in one call.
        if (lists && lists->started()) {
            lists->accounts(); // a write that failed before its accounts were known fails here, told once
            std::shared_ptr<report::PreparedReport> prepared = prepareKind(c.kind, c.templateName, parent);
            // Nothing is shown, and nothing else runs, before the lists are
            // written: a failure is the command's, the old lists stay.
            lists->finish();
            w = showKind(c.kind, std::move(prepared), parent);
        } else {
            w = runKind(c.kind, c.templateName, parent);
        }
        if (w && drills) {
            // The handler is stored in the window itself, so it holds only a weak pointer to it.
            // detail is copied, but its books and statements are shared pointers, so all clicks in
            // one preview use the same prepared queries.
            QPointer<report::PreviewWindow> owner(w);
            w->onObjectClick = [detail, owner](const report::ClickInfo &click) {
                detailClick(detail, click, owner ? owner->parentWidget() : nullptr);
            };
        }
        // Only a run that produced a window resets the percentage; by then writeFields has already
        // copied it.
        if (w && c.sum == SumPreset::Hundred)
            if (auto *p = windows::instanceAs<selections::PercentConditionDialog>(kPercentDialog))
                p->sumEdit->setValue(Decimal::fromInt(0));
        return w;
    } catch (const std::exception &e) {
        // Restores the normal cursor before the message appears, or the user would have to answer
        // it under the hourglass.
        cursor.off();
        errorhandler::report(e);
        return nullptr;
    }
}

// ------------------------------------------------------------ the drill-down

bool detailContextFor(const QString &mainKind, DetailContext *out)
{
    // Fills *out and returns true only for the two kinds with a detail. For any other kind it
    // returns false, reads nothing from the database and leaves *out as it was.
    const report::Variables &vars = app().reportVars;
    DetailContext ctx;
    if (mainKind == QLatin1String("LgLS")) {
        ctx.kind = DetailKind::BenefitLosses;
        auto *d = windows::instanceAs<selections::ReportDialog>(kSelectionDialog);
        // Remembers whether the list was narrowed to a selection, so the detail's sums go through
        // the same account join as the list's.
        ctx.selection = d && d->otborId() != 0;
    } else if (mainKind == QLatin1String("VseOplatiLS")) {
        ctx.kind = DetailKind::Payments;
        auto *d = windows::instanceAs<selections::ReportDialog>(kPercentDialog);
        ctx.selection = d && d->otborId() != 0;
        ctx.dateFrom = app().ReportDateFrom;
        ctx.dateTo = app().ReportDateTo;
    } else {
        return false;
    }
    // The books are read once for the preview and are const from then on, so each click costs only
    // the account's own queries.
    ctx.books = std::make_shared<const DetailBooks>(readDetailBooks());
    ctx.statements = newDetailStatements();
    ctx.otbor = vars.value(QStringLiteral("otbor")).toString();
    ctx.periodb = vars.value(QStringLiteral("periodb")).toString();
    ctx.periode = vars.value(QStringLiteral("periode")).toString();
    *out = ctx;
    return true;
}

namespace {
// The last account clicked in any preview; 0 until the first such click.
int g_drillDownKey = 0;
}

int lastDrillDownKey()
{
    return g_drillDownKey;
}

// Reads the account key from the clicked text's tag: " 1204 " gives 1204, while "12a", "-5", "0"
// and an empty tag give 0, as does any object that is not a memo.
int drillDownKeyOf(const report::ClickInfo &click)
{
    if (click.kind != report::ObjectKind::Memo)
        return 0;
    bool ok = false;
    const int key = click.tag.trimmed().toInt(&ok);
    return ok && key > 0 ? key : 0;
}

void detailClick(const DetailContext &ctx, const report::ClickInfo &click, QWidget *parent)
{
    // A click opens a detail only while this flag is set; a plain click does nothing.
    if (!app().KeyHeld)
        return;
    const int key = drillDownKeyOf(click);
    if (key == 0)
        return; // a text without an account: nothing to open
    // Stored before the detail is prepared, so it names the clicked account even if the
    // preparation then fails.
    g_drillDownKey = key;
    std::shared_ptr<report::PreparedReport> prepared = prepareDetail(ctx, key, parent);
    // A null result means that the template was not loaded or that the error was already reported,
    // so nothing more is said here.
    if (prepared)
        showReportPreview(std::move(prepared), parent);
}

namespace {

struct DetailSums {
    Decimal charged{0, 2}, corrected{0, 2};
};

// The losses of one account by benefit and service code, charged and
// corrected, in one grouped query.
SqlPart lossesQuery(const DetailContext &ctx, int account)
{
    // Each half of the union puts its sum in its own column and 0 in the other, so one grouping
    // joins them. A charge of 100.00 and a correction of -20.00 for the same benefit and service
    // come back as one row with 100.00 and -20.00.
    SqlPart q{QStringLiteral(" select LG_ID, USL_ID, sum(S1), sum(S2) from ("
                             " select LGPOTERIFULL_LG_ID as LG_ID, LGPOTERIFULL_USLUGS_ID as USL_ID,"
                             " LGPOTERIFULL_SUMMA as S1, cast(0 as numeric(18,2)) as S2 from T_LGPOTERIFULL"),
              {}};
    if (ctx.selection)
        q += accountJoin(QStringLiteral("LGPOTERIFULL_NOMLS_ID"));
    q.sql += QStringLiteral(" where LGPOTERIFULL_NOMLS_ID = ?"
                            " union all select LGPOTERIFULLPER_LG_ID, LGPOTERIFULLPER_USLUGS_ID,"
                            " cast(0 as numeric(18,2)), LGPOTERIFULLPER_SUMMA from T_LGPOTERIFULLPER");
    // The account is bound once for each half, each time after the parameters of that half's join,
    // because the order must follow the question marks in the text.
    q.params << account;
    if (ctx.selection)
        q += accountJoin(QStringLiteral("LGPOTERIFULLPER_NOMLS_ID"));
    q.sql += QStringLiteral(" where LGPOTERIFULLPER_NOMLS_ID = ?) group by LG_ID, USL_ID");
    q.params << account;
    return q;
}

// The payments of one account registered in the list's dates, by service
// code, from the narrow copy of the payment rows the payment lists sum.
SqlPart paymentsQuery(const DetailContext &ctx, int account)
{
    SqlPart q{QStringLiteral(" select KOPLATEOPLAT_USLUGS_ID, sum(coalesce(KOPLATEOPLAT_OPLAT,0)) from T_KOPLATEOPLAT_PAID"),
              {}};
    if (ctx.selection)
        q += accountJoin(QStringLiteral("KOPLATEOPLAT_NOMLS_ID"));
    // "between" includes both ends, so payments registered on the first and on the last day of the
    // period are counted.
    q.sql += QStringLiteral(" where KOPLATEOPLAT_NOMLS_ID = ? and KOPLATEOPLAT_PAY_REESTR_DATE between ? and ?"
                            " group by KOPLATEOPLAT_USLUGS_ID");
    // The order account, first date, last date matches the placeholders, after whatever the join
    // added.
    q.params << account << fb::Value(ctx.dateFrom) << fb::Value(ctx.dateTo);
    return q;
}

// What a detail prints: the account's address and its sums.
struct DetailData {
    // Just one of the two hashes is filled, according to the kind of detail; the other stays
    // empty.
    QString address;
    QHash<QPair<int, int>, DetailSums> losses; // by benefit and service code
    QHash<int, Decimal> payments;              // by service code
};

// A detail only reads: a read-only read-committed transaction is the
// cheapest the engine starts and ends, and one ends after every detail, so
// each detail sees what was committed before it.
QStringList detailTransactionParams()
{
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
            QStringLiteral("read")};
}

} // namespace

// Holds the queries of the details of one preview, so that repeated clicks reuse them.
// DetailContext shares it through a shared_ptr, and it lives as long as the preview's click
// handler does.
class DetailStatements {
public:
    // Binds each query to a transaction of its own database: address and losses to the main one,
    // payments to the charges one.
    DetailStatements()
        : m_mainTr(&app().IBDatabase1, detailTransactionParams())
        , m_nachTr(&app().IBDatabaseNach, detailTransactionParams())
        , m_address(app().IBDatabase1, m_mainTr)
        , m_losses(&app().IBDatabase1, &m_mainTr)
        , m_payments(&app().IBDatabaseNach, &m_nachTr)
    {
    }

    // The address and the sums of one account: the losses with the address
    // in one transaction of the main database, the payments in one of the
    // charges database.
    DetailData read(const DetailContext &ctx, int account)
    {
        DetailData d;
        if (ctx.kind == DetailKind::BenefitLosses) {
            within(m_mainTr, [&] {
                d.address = m_address.read(account);
                run(m_losses, lossesQuery(ctx, account), [&d](const QVector<fb::Value> &r) {
                    // A missing pair is created with zero sums at scale 2, so the additions need
                    // no separate first case.
                    DetailSums &s = d.losses[{int(r[0].toInt()), int(r[1].toInt())}];
                    s.charged += r[2].toDecimal(2);
                    s.corrected += r[3].toDecimal(2);
                });
            });
        } else {
            within(m_mainTr, [&] { d.address = m_address.read(account); });
            // The address transaction has ended by now. The two databases are read one after the
            // other, and a failure here leaves nothing open on the main one.
            within(m_nachTr, [&] {
                run(m_payments, paymentsQuery(ctx, account), [&d](const QVector<fb::Value> &r) {
                    // The query groups by service code, so a code comes once and the insert does
                    // not overwrite an earlier sum.
                    d.payments.insert(int(r[0].toInt()), r[1].toDecimal(2));
                });
            });
        }
        return d;
    }

private:
    // Commits when the work succeeds and rolls back when it throws, then passes the exception on.
    // Without this a failed click would leave the long-lived transaction open for the next one.
    template <typename F>
    static void within(fb::Transaction &tr, F &&work)
    {
        try {
            work();
            tr.commit();
        } catch (...) {
            // A rollback that fails as well is swallowed, so the caller sees the first error,
            // which tells the cause.
            try {
                tr.rollback();
            } catch (...) {
            }
            throw;
        }
    }

    // The text stays the same for one preview: it is prepared once, and
    // prepared again only when it changes.
    static void run(fb::Query &q, const SqlPart &part, const std::function<void(const QVector<fb::Value> &)> &onRow)
    {
        if (q.sql() != part.sql)
            q.setSql(part.sql);
        // The parameters are set on every run, even when the text is unchanged, since the account
        // differs from click to click.
        for (int i = 0; i < part.params.size(); ++i)
            q.setParam(i, part.params[i]);
        q.openEach(onRow);
    }

    // The declaration order matters: members are destroyed in reverse, so the queries and the
    // address reader go before the transactions they use, and the transactions exist before the
    // constructor passes them on.
    fb::Transaction m_mainTr, m_nachTr;
    accounttexts::AccountAddressReader m_address;
    fb::Query m_losses, m_payments;
};

std::shared_ptr<DetailStatements> newDetailStatements()
{
    return std::make_shared<DetailStatements>();
}

namespace {

// Drives the template band by band: a line per service with losses, a footer per benefit, then the
// grand totals. Variables must be set before each showBand, which prints their current values. The
// books give the order and the names, so only codes listed there are printed and totalled.
void buildLossDetail(report::Report &r, const DetailBooks &books, const QHash<QPair<int, int>, DetailSums> &sums)
{
    report::Variables &v = r.variables();
    const QList<DetailBooks::Service> &services = books.services;
    // The template's head counts belong to the whole list; a detail has none.
    for (const char *name : {"KOLLG_LGUSLUG", "KOLLG_LG", "KOLLG_SUMMA"})
        v.insert(QString::fromLatin1(name), QString());
    r.showBand(QStringLiteral("MasterHeader1"));
    DetailSums grand;
    for (const DetailBooks::Benefit &b : books.benefits) {
        const int lg = b.key;
        DetailSums benefit;
        for (const DetailBooks::Service &s : services) {
            const auto it = sums.constFind({lg, s.code});
            // Each sum is tested separately. Charged 50.00 with corrected -50.00 is still printed,
            // with a total of 0.00, while a pair with both at zero is left out.
            if (it == sums.constEnd() || (it->charged.isZero() && it->corrected.isZero()))
                continue;
            benefit.charged += it->charged;
            benefit.corrected += it->corrected;
            v.insert(QStringLiteral("usluga_name"), s.name);
            v.insert(QStringLiteral("NACHLG_LGUSLUG"), moneyText(it->charged));
            v.insert(QStringLiteral("PERLG_LGUSLUG"), moneyText(it->corrected));
            v.insert(QStringLiteral("SUMLG_LGUSLUG"), moneyText(it->charged + it->corrected));
            r.showBand(QStringLiteral("MasterData1"));
        }
        // A benefit without sums gets no footer and adds nothing to the grand totals.
        if (benefit.charged.isZero() && benefit.corrected.isZero())
            continue;
        grand.charged += benefit.charged;
        grand.corrected += benefit.corrected;
        v.insert(QStringLiteral("lg_name"), b.name);
        v.insert(QStringLiteral("NACHLG_LG"), moneyText(benefit.charged));
        v.insert(QStringLiteral("PERLG_LG"), moneyText(benefit.corrected));
        v.insert(QStringLiteral("SUMLG_LG"), moneyText(benefit.charged + benefit.corrected));
        r.showBand(QStringLiteral("MasterFooter1"));
    }
    // Printed in every case, so an account without losses still gets a summary with zero totals.
    v.insert(QStringLiteral("NACHLG_SUMMA"), moneyText(grand.charged));
    v.insert(QStringLiteral("PERLG_SUMMA"), moneyText(grand.corrected));
    v.insert(QStringLiteral("SUMLG_SUMMA"), moneyText(grand.charged + grand.corrected));
    r.showBand(QStringLiteral("ReportSummary1"));
}

// A simpler layout than the losses: one line per service in the order of the book, then the total.
// The total adds up just the printed lines, so the two agree.
void buildPaymentDetail(report::Report &r, const DetailBooks &books, const QHash<int, Decimal> &sums)
{
    report::Variables &v = r.variables();
    r.showBand(QStringLiteral("MasterHeader1"));
    Decimal total(0, 2);
    for (const DetailBooks::Service &s : books.services) {
        // A service the account did not pay for is absent from the hash and reads as zero, which
        // the next test leaves out.
        const Decimal paid = sums.value(s.code, Decimal(0, 2));
        if (paid.isZero())
            continue;
        total += paid;
        v.insert(QStringLiteral("usluga_name"), s.name);
        v.insert(QStringLiteral("OPLAT_USLUG"), moneyText(paid));
        r.showBand(QStringLiteral("MasterData1"));
    }
    v.insert(QStringLiteral("OPLAT_SUMMA"), moneyText(total));
    r.showBand(QStringLiteral("ReportSummary1"));
}

QString detailKindName(DetailKind k)
{
    return k == DetailKind::BenefitLosses ? QStringLiteral("LgUslLS") : QStringLiteral("VseOplatiUSL");
}

// The details borrow the templates of two ordinary kinds, the ones behind the items NOtchLgUsl and
// N54, so a change to either template also changes the detail.
QString detailTemplate(DetailKind k)
{
    return k == DetailKind::BenefitLosses ? QStringLiteral("OborotkaLgUslug.frf") : QStringLiteral("VseOplatiUsl.frf");
}

} // namespace

// Reads the three lists in one transaction through a single query object, closing it between the
// texts. The result depends on no account and can serve all details of a preview.
DetailBooks readDetailBooks()
{
    DetailBooks b;
    QSet<int> seen; // a code listed twice in the book would print its sums twice
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select USLUGS_NAME_SHORT, USLUGS_ID from S_USLUGS order by USLUGS_NPP"));
    q.openEach([&](const QVector<fb::Value> &r) {
        // When a code is repeated, the entry with the lowest USLUGS_NPP stays and gives the name.
        const int code = int(r[1].toInt());
        if (seen.contains(code))
            return;
        seen.insert(code);
        b.services.append({code, r[0].toString()});
    });
    q.close();
    q.setSql(QStringLiteral(" select LG_NAZVLG, LG_NPP from S_LG order by LG_NPP"));
    q.openEach([&](const QVector<fb::Value> &r) { b.benefits.append({int(r[1].toInt()), r[0].toString()}); });
    q.close();
    q.setSql(QStringLiteral(" select GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS "));
    q.openEach([&](const QVector<fb::Value> &r) {
        // Keeps the first name that is not empty and ignores the rows after it.
        if (b.period.isEmpty())
            b.period = r[0].toString();
    });
    q.close();
    tr.commit();
    return b;
}

// Reads the account's data first and lets the report draw from it afterwards. A context without
// books or statements still works: they are made for this one call.
std::shared_ptr<report::PreparedReport> buildDetail(report::Report &rep, const DetailContext &ctx, int account)
{
    const std::shared_ptr<const DetailBooks> books =
        ctx.books ? ctx.books : std::make_shared<const DetailBooks>(readDetailBooks());
    const std::shared_ptr<DetailStatements> statements = ctx.statements ? ctx.statements : newDetailStatements();
    const DetailData data = statements->read(ctx, account);
    report::Variables &v = rep.variables();
    v.insert(QStringLiteral("period"), books->period);
    v.insert(QStringLiteral("ls_otbor"), data.address);
    if (ctx.kind == DetailKind::Payments) {
        v.insert(QStringLiteral("otbor"), ctx.otbor);
        v.insert(QStringLiteral("periodb"), ctx.periodb);
        v.insert(QStringLiteral("periode"), ctx.periode);
    }
    // Empties the address again on leaving, also when prepare() throws, so it is not left in the
    // report's variables.
    AtExit cleared{[&v] { v.insert(QStringLiteral("ls_otbor"), QString()); }};
    // The bands are shown by the manual build alone; handlers meant for a list must not interfere
    // with it.
    rep.onBeginBand = nullptr;
    rep.onBeforePrint = nullptr;
    // Captures local variables by reference, which is sound only because prepare() calls it before
    // this function returns. It is removed right after for that reason.
    rep.onManualBuild = [&ctx, &books, &data](report::Report &r) {
        if (ctx.kind == DetailKind::BenefitLosses)
            buildLossDetail(r, *books, data.losses);
        else
            buildPaymentDetail(r, *books, data.payments);
    };
    std::shared_ptr<report::PreparedReport> prepared = rep.prepare();
    rep.onManualBuild = nullptr;
    return prepared;
}

std::shared_ptr<report::PreparedReport> prepareDetail(const DetailContext &ctx, int account, QWidget *parent)
{
    AppContext &a = app();
    // The report kind is global state. It is switched to the detail's kind while the template is
    // loaded and filled, then restored on every exit, so the list behind the preview keeps its own
    // kind.
    const QString before = a.ReportKind;
    AtExit back{[&a, before] { a.ReportKind = before; }};
    a.ReportKind = detailKindName(ctx.kind);
    try {
        report::Report rep(a.reportVars);
        if (!loadReportTemplate(rep, detailTemplate(ctx.kind), parent))
            return nullptr;
        return buildDetail(rep, ctx, account);
    } catch (const std::exception &e) {
        errorhandler::report(e);
        return nullptr;
    }
}

// ------------------------------------------------------------ the providers

const QList<ProviderCommand> &providerCommands()
{
    // Built once, on first use. Each entry starts from a fresh ProviderCommand, so flags such as
    // byResidents do not carry over to the next item.
    static const QList<ProviderCommand> table = [] {
        QList<ProviderCommand> t;
        ProviderCommand c;
        c.item = QStringLiteral("N73");
        c.recipient = LossExportArgs::Antenna;
        c.contractFromOrganisation = true;
        c.kind = QStringLiteral("poterilgot");
        // The templates are shown in this order, each in its own preview, over the same exported
        // data.
        c.templates = {QStringLiteral("poterilgot_antenn.frf"), QStringLiteral("poterilgot_svod_antenn.frf"),
                       QStringLiteral("poterilgot_svod_antenn_dbf.frf")};
        t << c;

        c = ProviderCommand();
        c.item = QStringLiteral("N74");
        c.recipient = LossExportArgs::Antenna;
        c.byResidents = true;
        c.kind = QStringLiteral("poterilgotpojilcam");
        c.templates = {QStringLiteral("poterilgotpojilcam_antenn.frf")};
        c.emptyMessage = QStringLiteral("Нет льгот по антенне");
        t << c;

        c = ProviderCommand();
        c.item = QStringLiteral("N77");
        c.recipient = LossExportArgs::Radio;
        c.kind = QStringLiteral("poterilgot");
        c.templates = {QStringLiteral("poterilgot_radio.frf"), QStringLiteral("poterilgot_svod_radio.frf")};
        t << c;

        c = ProviderCommand();
        c.item = QStringLiteral("N78");
        c.recipient = LossExportArgs::Radio;
        c.byResidents = true;
        c.kind = QStringLiteral("poterilgotpojilcam");
        c.templates = {QStringLiteral("poterilgotpojilcam_radio.frf")};
        c.emptyMessage = QStringLiteral("Нет льгот по радио");
        c.radioSubscriber = true;
        t << c;
        return t;
    }();
    return table;
}

void runProviderCommand(const ProviderCommand &c, QWidget *parent)
{
    // Order of a run: selection, export, check for an empty result, notice to the user, previews.
    // The export is built once, and each template then prints from it.
    CommandCursor cursor;
    try {
        selections::ReportDialog *d = reportDialog(kSelectionDialog);
        if (!showAndAccept(d))
            return;
        report::Variables &vars = app().reportVars;
        const int key = d->otborId();
        // Unlike the kinds with a prefixed label, a run without a selection prints no label here.
        vars.insert(QStringLiteral("otbor"), key != 0 ? d->selectionCaption() : QString());
        cursor.on();

        LossExportArgs args;
        args.recipient = c.recipient;
        args.byResidents = c.byResidents;
        if (c.contractFromOrganisation)
            args.contractNo = organisationText("ASSIST_NDOG_ANT");
        args.selectionId = key;
        args.includeRent = true;
        args.district = LossExportArgs::AllDistricts;
        app().lossExport.LossExportWideDocNumbers = c.wideDocNumbers;
        BuildLossExport(args);
        // The cursor is taken off here because message boxes and previews follow, which wait for
        // the user.
        cursor.off();

        // Only the exports by residents are checked for emptiness; the others go on to their
        // templates even without rows.
        if (c.byResidents && app().lossExport.arrays.LossResidentRows.isEmpty()) {
            msg::show(QStringLiteral("Внимание"), c.emptyMessage, msg::Icon::Warning);
            return;
        }
        // Written in both cases, so a run without a subscriber number clears the one left by an
        // earlier report.
        vars.insert(QStringLiteral("abonent"),
                    c.radioSubscriber ? QStringLiteral("Абонент ") + organisationText("ASSIST_NDOG_RAD") : QString());
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Сейчас будет сформирован отчет для печати."),
                  msg::Icon::Warning);
        // Each preview stands on its own; a cancelled template choice ends
        // the row there. Printing never stores the losses: only the city
        // centre's whole-organisation runs do.
        for (const QString &t : c.templates)
            if (!runKind(c.kind, t, parent))
                return;
    } catch (const std::exception &e) {
        cursor.off();
        errorhandler::report(e);
    }
}

// ------------------------------------------------------------ registration

void registerKindCommands()
{
    // The actions capture the item name and look the row up again when they run, so they hold no
    // reference to the loop variable.
    for (const KindCommand &c : kindCommands()) {
        const QString item = c.item;
        windows::registerAction(item, [item] {
            if (const KindCommand *cmd = findKindCommand(item))
                runKindCommand(*cmd);
        });
    }
    for (const ProviderCommand &c : providerCommands()) {
        const QString item = c.item;
        windows::registerAction(item, [item] {
            for (const ProviderCommand &p : providerCommands())
                if (p.item == item)
                    runProviderCommand(p);
        });
    }

    // The antenna list by houses: the rows of the server's procedure, the
    // organisation block and the subscriber number alone.
    StatementCommand byHouses;
    byHouses.item = QStringLiteral("N129");
    byHouses.procedure = QStringLiteral("PRINT_PO_DOMAM_ANT");
    byHouses.database = StatementDatabase::Main;
    byHouses.templateName = QStringLiteral("podomam_antenn.frf");
    byHouses.period = PeriodVariable::Current;
    byHouses.organisation = true;
    // Reads the number from the database when the statement is run, not at registration, so a
    // changed number is picked up without a restart.
    byHouses.afterDialog = [](StatementRun &) {
        app().reportVars.insert(QStringLiteral("abonent"), organisationText("ASSIST_NDOG_ANT"));
    };
    registerStatement(byHouses);
}

} // namespace reports

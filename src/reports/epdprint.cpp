/*
 * Carries the bill print from the user's command to a prepared report, a PDF or a preview. The
 * main-menu functions differ only in the callback they give runMainMenuPasses, which puts the
 * options, bank percentage and advertisement flag in place, selects the rows of a pass and calls
 * back to build it. The one-account print follows the same order with a single filter. Options,
 * row filter and requisites flag travel through state() and app(), so they must be set before a
 * build starts and the filter is cleared after it.
 */
#include "reports/epdprint.h"

#include "accounts/amountsdue.h"
#include "billing/period.h"
#include "platform/messages.h"
#include "platform/reportprepared.h"
#include "platform/reportpreview.h"
#include "reports/epd.h"
#include "reports/epdcommand.h"
#include "reports/epdoptions.h"
#include "reports/frame.h"
#include "selections/reportdialogs.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"

namespace reports::epd {

void setAdvertisementVariable()
{
    AppContext &a = app();
    fb::Query q(&a.IBDatabase1);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" ASSIST_REKLAMA_EPD "), QStringLiteral(" from "),
                         QStringLiteral(" T_ASSIST ")});
    q.open();
    // Neither a table without rows nor a null column stops the print; both give 0.
    const qint64 flag = q.isEmpty() || q.field(0).isNull() ? 0 : q.field(0).toInt();
    q.transaction()->commit();
    a.reportVars.set(QStringLiteral("reklama"), flag);
}

// The list of subsidised services and the ledger are read through two database connections, so the
// rows are matched to the services in memory by subsidisedChargeSum instead of in a join.
Decimal previousMonthSubsidyCharges(qint64 account, int month, int year, int share, int certificate, int rate)
{
    AppContext &a = app();
    const billing::Period before = billing::Period{month, year}.previous();
    QSet<qint64> subsidised;
    {
        fb::Query q(&a.IBDatabase1);
        q.setSql(QStringLiteral(" select USLUG_ID from S_USLUG where (USLUG_SUBSID=?) "));
        q.setParam(0, 1);
        q.open();
        for (q.first(); !q.eof(); q.next())
            subsidised.insert(q.field(0).toInt());
        q.transaction()->commit();
    }
    QList<ServiceCharge> rows;
    {
        QStringList where;
        QList<fb::Value> params;
        ledgerConditions(oneAccountFilter(account, before.month0, before.year, share, certificate, rate), where,
                         params);
        fb::Query q(&a.IBDatabaseNach);
        q.setSql(QStringLiteral(" select KOPLATE_USLUG_ID, KOPLATE_NACHFULL, KOPLATE_LGPOTERIFULL from T_KOPLATE where ") +
                 where.join(QStringLiteral(" and ")));
        // ledgerConditions fills the condition texts and their parameters together; the values
        // must be bound in the order in which it returned them.
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        for (q.first(); !q.eof(); q.next())
            rows << ServiceCharge{q.field(0).toInt(), q.field(1).toDecimal(4), q.field(2).toDecimal(4)};
        q.transaction()->commit();
    }
    return subsidisedChargeSum(rows, subsidised);
}

QString noMatchingDocumentText(const EpdOptions &o)
{
    QString t = QStringLiteral("Нет ни одного документа, отвечающего выбранным условиям: печатать нечего.");
    if (o.shares && (o.certificates || o.rateRecalcs))
        t += QStringLiteral(" Перерасчеты по справкам и по ставкам лицевых счетов, печатаемых по долям, входят в ЕПД "
                            "каждой доли.");
    return t;
}

namespace {

// The main-menu print's two passes: `runPass` builds the kind from the rows
// chosen and says whether anything was built. The whole-base pass first; the
// share pass only when it has rows and the first pass was not ended.
template <typename RunPass>
void runMainMenuPasses(const QString &kind, const EpdOptions &o, bool withSelection, int month, int year,
                       RunPass runPass)
{
    AppContext &a = app();
    // The build takes these from shared state and not as arguments, so they are set before the
    // template is chosen and before the first pass.
    state().options = o;
    a.EpdBankPercent = bankPercentFor(o);
    setAdvertisementVariable();
    const EpdPasses passes = mainMenuPasses(o, withSelection, month, year);
    const QString templateName = templateFor(kind, o);
    // Clears the filter and the flag on each way out of the function, the early returns included,
    // so that the next print does not start with this run's rows.
    struct Done {
        ~Done()
        {
            state().filter.reset();
            state().requisitesAccepted = false;
        }
    } done;
    // A new run starts with the requisites question open; it is closed below once the first pass
    // is built, so the share pass need not put it again.
    state().requisitesAccepted = false;
    // No slice answers the options (both the certificate and the rate
    // slices asked for, which no row is at once, or no rows at all): the
    // user is told, and neither a blank preview nor a blank file is made.
    const bool whole = hasLedgerRows(passes.wholeBase), shares = hasLedgerRows(passes.shares);
    if (!whole && !shares) {
        msg::warning(noMatchingDocumentText(o));
        return;
    }
    if (whole) {
        selectLedgerRows(passes.wholeBase);
        // A whole-base pass that was not built ends the run, so a refusal there is not followed by
        // the share pass.
        if (!runPass(templateName, false))
            return;
        // Built: the requisites were there, or the user chose to go on.
        state().requisitesAccepted = true;
    }
    if (!shares)
        return;
    // Replaces the first pass's selection, which is why that pass must be finished by now. Nothing
    // follows this pass, so its result is not looked at.
    selectLedgerRows(passes.shares);
    runPass(templateName, true);
}

} // namespace

MainMenuRun prepareMainMenuEpd(const QString &kind, const EpdOptions &o, bool withSelection, int month, int year,
                               QWidget *parent)
{
    MainMenuRun run;
    runMainMenuPasses(kind, o, withSelection, month, year, [&](const QString &templateName, bool shares) {
        std::shared_ptr<report::PreparedReport> &into = shares ? run.shares : run.whole;
        into = prepareKind(kind, templateName, parent);
        // Taken right after the share pass was prepared, while the counter in state() still speaks
        // of it.
        if (shares)
            run.shareRows = int(state().ledgerRowsRead);
        return into != nullptr;
    });
    return run;
}

MainMenuFiles writeMainMenuEpd(const QString &kind, const EpdOptions &o, bool withSelection, int month, int year,
                               const QString &wholePdf, const QString &sharesPdf, QWidget *parent)
{
    MainMenuFiles files;
    runMainMenuPasses(kind, o, withSelection, month, year, [&](const QString &templateName, bool shares) {
        KindPdf &into = shares ? files.shares : files.whole;
        into = writeKindPdf(kind, templateName, shares ? sharesPdf : wholePdf, parent);
        return into.built;
    });
    return files;
}

QList<report::PreviewWindow *> previewMainMenuEpd(const QString &kind, const EpdOptions &o, bool withSelection,
                                                  int month, int year, QWidget *parent,
                                                  const std::function<void(report::PreviewWindow &)> &onPage)
{
    QList<report::PreviewWindow *> shown;
    // The pass does not matter here: both previews go into one list in the order they were made,
    // and a null one is left out.
    runMainMenuPasses(kind, o, withSelection, month, year, [&](const QString &templateName, bool) {
        report::PreviewWindow *w = previewKindAsMade(kind, templateName, parent, onPage);
        if (w)
            shown << w;
        return w != nullptr;
    });
    return shown;
}

QList<report::PreviewWindow *> printEpdForSelection(QWidget *parent)
{
    QList<report::PreviewWindow *> shown;
    AppContext &a = app();
    a.ReportKind = defaultKind();
    optionsDialog()->prepareForPrint();

    auto *period = windows::instanceAs<selections::ReportDialog>(QStringLiteral("ASvodKoplateVibor"));
    if (!period)
        return shown;
    // Zeroed before showing, so that a dialog closed without an answer reads as a refusal and not
    // as the previous acceptance.
    period->Accepted = 0;
    windows::showModal(period);
    if (period->Accepted != 1)
        return shown;
    // A selection id of 0 means that the whole base is printed.
    const bool withSelection = period->otborId() != 0;
    const int month = period->PeriodMonth, year = period->PeriodYear;

    if (!askEpdOptions())
        return shown;
    const QString kind = optionsDialog()->EpdKind;

    // Reset before the passes, so that bringNotesInFront, called after the previews have opened,
    // deals with the notes of this run.
    state().notesShown = false;
    shown = previewMainMenuEpd(kind, state().options, withSelection, month, year, parent);
    bringNotesInFront();
    return shown;
}

std::shared_ptr<report::PreparedReport> prepareAccountEpd(const QString &kind, const EpdOptions &o, qint64 account,
                                                         int month, int year, int share, int certificate, int rate,
                                                         QWidget *parent)
{
    state().options = o;
    app().EpdBankPercent = bankPercentFor(o);
    selectLedgerRows(oneAccountFilter(account, month, year, share, certificate, rate));
    setAdvertisementVariable();
    std::shared_ptr<report::PreparedReport> prepared = prepareKind(kind, templateFor(kind, o, true), parent);
    // Unlike the main-menu run this has a single build and no early return, so the filter is reset
    // in place. A null report passes through to the caller.
    state().filter.reset();
    return prepared;
}

report::PreviewWindow *printEpdForAccount(accounts::AmountsDuePage &page)
{
    // Months count from 0, so 0 is January and a valid period; a negative month or an account
    // below 1 ends the command before the options window opens.
    if (page.account() <= 0 || page.periodMonth() < 0)
        return nullptr;
    if (!askEpdOptions())
        return nullptr;
    // Read once the options window has closed, together with the account and period below, so the
    // bill matches the page as it stands then.
    const accounts::DueSlice slice = page.currentSlice();
    state().notesShown = false;
    std::shared_ptr<report::PreparedReport> prepared =
        prepareAccountEpd(optionsDialog()->EpdKind, state().options, page.account(), page.periodMonth(),
                          page.periodYear(), slice.share, slice.certificate, slice.rateRecalculation, &page);
    if (!prepared)
        return nullptr;
    report::PreviewWindow *shown = showReportPreview(std::move(prepared), page.window());
    bringNotesInFront();
    return shown;
}

void registerEpdCommands()
{
    registerEpdOptionsWindow();
    // The callback drops the preview that printEpdForAccount returns; so does the menu action
    // below.
    accounts::AmountsDuePage::setBillsPrinter([](accounts::AmountsDuePage &p) { printEpdForAccount(p); });
    windows::registerAction(QStringLiteral("N29"), [] { printEpdForSelection(); });
}

} // namespace reports::epd

/*
 * Keeps the registry of report kinds and turns a kind's name and template into a preview, a
 * prepared report or a PDF. The output functions share one path, build(): it sets
 * app().ReportKind, loads the template, makes sure the ledger can be read, attaches the handlers
 * and prepares the report. The handlers find their kind again through app().ReportKind, so that
 * must be set before they are attached or run. The rest are helpers for the kinds: the account
 * selection join, money text and the organisation header variables.
 */
#include "reports/frame.h"
#include "billing/waitingrebuilds.h"

#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/reportnumbers.h"
#include "platform/reportrender.h"
#include "platform/reportpreview.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/reportlookup.h"

#include <QCoreApplication>
#include <QPointer>

namespace reports {

namespace {

// Created at the first call, so a registration made during static initialisation already finds the
// list.
QList<KindDescription> &kinds()
{
    static QList<KindDescription> list;
    return list;
}

} // namespace

// ------------------------------------------------------------ registry

void registerKind(const KindDescription &description)
{
    // A name belongs to one kind at a time, the latest registered. If an earlier kind has names a
    // and b, registering b and c leaves it with a alone.
    for (const QString &name : description.names)
        unregisterKind(name);
    kinds().append(description);
}

void unregisterKind(const QString &name)
{
    QList<KindDescription> &list = kinds();
    // Runs backwards so that removeAt() does not shift entries still to be visited.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        list[i].names.removeAll(name);
        // A kind is dropped with its last name, since nothing could find it any more.
        if (list[i].names.isEmpty())
            list.removeAt(i);
    }
}

// Returns null for an unknown name. The pointer leads into the registry's list, so it must not be
// kept across a registration or removal.
const KindDescription *findKind(const QString &name)
{
    for (const KindDescription &k : kinds())
        for (const QString &n : k.names)
            if (n == name) // exactly: "epdnach" is not "EPDNach"
                return &k;
    return nullptr;
}

QList<KindDescription> registeredKinds() { return kinds(); }

// ------------------------------------------------------------ the build

void manualBuild(report::Report &r)
{
    const KindDescription *k = findKind(app().ReportKind);
    if (!k || !k->build)
        return; // a kind with nothing to print: no band, no variable, no query
    // Values left under the kind's own variable names are removed first, so build() does not print
    // those of an earlier run where it sets none.
    for (const QString &v : k->variables)
        r.variables().remove(v);
    k->build(r);
}

// Only two kinds let the user's setting decide on the main page header; for other kinds, and for
// other bands, e.visible is left untouched.
void beginBand(report::Report &, report::BandEvent &e)
{
    const QString &kind = app().ReportKind;
    if (kind != QLatin1String("spisoklskapital") && kind != QLatin1String("unshahmatica"))
        return;
    if (e.band.name.compare(QLatin1String("MainPageHeader"), Qt::CaseInsensitive) == 0)
        e.visible = !app().HideMainPageHeader;
}

// Needs app().ReportKind set. onBeforePrint is assigned in both cases, so a handler from a kind
// attached earlier cannot stay on the report.
void attachFrame(report::Report &r)
{
    r.onManualBuild = manualBuild;
    r.onBeginBand = beginBand;
    const KindDescription *k = findKind(app().ReportKind);
    if (k && k->beforePrint)
        r.onBeforePrint = k->beforePrint;
    else
        r.onBeforePrint = nullptr;
}

namespace {

// Loads the kind's template and builds it; null as prepareKind tells.
std::shared_ptr<report::PreparedReport> build(report::Report &rep, const QString &kind, const QString &templateName,
                                              QWidget *parent)
{
    // Set before anything else because attachFrame() and manualBuild() look the kind up by it. It
    // keeps this value after the return, even when the build fails.
    app().ReportKind = kind;
    if (!loadReportTemplate(rep, templateName, parent))
        return nullptr;
    // Accounts whose amounts due wait for their rebuild are rebuilt before
    // any kind reads the ledger, or nothing is built.
    if (!billing::ledgerReadyToRead(parent))
        return nullptr;
    attachFrame(rep);
    // Failures end as null here instead of passing on: a refusal adds no second message, while
    // other standard exceptions are reported first. Callers need only test for null.
    try {
        return rep.prepare();
    } catch (const KindRefused &) {
        return nullptr; // the kind told the user already
    } catch (const std::exception &e) {
        errorhandler::report(e);
        return nullptr;
    }
}

} // namespace

std::shared_ptr<report::PreparedReport> prepareKind(const QString &kind, const QString &templateName, QWidget *parent)
{
    report::Report rep(app().reportVars);
    return build(rep, kind, templateName, parent);
}

// Pages go to the PDF as they are made, through the page sink, and finish() completes the file
// with the final head. out.built is set only after finish() has succeeded, so a refused build or a
// failed file returns before it.
KindPdf writeKindPdf(const QString &kind, const QString &templateName, const QString &pdfPath, QWidget *parent)
{
    report::Report rep(app().reportVars);
    report::PdfStream pdf(pdfPath);
    // A file that cannot be written refuses every page; finish() tells why.
    rep.setPageSink([&pdf](const report::PreparedReport &head, report::PreparedPage &&page) { pdf.add(head, page); });
    const std::shared_ptr<report::PreparedReport> head = build(rep, kind, templateName, parent);
    KindPdf out;
    if (!head)
        return out;
    QString error;
    if (!pdf.finish(*head, &error)) {
        msg::error(error);
        return out;
    }
    out.built = true;
    // The page figures come from the report itself, which must therefore outlive the build.
    out.pages = rep.pagesMade();
    out.pagesHeldPeak = rep.pagesHeldPeak();
    return out;
}

// Shows the window at the first page instead of after the last. The sink and the window share one
// CompactReport: the sink appends pages to it while the window reads it, and pagesAdded() tells
// the window that it grew.
report::PreviewWindow *previewKindAsMade(const QString &kind, const QString &templateName, QWidget *parent,
                                         const std::function<void(report::PreviewWindow &)> &onPage)
{
    report::Report rep(app().reportVars);
    auto pages = std::make_shared<report::CompactReport>();
    // Reads as null until the first page has come, and again if the window is destroyed while
    // events are processed during the build.
    QPointer<report::PreviewWindow> w;
    // Called by the sink for the first page, or after the build when no page came, so an empty
    // report still gets a window.
    const auto show = [&] {
        w = showReportPreview(std::shared_ptr<const report::CompactReport>(pages), parent);
        if (const KindDescription *k = findKind(kind); k && k->objectClick)
            w->onObjectClick = k->objectClick;
    };
    rep.setPageSink([&](const report::PreparedReport &head, report::PreparedPage &&page) {
        // Copied again with each page, so the window has the title and styles as they stand at
        // that point of the build.
        pages->head.title = head.title;
        pages->head.styles = head.styles;
        pages->pages.append(page);
        const int n = pages->pages.count();
        if (!w) {
            show();
        } else if (n % 64 == 0) {
            // The refresh is batched: a report of 130 pages opens at page 1, refreshes at 64 and
            // 128, and gets its last refresh after the build.
            w->pagesAdded();
        }
        // The window paints its first page, and its count grows, while the
        // build goes on; the user's input waits for the build's end.
        if (w && (n == 1 || n % 64 == 0))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (w && onPage)
            onPage(*w);
    });
    const std::shared_ptr<report::PreparedReport> head = build(rep, kind, templateName, parent);
    // The build can fail after pages were already shown; the partial preview is closed so that it
    // cannot pass for a whole report.
    if (!head) {
        if (w)
            w->close();
        return nullptr;
    }
    pages->head.title = head->title;
    pages->head.styles = head->styles;
    // Set before the last pagesAdded(), so the window finds the report complete when it refreshes.
    pages->complete = true;
    if (!w)
        show();
    else
        w->pagesAdded();
    return w;
}

report::PreviewWindow *runKind(const QString &kind, const QString &templateName, QWidget *parent)
{
    return showKind(kind, prepareKind(kind, templateName, parent), parent);
}

// Accepts the null of a failed prepareKind() and returns null, which lets runKind() chain the two
// without a check.
report::PreviewWindow *showKind(const QString &kind, std::shared_ptr<report::PreparedReport> prepared, QWidget *parent)
{
    if (!prepared)
        return nullptr;
    report::PreviewWindow *w = showReportPreview(std::move(prepared), parent);
    // The click belongs to the kind this preview shows, whatever runs later.
    if (const KindDescription *k = findKind(kind); k && k->objectClick)
        w->onObjectClick = k->objectClick;
    return w;
}

// ------------------------------------------------------------ shared pieces

selections::SqlPart accountJoin(const QString &accountColumn)
{
    // The join depends on the current user, so the same query can cover different accounts for
    // different users.
    return selections::selectionJoin(accountColumn, app().CurrentUserId);
}

QString moneyText(const Decimal &v)
{
    return report::numberText(v, 2);
}

// Lists the names setOrganisationHeader() fills for the same argument; the two must be kept in
// step.
QStringList organisationHeaderVariables(OrgHeader which)
{
    if (which == OrgHeader::OrgAndPeriod)
        return {QStringLiteral("org"), QStringLiteral("period")};
    return {QStringLiteral("org"), QStringLiteral("directorfio"), QStringLiteral("directordolj"),
            QStringLiteral("typejilfond"), QStringLiteral("period")};
}

// Each name listed for the chosen header is set even when its table has no row: it then gets an
// empty string, so no older value remains.
void setOrganisationHeader(report::Variables &vars, OrgHeader which)
{
    AppContext &a = app();
    {
        fb::Query q(&a.IBDatabase1);
        q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_ASSIST.*, "), QStringLiteral(" STREET_NAME, "),
                             QStringLiteral(" TIPSTREET_NAME, "), QStringLiteral(" TIPGILFOND_NAME "),
                             QStringLiteral(" from "), QStringLiteral(" T_ASSIST "),
                             QStringLiteral(" left join S_STREET on (ASSIST_STREET_ID=STREET_NPP) "),
                             QStringLiteral(" left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) "),
                             QStringLiteral(" left join S_TIPGILFOND on (ASSIST_TIPGILFOND_ID=TIPGILFOND_NPP) ")});
        q.open();
        const auto field = [&q](const char *name) {
            // Fields are read by name because T_ASSIST.* leaves the column positions to the
            // table's definition.
            return q.isEmpty() ? QString() : q.field(QLatin1String(name)).toString();
        };
        vars.insert(QStringLiteral("org"), field("ASSIST_NAMEFULL"));
        if (which == OrgHeader::Full) {
            vars.insert(QStringLiteral("directorfio"), field("ASSIST_DIREKTOR"));
            vars.insert(QStringLiteral("directordolj"), field("ASSIST_DIREKTORDOLJ"));
            vars.insert(QStringLiteral("typejilfond"), field("TIPGILFOND_NAME"));
        }
        // Commits only after the values have been copied into vars, as the query's fields are not
        // needed beyond this point.
        q.transaction()->commit();
    }
    fb::Query s(&a.IBDatabase1);
    s.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_GLOBAL_SETTINGS.* "), QStringLiteral(" from "),
                         QStringLiteral(" T_GLOBAL_SETTINGS ")});
    s.open();
    vars.insert(QStringLiteral("period"),
                s.isEmpty() ? QString() : s.field(QStringLiteral("GLOBAL_SETTINGS_NAME")).toString());
    s.transaction()->commit();
}

// Both ends are included: stem "s" from 1 to 3 gives s1, s2, s3. The list is empty when from is
// greater than to.
QStringList numbered(const QString &stem, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << stem + QString::number(i);
    return out;
}

} // namespace reports

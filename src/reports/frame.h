#pragma once
// The build frame of the code-built reports.
//
// A report kind is a block of code that fills a template band by band: it
// reads the database, sets report variables and shows the template's bands
// by name in the order they are to appear (report::Report::showBand,
// newPage, findObject). The report layer is the only engine: a kind never
// draws or prints by itself.
//
// A command (menu item, button) asks its parameters in a report dialog
// (selections/reportdialog.h), copies what its kind needs into app() and
// runs the kind:
//
//     auto *d = windows::instanceAs<selections::SelectionDialog>("ASvodKoplateVibor1");
//     d->Accepted = 0;
//     windows::showModal(d);
//     if (d->Accepted != 1) return;
//     app().reportVars.insert("otbor", d->otborId() ? d->selectionCaption() : QString());
//     reports::runKind("svodpodomam", "svodpodomam.frf");
//
// runKind writes the kind into app().ReportKind, finds and loads the
// template (loadReportTemplate: the data folder's Report, then the
// program's, then the user's choice), builds it through the registry
// (onManualBuild dispatches on ReportKind, compared exactly, letter case
// included; an unknown kind builds a report without bands and is no error)
// and shows the preview, which does not block.
//
// A later part adds a kind by registering it once at start (in
// reports::registerKinds(), kinds.cpp) and putting its template into
// Report/ (docs/report-templates.md):
//
//     reports::KindDescription k;
//     k.names = {"svodpodomam"};
//     k.templates = {"svodpodomam.frf"};
//     k.bands = {"ReportTitle1", "MasterData1", "ReportSummary1"};
//     k.variables = {"org", "period", "dom", "summa"};
//     k.build = [](report::Report &r) { ... r.showBand("MasterData1"); ... };
//     reports::registerKind(k);
//
// The rules every kind keeps:
//   - The variables it sets itself are listed in `variables`: the frame
//     clears them before the kind runs, so nothing of an earlier report is
//     printed where the kind sets a value only under a condition. Variables
//     set at start-up or by the command are not listed and stay.
//   - It narrows its accounts to the dialog's selection only through
//     accountJoin() (the current user's report account list, an inner join).
//   - Every value reaches SQL as a bound parameter.
//   - Money goes into variables through moneyText() (kopecks, decimal comma)
//     or as a Decimal printed with a format ("[SUMMA:0.00]").
//   - A test loads each registered kind's templates and checks that they
//     have every band in `bands` and every object in `objects`.
#include "platform/reportengine.h"
#include "selections/selectionsql.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

namespace report {
class PreviewWindow;
struct ClickInfo;
}

namespace reports {

struct KindDescription {
    QStringList names;     // the ReportKind values this block serves
    QStringList templates; // the templates its commands load ("svodpodomam.frf")
    QStringList bands;     // the bands it shows
    QStringList objects;   // the page objects it finds (to show, hide or change)
    QStringList variables; // the report variables it sets itself
    std::function<void(report::Report &)> build;
    // Optional: an object's text as it is placed (rich texts from files).
    std::function<void(report::Report &, report::ObjectEvent &)> beforePrint;
    // Optional: a click on an object of the preview (drill-down).
    std::function<void(const report::ClickInfo &)> objectClick;
};

// Thrown by a kind that found its input unusable and has told the user so
// (through msg::): prepareKind then returns null and nothing is shown.
class KindRefused : public std::runtime_error {
public:
    explicit KindRefused(const QString &why) : std::runtime_error(why.toStdString()) {}
};

// Registers (or replaces, name by name) a kind.
void registerKind(const KindDescription &description);
void unregisterKind(const QString &name);
// The kind registered under exactly `name`; nullptr when none.
const KindDescription *findKind(const QString &name);
QList<KindDescription> registeredKinds();

// The registrations of every kind of the program; called once at start
// (program::registerAllWindows).
void registerKinds();

// The handlers the frame gives a report: the build by app().ReportKind, the
// band-start hook and the kind's own before-print hook.
void attachFrame(report::Report &r);
void manualBuild(report::Report &r);
// "MainPageHeader" is left out while app().HideMainPageHeader is set, for
// the kinds "spisoklskapital" and "unshahmatica" only.
void beginBand(report::Report &r, report::BandEvent &e);

// Sets ReportKind, finds and loads the template and builds the kind. Null
// when the template was not found or could not be read (the user was told)
// or the build failed (the error handler was told).
std::shared_ptr<report::PreparedReport> prepareKind(const QString &kind, const QString &templateName,
                                                    QWidget *parent = nullptr);
// prepareKind straight into a PDF file: each page is drawn into the file as
// soon as it is finished and dropped, so the build holds a page or two
// whatever the report's length. `built` is false when nothing was built
// (as prepareKind's null) or the file could not be written (told through
// msg::); a file of that name then keeps what it had.
struct KindPdf {
    bool built = false;
    int pages = 0;
    int pagesHeldPeak = 0; // the most pages the build held at once
};
KindPdf writeKindPdf(const QString &kind, const QString &templateName, const QString &pdfPath,
                     QWidget *parent = nullptr);
// prepareKind into a preview of compact pages (reportpages.h), for reports
// of thousands of pages: the preview opens, showing the first page, as soon
// as that page is made, and the rest come in while the build goes on; every
// page is kept compactly, none whole. Null when nothing was built (a preview
// opened by then is closed). `onPage`, when given, is called with the
// preview after each page it takes.
report::PreviewWindow *previewKindAsMade(const QString &kind, const QString &templateName, QWidget *parent = nullptr,
                                         const std::function<void(report::PreviewWindow &)> &onPage = {});
// prepareKind and the preview (not modal). Null when nothing was built.
report::PreviewWindow *runKind(const QString &kind, const QString &templateName, QWidget *parent = nullptr);
// The preview of what prepareKind built for `kind` (with the kind's click
// handler); null for nothing built.
report::PreviewWindow *showKind(const QString &kind, std::shared_ptr<report::PreparedReport> prepared,
                                QWidget *parent = nullptr);

// ---- pieces the kinds share ----

// The join of a kind's rows with the current user's report account list on
// `accountColumn` (LS_NPP, KOPLATE_NOMLS_ID, ...); bind its params where
// the text stands.
selections::SqlPart accountJoin(const QString &accountColumn);

// Money as the kinds print it: rounded to kopecks (halves to the even
// kopeck), two decimals, decimal comma: "1234,56", "0,00", "-5,10"; the
// same text a template prints for "[SUMMA:0.00]" (report::numberText).
QString moneyText(const Decimal &v);

// The organisation header: "org", "directorfio", "directordolj",
// "typejilfond" from T_ASSIST and "period" from the settings; the short form
// sets only "org" and "period".
enum class OrgHeader { Full, OrgAndPeriod };
void setOrganisationHeader(report::Variables &vars, OrgHeader which = OrgHeader::Full);
QStringList organisationHeaderVariables(OrgHeader which = OrgHeader::Full);

// "LsN1" ... "LsN10": names of numbered variables, for KindDescription::variables.
QStringList numbered(const QString &stem, int from, int to);

} // namespace reports

#pragma once
// The report commands of the main menu whose pages are built in code, and
// the detail reports opened from their previews.
//
// A command is a row of a table, not a handler of its own: the menu item,
// its chain of report dialogs with their presets, the kind and its
// template, what it copies from the dialogs into app() (the range, the
// percentage, the register dates, the house, the two breakdowns) and which
// report variables it sets ("otbor", "period", "periodb", "periode",
// "procent", "title"). registerKindCommands() registers one action per row
// under the item's objectName, which enables the item in the main menu.
//
// runKindCommand() runs a row:
//   1. presets (the field-set title when empty, SUMMA of "AViborSummaP"
//      100 or hidden with its label, OneHouseRequired of "AViborDom");
//   2. each dialog in turn: Accepted cleared, shown modally, the command
//      ends unless it is 1; the variables a dialog gives are set as soon as
//      it is accepted ("otbor" from the dialog with the selection field,
//      "period" from the range dialog, "title" from the field-set dialog),
//      so a later cancel leaves them set and writes no field of app();
//   3. the fields of app(), HideMainPageHeader, the kind (reports::runKind):
//      template lookup, build, preview;
//   4. on every way out the default cursor, SUMMA and its label visible.
// The payment list by account ("Поступления по л.с.") writes its selection
// step's lists beside its build (selections::ListWriter): the build keeps the
// accounts the selection chose, the command waits for the lists' commit
// before it shows anything, and a failed write is its failure.
// The two account lists with a drill-down (LgLS and VseOplatiLS) give their
// preview a click handler that holds what that preview was built for (its
// kind, register dates, selection and headings), so a detail opened from it
// later shows that preview's figures, whatever ran since.
//
// The provider benefit-loss commands (antenna, radio) run the loss builder
// for their one service and print its arrays; the list by houses prints the
// rows of PRINT_PO_DOMAM_ANT through the statement frame.
#include "platform/decimal.h"
#include "reports/lossexport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace report {
class PreparedReport;
class PreviewWindow;
class Report;
struct ClickInfo;
}

namespace reports {

// "otbor": none; the frame's rule (empty for key 0); or the bare
// "Наименование выборки: " for key 0.
enum class SelectionLabel { None, Frame, Prefixed };
enum class PeriodText { None, Current, Range };
enum class SumPreset { None, Hundred, Hidden };

// When the wait cursor goes on: never, from the start, or after the OK of
// dialog n (kLastDialog: the last of the chain).
constexpr int kNoWait = -3;
constexpr int kLastDialog = -2;
constexpr int kFromStart = -1;

struct KindCommand {
    QString item;
    QStringList dialogs;          // report dialogs' instance names, in order
    QString kind;
    QString templateName;
    SelectionLabel otbor = SelectionLabel::Frame;
    PeriodText period = PeriodText::None;
    bool rangeFields = false;     // ReportMonthFrom ... ReportYearTo
    bool percent = false;         // ReportPercent, "procent"
    bool dates = false;           // ReportDateFrom, ReportDateTo
    bool periodBounds = false;    // "periodb", "periode"
    bool hideMainPageHeader = false;
    bool oneHouse = false;        // OneHouseRequired 1 before "AViborDom"
    QString titlePreset;          // the field-set title when it is empty
    SumPreset sum = SumPreset::None;
    int waitAfter = kLastDialog;
    bool waitOffBeforeLookup = false;
    // The payment list by account: its sums and accounts read ahead from the
    // range dialog's OK (see ledgerstatements.h).
    bool listAhead = false;
};

// The table of the commands, in menu order.
const QList<KindCommand> &kindCommands();
const KindCommand *findKindCommand(const QString &item);

// The first and the last day of a range of months (months from 0): the
// 1st of the first month, the last day of the last one.
QDate firstDayOf(int month0, int year);
QDate lastDayOf(int month0, int year);

// Runs a row; null when nothing was shown.
report::PreviewWindow *runKindCommand(const KindCommand &c, QWidget *parent = nullptr);

// ---- the drill-down ----

enum class DetailKind { BenefitLosses, Payments }; // LgUslLS, VseOplatiUSL

// The books a detail lays its lines out by: the services in book order
// (each code once), the benefits, the current period's name.
struct DetailBooks {
    struct Service {
        int code;
        QString name;
    };
    struct Benefit {
        int key;
        QString name;
    };
    QList<Service> services;
    QList<Benefit> benefits;
    QString period;
};
DetailBooks readDetailBooks();

// The statements of a preview's details (the account's address, its sums),
// prepared at the first detail and kept while the preview is open, so that a
// detail prepares nothing and reads each database in one transaction.
class DetailStatements;
std::shared_ptr<DetailStatements> newDetailStatements();

// What a detail needs of the preview it was opened from.
struct DetailContext {
    DetailKind kind = DetailKind::BenefitLosses;
    QDate dateFrom, dateTo;   // register dates of the payment list
    bool selection = false;   // the list was narrowed to the user's account list
    QString otbor, periodb, periode; // the list's headings
    // Read when the preview opened (detailContextFor); null: read by each
    // detail.
    std::shared_ptr<const DetailBooks> books;
    // Shared by the preview's details (newDetailStatements()); null: each
    // detail prepares its own.
    std::shared_ptr<DetailStatements> statements;
};

// The context of a preview of `mainKind` ("LgLS" or "VseOplatiLS") as the
// command leaves it now; false for any other kind.
bool detailContextFor(const QString &mainKind, DetailContext *out);
// The account key of a clicked object: its tag as a positive integer; 0 for
// none (an empty or other tag, an object that is not a text).
int drillDownKeyOf(const report::ClickInfo &click);
// The account of the last detail opened (0 before any).
int lastDrillDownKey();
// A click in a preview: with a key held, on a text object carrying an
// account key, opens the detail in a preview of its own. Nothing otherwise.
void detailClick(const DetailContext &ctx, const report::ClickInfo &click, QWidget *parent = nullptr);
// The detail of one account built into `rep` (its template loaded), without
// windows: the one grouped query, then the bands.
std::shared_ptr<report::PreparedReport> buildDetail(report::Report &rep, const DetailContext &ctx, int account);
// The detail's template lookup and build; null when cancelled or failed
// (the user was told).
std::shared_ptr<report::PreparedReport> prepareDetail(const DetailContext &ctx, int account, QWidget *parent = nullptr);

// ---- the provider benefit-loss reports ----

struct ProviderCommand {
    QString item;
    LossExportArgs::Recipient recipient = LossExportArgs::Antenna;
    bool byResidents = false;
    bool contractFromOrganisation = false; // ASSIST_NDOG_ANT as the contract
    QString kind;
    QStringList templates;
    QString emptyMessage;                  // the lists by residents
    bool radioSubscriber = false;          // "abonent": "Абонент " + ASSIST_NDOG_RAD
    // The benefit documents' numbers in the provider's file: 8 characters,
    // set by every run, so that a run of the city centre's commands before
    // it never changes the layout.
    bool wideDocNumbers = false;
};
const QList<ProviderCommand> &providerCommands();
void runProviderCommand(const ProviderCommand &c, QWidget *parent = nullptr);

// Registers every row of both tables and the list by houses ("N129").
void registerKindCommands();

} // namespace reports

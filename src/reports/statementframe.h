#pragma once
// The command frame of the query-backed reports of the main menu.
//
// A statement is one row of a table, not a handler of its own: the menu
// item, the parameter dialog, the selectable procedure with its twin, the
// period arguments and the fixed ones, the database, the template and the
// variables. registerStatement() keeps the row and registers an action under
// the item's objectName, which enables the item in the main menu:
//
//     reports::StatementCommand c;
//     c.item = "N10";                                  // the menu item
//     c.dialog = "AViborPeriod";                       // range and selection
//     c.askType = true;                                // "простой" / "сложный"
//     c.procedure = "SVOD_KOPLATE_LS";                 // under a selection
//     c.twin = "SVOD_KOPLATE_LS_NOOTBOR";              // key 0: every account
//     c.periodArgs = reports::PeriodArgs::Range;       // month from 0, year, month, year
//     c.fixedArgs = {1};                               // then the fixed arguments
//     c.templateName = "svodkoplatepols.frf";          // "простой": svodkoplatepols_p.frf
//     reports::registerStatement(c);
//
// runStatement() runs one row, in this order:
//   1. beforeDialog (fills a list, relabels a field; false ends the command);
//   2. the dialog: Accepted cleared, shown modally, nothing more unless it
//      is 1; then, with askType, "AViborTypeOborot" the same way;
//      dialogClosed runs on every way out of the dialog;
//   3. the variables every statement template prints, each set or emptied
//      so that nothing of an earlier report shows: "otbor" (the dialog's
//      selection caption, empty for key 0 or without a dialog), "period"
//      (the range "с … по …", the single period's name, the current period
//      or empty, as `period` says), "dolg" (empty unless a hook sets it);
//      with `organisation` the organisation block ("org", "directorfio",
//      "directordolj", "typejilfond") first;
//   4. afterDialog: further variables and arguments, or a query of its own
//      (StatementRun::sql and params);
//   5. under the wait cursor: the template (loadReportTemplate: data
//      folder, program folder, the user's choice; a cancel ends here), the
//      connection's context (setReportContext: the current user and whether
//      a selection is in force, which the server's procedures read), the
//      query " select * from NAME(?, ?, …) " with every value bound, in a
//      transaction of its own ("read_committed", "rec_version", "nowait"),
//      the build over its rows (report::QueryDataSource named "rows"), the
//      commit, and the preview (not modal). The prepared report owns its
//      pages, so the query is closed when the command returns.
// A failing query or build reaches the application's error handler and shows
// nothing; the default cursor comes back on every way out.
//
// Which procedure: `procedure` while the dialog's selection key is not 0
// (a saved selection, every account -1, the cross selection -1000), `twin`
// when it is 0; without a twin `procedure` always.
#include "platform/fbdb.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace report {
class PreparedReport;
class Report;
class PreviewWindow;
class Variables;
}
namespace selections {
class ReportDialog;
}

namespace reports {

enum class StatementDatabase { Charges, Main }; // app().IBDatabaseNach or app().IBDatabase1
enum class PeriodArgs { None, Single, Range };   // the period arguments first in the call
enum class PeriodVariable { Dialog, Current, Empty };

struct StatementRun;

struct StatementCommand {
    QString item;                  // the menu item's objectName
    QString dialog;                // the report dialog's instance name; empty: none
    bool askType = false;          // "AViborTypeOborot" after the dialog
    bool typeKeepsTemplate = false; // asks the type, loads templateName whatever is chosen
    QString procedure;             // the selectable procedure (under a selection)
    QString twin;                  // the one for key 0; empty: `procedure` always
    PeriodArgs periodArgs = PeriodArgs::None;
    QList<fb::Value> fixedArgs;    // after the period and the hook's arguments
    StatementDatabase database = StatementDatabase::Charges;
    QString templateName;          // "svodkoplatepols.frf"; "простой" inserts "_p"
    PeriodVariable period = PeriodVariable::Dialog;
    bool organisation = false;     // the organisation block
    bool dateFilter = false;       // "Дата п/п" of "AOtchetSpisokCombo" filters ret_date
    // The rows' "FIO" under a "Собственник" heading: the account's owner
    // (accountOwners), or nothing, in place of the ledger's payer; the
    // rows name their account by its number in "NAME".
    bool ownerInFio = false;
    std::function<bool(StatementRun &)> beforeDialog;
    std::function<void(StatementRun &)> dialogClosed;
    std::function<void(StatementRun &)> afterDialog;
};

// One run of a command: what its dialog gave and what the query will be.
struct StatementRun {
    explicit StatementRun(const StatementCommand &c) : command(c) {}
    const StatementCommand &command;
    selections::ReportDialog *dialog = nullptr; // null without a dialog
    int selectionKey = 0;
    bool simple = true;          // "простой" chosen (or no type asked)
    QString templateName;        // the template to load
    QList<fb::Value> args;       // the call's arguments: period, hook's, fixed
    QStringList sql;             // a query of its own (afterDialog); empty: the call
    QList<fb::Value> params;     // the parameters of `sql`
    QString where;               // a condition on the call's rows, with `whereParams`
    QList<fb::Value> whereParams;
    bool stop = false;           // the hook told why the statement is not made
};

// " select * from NAME(?, ?, …) ", one ? per argument; no parentheses without.
QString procedureCall(const QString &name, int argCount);
// The procedure a command calls for a selection key (`twin` for key 0).
QString procedureFor(const StatementCommand &c, int selectionKey);
// The template a command loads: with the type asked "простой" inserts "_p"
// before the ending ("svodkoplatepols.frf" -> "svodkoplatepols_p.frf").
QString templateFor(const StatementCommand &c, bool simple);
// The period arguments of a dialog, months from 0.
QList<fb::Value> periodArguments(PeriodArgs kind, const selections::ReportDialog &d);
// "с <first> по <last>" of a range dialog.
QString rangeText(const selections::ReportDialog &d);

// Sets the two context values of the connection that the statement
// procedures read: 'CurrentUserId' and 'ReportSelection' ('1' or '0').
void setReportContext(fb::Query &q, int userId, bool selectionInForce);

// Keeps the row and registers its action under `item`.
void registerStatement(const StatementCommand &c);
const StatementCommand *findStatement(const QString &item);
QList<StatementCommand> registeredStatements();

// The data step of a run, without windows: on `db`, in a transaction of its
// own, the context values, the query `sql` with `params` bound, the build of
// `rep` (a loaded template) over its rows ("rows"), the commit. Errors
// pass through. First the accounts waiting for their rebuild are rebuilt
// (billing::ledgerReadyToRead): while one stays held the user is told which
// and null is returned, nothing read.
std::shared_ptr<report::PreparedReport> buildStatement(report::Report &rep, fb::Database &db, const QString &sql,
                                                       const QList<fb::Value> &params, int userId,
                                                       bool selectionInForce, bool ownerInFio = false);

// The owner of each account by its number (LS_NOMLS): a resident still
// registered and marked "Собственник", the ЕПД's payer first among several,
// then the first entered. An account with no owner is not in the map, nor is
// a number two accounts share (whose owner could not be told).
QHash<QString, QString> accountOwners(fb::Database &main);

// Runs a command (see above). Null when nothing was shown.
report::PreviewWindow *runStatement(const StatementCommand &c, QWidget *parent = nullptr);
// The same without the preview.
std::shared_ptr<report::PreparedReport> prepareStatement(const StatementCommand &c, QWidget *parent = nullptr);

// "Открыть отчет": a prepared report saved earlier, chosen in ReportSave of
// the data folder (made when missing), shown without reading any database.
report::PreviewWindow *openSavedReport(QWidget *parent = nullptr);

// The statements of the main menu (statements.cpp) and "Открыть отчет".
void registerStatementCommands();

// Tests: sees every query a statement opens, with its parameters.
void setStatementQueryObserver(std::function<void(const QString &sql, const QList<fb::Value> &params)> observer);

} // namespace reports

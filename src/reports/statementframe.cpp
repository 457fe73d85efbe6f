/*
 * Runs the query-backed reports of the main menu from a table of commands held in a process-wide
 * list. An action finds its row by item name; the run then shows the dialogs, fills the shared
 * report variables, assembles SQL with positional parameters, loads the template and builds the
 * pages from the rows. The order matters: the variables must be set before the report object is
 * made from them, and the connection's context before the statement's query opens. Saved reports
 * go to the same preview without this path. Cancelled and failed runs both come back as null.
 */
#include "reports/statementframe.h"
#include "billing/waitingrebuilds.h"

#include "platform/filechoice.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "reports/frame.h"
#include "selections/reportdialog.h"
#include "selections/reportdialogs.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"
#include "platform/atexit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QSet>
#include <optional>
#include <stdexcept>

namespace reports {

namespace {

// A local static is constructed on first use, so the list exists whenever the first registration
// arrives, whatever the initialisation order of other units.
QList<StatementCommand> &statements()
{
    static QList<StatementCommand> list;
    return list;
}

std::function<void(const QString &, const QList<fb::Value> &)> &queryObserver()
{
    static std::function<void(const QString &, const QList<fb::Value> &)> f;
    return f;
}

// The SQL-wait cursor while a statement reads; the default one back on every
// way out.
struct WaitCursor {
    // Override cursors form a stack in Qt: one restore must answer each set. That is why copying
    // is deleted, as a copy would restore twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

const QString kRowsSource = QStringLiteral("rows");

// The rows of a query with "FIO" read from the owners by account number
// ("NAME"): nothing where the account has no owner.
class OwnerInFio : public report::DataSource {
public:
    // Both column positions are looked up once, as value() is called for each cell. The rows are
    // held by reference and must outlive this object; the owners' map is its own.
    OwnerInFio(const report::DataSource &rows, QHash<QString, QString> owners)
        : m_rows(rows), m_owners(std::move(owners)), m_fio(rows.fieldIndex(QStringLiteral("fio"))),
          m_name(rows.fieldIndex(QStringLiteral("name")))
    {
    }
    int rowCount() const override { return m_rows.rowCount(); }
    int fieldIndex(const QString &folded) const override { return m_rows.fieldIndex(folded); }
    QVariant value(int row, int field) const override
    {
        // Without a "name" column there is no key to look up, so the query's own value passes
        // through.
        if (field != m_fio || m_name < 0)
            return m_rows.value(row, field);
        // The number is trimmed because accountOwners trims its keys; a padded one would miss. An
        // absent key yields a null string, which leaves the cell blank.
        return m_owners.value(m_rows.value(row, m_name).toString().trimmed());
    }

private:
    const report::DataSource &m_rows;
    const QHash<QString, QString> m_owners;
    const int m_fio, m_name;
};

// Steps 1 to 4 of a run: false when the command ends before any data is read.
bool askAndSetVariables(StatementRun &run)
{
    const StatementCommand &c = run.command;
    // A refusal here returns before the guard below exists, so dialogClosed does not run for it.
    if (c.beforeDialog && !c.beforeDialog(run))
        return false;
    if (!c.dialog.isEmpty()) {
        run.dialog = windows::instanceAs<selections::ReportDialog>(c.dialog);
        if (!run.dialog)
            throw std::runtime_error("Нет окна параметров отчета " + c.dialog.toStdString());
        bool accepted = false;
        {
            // The inner block ends the guard's life at once: dialogClosed runs before the answer
            // is tested and before the selection key is read, on a cancel as well as on an accept.
            AtExit closed{[&run, &c] {
                if (c.dialogClosed)
                    c.dialogClosed(run);
            }};
            accepted = showAndAccept(run.dialog);
        }
        if (!accepted)
            return false;
        run.selectionKey = run.dialog->otborId();
    }
    if (c.askType) {
        auto *t = windows::instanceAs<selections::ReportTypeDialog>(QStringLiteral("AViborTypeOborot"));
        if (!t)
            throw std::runtime_error("Нет окна AViborTypeOborot");
        if (!showAndAccept(t))
            return false;
        // Index 0 and "nothing chosen" (-1) both count as simple; index 1 and above give the full
        // form.
        run.simple = t->typeCombo->currentIndex() <= 0;
    }
    run.templateName = templateFor(c, run.simple);

    // These variables belong to the application and survive from one report to the next, so a key
    // left unwritten would print the previous report's text.
    report::Variables &vars = app().reportVars;
    // Must precede the period switch: this call writes "period" too, and the switch then replaces
    // it for Dialog and Empty.
    if (c.organisation)
        setOrganisationHeader(vars, OrgHeader::Full); // also "period": the current one
    vars.insert(QStringLiteral("otbor"),
                run.dialog && run.selectionKey != 0 ? run.dialog->selectionCaption() : QString());
    switch (c.period) {
    case PeriodVariable::Dialog:
        if (!run.dialog || c.periodArgs == PeriodArgs::None)
            vars.insert(QStringLiteral("period"), QString());
        else if (c.periodArgs == PeriodArgs::Range)
            vars.insert(QStringLiteral("period"), rangeText(*run.dialog));
        else
            vars.insert(QStringLiteral("period"), run.dialog->PeriodName);
        break;
    case PeriodVariable::Current:
        // With the organisation block "period" is already the current one. Otherwise it is taken
        // from a scratch set, so that the organisation's fields do not slip into the shared
        // variables.
        if (!c.organisation) {
            report::Variables scratch;
            setOrganisationHeader(scratch, OrgHeader::OrgAndPeriod);
            vars.insert(QStringLiteral("period"), scratch.value(QStringLiteral("period")));
        }
        break;
    case PeriodVariable::Empty:
        vars.insert(QStringLiteral("period"), QString());
        break;
    }
    vars.insert(QStringLiteral("dolg"), QString());

    // Filled before afterDialog runs, so arguments the hook appends land after the period and
    // before the fixed ones.
    if (run.dialog)
        run.args = periodArguments(c.periodArgs, *run.dialog);
    // A dialog of another class, or none, fails the cast and leaves the rows unfiltered.
    if (c.dateFilter)
        if (auto *d = qobject_cast<selections::RegisterChoiceDialog *>(run.dialog); d && d->datesEnabled->isChecked()) {
            QStringList conditions;
            // An invalid date leaves its side open. With only the end date set the condition is
            // "ret_date <= ?" with one parameter; with neither, it stays empty and no where clause
            // is added.
            if (d->dateFrom->date().isValid()) {
                conditions << QStringLiteral("ret_date >= ?");
                run.whereParams << fb::Value(d->dateFrom->date());
            }
            if (d->dateTo->date().isValid()) {
                conditions << QStringLiteral("ret_date <= ?");
                run.whereParams << fb::Value(d->dateTo->date());
            }
            run.where = conditions.join(QStringLiteral(" and "));
        }
    if (c.afterDialog)
        c.afterDialog(run);
    if (run.stop)
        return false;
    // The final order is period, hook, fixed: a Range period gives 4 values, so with one fixed
    // argument and none from the hook the call gets 5 placeholders.
    run.args += c.fixedArgs;
    // A hook that wrote its own SQL must also fill run.params: the arguments, the condition and
    // its parameters are used only for the generated call.
    if (run.sql.isEmpty()) {
        run.sql << procedureCall(procedureFor(c, run.selectionKey), int(run.args.size()));
        run.params = run.args;
        if (!run.where.isEmpty()) {
            run.sql << QStringLiteral(" where ") + run.where;
            // Parameters bind by position, so those of the condition follow the call's arguments
            // just as its text follows the call.
            run.params += run.whereParams;
        }
    }
    return true;
}

} // namespace

// ------------------------------------------------------------ pieces

QString procedureCall(const QString &name, int argCount)
{
    // The name is joined into the text because an identifier cannot be a bound parameter; values
    // go in only through the marks.
    QString call = QStringLiteral(" select * from ") + name;
    if (argCount > 0) {
        QStringList marks;
        for (int i = 0; i < argCount; ++i)
            marks << QStringLiteral("?");
        call += QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return call + QLatin1Char(' ');
}

QString procedureFor(const StatementCommand &c, int selectionKey)
{
    return selectionKey == 0 && !c.twin.isEmpty() ? c.twin : c.procedure;
}

// The suffix goes before the last dot: "a.b.frf" becomes "a.b_p.frf", and a name without a dot
// just gains "_p" at its end.
QString templateFor(const StatementCommand &c, bool simple)
{
    if (!c.askType || c.typeKeepsTemplate || !simple)
        return c.templateName;
    const qsizetype dot = c.templateName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return c.templateName + QStringLiteral("_p");
    return c.templateName.left(dot) + QStringLiteral("_p") + c.templateName.mid(dot);
}

// The order is the procedure's positional order. March to May 2023 gives {2, 2023, 4, 2023}.
QList<fb::Value> periodArguments(PeriodArgs kind, const selections::ReportDialog &d)
{
    switch (kind) {
    case PeriodArgs::Single:
        return {d.PeriodMonth, d.PeriodYear};
    case PeriodArgs::Range:
        return {d.MonthFrom, d.YearFrom, d.MonthTo, d.YearTo};
    case PeriodArgs::None:
        break;
    }
    return {};
}

QString rangeText(const selections::ReportDialog &d)
{
    return QStringLiteral("с ") + d.PeriodNameFrom + QStringLiteral(" по ") + d.PeriodNameTo;
}

// The values live as long as the connection's session, not the transaction, so they are written
// anew for each statement; otherwise the last report's user and selection would still apply.
// Selecting from the one-row rdb$database makes each call once.
void setReportContext(fb::Query &q, int userId, bool selectionInForce)
{
    q.setSql(QStringLiteral("select rdb$set_context('USER_SESSION', 'CurrentUserId', cast(? as varchar(20))), "
                            "rdb$set_context('USER_SESSION', 'ReportSelection', cast(? as varchar(1))) "
                            "from rdb$database"));
    q.setParam(0, QString::number(userId));
    q.setParam(1, selectionInForce ? QStringLiteral("1") : QStringLiteral("0"));
    q.open();
    q.close();
}

// ------------------------------------------------------------ registry

void registerStatement(const StatementCommand &c)
{
    // Registering an item again replaces its row. The walk runs backwards so that a removal does
    // not shift the indexes still to be visited.
    QList<StatementCommand> &list = statements();
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list[i].item == c.item)
            list.removeAt(i);
    list.append(c);
    // The action captures the name and looks the row up when triggered, so it runs the latest
    // registration and holds no pointer into the list.
    const QString item = c.item;
    windows::registerAction(item, [item] {
        if (const StatementCommand *cmd = findStatement(item))
            runStatement(*cmd);
    });
}

// The pointer leads into the static list; a later registration may move or remove the row, so do
// not keep it.
const StatementCommand *findStatement(const QString &item)
{
    for (const StatementCommand &c : statements())
        if (c.item == item)
            return &c;
    return nullptr;
}

QList<StatementCommand> registeredStatements() { return statements(); }

// Passing an empty function switches the observer off, as prepareStatement tests it before the
// call.
void setStatementQueryObserver(std::function<void(const QString &, const QList<fb::Value> &)> observer)
{
    queryObserver() = std::move(observer);
}

// ------------------------------------------------------------ the run

QHash<QString, QString> accountOwners(fb::Database &main)
{
    // The sort decides the result, since the first row met for an account wins: a resident with
    // GILEC_EPD 1 comes before one with 0 or null, and equal ones go by GILEC_NPP. A null
    // GILEC_ARHIVE counts as 0 and is kept.
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select LS_NOMLS, LS_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_GILEC "
                            " join T_LS on (LS_NPP=GILEC_NOMLS_ID) "
                            " where (GILEC_PRVLAD=?) and (coalesce(GILEC_ARHIVE, 0)<>?) "
                            " order by LS_NPP, coalesce(GILEC_EPD, 0) desc, GILEC_NPP "));
    q.setParam(0, 1);
    q.setParam(1, 1);
    q.open();
    QHash<QString, QString> owners;
    QHash<QString, qint64> accountOf;
    QSet<QString> shared;
    for (q.first(); !q.eof(); q.next()) {
        const QString number = q.field(0).toString().trimmed();
        const qint64 account = q.field(1).toInt();
        const auto seen = accountOf.constFind(number);
        // A repeated number is either a further owner of the same account, which is skipped, or
        // another account: number "12" on accounts 5 and 7 is marked as shared and dropped at the
        // end.
        if (seen != accountOf.constEnd()) {
            if (*seen != account)
                shared.insert(number);
            continue;
        }
        accountOf.insert(number, account);
        QStringList parts;
        // Blank name parts are left out, so a missing middle one leaves no double space.
        for (int i = 2; i <= 4; ++i)
            if (const QString p = q.field(i).toString().trimmed(); !p.isEmpty())
                parts << p;
        owners.insert(number, parts.join(QLatin1Char(' ')));
    }
    q.transaction()->commit();
    // Accounts sharing a number with one that has no owner are not seen
    // above; an owner is printed only where the number names one account.
    fb::Query n(&main);
    n.setSql(QStringLiteral(" select LS_NOMLS from T_LS group by LS_NOMLS having count(*) > 1 "));
    n.open();
    for (n.first(); !n.eof(); n.next())
        shared.insert(n.field(0).toString().trimmed());
    n.transaction()->commit();
    for (const QString &number : std::as_const(shared))
        owners.remove(number);
    return owners;
}

std::shared_ptr<report::PreparedReport> buildStatement(report::Report &rep, fb::Database &db, const QString &sql,
                                                       const QList<fb::Value> &params, int userId,
                                                       bool selectionInForce, bool ownerInFio)
{
    // The accounts waiting for their rebuild are rebuilt before the query
    // reads the ledger; while one stays held nothing is built.
    if (!billing::ledgerReadyToRead())
        return nullptr;
    // With nowait a lock conflict raises an error at once instead of holding the window up.
    fb::Transaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    tr.start();
    {
        // This must use the same connection as the statement, because the context values are
        // visible only there.
        fb::Query context(&db, &tr);
        setReportContext(context, userId, selectionInForce);
    }
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    report::QueryDataSource rows(q);
    std::optional<OwnerInFio> owners;
    if (ownerInFio)
        owners.emplace(rows, accountOwners(app().IBDatabase1));
    // Both branches need one pointer type, hence the cast. The wrapper reads through rows, which
    // is declared earlier and so destroyed later.
    rep.setDataSource(kRowsSource, owners ? static_cast<const report::DataSource *>(&*owners) : &rows);
    rep.onManualBuild = nullptr;
    std::shared_ptr<report::PreparedReport> prepared = rep.prepare();
    // The report belongs to the caller and outlives the local row sources, so it must not keep a
    // pointer to them.
    rep.setDataSource(kRowsSource, nullptr);
    q.close();
    tr.commit();
    return prepared;
}

std::shared_ptr<report::PreparedReport> prepareStatement(const StatementCommand &c, QWidget *parent)
{
    try {
        StatementRun run{c};
        if (!askAndSetVariables(run))
            return nullptr;

        // Set only after the dialogs, which thus show the normal cursor. On an exception it is
        // destroyed before the handler runs, so the error is reported under the normal cursor too.
        WaitCursor wait;
        AppContext &a = app();
        report::Report rep(a.reportVars);
        // Loading comes before any query, so a cancelled template choice costs no database work.
        if (!loadReportTemplate(rep, run.templateName, parent))
            return nullptr;

        fb::Database &db = c.database == StatementDatabase::Charges ? a.IBDatabaseNach : a.IBDatabase1;
        const QString sql = run.sql.join(QLatin1Char('\n'));
        // Called before buildStatement, so the observer sees the query even when waiting accounts
        // then stop the build.
        if (queryObserver())
            queryObserver()(sql, run.params);
        std::shared_ptr<report::PreparedReport> prepared =
            buildStatement(rep, db, sql, run.params, a.CurrentUserId, run.selectionKey != 0, c.ownerInFio);
        return prepared;
    } catch (const std::exception &e) {
        errorhandler::report(e);
        return nullptr;
    }
}

report::PreviewWindow *runStatement(const StatementCommand &c, QWidget *parent)
{
    // The wait cursor ends with this call, so the preview opens under the normal one.
    std::shared_ptr<report::PreparedReport> prepared = prepareStatement(c, parent);
    if (!prepared)
        return nullptr;
    return showReportPreview(std::move(prepared), parent);
}

report::PreviewWindow *openSavedReport(QWidget *parent)
{
    const QString folder = QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"));
    // mkpath also succeeds when the folder exists, so the chooser has a folder to start in on
    // first use.
    QDir().mkpath(folder);
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.title = QStringLiteral("Открыть отчет");
    r.folder = folder;
    r.filter = QStringLiteral("Сформированный отчет (*.rpp)");
    const QString path = filechoice::choose(r, parent);
    if (path.isEmpty())
        return nullptr;
    QString error;
    std::shared_ptr<report::PreparedReport> loaded = report::PreparedReport::load(path, &error);
    if (!loaded) {
        msg::error(QStringLiteral("Не удается открыть отчет: ") + error);
        return nullptr;
    }
    return showReportPreview(std::move(loaded), parent);
}

} // namespace reports

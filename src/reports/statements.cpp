// The query-backed statements of the main menu "Отчеты": turnover
// statements, receipts registers, subsidy, benefit, penalty and meter
// statements, benefit corrections and debtor lists. Each is one row of the
// statement frame (statementframe.h); only what a row cannot say is a hook.
#include "reports/statementframe.h"

#include "platform/formwidgets.h"
#include "platform/reportvariables.h"
#include "reports/frame.h"
#include "selections/reportdialogs.h"
#include "selections/selectionsql.h"
#include "selections/sumedit.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>

namespace reports {

namespace {

using DB = StatementDatabase;

// Names under which the window registry finds the dialogs. The hooks below ask for kRegisters as a
// RegisterChoiceDialog and for kSum as a SumConditionDialog, so a name and the type asked for with
// it have to change together.
const QString kRange = QStringLiteral("AViborPeriod");
const QString kSingle = QStringLiteral("ASvodKoplateVibor");
const QString kSelectionOnly = QStringLiteral("ASvodKoplateVibor1");
const QString kSelectionLs = QStringLiteral("AViborViborkaLS");
const QString kSum = QStringLiteral("AViborSumma");
const QString kRegisters = QStringLiteral("AOtchetSpisokCombo");

// Builds a row whose procedure takes a period range. twin names a second procedure, and an empty
// string leaves the row with just one. Whatever else a row needs, such as fixedArgs or
// organisation, is set by the caller on the returned copy.
StatementCommand turnover(const char *item, const char *procedure, const char *twin, const char *templ,
                          bool askType = true)
{
    StatementCommand c;
    // fromLatin1 is enough for these names because they are plain ASCII. Cyrillic text would be
    // garbled by it, which is why minSaldo converts its text with fromUtf8.
    c.item = QString::fromLatin1(item);
    c.dialog = kRange;
    c.askType = askType;
    c.procedure = QString::fromLatin1(procedure);
    c.twin = QString::fromLatin1(twin);
    c.periodArgs = PeriodArgs::Range;
    c.templateName = QString::fromLatin1(templ);
    return c;
}

// The counterpart of turnover for one period instead of a range. It sets no twin and leaves
// askType at the default of StatementCommand.
StatementCommand single(const char *item, const char *procedure, const char *templ)
{
    StatementCommand c;
    c.item = QString::fromLatin1(item);
    c.dialog = kSingle;
    c.procedure = QString::fromLatin1(procedure);
    c.periodArgs = PeriodArgs::Single;
    c.templateName = QString::fromLatin1(templ);
    return c;
}

// The selection join of a composed query: EXISTS over the current user's
// list, so an account is neither repeated nor a group left without rows.
QString listedCondition(StatementRun &run, const QString &accountColumn)
{
    // Without a selection the result is empty, so the callers test it and add no where clause, and
    // the statement covers all accounts.
    if (run.selectionKey == 0)
        return {};
    const selections::SqlPart part = selections::selectionExists(accountColumn, app().CurrentUserId);
    // These values belong to the placeholders in part.sql, so the returned text has to go into the
    // statement exactly once. Leaving the text out after this call would put run.params out of
    // step with the SQL.
    run.params += part.params;
    return QStringLiteral(" where ") + part.sql;
}

// The register list of "Реестр поступлений": "все реестры" (-1), then each
// register of the period as the server returns them.
bool fillRegisterList(StatementRun &)
{
    // The dialog is fetched by name because this hook runs before it is shown. Without the window
    // there is nothing to fill and the hook answers false.
    auto *d = windows::instanceAs<selections::RegisterChoiceDialog>(kRegisters);
    if (!d)
        return false;
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_PAY_REESTR.* "), QStringLiteral(" from "),
                         QStringLiteral(" T_PAY_REESTR ")});
    q.open();
    // The window outlives a single report, so the old entries go first; otherwise each opening
    // would add the same registers again.
    d->clearItems();
    // The code -1 is also what the hook of N25 passes when it has no dialog to ask. Being added
    // first, this entry is the one that index 0 selects at the end.
    d->addItem(QStringLiteral("все реестры"), -1);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    for (int row = 0; row < q.rowCount(); ++row) {
        q.setRecNo(row);
        const fb::Value date = q.field(QStringLiteral("PAY_REESTR_DATE"));
        const fb::Value sum = q.field(QStringLiteral("PAY_REESTR_SUMMAALL"));
        const fb::Value count = q.field(QStringLiteral("PAY_REESTR_LSALL"));
        // A null date, sum or count leaves its place in the text blank, and the register is still
        // listed. With a null count, for example, the text simply ends after "л.с. ".
        const QString text = QStringLiteral("реестр от ") + (date.isNull() ? QString() : ru.toString(date.toDate(), QLocale::ShortFormat))
                             + QStringLiteral(" , на сумму ")
                             + (sum.isNull() ? QString() : report::formatValue(QVariant::fromValue(sum.toDecimal(2))))
                             + QStringLiteral(" , л.с. ") + (count.isNull() ? QString() : count.toString());
        // The register's PAY_REESTR_NPP is stored with the text as its code, so two registers with
        // the same date and sum remain distinct choices.
        d->addItem(text, int(q.field(QStringLiteral("PAY_REESTR_NPP")).toInt()));
    }
    // The commit has to wait until the loop is done, because the loop still reads fields from q.
    q.transaction()->commit();
    d->itemName->setCurrentIndex(0);
    return true;
}

// Adds the two arguments of SVOD_KOPLATE_DOLG_SUMMA and leaves the sum for the template. It serves
// as the whole hook of the debtors rows and as the first step of the longer hook of N181.
void debtorArguments(StatementRun &run)
{
    auto *d = qobject_cast<selections::SumConditionDialog *>(run.dialog);
    const Decimal sum = d ? d->sum() : Decimal();
    app().reportVars.insert(QStringLiteral("dolg"), QVariant::fromValue(sum));
    // The order is that of the procedure's parameters: the sum, then 1 if a selection is in force
    // or 0 if not. These rows have no twin, so this flag is how the one procedure learns of the
    // selection.
    run.args << fb::Value(sum) << fb::Value(run.selectionKey != 0 ? 1 : 0);
}

// Builds the rows anew on each call. The variable c is reused, but each use starts by assigning a
// whole new command, so no hook or flag of an earlier row leaks into the next. Appending stores a
// copy, which later changes to c do not touch.
QList<StatementCommand> table()
{
    QList<StatementCommand> t;

    // ---- "Оборотки"
    t << turnover("NSvodKoplateUslugAll", "SVOD_KOPLATE_USLUG", "SVOD_KOPLATE_USLUG_NOOTBOR", "svodkoplatepouslugam.frf");
    StatementCommand c = turnover("N10", "SVOD_KOPLATE_LS", "SVOD_KOPLATE_LS_NOOTBOR", "svodkoplatepols.frf");
    // SVOD_KOPLATE_LS gets the extra argument 1 in N10, c1 and N23 alike; these three differ in
    // their template and in whether they ask for the type or have a twin. N100 passes 2, to a
    // different procedure.
    c.fixedArgs = {1};
    t << c;
    t << turnover("N12", "SVOD_KOPLATE_USLUGLS", "SVOD_KOPLATE_USLUGLS_NOOTBOR", "svodkoplatepouslls.frf");
    t << turnover("N84", "SVOD_KOPLATE_USLUGPOST", "SVOD_KOPLATE_USLUGPOST_NOOTBOR", "svodkoplatepouslpost.frf");
    c = turnover("c1", "SVOD_KOPLATE_LS", "SVOD_KOPLATE_LS_NOOTBOR", "svodkoplatekratki_procbanka.frf", false);
    c.fixedArgs = {1};
    t << c;
    t << turnover("N60", "SVOD_KOPLATE_USLUG_MONTH", "SVOD_KOPLATE_USLUG_MONTH_NOOTB", "svodkoplatepomesecam.frf");
    // The hidden short form: the procedure over the list whatever the key,
    // with the same code as "c1".
    c = turnover("N23", "SVOD_KOPLATE_LS", "", "svodkoplatekratki.frf", false);
    c.fixedArgs = {1};
    t << c;
    c = turnover("N100", "SVOD_KOPLATE_LSDOM", "SVOD_KOPLATE_LSDOM_NOOTBOR", "svodkoplatepols.frf");
    c.fixedArgs = {2};
    t << c;
    c = turnover("N27", "SVOD_VEDOMOST_NACH", "", "Svod_vedomost_nach.frf", false);
    c.organisation = true;
    t << c;
    // Runs the same procedure as N27 but keeps askType at true, and it is the one row here that
    // sets typeKeepsTemplate.
    c = turnover("N44", "SVOD_VEDOMOST_NACH", "", "Svod_vedomost_nach_procbanka.frf");
    c.typeKeepsTemplate = true;
    c.organisation = true;
    t << c;
    t << turnover("N85", "SVOD_KOPLATE_USLUG", "SVOD_KOPLATE_USLUG_NOOTBOR", "svodkoplatepouslugamdohod.frf");

    // ---- "Поступления"
    c = StatementCommand{};
    c.item = QStringLiteral("N25");
    c.dialog = kRegisters;
    c.procedure = QStringLiteral("PRINT_REESTR_POSTUPLEN");
    c.twin = QStringLiteral("PRINT_REESTR_POSTUPLEN_NO");
    c.database = DB::Main;
    c.templateName = QStringLiteral("reestr_postuplen.frf");
    c.period = PeriodVariable::Current;
    c.organisation = true;
    c.dateFilter = true;
    c.beforeDialog = fillRegisterList;
    // Runs once the dialog has been answered, so the choice can be read. The -1 used when the
    // dialog is of another type equals the code of "все реестры".
    c.afterDialog = [](StatementRun &run) {
        auto *d = qobject_cast<selections::RegisterChoiceDialog *>(run.dialog);
        run.args << fb::Value(d ? d->chosenCode() : -1); // REESTR_ID
    };
    t << c;
    c = StatementCommand{};
    c.item = QStringLiteral("N30");
    c.dialog = kRegisters;
    c.procedure = QStringLiteral("PRINT_SVOD_REESTR_POSTUPLEN");
    c.twin = QStringLiteral("PRINT_SVOD_REESTR_POSTUPLEN_NO");
    c.database = DB::Main;
    c.templateName = QStringLiteral("Svod_reestr_postuplen.frf");
    c.period = PeriodVariable::Current;
    c.organisation = true;
    c.dateFilter = true;
    // The list shows what the last "Реестр поступлений" left; no key is used.
    c.beforeDialog = [](StatementRun &) {
        if (auto *d = windows::instanceAs<selections::RegisterChoiceDialog>(kRegisters))
            d->itemName->setEnabled(false);
        return true;
    };
    // N25 uses the same window, so the list disabled above has to be enabled again here; otherwise
    // no register could be picked there afterwards.
    c.dialogClosed = [](StatementRun &) {
        if (auto *d = windows::instanceAs<selections::RegisterChoiceDialog>(kRegisters))
            d->itemName->setEnabled(true);
    };
    t << c;

    // ---- "Субсидии", "Льготы", "Пени", "Счетчики"
    t << single("NSubsNachOpl", "SVOD_SUBSID_USLUG", "subsidpouslugam.frf");
    t << single("N36", "SVOD_SUBSID_LS", "subsidpols.frf");
    t << single("N31", "SVOD_LGOT_USLUG", "lgpouslugam.frf");
    t << single("N37", "SVOD_LG_LS", "lgpols.frf");
    t << turnover("N144", "SVOD_PENI_LS", "", "svodpenipols.frf", false);
    t << turnover("N145", "SVOD_PENI_MONTH", "", "svodpenipomonths.frf", false);
    c = StatementCommand{};
    c.item = QStringLiteral("N135");
    c.dialog = kSelectionOnly;
    c.database = DB::Main;
    c.templateName = QStringLiteral("shetchik_kw.frf");
    c.period = PeriodVariable::Empty;
    // This row names no procedure; the hook composes the query instead. The fragments carry their
    // own spaces at both ends, so that joining them cannot fuse two words.
    c.afterDialog = [](StatementRun &run) {
        run.sql << QStringLiteral(" select ") << QStringLiteral(" T_SHVV.*, ")
                << QStringLiteral(" T_LS.LS_NOMLS as NOMLS_NAME, T_LS.LS_ADRES_ID,SHETCHIKGROUP_NAME ")
                << QStringLiteral(" from ") << QStringLiteral(" T_SHVV ")
                << QStringLiteral(" left join T_LS on (SHVV_NOMLS_ID=LS_NPP) ")
                << QStringLiteral(" left join T_SHETCHIKGROUP on (SHVV_SHETCHIKGROUP_ID=SHETCHIKGROUP_NPP) ");
        // The condition has to stand after the joins and before ORDER BY, so it is added between
        // the two groups of fragments.
        const QString where = listedCondition(run, QStringLiteral("SHVV_NOMLS_ID"));
        if (!where.isEmpty())
            run.sql << where;
        run.sql << QStringLiteral(" ORDER BY SHVV_NOMLS_ID ");
    };
    t << c;
    // The plainest kind of row: no dialog and no hook, just a procedure and its template.
    c = StatementCommand{};
    c.item = QStringLiteral("N555");
    c.procedure = QStringLiteral("PRINT_SHETHIKDOM");
    c.database = DB::Main;
    c.templateName = QStringLiteral("shetchik_dom.frf");
    c.period = PeriodVariable::Empty;
    t << c;

    // ---- "Корректировка льгот": the corrections charged in the current period
    const auto correction = [](const char *item, const char *templ) {
        StatementCommand k;
        k.item = QString::fromLatin1(item);
        k.dialog = kSelectionLs;
        k.database = DB::Main;
        k.templateName = QString::fromLatin1(templ);
        k.period = PeriodVariable::Current;
        k.organisation = true;
        return k;
    };
    c = correction("N194", "poterilgot_cor_month.frf");
    c.afterDialog = [](StatementRun &run) {
        run.sql << QStringLiteral(" select sum(LGPOTERIFULLPER_SUMMA) as SUMMA, LGPOTERIFULLPER_NAMEPERIOD_A as PERIOD ")
                << QStringLiteral(" from T_LGPOTERIFULLPER ");
        const QString where = listedCondition(run, QStringLiteral("LGPOTERIFULLPER_NOMLS_ID"));
        if (!where.isEmpty())
            run.sql << where;
        // Sorting by the year and month columns gives calendar order, which sorting by the
        // period's name would not. The name is in the group by because the select list returns it.
        run.sql << QStringLiteral(" group by LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_MONTH_A, LGPOTERIFULLPER_NAMEPERIOD_A ")
                << QStringLiteral(" order by LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_MONTH_A ");
    };
    t << c;
    c = correction("N195", "poterilgot_cor_ls.frf");
    c.procedure = QStringLiteral("PRINT_COR_LGOT_LS");
    c.twin = QStringLiteral("PRINT_COR_LGOT_LS_NO");
    t << c;
    c = correction("N196", "poterilgot_cor_lgot.frf");
    c.afterDialog = [](StatementRun &run) {
        // The sum is formed in an inner query so that the outer one can filter on it by name.
        // Corrections of +150.00 and -150.00 to one benefit add up to 0, and that benefit is left
        // out.
        run.sql << QStringLiteral(" select * from ( ")
                << QStringLiteral(" select sum(LGPOTERIFULLPER_SUMMA) as SUMMA, LG_NAZVLG ")
                << QStringLiteral(" from T_LGPOTERIFULLPER ")
                << QStringLiteral(" left join S_LG on (LGPOTERIFULLPER_LG_ID=LG_NPP) ");
        const QString where = listedCondition(run, QStringLiteral("LGPOTERIFULLPER_NOMLS_ID"));
        if (!where.isEmpty())
            run.sql << where;
        // The bracket that closes the inner query stands at the end of the group by, so the
        // selection's where, added just before, still belongs to the inner query.
        run.sql << QStringLiteral(" group by LG_NAZVLG) ") << QStringLiteral(" where SUMMA<>0 ")
                << QStringLiteral(" order by LG_NAZVLG ");
    };
    t << c;
    c = correction("N197", "poterilgot_cor_lgotper.frf");
    c.afterDialog = [](StatementRun &run) {
        // Year and month are returned as Y and M only so that the outer order by can use them;
        // columns of the table itself are not visible outside the brackets.
        run.sql << QStringLiteral(" select * from ( ")
                << QStringLiteral(" select sum(LGPOTERIFULLPER_SUMMA) as SUMMA, LG_NAZVLG, LGPOTERIFULLPER_NAMEPERIOD_A as PERIOD, ")
                << QStringLiteral(" LGPOTERIFULLPER_YEAR_A as Y, LGPOTERIFULLPER_MONTH_A as M ")
                << QStringLiteral(" from T_LGPOTERIFULLPER ")
                << QStringLiteral(" left join S_LG on (LGPOTERIFULLPER_LG_ID=LG_NPP) ");
        const QString where = listedCondition(run, QStringLiteral("LGPOTERIFULLPER_NOMLS_ID"));
        if (!where.isEmpty())
            run.sql << where;
        run.sql << QStringLiteral(" group by LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_MONTH_A, LGPOTERIFULLPER_NAMEPERIOD_A, LG_NAZVLG) ")
                << QStringLiteral(" where SUMMA<>0 ") << QStringLiteral(" order by Y, M, LG_NAZVLG ");
    };
    t << c;

    // ---- "Должники" and the managing organisation's debt lists
    const auto debtors = [](const char *item, const char *templ) {
        StatementCommand k;
        k.item = QString::fromLatin1(item);
        k.dialog = kSum;
        k.procedure = QStringLiteral("SVOD_KOPLATE_DOLG_SUMMA");
        k.periodArgs = PeriodArgs::Single;
        k.templateName = QString::fromLatin1(templ);
        k.afterDialog = debtorArguments;
        k.ownerInFio = true;
        return k;
    };
    t << debtors("NDolgPoSumme", "spisokdolgsumma.frf");
    c = debtors("N181", "spisokdolgsumma_uvedoml.frf");
    // A notice goes to whom the bill goes, the ledger's payer.
    c.ownerInFio = false;
    // This assignment replaces the hook set by debtors, so debtorArguments has to be called here
    // by hand; without it the procedure would lose its two arguments.
    c.afterDialog = [](StatementRun &run) {
        debtorArguments(run);
        report::Variables &v = app().reportVars;
        fb::Query q(&app().IBDatabase1);
        q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_ASSIST.*, "), QStringLiteral(" STREET_NAME, "),
                             QStringLiteral(" TIPSTREET_NAME "), QStringLiteral(" from "), QStringLiteral(" T_ASSIST "),
                             QStringLiteral(" left join S_STREET on (ASSIST_STREET_ID=STREET_NPP) "),
                             QStringLiteral(" left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) ")});
        q.open();
        // An empty T_ASSIST gives empty strings, so all the variables are set either way and none
        // keeps a value from an earlier report. The lambda reads from q and must be used before
        // the commit below.
        const auto field = [&q](const char *name) {
            return q.isEmpty() ? QString() : q.field(QLatin1String(name)).toString();
        };
        v.insert(QStringLiteral("org"), field("ASSIST_NAMEFULL"));
        v.insert(QStringLiteral("directorfio"), field("ASSIST_DIREKTOR"));
        v.insert(QStringLiteral("directordolj"), field("ASSIST_DIREKTORDOLJ"));
        v.insert(QStringLiteral("telorg"), field("ASSIST_RS_TELEFON"));
        q.transaction()->commit();
        v.insert(QStringLiteral("adrorg"), OrganisationAddress());
    };
    t << c;
    t << debtors("N110", "spisokdolgsumma_minatom.frf");
    c = StatementCommand{};
    c.item = QStringLiteral("N107");
    c.dialog = kSum;
    c.procedure = QStringLiteral("SVOD_KOPLATE_DOLG_NACH");
    // Unlike the debtors rows, this one has a twin, so its hook passes the number of months alone,
    // with no selection flag.
    c.twin = QStringLiteral("SVOD_KOPLATE_DOLG_NACH_N");
    c.periodArgs = PeriodArgs::Single;
    c.templateName = QStringLiteral("spisokdolg_dolg_nach.frf");
    c.ownerInFio = true;
    c.beforeDialog = [](StatementRun &) {
        auto *d = windows::instanceAs<selections::SumConditionDialog>(kSum);
        if (!d)
            return false;
        // The dialog puts "Сумма" and its money format back when it closes.
        d->sumLabel->setText(QStringLiteral("Месяцев задолженности"));
        d->sumEdit->setDisplayFormat(QStringLiteral(",0.;-,0."));
        return true;
    };
    // The dialog's sum field holds the number of months here, since beforeDialog has relabelled
    // it. The template finds that number under "dolg", the name that carries a money sum in the
    // debtors rows.
    c.afterDialog = [](StatementRun &run) {
        auto *d = qobject_cast<selections::SumConditionDialog *>(run.dialog);
        const Decimal months = d ? d->sum() : Decimal();
        app().reportVars.insert(QStringLiteral("dolg"), QVariant::fromValue(months));
        run.args << fb::Value(months);
    };
    t << c;
    const auto minSaldo = [](const char *item, int flag, const char *text) {
        StatementCommand k = single(item, "SVOD_MIN_SALDO", "spisok_min_saldo.frf");
        k.twin = QStringLiteral("SVOD_MIN_SALDO_NOOTBOR");
        k.fixedArgs = {flag};
        k.ownerInFio = true;
        const QString dolg = QString::fromUtf8(text);
        // The text is captured by value because the hook runs long after minSaldo has returned.
        k.afterDialog = [dolg](StatementRun &) { app().reportVars.insert(QStringLiteral("dolg"), dolg); };
        return k;
    };
    // Both rows print the same template from the same procedure. The flag 1 or -1 picks the side,
    // and the text in "dolg" tells the reader which one it is.
    t << minSaldo("N117", 1, "(дебет)");
    t << minSaldo("N118", -1, "(кредит)");
    return t;
}

} // namespace

void registerStatementCommands()
{
    // The list returned by table() lives only until the loop ends, so a registered command must
    // not be held by reference.
    for (const StatementCommand &c : table())
        registerStatement(c);
    // Opening a saved report runs no statement, so it is registered as a plain action and not as a
    // row of the table.
    windows::registerAction(QStringLiteral("NOtchetOpen"), [] { openSavedReport(); });
}

} // namespace reports

/*
 * Copies the benefit book and the current period's charges and payments per benefit from the main
 * database into the charges database, then offers a statement over the result. Everything is read
 * in one snapshot transaction and written in one other, so the three copies agree with each other
 * and are stored or undone together. The same row copier serves all three tables, driven by lists
 * that pair a procedure input with a source column. Each target is cleared before it is filled,
 * and one running row count passes through all three copies. The registered command runs the
 * refresh before its period dialog opens.
 */
#include "reports/benefitperiodtotals.h"

#include "platform/fbdb.h"
#include "reports/statementframe.h"
#include "shell/appcontext.h"

#include <QDate>

namespace reports {

namespace {

using PT = fb::StoredProc::ParamType;

// The inputs of the copy's S_LG_I and the main book's column each takes.
struct BookColumn {
    const char *param;
    const char *column;
    PT type;
};

// The first pair is the one whose two names differ: the book's LG_NPP goes into the input
// LG_LG_NPP. The order of the entries sets the order in which the parameters are added, and each
// value is matched to its entry by position.
const BookColumn kBookColumns[] = {
    {"LG_LG_NPP", "LG_NPP", PT::Integer},
    {"LG_ID", "LG_ID", PT::Integer},
    {"LG_NOMLG", "LG_NOMLG", PT::Integer},
    {"LG_KATEG", "LG_KATEG", PT::Integer},
    {"LG_KODLG_GCGS", "LG_KODLG_GCGS", PT::Integer},
    {"LG_NAZVLG", "LG_NAZVLG", PT::String},
    {"LG_TEHOB_PLOSHAD_ID", "LG_TEHOB_PLOSHAD_ID", PT::Integer},
    {"LG_TEHOB", "LG_TEHOB", PT::Numeric},
    {"LG_OPLG_PLOSHAD_ID", "LG_OPLG_PLOSHAD_ID", PT::Integer},
    {"LG_OPLG", "LG_OPLG", PT::Numeric},
    {"LG_OTOPL_PLOSHAD_ID", "LG_OTOPL_PLOSHAD_ID", PT::Integer},
    {"LG_KU_CHEL_ID", "LG_KU_CHEL_ID", PT::Integer},
    {"LG_KU", "LG_KU", PT::Numeric},
    {"LG_MUSOR", "LG_MUSOR", PT::Integer},
    {"LG_RADIO", "LG_RADIO", PT::Numeric},
    {"LG_ANTENNA", "LG_ANTENNA", PT::Numeric},
    {"LG_NOMPOST", "LG_NOMPOST", PT::String},
    {"LG_TIPLG_ID", "LG_TIPLG_ID", PT::Integer},
    {"LG_DOCPRAVO", "LG_DOCPRAVO", PT::String},
    {"LG_DOPLGDLA_ID", "LG_DOPLGDLA_ID", PT::Integer},
    {"LG_ELEKTROEN", "LG_ELEKTROEN", PT::Numeric},
    {"LG_LG_GROUP_ID", "LG_LG_GROUP_ID", PT::Integer},
};

// Runs `select * from <source>` and calls `procedure` once per row with the
// inputs `inputs` (parameter, column), the period's three first when `period`.
int copyRows(fb::Database &main, fb::Transaction &read, fb::Database &charges, fb::Transaction &write,
             const QString &source, const QString &procedure, const QList<BookColumn> &inputs,
             const QList<fb::Value> &periodValues, const QStringList &periodParams,
             const std::function<void(int)> &beforeRow, int &written)
{
    // The source text is appended as it stands, so a caller can pass an ordering along with the
    // table or view name. It goes into the SQL unescaped and must be a fixed string, not user
    // input.
    fb::Query q(&main, &read);
    q.setSql(QStringLiteral("select * from ") + source);
    q.open();
    // Column positions are looked up once, after the query is open, and kept in the order of
    // `inputs`. A missing column therefore stops the copy by name before its first row is written,
    // and the caller's rollback brings back what was already cleared.
    QList<int> at;
    for (const BookColumn &c : inputs) {
        const int i = q.fieldIndex(QString::fromLatin1(c.column));
        if (i < 0)
            throw fb::Error(QStringLiteral("Нет поля %1 в %2").arg(QString::fromLatin1(c.column), source));
        at << i;
    }
    fb::StoredProc p(&charges, &write);
    p.setProcName(procedure);
    // The type of a period parameter comes from its name: LGNACHPERIOD_SETTINGS_NAME is passed as
    // a string, while the ones ending in _MONTH and _YEAR are integers. A new text parameter needs
    // the _NAME ending too.
    for (const QString &name : periodParams)
        p.addParam(name, name.endsWith(QLatin1String("_NAME")) ? PT::String : PT::Integer);
    for (const BookColumn &c : inputs)
        p.addParam(QString::fromLatin1(c.param), c.type);
    int n = 0;
    for (const QVector<fb::Value> &row : q.rows()) {
        // The hook gets the count before this row is added, and the count runs on across tables.
        // After 3 benefits, the first charge row is announced with 3, not 0. A throw from here
        // reaches the caller's rollback.
        if (beforeRow)
            beforeRow(written);
        p.clearValues();
        // Names and values are paired by index, so `periodValues` must follow the order of
        // `periodParams` and be at least as long. Both are empty for the benefit book, which has
        // no period.
        for (int i = 0; i < periodParams.size(); ++i)
            p.setParam(periodParams.at(i), periodValues.at(i));
        for (int i = 0; i < inputs.size(); ++i)
            p.setParam(QString::fromLatin1(inputs.at(i).param), row.at(at.at(i)));
        p.execProc();
        // `n` counts this table for the outcome, `written` counts the whole refresh for the hook.
        ++n;
        ++written;
    }
    q.close();
    return n;
}

// Runs a procedure that takes just the month and the year, within the caller's write transaction.
// The refresh uses it to clear a period's rows before writing them anew.
void execWith(fb::Database &charges, fb::Transaction &write, const QString &procedure, int month, int year)
{
    fb::StoredProc p(&charges, &write);
    p.setProcName(procedure);
    p.addParam(QStringLiteral("SETTINGS_MONTH"), PT::Integer);
    p.addParam(QStringLiteral("SETTINGS_YEAR"), PT::Integer);
    p.setParam(QStringLiteral("SETTINGS_MONTH"), month);
    p.setParam(QStringLiteral("SETTINGS_YEAR"), year);
    p.execProc();
}

} // namespace

BenefitSnapshotOutcome RefreshBenefitPeriodTotals(fb::Database &main, fb::Database &charges,
                                                  const std::function<void(int written)> &beforeRow)
{
    BenefitSnapshotOutcome out;
    // The main database read as of one moment, so the book and both views
    // agree with each other.
    fb::Transaction read(&main, {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    read.start();
    // With nowait, a lock conflict with another user raises an error at once instead of waiting,
    // and the refresh is then undone as a whole.
    fb::Transaction write(&charges, {QStringLiteral("concurrency"), QStringLiteral("write"), QStringLiteral("nowait")});
    write.start();
    try {
        fb::Query period(&main, &read);
        // The first settings row by GLOBAL_SETTINGS_NPP gives the current period. The left join
        // keeps that row even when its month has no match in S_MONTH.
        period.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_GLOBAL_SETTINGS.*, "),
                                  QStringLiteral(" MONTH_NAME "), QStringLiteral(" from "),
                                  QStringLiteral(" T_GLOBAL_SETTINGS "),
                                  QStringLiteral(" left join S_MONTH on (GLOBAL_SETTINGS_MONTH=MONTH_ID) "),
                                  QStringLiteral(" order by GLOBAL_SETTINGS_NPP ")});
        period.open();
        if (period.isEmpty())
            throw fb::Error(QStringLiteral("Нет текущего периода"));
        const int month = int(period.field(QStringLiteral("GLOBAL_SETTINGS_MONTH")).toInt());
        const int year = int(period.field(QStringLiteral("GLOBAL_SETTINGS_YEAR")).toInt());
        // The month name is trimmed so that padding doesn't end up inside the period name, and the
        // year is filled to four digits: "Март  " and 2024 give "Март 2024".
        const QString name = period.field(QStringLiteral("MONTH_NAME")).toString().trimmed() + QLatin1Char(' ') +
                             QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
        period.close();

        int written = 0;
        // The old book is removed inside the write transaction, so a later failure brings it back.
        fb::StoredProc clear(&charges, &write);
        clear.setProcName(QStringLiteral("S_LG_D_ALL"));
        clear.execProc();
        QList<BookColumn> book(std::begin(kBookColumns), std::end(kBookColumns));
        out.benefits = copyRows(main, read, charges, write, QStringLiteral("S_LG order by LG_NPP"),
                                QStringLiteral("S_LG_I"), book, {}, {}, beforeRow, written);

        // Name, month, year: the same order as the parameter lists passed with both period tables
        // below.
        const QList<fb::Value> periodValues{name, month, year};
        // Clearing the period first makes a repeated run replace its rows instead of adding them a
        // second time.
        execWith(charges, write, QStringLiteral("T_LGNACHPERIOD_D_PERIODS"), month, year);
        const QList<BookColumn> charged{{"LGNACHPERIOD_LG_NPP", "LG_NPP", PT::Integer},
                                        {"LGNACHPERIOD_LG_ID", "LG_ID", PT::Integer},
                                        {"LGNACHPERIOD_LG_NAME", "LG_NAME", PT::String},
                                        {"LGNACHPERIOD_LG_ID_GCJS", "LG_ID_GCJS", PT::Integer},
                                        {"LGNACHPERIOD_NACH", "LG_NACH", PT::Numeric}};
        out.charges = copyRows(main, read, charges, write, QStringLiteral("LGLGOTU_NACH order by LG_NPP"),
                               QStringLiteral("T_LGNACHPERIOD_I"), charged, periodValues,
                               {QStringLiteral("LGNACHPERIOD_SETTINGS_NAME"), QStringLiteral("LGNACHPERIOD_SETTINGS_MONTH"),
                                QStringLiteral("LGNACHPERIOD_SETTINGS_YEAR")},
                               beforeRow, written);

        execWith(charges, write, QStringLiteral("T_LGOPLATPERIOD_D_PERIODS"), month, year);
        // A payment row carries two periods: the current one in SETTINGS_MONTH and SETTINGS_YEAR,
        // and the row's own LG_MONTH and LG_YEAR in the inputs ending in _ZA. Swapping them would
        // file the payment under the wrong period.
        const QList<BookColumn> paid{{"LGOPLATPERIOD_LG_NPP", "LG_NPP", PT::Integer},
                                     {"LGOPLATPERIOD_LG_ID", "LG_ID", PT::Integer},
                                     {"LGOPLATPERIOD_LG_NAME", "LG_NAME", PT::String},
                                     {"LGOPLATPERIOD_LG_ID_GCJS", "LG_ID_GCJS", PT::Integer},
                                     {"LGOPLATPERIOD_OPLAT", "LG_OPLAT", PT::Numeric},
                                     {"LGOPLATPERIOD_SETTINGS_MONTH_ZA", "LG_MONTH", PT::Integer},
                                     {"LGOPLATPERIOD_SETTINGS_YEAR_ZA", "LG_YEAR", PT::Integer},
                                     {"LGOPLATPERIOD_PLATNOMER", "LG_PLATNOMER", PT::String},
                                     {"LGOPLATPERIOD_PLATDATE", "LG_PLATDATE", PT::Date},
                                     {"LGOPLATPERIOD_PLATKEM", "LG_PLATKEM", PT::String}};
        out.payments = copyRows(main, read, charges, write, QStringLiteral("LGLGOTU_OPLAT order by LG_NPP"),
                                QStringLiteral("T_LGOPLATPERIOD_I"), paid, periodValues,
                                {QStringLiteral("LGOPLATPERIOD_SETTINGS_NAME"),
                                 QStringLiteral("LGOPLATPERIOD_SETTINGS_MONTH"),
                                 QStringLiteral("LGOPLATPERIOD_SETTINGS_YEAR")},
                                beforeRow, written);
        // The written rows are committed first; the read transaction has changed nothing and just
        // ends its snapshot.
        write.commit();
        read.commit();
    } catch (...) {
        // The quiet rollbacks keep a second error from replacing the one being rethrown, so the
        // caller sees the original cause.
        fb::rollbackQuietly(write);
        fb::rollbackQuietly(read);
        throw;
    }
    return out;
}

void registerBenefitPeriodCommands()
{
    StatementCommand c;
    c.item = QStringLiteral("NNACHLG");
    c.dialog = QStringLiteral("AViborPeriod");
    c.procedure = QStringLiteral("SVOD_NACHOPLLG");
    // The user picks a range here, but the refresh rebuilds the current period alone; other
    // periods in the range are not recomputed.
    c.periodArgs = PeriodArgs::Range;
    c.templateName = QStringLiteral("SVOD_NACHOPLLG.frf");
    // The snapshot is taken before the dialog and stays when it is cancelled.
    c.beforeDialog = [](StatementRun &) {
        RefreshBenefitPeriodTotals(app().IBDatabase1, app().IBDatabaseNach);
        return true;
    };
    registerStatement(c);
}

} // namespace reports

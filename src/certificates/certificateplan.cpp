/*
 * Splits a certificate's date range into calendar months, chooses for each the database it is
 * recalculated from, and stores the result as rows of T_SPRAVKI_RASHET. CertificateMonthPlan only
 * computes: the current period and the archive test are passed in, and monthArchiveExists has the
 * shape of such a test. Its list goes to writePlan, or to writePlanRows when the caller holds the
 * transaction. Later, readPlan loads the rows through planTable, which also carries planRowRefusal
 * as the row check, and planSourceDatabase turns a stored file name into a database to open.
 */
#include "certificates/certificateplan.h"

#include "accounts/closedmonth.h"
#include "shell/appcontext.h"
#include "shell/archivetable.h"
#include "shell/textservices.h"
#include "platform/fbhelpers.h"

namespace certificates {

namespace {

// `month` counts from 1 here, whereas billing::Period counts from 0, so callers convert before
// calling.
QString periodName(int month, int year)
{
    return MonthNameNominative(month) + QLatin1Char(' ') + QString::number(year);
}

} // namespace

QList<PlanMonth> CertificateMonthPlan(const QDate &start, const QDate &end, const billing::Period &current,
                                      const ArchiveTest &archiveExists)
{
    QList<PlanMonth> plan;
    // An invalid or reversed range gives an empty plan rather than an error; equal dates give one
    // month of one day.
    if (!start.isValid() || !end.isValid() || end < start)
        return plan;
    const int currentMonth = current.month0 + 1;
    const QString currentName = periodName(currentMonth, current.year);
    // Months are numbered through as year * 12 + month - 1, so the loop crosses a year's end
    // without a special case: December 2023 is 24287, and 24288 divides back into year 2024, month
    // 1.
    const int last = end.year() * 12 + end.month() - 1;
    for (int index = start.year() * 12 + start.month() - 1; index <= last; ++index) {
        PlanMonth m;
        m.year = index / 12;
        m.month = index % 12 + 1;
        m.monthDays = billing::Period{m.month - 1, m.year}.days();
        // Only the outer months are cut, and both ends count: 15 January to 10 March gives 15-31
        // (17 days), the whole of February, and 1-10 (10 days). Within a single month both cuts
        // apply to the same row.
        m.firstDay = (m.year == start.year() && m.month == start.month()) ? start.day() : 1;
        m.lastDay = (m.year == end.year() && m.month == end.month()) ? end.day() : m.monthDays;
        m.days = m.lastDay - m.firstDay + 1;
        // A closed month is recalculated from its archive while that is
        // there; the open month, a later one or a month without its archive
        // from the main database, as the current period.
        const bool closed = m.year < current.year || (m.year == current.year && m.month < currentMonth);
        // The test is asked about closed months only, and an empty `archiveExists` counts as no
        // archive.
        if (closed && archiveExists && archiveExists(m.month, m.year)) {
            m.fileName = billing::Period{m.month - 1, m.year}.archiveFileName();
            m.periodName = periodName(m.month, m.year);
        } else {
            m.fileName = QString::fromLatin1(kMainDatabaseFile);
            // The row keeps its own year and month; only the period name is that of the current
            // period.
            m.periodName = currentName;
        }
        plan << m;
    }
    return plan;
}

// Takes the month from 1, as the plan does; both lookups below want it from 0.
bool monthArchiveExists(int month, int year)
{
    AppContext &a = app();
    if (a.connection.connectionKind == QLatin1String("NET")) {
        // The server's folder is not looked into: the main database lists
        // the archives the month change made there.
        if (!a.IBDatabase1.isOpen())
            return false;
        return !archivetable::find(a.IBDatabase1, month - 1, year).file.isEmpty();
    }
    return accounts::archiveFileExists(accounts::archiveDatabaseName(month - 1, year));
}

// The main file's name is matched regardless of case and outer spaces and gives the database
// already connected; another name is resolved beside the main one.
QString planSourceDatabase(const QString &fileName)
{
    if (fileName.trimmed().compare(QString::fromLatin1(kMainDatabaseFile), Qt::CaseInsensitive) == 0)
        return app().IBDatabase1.databaseName();
    return accounts::databaseBesideMain(fileName.trimmed());
}

// The stored month goes into the period unconverted, so it is taken as counting from 0. With no
// settings row the default period is returned.
billing::Period storedCurrentPeriod(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select first 1 GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS "
                            " order by GLOBAL_SETTINGS_NPP "));
    q.open();
    billing::Period p;
    if (!q.isEmpty())
        p = {intOf(q.field(0)), intOf(q.field(1))};
    q.transaction()->commit();
    return p;
}

// Replaces the certificate's whole plan, so an empty `months` just deletes it. Nothing is
// committed here: the caller owns `tr` and must finish it.
void writePlanRows(fb::Database &main, fb::Transaction &tr, const PlanOwner &owner, const QList<PlanMonth> &months,
                   const QString &folder, const std::function<bool(int index)> &calculated,
                   const std::function<void(int index)> &beforeInsert)
{
    fb::StoredProc sp(&main, &tr);
    sp.setProcName(QStringLiteral("T_SPRAVKI_RASHET_D_SPR"));
    sp.setParam(QStringLiteral("SPRAVKI_RASHET_SPRAVKI_ID"), owner.certificate);
    sp.execProc();
    for (int i = 0; i < months.size(); ++i) {
        if (beforeInsert)
            beforeInsert(i);
        const PlanMonth &m = months[i];
        // Without a `calculated` function every month is marked for calculation.
        const int yes = !calculated || calculated(i) ? 1 : 0;
        // The object last served the delete or the previous insert, so its parameters are dropped
        // before the next set.
        sp.clearParams();
        sp.setProcName(QStringLiteral("T_SPRAVKI_RASHET_I"));
        const QList<QPair<const char *, fb::Value>> inputs{
            {"SPRAVKI_RASHET_NOMLS_ID", owner.account},   {"SPRAVKI_RASHET_SPRAVKI_ID", owner.certificate},
            {"SPRAVKI_RASHET_YEAR_A", m.year},            {"SPRAVKI_RASHET_MONTH_A", m.month},
            {"SPRAVKI_RASHET_DATEN_A", m.firstDay},       {"SPRAVKI_RASHET_DATEE_A", m.lastDay},
            {"SPRAVKI_RASHET_DNEY_A", m.days},            {"SPRAVKI_RASHET_NAMEPERIOD_A", m.periodName},
            {"SPRAVKI_RASHET_NAMEFILE_A", m.fileName},    {"SPRAVKI_RASHET_NAMEPUT_A", folder},
            {"SPRAVKI_RASHET_RASCHET_A", yes},            {"SPRAVKI_RASHET_FILEDA", yes},
            {"SPRAVKI_RASHET_DNEY_M", m.monthDays},       {"SPRAVKI_RASHET_GOST", owner.guest},
        };
        for (const auto &[name, value] : inputs)
            sp.setParam(QString::fromLatin1(name), value);
        sp.execProc();
    }
}

void writePlan(fb::Database &main, const PlanOwner &owner, const QList<PlanMonth> &months, const QString &folder,
               const std::function<void(int index)> &beforeInsert)
{
    // Nobody may see half a plan, and a failure must leave the old one: the
    // delete and every insert are one transaction.
    fb::Transaction tr(&main);
    // The empty argument marks every month for calculation. `beforeInsert` runs inside the open
    // transaction, before each row.
    fb::inTransaction(tr, [&] { writePlanRows(main, tr, owner, months, folder, {}, beforeInsert); });
}

// Built once on first use, so the returned reference stays valid for later calls.
const billing::MonthRowTable &planTable()
{
    static const billing::MonthRowTable table{QStringLiteral("T_SPRAVKI_RASHET"), QStringLiteral("SPRAVKI_RASHET_"),
                                              QStringLiteral("SPRAVKI_ID"), QStringLiteral("YEAR_A, MONTH_A, NPP"),
                                              true, planRowRefusal};
    return table;
}

QList<PlanRow> readPlan(fb::Database &main, int certificate)
{
    return billing::readMonthRows(main, planTable(), certificate);
}

// An empty string means the row is accepted. Rows not marked for calculation pass whatever their
// days are.
QString planRowRefusal(const PlanRow &row)
{
    if (!row.toCalculate())
        return {};
    return billing::daySpanSound(row.month, row.year, row.firstDay, row.lastDay, row.days, row.monthDays)
               ? QString()
               : QStringLiteral("Неверно указаны дни перерасчета");
}

// This and the two functions below only supply wording; the caller tests the condition.
QString residentsWithCountRefusal()
{
    return QStringLiteral("В справке есть записи о людях, на которых надо делать перерасчет в закладке по людям, а также "
                          "запись о людях общим количество. Обнулите одно из значений - или удалите всез людей или "
                          "поставте ноль в значении на количество людей. И только затем запустите перерасчет. "
                          "Перерасчет не будет выполнен!");
}

QString missingDatesRefusal()
{
    return QStringLiteral("Не указаны даты перерасчета. Перерасчет не будет выполнен!");
}

QString endBeforeStartRefusal()
{
    return QStringLiteral("Дата начала перерасчета не может быть больше даты окончания перерасчета. Перерасчет не "
                          "будет выполнен!");
}

} // namespace certificates

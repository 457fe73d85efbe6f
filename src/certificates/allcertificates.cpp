/*
 * Plans, computes and stores the recalculation of key -99 for all dated certificates together, and
 * deletes it again. The certificates' dates become intervals, the intervals are grouped by the
 * database file of their month, and each file is copied and computed once without certificates and
 * then once per interval with them. Rows read from a copy go straight into the main database
 * inside one long transaction, so the order is fixed: checks and reads, lock, copies, old rows
 * out, new rows in, commit. Only after the commit are the amounts due rebuilt, for the accounts
 * gathered on the way. Helpers that take just a database read in a transaction of their own and so
 * do not see what the run has not yet committed.
 */
#include "certificates/allcertificates.h"

#include "billing/raterecalc.h"
#include "billing/calculationgaps.h"
#include "billing/batchfailures.h"
#include "billing/moneyguard.h"
#include "billing/rebuildamountsdue.h"
#include "certificates/certificaterun.h"
#include "shell/appcontext.h"
#include "shell/dbadmin.h"
#include "shell/textservices.h"
#include "shell/windowregistry.h"
#include "platform/fbhelpers.h"
#include "shell/failurewords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

namespace certificates {

namespace {

QString ownPeriodName(int month, int year)
{
    return MonthNameNominative(month) + QLatin1Char(' ') + QString::number(year);
}

// Statements on a copy, each committed at once (a copy is nobody else's).
void onCopy(fb::Database &copy, const std::function<void(fb::Transaction &)> &work)
{
    fb::Transaction tr(&copy);
    fb::inTransaction(tr, work);
}

// Numbers months without a break across years: December 2011 gives 2011 * 12 + 11 = 24143 and
// January 2012 gives 24144. The run builds the same number from plan rows and from the current
// period, so the formulas have to stay alike.
int monthIndex(const QDate &d)
{
    return d.year() * 12 + d.month() - 1;
}

// Keeps the archive's name recognisable inside a copy's name with a single extension: "a.gdb"
// becomes "a_gdb", and the copy "full_a_gdb.gdb".
QString fileStem(const QString &file)
{
    QString s = file;
    s.replace(QLatin1Char('.'), QLatin1Char('_'));
    return s;
}

// The houses of the accounts a certificate names: its own, its residents',
// its benefit changes' and its services'.
QSet<int> certificateHouses(fb::Database &main, int certificate)
{
    fb::Query q(&main);
    // The unions leave each account once and the distinct leaves each house once. A certificate
    // that names no account gives an empty set, which the run treats as no restriction when no
    // other certificate of the file names a house either.
    q.setSql(QStringLiteral(
        " select distinct L.LS_ADRES_ID from T_LS L where L.LS_NPP in ( "
        "  select SPRAVKI_NOMLS_ID from T_SPRAVKI where SPRAVKI_NPP = :C "
        "  union select SPRAVKI_GILEC_NOMLS_ID from T_SPRAVKI_GILEC where SPRAVKI_GILEC_SPRAVKI_ID = :C "
        "  union select SPRAVKI_ADDDELG_NOMLS_ID from T_SPRAVKI_ADDDELG where SPRAVKI_ADDDELG_SPRAVKI_ID = :C "
        "  union select SPRAVKI_USLUG_NOMLS_ID from T_SPRAVKI_USLUG where SPRAVKI_USLUG_SPRAVKI_ID = :C) "));
    q.setParam(QStringLiteral("C"), certificate);
    q.open();
    QSet<int> out;
    for (; !q.eof(); q.next())
        if (!q.field(0).isNull())
            out.insert(int(q.field(0).toInt()));
    // Ends the query's own read transaction here instead of leaving it open for the hours or
    // minutes the caller may go on.
    q.transaction()->commit();
    return out;
}

QList<int> copyHouses(fb::Database &copy)
{
    fb::Query q(&copy);
    q.setSql(QStringLiteral(" select ADRES_NPP from T_ADRES order by ADRES_NPP "));
    q.open();
    QList<int> out;
    for (; !q.eof(); q.next())
        out << int(q.field(0).toInt());
    q.transaction()->commit();
    return out;
}

// Each non-zero charge and benefit row of the copy as a row of the run.
void writeRows(fb::Database &copy, fb::Database &main, fb::Transaction &mainTr, const PlanRow &interval, RowKind kind,
               AllRecalcOutcome &out)
{
    QElapsedTimer clock;
    CertificateRun all;
    // The rows are built from a run that carries nothing but the key -99, so they belong to the
    // run as a whole and to no single certificate. Which of them are reversals and which are new
    // is told by `kind` alone.
    all.certificate = kAllCertificatesKey;
    const auto each = [&](const QString &sql, const std::function<RecalcRow(const Row &)> &make) {
        fb::Query q(&copy);
        q.setSql(sql);
        // One caller for all the rows: the call is prepared once.
        fb::StoredProc sp(&main, &mainTr);
        QStringList names;
        q.openEach([&](const QVector<fb::Value> &values) {
            // Column names are taken once, on the first row, in upper case; later rows are matched
            // to them by position. The row builders therefore look fields up by upper-case names.
            if (names.isEmpty())
                for (const auto &c : q.columns())
                    names << c.name.toUpper();
            Row row;
            for (int c = 0; c < values.size(); ++c)
                row.insert(names[c], values[c]);
            const RecalcRow r = make(row);
            // Started after the row is built, so writeNs counts the call into the main database
            // and not the reading of the copy.
            clock.start();
            // Setting the name again for each row would give up the prepared call; it changes only
            // when a row asks for another procedure.
            if (sp.procName() != r.procedure)
                sp.setProcName(r.procedure);
            // Without this, a parameter the previous row set and this one does not would keep its
            // old value.
            sp.clearParams();
            for (const auto &in : r.inputs)
                sp.setParam(in.first, in.second);
            sp.execProc();
            out.writeNs += clock.nsecsElapsed();
            ++out.rowsWritten;
        });
        q.transaction()->commit();
    };
    // The condition drops rows with a null sum as well as those with zero, since a comparison with
    // null is not true in SQL.
    each(QStringLiteral(" select * from T_NACHFULL where NACHFULL_SUMMA <> 0 order by NACHFULL_NPP "),
         [&](const Row &r) { return chargeRow(all, interval, kind, r); });
    each(QStringLiteral(" select * from T_LGPOTERIFULL where LGPOTERIFULL_SUMMA <> 0 order by LGPOTERIFULL_NPP "),
         [&](const Row &r) { return benefitRow(all, interval, kind, r); });
}

// The accounts with recalculation rows of the certificate. The run by all
// certificates writes rows for every account of the houses it computes,
// which cancel out for accounts no certificate changes: `changedOnly` keeps
// the accounts where some service's rows do not.
QSet<int> rowAccounts(fb::Database &main, int certificate, bool changedOnly = false)
{
    fb::Query q(&main);
    // The sum is taken per account and service. Rows of -100 and 100 for one service cancel out
    // and are dropped; -100 and 80 leave -20 and keep the account. A rise of 5 on one service and
    // a fall of 5 on another also keep it, because the services are not added together.
    auto having = [changedOnly](const char *table) {
        return changedOnly ? QStringLiteral(" having sum(%1_SUMMA) <> 0 ").arg(QLatin1String(table)) : QString();
    };
    // Charges and benefits are tested apart and then united, so a change in either is enough. With
    // `changedOnly` off both markers become empty text and every account with rows is returned.
    q.setSql(QStringLiteral(" select NACHFULLPER_NOMLS_ID from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = :C "
                            " group by NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID %1 "
                            " union select LGPOTERIFULLPER_NOMLS_ID from T_LGPOTERIFULLPER "
                            " where LGPOTERIFULLPER_SPRAVKI_ID = :C "
                            " group by LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_USLUG_ID %2 ")
                 .arg(having("NACHFULLPER"), having("LGPOTERIFULLPER")));
    q.setParam(QStringLiteral("C"), certificate);
    q.open();
    QSet<int> out;
    for (; !q.eof(); q.next())
        if (!q.field(0).isNull() && q.field(0).toInt() > 0)
            out.insert(int(q.field(0).toInt()));
    q.transaction()->commit();
    return out;
}

// A set has no order of its own; sorting gives the rebuild and the checks the same sequence for
// the same accounts.
QList<int> sortedList(const QSet<int> &set)
{
    QList<int> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the per-house procedure first and then the two for the whole copy, all in one transaction
// of that copy. The run calls it on the month without certificates and again after they are
// applied; both calls must get the same houses, or the difference would hold more than the
// certificates' effect.
void computeMonth(fb::Database &copy, const QList<int> &houses)
{
    onCopy(copy, [&](fb::Transaction &tr) {
        for (int house : houses)
            fb::callProcedure(copy, tr, QStringLiteral("RASHET_ZAPOLNEN_DOM_SH"), {{"ADRES_ID", house}});
        fb::callProcedure(copy, tr, QStringLiteral("RASHET_NACH_LS_ALL"));
        fb::callProcedure(copy, tr, QStringLiteral("RASHET_LGOT_LS_ALL"));
    });
}

} // namespace

// ------------------------------------------------------------------ intervals

QList<DateInterval> BuildCertificateIntervals(const QList<DatedCertificate> &certificates)
{
    // Walks forward from the earliest start, closing one interval per step. Certificates of 10
    // January to 20 February and 5 to 10 February give 10-31 January, 1-4, 5-10 and 11-20
    // February. The dates must be valid and in order, which readDatedCertificates sees to.
    QList<DateInterval> out;
    if (certificates.isEmpty())
        return out;
    QDate t = certificates.first().begin;
    for (const DatedCertificate &c : certificates)
        t = std::min(t, c.begin);
    for (;;) {
        std::optional<QDate> nextBegin, nextEnd;
        bool covered = false;
        for (const DatedCertificate &c : certificates) {
            // Strictly later than t: a certificate that begins on t already counts as covering. An
            // end, however, may fall on t itself, since end dates are inclusive, and then closes
            // an interval of one day.
            if (c.begin > t && (!nextBegin || c.begin < *nextBegin))
                nextBegin = c.begin;
            if (c.end >= t && (!nextEnd || c.end < *nextEnd))
                nextEnd = c.end;
            // Testing the first day is enough for the whole interval, because no certificate
            // begins or ends inside it.
            covered = covered || (c.begin <= t && c.end >= t);
        }
        // No start lies ahead and no end is left to reach, so nothing can cover t or a later day.
        if (!nextBegin && !nextEnd)
            break;
        QDate e(t.year(), t.month(), t.daysInMonth());
        if (nextBegin && nextBegin->addDays(-1) < e)
            e = nextBegin->addDays(-1);
        if (nextEnd && *nextEnd < e)
            e = *nextEnd;
        // A gap between certificates is still stepped through, month by month, but adds nothing to
        // the result.
        if (covered)
            out << DateInterval{t, e};
        // e is never before t, as the next start is after t and the next end not before it. Each
        // step therefore moves at least one day on and the loop ends.
        t = e.addDays(1);
    }
    return out;
}

DatedCertificates readDatedCertificates(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringLiteral(" select SPRAVKI_NPP, SPRAVKI_DATBEG, SPRAVKI_DATEND, SPRAVKI_GOST, SPRAVKI_TYPE "
                            " from T_SPRAVKI order by SPRAVKI_NPP "));
    q.open();
    DatedCertificates out;
    for (; !q.eof(); q.next()) {
        DatedCertificate c;
        c.certificate = intOf(q.field(0));
        c.begin = q.field(1).isNull() ? QDate() : q.field(1).toDate();
        c.end = q.field(2).isNull() ? QDate() : q.field(2).toDate();
        c.guest = intOf(q.field(3));
        c.type = intOf(q.field(4));
        // Missing dates have to be sorted out first, as the comparison below needs both. Equal
        // dates pass: such a certificate covers one day.
        if (!c.begin.isValid() || !c.end.isValid())
            out.leftOut << QStringLiteral("Справка %1 без даты начала или окончания не пересчитывается.").arg(c.certificate);
        else if (c.end < c.begin)
            out.leftOut << QStringLiteral("Справка %1: дата окончания %2 раньше даты начала %3, справка не пересчитывается.")
                               .arg(c.certificate)
                               .arg(c.end.toString(QStringLiteral("dd.MM.yyyy")), c.begin.toString(QStringLiteral("dd.MM.yyyy")));
        else
            out.dated << c;
    }
    q.transaction()->commit();
    return out;
}

namespace {

// An interval as it is stored, with the file and length of its month. The file stays empty and the
// length 0 when the plan does not have the month.
struct IntervalRow {
    DateInterval dates;
    QString file;
    int monthDays = 0;
};

// Replaces the whole table inside the caller's transaction, so a failure there brings the earlier
// intervals back. The numbered parameters follow the order of the column list.
void writeIntervals(fb::Database &main, fb::Transaction &tr, const QList<IntervalRow> &rows)
{
    fb::callProcedure(main, tr, QStringLiteral("T_SPRAVKIINTERVAL_DALL"));
    fb::Query ins(&main, &tr);
    ins.setSql(QStringLiteral(" insert into T_SPRAVKIINTERVAL (SPRAVKIINTERVAL_DATEB, SPRAVKIINTERVAL_DATEE, "
                              " SPRAVKIINTERVAL_NAMEFILE_A, SPRAVKIINTERVAL_DNEY_A) values (?, ?, ?, ?) "));
    for (const IntervalRow &r : rows) {
        ins.setParam(0, r.dates.begin);
        ins.setParam(1, r.dates.end);
        ins.setParam(2, r.file);
        ins.setParam(3, r.monthDays);
        ins.exec();
    }
}

} // namespace

QList<DateInterval> BuildCertificateIntervals(fb::Database &main)
{
    const QList<DateInterval> intervals = BuildCertificateIntervals(readDatedCertificates(main).dated);
    const QList<PlanRow> plan = readPlan(main, kAllCertificatesKey);
    QList<IntervalRow> rows;
    for (const DateInterval &i : intervals) {
        IntervalRow r{i, QString(), 0};
        // The start alone finds the month, since an interval never leaves it. Should the plan hold
        // a month twice, the later row wins.
        for (const PlanRow &p : plan)
            if (p.year == i.begin.year() && p.month == i.begin.month()) {
                r.file = p.fileName;
                r.monthDays = p.monthDays;
            }
        rows << r;
    }
    fb::Transaction tr(&main);
    fb::inTransaction(tr, [&] { writeIntervals(main, tr, rows); });
    return intervals;
}

// -------------------------------------------------------------------- texts

QString noCertificatesRefusal()
{
    return QStringLiteral("Нет справок для перерасчета.");
}

QString allLockBusyRefusal()
{
    return QStringLiteral("Перерасчет по всем справкам уже выполняет другой пользователь. Повторите позже.");
}

QString allRunFailedText()
{
    return QStringLiteral("Перерасчет по всем справкам не выполнен.");
}

bool allRunReplaces(const CertificateRun &run)
{
    // Checked first because it overrides the rest: a certificate that also counts people without
    // names, or substitutes characteristics, keeps its own rows even when it names residents. One
    // that names nothing keeps them too.
    if (run.characteristicsApply() || run.flag("SPRAVKI_LUDIKOL") >= 1)
        return false;
    return !run.residents.isEmpty() || !run.benefits.isEmpty() || !run.services.isEmpty();
}

void rebuildProgramAccounts(const QList<int> &accounts)
{
    if (accounts.isEmpty())
        return;
    billing::RebuildAmountsDue rebuild;
    rebuild.runBulk(accounts, 100, false);
}

QString allRunDoneText(const QStringList &skipped)
{
    QString t = QStringLiteral("Перерасчет завершен!");
    if (!skipped.isEmpty())
        t += QStringLiteral("\nНе пересчитаны месяцы без архивной базы: ") + skipped.join(QStringLiteral(", "));
    return t;
}

// ---------------------------------------------------------------------- run

AllRecalcOutcome recalculateAllCertificates(fb::Database &main, const AllRecalcOptions &o)
{
    AllRecalcOutcome out;
    // The three callbacks are optional; these wrappers let the steps below call them without
    // testing each time.
    auto log = [&](const QString &line) {
        if (o.log)
            o.log(line);
    };
    auto say = [&](const QString &text) {
        if (o.progress)
            o.progress->showText(text);
    };
    auto midway = [&](const QString &step) {
        if (o.midway)
            o.midway(step);
    };
    // These stand outside the try so that the code after it can still reach the transaction. They
    // are destroyed in reverse order: transaction, then folder, then lock, so the lock outlives
    // the work it protects.
    std::optional<CertificateRunLock> lock;
    std::optional<billing::RecalcRunFolder> folder;
    std::unique_ptr<fb::Transaction> tr;
    // Creates the lock and reports whether it was obtained. On false `refusal` is already set, and
    // the caller only copies it to `text` and returns.
    auto takeLock = [&] {
        lock.emplace(main);
        if (!lock->held())
            out.refusal = allLockBusyRefusal();
        return lock->held();
    };
    try {
        // Beside another user's recalculation run nothing is copied or
        // computed: the write at the end would be refused.
        billing::refuseBesideRun(main);
        const DatedCertificates d = readDatedCertificates(main);
        for (const QString &l : d.leftOut)
            log(l);
        if (d.dated.isEmpty()) {
            out.refusal = noCertificatesRefusal();
            out.text = out.refusal;
            return out;
        }
        const bool remote = o.run.where.remote();
        // On a server the lock comes first; a local main database has to be
        // let go for its copy, which the lock's transaction would not allow.
        if (remote && !takeLock()) {
            out.text = out.refusal;
            return out;
        }

        // The plan, the coverage and the intervals, in memory.
        QDate first = d.dated.first().begin, last = d.dated.first().end;
        // The span runs from the earliest start to the latest end, gaps included.
        for (const DatedCertificate &c : d.dated) {
            first = std::min(first, c.begin);
            last = std::max(last, c.end);
        }
        const billing::Period current = o.current.year > 0 ? o.current : storedCurrentPeriod(main);
        const QList<PlanMonth> plan = CertificateMonthPlan(first, last, current, o.archiveExists);
        // `month0` counts from 0 while the plan's month counts from 1, hence no -1 here. For March
        // 2012 both give 24146.
        const int currentIndex = current.year * 12 + current.month0;
        QHash<int, int> planOf; // month index -> plan row
        QList<bool> computed;
        for (int i = 0; i < plan.size(); ++i) {
            const int index = plan[i].year * 12 + plan[i].month - 1;
            planOf.insert(index, i);
            // A closed month without its archive is not the current database's
            // month: it is not computed at all.
            const bool skipped = index < currentIndex
                                 && plan[i].fileName.compare(QString::fromLatin1(kMainDatabaseFile), Qt::CaseInsensitive) == 0;
            // Runs parallel to `plan`, one entry per row. From the current month on the main file
            // is the right source; only for an earlier month does it mean that the archive was not
            // found.
            computed << !skipped;
            if (skipped) {
                const QString name = ownPeriodName(plan[i].month, plan[i].year);
                out.monthsSkipped << name;
                log(QStringLiteral("Нет архивной базы %1 за %2: месяц не пересчитан.")
                        .arg(billing::Period{plan[i].month - 1, plan[i].year}.archiveFileName(), name));
            }
        }
        // This overload only calculates. The table itself is written further down, in the run's
        // transaction, together with the rest of the set.
        const QList<DateInterval> intervals = BuildCertificateIntervals(d.dated);
        out.intervals = int(intervals.size());
        QList<IntervalRow> intervalRows;
        for (const DateInterval &i : intervals) {
            // Relies on the plan having a row for each month of the span: a month not found would
            // give 0, which is the first row.
            const PlanMonth &m = plan[planOf.value(monthIndex(i.begin))];
            intervalRows << IntervalRow{i, m.fileName, m.monthDays};
        }
        // The month files in date order, each with its intervals.
        QStringList files;
        QHash<QString, QList<int>> intervalsOf;
        for (int k = 0; k < intervals.size(); ++k) {
            const int p = planOf.value(monthIndex(intervals[k].begin));
            // Intervals of a skipped month are still stored with the others; they are only left
            // out of the computing.
            if (!computed[p])
                continue;
            // Lower case makes two spellings of a file name one key and one copy. The current
            // month and later ones share the main file, so one key can hold intervals of several
            // months.
            const QString key = plan[p].fileName.toLower();
            if (!files.contains(key))
                files << key;
            intervalsOf[key] << k;
        }

        // The certificates of the intervals, read once.
        QHash<int, CertificateRun> runs;
        QHash<int, QSet<int>> houses;
        // Full containment is the right test: as certificates never begin or end inside an
        // interval, each covers it wholly or not at all.
        auto covering = [&](const DateInterval &i) {
            QList<int> list;
            for (const DatedCertificate &c : d.dated)
                if (c.begin <= i.begin && c.end >= i.end)
                    list << c.certificate;
            return list;
        };
        for (const QString &file : files)
            for (int k : intervalsOf[file])
                for (int c : covering(intervals[k]))
                    if (!runs.contains(c)) {
                        // Both hashes are filled together, so testing one is enough. Certificates
                        // that lie only in skipped months are never read.
                        runs.insert(c, readCertificateRun(main, c, true));
                        houses.insert(c, certificateHouses(main, c));
                    }

        folder.emplace(o.run);
        folder->create();
        log(QStringLiteral("Папка перерасчета: %1").arg(QDir::toNativeSeparators(folder->folder())));
        const QString mainFile = o.run.where.baseFileName;
        const QString mainKey = QString::fromLatin1(kMainDatabaseFile).toLower();
        // Copied before the run's transaction starts, so the copy holds none of its changes, and
        // before the lock when the database is local. Archives are copied later, each when its
        // turn comes.
        if (files.contains(mainKey)) {
            say(QStringLiteral("Копия текущей базы"));
            folder->fullCopy(mainFile, QStringLiteral("full_current.gdb"));
            midway(QStringLiteral("copied ") + mainKey);
        }
        if (!remote && !takeLock()) {
            out.text = out.refusal;
            return out;
        }

        // The accounts whose amounts due the run changes: those of the rows
        // it replaces, of the rows it writes, and of the certificates' own
        // rows it takes the place of.
        QSet<int> touched = rowAccounts(main, kAllCertificatesKey, true);

        // From here on everything goes into one transaction of the main
        // database, committed after the last interval.
        tr = std::make_unique<fb::Transaction>(&main);
        tr->start();
        // The accounts' recalculation rows: the transaction takes the money
        // guard, and a run that begins while it goes on waits for it.
        billing::MoneyWrite guard(main, *tr);
        writePlanRows(main, *tr, PlanOwner{kAllCertificatesKey, kAllCertificatesKey, -1}, plan, o.planFolder,
                      [&](int i) { return computed[i]; });
        fb::callProcedure(main, *tr, QStringLiteral("T_SPRAVKIALLDATE_DALL"));
        {
            fb::Query ins(&main, tr.get());
            ins.setSql(QStringLiteral(
                " insert into T_SPRAVKIALLDATE (SPRAVKIALLDATE_SPRAVKI_ID, SPRAVKIALLDATE_DATE, SPRAVKIALLDATE_DNEY_A, "
                " SPRAVKIALLDATE_YEAR_A, SPRAVKIALLDATE_MONTH_A, SPRAVKIALLDATE_NAMEFILE_A, SPRAVKIALLDATE_NAMEPUT_A, "
                " SPRAVKIALLDATE_SPRAVKI_GOST, SPRAVKIALLDATE_SPRAVKI_TYPE) values (?, ?, ?, ?, ?, ?, ?, ?, ?) "));
            // One row per certificate and day, skipped months included. Certificates of 10-12
            // March and of 12 March alone give 3 + 1 = 4 rows, two of them for the 12th.
            for (const PlanMonth &m : plan)
                for (int day = m.firstDay; day <= m.lastDay; ++day) {
                    const QDate date(m.year, m.month, day);
                    for (const DatedCertificate &c : d.dated) {
                        if (c.begin > date || c.end < date)
                            continue;
                        // The order must follow the column list of the insert, as the values are
                        // bound by position.
                        const QList<fb::Value> values{c.certificate, date,       m.monthDays, m.year, m.month,
                                                      m.fileName,    o.planFolder, c.guest,    c.type};
                        for (int v = 0; v < values.size(); ++v)
                            ins.setParam(v, values[v]);
                        ins.exec();
                    }
                }
        }
        writeIntervals(main, *tr, intervalRows);
        // The previous rows of key -99 go before the first new ones are written: both carry the
        // same key, so a later delete would take the new rows as well.
        fb::callProcedure(main, *tr, QStringLiteral("T_NACHFULLPER_D_SPR"), {{"SPRAVKI_ID", kAllCertificatesKey}});
        fb::callProcedure(main, *tr, QStringLiteral("T_LGPOTERIFULLPER_D_SPR"), {{"SPRAVKI_ID", kAllCertificatesKey}});

        int done = 0;
        for (const QString &file : files) {
            // Never empty, since a file enters the list only together with an interval; that is
            // what lets the next line use first().
            const QList<int> &mine = intervalsOf[file];
            // When the main file serves several months, this is the earliest of them, and the two
            // messages below name only that one.
            const PlanMonth &firstMonth = plan[planOf.value(monthIndex(intervals[mine.first()].begin))];
            say(QStringLiteral("Перерасчет за %1").arg(ownPeriodName(firstMonth.month, firstMonth.year)));
            log(QStringLiteral("Перерасчет по базе %1").arg(firstMonth.fileName));
            // The houses of every interval's certificates stay; all stay when
            // no certificate names an account.
            QSet<int> kept;
            for (int k : mine)
                for (int c : covering(intervals[k]))
                    kept.unite(houses.value(c));
            QString full;
            if (file == mainKey) {
                full = QStringLiteral("full_current.gdb");
            } else {
                full = QStringLiteral("full_%1.gdb").arg(fileStem(file));
                folder->fullCopy(firstMonth.fileName, full);
                midway(QStringLiteral("copied ") + file);
            }
            QList<int> computedHouses;
            {
                // The block limits the life of the attachment, so the run no longer holds the file
                // open when the intervals copy it.
                auto copy = folder->attach(full);
                const QList<int> all = copyHouses(*copy);
                // Old charge and benefit rows are cleared before computing because writeRows takes
                // every non-zero row it finds in the copy.
                onCopy(*copy, [&](fb::Transaction &ctr) {
                    fb::callProcedure(*copy, ctr, QStringLiteral("T_NACHFULL_DALL"));
                    fb::callProcedure(*copy, ctr, QStringLiteral("T_LGPOTERIFULL_DALL"));
                    fb::callProcedure(*copy, ctr, QStringLiteral("T_LS_USLUG_DVIDNACH_ID_DOM"));
                    if (!kept.isEmpty())
                        for (int house : all)
                            if (!kept.contains(house))
                                fb::callProcedure(*copy, ctr, QStringLiteral("T_LS_D_ADRESS"), {{"LS_ADRES_ID", house}});
                });
                for (int house : all)
                    if (kept.isEmpty() || kept.contains(house))
                        computedHouses << house;
                // The state without certificates. It is computed once per file, and every interval
                // starts from it.
                computeMonth(*copy, computedHouses);
            }
            midway(QStringLiteral("month ") + file);
            // Each interval gets a fresh copy of the computed month, so changes applied for one
            // set of certificates do not reach the next interval.
            for (int k : mine) {
                const DateInterval &i = intervals[k];
                const PlanMonth &m = plan[planOf.value(monthIndex(i.begin))];
                PlanRow row;
                row.year = m.year;
                row.month = m.month;
                // The days are the interval's, not the whole month's, and both ends count: the 5th
                // to the 10th gives 10 - 5 + 1 = 6 days. The month's full length goes beside them
                // in monthDays.
                row.firstDay = i.begin.day();
                row.lastDay = i.end.day();
                row.days = row.lastDay - row.firstDay + 1;
                row.monthDays = m.monthDays;
                row.calculate = -1;
                row.fileFound = 1;
                row.guest = -1;
                row.periodName = ownPeriodName(m.month, m.year);
                row.fileName = m.fileName;
                say(QStringLiteral("Перерасчет за %1: %2 - %3")
                        .arg(row.periodName, i.begin.toString(QStringLiteral("dd.MM.yyyy")),
                             i.end.toString(QStringLiteral("dd.MM.yyyy"))));
                const QString name = QStringLiteral("interval.gdb");
                folder->copyOfCopy(full, name);
                {
                    auto copy = folder->attach(name);
                    // Reversal rows have to be taken before anything is changed: at this point the
                    // copy still holds the amounts without certificates. Then its rows are
                    // cleared, the certificates applied, the month computed again and the new rows
                    // written.
                    writeRows(*copy, main, *tr, row, RowKind::Reversal, out);
                    onCopy(*copy, [&](fb::Transaction &ctr) {
                        fb::callProcedure(*copy, ctr, QStringLiteral("T_NACHFULL_DALL"));
                        fb::callProcedure(*copy, ctr, QStringLiteral("T_LGPOTERIFULL_DALL"));
                    });
                    // Applied in order of certificate number, as they were read; a later one works
                    // on a copy the earlier ones have already changed.
                    for (int c : covering(i)) {
                        const CertificateRun &run = runs[c];
                        ApplyNamedChanges(run, *copy, main);
                        // A service switched off loses its row: the engine
                        // then charges nothing for it.
                        if (!run.services.isEmpty())
                            onCopy(*copy, [&](fb::Transaction &ctr) {
                                fb::Query del(copy.get(), &ctr);
                                del.setSql(QStringLiteral(" delete from T_LS_USLUG where LS_USLUG_NOMLS_ID = ? "
                                                          " and LS_USLUG_USLUG_ID = ? "));
                                for (int service : run.services) {
                                    del.setParam(0, run.account());
                                    del.setParam(1, service);
                                    del.exec();
                                }
                            });
                    }
                    computeMonth(*copy, computedHouses);
                    writeRows(*copy, main, *tr, row, RowKind::New, out);
                }
                // The interval's days of each certificate applied here are
                // recalculated by this run alone: its own run's rows of them go.
                for (int c : covering(i)) {
                    if (!allRunReplaces(runs[c]))
                        continue;
                    // Without these accounts, one whose rows are only deleted here could miss the
                    // rebuild. The query runs in its own transaction and still sees rows the run
                    // has deleted but not committed.
                    for (int account : rowAccounts(main, c))
                        touched.insert(account);
                    fb::callProcedure(main, *tr, QStringLiteral("T_SPRAVKIPER_D_DAYS"),
                                      {{"SPRAVKI_ID", c}, {"NOMLS_ID", -1}, {"YEAR_A", row.year}, {"MONTH_A", row.month},
                                       {"DATEN_A", row.firstDay}, {"DATEE_A", row.lastDay}});
                }
                folder->removeCopy(name);
                midway(QStringLiteral("interval %1").arg(k));
            }
            // Archive copies go as soon as their intervals are done, so the loop holds at most
            // three copies at a time: the current database's, one archive's and the interval's.
            if (file != mainKey)
                folder->removeCopy(full);
            // Counts files, not months: the current month and the next one, both computed from the
            // main file, add 1.
            ++done;
        }
        // The last step before the commit: an exception thrown from the callback here still undoes
        // the whole set.
        midway(QStringLiteral("written"));
        guard.leave();
        tr->commit();
        // Set only once the commit has returned. If the commit throws, this stays false and the
        // run is reported as failed.
        out.written = true;
        out.monthsDone = done;
        out.text = allRunDoneText(out.monthsSkipped);
        // The rows are saved; the amounts due follow them now, not at each
        // account's next calculation (which still takes them if this fails).
        touched.unite(rowAccounts(main, kAllCertificatesKey, true));
        // `touched` now joins the accounts from before the run with those of the new rows, which
        // could be read only after the commit.
        if (o.rebuildAccounts) {
            // Has its own try because the set is already saved: a failure of the rebuild adds a
            // line to the text and must not turn the run into a failed one.
            try {
                o.rebuildAccounts(sortedList(touched));
            } catch (const std::exception &e) {
                const QString why = billing::runFailureText(e, &main);
                log(why);
                out.text += QStringLiteral("\nСуммы к оплате не обновлены (%1): они обновятся при расчете лицевых "
                                           "счетов.").arg(why);
            }
        }
        // What the recalculation leaves to correct on the accounts it
        // touched (a subsidy above the charge of a service), each named.
        try {
            // Only database errors are caught beside this check. Another exception reaches the
            // outer handlers and fills `error`, while `written` and the finished text stay.
            for (const QString &l : billing::calculationChecks(main, sortedList(touched))) {
                log(l);
                out.text += QLatin1Char('\n') + l;
            }
        } catch (const fb::Error &e) {
            log(QStringLiteral("Проверка после перерасчета не выполнена: ") + failurewords::text(e));
        }
    } catch (const billing::RecalcRunError &e) {
        out.error = e.text();
    } catch (const billing::RecalcLockBusy &busy) {
        // Another user's run is a refusal and not a failure, so this handler has to stand before
        // the general one, which would report it as an error.
        out.refusal = busy.message();
        out.text = out.refusal;
    } catch (const std::exception &e) {
        // Words for the user; the server's own text goes to the error log
        // (the run's transaction undone first: the words may read).
        if (tr)
            fb::rollbackQuietly(*tr);
        out.error = billing::runFailureText(e, &main);
    }
    // Reached on success as well as after a failure. The two handlers above the general one leave
    // undoing the transaction to this line.
    if (tr)
        fb::rollbackQuietly(*tr);
    // A refusal already has its own text. A failure after the commit keeps the text of the
    // finished run.
    if (!out.written && out.refusal.isEmpty()) {
        // The reason goes with the failure wherever it is told.
        out.text = allRunFailedText() + QLatin1Char('\n') + out.error;
        log(allRunFailedText());
        log(out.error);
    }
    return out;
}

AllRecalcOptions programAllRecalcOptions()
{
    AppContext &a = app();
    AllRecalcOptions o;
    o.run.where = billing::DatabaseLocation::fromApp();
    o.run.dbFolder = a.DbFolder;
    o.run.programFolder = a.ProgramFolder;
    o.run.params = a.IBDatabase1.params();
    // These two let the main connection go and take it back around a local copy. An open
    // transaction of the main database would stand in the way, so none may be held until the copy
    // is made.
    o.run.releaseMain = [] { app().IBDatabase1.close(); };
    o.run.retakeMain = [] { app().IBDatabase1.open(); };
    o.planFolder = billing::archiveFolderText(a.connection, a.DbFolder);
    o.archiveExists = [](int month, int year) { return monthArchiveExists(month, year); };
    o.rebuildAccounts = rebuildProgramAccounts;
    return o;
}

AllRecalcOutcome RecalcByAllCertificates(dbadmin::Progress *progress)
{
    AllRecalcOptions o = programAllRecalcOptions();
    // No log callback is set on this path, so the lines on certificates left out are not passed
    // on; skipped months still reach the user through `text`.
    o.progress = progress;
    return recalculateAllCertificates(app().IBDatabase1, o);
}

void DeleteAllCertificatesRecalc(fb::Database &main, const std::function<void(const QList<int> &)> &rebuildAccounts)
{
    // Read before the delete, as afterwards nothing tells which accounts had rows. Accounts whose
    // rows cancel out are left aside: removing them does not change the sums.
    const QSet<int> accounts = rowAccounts(main, kAllCertificatesKey, true);
    fb::Transaction tr(&main);
    // Only data of key -99 is deleted. Certificates' own rows that a run has replaced do not come
    // back with this.
    billing::inGuardedTransaction(main, tr, [&] {
        fb::callProcedure(main, tr, QStringLiteral("T_SPRAVKI_RASHET_D_SPR"), {{"SPRAVKI_RASHET_SPRAVKI_ID", kAllCertificatesKey}});
        fb::callProcedure(main, tr, QStringLiteral("T_SPRAVKIALLDATE_DALL"));
        fb::callProcedure(main, tr, QStringLiteral("T_NACHFULLPER_D_SPR"), {{"SPRAVKI_ID", kAllCertificatesKey}});
        fb::callProcedure(main, tr, QStringLiteral("T_LGPOTERIFULLPER_D_SPR"), {{"SPRAVKI_ID", kAllCertificatesKey}});
    });
    // The amounts due stop counting the rows now, not at the next calculation
    // (which still drops them if this fails: the delete stands).
    if (!rebuildAccounts)
        return;
    try {
        rebuildAccounts(sortedList(accounts));
    } catch (const std::exception &) {
    }
}

void registerAllCertificatesActions()
{
    // The delete uses the default rebuild of the amounts due and turns only the busy case into a
    // message; other exceptions leave the handler. N172 writes the interval table alone and
    // ignores the list it gets back.
    windows::registerAction(QStringLiteral("N171"), [] {
        try {
            DeleteAllCertificatesRecalc(app().IBDatabase1);
        } catch (const billing::RecalcLockBusy &busy) {
            billing::tellRefusal(busy);
        }
    });
    windows::registerAction(QStringLiteral("N172"), [] { BuildCertificateIntervals(app().IBDatabase1); });
}

} // namespace certificates

// The rebuild of amounts due in bulk over a generated office, against the
// server writing the same lines by one INSERT ... SELECT.
//
//   bench_rebuild_amounts_due [accounts] [services] [folder] [threads]
//
// Prints the lines written per second by the rebuild (one thread and
// `threads` threads, 4 unless given), the time the server takes to write as
// many lines with all their columns by itself, and the ratios.
#include "billing/rebuildamountsdue.h"
#include "benchoffice.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include "benchclock.h"

namespace {


using benchoffice::installOffice;

void emptyPeriod(fb::Database &main, fb::Database &nach, const billing::LedgerPeriod &p)
{
    for (const char *proc : {"T_LS_DLSA", "T_KOPLATE_DLSA", "T_KOPLATEOPLAT_D_ALLMONTH", "T_PENI_NACH_DLSA",
                             "T_PENI_DLSA"})
        fb::execute(nach, QStringLiteral("execute procedure %1(?, ?)").arg(QLatin1String(proc)), {p.month0, p.year});
    for (const char *proc : {"T_SALDO_OUT_DALL", "T_LG_SALDO_OUT_DALL", "T_SUBSID_SALDO_OUT_DALL", "T_PENI_OUT_DALL"})
        fb::execute(main, QStringLiteral("execute procedure %1").arg(QLatin1String(proc)));
}

QString columnsOf(fb::Database &db, const QString &table, const QString &skip)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = ? "
                            "order by rdb$field_position"));
    q.setParam(0, table);
    q.open();
    QStringList cols;
    for (; !q.eof(); q.next())
        if (q.field(0).toString() != skip)
            cols << q.field(0).toString();
    q.transaction()->commit();
    return cols.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder = argc > 3 && argv[3][0] ? QString::fromLocal8Bit(argv[3]) : tmp.path() + QStringLiteral("/office");
    const int threads = argc > 4 ? qMax(1, atoi(argv[4])) : 4;
    try {
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        opt.periodYear = 2010;
        opt.periodMonth0 = 2;
        schema::createDatabaseSet(folder, opt);
        fb::Database main(QDir(folder).filePath(schema::kMainFile));
        fb::Database nach(QDir(folder).filePath(schema::kChargesFile));
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        nach.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        nach.open();
        QElapsedTimer t;
        t.start();
        installOffice(main, accounts, services);
        std::printf("office: %d accounts x %d services generated in %.1f s\n", accounts, services, t.elapsed() / 1000.0);

        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
        QList<int> all;
        for (int a = 1; a <= accounts; ++a)
            all << a;

        // One transaction per account, as the account editor runs it; into a
        // period of its own, so that neither run inserts among the deleted
        // rows of the other.
        const billing::LedgerPeriod before{1, 2010, QStringLiteral("Февраль 2010")};
        emptyPeriod(main, nach, before);
        double perAccountSec = 0, perAccountCpu = 0;
        {
            billing::RebuildAmountsDue rebuild(main, nach, before);
            t.restart();
            const double c0 = benchclock::cpuSeconds();
            for (int a : all)
                rebuild.run(a, true);
            perAccountSec = t.nsecsElapsed() / 1e9;
            perAccountCpu = benchclock::cpuSeconds() - c0;
        }
        // The bulk run of the mass recalculation.
        emptyPeriod(main, nach, period);
        billing::RebuildAmountsDue rebuild(main, nach, period);
        t.restart();
        const double c0 = benchclock::cpuSeconds();
        rebuild.runBulk(all);
        const double rebuildSec = t.nsecsElapsed() / 1e9;
        const double rebuildCpu = benchclock::cpuSeconds() - c0;
        const qint64 lines = rebuild.linesWritten();

        // The same bulk run on several threads, into a period of its own.
        const billing::LedgerPeriod parallelPeriod{0, 2010, QStringLiteral("Январь 2010")};
        emptyPeriod(main, nach, parallelPeriod);
        double parallelSec = 0, parallelCpu = 0;
        qint64 parallelLines = 0;
        {
            billing::RebuildAmountsDue par(main, nach, parallelPeriod);
            t.restart();
            const double p0 = benchclock::cpuSeconds();
            par.runBulkParallel(all, threads);
            parallelSec = t.nsecsElapsed() / 1e9;
            parallelCpu = benchclock::cpuSeconds() - p0;
            parallelLines = par.linesWritten();
        }

        // Each line also leaves closing balances in the main database.
        int balances = 0;
        for (const char *table : {"T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT", "T_PENI_OUT"}) {
            fb::Query c(&main);
            c.setSql(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
            c.open();
            balances += int(c.field(0).toInt());
            c.transaction()->commit();
        }

        // What of that is only asking the server for the lines (the generated
        // selectable computes every column of each line).
        double readSec = 0;
        {
            fb::Query lines(&main);
            lines.setSql(QStringLiteral("select * from NACH_OPLAT_USL_ONELS(?, ?, ?)"));
            t.restart();
            for (int a : all) {
                lines.setParam(0, a);
                lines.setParam(1, period.month0);
                lines.setParam(2, period.year);
                lines.open();
            }
            lines.transaction()->commit();
            readSec = t.nsecsElapsed() / 1e9;
        }

        // The same lines, every column, written by the server alone (into the
        // next month, so that the rows are new rows with their own keys).
        const QString cols = columnsOf(nach, QStringLiteral("T_KOPLATE"), QStringLiteral("KOPLATE_NPP"));
        QString select = cols;
        select.replace(QStringLiteral("KOPLATE_SETTINGS_MONTH"), QStringLiteral("KOPLATE_SETTINGS_MONTH + 1"));
        // The machine may be busy: the best of three runs.
        double serverSec = 1e9, serverCpu = 1e9;
        int copied = 0;
        for (int pass = 0; pass < 3; ++pass) {
            fb::Transaction tr(&nach);
            fb::Query ins(&nach, &tr);
            ins.setSql(QStringLiteral("insert into T_KOPLATE (%1) select %2 from T_KOPLATE "
                                      "where KOPLATE_SETTINGS_YEAR = ? and KOPLATE_SETTINGS_MONTH = ?")
                           .arg(cols, select));
            ins.setParam(0, period.year);
            ins.setParam(1, period.month0);
            t.restart();
            const double s0 = benchclock::cpuSeconds();
            ins.exec();
            tr.commit();
            serverSec = qMin(serverSec, t.nsecsElapsed() / 1e9);
            serverCpu = qMin(serverCpu, benchclock::cpuSeconds() - s0);
            copied = ins.rowsAffected();
            fb::execute(nach, QStringLiteral("execute procedure T_KOPLATE_DLSA(?, ?)"), {period.month0 + 1, period.year});
        }

        std::printf("rebuild, one transaction per account: %lld lines in %.2f s = %.0f lines/s\n",
                    static_cast<long long>(lines), perAccountSec, lines / perAccountSec);
        std::printf("rebuild in bulk (runBulk): %lld lines in %.2f s = %.0f lines/s (%.3f ms per account)\n",
                    static_cast<long long>(lines), rebuildSec, lines / rebuildSec, rebuildSec * 1000 / accounts);
        std::printf("rebuild in bulk on %d threads (runBulkParallel): %lld lines in %.2f s = %.0f lines/s "
                    "(%.2f times the one-thread speed)\n",
                    threads, static_cast<long long>(parallelLines), parallelSec, parallelLines / parallelSec,
                    rebuildSec / parallelSec);
        std::printf("beside the lines: %d account cards, %d closing balances and penalties in the main database\n",
                    accounts, balances);
        std::printf("of which reading the lines from the selectable alone: %.2f s\n", readSec);
        std::printf("server INSERT ... SELECT: %d lines in %.2f s = %.0f lines/s\n", copied, serverSec,
                    copied / serverSec);
        std::printf("ratio bulk rebuild / server: %.2f (one transaction per account: %.2f)\n", rebuildSec / serverSec,
                    perAccountSec / serverSec);
        std::printf("ratio bulk rebuild on %d threads / server: %.2f\n", threads, parallelSec / serverSec);
        std::printf("ratio without the reading of the lines: %.2f\n", (rebuildSec - readSec) / serverSec);
        std::printf("CPU time: bulk rebuild %.2f s, one transaction per account %.2f s, server %.2f s; "
                    "ratio %.2f (%.2f)\n",
                    rebuildCpu, perAccountCpu, serverCpu, rebuildCpu / serverCpu, perAccountCpu / serverCpu);
        std::printf("CPU time of the bulk rebuild on %d threads: %.2f s\n", threads, parallelCpu);
        main.close();
        nach.close();
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

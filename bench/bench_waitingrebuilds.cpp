// The first reader of the ledger after a full recalculation was killed
// between its two commits: every account of a generated office waits in
// T_REBUILD_WAIT, and the reader rebuilds them all before it reads.
//
//   bench_waitingrebuilds [accounts] [services] [folder] [--cached-writes] [--threads N] [--bulk-only]
//
// Prints the time of the reader as it is (billing::rebuildWaitingAccounts:
// in bulk, a commit every so many accounts) against the same accounts
// rebuilt one by one, each in a transaction of its own (the way the reader
// went before; left out with --bulk-only), with processor time beside wall
// time. The reader runs on its usual threads unless --threads. The set has
// forced writes on, as an office's files do, unless --cached-writes.
#include "billing/rebuildamountsdue.h"
#include "billing/waitingrebuilds.h"
#include "benchoffice.h"
#include "benchclock.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void markAll(fb::Database &main)
{
    fb::execute(main, QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) select LS_NPP from T_LS"));
}

qint64 countOf(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const qint64 n = q.field(0).toInt();
    q.close();
    q.transaction()->commit();
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool cached = args.removeAll(QStringLiteral("--cached-writes")) > 0;
    const bool bulkOnly = args.removeAll(QStringLiteral("--bulk-only")) > 0;
    int threads = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--threads")); at >= 0 && at + 1 < args.size()) {
        threads = args[at + 1].toInt();
        args.remove(at, 2);
    }
    const int accounts = args.size() > 0 ? args[0].toInt() : 10000;
    const int services = args.size() > 1 ? args[1].toInt() : 12;
    QTemporaryDir tmp;
    const QString folder = args.size() > 2 && !args[2].isEmpty() ? args[2] : tmp.path() + QStringLiteral("/office");
    try {
        schema::CreateOptions opt;
        opt.forcedWrites = !cached;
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
        benchoffice::installOffice(main, accounts, services);
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
        QList<int> all;
        for (int a = 1; a <= accounts; ++a)
            all << a;
        // The month's ledger as a run left it.
        billing::RebuildAmountsDue(main, nach, period).runBulk(all);
        std::printf("office: %d accounts x %d services, ledger built in %.1f s; forced writes %s\n", accounts,
                    services, t.elapsed() / 1000.0, cached ? "off" : "on");

        // One by one, each account in a transaction of its own, the marks
        // removed at the end.
        double oneSec = 0, oneCpu = 0;
        if (!bulkOnly) {
            markAll(main);
            billing::RebuildAmountsDue rebuild(main, nach, period);
            t.restart();
            const double c0 = benchclock::cpuSeconds();
            for (int a : all)
                rebuild.run(a, false);
            fb::execute(main, QStringLiteral("delete from T_REBUILD_WAIT"));
            oneSec = t.nsecsElapsed() / 1e9;
            oneCpu = benchclock::cpuSeconds() - c0;
        }
        // The reader.
        markAll(main);
        t.restart();
        const double c0 = benchclock::cpuSeconds();
        int reported = 0;
        billing::WaitingRebuildOptions options;
        options.progress = [&](int, int) { ++reported; };
        options.threads = threads;
        const billing::WaitingRebuilds left = billing::rebuildWaitingAccounts(main, nach, period, options);
        const double readerSec = t.nsecsElapsed() / 1e9;
        const double readerCpu = benchclock::cpuSeconds() - c0;
        const qint64 marksLeft = countOf(main, QStringLiteral("select count(*) from T_REBUILD_WAIT"));
        if (!bulkOnly)
            std::printf("one by one: %.2f s (CPU %.2f s), %.3f ms per account\n", oneSec, oneCpu,
                        oneSec * 1000 / accounts);
        std::printf("the reader in bulk on %d threads: %.2f s (CPU %.2f s), %.3f ms per account, %d progress reports, "
                    "whole %s, %lld marks left\n",
                    threads > 0 ? threads : billing::kWaitingThreads, readerSec, readerCpu, readerSec * 1000 / accounts, reported, left.whole() ? "yes" : "no",
                    static_cast<long long>(marksLeft));
        if (!bulkOnly)
            std::printf("ratio one by one / bulk: %.2f (CPU %.2f)\n", oneSec / readerSec, oneCpu / readerCpu);
        main.close();
        nach.close();
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

// The rate recalculation over three closed months against its floor.
//
//   bench_rate_recalc [accounts] [folder]
//
// The engine office (bench/benchoffice.h) of [accounts] accounts × 12
// services, three month archives (January to March 2010, the open period
// April), a document over the three months with one rate line, and every
// account in the user's list. The run: the whole recalculation as the
// program runs it (gbak copies in a run folder, both passes, every result row
// written into the main database in one transaction, the service replacement
// per account). The floor, in the same process: per month one gbak copy and
// RASHET_NACH_LS_ALL with RASHET_LGOT_LS_ALL twice in it, nothing written
// back. Prints both times (wall clock, and the processor time of this process
// with its gbak children, as the machine may be shared) and the ratios, and
// where the run's time went: the steps as they came, per month its start
// and copy (on the computing thread) and its old and new passes written (on
// the writing thread), then the commit.
#include "benchoffice.h"

#include "billing/raterecalc.h"
#include "billing/raterecalcwindows.h"
#include "billing/recalcrun.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace billing;

namespace {

// Processor seconds of this process (the embedded engine runs in it) and of
// its waited-for children (gbak).
double cpuSeconds()
{
    auto seconds = [](const rusage &u) {
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    QTemporaryDir tmp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path() + QStringLiteral("/office");
    try {
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        opt.periodYear = 2010;
        opt.periodMonth0 = 3;
        schema::createDatabaseSet(folder, opt);
        const QString mainPath = QDir(folder).filePath(schema::kMainFile);
        fb::Database main(mainPath);
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        QElapsedTimer t;
        t.start();
        benchoffice::installEngineOffice(main, accounts);
        fb::execute(main, QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, "
                                         "OTBORLS_REPORT_OTBOR_ID) select 1, LS_NPP, -1 from T_LS"));
        const int document = int(benchoffice::count(
            main, QStringLiteral("insert into T_STAVKIPER (STAVKIPER_STAVKIPER, STAVKIPER_DATBEG, STAVKIPER_DATEND, "
                                 "STAVKIPER_OTBOR_ID) values ('bench', '2010-01-01', '2010-03-31', -1) "
                                 "returning STAVKIPER_NPP")));
        fb::execute(main, QStringLiteral("insert into T_STAVKIPER_STAVKI (STAVKIPER_STAVKI_STAVKIPER_ID, "
                                         "STAVKIPER_STAVKI_STAVKI_ID, STAVKIPER_STAVKI_TARIF) "
                                         "select ?, min(STAVKI_NPP), 16.00 from T_STAVKI where STAVKI_USLUG_ID = 1"),
                    {document});
        main.close();
        for (int m = 1; m <= 3; ++m) {
            const QString archive = QDir(folder).filePath(Period{m - 1, 2010}.archiveFileName());
            QFile::remove(archive);
            if (!QFile::copy(mainPath, archive))
                throw std::runtime_error("cannot make the archives");
            QFile(archive).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        main.open();
        std::printf("office: %d accounts x 12 services, 3 archives, made in %.1f s\n", accounts, t.elapsed() / 1000.0);

        PrepareHooks hooks;
        hooks.folder = folder + QLatin1Char('/');
        hooks.archiveExists = [&](const Period &p) { return QFile::exists(QDir(folder).filePath(p.archiveFileName())); };
        const PrepareOutcome prepared =
            prepareRateRecalc(main, {document, QDate(2010, 1, 1), QDate(2010, 3, 31), -1}, Period{3, 2010}, hooks);
        if (!prepared.refusal.isEmpty())
            throw std::runtime_error(prepared.refusal.toStdString());
        const QList<RateMonthRow> rows = readRateMonths(main, document);

        RecalcRunOptions where;
        where.where = DatabaseLocation::forLocalFile(mainPath);
        where.dbFolder = folder;
        where.params = main.params();

        // The floor.
        t.restart();
        double cpu = cpuSeconds();
        {
            RecalcRunFolder run(where);
            run.create();
            for (const RateMonthRow &r : rows) {
                const QString copy = r.period().archiveFileName();
                run.fullCopy(copy, copy);
                {
                    std::unique_ptr<fb::Database> db = run.attach(copy);
                    for (int pass = 0; pass < 2; ++pass) {
                        fb::execute(*db, QStringLiteral("execute procedure RASHET_NACH_LS_ALL"));
                        fb::execute(*db, QStringLiteral("execute procedure RASHET_LGOT_LS_ALL"));
                    }
                    db->close();
                }
                run.removeCopy(copy);
            }
        }
        const double floorS = t.elapsed() / 1000.0;
        const double floorCpu = cpuSeconds() - cpu;

        // The run.
        t.restart();
        cpu = cpuSeconds();
        std::unique_ptr<RateCopies> copies = rateCopies(where);
        RateRunOptions o;
        o.user = 1;
        o.current = Period{3, 2010};
        o.copies = copies.get();
        QStringList phases;
        qint64 lastMark = 0;
        double lastCpu = cpu;
        // The months are computed on the run's own thread while this one
        // writes: the steps of both come here, each timed from the one before.
        QMutex marking;
        auto mark = [&](const QString &what) {
            QMutexLocker l(&marking);
            const qint64 now = t.elapsed();
            const double c = cpuSeconds();
            phases << QStringLiteral("  %1: %2 s (cpu %3 s)")
                          .arg(what, -16)
                          .arg((now - lastMark) / 1000.0, 0, 'f', 1)
                          .arg(c - lastCpu, 0, 'f', 1);
            lastMark = now;
            lastCpu = c;
        };
        o.monthStarted = [&](int index, const QString &) { mark(QStringLiteral("before %1").arg(index)); };
        o.midway = [&](int index, const QString &step) {
            mark(index < 0 ? step : QStringLiteral("%1 %2").arg(step).arg(index));
        };
        const RateRunOutcome out = runRateRecalc(main, document, rows, o);
        copies.reset();
        mark(QStringLiteral("commit"));
        const double runS = t.elapsed() / 1000.0;
        const double runCpu = cpuSeconds() - cpu;
        if (!out.written)
            throw std::runtime_error((out.error + out.refusal).toStdString());
        std::printf("rows written: %d charges, %d benefits\n", out.chargeRows, out.benefitRows);
        std::printf("the run's steps (time up to each):\n%s\n", qPrintable(phases.join(QLatin1Char('\n'))));
        std::printf("floor (gbak copy + charges and benefits twice, per month): %.1f s (cpu %.1f s)\n", floorS, floorCpu);
        std::printf("rate recalculation run:                                  %.1f s (cpu %.1f s)\n", runS, runCpu);
        std::printf("ratio: %.2f (cpu %.2f) (goal: at most 1.5)\n", floorS > 0 ? runS / floorS : 0.0,
                    floorCpu > 0 ? runCpu / floorCpu : 0.0);
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}

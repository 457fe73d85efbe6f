// Payments over a generated office: one register, one payment per account
// saved as the payment card saves it (rebuild, spread, lines, register
// totals, rebuild), then the register deleted (one transaction, then each
// account rebuilt once), against the floor of RebuildAmountsDue::run over the
// same accounts.
//
//   bench_payments [accounts] [services] [folder]
//
// Prints payments saved per second, the floor, and the two ratios. Every
// account was rebuilt by the floor and nothing changed since, so a save
// rebuilds once, after its commit (the rebuild before its spread is left out
// for a current ledger).
#include "billing/rebuildamountsdue.h"
#include "benchoffice.h"
#include "payments/paymentstore.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include "benchclock.h"

namespace {

// The process's user and system time: a commit's page writes are system
// time, which a rebuild of many accounts to a transaction saves.
struct UserSystem {
    double user = 0, system = 0;
    static UserSystem now()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return {u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6, u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6};
    }
    UserSystem operator-(const UserSystem &o) const { return {user - o.user, system - o.system}; }
};

} // namespace

using benchoffice::count;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder = argc > 3 && argv[3][0] ? QString::fromLocal8Bit(argv[3]) : tmp.path() + QStringLiteral("/office");
    try {
        benchoffice::Set set(folder);
        fb::Database &main = set.main;
        fb::Database &nach = set.nach;
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(main, accounts, services);
        // The first service takes the kopecks a spread leaves.
        fb::execute(main, QStringLiteral("update S_USLUG set USLUG_KOP = 1 where USLUG_ID = 1"));
        std::printf("office: %d accounts x %d services generated in %.1f s\n", accounts, services, t.elapsed() / 1000.0);
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};

        // The floor: each account rebuilt once, one transaction each, as the
        // office has them before payments come in (calculated once already).
        double floorSec = 0, floorCpu = 0;
        UserSystem floorSplit;
        {
            billing::RebuildAmountsDue rebuild(main, nach, period);
            for (int a = 1; a <= accounts; ++a)
                rebuild.run(a, false);
            t.restart();
            const double c0 = benchclock::cpuSeconds();
            const UserSystem u0 = UserSystem::now();
            for (int a = 1; a <= accounts; ++a)
                rebuild.run(a, false);
            floorSec = t.nsecsElapsed() / 1e9;
            floorCpu = benchclock::cpuSeconds() - c0;
            floorSplit = UserSystem::now() - u0;
        }

        fb::Query reg(&main);
        reg.setSql(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE, PAY_REESTR_BANKPR) "
                                  "values ('1', '2010-03-15', 1.5) returning PAY_REESTR_NPP"));
        reg.open();
        const int registerKey = int(reg.field(0).toInt());
        reg.transaction()->commit();

        payments::SaveDialogue dialogue;
        dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        dialogue.bookPenalty = [] { return true; };
        payments::PaymentWriter writer(main, nach, period);
        // Where a save's time goes, from one step to the next, in CPU time.
        double stepClock = 0;
        QString lastStep;
        QMap<QString, double> stepSec;
        writer.midway = [&](const QString &step, int) {
            if (step == QLatin1String("line") || step == QLatin1String("rebuild"))
                return;
            const double now = benchclock::cpuSeconds();
            stepSec[lastStep + QStringLiteral(" -> ") + step] += now - stepClock;
            stepClock = now;
            lastStep = step;
        };
        int saved = 0;
        t.restart();
        double c0 = benchclock::cpuSeconds();
        for (int a = 1; a <= accounts; ++a) {
            stepClock = benchclock::cpuSeconds();
            lastStep = QStringLiteral("start");
            payments::Payment p;
            p.registerKey = registerKey;
            p.account = a;
            p.month = period.month0;
            p.year = period.year;
            p.periodName = period.name;
            p.amount = Decimal::kopecks(50000 + (a * 7919) % 300000);
            p.bank = Decimal::kopecks(700 + a % 300);
            p.penalty = a % 10 == 0 ? Decimal::kopecks(1234) : Decimal::kopecks(0);
            p.slice = accounts::DueSlice{QString(), -1, -1, -1};
            p.date = QDate(2010, 3, 14);
            if (writer.save(p, {}, dialogue) == payments::SaveResult::Saved)
                ++saved;
            stepSec[lastStep + QStringLiteral(" -> end")] += benchclock::cpuSeconds() - stepClock;
        }
        writer.midway = {};
        const double saveSec = t.nsecsElapsed() / 1e9;
        const double saveCpu = benchclock::cpuSeconds() - c0;
        const qint64 lines = count(main, "select count(*) from T_OPLAT");

        // The floor again, now that every account has its payment lines.
        double floorPaidSec = 0, floorPaidCpu = 0;
        {
            billing::RebuildAmountsDue rebuild(main, nach, period);
            t.restart();
            const double f0 = benchclock::cpuSeconds();
            for (int a = 1; a <= accounts; ++a)
                rebuild.run(a, false);
            floorPaidSec = t.nsecsElapsed() / 1e9;
            floorPaidCpu = benchclock::cpuSeconds() - f0;
        }

        double deleteTxSec = 0, deleteTxCpu = 0;
        writer.midway = [&](const QString &step, int) {
            if (step == QLatin1String("committed")) {
                deleteTxSec = t.nsecsElapsed() / 1e9;
                deleteTxCpu = benchclock::cpuSeconds() - c0;
            }
        };
        t.restart();
        c0 = benchclock::cpuSeconds();
        const UserSystem d0 = UserSystem::now();
        writer.deleteRegister(registerKey);
        const double deleteSec = t.nsecsElapsed() / 1e9;
        const double deleteCpu = benchclock::cpuSeconds() - c0;
        const UserSystem deleteSplit = UserSystem::now() - d0;

        std::printf("floor: RebuildAmountsDue::run of %d accounts: %.1f s (%.0f accounts/s, cpu %.1f s); "
                    "with their payments: %.1f s\n",
                    accounts, floorSec, accounts / floorSec, floorCpu, floorPaidSec);
        std::printf("save: %d payments (%lld lines) in %.1f s: %.0f payments/s (cpu %.1f s)\n", saved,
                    static_cast<long long>(lines), saveSec, saved / saveSec, saveCpu);
        for (auto i = stepSec.cbegin(); i != stepSec.cend(); ++i)
            std::printf("  save step %s: cpu %.1f s\n", qPrintable(i.key()), i.value());
        std::printf("register delete: %.1f s (its transaction %.1f s; cpu %.1f s); left: %lld payments, %lld lines, %lld waiting\n", deleteSec,
                    deleteTxSec, deleteCpu, static_cast<long long>(count(main, "select count(*) from T_OPLATLS")),
                    static_cast<long long>(count(main, "select count(*) from T_OPLAT")),
                    static_cast<long long>(count(main, "select count(*) from T_REBUILD_WAIT")));
        std::printf("  delete: its transaction cpu %.2f s, the rebuilds cpu %.2f s; user / system: "
                    "delete %.2f / %.2f s, floor %.2f / %.2f s\n",
                    deleteTxCpu, deleteCpu - deleteTxCpu, deleteSplit.user, deleteSplit.system, floorSplit.user,
                    floorSplit.system);
        // The floor of a save is the mean of the floors without and with its
        // new lines (as when a save rebuilt the account both ways). The delete
        // rebuilds accounts whose payments are gone.
        const double floorMean = (floorSec + floorPaidSec) / 2;
        std::printf("ratio save / floor: %.2f (goal <= 2.5; against the floor without payments alone %.2f)\n",
                    saveSec / floorMean, saveSec / floorSec);
        std::printf("ratio register delete / floor: %.2f (goal <= 1.2)\n", deleteSec / floorSec);
        // On a machine shared with other work the process's own CPU time
        // shows the work done where the wall clock also shows the waiting.
        std::printf("cpu ratios: save %.2f, register delete %.2f\n", saveCpu / ((floorCpu + floorPaidCpu) / 2),
                    deleteCpu / floorCpu);
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

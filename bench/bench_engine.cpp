// The server calculation of charges and benefits over a generated office,
// against a plain PSQL loop writing as many rows into a table shaped like the
// charges table.
//
//   bench_engine [accounts] [folder]
//
// The office: houses of 100 accounts, 12 services on every account (by area
// with the social-norm split, by persons with a norm, by items, by the house
// meter on half the houses, by flat meters on every third account with one in
// ten of them unread, switched by account flags), house rates on every other
// house, flat-range and account rates, two shares on one account in twenty,
// a benefit on one account in ten. Prints the time of the house meters plus the
// three all-accounts procedures, the time of the floor loop, and the ratio.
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

void run(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {}) { fb::execute(db, sql, params); }

qint64 count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const qint64 v = q.field(0).toInt();
    q.transaction()->commit();
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    QTemporaryDir tmp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path() + QStringLiteral("/office");
    try {
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        opt.periodYear = 2010;
        opt.periodMonth0 = 2;
        schema::createDatabaseSet(folder, opt);
        fb::Database main(QDir(folder).filePath(schema::kMainFile));
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        QElapsedTimer t;
        t.start();
        benchoffice::installEngineOffice(main, accounts);
        std::printf("office: %d accounts x 12 services generated in %.1f s\n", accounts, t.elapsed() / 1000.0);

        // The engine: every house's meters, then the three all-accounts runs,
        // each committed as the full recalculation commits them.
        double cpu = benchclock::cpuSeconds();
        t.restart();
        run(main, QStringLiteral("execute block as declare h integer; begin "
                                 "for select ADRES_NPP from T_ADRES order by ADRES_NPP into :h do "
                                 "execute procedure RASHET_ZAPOLNEN_DOM_SH(:h); end"));
        const qint64 houseMs = t.elapsed();
        run(main, QStringLiteral("execute procedure RASHET_NACH_LS_ALL"));
        const qint64 chargesMs = t.elapsed() - houseMs;
        run(main, QStringLiteral("execute procedure RASHET_LGOT_LS_ALL"));
        const qint64 benefitsMs = t.elapsed() - houseMs - chargesMs;
        run(main, QStringLiteral("execute procedure RASHET_NACH_USL_OTHER_PR_ALL"));
        const double engineSec = t.elapsed() / 1000.0;
        const double engineCpu = benchclock::cpuSeconds() - cpu;
        const qint64 charges = count(main, QStringLiteral("select count(*) from T_NACHFULL"));
        const qint64 benefits = count(main, QStringLiteral("select count(*) from T_LGPOTERIFULL"));
        const qint64 houses = count(main, QStringLiteral("select count(*) from T_DOMSH"));
        const qint64 rows = charges + benefits + houses;
        std::printf("engine: %lld rows (%lld charges, %lld benefits, %lld house meters) in %.2f s "
                    "(house meters %.2f s, charges %.2f s, benefits %.2f s, percent services %.2f s)\n",
                    rows, charges, benefits, houses, engineSec, houseMs / 1000.0, chargesMs / 1000.0,
                    benefitsMs / 1000.0, engineSec - (houseMs + chargesMs + benefitsMs) / 1000.0);

        // The floor: one PSQL loop writing as many rows into a table of the
        // same shape.
        fb::executeDdl(main, QStringLiteral(
            "create table BENCH_NACHFULL (NACHFULL_NPP integer not null primary key, NACHFULL_NOMLS_ID integer, "
            "NACHFULL_USLUG_ID integer, NACHFULL_NASKOLKONACH numeric(18,4), NACHFULL_TARIF numeric(18,4), "
            "NACHFULL_SUMMA numeric(18,2), NACHFULL_ZACHTONACH_ID integer, NACHFULL_DOLI_ID integer, "
            "NACHFULL_VIDNACH_ID integer, NACHFULL_USLUGS_ID integer, NACHFULL_NASKOLKONACH_M numeric(18,4), "
            "NACHFULL_SUMMA_M numeric(18,2))"));
        fb::executeDdl(main, QStringLiteral("create index BENCH_NACHFULL_NOMLS on BENCH_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID)"));
        cpu = benchclock::cpuSeconds();
        t.restart();
        run(main, QStringLiteral("execute block (N integer = ?) as declare i integer = 0; declare q numeric(18,4); begin "
                                 "while (i < :N) do begin q = 30 + mod(:i, 50); "
                                 "insert into BENCH_NACHFULL values (:i, :i / 12, mod(:i, 12) + 1, :q, 14.37, round(:q * 14.37, 2), "
                                 "3, 0, 0, 11, 0, 0); i = i + 1; end end"),
            {int(rows)});
        const double floorSec = t.elapsed() / 1000.0;
        const double floorCpu = benchclock::cpuSeconds() - cpu;
        std::printf("floor: %lld rows by one PSQL insert loop in %.2f s\n", rows, floorSec);
        std::printf("ratio engine / floor: %.2f (CPU %.2f s / %.2f s = %.2f)\n", engineSec / floorSec, engineCpu,
                    floorCpu, engineCpu / floorCpu);
        main.close();
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

// The managing-organisation statements and the special checks over a
// generated office (10,000 accounts x 12 services unless given): 12 periods
// of ledger (March 2010 rebuilt, the eleven before it copied by one
// INSERT ... SELECT), two share lines of service 2 per account in the
// current period, two shares and a benefit per account in the main database
// (one account in ten with a faulty share, one in ten with a benefit spread
// to too many people).
//
//   bench_orgspecials [accounts] [services]
//
// Floors of the same run, each timed right after what it measures:
// - the tariff refresh over the 12 periods against one server-side UPDATE
//   writing the same tariffs from a table of them;
// - "Поиск ошибок" against one grouped SELECT of the same shares, owners and
//   spread counts.
// - the chessboard ("Новая шахматка") on an office of its own (the ledger of
//   March 2010 rebuilt, the other eleven months of 2010 copied from it, the
//   per-period account rows made from the ledger, the services given
//   city-centre codes): the grid's query over the twelve periods, composed
//   and fetched as the grid window fetches it, against one grouped SELECT of
//   its cells (account, period, code, own-slice sum).
// Goal: each within 1.5x of its floor. The first two print each round's
// wall time and CPU time (the calling thread's and the whole process's) and
// the best of the rounds; environment: BENCH_SKIP_CHESSBOARD, BENCH_ROUNDS,
// BENCH_PARTS (the staged pass alone), BENCH_KEEP (the office stays).
#include "benchoffice.h"
#include "billing/rebuildamountsdue.h"
#include "reports/chessboardgrid.h"
#include "reports/errorsearch.h"
#include "reports/orgstatements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include "benchclock.h"

namespace {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Wall time and CPU time of one step. The engine is embedded, so the
// calling thread's CPU is the statement's own work, and the process's adds
// what the engine's other threads (the background garbage collector) did
// meanwhile: a wall time far above the thread's CPU is the machine's load
// or a wait, not the step.
struct Took {
    double wall = 0, thread = 0, process = 0;
};

template <class F> Took timed(F &&f)
{
    QElapsedTimer t;
    const double th = benchclock::cpuSeconds(CLOCK_THREAD_CPUTIME_ID), pr = benchclock::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    t.start();
    f();
    Took took;
    took.wall = seconds(t);
    took.thread = benchclock::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - th;
    took.process = benchclock::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - pr;
    return took;
}

void keepBest(Took &best, const Took &t)
{
    best.wall = qMin(best.wall, t.wall);
    best.thread = qMin(best.thread, t.thread);
    best.process = qMin(best.process, t.process);
}

constexpr Took kNone{1e9, 1e9, 1e9};

void printTook(const char *what, const Took &t)
{
    std::printf("  %-26s wall %7.3f s  cpu %7.3f s  process cpu %7.3f s\n", what, t.wall, t.thread, t.process);
}

void exec(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.exec();
    tr.commit();
}

qint64 fetchAll(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(&db, {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    fb::Query q(&db, &tr);
    q.setSql(sql);
    qint64 rows = 0;
    q.openEach([&rows](const QVector<fb::Value> &) { ++rows; });
    tr.commit();
    return rows;
}

void printRatio(const char *what, double took, double floor)
{
    std::printf("%-28s %8.3f s   floor %8.3f s   ratio %5.2f (goal 1.5)\n", what, took, floor,
                floor > 0 ? took / floor : 0.0);
}

// Best of the rounds, wall time and the calling thread's CPU time.
void printRatio(const char *what, const Took &took, const Took &floor)
{
    printRatio(what, took.wall, floor.wall);
    std::printf("%-28s %8.3f s   floor %8.3f s   ratio %5.2f (cpu of the calling thread)\n", "", took.thread,
                floor.thread, floor.thread > 0 ? took.thread / floor.thread : 0.0);
    std::printf("%-28s %8.3f s   floor %8.3f s   ratio %5.2f (cpu of the process)\n", "", took.process,
                floor.process, floor.process > 0 ? took.process / floor.process : 0.0);
}

// The ledger of 12 periods with share lines of service 2 in the current one.
void makeLedger(benchoffice::Set &set, int accounts)
{
    benchoffice::rebuildMarch2010(set.main, set.nach, accounts);
    const QString copy = QStringLiteral(
        "insert into T_KOPLATE (KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_NAME, KOPLATE_NOMLS_ID,"
        " KOPLATE_ADRES_NPP, KOPLATE_LS_NOMLS, KOPLATE_USLUG_ID, KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME, KOPLATE_DOLI_ID,"
        " KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_NACHFULL, KOPLATE_SUMM_USLUG, KOPLATE_N_NASKOLKONACH,"
        " KOPLATE_USLUGS_TARIFPOST)"
        " select ?, ?, 'период', KOPLATE_NOMLS_ID, KOPLATE_ADRES_NPP, KOPLATE_LS_NOMLS, KOPLATE_USLUG_ID,"
        " KOPLATE_USLUG_NPP, KOPLATE_USLUG_NAME, ?, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_NACHFULL,"
        " KOPLATE_SUMM_USLUG, KOPLATE_N_NASKOLKONACH, 1"
        " from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_DOLI_ID = 0");
    for (int back = 1; back <= 11; ++back) {
        const int index = 2010 * 12 + 2 - back;
        exec(set.nach, copy, {index % 12, index / 12, 0});
    }
    const QString shares = copy + QStringLiteral(" and KOPLATE_USLUG_ID = 2");
    for (int share : {2, 3})
        exec(set.nach, shares, {2, 2010, share});
}

// Two shares, their owners and a benefit spread over two people per account.
void makeShares(fb::Database &main, int accounts)
{
    exec(main, QStringLiteral("insert into S_LG (LG_NAZVLG) values ('Ветеран труда')"));
    fb::Transaction tr(&main);
    tr.start();
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral(
        "execute block (A integer = ?) as declare g1 integer; declare g2 integer; declare d integer; "
        "declare b integer; begin "
        "select min(GILEC_NPP) from T_GILEC where GILEC_NOMLS_ID = :A into g1; "
        "insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) values (:A, 'Второй', 'Житель', 'Иванович') "
        "returning GILEC_NPP into g2; "
        "insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID) values (:A, :g1) returning DOLI_NPP into d; "
        "update T_GILEC set GILEC_DOLI_ID = iif(mod(:A, 10) = 0, -1, :d) where GILEC_NPP = :g1; "
        "insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID) values (:A, :g2) returning DOLI_NPP into d; "
        "update T_GILEC set GILEC_DOLI_ID = :d where GILEC_NPP = :g2; "
        "insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_ARHIVE) "
        "values (:A, :g1, (select min(LG_NPP) from S_LG), iif(mod(:A, 10) = 5, 1, 2), 0) returning LGOTU_NPP into b; "
        "insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, LGOTUKU_GILEC_ID) values (:A, :b, :g1); "
        "insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, LGOTUKU_GILEC_ID) values (:A, :b, :g2); end"));
    for (int a = 1; a <= accounts; ++a) {
        q.setParam(0, a);
        q.exec();
    }
    tr.commit();
}

void benchTariffRefresh(benchoffice::Set &set, int accounts)
{
    // The maintenance service (code 2) rated for every account.
    exec(set.main, QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) "
                                  "select 1, 14.37, USLUG_NPP, 1 from S_USLUG where USLUG_ID = 2"));
    reports::TariffRefreshRequest r;
    r.firstIndex = 2010 * 12 + 2 - 11;
    r.lastIndex = 2010 * 12 + 2;
    r.userId = 1;
    // The floor's table of the same tariffs, made before the clock.
    exec(set.nach, QStringLiteral("create table BENCH_TARIFFS (NOMLS_ID integer not null primary key, TARIF numeric(18,4))"));
    exec(set.nach, QStringLiteral("insert into BENCH_TARIFFS select distinct KOPLATE_NOMLS_ID, 14.37 from T_KOPLATE "
                                  "where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2"));
    const QString floorSql = QStringLiteral(
        "update T_KOPLATE K set KOPLATE_USLUGS_TARIFPOST = (select T.TARIF from BENCH_TARIFFS T where T.NOMLS_ID = "
        "K.KOPLATE_NOMLS_ID) where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_USLUG_ID = 2 "
        "and KOPLATE_DOLI_ID < 1 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1 "
        "and exists(select 1 from BENCH_TARIFFS T where T.NOMLS_ID = K.KOPLATE_NOMLS_ID)");
    // Each write leaves back versions of the lines it wrote; a read of the
    // period's lines before the clock collects them, so that neither side
    // pays for the other's garbage.
    // The engine's background collector may still be at the garbage when
    // the read ends (it is told of the pages at the writer's commit): the
    // clock starts only once the process's other threads have stopped
    // using CPU, so that neither side shares the machine with the
    // collection of the other's versions.
    const auto settle = [&set] {
        fetchAll(set.nach, QStringLiteral("select KOPLATE_NPP from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2010 "
                                          "and KOPLATE_SETTINGS_MONTH = 2"));
        for (int i = 0; i < 50; ++i) {
            const double before = benchclock::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - benchclock::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            QThread::msleep(100);
            if (benchclock::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - benchclock::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before < 0.002)
                break;
        }
    };
    Took best = kNone, bestFloor = kNone;
    reports::TariffRefreshOutcome out;
    const int rounds = int(qEnvironmentVariableIntValue("BENCH_ROUNDS")) > 0 ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3;
    for (int round = 0; round < rounds; ++round) {
        settle();
        const Took took = timed([&] { out = reports::refreshSupplierTariffs(set.main, set.nach, r); });
        keepBest(best, took);
        std::printf("  round %d: accounts read %.3f s, rates read %.3f s, staged %.3f s, written %.3f s\n", round + 1,
                    out.readNs / 1e9, out.rateNs / 1e9, out.stageNs / 1e9, out.writeNs / 1e9);
        printTook("refresh", took);
        settle();
        const Took floor = timed([&] { exec(set.nach, floorSql); });
        keepBest(bestFloor, floor);
        printTook("floor", floor);
    }
    std::printf("tariff refresh: %d accounts, %d lines of %lld in the ledger (%d accounts in the office)\n",
                out.accounts, out.rows, qlonglong(benchoffice::count(set.nach, "select count(*) from T_KOPLATE")),
                accounts);
    printRatio("tariff refresh", best, bestFloor);
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        // The write alone: the same tariffs staged from the floor's table
        // by one statement, then the pass, against the floor.
        for (int round = 0; round < 2; ++round) {
            settle();
            printTook("staged table + pass", timed([&] {
                fb::Transaction tr(&set.nach);
                fb::Query q(&set.nach, &tr);
                q.setSql(QStringLiteral("insert into TMP_TARIFPOST select NOMLS_ID, TARIF from BENCH_TARIFFS"));
                q.exec();
                q.setSql(QStringLiteral("select N from DS_TARIFPOST_WRITE(2, 2010, -2147483648, 2147483647)"));
                q.open();
                tr.commit();
            }));
            settle();
            printTook("floor", timed([&] { exec(set.nach, floorSql); }));
        }
    }
}

void benchErrorSearch(benchoffice::Set &set)
{
    const QString floorShares = QStringLiteral(
        "select D.DOLI_NOMLS_ID, D.DOLI_NPP, G.GILEC_DOLI_ID, G.GILEC_NAMEF, G.GILEC_NAMEI, G.GILEC_NAMEO "
        "from T_DOLI D join T_GILEC G on G.GILEC_NPP = D.DOLI_GILEC_ID and G.GILEC_NOMLS_ID = D.DOLI_NOMLS_ID");
    const QString floorSpread = QStringLiteral(
        "select U.LGOTU_NOMLS_ID, U.LGOTU_KOLVOCHEL, K.N from T_LGOTU U join (select LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, "
        "count(*) N from T_LGOTUKU group by 1, 2) K on K.LGOTUKU_NOMLS_ID = U.LGOTU_NOMLS_ID and "
        "K.LGOTUKU_LGOTU_ID = U.LGOTU_NPP where U.LGOTU_ARHIVE = 0");
    Took best = kNone, bestFloor = kNone;
    int lines = 0;
    qint64 floorRows = 0;
    for (int round = 0; round < 3; ++round) {
        const Took took = timed([&] { lines = int(reports::findDataErrors(set.main).size()); });
        keepBest(best, took);
        printTook("search", took);
        const Took floor = timed([&] { floorRows = fetchAll(set.main, floorShares) + fetchAll(set.main, floorSpread); });
        keepBest(bestFloor, floor);
        printTook("floor", floor);
    }
    std::printf("error search: %d findings; floor read %lld rows\n", lines, qlonglong(floorRows));
    printRatio("\"Поиск ошибок\"", best, bestFloor);
}

// Opens and fetches every row, as the grid window does; the rows fetched.
qint64 fetchAll(fb::Database &db, const QString &sql, const QList<fb::Value> &params)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const qint64 rows = q.rowCount();
    tr.commit();
    return rows;
}

void benchChessboard(int accounts, int services)
{
    QTemporaryDir tmp;
    benchoffice::Set set(tmp.path() + QStringLiteral("/office"));
    fb::Database &main = set.main;
    fb::Database &nach = set.nach;
    QElapsedTimer t;
    t.start();
    benchoffice::installOffice(main, accounts, services);
    benchoffice::rebuildMarch2010(main, nach, accounts);
    // Each service its own city-centre code, each code a service row.
    exec(nach, QStringLiteral("update T_KOPLATE set KOPLATE_USLUGS_ID_GCJS = KOPLATE_USLUG_ID,"
                              " KOPLATE_NACHFULL = coalesce(KOPLATE_NACHFULL, KOPLATE_SUMM_USLUG)"));
    for (int s = 1; s <= services; ++s)
        exec(main, QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME) values (%1, %1, 'Услуга %1')").arg(s));
    const QString months = QStringLiteral(
        " cross join (select 0 as M from RDB$DATABASE union all select 1 from RDB$DATABASE union all"
        " select 3 from RDB$DATABASE union all select 4 from RDB$DATABASE union all select 5 from RDB$DATABASE union all"
        " select 6 from RDB$DATABASE union all select 7 from RDB$DATABASE union all select 8 from RDB$DATABASE union all"
        " select 9 from RDB$DATABASE union all select 10 from RDB$DATABASE union all select 11 from RDB$DATABASE) m");
    exec(nach, QStringLiteral("insert into T_KOPLATE (KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_NAME,"
                              " KOPLATE_NOMLS_ID, KOPLATE_ADRES_NPP, KOPLATE_LS_NOMLS, KOPLATE_USLUG_ID,"
                              " KOPLATE_USLUGS_ID_GCJS, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID,"
                              " KOPLATE_SUMM_USLUG, KOPLATE_NACHFULL)"
                              " select m.M, 2010, 'период', KOPLATE_NOMLS_ID, KOPLATE_ADRES_NPP, KOPLATE_LS_NOMLS,"
                              " KOPLATE_USLUG_ID, KOPLATE_USLUGS_ID_GCJS, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID,"
                              " KOPLATE_STAVKIPER_ID, KOPLATE_SUMM_USLUG, KOPLATE_NACHFULL + m.M"
                              " from T_KOPLATE")
                   + months + QStringLiteral(" where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2"));
    // The per-period account rows of every period, from the ledger itself.
    exec(nach, QStringLiteral("delete from T_LS"));
    exec(nach, QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_SETTINGS_MONTH, LS_SETTINGS_YEAR)"
                              " select KOPLATE_NOMLS_ID, max(KOPLATE_LS_NOMLS), KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR"
                              " from T_KOPLATE group by KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR"));
    exec(nach, QStringLiteral("SET STATISTICS INDEX T_KOPLATE_PERIOD_LS"));
    exec(nach, QStringLiteral("SET STATISTICS INDEX T_LS_PERIOD"));
    const qint64 lines = benchoffice::count(nach, "select count(*) from T_KOPLATE");
    const qint64 accountRows = benchoffice::count(nach, "select count(*) from T_LS");
    std::printf("chessboard office: %d accounts x %d services, %lld ledger lines and %lld account rows over twelve "
                "periods, made in %.1f s\n",
                accounts, services, lines, accountRows, seconds(t));

    const int from = 2010 * 12, to = 2010 * 12 + 11;
    double floor = 1e9, grid = 1e9;
    qint64 cells = 0, rows = 0;
    // Best of three, alternating, so that neither side alone finds the
    // pages in the cache.
    for (int run = 0; run < 3; ++run) {
        t.restart();
        cells = fetchAll(nach,
                         QStringLiteral("select KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH,"
                                        " KOPLATE_USLUGS_ID_GCJS, sum(KOPLATE_NACHFULL) from T_KOPLATE"
                                        " where KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH between ? and ?"
                                        " and KOPLATE_DOLI_ID < 1 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1"
                                        " group by 1, 2, 3, 4"),
                         {from, to});
        floor = qMin(floor, seconds(t));
        t.restart();
        const reports::ChessboardQuery q = reports::chessboardQuery(main, nach, from, to, -1);
        rows = fetchAll(nach, q.sql, q.params);
        grid = qMin(grid, seconds(t));
    }
    std::printf("chessboard floor: %lld cells in %.3f s\n", cells, floor);
    std::printf("chessboard grid: %lld rows in %.3f s, ratio %.2f (goal <= 1.5)\n", rows, grid, grid / floor);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const int accounts = benchoffice::argOr(argc, argv, 1, 10000);
    const int services = benchoffice::argOr(argc, argv, 2, 12);
    QTemporaryDir tmp;
    // BENCH_KEEP: the office stays on disk for a look at it afterwards.
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
        tmp.setAutoRemove(false);
        std::printf("office kept in %s\n", qPrintable(tmp.path()));
    }
    try {
        benchoffice::Set set(tmp.path() + QStringLiteral("/office"));
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(set.main, accounts, services);
        makeLedger(set, accounts);
        makeShares(set.main, accounts);
        std::printf("office of %d accounts x %d services made in %.1f s\n", accounts, services, seconds(t));
        benchTariffRefresh(set, accounts);
        benchErrorSearch(set);
        // BENCH_SKIP_CHESSBOARD: the first two alone, without the second office.
        if (!qEnvironmentVariableIsSet("BENCH_SKIP_CHESSBOARD"))
            benchChessboard(accounts, services);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

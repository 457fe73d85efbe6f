// The managing-organisation statements and special checks over a generated
// office (10,000 accounts x 12 services unless given).
//
//   bench_orgspecials [accounts] [services]
//
// Chessboard: the ledger of March 2010 rebuilt, the other eleven months of
// 2010 copied from it by one INSERT ... SELECT, the per-period account rows
// made from the ledger, the services given city-centre codes. Times the grid's query
// over the twelve periods (composed and fetched as the grid window fetches
// it) against the floor of the same run: one grouped SELECT of its cells
// (account, period, code, own-slice sum). Goal: within 1.5x of the floor.
#include "benchoffice.h"
#include "billing/rebuildamountsdue.h"
#include "reports/chessboardgrid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

void exec(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.exec();
    tr.commit();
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
    QList<int> all;
    for (int a = 1; a <= accounts; ++a)
        all << a;
    billing::RebuildAmountsDue rebuild(main, nach, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
    rebuild.runBulk(all);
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
    try {
        benchChessboard(accounts, services);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

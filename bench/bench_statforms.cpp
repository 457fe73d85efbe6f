// Form 22-ЖКХ over a generated office (10,000 accounts x 12 services unless
// given, 100 houses with chutes, lifts and stove types varied): one period
// rebuilt, two more copied from it by one INSERT ... SELECT, the services
// given the city-centre codes of the form's rows. Times the fill over the
// three periods for all houses and for one house.
//
//   bench_statforms [accounts] [services] [composed]
// "composed" also times the fill with one composed query per row and house
// (minutes on the full office).
//
// Floor of the same run: one grouped select of the same ledger lines (the
// six sums by house and centre code) plus one select of the distinct account
// rows. Goal: the fill at most 4x the floor.
#include "benchoffice.h"
#include "billing/rebuildamountsdue.h"
#include "reports/statforms/form22.h"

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

qint64 countRows(fb::Database &db, const QString &sql, const QList<fb::Value> &params)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    qint64 rows = 0;
    q.openEach([&rows](const QVector<fb::Value> &) { ++rows; });
    tr.commit();
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/office");
    try {
        benchoffice::Set set(folder);
        fb::Database &main = set.main;
        fb::Database &nach = set.nach;
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(main, accounts, services);
        exec(main, QStringLiteral("insert into S_PLITA (PLITA_ID, PLITA_NAME) values (1, 'газовая')"));
        exec(main, QStringLiteral("insert into S_PLITA (PLITA_ID, PLITA_NAME) values (2, 'электрическая')"));
        exec(main, QStringLiteral("insert into S_PLITA (PLITA_ID, PLITA_NAME) values (3, 'иная')"));
        // Chutes 0..2 (and one house in seven never counted), lifts 0..1, stove types 1..3 or none.
        exec(main, QStringLiteral("update T_ADRES set ADRES_MUSPROV = iif(mod(ADRES_NPP, 7) = 0, null, mod(ADRES_NPP, 3)),"
                                  " ADRES_LIFT = mod(ADRES_NPP, 2),"
                                  " ADRES_PLITA_ID = coalesce((select PLITA_NPP from S_PLITA where PLITA_ID = mod(ADRES_NPP, 4)), -1)"));
        benchoffice::rebuildMarch2010(main, nach, accounts);
        // The services take the codes of the form's rows, in turn.
        exec(nach, QStringLiteral("update T_KOPLATE set KOPLATE_USLUGS_ID_GCJS = decode(mod(KOPLATE_USLUG_ID - 1, 12),"
                                  " 0, 1, 1, 2, 2, 48, 3, 45, 4, 5, 5, 25, 6, 36, 7, 15, 8, 3, 9, 20, 10, 6, 11, 26)"));
        // January and February copied from March by one INSERT ... SELECT.
        exec(nach, QStringLiteral(
                       "insert into T_KOPLATE (KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_NAME,"
                       " KOPLATE_NOMLS_ID, KOPLATE_ADRES_NPP, KOPLATE_LS_NOMLS, KOPLATE_USLUG_ID, KOPLATE_USLUGS_ID_GCJS,"
                       " KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_SUMM_USLUG, KOPLATE_OPLAT_OPLAT,"
                       " KOPLATE_LGPOTERIFULL, KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER,"
                       " KOPLATE_SALDO_IN, KOPLATE_LS_OP, KOPLATE_LS_KPROG, KOPLATE_LS_KVPROG)"
                       " select m.M, 2010, 'период', KOPLATE_NOMLS_ID, KOPLATE_ADRES_NPP, KOPLATE_LS_NOMLS, KOPLATE_USLUG_ID,"
                       " KOPLATE_USLUGS_ID_GCJS, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID,"
                       " KOPLATE_SUMM_USLUG, coalesce(KOPLATE_SUMM_USLUG, 0) * 0.9, KOPLATE_LGPOTERIFULL,"
                       " KOPLATE_LGPOTERIFULLPER, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER, KOPLATE_SALDO_IN,"
                       " KOPLATE_LS_OP + m.M, KOPLATE_LS_KPROG, KOPLATE_LS_KVPROG"
                       " from T_KOPLATE cross join (select 0 as M from RDB$DATABASE union all select 1 from RDB$DATABASE) m"
                       " where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2"));
        const qint64 lines = countRows(nach, QStringLiteral("select 1 from T_KOPLATE"), {});
        std::printf("office: %d accounts x %d services, %lld ledger lines over three periods, made in %.1f s\n", accounts,
                    services, lines, seconds(t));

        statforms::RunParameters p;
        p.monthFrom = 0;
        p.yearFrom = 2010;
        p.monthTo = 2;
        p.yearTo = 2010;
        p.periodNameFrom = QStringLiteral("Январь 2010");
        p.periodNameTo = QStringLiteral("Март 2010");

        // Floor: the grouped sums and the distinct account rows.
        t.restart();
        const QList<fb::Value> range{p.fromIndex(), p.toIndex()};
        const qint64 groups = countRows(
            nach,
            QStringLiteral("select KOPLATE_ADRES_NPP, KOPLATE_USLUGS_ID_GCJS, sum(KOPLATE_SUMM_USLUG), sum(KOPLATE_OPLAT_OPLAT),"
                           " sum(KOPLATE_LGPOTERIFULL), sum(KOPLATE_LGPOTERIFULLPER), sum(KOPLATE_SUBSID_NACH),"
                           " sum(KOPLATE_SUBSIDPER) from T_KOPLATE"
                           " where KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH between ? and ?"
                           " and KOPLATE_DOLI_ID < 1 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1"
                           " group by KOPLATE_ADRES_NPP, KOPLATE_USLUGS_ID_GCJS"),
            range);
        const qint64 distinct = countRows(
            nach,
            QStringLiteral("select distinct KOPLATE_LS_NOMLS, KOPLATE_LS_KPROG, KOPLATE_LS_KVPROG, KOPLATE_LS_OP from T_KOPLATE"
                           " where KOPLATE_SETTINGS_YEAR*12+KOPLATE_SETTINGS_MONTH between ? and ?"
                           " and KOPLATE_DOLI_ID < 1 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1"),
            range);
        const double floor = seconds(t);
        std::printf("floor: %lld groups, %lld distinct account rows in %.3f s\n", groups, distinct, floor);

        for (int house : {-1, 1}) {
            p.houseId = house;
            statforms::FilledForm form;
            t.restart();
            statforms::fillForm22(form, p, main, nach);
            const double fill = seconds(t);
            std::printf("fill, %s: %.3f s, ratio %.2f (goal <= 4)\n", house == -1 ? "all houses" : "one house", fill,
                        fill / floor);
        }
        if (argc > 3 && QByteArray(argv[3]) == "composed") {
            p.houseId = -1;
            statforms::FilledForm form;
            t.restart();
            statforms::fillForm22Composed(form, p, main, nach);
            std::printf("for comparison, one composed query per row and house: %.3f s\n", seconds(t));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

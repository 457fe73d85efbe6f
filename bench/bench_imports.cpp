// The meter-reading and subsidy-recipient imports over a generated office
// (accounts x services, every account with a row of each service, a hundred
// accounts a house, flats 1..100), with a hot- and a cold-water group of one
// service each:
//   - the meter import of one 100-line file per house, house by house, by
//     one import object (its statements prepared once for all files),
//     against the floor: the same T_SHVV rows written by one INSERT ... SELECT
//     per group;
//   - the subsidy import of one DBF record per account (its street code,
//     house, building and flat), against the floor: the file's records
//     loaded into a table and the same marks set by one MERGE (the engine's
//     UPDATE joined to another table) driven from that table's records.
//
//   bench_imports [accounts] [services] [folder]
//
// Prints each import's time, its floor and the ratio (goals: meters <= 10,
// subsidies <= 3).
#include "benchoffice.h"
#include "housing/meterimport.h"
#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "subsidies/recipientimport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void exec(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(&db);
    tr.start();
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.exec();
    tr.commit();
}

} // namespace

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
        benchoffice::installOffice(main, accounts, services);
        // Every account has a row of each service, as the accounts of an
        // office do: a reading switches the kind of charge of rows that are
        // there, among as many rows as the office has.
        exec(main, QStringLiteral("execute procedure R_ADD_USLUGLS(-1, -1)"));
        exec(main, QStringLiteral("update S_STREET set STREET_ID = 500 + STREET_NPP"));
        exec(main, QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NAME, SHETCHIKGROUP_GVS) values ('ГВС', 1)"));
        exec(main, QStringLiteral("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NAME, SHETCHIKGROUP_HVS) values ('ХВС', 1)"));
        const int hotGroup = int(benchoffice::count(main, QStringLiteral("select min(SHETCHIKGROUP_NPP) from T_SHETCHIKGROUP")));
        const int coldGroup = int(benchoffice::count(main, QStringLiteral("select max(SHETCHIKGROUP_NPP) from T_SHETCHIKGROUP")));
        exec(main, QStringLiteral("insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) "
                                  "values (%1, 1)").arg(hotGroup));
        exec(main, QStringLiteral("insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) "
                                  "values (%1, 2)").arg(coldGroup));
        const int houses = int(benchoffice::count(main, QStringLiteral("select count(*) from T_ADRES")));

        // One file per house: flats 1..100 (as many as the house has).
        const QString files = QDir(folder).filePath(QStringLiteral("files"));
        QDir().mkpath(files);
        for (int h = 1; h <= houses; ++h) {
            QFile f(QDir(files).filePath(QStringLiteral("%1.csv").arg(h)));
            f.open(QIODevice::WriteOnly);
            QString text;
            for (int flat = 1; flat <= 100; ++flat)
                text += QStringLiteral("%1;%2,5;%3\r\n").arg(flat).arg(flat + 10).arg(flat + 20);
            f.write(cp::toCp1251(text));
        }

        QElapsedTimer t;
        t.start();
        // One run of the files, as one import object takes them.
        housing::MeterImport import(main, folder);
        for (int h = 1; h <= houses; ++h) {
            import.house = h;
            import.run(QDir(files).filePath(QStringLiteral("%1.csv").arg(h)));
        }
        const qint64 meterMs = t.elapsed();
        const qint64 rows = benchoffice::count(main, QStringLiteral("select count(*) from T_SHVV"));
        exec(main, QStringLiteral("delete from T_SHVV"));
        t.restart();
        {
            fb::Transaction tr(&main);
            tr.start();
            fb::Query q(&main, &tr);
            q.setSql(QStringLiteral("insert into T_SHVV (SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID, SHVV_POKAZ_OLD, SHVV_POKAZ_NEW) "
                                    "select LS_NPP, ?, 0, LS_KW_CIFRA + ? from T_LS where LS_KW_CIFRA between 1 and 100"));
            q.setParam(0, hotGroup);
            q.setParam(1, 10);
            q.exec();
            q.setParam(0, coldGroup);
            q.setParam(1, 20);
            q.exec();
            tr.commit();
        }
        const qint64 meterFloorMs = qMax<qint64>(1, t.elapsed());
        std::printf("meter import: %lld readings in %lld ms; floor %lld ms; ratio %.1f (goal <= 10)\n", rows, meterMs,
                    meterFloorMs, double(meterMs) / double(meterFloorMs));

        // The centre's file: every account's address.
        const QString dbfPath = QDir(folder).filePath(QStringLiteral("centre.dbf"));
        {
            dbf::Writer w(dbfPath, dbf::CodePage::Cp866,
                          {{QStringLiteral("STREETID"), dbf::Field::Text, 10},
                           {QStringLiteral("HOUSE1"), dbf::Field::Text, 10},
                           {QStringLiteral("HOUSE2"), dbf::Field::Text, 10},
                           {QStringLiteral("HOUSE3"), dbf::Field::Text, 10},
                           {QStringLiteral("FLATNUM"), dbf::Field::Text, 10}});
            fb::Query q(&main);
            q.setSql(QStringLiteral("select STREET_ID, ADRES_DOM_CIFRA, ADRES_KORPUS_CIFRA, LS_KW_CIFRA from T_LS "
                                    "join T_ADRES on ADRES_NPP = LS_ADRES_ID join S_STREET on STREET_NPP = ADRES_STREET_ID "
                                    "order by LS_NPP"));
            q.openEach([&](const QVector<fb::Value> &r) {
                const int rec = w.addRecord();
                w.setText(rec, 0, r.at(0).toString());
                w.setText(rec, 1, r.at(1).toString());
                w.setText(rec, 3, r.at(2).toInt() == 0 ? QString() : r.at(2).toString());
                w.setText(rec, 4, r.at(3).toString());
            });
            q.transaction()->commit();
            w.close();
        }
        t.restart();
        subsidies::RecipientImport subs(main);
        const subsidies::RecipientResult res = subs.run(dbfPath);
        const qint64 subsMs = t.elapsed();
        exec(main, QStringLiteral("update T_LS set LS_EXISTSUBSID = 0"));
        exec(main, QStringLiteral("recreate table BENCH_CENTRE (STREETID integer, HOUSE1 varchar(20), HOUSE3 integer, "
                                  "FLATNUM integer)"));
        main.releasePrepared();
        t.restart();
        {
            const QList<subsidies::RecipientRecord> records = subsidies::readRecipientFile(dbfPath);
            fb::Transaction tr(&main);
            tr.start();
            fb::Query ins(&main, &tr);
            ins.setSql(QStringLiteral("insert into BENCH_CENTRE values (?, ?, ?, ?)"));
            for (const auto &r : records) {
                ins.setParam(0, r.street.toInt());
                ins.setParam(1, r.house1);
                ins.setParam(2, r.house3.isEmpty() ? 0 : r.house3.toInt());
                ins.setParam(3, r.flat.toInt());
                ins.exec();
            }
            // Driven from the file's records: each finds its street, house
            // and flat account by the keys, and the account is marked by its
            // own key (MERGE is the engine's UPDATE joined to another table).
            fb::Query up(&main, &tr);
            up.setSql(QStringLiteral(
                "merge into T_LS l using (select x.LS_NPP from BENCH_CENTRE c "
                "join S_STREET on STREET_ID = c.STREETID join T_ADRES on ADRES_STREET_ID = STREET_NPP "
                "and ADRES_DOM_CIFRA || coalesce(ADRES_DOM_BUKVA, '') = c.HOUSE1 and ADRES_KORPUS_CIFRA = c.HOUSE3 "
                "join T_LS x on x.LS_ADRES_ID = ADRES_NPP and x.LS_KW_CIFRA = c.FLATNUM) m on l.LS_NPP = m.LS_NPP "
                "when matched then update set LS_EXISTSUBSID = 1"));
            up.exec();
            tr.commit();
        }
        const qint64 subsFloorMs = qMax<qint64>(1, t.elapsed());
        const qint64 floorMarked = benchoffice::count(main, QStringLiteral("select count(*) from T_LS where LS_EXISTSUBSID = 1"));
        std::printf("subsidy import: %d marked, %lld refused in %lld ms; floor (%lld marked) %lld ms; ratio %.1f "
                    "(goal <= 3)\n",
                    res.marked, qint64(res.refused.size()), subsMs, floorMarked, subsFloorMs,
                    double(subsMs) / double(subsFloorMs));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

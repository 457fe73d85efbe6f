// The full recalculation of all accounts over a generated office of
// 10,000 accounts with 12 services each: RecalcAllAccountsFull with the
// indexes switched, the per-account pipeline (pernach_begin, pernachnewnew
// for every account, pernach_end), and as the floor one PSQL loop that
// inserts as many amount-due lines as a run wrote.
//
//   bench_fullrecalc [accounts] [services] [folder]
//
// Prints the three times and the ratios of each run to the floor.
#include "billing/fullrecalc.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void ddl(fb::Database &db, const QString &sql) { fb::executeDdl(db, sql); }

int count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

// The line selectable of the whole account returns one line per service with
// every column filled, computed from the account and the service (benefit and
// subsidy balances on one account in ten); the
// outside-shares one returns nothing (no account has shares); one penalty row.
void installOffice(fb::Database &main, int accounts, int services)
{
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    tr.start();
    q.setSql(QStringLiteral("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (?, ?)"));
    for (int s = 1; s <= services; ++s) {
        q.setParam(0, s);
        q.setParam(1, QStringLiteral("Услуга номер %1").arg(s));
        q.exec();
    }
    q.setSql(QStringLiteral("insert into S_STREET (STREET_NAME) values (?)"));
    for (int s = 1; s <= 20; ++s) {
        q.setParam(0, QStringLiteral("Улица %1").arg(s));
        q.exec();
    }
    q.setSql(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_KORPUS_CIFRA) values (?, ?, ?)"));
    const int houses = qMax(1, accounts / 100);
    for (int h = 1; h <= houses; ++h) {
        q.setParam(0, 1 + h % 20);
        q.setParam(1, h);
        q.setParam(2, h % 3);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into T_LS (LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_GP, LS_KPROG_ALL, LS_TELEFON) "
        "values (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int a = 1; a <= accounts; ++a) {
        q.setParam(0, QString::number(100000 + a));
        q.setParam(1, QStringLiteral("77-%1").arg(a));
        q.setParam(2, 1 + (a - 1) / 100);
        q.setParam(3, 1 + (a - 1) % 100);
        q.setParam(4, Decimal(300000 + a * 7 % 50000, 4));
        q.setParam(5, Decimal(200000 + a * 3 % 40000, 4));
        q.setParam(6, 1 + a % 4);
        q.setParam(7, QStringLiteral("495-%1").arg(a));
        q.exec();
    }
    q.setSql(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD) "
                            "values (?, ?, 'Иван', 'Петрович', ?)"));
    for (int a = 1; a <= accounts; ++a)
        for (int g = 0; g < 2; ++g) {
            q.setParam(0, a);
            q.setParam(1, QStringLiteral("Жилец%1").arg(a));
            q.setParam(2, g);
            q.exec();
        }
    tr.commit();

    // Every numeric output as an expression of the account and the service.
    fb::Query meta(&main);
    meta.setSql(QStringLiteral(
        "select trim(pp.rdb$parameter_name), f.rdb$field_type from rdb$procedure_parameters pp "
        "join rdb$fields f on f.rdb$field_name = pp.rdb$field_source "
        "where pp.rdb$procedure_name = 'NACH_OPLAT_USL_ONELS' and pp.rdb$parameter_type = 1 "
        "order by pp.rdb$parameter_number"));
    meta.open();
    QStringList decl, body;
    for (; !meta.eof(); meta.next()) {
        const QString n = meta.field(0).toString();
        const int type = int(meta.field(1).toInt());
        decl << n + (type == 8 ? QStringLiteral(" INTEGER") : type == 37 ? QStringLiteral(" VARCHAR(250)")
                                                                         : QStringLiteral(" NUMERIC(18,4)"));
        if (n == QLatin1String("USLUG_NPP") || n == QLatin1String("USLUG_ID"))
            body << QStringLiteral("    %1 = U;").arg(n);
        else if (type == 8)
            body << QStringLiteral("    %1 = MOD(U, 3);").arg(n);
        else if (type == 37)
            body << QStringLiteral("    %1 = UNAME;").arg(n);
        else if (n == QLatin1String("USLUG_BANKPROCENT"))
            body << QStringLiteral("    %1 = 1.5;").arg(n);
        else if (n == QLatin1String("SUM_LG_SALDO_OUT_SUMMA") || n == QLatin1String("SUMM_SUBSID_SALDO_OUT"))
            // One account in ten has benefits and a subsidy.
            body << QStringLiteral("    %1 = IIF(MOD(NOMLS_ID, 10) = 0, U * 3.1, 0);").arg(n);
        else
            body << QStringLiteral("    %1 = (U * 17.3 + MOD(NOMLS_ID, 97) * 1.37) / 3;").arg(n);
    }
    meta.transaction()->commit();
    ddl(main, QStringLiteral("ALTER PROCEDURE NACH_OPLAT_USL_ONELS (NOMLS_ID INTEGER, SETTINGS_MONTH INTEGER, "
                             "SETTINGS_YEAR INTEGER)\nRETURNS (%1)\nAS\nDECLARE U INTEGER;\nDECLARE UNAME VARCHAR(150);\n"
                             "BEGIN\n  FOR SELECT USLUG_NPP, USLUG_NAME FROM S_USLUG ORDER BY USLUG_NPP INTO :U, :UNAME DO\n"
                             "  BEGIN\n%2\n    SUSPEND;\n  END\nEND")
                  .arg(decl.join(QStringLiteral(", ")), body.join('\n')));
    ddl(main, QStringLiteral(
        "ALTER PROCEDURE NACH_OPLAT_PENI (NOMLS_ID INTEGER, SETTINGS_MONTH INTEGER, SETTINGS_YEAR INTEGER)\n"
        "RETURNS (PENI_DOLI_ID INTEGER, SUMM_PENI_IN NUMERIC(18,4), SUMM_PENI_NACH NUMERIC(18,4), "
        "SUMM_PENI_OPLAT NUMERIC(18,4), SUMM_PENI_OUT NUMERIC(18,4), SUMM_PENI_NACHNACHTO NUMERIC(18,4), "
        "SUMM_PENI_NACHNACHTOPRED NUMERIC(18,4))\nAS\nBEGIN\n  PENI_DOLI_ID = -1; SUMM_PENI_IN = MOD(NOMLS_ID, 13);\n"
        "  SUMM_PENI_NACH = 1.25; SUMM_PENI_OPLAT = 0; SUMM_PENI_OUT = SUMM_PENI_IN + 1.25;\n"
        "  SUMM_PENI_NACHNACHTO = 10; SUMM_PENI_NACHNACHTOPRED = 5;\n  SUSPEND;\nEND"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path() + QStringLiteral("/office");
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

        QElapsedTimer step;
        auto stepTimes = [&step](const QString &line) {
            // The step headings with the seconds since the run began.
            if (!line.isEmpty() && !line.startsWith(QStringLiteral("Начало")) && !line.startsWith(QStringLiteral("Конец")))
                std::printf("  %7.2f s  %s\n", step.elapsed() / 1000.0, line.toUtf8().constData());
        };
        billing::FullRecalc full(main, nach, period);
        full.IndexSwitching = true;
        full.log = stepTimes;
        step.start();
        t.restart();
        full.RecalcAllAccountsFull();
        const double fullSec = t.nsecsElapsed() / 1e9;
        const int lines = count(nach, QStringLiteral("select count(*) from T_KOPLATE"));
        std::printf("RecalcAllAccountsFull (indexes switched): %.2f s, %d amount-due lines\n", fullSec, lines);

        billing::FullRecalc pipeline(main, nach, period);
        pipeline.log = stepTimes;
        step.restart();
        t.restart();
        pipeline.pernach_begin(true);
        for (int a : pipeline.accounts())
            pipeline.pernachnewnew(a, true);
        pipeline.pernach_end(true);
        const double pipeSec = t.nsecsElapsed() / 1e9;
        std::printf("per-account pipeline: %.2f s, %d amount-due lines\n", pipeSec,
                    count(nach, QStringLiteral("select count(*) from T_KOPLATE")));

        // The floor: one PSQL loop inserting the run's own lines again, every
        // column, into another month (best of three).
        QStringList cols, vars, decl, values;
        {
            fb::Query q(&nach);
            q.setSql(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = "
                                    "'T_KOPLATE' and rdb$field_name not in ('KOPLATE_NPP', 'KOPLATE_SALDO_OUT', "
                                    "'KOPLATE_RSUMMA') order by rdb$field_position"));
            q.open();
            for (int i = 0; !q.eof(); q.next(), ++i) {
                cols << q.field(0).toString();
                vars << QStringLiteral(":V%1").arg(i);
                decl << QStringLiteral("declare V%1 type of column T_KOPLATE.%2;").arg(i).arg(cols.last());
                values << (cols.last() == QLatin1String("KOPLATE_SETTINGS_MONTH") ? QStringLiteral("11") : vars.last());
            }
            q.transaction()->commit();
        }
        double floorSec = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            fb::Transaction tr(&nach);
            fb::Query ins(&nach, &tr);
            ins.setParamCheck(false);
            ins.setSql(QStringLiteral("execute block as\n%1\nbegin\n for select %2 from T_KOPLATE "
                                      "where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2 into %3 do\n"
                                      "  insert into T_KOPLATE (%2) values (%4);\nend")
                           .arg(decl.join('\n'), cols.join(QStringLiteral(", ")), vars.join(QStringLiteral(", ")),
                                values.join(QStringLiteral(", "))));
            t.restart();
            ins.exec();
            tr.commit();
            floorSec = qMin(floorSec, t.nsecsElapsed() / 1e9);
            fb::execute(nach, QStringLiteral("execute procedure T_KOPLATE_DLSA(11, 2010)"));
        }
        std::printf("floor: one PSQL loop inserting %d T_KOPLATE rows, every column: %.2f s\n", lines, floorSec);
        std::printf("ratio RecalcAllAccountsFull / floor: %.1f (goal: at most 10)\n", fullSec / floorSec);
        std::printf("ratio pipeline / floor: %.1f\n", pipeSec / floorSec);
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

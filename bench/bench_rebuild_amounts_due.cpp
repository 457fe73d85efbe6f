// The rebuild of amounts due in bulk over a generated office, against the
// server writing the same lines by one INSERT ... SELECT.
//
//   bench_rebuild_amounts_due [accounts] [services] [folder] [threads]
//
// Prints the lines written per second by the rebuild (one thread and
// `threads` threads, 4 unless given), the time the server takes to write as
// many lines with all their columns by itself, and the ratios.
#include "billing/rebuildamountsdue.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

// CPU time of the whole process, the embedded server's threads included: on a
// busy machine it shows the work done where the wall clock shows the waiting.
double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void ddl(fb::Database &db, const QString &sql) { fb::executeDdl(db, sql); }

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
            const double c0 = cpuSeconds();
            for (int a : all)
                rebuild.run(a, true);
            perAccountSec = t.nsecsElapsed() / 1e9;
            perAccountCpu = cpuSeconds() - c0;
        }
        // The bulk run of the mass recalculation.
        emptyPeriod(main, nach, period);
        billing::RebuildAmountsDue rebuild(main, nach, period);
        t.restart();
        const double c0 = cpuSeconds();
        rebuild.runBulk(all);
        const double rebuildSec = t.nsecsElapsed() / 1e9;
        const double rebuildCpu = cpuSeconds() - c0;
        const qint64 lines = rebuild.linesWritten();

        // The same bulk run on several threads, into a period of its own.
        const billing::LedgerPeriod parallelPeriod{0, 2010, QStringLiteral("Январь 2010")};
        emptyPeriod(main, nach, parallelPeriod);
        double parallelSec = 0, parallelCpu = 0;
        qint64 parallelLines = 0;
        {
            billing::RebuildAmountsDue par(main, nach, parallelPeriod);
            t.restart();
            const double p0 = cpuSeconds();
            par.runBulkParallel(all, threads);
            parallelSec = t.nsecsElapsed() / 1e9;
            parallelCpu = cpuSeconds() - p0;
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
            const double s0 = cpuSeconds();
            ins.exec();
            tr.commit();
            serverSec = qMin(serverSec, t.nsecsElapsed() / 1e9);
            serverCpu = qMin(serverCpu, cpuSeconds() - s0);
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

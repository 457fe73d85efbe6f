// The full recalculation of all accounts over a generated office of
// 10,000 accounts with 12 services each: RecalcAllAccountsFull as the menu
// runs it (the indexes kept on), the per-account pipeline (pernach_begin,
// pernachnewnew for every account, pernach_end), and as the floor one PSQL
// loop that inserts as many amount-due lines as a run wrote.
//
//   bench_fullrecalc [--call-per-account] [--switch-indexes] [accounts] [services] [folder]
//   bench_fullrecalc --server [accounts] [services]
//
// Prints the times of the two runs, each followed by its floor taken right
// after it, and the ratio of each run to its floor; and after each run a hash
// of the ledger it left (the charges database's tables in the order of their
// keys, the keys left out; the closing balances and charges sorted): a change
// meant to leave the results as they are must leave it alike. With
// --server: RecalcAllAccountsFull on one set with forced writes on, first
// in-process and then through a Firebird server on loopback (the tests'
// fixture server), and the ratio of the two.
#include "billing/fullrecalc.h"
#include "benchoffice.h"
#include "fbserver.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include "benchclock.h"

namespace {

int count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

using benchoffice::installOffice;

// The hash of the period's ledger: the charges database's tables row by row in
// the order of their generated keys (left out, as they go on from run to
// run), the main database's closing balances and charges as sorted rows.
QByteArray ledgerHash(fb::Database &main, fb::Database &nach)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    auto add = [&hash](fb::Database &db, const QString &table, const QString &key, bool keyOrder) {
        fb::Query q(&db);
        q.setSql(QStringLiteral("select * from %1 order by %2").arg(table, keyOrder ? key : QStringLiteral("1")));
        QStringList rows;
        q.openEach([&](const QVector<fb::Value> &row) {
            QStringList cells;
            for (int c = 0; c < row.size(); ++c)
                if (q.columns()[c].name != key)
                    cells << (row[c].isNull() ? QStringLiteral("<null>") : row[c].toString());
            rows << cells.join(QLatin1Char('|'));
        });
        q.transaction()->commit();
        if (!keyOrder)
            std::sort(rows.begin(), rows.end());
        hash.addData(table.toUtf8());
        for (const QString &r : rows)
            hash.addData(r.toUtf8() + '\n');
    };
    for (const char *t : {"T_KOPLATE", "T_KOPLATEOPLAT", "T_PENI", "T_PENI_NACH"}) {
        const QString table = QString::fromLatin1(t);
        add(nach, table, table.mid(2) + QStringLiteral("_NPP"), true);
    }
    add(nach, QStringLiteral("T_LS"), QStringLiteral("-"), false);
    for (const char *t : {"T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT", "T_PENI_OUT", "T_NACHFULL", "T_LGPOTERIFULL"}) {
        const QString table = QString::fromLatin1(t);
        add(main, table, table.mid(2) + QStringLiteral("_NPP"), false);
    }
    return hash.result().toHex().left(16);
}

// Processor seconds of this process's child processes that are still
// running (the loopback server), read from /proc.
double childrenCpuSeconds()
{
    double sum = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &t : tasks) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(t));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (pid.trimmed().isEmpty() || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 12)
                sum += (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
        }
    }
    return sum;
}

// The server mode's profile: each step's heading with its wall seconds and
// the processor seconds of this process and of the server, so that the
// in-process and the server run compare step by step.
std::function<void(const QString &)> serverModeSteps()
{
    struct State {
        QElapsedTimer since;
        double cpu = 0, serverCpu = 0;
        QString heading;
    };
    auto s = std::make_shared<State>();
    return [s](const QString &line) {
        if (line.startsWith(QStringLiteral("Начало"))) {
            s->since.start();
            s->cpu = benchclock::cpuSeconds();
            s->serverCpu = childrenCpuSeconds();
        } else if (line.startsWith(QStringLiteral("Конец")) && s->since.isValid()) {
            std::printf("    %7.2f s  CPU %6.2f s + server %6.2f s  %s\n", s->since.nsecsElapsed() / 1e9,
                        benchclock::cpuSeconds() - s->cpu, childrenCpuSeconds() - s->serverCpu,
                        s->heading.toUtf8().constData());
        } else if (!line.isEmpty()) {
            s->heading = line;
        }
    };
}

// One RecalcAllAccountsFull over the set of `folder` opened under `prefix`
// ("" in-process, "host:" through a server); seconds.
double timeFull(const QString &prefix, const QString &folder)
{
    fb::Database main(prefix + QDir(folder).filePath(schema::kMainFile));
    fb::Database nach(prefix + QDir(folder).filePath(schema::kChargesFile));
    main.setParams({QStringLiteral("lc_ctype=UTF8")});
    nach.setParams({QStringLiteral("lc_ctype=UTF8")});
    main.open();
    nach.open();
    billing::FullRecalc full(main, nach, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
    full.IndexSwitching = true;
    full.log = serverModeSteps();
    QElapsedTimer t;
    t.start();
    full.RecalcAllAccountsFull();
    const double sec = t.nsecsElapsed() / 1e9;
    std::printf("  %d amount-due lines\n", count(nach, QStringLiteral("select count(*) from T_KOPLATE")));
    return sec;
}

int serverMode(int accounts, int services)
{
    testsupport::FirebirdServer server;
    const QString why = testsupport::FirebirdServer::unavailableReason();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "no Firebird server on this machine: %s\n", why.toLocal8Bit().constData());
        return 2;
    }
    QString err;
    if (!server.start(&err)) {
        std::fprintf(stderr, "the server did not start: %s\n", err.toLocal8Bit().constData());
        return 2;
    }
    const QString folder = server.dataFolder() + QStringLiteral("/office");
    schema::CreateOptions opt;
    opt.forcedWrites = true;
    opt.periodYear = 2010;
    opt.periodMonth0 = 2;
    schema::createDatabaseSet(folder, opt);
    {
        fb::Database main(QDir(folder).filePath(schema::kMainFile));
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        installOffice(main, accounts, services);
    }
    std::printf("office: %d accounts x %d services, forced writes on\n", accounts, services);
    // A first run fills the ledger, so that both timed runs replace one.
    timeFull(QString(), folder);
    const double embedded = timeFull(QString(), folder);
    std::printf("RecalcAllAccountsFull in-process: %.2f s\n", embedded);
    const double remote = timeFull(server.host() + QLatin1Char(':'), folder);
    std::printf("RecalcAllAccountsFull on the server (%s): %.2f s\n", server.host().toUtf8().constData(), remote);
    std::printf("ratio server / in-process: %.2f (goal: at most 1.5)\n", remote / embedded);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc > 1 && qstrcmp(argv[1], "--server") == 0) {
        try {
            return serverMode(argc > 2 ? atoi(argv[2]) : 3000, argc > 3 ? atoi(argv[3]) : 12);
        } catch (const fb::Error &e) {
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
    }
    // For comparison: --call-per-account, the pipeline's accounts one server
    // call each (as the account editor's run calls one); --switch-indexes,
    // both runs switch the indexes off and on whatever the period holds.
    bool callPerAccount = false, switchIndexes = false;
    for (int i = 1; i < argc;) {
        bool *flag = qstrcmp(argv[i], "--call-per-account") == 0 ? &callPerAccount
                     : qstrcmp(argv[i], "--switch-indexes") == 0  ? &switchIndexes
                                                                  : nullptr;
        if (!flag) {
            ++i;
            continue;
        }
        *flag = true;
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
    }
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
        double stepCpu = 0;
        auto stepTimes = [&step, &stepCpu](const QString &line) {
            // The step headings with the seconds (wall, CPU) since the run began.
            if (!line.isEmpty() && !line.startsWith(QStringLiteral("Начало")) && !line.startsWith(QStringLiteral("Конец")))
                std::printf("  %7.2f s %7.2f s CPU  %s\n", step.elapsed() / 1000.0, benchclock::cpuSeconds() - stepCpu,
                            line.toUtf8().constData());
        };
        // The floor: one PSQL loop inserting the run's own lines again, every
        // column, into another month (best of three). It is taken right
        // after each run, so that a run and its floor see the machine alike:
        // taken once after both runs, a slow minute under one run and a fast
        // one under the floor moved the ratio by half.
        QStringList cols, vars, decl, values;
        auto floorNow = [&](double &floorSec, double &floorCpu) {
            if (cols.isEmpty()) {
                fb::Query q(&nach);
                q.setSql(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = "
                                        "'T_KOPLATE' and rdb$field_name not in ('KOPLATE_NPP', 'KOPLATE_SALDO_OUT', "
                                        "'KOPLATE_RSUMMA') order by rdb$field_position"));
                q.open();
                for (int i = 0; !q.eof(); q.next(), ++i) {
                    cols << q.field(0).toString();
                    vars << QStringLiteral(":V%1").arg(i);
                    decl << QStringLiteral("declare V%1 type of column T_KOPLATE.%2;").arg(i).arg(cols.last());
                    values << (cols.last() == QLatin1String("KOPLATE_SETTINGS_MONTH") ? QStringLiteral("11")
                                                                                      : vars.last());
                }
                q.transaction()->commit();
            }
            floorSec = 1e9;
            floorCpu = 1e9;
            QElapsedTimer ft;
            for (int pass = 0; pass < 3; ++pass) {
                fb::Transaction tr(&nach);
                fb::Query ins(&nach, &tr);
                ins.setParamCheck(false);
                ins.setSql(QStringLiteral("execute block as\n%1\nbegin\n for select %2 from T_KOPLATE "
                                          "where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2 into %3 do\n"
                                          "  insert into T_KOPLATE (%2) values (%4);\nend")
                               .arg(decl.join('\n'), cols.join(QStringLiteral(", ")), vars.join(QStringLiteral(", ")),
                                    values.join(QStringLiteral(", "))));
                ft.start();
                const double cpu0 = benchclock::cpuSeconds();
                ins.exec();
                tr.commit();
                floorSec = qMin(floorSec, ft.nsecsElapsed() / 1e9);
                floorCpu = qMin(floorCpu, benchclock::cpuSeconds() - cpu0);
                fb::execute(nach, QStringLiteral("execute procedure T_KOPLATE_DLSA(11, 2010)"));
            }
            // The deleted copies are collected here, not by the next run.
            count(nach, QStringLiteral("select count(*) from T_KOPLATE"));
            std::printf("floor: one PSQL loop inserting %d T_KOPLATE rows, every column: %.2f s (CPU %.2f s)\n",
                        count(nach, QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2010 "
                                                   "and KOPLATE_SETTINGS_MONTH = 2")),
                        floorSec, floorCpu);
        };

        billing::FullRecalc full(main, nach, period);
        full.IndexSwitching = true;
        full.FullIndexSwitching = switchIndexes;
        full.log = stepTimes;
        step.start();
        t.restart();
        stepCpu = benchclock::cpuSeconds();
        full.RecalcAllAccountsFull();
        const double fullSec = t.nsecsElapsed() / 1e9;
        const double fullCpu = benchclock::cpuSeconds() - stepCpu;
        const int lines = count(nach, QStringLiteral("select count(*) from T_KOPLATE"));
        std::printf("RecalcAllAccountsFull (indexes %s): %.2f s (CPU %.2f s), %d amount-due lines\n",
                    switchIndexes ? "switched" : "kept on", fullSec, fullCpu, lines);
        std::printf("  ledger hash %s\n", ledgerHash(main, nach).constData());
        double fullFloor = 0, fullFloorCpu = 0;
        floorNow(fullFloor, fullFloorCpu);

        // The run window attaches again after every run, which also drops
        // the connection's rows of the buffers (temporary tables).
        for (fb::Database *d : {&main, &nach}) {
            d->close();
            d->open();
        }
        billing::FullRecalc pipeline(main, nach, period);
        pipeline.log = stepTimes;
        if (switchIndexes)
            pipeline.PipelineIndexSwitching = true;
        step.restart();
        t.restart();
        stepCpu = benchclock::cpuSeconds();
        pipeline.pernach_begin(true);
        if (callPerAccount)
            for (int a : pipeline.accounts())
                pipeline.pernachnewnew(a, true);
        else
            pipeline.pernachnewnew(pipeline.accounts(), true);
        // Where the accounts' calls end and pernach_end begins.
        stepTimes(QStringLiteral("(every account calculated)"));
        pipeline.pernach_end(true);
        const double pipeSec = t.nsecsElapsed() / 1e9;
        const double pipeCpu = benchclock::cpuSeconds() - stepCpu;
        std::printf("per-account pipeline: %.2f s (CPU %.2f s), %d amount-due lines\n", pipeSec, pipeCpu,
                    count(nach, QStringLiteral("select count(*) from T_KOPLATE")));
        std::printf("  ledger hash %s\n", ledgerHash(main, nach).constData());
        double pipeFloor = 0, pipeFloorCpu = 0;
        floorNow(pipeFloor, pipeFloorCpu);
        std::printf("ratio RecalcAllAccountsFull / its floor: %.1f (goal: at most 5), in CPU time %.1f; "
                    "against the lower floor of the two %.1f\n",
                    fullSec / fullFloor, fullCpu / fullFloorCpu, fullSec / qMin(fullFloor, pipeFloor));
        std::printf("ratio pipeline / its floor: %.1f (goal: at most 10), in CPU time %.1f; "
                    "against the lower floor of the two %.1f\n",
                    pipeSec / pipeFloor, pipeCpu / pipeFloorCpu, pipeSec / qMin(fullFloor, pipeFloor));

    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

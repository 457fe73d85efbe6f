// Cost of one per-row ledger insert as the recalculation makes it: T_KOPLATE_I
// with its 101 inputs set by name on the shared caller, 20,000 calls in one
// transaction. The same rows inserted by a loop inside the server give the
// engine's own share.
//
//   bench_koplate_insert [calls] [--client-only] [--doubles]
// (--client-only skips the server-side loop, for running under a profiler;
// --doubles passes the float inputs as double instead of Decimal)
#include "shell/appcontext.h"
#include "shell/ledgerinserts.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using PT = fb::StoredProc::ParamType;
bool floatsAsDouble = false;

fb::Value valueFor(PT type, int row, int col)
{
    switch (type) {
    case PT::Integer: return row % 1000 + col;
    case PT::String: return QString::number(col % 100); // fits the narrowest text column
    case PT::Float:
    case PT::Numeric: return floatsAsDouble ? fb::Value((row * 7 + col) / 100.0) : fb::Value(Decimal(qint64(row) * 7 + col, 2));
    case PT::Date: return QDate(2024, 1, 1).addDays(col);
    case PT::Timestamp: return QDateTime(QDate(2024, 1, 1), QTime(12, 0));
    default: return QTime(12, 0);
    }
}

QString literalFor(PT type, int col)
{
    switch (type) {
    case PT::Integer: return QStringLiteral("mod(:i, 1000) + %1").arg(col);
    case PT::String: return QStringLiteral("'%1'").arg(col % 100);
    case PT::Float:
    case PT::Numeric: return QStringLiteral("cast((:i * 7 + %1) / 100.00 as numeric(15,2))").arg(col);
    case PT::Date: return QStringLiteral("dateadd(%1 day to date '2024-01-01')").arg(col);
    case PT::Timestamp: return QStringLiteral("timestamp '2024-01-01 12:00'");
    default: return QStringLiteral("time '12:00'");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const int calls = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20000;
    bool clientOnly = false;
    for (int i = 2; i < argc; ++i) {
        clientOnly = clientOnly || QByteArray(argv[i]) == "--client-only";
        floatsAsDouble = floatsAsDouble || QByteArray(argv[i]) == "--doubles";
    }
    QTemporaryDir dir;
    schema::CreateOptions opt;
    opt.forcedWrites = false;
    schema::createDatabaseSet(dir.path(), opt);

    AppContext &a = app();
    a.IBDatabaseNach.setDatabaseName(dir.filePath(QStringLiteral("NACH.GDB")));
    a.IBDatabaseNach.open();
    PrepareKoplateInsert();
    fb::StoredProc &proc = a.IBStoredProcKOPLATEINSRT;
    fb::Transaction &tr = a.IBTransactionKOPLATEINSRT;
    QVector<fb::StoredProc::ParamDef> inputs;
    for (const auto &d : proc.paramDefs())
        if (d.dir == fb::StoredProc::Direction::Input)
            inputs << d;

    auto clientRun = [&](int n, int base, qint64 *inExec) {
        QElapsedTimer t, e;
        qint64 execNs = 0;
        t.start();
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < inputs.size(); ++c)
                proc.setParam(inputs[c].name, valueFor(inputs[c].type, base + r, c));
            e.start();
            proc.execProc();
            execNs += e.nsecsElapsed();
        }
        const qint64 total = t.nsecsElapsed();
        tr.commit();
        if (inExec)
            *inExec = execNs;
        return total;
    };

    // The same rows inserted by the server alone.
    QStringList args;
    for (int c = 0; c < inputs.size(); ++c)
        args << literalFor(inputs[c].type, c);
    const QString block = QStringLiteral(
        "execute block (N integer = :N) as declare i integer = 0; declare k integer; begin "
        "while (i < :N) do begin execute procedure T_KOPLATE_I(%1) returning_values :k; i = i + 1; end end")
                              .arg(args.join(QStringLiteral(", ")));
    fb::Query server(&a.IBDatabaseNach);
    server.setSql(block);
    auto serverRun = [&](int n) -> qint64 {
        if (clientOnly)
            return 1;
        server.setParam(QStringLiteral("N"), n);
        QElapsedTimer t;
        t.start();
        server.exec();
        const qint64 total = t.nsecsElapsed();
        server.transaction()->commit();
        return total;
    };

    clientRun(1000, 0, nullptr); // warm the caches and prepare
    serverRun(1000);
    qint64 bestClient = -1, bestExec = 0, bestServer = -1;
    for (int round = 0; round < 3; ++round) {
        qint64 exec = 0;
        const qint64 c = clientRun(calls, round * calls, &exec);
        if (bestClient < 0 || c < bestClient) {
            bestClient = c;
            bestExec = exec;
        }
        const qint64 s = serverRun(calls);
        if (bestServer < 0 || s < bestServer)
            bestServer = s;
    }
    const double perCall = bestClient / 1000.0 / calls;
    const double perExec = bestExec / 1000.0 / calls;
    const double perServer = bestServer / 1000.0 / calls;
    std::printf("T_KOPLATE_I, %d inputs, %d calls in one transaction (best of 3), float inputs as %s\n",
                int(inputs.size()), calls, floatsAsDouble ? "double" : "Decimal");
    std::printf("  client call (setParam x%d + execProc): %.1f us per call\n", int(inputs.size()), perCall);
    std::printf("    of which inside execProc:            %.1f us\n", perExec);
    std::printf("  server-side loop (EXECUTE BLOCK):       %.1f us per row\n", perServer);
    std::printf("  engine share of the client call:        %.0f %%\n", 100.0 * perServer / perCall);
    a.closeConnections();
    return 0;
}

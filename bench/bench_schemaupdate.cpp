// Time to bring a set of the oldest supported schema version up to date: a
// set of version 1 (made from the kept copy of its schema files) with N
// accounts, each with a balance, a charge and a payment line in the main
// database and the calculation database alike, updated as the program does
// it (gbak copies of the three databases, then the steps and the code of
// each); then the update of the databases alone on another copy; and, side
// by side in the same run, a gbak backup and restore of the same three
// databases, to which the update's time is compared (the ratio printed).
//
//   bench_schemaupdate [accounts]
//   bench_schemaupdate --server [accounts...]     (3,000 and 10,000 by default)
//
// --server: the same set kept by a Firebird server on loopback (the tests'
// fixture server), forced writes on, as an office keeps it: the update
// through the server against gbak's backup and restore through the
// server's service manager, once for each number of accounts given, each
// with its own ratio and the machine's load (the mean number of runnable
// processes over the last minute) beside it.
#include "fbserver.h"
#include "sourcedir.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "shell/dbadmin.h"
#include "shell/setupdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

void fill(const QString &mainPath, int accounts)
{
    fb::Database db(mainPath);
    db.open();
    fb::Transaction tr(&db);
    tr.start();
    fb::Query ls(&db, &tr), saldo(&db, &tr), nach(&db, &tr);
    ls.setSql(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS) values (?, ?)"));
    saldo.setSql(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                                "SALDO_IN_USLUGS_ID, SALDO_IN_DOLI_ID) values (?, 1, 17.40, 11, 0)"));
    nach.setSql(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_SUMMA) "
                               "values (?, 1, 500)"));
    for (int a = 1; a <= accounts; ++a) {
        ls.setParam(0, a);
        ls.setParam(1, a);
        ls.exec();
        saldo.setParam(0, a);
        saldo.exec();
        nach.setParam(0, a);
        nach.exec();
    }
    tr.commit();
}

void copySet(const QString &from, const QString &to)
{
    for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
        QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f));
        QFile::setPermissions(QDir(to).filePath(f), QFile::ReadOwner | QFile::WriteOwner);
    }
}

// gbak -b of each database of the set in `folder`, then gbak -c of each
// copy into `into`: what an office's backup and restore of the set costs.
// With `service` ("host:service_mgr"), through that server.
double gbakBackupAndRestore(const QString &folder, const QString &into, const QString &service = {})
{
    const QString gbak = QStringLiteral("gbak"); // from the PATH, as the program finds it
    auto run = [&](QStringList args) {
        if (!service.isEmpty())
            args << QStringLiteral("-se") << service;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setProcessEnvironment(dbadmin::toolEnvironment());
        p.start(gbak, args);
        p.waitForFinished(-1);
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        std::printf("gbak failed: %s\n", p.readAll().constData());
        return false;
    };
    QElapsedTimer t;
    t.start();
    for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile}) {
        const QString backup = QDir(into).filePath(f + QStringLiteral(".fbk"));
        if (!run({QStringLiteral("-b"), QStringLiteral("-g"), QDir(folder).filePath(f), backup})
            || !run({QStringLiteral("-c"), backup, QDir(into).filePath(f)}))
            return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

// The set of version 1 with `accounts` accounts, forced writes on, in `office`.
void makeOffice(const QString &office, int accounts)
{
    const QString v1 = benchSourceDir() + QStringLiteral("/tests/fixtures/schema/v1/db");
    QDir().mkpath(office);
    copySet(schema::templateFolderOf(v1), office);
    fill(QDir(office).filePath(schema::kMainFile), accounts);
    QFile::remove(QDir(office).filePath(schema::kCalcFile));
    QFile::copy(QDir(office).filePath(schema::kMainFile), QDir(office).filePath(schema::kCalcFile));
    for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile})
        schema::setForcedWrites(QDir(office).filePath(f), true);
}

// The machine's load over the last minute, as uptime prints it.
QString load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0)
                                       : QStringLiteral("?");
}

int serverMode(int accounts)
{
    testsupport::FirebirdServer server;
    const QString why = testsupport::FirebirdServer::unavailableReason();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "no Firebird server on this machine: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    QString err;
    if (!server.start(&err)) {
        std::fprintf(stderr, "the server did not start: %s\n", err.toLocal8Bit().constData());
        return 1;
    }
    QTemporaryDir program;
    const QString office = server.dataFolder() + QStringLiteral("/office");
    makeOffice(office, accounts);
    const QString restored = server.dataFolder() + QStringLiteral("/restored");
    const QString service = server.host() + QStringLiteral(":service_mgr");
    auto gbakRound = [&] {
        QDir(restored).removeRecursively();
        QDir().mkpath(restored);
        return gbakBackupAndRestore(office, restored, service);
    };
    const double gbakBefore = gbakRound();
    setupdate::Options o;
    o.ask = false;
    o.tell = [](const QString &, bool) {};
    auto remote = [&](const QString &file) { return server.remoteName(QDir(office).filePath(file)); };
    QElapsedTimer t;
    // The update's profile: each step's heading with the seconds since the
    // start (the databases, updated at once, a line each).
    QStringList shown;
    o.progress = [&](const QString &step) {
        for (const QString &line : step.split(QLatin1Char('\n'))) {
            const QString heading = line.section(QLatin1Char(':'), 0, 1).left(60);
            if (shown.contains(heading))
                continue;
            shown << heading;
            std::printf("    %7.2f s  %s\n", t.nsecsElapsed() / 1e9, heading.toUtf8().constData());
        }
    };
    // And the set's own steps (nobody else found, held, copied, marked) and
    // each database's code dropped, made, and the database finished.
    o.hook = [&](const QString &step) {
        if (!step.contains(QLatin1Char(':')) || step.endsWith(QLatin1String("code dropped"))
            || step.endsWith(QLatin1String("code made")) || step.endsWith(QLatin1String("finished")))
            std::printf("    %7.2f s  [%s]\n", t.nsecsElapsed() / 1e9, step.toUtf8().constData());
    };
    const QString loadBefore = load();
    t.start();
    const setupdate::Result r = setupdate::ensureCurrent(
        {remote(schema::kMainFile), remote(schema::kChargesFile), remote(schema::kCalcFile), program.path()}, o);
    const double whole = t.nsecsElapsed() / 1e9;
    if (r != setupdate::Result::Current) {
        std::printf("the update failed\n");
        return 1;
    }
    const double gbakAfter = gbakRound();
    std::printf("%d accounts on the server (%s), version 1 -> %d, with the gbak copies: %.2f s\n", accounts,
                server.host().toUtf8().constData(), schema::programVersion(), whole);
    std::printf("gbak backup and restore through the server of the three databases: %.2f s before, %.2f s after\n",
                gbakBefore, gbakAfter);
    const double gbak = (gbakBefore + gbakAfter) / 2;
    if (gbak > 0)
        std::printf("%d accounts: ratio of the update to a gbak backup and restore through the server: %.2f "
                    "(goal: at most 1.2), load %s before, %s after\n",
                    accounts, whole / gbak, loadBefore.toUtf8().constData(), load().toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--server") == 0) {
        QList<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes << std::max(1, QByteArray(argv[i]).toInt());
        if (sizes.isEmpty())
            sizes = {3000, 10000};
        for (int accounts : std::as_const(sizes))
            if (const int failed = serverMode(accounts))
                return failed;
        return 0;
    }
    const int accounts = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10000;
    QTemporaryDir dir, program;
    const QString office = dir.filePath(QStringLiteral("office"));
    makeOffice(office, accounts);
    const QString bare = dir.filePath(QStringLiteral("bare"));
    QDir().mkpath(bare);
    copySet(office, bare);
    const QString restored = dir.filePath(QStringLiteral("restored"));
    QDir().mkpath(restored);

    // The office's backup and restore of the same set, just before the update.
    const double gbakBefore = gbakBackupAndRestore(office, restored);

    QElapsedTimer t;
    setupdate::Options o;
    o.ask = false;
    o.tell = [](const QString &, bool) {};
    t.start();
    const setupdate::Result r = setupdate::ensureCurrent(
        {QDir(office).filePath(schema::kMainFile), QDir(office).filePath(schema::kChargesFile),
         QDir(office).filePath(schema::kCalcFile), program.path()},
        o);
    const double whole = t.nsecsElapsed() / 1e9;
    if (r != setupdate::Result::Current) {
        std::printf("the update failed\n");
        return 1;
    }
    std::printf("%d accounts, version 1 -> %d, with the gbak copies: %.2f s\n", accounts, schema::programVersion(), whole);
    // And once more just after, on the updated set: the machine's load
    // changes within a run, the mean of the two stands beside the update.
    QDir(restored).removeRecursively();
    QDir().mkpath(restored);
    const double gbakAfter = gbakBackupAndRestore(office, restored);
    const double gbak = (gbakBefore + gbakAfter) / 2;
    std::printf("gbak backup and restore of the three databases: %.2f s before, %.2f s after\n", gbakBefore, gbakAfter);
    if (gbak > 0)
        std::printf("ratio of the update to a gbak backup and restore: %.2f\n", whole / gbak);

    t.restart();
    for (const auto &d : schema::setDatabases(QDir(bare).filePath(schema::kMainFile), QDir(bare).filePath(schema::kChargesFile),
                                              QDir(bare).filePath(schema::kCalcFile))) {
        fb::Database db(d.name);
        db.open();
        schema::updateDatabase(db, d.kind);
    }
    std::printf("the three databases' steps and code alone: %.2f s\n", t.nsecsElapsed() / 1e9);
    return 0;
}

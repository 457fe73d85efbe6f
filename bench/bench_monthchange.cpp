// The month change of a generated office against what its archive alone
// costs: a gbak backup and restore of the same main database.
//
//   bench_monthchange [--first] [accounts] [services] [folder]
//
// Every account has last month's opening rows, as in a running office;
// with --first none, as before an office's first change, whose carry fills
// the empty opening table.
// Prints both times (wall clock), the rows carried and the ratio, and the
// change again with forced writes kept on throughout. The
// recalculations before and after the change are not part of it.
#include "billing/monthchange.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/dbadmin.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// One EXECUTE BLOCK per table: the office is made by the server itself.
void fillOffice(fb::Database &db, int accounts, int services, bool first)
{
    fb::Transaction tr(&db);
    tr.start();
    auto exec = [&](const QString &sql) {
        fb::Query q(&db, &tr);
        q.setParamCheck(false);
        q.setSql(sql);
        q.exec();
    };
    exec(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 11, GLOBAL_SETTINGS_YEAR = 2015, "
                        "GLOBAL_SETTINGS_NAME = 'декабрь 2015'"));
    exec(QStringLiteral(
             "execute block as declare i integer = 0; declare u integer; declare ls integer; begin "
             " u = 0; while (u < %2) do begin "
             "  insert into S_USLUG (USLUG_NAME, USLUG_END) values ('Услуга ' || :u, 0); u = u + 1; end "
             " while (i < %1) do begin "
             "  insert into T_LS (LS_NOMLS, LS_OP, LS_KPROG) values (:i, 50.5, 2) returning LS_NPP into :ls; "
             "  insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_TIPPROG_ID, GILEC_ARHIVE) values (:ls, 'Жилец', 0, 0); "
             "  insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_TIPPROG_ID, GILEC_ARHIVE) values (:ls, 'Жилец', 1, 0); "
             "  insert into T_SHETCHIK (SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) "
             "   values (:ls, 1, 100, 112.5); "
             "  insert into T_PENI_OUT (PENI_OUT_NOMLS_ID, PENI_OUT_SUMMA, PENI_OUT_DOLI_ID) values (:ls, 12.34, 0); "
             "  insert into T_LG_SALDO_OUT (LG_SALDO_OUT_NOMLS_ID, LG_SALDO_OUT_USLUG_ID, LG_SALDO_OUT_SUMMA, "
             "   LG_SALDO_OUT_USLUGS_ID, LG_SALDO_OUT_DOLI_ID) values (:ls, 1, -45.10, 11, 0); "
             "  u = 1; while (u <= %2) do begin "
             "   insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (:ls, :u, 0); "
             "   insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_USLUGS_ID, NACHFULL_SUMMA) "
             "    values (:ls, :u, :u, 123.45); "
             "   insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA, SALDO_OUT_USLUGS_ID, "
             "    SALDO_OUT_DOLI_ID) values (:ls, :u, 250.75, :u, 0); "
             "   %3"
             "   u = u + 1; end "
             "  i = i + 1; end "
             "end")
             .arg(accounts)
             .arg(services)
             .arg(first ? QString()
                        : QStringLiteral(
                              "insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                              "SALDO_IN_USLUGS_ID, SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID) "
                              "values (:ls, :u, 127.30, :u, 0, 0, -1); ")));
    tr.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const bool first = argc > 1 && qstrcmp(argv[1], "--first") == 0;
    if (first) {
        std::copy(argv + 2, argv + argc, argv + 1);
        --argc;
    }
    const int accounts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int services = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10;
    QTemporaryDir tmp;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path();
    QDir().mkpath(folder);
    schema::createDatabaseSet(folder);
    const QString mainPath = QDir(folder).filePath(schema::kMainFile);
    {
        fb::Database db(mainPath);
        db.open();
        fillOffice(db, accounts, services, first);
        db.close();
    }
    std::printf("office: %d accounts, %d services, %s, main database %.1f MB\n", accounts, services,
                first ? "no opening balances (the first change)" : "last month's opening balances",
                QFileInfo(mainPath).size() / 1048576.0);

    // gbak backup and restore of the same database.
    const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), QString());
    const QString backup = QDir(folder).filePath(QStringLiteral("bench.fbk"));
    const QString restored = QDir(folder).filePath(QStringLiteral("bench.gdb"));
    QElapsedTimer t;
    t.start();
    const dbadmin::RunResult b = dbadmin::runAndWait(gbak, {QStringLiteral("-b"), mainPath, backup});
    const dbadmin::RunResult c = dbadmin::runAndWait(gbak, {QStringLiteral("-c"), backup, restored});
    const double gbakSeconds = t.nsecsElapsed() / 1e9;
    if (!b.ok() || !c.ok()) {
        std::printf("gbak failed: %s %s\n", qPrintable(b.output), qPrintable(c.output));
        return 1;
    }
    QFile::remove(backup);
    QFile::remove(restored);

    // The month change, twice from the same office: with the writes going
    // through the system's cache while it runs (as the program does), and
    // with forced writes kept on throughout.
    const QString office = QDir(folder).filePath(QStringLiteral("office.gdb"));
    QFile::remove(office);
    if (!QFile::copy(mainPath, office)) {
        std::printf("cannot copy the office\n");
        return 1;
    }
    qint64 carried = 0;
    auto change = [&](bool cached) -> double {
        QFile::remove(mainPath);
        QFile::copy(office, mainPath);
        QFile::remove(QDir(folder).filePath(QStringLiteral("122015.gdb")));
        fb::Database db(mainPath);
        db.open();
        billing::MonthChange change(db, billing::DatabaseLocation::forLocalFile(mainPath));
        change.cachedWrites = cached;
        // Where the time goes: the moment each step begins.
        QList<QPair<QString, qint64>> marks;
        change.midway = [&](const QString &step) { marks << qMakePair(step, t.nsecsElapsed()); };
        t.restart();
        const auto r = change.run(billing::MonthChangeOptions{});
        const double seconds = t.nsecsElapsed() / 1e9;
        if (r != billing::MonthChange::Result::Done) {
            std::printf("month change failed: %s\n", qPrintable(change.error));
            return -1;
        }
        std::printf("month change, %s:\n", cached ? "cached writes" : "forced writes");
        marks << qMakePair(QStringLiteral("end"), qint64(seconds * 1e9));
        for (int i = 0; i + 1 < marks.size(); ++i)
            std::printf("  %-18s %6.2f s\n", qPrintable(marks[i].first), (marks[i + 1].second - marks[i].second) / 1e9);
        fb::Query q(&db);
        q.setSql(QStringLiteral("select count(*) from T_SALDO_IN"));
        q.open();
        carried = q.field(0).toInt();
        q.transaction()->commit();
        q.close();
        db.close();
        return seconds;
    };
    const double changeSeconds = change(true);
    const double forcedSeconds = change(false);
    QFile::remove(office);
    if (changeSeconds < 0 || forcedSeconds < 0)
        return 1;

    std::printf("gbak backup + restore: %.2f s\n", gbakSeconds);
    std::printf("month change:          %.2f s (%lld opening balances carried)\n", changeSeconds, carried);
    std::printf("ratio:                 %.2f (goal <= 1.5)\n", changeSeconds / gbakSeconds);
    std::printf("forced writes on:      %.2f s (%.2f x the cached change)\n", forcedSeconds, forcedSeconds / changeSeconds);
    return 0;
}

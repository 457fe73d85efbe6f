// The recalculation by all certificates on the engine office (10,000
// accounts x 12 services in 100 houses), three closed months with their
// archives, 60 certificates on 30 accounts of 6 houses, against its floor
// measured in the same run: the same gbak and file copies and the house
// meters plus the two whole-base procedures on each copy with the same houses
// kept, timed bare, and one server-side INSERT ... SELECT of as many
// recalculation rows as the run wrote.
//
//   bench_allcertificates [accounts] [folder]
#include "benchoffice.h"
#include "billing/recalcrun.h"
#include "certificates/allcertificates.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>

using namespace certificates;

namespace {

// Fills an office, copies its file into three archives, times recalculateAllCertificates on it,
// then repeats the copying and computing by hand to get a lower bound. One options object serves
// both halves, so they share the location, the folder and the connection parameters. The order
// matters: the archives are taken while the main database is closed, and the closing INSERT ...
// SELECT needs the rows the run has left there. A missed goal is only printed and does not change
// the exit code.
const QStringList kParams{QStringLiteral("lc_ctype=UTF8")};

// Runs the house procedure for each listed house and then the two procedures that take no house,
// all in one transaction committed at the end. The floor calls it on the month's full copy and
// again on every interval copy, so its cost is counted once per copy.
void compute(fb::Database &db, const QList<int> &houses)
{
    fb::Transaction tr(&db);
    tr.start();
    fb::StoredProc sp(&db, &tr);
    for (int h : houses) {
        // The one StoredProc is reused, so the parameters are cleared before each call; otherwise
        // ADRES_ID of the last house would still be set for the two procedures below, which are
        // given none.
        sp.clearParams();
        sp.setProcName(QStringLiteral("RASHET_ZAPOLNEN_DOM_SH"));
        sp.setParam(QStringLiteral("ADRES_ID"), h);
        sp.execProc();
    }
    for (const char *p : {"RASHET_NACH_LS_ALL", "RASHET_LGOT_LS_ALL"}) {
        sp.clearParams();
        sp.setProcName(QString::fromLatin1(p));
        sp.execProc();
    }
    tr.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    // Declared outside the try block, so the database objects inside it are destroyed before the
    // temporary folder is removed. A folder named on the command line is not under it and stays
    // after the run.
    QTemporaryDir tmp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path() + QStringLiteral("/office");
    try {
        // The open period is April 2010; January to March are closed.
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        opt.periodYear = 2010;
        // The month counts from zero, so 3 is April.
        opt.periodMonth0 = 3;
        schema::createDatabaseSet(folder, opt);
        const QString mainPath = QDir(folder).filePath(schema::kMainFile);
        fb::Database main(mainPath);
        main.setParams(kParams);
        main.open();
        QElapsedTimer t;
        // Started after the databases are created: the time printed for the office covers the
        // filling, the certificates and the archive copies, not the creation.
        t.start();
        benchoffice::installEngineOffice(main, accounts);
        // 60 certificates on 5 accounts of each of houses 1-6, each naming
        // the account's resident as absent; every fourth switches off the lift.
        for (int i = 0; i < 60; ++i) {
            // Houses take turns, and the account within the house moves on every six certificates.
            // For i = 37 that is house 2 and account 100 + 1 + 6 % 5 = 102. The highest account is
            // 505, so an office size given on the command line has to reach that far. i and i + 30
            // fall on the same account with the same dates: 0 and 30 both give account 1, 3 to 12
            // January, and only the first switches off the lift.
            const int house = i % 6 + 1;
            const int account = (house - 1) * 100 + 1 + (i / 6) % 5;
            // Five starts 17 days apart, three lengths: about 20 intervals.
            const QDate begin = QDate(2010, 1, 3).addDays((i % 5) * 17);
            // Both dates are inclusive, so the lengths are 10, 14 and 18 days. i = 37 starts 34
            // days after 3 January, on 6 February, and ends on 19 February. The latest end is 29
            // March, which keeps every certificate within the three closed months.
            const QDate end = begin.addDays(9 + (i % 3) * 4);
            fb::Query q(&main);
            q.setSql(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID, SPRAVKI_DATBEG, SPRAVKI_DATEND, "
                                    "SPRAVKI_GILEC, SPRAVKI_USLUG) values (?, ?, ?, 1, ?) returning SPRAVKI_NPP"));
            q.setParam(0, account);
            q.setParam(1, begin);
            q.setParam(2, std::min(end, QDate(2010, 3, 31)));
            q.setParam(3, i % 4 == 0 ? 1 : 0);
            q.open();
            // The generated number is read before the commit, because the returned row belongs to
            // that transaction. The commit comes before the inserts below, which refer to the
            // certificate but are not handed this transaction.
            const int cert = int(q.field(0).toInt());
            q.transaction()->commit();
            fb::execute(main,
                        QStringLiteral("insert into T_SPRAVKI_GILEC (SPRAVKI_GILEC_NOMLS_ID, SPRAVKI_GILEC_SPRAVKI_ID, "
                                       "SPRAVKI_GILEC_GILEC_ID, SPRAVKI_GILEC_LUDIPERTIP_ID) "
                                       "select first 1 ?, ?, GILEC_NPP, 1 from T_GILEC where GILEC_NOMLS_ID = ?"),
                        {account, cert, account});
            if (i % 4 == 0)
                fb::execute(main,
                            QStringLiteral("insert into T_SPRAVKI_USLUG (SPRAVKI_USLUG_NOMLS_ID, SPRAVKI_USLUG_SPRAVKI_ID, "
                                           "SPRAVKI_USLUG_USLUG_ID) values (?, ?, 8)"),
                            {account, cert});
        }
        // The files are copied as plain files, so the database is closed first; a copy taken while
        // the engine has pages in memory could be inconsistent.
        main.close();
        const QStringList archives{QStringLiteral("12010.gdb"), QStringLiteral("22010.gdb"), QStringLiteral("32010.gdb")};
        for (const QString &a : archives) {
            QFile::copy(mainPath, QDir(folder).filePath(a));
            // QFile::copy carries over the permissions of the source, so the archive is set to
            // owner read and write explicitly.
            QFile::setPermissions(QDir(folder).filePath(a), QFile::ReadOwner | QFile::WriteOwner);
        }
        main.open();
        std::printf("office: %d accounts x 12 services, 3 archives, 60 certificates in %.1f s\n", accounts,
                    t.elapsed() / 1000.0);

        AllRecalcOptions o;
        // The floor builds its own run folder from this same o.run, so a change here affects both
        // sides of the ratio.
        o.run.where = billing::DatabaseLocation::forLocalFile(mainPath);
        o.run.dbFolder = folder;
        o.run.params = kParams;
        // These callbacks hold main by reference, as archiveExists does folder, so the options
        // must not outlive either. Main has to be open again once the run is over, since the floor
        // reads the certificates from it.
        o.run.releaseMain = [&] { main.close(); };
        o.run.retakeMain = [&] { main.open(); };
        o.planFolder = folder + QLatin1Char('/');
        o.archiveExists = [&](int month, int year) {
            // The callback gets the month counted from one, while Period counts from zero: March
            // 2010 arrives as 3 and becomes Period{2, 2010}. The resulting name has to match the
            // one the archive was copied to above.
            return QFileInfo::exists(QDir(folder).filePath(billing::Period{month - 1, year}.archiveFileName()));
        };
        t.restart();
        const AllRecalcOutcome out = recalculateAllCertificates(main, o);
        const double runSec = t.elapsed() / 1000.0;
        // Without written rows there is nothing to compare, so the program stops before the floor.
        if (!out.written) {
            std::fprintf(stderr, "run failed: %s\n", qPrintable(out.error + out.refusal));
            return 1;
        }
        std::printf("run: %d months, %d intervals, %d rows in %.2f s (writing the rows %.2f s)\n", out.monthsDone,
                    out.intervals, out.rowsWritten, runSec, out.writeNs / 1e9);

        // The floor: the same copies and computations, bare.
        const DatedCertificates dated = readDatedCertificates(main);
        const QList<DateInterval> intervals = BuildCertificateIntervals(dated.dated);
        QSet<int> kept;
        // These must be the houses the certificates were spread over above; with other houses the
        // floor would compute a different amount of work.
        for (int h = 1; h <= 6; ++h)
            kept.insert(h);
        t.restart();
        {
            // The block ends the run folder object before the clock is read, so whatever its
            // destructor does counts towards the floor.
            billing::RecalcRunFolder run(o.run);
            run.create();
            for (int m = 1; m <= 3; ++m) {
                const QString file = archives[m - 1];
                run.fullCopy(file, QStringLiteral("full.gdb"));
                QList<int> houses;
                {
                    // The attachment lives only in this block, so full.gdb is detached before
                    // copyOfCopy takes it as a file below.
                    auto copy = run.attach(QStringLiteral("full.gdb"));
                    fb::Transaction tr(copy.get());
                    tr.start();
                    fb::StoredProc sp(copy.get(), &tr);
                    // Rounds up so that a last, partly filled house is visited too: 10,000
                    // accounts give 100 houses, 10,050 give 101.
                    for (int h = 1; h <= (accounts + 99) / 100; ++h) {
                        if (kept.contains(h)) {
                            houses << h;
                            continue;
                        }
                        sp.clearParams();
                        sp.setProcName(QStringLiteral("T_LS_D_ADRESS"));
                        sp.setParam(QStringLiteral("LS_ADRES_ID"), h);
                        sp.execProc();
                    }
                    // Committed before compute, which opens a transaction of its own and has to
                    // see the base already reduced to the kept houses.
                    tr.commit();
                    compute(*copy, houses);
                }
                for (const DateInterval &i : intervals) {
                    // An interval is worked only on the archive of the month it begins in, so each
                    // gets one copy. The month alone is enough because all the certificates lie in
                    // 2010.
                    if (i.begin.month() != m)
                        continue;
                    run.copyOfCopy(QStringLiteral("full.gdb"), QStringLiteral("interval.gdb"));
                    {
                        auto copy = run.attach(QStringLiteral("interval.gdb"));
                        // The interval copy starts with what compute has just left in full.gdb, so
                        // these two procedures go before compute works on it again.
                        fb::execute(*copy, QStringLiteral("execute procedure T_NACHFULL_DALL"));
                        fb::execute(*copy, QStringLiteral("execute procedure T_LGPOTERIFULL_DALL"));
                        compute(*copy, houses);
                    }
                    // The next interval uses the same file name, so the copy is removed once its
                    // attachment has gone.
                    run.removeCopy(QStringLiteral("interval.gdb"));
                }
                run.removeCopy(QStringLiteral("full.gdb"));
            }
        }
        const double copiesSec = t.elapsed() / 1000.0;
        t.restart();
        // Reads the rows marked -99 and writes them back marked -98, so the inserted rows never
        // match the statement's own condition. The second half brings the loss rows into the same
        // table; columns are matched by position, and constants stand where no loss column is
        // selected. A column added to the insert list needs an entry at the same place in both
        // halves.
        fb::execute(main, QStringLiteral(
            "insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_NASKOLKONACH, "
            "NACHFULLPER_TARIF, NACHFULLPER_SUMMA, NACHFULLPER_ZACHTONACH_ID, NACHFULLPER_DOLI_ID, "
            "NACHFULLPER_SPRAVKI_ID, NACHFULLPER_STAVKIPER_ID, NACHFULLPER_YEAR_A, NACHFULLPER_MONTH_A, "
            "NACHFULLPER_DATEN_A, NACHFULLPER_DATEE_A, NACHFULLPER_DNEY_A, NACHFULLPER_NAMEPERIOD_A, "
            "NACHFULLPER_NAMEFILE_A, NACHFULLPER_NAMEPUT_A, NACHFULLPER_RASCHET_A, NACHFULLPER_DNEY_M, "
            "NACHFULLPER_SHET, NACHFULLPER_GOST, NACHFULLPER_TIPPER_ID, NACHFULLPER_VIDNACH_ID, NACHFULLPER_USLUGS_ID, "
            "NACHFULLPER_NACHPERRUK_ID, NACHFULLPER_RASPRED_ID) "
            "select NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_NASKOLKONACH, NACHFULLPER_TARIF, "
            "NACHFULLPER_SUMMA, NACHFULLPER_ZACHTONACH_ID, NACHFULLPER_DOLI_ID, -98, NACHFULLPER_STAVKIPER_ID, "
            "NACHFULLPER_YEAR_A, NACHFULLPER_MONTH_A, NACHFULLPER_DATEN_A, NACHFULLPER_DATEE_A, NACHFULLPER_DNEY_A, "
            "NACHFULLPER_NAMEPERIOD_A, NACHFULLPER_NAMEFILE_A, NACHFULLPER_NAMEPUT_A, NACHFULLPER_RASCHET_A, "
            "NACHFULLPER_DNEY_M, NACHFULLPER_SHET, NACHFULLPER_GOST, NACHFULLPER_TIPPER_ID, NACHFULLPER_VIDNACH_ID, "
            "NACHFULLPER_USLUGS_ID, NACHFULLPER_NACHPERRUK_ID, NACHFULLPER_RASPRED_ID "
            "from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = -99 "
            "union all "
            "select LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_USLUG_ID, LGPOTERIFULLPER_NASKOLKONACH, "
            "LGPOTERIFULLPER_TARIF, LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_ZACHTONACH_ID, LGPOTERIFULLPER_DOLI_ID, -98, "
            "-1, LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_MONTH_A, LGPOTERIFULLPER_DATEN_A, LGPOTERIFULLPER_DATEE_A, "
            "LGPOTERIFULLPER_DNEY_A, LGPOTERIFULLPER_NAMEPERIOD_A, LGPOTERIFULLPER_NAMEFILE_A, '', -1, "
            "LGPOTERIFULLPER_DNEY_M, LGPOTERIFULLPER_SHET, -1, 1, LGPOTERIFULLPER_VIDNACH_ID, LGPOTERIFULLPER_USLUGS_ID, "
            "0, 0 from T_LGPOTERIFULLPER where LGPOTERIFULLPER_SPRAVKI_ID = -99"));
        const double insertSec = t.elapsed() / 1000.0;
        const double floorSec = copiesSec + insertSec;
        std::printf("floor: copies and computations %.2f s + one INSERT ... SELECT of %d rows %.2f s = %.2f s\n",
                    copiesSec, out.rowsWritten, insertSec, floorSec);
        // Both ratios are run over floor, lower being better: a run of 12 s over a floor of 10 s
        // prints 1.20. The second compares only the run's writing time with the single statement.
        std::printf("ratio run / floor: %.2f (goal <= 1.5); writing / INSERT ... SELECT: %.2f (goal <= 2)\n",
                    runSec / floorSec, out.writeNs / 1e9 / insertSec);
        main.close();
    } catch (const billing::RecalcRunError &e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

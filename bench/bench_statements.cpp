// The statements of the main menu on a generated office (10,000 accounts x
// 12 services unless given, three periods of amounts due rebuilt in bulk):
// "в разрезе л.с." without a selection and with one of every account (the
// other user holding as many rows of the report account list), and
// "Уведомления всем должникам", each read, built and written to PDF.
//
//   bench_statements [accounts] [services] [folder]    (QT_QPA_PLATFORM=offscreen)
//
// Floors of the same run: one plain grouped SELECT over T_KOPLATE giving the
// same sums (and, for the selection, the same SELECT with the selection's
// EXISTS), and the page rate of the plain list template of bench_reportpages
// built and written for as many pages. Goals: each procedure read within
// 1.3x of its SELECT; build and PDF at least 0.8 of the plain page rate.
#include "benchoffice.h"
#include "plainlist.h"
#include "sourcedir.h"
#include "billing/rebuildamountsdue.h"
#include "platform/fbdb.h"
#include "platform/reportengine.h"
#include "platform/reportrender.h"
#include "platform/schema.h"
#include "reports/statementframe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include "benchclock.h"

namespace {


double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Best of `n` runs of a read that fetches every row; the rows of the last.
double timeRead(fb::Database &db, const QString &sql, const QList<fb::Value> &params, int user, bool selection,
                int n, int *rows = nullptr)
{
    double best = 1e9;
    for (int i = 0; i < n; ++i) {
        fb::Transaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        tr.start();
        {
            fb::Query c(&db, &tr);
            reports::setReportContext(c, user, selection);
        }
        fb::Query q(&db, &tr);
        q.setSql(sql);
        for (int p = 0; p < params.size(); ++p)
            q.setParam(p, params[p]);
        QElapsedTimer t;
        t.start();
        q.open();
        best = qMin(best, seconds(t));
        if (rows)
            *rows = q.rowCount();
        q.close();
        tr.commit();
    }
    return best;
}

// A statement's query read, then its template built over the rows read and
// written to PDF, as buildStatement does: seconds of each and the pages. The
// read is judged against its SELECT; the build and the PDF against the plain
// list, which reads nothing either.
struct Printed {
    double read = 0, build = 0, pdf = 0;
    double cpu = 0; // processor seconds of the build and the PDF
    int pages = 0;
};

Printed printStatement(fb::Database &db, const QString &templatePath, const QString &sql, const QList<fb::Value> &params,
                       int user, bool selection, const QString &pdf, report::Variables &vars)
{
    Printed out;
    report::Report rep(vars);
    rep.loadTemplate(templatePath);
    fb::Transaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    tr.start();
    {
        fb::Query c(&db, &tr);
        reports::setReportContext(c, user, selection);
    }
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int p = 0; p < params.size(); ++p)
        q.setParam(p, params[p]);
    QElapsedTimer t;
    t.start();
    q.open();
    out.read = seconds(t);
    t.restart();
    const double cpu = benchclock::cpuSeconds();
    report::QueryDataSource rows(q);
    rep.setDataSource(QStringLiteral("rows"), &rows);
    const auto prepared = rep.prepare();
    out.build = seconds(t);
    q.close();
    tr.commit();
    t.restart();
    QString error;
    if (!report::exportPdf(*prepared, pdf, &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    out.pdf = seconds(t);
    out.cpu = benchclock::cpuSeconds() - cpu;
    out.pages = prepared->pageCount();
    return out;
}

// Pages a second of the plain list, by the wall clock and (`cpuRate`) by
// processor time.
double plainPageRate(int pages, const QString &pdf, double *cpuRate = nullptr)
{
    const report::Template t = report::Template::parse(QString::fromUtf8(benchlist::kTemplate), QStringLiteral("bench.rpt"));
    const int perPage = int((t.contentHeight() - 10 - 6 - 6) / 5);
    const int n = perPage * pages;
    const report::RecordsDataSource src = benchlist::rows(n);
    report::Variables vars;
    vars.insert(QStringLiteral("period"), QStringLiteral("Март 2010"));
    report::Report r(vars);
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("rows"), &src);
    QElapsedTimer timer;
    timer.start();
    const double cpu = benchclock::cpuSeconds();
    const auto prep = r.prepare();
    report::exportPdf(*prep, pdf);
    if (cpuRate)
        *cpuRate = prep->pageCount() / (benchclock::cpuSeconds() - cpu);
    return prep->pageCount() / seconds(timer);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder = argc > 3 && argv[3][0] ? QString::fromLocal8Bit(argv[3]) : tmp.path() + QStringLiteral("/office");
    const QString reportFolder = benchSourceDir() + QStringLiteral("/Report");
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
        benchoffice::installOffice(main, accounts, services);
        QList<int> all;
        for (int a = 1; a <= accounts; ++a)
            all << a;
        const char *names[] = {"Январь 2010", "Февраль 2010", "Март 2010"};
        for (int m = 0; m < 3; ++m) {
            billing::RebuildAmountsDue rebuild(main, nach, billing::LedgerPeriod{m, 2010, QString::fromUtf8(names[m])});
            rebuild.runBulk(all);
        }
        std::printf("office: %d accounts x %d services, three periods rebuilt in %.1f s\n", accounts, services,
                    seconds(t));
        benchoffice::listAccounts(nach, 2, accounts); // another user's list
        benchoffice::listAccounts(nach, 1, accounts); // the selection of every account

        const QList<fb::Value> range{0, 2010, 2, 2010, 1};
        const QString sums = QStringLiteral(
            "select max(KOPLATE_LS_NOMLS), max(KOPLATE_ADRES_NAME), "
            "sum(iif(KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH = 24120, KOPLATE_SALDO_IN, 0)), "
            "sum(KOPLATE_NACHFULL), sum(KOPLATE_LGPOTERIFULL), sum(KOPLATE_NACHFULLPER), sum(KOPLATE_SUBSID_NACH), "
            "sum(KOPLATE_SUMM_USLUG), sum(KOPLATE_BANKPROCENT_KOPLATE), sum(KOPLATE_OPLAT_OPLAT), "
            "sum(iif(KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH = 24122, KOPLATE_SUM_SALDO_OUT, 0)) "
            "from T_KOPLATE where KOPLATE_SETTINGS_YEAR between 2010 and 2010 "
            "and KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH between 24120 and 24122 "
            "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID = 0 and KOPLATE_STAVKIPER_ID = 0 %1"
            "group by KOPLATE_NOMLS_ID order by 1, KOPLATE_NOMLS_ID");
        const QString listed = QStringLiteral(
            "and exists(select 1 from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = 1 "
            "and OTBORLS_REPORT_NOMLS_ID = KOPLATE_NOMLS_ID) ");
        int rowsPlain = 0, rowsTwin = 0, rowsBase = 0;
        const double plain = timeRead(nach, sums.arg(QString()), {}, 1, false, 3, &rowsPlain);
        const double plainListed = timeRead(nach, sums.arg(listed), {}, 1, true, 3);
        const double twin = timeRead(nach, reports::procedureCall(QStringLiteral("SVOD_KOPLATE_LS_NOOTBOR"), 5), range,
                                     1, false, 3, &rowsTwin);
        const double base = timeRead(nach, reports::procedureCall(QStringLiteral("SVOD_KOPLATE_LS"), 5), range, 1, true,
                                     3, &rowsBase);
        std::printf("\n\"в разрезе л.с.\", %d lines of T_KOPLATE in three periods\n", accounts * services * 3);
        std::printf("  plain grouped SELECT                    %7.3f s  %d rows\n", plain, rowsPlain);
        std::printf("  plain SELECT with the selection EXISTS  %7.3f s\n", plainListed);
        std::printf("  SVOD_KOPLATE_LS_NOOTBOR                 %7.3f s  %d rows  ratio %.2f (goal <= 1.3)\n", twin,
                    rowsTwin, twin / plain);
        std::printf("  SVOD_KOPLATE_LS, every account listed   %7.3f s  %d rows  ratio %.2f to its SELECT, %.2f to the "
                    "plain one\n",
                    base, rowsBase, base / plainListed, base / plain);

        // The first report of a process loads the fonts; a page of the plain
        // list takes that cost out of the measured builds, as in a running
        // program.
        plainPageRate(1, QDir(folder).filePath(QStringLiteral("warm.pdf")));
        report::Variables vars;
        vars.insert(QStringLiteral("period"), QStringLiteral("с Январь 2010 по Март 2010"));
        vars.insert(QStringLiteral("otbor"), QString());
        // Both sides warm: the plain list ran a page above, the statement
        // runs once untimed here (its fonts and template loaded), as in a
        // program that has printed before.
        printStatement(nach, reportFolder + QStringLiteral("/svodkoplatepols_p.rpt"),
                       reports::procedureCall(QStringLiteral("SVOD_KOPLATE_LS_NOOTBOR"), 5), range, 1, false,
                       QDir(folder).filePath(QStringLiteral("warm2.pdf")), vars);
        const Printed ls = printStatement(nach, reportFolder + QStringLiteral("/svodkoplatepols_p.rpt"),
                                          reports::procedureCall(QStringLiteral("SVOD_KOPLATE_LS_NOOTBOR"), 5), range,
                                          1, false, QDir(folder).filePath(QStringLiteral("ls.pdf")), vars);
        const double lsRate = ls.pages / (ls.build + ls.pdf);
        double lsFloorCpu = 0;
        const double lsFloor =
            plainPageRate(ls.pages, QDir(folder).filePath(QStringLiteral("plain1.pdf")), &lsFloorCpu);
        std::printf("  %d pages: read %.2f s; build %.2f s, PDF %.2f s: %.1f pages/s; plain %.1f pages/s; "
                    "ratio %.2f (goal >= 0.8)\n",
                    ls.pages, ls.read, ls.build, ls.pdf, lsRate, lsFloor, lsRate / lsFloor);
        std::printf("  by processor time: %.1f pages/s; plain %.1f pages/s; ratio %.2f\n", ls.pages / ls.cpu,
                    lsFloorCpu, ls.pages / ls.cpu / lsFloorCpu);

        // The notices: every account with a debt at the end of March.
        const QList<fb::Value> debt{2, 2010, Decimal(), 0};
        int debtors = 0;
        const double debtRead = timeRead(nach, reports::procedureCall(QStringLiteral("SVOD_KOPLATE_DOLG_SUMMA"), 4), debt,
                                         1, false, 1, &debtors);
        vars.insert(QStringLiteral("period"), QStringLiteral("Март 2010"));
        vars.insert(QStringLiteral("dolg"), QVariant::fromValue(Decimal()));
        const Printed n = printStatement(nach, reportFolder + QStringLiteral("/spisokdolgsumma_uvedoml.rpt"),
                                         reports::procedureCall(QStringLiteral("SVOD_KOPLATE_DOLG_SUMMA"), 4), debt, 1,
                                         false, QDir(folder).filePath(QStringLiteral("notices.pdf")), vars);
        const double nRate = n.pages / (n.build + n.pdf);
        double nFloorCpu = 0;
        const double nFloor = plainPageRate(n.pages, QDir(folder).filePath(QStringLiteral("plain2.pdf")), &nFloorCpu);
        std::printf("\n\"Уведомления всем должникам\": %d debtors read in %.3f s\n", debtors, debtRead);
        std::printf("  %d pages: read %.2f s; build %.2f s, PDF %.2f s: %.1f pages/s; plain %.1f pages/s; "
                    "ratio %.2f (goal >= 0.8)\n",
                    n.pages, n.read, n.build, n.pdf, nRate, nFloor, nRate / nFloor);
        std::printf("  by processor time: %.1f pages/s; plain %.1f pages/s; ratio %.2f\n", n.pages / n.cpu, nFloorCpu,
                    n.pages / n.cpu / nFloorCpu);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// The main-menu "ЕПД" print's whole-base pass ("EPDGostFull", "epd") to PDF,
// once without a selection and once with a selection of every account while
// another user's list holds every account too; against the floor measured in
// the same run: the kind built straight from OpenEpdLedgerRows without the
// command (the path of bench_epd).
//
//   bench_epdcommand [accounts] [services]   (QT_QPA_PLATFORM=offscreen on a server)
#include "benchoffice.h"

#include "billing/rebuildamountsdue.h"
#include "platform/reportprepared.h"
#include "platform/reportrender.h"
#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/epdprint.h"
#include "reports/frame.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void listAccounts(fb::Database &nach, int user, int accounts)
{
    fb::Transaction tr(&nach);
    tr.start();
    fb::Query q(&nach, &tr);
    q.setSql(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, "
                            "OTBORLS_REPORT_OTBOR_ID) values (?, ?, 1)"));
    for (int a = 1; a <= accounts; ++a) {
        q.setParam(0, user);
        q.setParam(1, a);
        q.exec();
    }
    tr.commit();
}

// Pages a second of one build and its PDF.
double toPdf(const std::shared_ptr<report::PreparedReport> &prep, double buildSec, const QString &pdf,
             const char *what)
{
    if (!prep)
        throw std::runtime_error("no report built");
    QElapsedTimer t;
    t.start();
    QString error;
    if (!report::exportPdf(*prep, pdf, &error))
        throw std::runtime_error(error.toStdString());
    const double total = buildSec + t.nsecsElapsed() / 1e9;
    const double rate = prep->pageCount() / total;
    std::printf("%s: %d pages in %.2f s = %.1f pages/s\n", what, prep->pageCount(), total, rate);
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/office");
    try {
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        opt.periodYear = 2010;
        opt.periodMonth0 = 2;
        schema::createDatabaseSet(folder, opt);
        AppContext &a = app();
        a.IBDatabase1.setDatabaseName(QDir(folder).filePath(schema::kMainFile));
        a.IBDatabaseNach.setDatabaseName(QDir(folder).filePath(schema::kChargesFile));
        a.IBDatabase1.open();
        a.IBDatabaseNach.open();
        a.DbFolder = folder;
        a.ProgramFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/");
        if (!QFileInfo::exists(a.ProgramFolder + QStringLiteral("Report/epd.rpt")))
            a.ProgramFolder = QStringLiteral(DS_SOURCE_DIR "/");
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(a.IBDatabase1, accounts, services);
        QList<int> all;
        for (int i = 1; i <= accounts; ++i)
            all << i;
        billing::RebuildAmountsDue rebuild(a.IBDatabase1, a.IBDatabaseNach, {2, 2010, QStringLiteral("Март 2010")});
        rebuild.runBulk(all);
        std::printf("office: %d accounts x %d services, %lld ledger lines in %.1f s\n", accounts, services,
                    rebuild.linesWritten(), t.elapsed() / 1000.0);
        program::registerAllWindows();
        a.CurrentUserId = 1;
        const QString kind = QStringLiteral("EPDGostFull");
        const reports::epd::EpdOptions options;

        // The floor: the kind straight from the rows. Measured before and
        // after the command's runs; the better of the two counts, so the
        // first run's warming of the caches does not flatter the command.
        const auto floorRun = [&] {
            a.EpdBankPercent = Decimal::fromInt(-1);
            QElapsedTimer ft;
            ft.start();
            reports::epd::OpenEpdLedgerRows({.month = 2, .year = 2010});
            auto floorPrep = reports::prepareKind(kind, QStringLiteral("epd.frf"));
            const double rate = toPdf(floorPrep, ft.nsecsElapsed() / 1e9, tmp.filePath(QStringLiteral("floor.pdf")),
                                      "floor (OpenEpdLedgerRows + build)");
            reports::epd::state().ledger.reset();
            return rate;
        };
        double floor = floorRun();

        t.restart();
        auto run = reports::epd::prepareMainMenuEpd(kind, options, false, 2, 2010);
        const double plain = toPdf(run.whole, t.nsecsElapsed() / 1e9, tmp.filePath(QStringLiteral("all.pdf")),
                                   "command, no selection");
        run = {};

        listAccounts(a.IBDatabaseNach, 1, accounts);
        listAccounts(a.IBDatabaseNach, 2, accounts);
        t.restart();
        run = reports::epd::prepareMainMenuEpd(kind, options, true, 2, 2010);
        const double selected = toPdf(run.whole, t.nsecsElapsed() / 1e9, tmp.filePath(QStringLiteral("sel.pdf")),
                                      "command, selection of every account beside another user's list");
        floor = std::max(floor, floorRun());
        std::printf("ratio command / floor: %.2f without a selection, %.2f with one (goal at least 0.9)\n",
                    plain / floor, selected / floor);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

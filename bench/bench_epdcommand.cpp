// The main-menu "ЕПД" print's whole-base pass ("EPDGostFull", "epd") to PDF,
// once without a selection and once with a selection of every account while
// another user's list holds every account too; against the floor measured in
// the same run: the kind built straight from the ledger rows without the
// command (the path of bench_epd).
//
//   bench_epdcommand [accounts] [services]   (QT_QPA_PLATFORM=offscreen on a server)
#include "benchoffice.h"
#include "plainlist.h"

#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/epdprint.h"

#include <QApplication>
#include <cstdio>

namespace {

// Pages a second of one build and its PDF, printed.
double rateOf(const benchlist::Timed &t, const char *what)
{
    std::printf("%s: %d pages in %.2f s = %.1f pages/s\n", what, t.pages, t.total, t.rate());
    return t.rate();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    try {
        benchoffice::ReportOffice office(benchoffice::argOr(argc, argv, 1, 10000), benchoffice::argOr(argc, argv, 2, 12));
        const qint64 lines = office.rebuildLedger();
        std::printf("office: %d accounts x %d services, %lld ledger lines in %.1f s\n", office.accounts, office.services,
                    lines, office.madeSeconds);
        office.attachApp();
        program::registerAllWindows();
        AppContext &a = app();
        const QString kind = QStringLiteral("EPDGostFull");
        const reports::epd::EpdOptions options;

        // The floor: the kind straight from the rows. Measured before and
        // after the command's runs; the better of the two counts, so the
        // first run's warming of the caches does not flatter the command.
        const auto floorRun = [&] {
            a.EpdBankPercent = Decimal::fromInt(-1);
            QElapsedTimer ft;
            ft.start();
            reports::epd::selectLedgerRows({.month = 2, .year = 2010});
            auto floorPrep = reports::prepareKind(kind, QStringLiteral("epd.frf"));
            const double rate =
                rateOf(benchlist::writeTimed(floorPrep, benchlist::seconds(ft), office.file(QStringLiteral("floor.pdf"))),
                       "floor (the kind straight from the rows)");
            reports::epd::state().filter.reset();
            return rate;
        };
        double floor = floorRun();

        QElapsedTimer t;
        t.start();
        auto run = reports::epd::prepareMainMenuEpd(kind, options, false, 2, 2010);
        const double plain = rateOf(benchlist::writeTimed(run.whole, benchlist::seconds(t), office.file(QStringLiteral("all.pdf"))),
                                    "command, no selection");
        run = {};

        benchoffice::listAccounts(a.IBDatabaseNach, 1, office.accounts);
        benchoffice::listAccounts(a.IBDatabaseNach, 2, office.accounts);
        t.restart();
        run = reports::epd::prepareMainMenuEpd(kind, options, true, 2, 2010);
        const double selected = rateOf(benchlist::writeTimed(run.whole, benchlist::seconds(t), office.file(QStringLiteral("sel.pdf"))),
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

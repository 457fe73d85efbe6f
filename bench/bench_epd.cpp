// Single payment documents a second: "EPDGostFull" with the "epd" template
// for every account of the generated office (10,000 accounts x 12 services,
// one period's ledger by RebuildAmountsDue::runBulk) to PDF, timing the
// opening of the ledger rows, the build and the PDF; against the plain page
// rate of the report layer measured in the same run (the plain list built
// and written to PDF for as many pages).
//
//   bench_epd [accounts] [services] [folder]   (QT_QPA_PLATFORM=offscreen on a server)
// With a folder, the databases and the two PDFs (epd.pdf, list.pdf) stay there.
#include "benchoffice.h"
#include "plainlist.h"

#include "program/registerall.h"
#include "reports/epd.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    try {
        benchoffice::ReportOffice office(benchoffice::argOr(argc, argv, 1, 10000), benchoffice::argOr(argc, argv, 2, 12),
                                         argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
        const qint64 lines = office.rebuildLedger();
        std::printf("office: %d accounts x %d services, %lld ledger lines in %.1f s\n", office.accounts, office.services,
                    lines, office.madeSeconds);
        office.attachApp();
        program::registerAllWindows();
        app().EpdBankPercent = Decimal::fromInt(-1);

        // The build reads the rows through its own cursor.
        reports::epd::selectLedgerRows({.month = 2, .year = 2010});
        const benchlist::Timed epd = benchlist::timeKind(QStringLiteral("EPDGostFull"), QStringLiteral("epd.frf"),
                                                         office.file(QStringLiteral("epd.pdf")));
        const double total = epd.total;
        const double epdRate = epd.pages / total;
        std::printf("ЕПД: %lld rows, %d pages: rows and build %.2f s, PDF %.2f s, total %.2f s = %.1f pages/s\n",
                    reports::epd::state().ledgerRowsRead, epd.pages, epd.build, epd.total - epd.build, total, epdRate);

        benchlist::PlainList plain(epd.pages);
        QElapsedTimer t;
        t.start();
        const int plainPages = plain.write(office.file(QStringLiteral("list.pdf")));
        const double plainSec = benchlist::seconds(t);
        std::printf("plain list: %d pages in %.2f s = %.1f pages/s\n", plainPages, plainSec, plainPages / plainSec);
        std::printf("ratio ЕПД / plain: %.2f (goal at least 0.5)\n", epdRate / (plainPages / plainSec));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

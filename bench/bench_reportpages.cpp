// Pages a second of the report layer: a list template (page header, column
// header, a data row with an amount, a footer with the sum, page footer)
// built for 200 rows and for 1,000 pages, each written to PDF.
//
//   bench_reportpages [output folder]     (QT_QPA_PLATFORM=offscreen on a server)
// BENCH_MORE=1 adds 100 and 300 pages (to see that time grows linearly);
// BENCH_NOPDF=1 times only the build of the pages.
#include "platform/decimal.h"
#include "platform/reportengine.h"
#include "platform/reportrender.h"
#include "plainlist.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace report;



static void run(const Template &t, int rows, const QString &pdf)
{
    const RecordsDataSource src = benchlist::rows(rows);
    Variables vars;
    vars.insert(QStringLiteral("period"), QStringLiteral("Март 2008"));
    Report r(vars);
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("rows"), &src);
    QElapsedTimer timer;
    timer.start();
    const auto prep = r.prepare();
    const double buildMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    if (qEnvironmentVariableIsSet("BENCH_NOPDF")) {
        std::printf("%7d rows %6d pages  build %8.1f ms\n", rows, prep->pageCount(), buildMs);
        return;
    }
    QString error;
    if (!exportPdf(*prep, pdf, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    const double pdfMs = timer.nsecsElapsed() / 1e6;
    const int pages = prep->pageCount();
    const double total = buildMs + pdfMs;
    std::printf("%7d rows %6d pages  build %8.1f ms  pdf %8.1f ms  total %8.1f ms  %8.1f pages/s  (%lld KB)\n",
                rows, pages, buildMs, pdfMs, total, pages / (total / 1000.0),
                QFileInfo(pdf).size() / 1024);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(folder);
    const Template t = Template::parse(QString::fromUtf8(benchlist::kTemplate), QStringLiteral("bench.rpt"));
    // Rows a page: (297 - 20 - 10 - 6 - 6) / 5 = 51.
    const int perPage = int((t.contentHeight() - 10 - 6 - 6) / 5);
    run(t, 200, QDir(folder).filePath(QStringLiteral("rows200.pdf")));
    run(t, perPage * 1000, QDir(folder).filePath(QStringLiteral("pages1000.pdf")));
    if (qEnvironmentVariableIsSet("BENCH_MORE")) {
        run(t, perPage * 100, QDir(folder).filePath(QStringLiteral("pages100.pdf")));
        run(t, perPage * 300, QDir(folder).filePath(QStringLiteral("pages300.pdf")));
    }
    return 0;
}

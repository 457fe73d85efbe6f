// Single payment documents a second: "EPDGostFull" with the "epd" template
// for every account of the generated office (10,000 accounts x 12 services,
// one period's ledger by RebuildAmountsDue::runBulk) to PDF, timing the
// opening of the ledger rows, the build and the PDF; against the plain page
// rate of the report layer measured in the same run (a list template built
// and written to PDF for as many pages).
//
//   bench_epd [accounts] [services] [folder]   (QT_QPA_PLATFORM=offscreen on a server)
// With a folder, the databases and the two PDFs (epd.pdf, list.pdf) stay there.
#include "benchoffice.h"

#include "billing/rebuildamountsdue.h"
#include "platform/reportengine.h"
#include "platform/reportrender.h"
#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace report;

static const char *kList = R"([Report]
Title=Реестр
PageSize=A4
Margins=10,10,10,10
Font=DejaVu Sans,9
[Band PageHeader1]
Type=PageHeader
Height=10
[Memo Head]
Band=PageHeader1
Rect=0,0,190,8
Text=Реестр оплат за [period]
[Band MasterData1]
Type=MasterData
Height=5
DataSource=rows
[Memo D1]
Band=MasterData1
Rect=0,0,15,5
Text=[LINE#]
Frame=all
[Memo D2]
Band=MasterData1
Rect=15,0,30,5
Text=[LS]
Frame=all
[Memo D3]
Band=MasterData1
Rect=45,0,105,5
Text=[ADRES]
Frame=all
[Memo D4]
Band=MasterData1
Rect=150,0,40,5
Text=[SUMMA:0.00]
Frame=all
[Band PageFooter1]
Type=PageFooter
Height=6
[Memo PageNo]
Band=PageFooter1
Rect=0,0,190,6
Text=Страница [PAGE#] из [TOTALPAGES#]
)";

// The plain rate: list pages built and written, as many as the ЕПД run made.
static double plainRate(int pages, const QString &pdf)
{
    const Template t = Template::parse(QString::fromUtf8(kList), QStringLiteral("list.rpt"));
    const int perPage = int((t.contentHeight() - 10 - 6) / 5);
    RecordsDataSource src({QStringLiteral("LS"), QStringLiteral("ADRES"), QStringLiteral("SUMMA")});
    for (int i = 1; i <= perPage * pages; ++i)
        src.append({QString::number(100000 + i), QStringLiteral("ул. Садовая, д. %1, кв. %2").arg(i % 97).arg(i % 211),
                    Decimal(qint64(i) * 137 % 1000000, 2).toString()});
    Variables vars;
    vars.insert(QStringLiteral("period"), QStringLiteral("Март 2010"));
    Report r(vars);
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("rows"), &src);
    QElapsedTimer timer;
    timer.start();
    const auto prep = r.prepare();
    QString error;
    exportPdf(*prep, pdf, &error);
    const double sec = timer.nsecsElapsed() / 1e9;
    std::printf("plain list: %d pages in %.2f s = %.1f pages/s\n", prep->pageCount(), sec, prep->pageCount() / sec);
    return prep->pageCount() / sec;
}

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder =
        argc > 3 && argv[3][0] ? QString::fromLocal8Bit(argv[3]) : tmp.path() + QStringLiteral("/office");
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
        // The templates lie beside the program, or in the source tree.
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
        a.EpdBankPercent = Decimal::fromInt(-1);
        t.restart();
        const fb::Query &rows = reports::epd::OpenEpdLedgerRows({.month = 2, .year = 2010});
        const double openSec = t.nsecsElapsed() / 1e9;
        t.restart();
        const auto prep = reports::prepareKind(QStringLiteral("EPDGostFull"), QStringLiteral("epd.frf"));
        const double buildSec = t.nsecsElapsed() / 1e9;
        if (!prep) {
            std::fprintf(stderr, "no report built\n");
            return 1;
        }
        t.restart();
        QString error;
        const QString pdfDir = argc > 3 && argv[3][0] ? folder : tmp.path();
        if (!exportPdf(*prep, QDir(pdfDir).filePath(QStringLiteral("epd.pdf")), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const double pdfSec = t.nsecsElapsed() / 1e9;
        const int pages = prep->pageCount();
        const double total = openSec + buildSec + pdfSec;
        const double epdRate = pages / total;
        std::printf("ЕПД: %d rows, %d pages: OpenEpdLedgerRows %.2f s, build %.2f s, PDF %.2f s, "
                    "total %.2f s = %.1f pages/s\n",
                    rows.rowCount(), pages, openSec, buildSec, pdfSec, total, epdRate);
        const double plain = plainRate(pages, QDir(pdfDir).filePath(QStringLiteral("list.pdf")));
        std::printf("ratio ЕПД / plain: %.2f (goal at least 0.5)\n", epdRate / plain);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

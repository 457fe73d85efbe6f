// The chessboard ("unshahmatica", every service ticked) and the payments by
// account ("VseOplatiLS") over one period of a generated office (10,000
// accounts x 12 services unless given): the ledger rebuilt in bulk, one
// payment per account and service put into T_KOPLATEOPLAT by one INSERT ...
// SELECT; each kind read, built and written to PDF.
//
//   bench_ledgerstatements [accounts] [services]    (QT_QPA_PLATFORM=offscreen)
//
// Floor of the same run, per kind: one plain select of the same rows, then the
// plain list of bench_reportpages built and written for as many pages. Goal:
// each kind at most 1.5x its floor.
#include "benchoffice.h"
#include "plainlist.h"
#include "billing/rebuildamountsdue.h"
#include "platform/reportrender.h"
#include "platform/reporttemplate.h"
#include "program/registerall.h"
#include "reports/frame.h"
#include "reports/ledgerstatements.h"
#include "selections/fieldsets.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

void exec(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.exec();
    tr.commit();
}

// The kind built and written to PDF; its page count in `pages`, the time of
// the build alone in `build`.
double timeKind(const QString &kind, const QString &tpl, const QString &pdf, int &pages, double &build)
{
    QElapsedTimer t;
    t.start();
    const auto p = reports::prepareKind(kind, tpl);
    if (!p)
        throw std::runtime_error("no report");
    build = seconds(t);
    QString error;
    if (!report::exportPdf(*p, pdf, &error))
        throw std::runtime_error(error.toStdString());
    pages = p->pageCount();
    return seconds(t);
}

// Every row of `part` read once, untimed: the kind and its floor both start
// on a warm cache, so their ratio measures the code, not the disk.
void warm(fb::Database &db, const selections::SqlPart &part)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(part.sql);
    for (int i = 0; i < part.params.size(); ++i)
        q.setParam(i, part.params[i]);
    q.openEach([](const QVector<fb::Value> &) {});
    tr.commit();
}

// One plain select of `q`, then the plain list grown to `pages` pages.
double timeFloor(fb::Database &db, const selections::SqlPart &part, int pages, const QString &pdf, qint64 &rows,
                 double &select)
{
    QElapsedTimer t;
    t.start();
    rows = 0;
    {
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        q.setSql(part.sql);
        for (int i = 0; i < part.params.size(); ++i)
            q.setParam(i, part.params[i]);
        q.openEach([&rows](const QVector<fb::Value> &) { ++rows; });
        tr.commit();
    }
    select = seconds(t);
    const report::Template tpl = report::Template::parse(QString::fromUtf8(benchlist::kTemplate), QStringLiteral("bench.rpt"));
    const int perPage = int((tpl.contentHeight() - 10 - 6 - 6) / 5);
    const report::RecordsDataSource src = benchlist::rows(perPage * pages);
    report::Variables vars;
    vars.insert(QStringLiteral("period"), QStringLiteral("Март 2010"));
    report::Report r(vars);
    r.setTemplate(tpl);
    r.setDataSource(QStringLiteral("rows"), &src);
    const auto p = r.prepare();
    report::exportPdf(*p, pdf);
    return seconds(t);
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
        benchoffice::Set set(folder);
        fb::Database &main = set.main;
        fb::Database &nach = set.nach;
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(main, accounts, services);
        QList<int> all;
        for (int a = 1; a <= accounts; ++a)
            all << a;
        billing::RebuildAmountsDue rebuild(main, nach, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
        rebuild.runBulk(all);
        // A column per service: each service its own city-centre code.
        exec(nach, QStringLiteral("update T_KOPLATE set KOPLATE_USLUGS_ID_GCJS = KOPLATE_USLUG_ID"));
        exec(nach, QStringLiteral(
                       "insert into T_KOPLATEOPLAT (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_USLUGS_ID, "
                       "KOPLATEOPLAT_PAY_REESTR_NPP, KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLAT, "
                       "KOPLATEOPLAT_SETTINGS_MONTH, KOPLATEOPLAT_SETTINGS_YEAR) "
                       "select KOPLATE_NOMLS_ID, KOPLATE_USLUGS_ID, 1 + mod(KOPLATE_NOMLS_ID, 30), "
                       "dateadd(mod(KOPLATE_NOMLS_ID, 31) day to date '2010-03-01'), coalesce(KOPLATE_SUMM_USLUG, 0) + 1, 2, 2010 "
                       "from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2"));
        std::printf("office: %d accounts x %d services, one period rebuilt and paid in %.1f s\n", accounts, services,
                    seconds(t));

        AppContext &a = app();
        a.IBDatabase1.setDatabaseName(main.databaseName());
        a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabase1.open();
        a.IBDatabaseNach.setDatabaseName(nach.databaseName());
        a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabaseNach.open();
        a.DbFolder = folder;
        a.ProgramFolder = QStringLiteral(DS_SOURCE_DIR); // its Report/
        a.CurrentUserId = 1;
        program::registerAllWindows();

        // Every service of the ledger ticked, the period of the ledger.
        auto *period = windows::instanceAs<selections::ChessPeriodDialog>(QStringLiteral("AViborPeriodShah"));
        period->MonthFrom = period->MonthTo = 2;
        period->YearFrom = period->YearTo = 2010;
        period->fullButton->setChecked(true);
        auto *fields = windows::instanceAs<selections::ServiceSetDialog>(QStringLiteral("AViborFieldShah"));
        fields->services.clear();
        QStringList names;
        {
            fb::Transaction tr(&nach);
            fb::Query q(&nach, &tr);
            q.setSql(QStringLiteral("select distinct KOPLATE_USLUGS_ID_GCJS from T_KOPLATE order by 1"));
            q.openEach([&](const QVector<fb::Value> &r) {
                if (names.size() >= 20)
                    return;
                names << QStringLiteral("Услуга %1").arg(r[0].toInt());
                fields->services << selections::ServiceChoice{names.last(), int(r[0].toInt()), 0};
            });
            tr.commit();
        }
        fields->serviceList->setItems(names);
        for (int i = 0; i < names.size(); ++i)
            fields->serviceList->setTicked(i, true);
        a.HideMainPageHeader = true;
        a.reportVars.insert(QStringLiteral("period"), QStringLiteral("с Март 2010 по Март 2010"));
        a.reportVars.insert(QStringLiteral("title"), QStringLiteral("Шахматка"));

        int pages = 0;
        qint64 rows = 0;
        double build = 0, select = 0;
        const auto chessQuery = reports::chessboardQuery(24122, 24122, selections::ChargeVariant::Full, false);
        warm(nach, chessQuery);
        {
            // The first report of a process loads the fonts: a page of the
            // plain list, untimed, so neither side pays for it.
            const report::Template tpl = report::Template::parse(QString::fromUtf8(benchlist::kTemplate), QStringLiteral("bench.rpt"));
            const report::RecordsDataSource src = benchlist::rows(10);
            report::Variables vars;
            report::Report r(vars);
            r.setTemplate(tpl);
            r.setDataSource(QStringLiteral("rows"), &src);
            report::exportPdf(*r.prepare(), QDir(folder).filePath(QStringLiteral("warm.pdf")));
        }
        const double chess = timeKind(QStringLiteral("unshahmatica"), QStringLiteral("unshahmatica.frf"),
                                      QDir(folder).filePath(QStringLiteral("chess.pdf")), pages, build);
        const double chessBuild = build;
        const double chessFloor = timeFloor(nach, chessQuery, pages, QDir(folder).filePath(QStringLiteral("plain1.pdf")), rows, select);
        std::printf("\nunshahmatica, %d services ticked: %lld rows, %d pages\n", int(names.size()), rows, pages);
        std::printf("  kind %.2f s (build %.2f s), floor %.2f s (select %.2f s), ratio %.2f (goal <= 1.5)\n", chess,
                    chessBuild, chessFloor, select, chess / chessFloor);

        a.ReportDateFrom = QDate(2010, 3, 1);
        a.ReportDateTo = QDate(2010, 3, 31);
        a.reportVars.insert(QStringLiteral("periodb"), QStringLiteral("Март 2010"));
        a.reportVars.insert(QStringLiteral("periode"), QStringLiteral("Март 2010"));
        const auto paidQuery =
            reports::paymentSumsQuery(reports::PaymentGrouping::Account, a.ReportDateFrom, a.ReportDateTo, false);
        warm(nach, paidQuery);
        const double paid = timeKind(QStringLiteral("VseOplatiLS"), QStringLiteral("VseOplatiLS.frf"),
                                     QDir(folder).filePath(QStringLiteral("paid.pdf")), pages, build);
        const double paidFloor =
            timeFloor(nach, paidQuery, pages, QDir(folder).filePath(QStringLiteral("plain2.pdf")), rows, select);
        std::printf("\nVseOplatiLS over the period: %lld accounts paid, %d pages\n", rows, pages);
        std::printf("  kind %.2f s (build %.2f s), floor %.2f s (select %.2f s), ratio %.2f (goal <= 1.5)\n", paid, build,
                    paidFloor, select, paid / paidFloor);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// The summaries and lists by house over a generated office (10,000 accounts
// in 100 houses, two residents each, unless given): "svodpodomam",
// "spisoklskapital" (the settlement type, second housing and ownership form
// set on every account) and "lsjilec" with five account and three resident
// fields, every account, each built and written to PDF.
//
//   bench_housereports [accounts]    (QT_QPA_PLATFORM=offscreen)
//
// Floor of the same run, per kind: one plain select of the same rows (the
// accounts, and the residents for "lsjilec"), then the plain list of
// bench_reportpages built and written for as many pages. Goal: each kind at
// most 1.5x its floor.
#include "benchoffice.h"
#include "plainlist.h"
#include "platform/reportrender.h"
#include "platform/reporttemplate.h"
#include "program/registerall.h"
#include "reports/accountresidentreport.h"
#include "reports/capitallists.h"
#include "reports/frame.h"
#include "reports/housewalk.h"
#include "selections/fieldsets.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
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

// One plain select of each of `parts`, then the plain list grown to `pages` pages.
double timeFloor(fb::Database &db, const QList<selections::SqlPart> &parts, int pages, const QString &pdf, qint64 &rows,
                 double &select)
{
    QElapsedTimer t;
    t.start();
    rows = 0;
    for (const selections::SqlPart &part : parts) {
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

namespace {

void tick(selections::TickList *list, const QList<selections::FieldChoice> &items, const QStringList &columns)
{
    QStringList captions;
    for (const auto &i : items)
        captions << i.caption;
    list->setItems(captions);
    list->untickAll();
    for (const QString &c : columns)
        for (int i = 0; i < items.size(); ++i)
            if (items[i].column == c)
                list->setTicked(i, true);
}

void printFigures(const char *what, double kind, double build, double floor, double select, qint64 rows, int pages)
{
    std::printf("\n%s: %lld rows, %d pages\n", what, rows, pages);
    std::printf("  kind %.2f s (build %.2f s), floor %.2f s (select %.2f s), ratio %.2f (goal <= 1.5)\n", kind, build,
                floor, select, kind / floor);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/office");
    try {
        benchoffice::Set set(folder);
        fb::Database &main = set.main;
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(main, accounts, 1);
        exec(main, QStringLiteral("insert into S_TIPKW (TIPKW_NPP, TIPKW_ID, TIPKW_NAME) values (101, 1, 'отдельная')"));
        exec(main, QStringLiteral("insert into S_TIPKW (TIPKW_NPP, TIPKW_ID, TIPKW_NAME) values (102, 2, 'коммунальная')"));
        exec(main, QStringLiteral("insert into S_PRVTORJIL (PRVTORJIL_NPP, PRVTORJIL_ID, PRVTORJIL_NAME) values (101, 0, 'нет')"));
        exec(main, QStringLiteral("update T_LS set LS_TIPKW_ID = 101 + mod(LS_NPP, 2), LS_PRVTORJIL_ID = 101,"
                                  " LS_FORMASOBSTV_ID = 1 + mod(LS_NPP, 3), LS_PRIVAT_ID = 1, LS_KOMLS = 1 + mod(LS_NPP, 4),"
                                  " LS_GAZ = 1, LS_ETAG_CIFRA = 1 + mod(LS_KW_CIFRA, 9)"));
        std::printf("office: %d accounts in %d houses with %lld residents, made in %.1f s\n", accounts,
                    qMax(1, accounts / 100), benchoffice::count(main, "select count(*) from T_GILEC"), seconds(t));

        AppContext &a = app();
        a.IBDatabase1.setDatabaseName(main.databaseName());
        a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabase1.open();
        a.IBDatabaseNach.setDatabaseName(set.nach.databaseName());
        a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabaseNach.open();
        a.DbFolder = folder;
        a.ProgramFolder = QStringLiteral(DS_SOURCE_DIR); // its Report/
        a.CurrentUserId = 1;
        program::registerAllWindows();

        int pages = 0;
        qint64 rows = 0;
        double build = 0, select = 0;
        double kind = timeKind(QStringLiteral("svodpodomam"), QStringLiteral("svodpodomam.frf"),
                               QDir(folder).filePath(QStringLiteral("svod.pdf")), pages, build);
        double floor = timeFloor(main, {reports::houseWalkQuery(false, -1)}, pages,
                                 QDir(folder).filePath(QStringLiteral("plain1.pdf")), rows, select);
        printFigures("svodpodomam", kind, build, floor, select, rows, pages);

        a.HideMainPageHeader = true;
        kind = timeKind(QStringLiteral("spisoklskapital"), QStringLiteral("spisoklskapital.frf"),
                        QDir(folder).filePath(QStringLiteral("capital.pdf")), pages, build);
        floor = timeFloor(main, {reports::capitalQuery(false, -1)}, pages, QDir(folder).filePath(QStringLiteral("plain2.pdf")),
                          rows, select);
        printFigures("spisoklskapital", kind, build, floor, select, rows, pages);

        auto *d = windows::instanceAs<selections::FieldSetDialog>(QStringLiteral("AViborField"));
        tick(d->accountList, selections::accountFieldItems(),
             {QStringLiteral("LS_NOMLS"), QStringLiteral("LS_OP"), QStringLiteral("LS_GP"), QStringLiteral("LS_KPROG_ALL"),
              QStringLiteral("TIPKW_NAME")});
        tick(d->residentList, selections::residentFieldItems(),
             {QStringLiteral("GILEC_DATAROG"), QStringLiteral("POL_NAME"), QStringLiteral("RODSTVO_NAME")});
        d->byResidentsBox->setChecked(true);
        d->byFlatsBox->setChecked(true);
        d->otborKey->setValue(0);
        a.reportVars.insert(QStringLiteral("title"), QStringLiteral("Составной отчет"));
        kind = timeKind(QStringLiteral("lsjilec"), QStringLiteral("lsjilec.frf"), QDir(folder).filePath(QStringLiteral("lsjilec.pdf")),
                        pages, build);
        floor = timeFloor(main, {reports::houseWalkQuery(false, -1), reports::residentQuery(false, {})}, pages,
                          QDir(folder).filePath(QStringLiteral("plain3.pdf")), rows, select);
        printFigures("lsjilec, 5 account and 3 resident fields", kind, build, floor, select, rows, pages);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// The services-per-account list and the benefits-by-account list over the
// generated office (10,000 accounts x 12 services, one service row and one
// benefit row per account and service), each built and written to PDF,
// against a floor of the same run: one plain select of the same rows plus
// the report layer's plain list of as many pages.
//
//   bench_benefitlists [accounts] [services]   (QT_QPA_PLATFORM=offscreen)
#include "benchoffice.h"

#include "platform/reportengine.h"
#include "platform/reportprepared.h"
#include "platform/reportrender.h"
#include "platform/reporttemplate.h"
#include "reports/frame.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The plain list of bench_reportpages: header, a row with an amount, footer.
const char *kPlain = R"([Report]
Title=Список
PageSize=A4
Margins=10,10,10,10
Font=DejaVu Sans,9
[Band MasterHeader1]
Type=MasterHeader
Height=6
RepeatOnNewPage=1
[Memo H1]
Band=MasterHeader1
Rect=0,0,190,6
Text=Лицевой счет
Frame=all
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
Rect=15,0,135,5
Text=[LS]
Frame=all
[Memo D3]
Band=MasterData1
Rect=150,0,40,5
Text=[SUMMA:0.00]
Align=right
Frame=all
[Band PageFooter1]
Type=PageFooter
Height=6
[Memo PageNo]
Band=PageFooter1
Rect=0,0,190,6
Text=Страница [PAGE#] из [TOTALPAGES#]
Align=right
)";

double seconds(QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// The kind built and written to PDF; its page count in `pages`.
double timeKind(const QString &kind, const QString &tpl, const QString &pdf, int &pages)
{
    QElapsedTimer t;
    t.start();
    const auto p = reports::prepareKind(kind, tpl);
    if (!p)
        throw std::runtime_error("no report");
    QString error;
    if (!report::exportPdf(*p, pdf, &error))
        throw std::runtime_error(error.toStdString());
    pages = p->pageCount();
    return seconds(t);
}

// One plain select of `sql`, then the plain list grown to `pages` pages.
double timeFloor(fb::Database &db, const QString &sql, int pages, const QString &pdf)
{
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    q.openEach([&rows](const QVector<fb::Value> &) { ++rows; });
    tr.commit();
    const report::Template tpl = report::Template::parse(QString::fromUtf8(kPlain), QStringLiteral("plain.rpt"));
    report::RecordsDataSource src({QStringLiteral("LS"), QStringLiteral("SUMMA")});
    const int perPage = 50;
    for (int i = 0; i < pages * perPage; ++i)
        src.append({QStringLiteral("Счет %1").arg(i), Decimal(i, 2).toString()});
    report::Variables vars;
    report::Report r(vars);
    r.setTemplate(tpl);
    r.setDataSource(QStringLiteral("rows"), &src);
    const auto p = r.prepare();
    QString error;
    report::exportPdf(*p, pdf, &error);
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
        benchoffice::installOffice(main, accounts, services);
        auto exec = [&main](const QString &sql) {
            fb::Transaction tr(&main);
            fb::Query q(&main, &tr);
            q.setSql(sql);
            q.exec();
            tr.commit();
        };
        exec(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                            "select LS_NPP, USLUG_NPP, 1 + mod(LS_ADRES_ID, 2) from T_LS cross join S_USLUG"));
        exec(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_KODLG_GCGS, LG_FEDMUNIC) values ('Ветеран', 10, 1)"));
        exec(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME_SHORT) "
                            "select USLUG_NPP, USLUG_NAME from S_USLUG"));
        exec(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUGS_ID, "
                            "LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_SUMMA, LGPOTERIFULL_NASKOLKONACH) "
                            "select (select min(LG_NPP) from S_LG), USLUGS_ID, LS_NPP, mod(LS_NPP * USLUGS_ID, 997) / 10.0, 1 "
                            "from T_LS cross join S_USLUGS"));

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
        reports::registerKinds();

        int pages = 0;
        timeKind(QStringLiteral("uslugipols"), QStringLiteral("RichLines.frf"), tmp.filePath(QStringLiteral("w.pdf")), pages);
        const double usl = timeKind(QStringLiteral("uslugipols"), QStringLiteral("RichLines.frf"),
                                    tmp.filePath(QStringLiteral("u.pdf")), pages);
        const double uslFloor = timeFloor(main,
                                          QStringLiteral("select LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID, "
                                                         "LS_NOMLS, LS_KW_CIFRA from T_LS_USLUG join T_LS on "
                                                         "(LS_USLUG_NOMLS_ID=LS_NPP)"),
                                          pages, tmp.filePath(QStringLiteral("uf.pdf")));
        std::printf("uslugipols: %.3f s, %d pages; floor %.3f s; ratio %.2f (goal at most 1.5)\n", usl, pages, uslFloor,
                    uslFloor > 0 ? usl / uslFloor : 0.0);
        const double lgls = timeKind(QStringLiteral("LgLS"), QStringLiteral("OborotkaLgLS.frf"),
                                     tmp.filePath(QStringLiteral("l.pdf")), pages);
        const double lglsFloor = timeFloor(main,
                                           QStringLiteral("select LGPOTERIFULL_LG_ID, LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_SUMMA "
                                                          "from T_LGPOTERIFULL"),
                                           pages, tmp.filePath(QStringLiteral("lf.pdf")));
        std::printf("LgLS: %.3f s, %d pages; floor %.3f s; ratio %.2f (goal at most 1.5)\n", lgls, pages, lglsFloor,
                    lglsFloor > 0 ? lgls / lglsFloor : 0.0);
        a.IBDatabase1.close();
        a.IBDatabaseNach.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

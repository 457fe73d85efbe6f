// The services-per-account list and the benefits-by-account list over the
// generated office (10,000 accounts x 12 services, one service row and one
// benefit row per account and service), each built and written to PDF,
// against a floor of the same run: one plain select of the same rows plus
// the report layer's plain list (bench_reportpages') of as many pages.
//
//   bench_benefitlists [accounts] [services]   (QT_QPA_PLATFORM=offscreen)
#include "benchoffice.h"
#include "plainlist.h"

#include "reports/frame.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    try {
        benchoffice::ReportOffice office(benchoffice::argOr(argc, argv, 1, 10000), benchoffice::argOr(argc, argv, 2, 12));
        fb::Database &main = office.set.main;
        fb::execute(main, QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                                         "select LS_NPP, USLUG_NPP, 1 + mod(LS_ADRES_ID, 2) from T_LS cross join S_USLUG"));
        fb::execute(main, QStringLiteral("insert into S_LG (LG_NAZVLG, LG_KODLG_GCGS, LG_FEDMUNIC) values ('Ветеран', 10, 1)"));
        fb::execute(main, QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME_SHORT) "
                                         "select USLUG_NPP, USLUG_NAME from S_USLUG"));
        fb::execute(main, QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_LG_ID, LGPOTERIFULL_USLUGS_ID, "
                                         "LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_SUMMA, LGPOTERIFULL_NASKOLKONACH) "
                                         "select (select min(LG_NPP) from S_LG), USLUGS_ID, LS_NPP, "
                                         "mod(LS_NPP * USLUGS_ID, 997) / 10.0, 1 from T_LS cross join S_USLUGS"));
        office.attachApp();
        reports::registerKinds();

        // Once to warm the caches, then timed.
        benchlist::timeKind(QStringLiteral("uslugipols"), QStringLiteral("RichLines.frf"), office.file(QStringLiteral("w.pdf")));
        const benchlist::Timed usl = benchlist::timeKind(QStringLiteral("uslugipols"), QStringLiteral("RichLines.frf"),
                                                         office.file(QStringLiteral("u.pdf")));
        const benchlist::Floor uslFloor = benchlist::timeFloor(
            main,
            {{QStringLiteral("select LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID, LS_NOMLS, LS_KW_CIFRA "
                             "from T_LS_USLUG join T_LS on (LS_USLUG_NOMLS_ID=LS_NPP)"),
              {}}},
            usl.pages, office.file(QStringLiteral("uf.pdf")));
        std::printf("uslugipols: %.3f s, %d pages; floor %.3f s; ratio %.2f (goal at most 1.5)\n", usl.total, usl.pages,
                    uslFloor.total, uslFloor.total > 0 ? usl.total / uslFloor.total : 0.0);
        const benchlist::Timed lgls = benchlist::timeKind(QStringLiteral("LgLS"), QStringLiteral("OborotkaLgLS.frf"),
                                                          office.file(QStringLiteral("l.pdf")));
        const benchlist::Floor lglsFloor = benchlist::timeFloor(
            main,
            {{QStringLiteral("select LGPOTERIFULL_LG_ID, LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_SUMMA from T_LGPOTERIFULL"), {}}},
            lgls.pages, office.file(QStringLiteral("lf.pdf")));
        std::printf("LgLS: %.3f s, %d pages; floor %.3f s; ratio %.2f (goal at most 1.5)\n", lgls.total, lgls.pages,
                    lglsFloor.total, lglsFloor.total > 0 ? lgls.total / lglsFloor.total : 0.0);
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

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
#include "program/registerall.h"
#include "reports/accountresidentreport.h"
#include "reports/capitallists.h"
#include "reports/housewalk.h"
#include "selections/fieldsets.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    try {
        benchoffice::ReportOffice office(benchoffice::argOr(argc, argv, 1, 10000), 1);
        fb::Database &main = office.set.main;
        QElapsedTimer t;
        t.start();
        fb::execute(main, QStringLiteral("insert into S_TIPKW (TIPKW_NPP, TIPKW_ID, TIPKW_NAME) values (101, 1, 'отдельная')"));
        fb::execute(main, QStringLiteral("insert into S_TIPKW (TIPKW_NPP, TIPKW_ID, TIPKW_NAME) values (102, 2, 'коммунальная')"));
        fb::execute(main, QStringLiteral("insert into S_PRVTORJIL (PRVTORJIL_NPP, PRVTORJIL_ID, PRVTORJIL_NAME) values (101, 0, 'нет')"));
        fb::execute(main, QStringLiteral("update T_LS set LS_TIPKW_ID = 101 + mod(LS_NPP, 2), LS_PRVTORJIL_ID = 101,"
                                  " LS_FORMASOBSTV_ID = 1 + mod(LS_NPP, 3), LS_PRIVAT_ID = 1, LS_KOMLS = 1 + mod(LS_NPP, 4),"
                                  " LS_GAZ = 1, LS_ETAG_CIFRA = 1 + mod(LS_KW_CIFRA, 9)"));
        std::printf("office: %d accounts in %d houses with %lld residents, made in %.1f s\n", office.accounts,
                    qMax(1, office.accounts / 100), benchoffice::count(main, "select count(*) from T_GILEC"),
                    office.madeSeconds + benchlist::seconds(t));

        AppContext &a = app();
        office.attachApp();
        program::registerAllWindows();

        benchlist::Timed kind = benchlist::timeKind(QStringLiteral("svodpodomam"), QStringLiteral("svodpodomam.frf"),
                                                    office.file(QStringLiteral("svod.pdf")));
        benchlist::Floor floor = benchlist::timeFloor(main, {reports::houseWalkQuery(false, -1)}, kind.pages,
                                                      office.file(QStringLiteral("plain1.pdf")));
        benchlist::printFigures(QStringLiteral("svodpodomam: %1 rows").arg(floor.rows), kind, floor);

        a.HideMainPageHeader = true;
        kind = benchlist::timeKind(QStringLiteral("spisoklskapital"), QStringLiteral("spisoklskapital.frf"),
                                   office.file(QStringLiteral("capital.pdf")));
        floor = benchlist::timeFloor(main, {reports::capitalQuery(false, -1)}, kind.pages,
                                     office.file(QStringLiteral("plain2.pdf")));
        benchlist::printFigures(QStringLiteral("spisoklskapital: %1 rows").arg(floor.rows), kind, floor);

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
        kind = benchlist::timeKind(QStringLiteral("lsjilec"), QStringLiteral("lsjilec.frf"),
                                   office.file(QStringLiteral("lsjilec.pdf")));
        floor = benchlist::timeFloor(main, {reports::houseWalkQuery(false, -1), reports::residentQuery(false, {})},
                                     kind.pages, office.file(QStringLiteral("plain3.pdf")));
        benchlist::printFigures(QStringLiteral("lsjilec, 5 account and 3 resident fields: %1 rows").arg(floor.rows), kind,
                                floor);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

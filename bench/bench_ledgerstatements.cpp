// The chessboard ("unshahmatica", every service ticked) and the payments by
// account ("VseOplatiLS") over one period of a generated office (10,000
// accounts x 12 services unless given): the ledger rebuilt in bulk, one
// payment per account and service put into T_KOPLATEOPLAT by one INSERT ...
// SELECT; each kind read, built and written to PDF.
//
//   bench_ledgerstatements [accounts] [services]    (QT_QPA_PLATFORM=offscreen)
//
// Floor of the same run, per kind: one plain select of the same rows (for the
// chessboard in the order they print), then the plain list of
// bench_reportpages built and written for as many pages. Goal: each kind at
// most 1.5x its floor. Wall and processor seconds are both printed.
#include "benchoffice.h"
#include "plainlist.h"
#include "program/registerall.h"
#include "reports/ledgerstatements.h"
#include "selections/fieldsets.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <cstdio>
#include <QRadioButton>
#include "benchclock.h"

namespace {

void printCpu(double kind, double floor)
{
    std::printf("  processor: kind %.2f s, floor %.2f s, ratio %.2f\n", kind, floor, kind / floor);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    try {
        benchoffice::ReportOffice office(benchoffice::argOr(argc, argv, 1, 10000), benchoffice::argOr(argc, argv, 2, 12));
        fb::Database &nach = office.set.nach;
        office.rebuildLedger();
        QElapsedTimer t;
        t.start();
        // A column per service: each service its own city-centre code.
        fb::execute(nach, QStringLiteral("update T_KOPLATE set KOPLATE_USLUGS_ID_GCJS = KOPLATE_USLUG_ID"));
        fb::execute(nach, QStringLiteral(
                       "insert into T_KOPLATEOPLAT (KOPLATEOPLAT_NOMLS_ID, KOPLATEOPLAT_USLUGS_ID, "
                       "KOPLATEOPLAT_PAY_REESTR_NPP, KOPLATEOPLAT_PAY_REESTR_DATE, KOPLATEOPLAT_OPLAT, "
                       "KOPLATEOPLAT_SETTINGS_MONTH, KOPLATEOPLAT_SETTINGS_YEAR) "
                       "select KOPLATE_NOMLS_ID, KOPLATE_USLUGS_ID, 1 + mod(KOPLATE_NOMLS_ID, 30), "
                       "dateadd(mod(KOPLATE_NOMLS_ID, 31) day to date '2010-03-01'), coalesce(KOPLATE_SUMM_USLUG, 0) + 1, 2, 2010 "
                       "from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH = 2"));
        std::printf("office: %d accounts x %d services, one period rebuilt and paid in %.1f s\n", office.accounts,
                    office.services, office.madeSeconds + benchlist::seconds(t));

        AppContext &a = app();
        office.attachApp();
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

        // The kind runs first, its floor second: both start warm (the rows
        // read once, the plain list's page and the kind itself run untimed:
        // templates and fonts loaded), so the ratio measures the code, not
        // the caches.
        // The kind reads its rows unsorted and puts the accounts in order
        // itself; the floor's plain select reads the same rows in the order
        // they print (house, flat, account, service).
        const selections::SqlPart chessQuery = reports::chessboardQuery(24122, 24122, selections::ChargeVariant::Full, false);
        selections::SqlPart chessInOrder = chessQuery;
        chessInOrder.sql += QStringLiteral(
            " order by KOPLATE_ADRES_NPP, KOPLATE_KW_CIFRA, KOPLATE_KW_BUKVA, KOPLATE_NOMLS_ID, KOPLATE_USLUGS_ID");
        benchlist::selectAll(nach, chessQuery.sql, chessQuery.params);
        benchlist::selectAll(nach, chessInOrder.sql, chessInOrder.params);
        benchlist::PlainList(1).write(office.file(QStringLiteral("warm.pdf")));
        benchlist::timeKind(QStringLiteral("unshahmatica"), QStringLiteral("unshahmatica.frf"),
                            office.file(QStringLiteral("warm-chess.pdf")));
        double cpu = benchclock::cpuSeconds();
        const benchlist::Timed chess = benchlist::timeKind(QStringLiteral("unshahmatica"), QStringLiteral("unshahmatica.frf"),
                                                           office.file(QStringLiteral("chess.pdf")));
        const double chessCpu = benchclock::cpuSeconds() - cpu;
        cpu = benchclock::cpuSeconds();
        const benchlist::Floor chessFloor =
            benchlist::timeFloor(nach, {chessInOrder},
                                 chess.pages, office.file(QStringLiteral("plain1.pdf")));
        const double chessFloorCpu = benchclock::cpuSeconds() - cpu;
        // Beside it, the plain list after the kind's own unsorted read.
        cpu = benchclock::cpuSeconds();
        const benchlist::Floor chessOwn =
            benchlist::timeFloor(nach, {chessQuery}, chess.pages, office.file(QStringLiteral("plain1b.pdf")));
        const double chessOwnCpu = benchclock::cpuSeconds() - cpu;
        benchlist::printFigures(
            QStringLiteral("unshahmatica, %1 services ticked: %2 rows").arg(names.size()).arg(chessFloor.rows), chess,
            chessFloor);
        printCpu(chessCpu, chessFloorCpu);
        std::printf("  against its own unsorted read and the plain list: floor %.2f s (select %.2f s), ratio %.2f; "
                    "processor %.2f s, ratio %.2f\n",
                    chessOwn.total, chessOwn.select, chess.total / chessOwn.total, chessOwnCpu, chessCpu / chessOwnCpu);

        a.ReportDateFrom = QDate(2010, 3, 1);
        a.ReportDateTo = QDate(2010, 3, 31);
        a.reportVars.insert(QStringLiteral("periodb"), QStringLiteral("Март 2010"));
        a.reportVars.insert(QStringLiteral("periode"), QStringLiteral("Март 2010"));
        const selections::SqlPart paidQuery =
            reports::paymentSumsQuery(reports::PaymentGrouping::Account, a.ReportDateFrom, a.ReportDateTo, false);
        benchlist::selectAll(nach, paidQuery.sql, paidQuery.params);
        benchlist::timeKind(QStringLiteral("VseOplatiLS"), QStringLiteral("VseOplatiLS.frf"),
                            office.file(QStringLiteral("warm-paid.pdf")));
        cpu = benchclock::cpuSeconds();
        const benchlist::Timed paid = benchlist::timeKind(QStringLiteral("VseOplatiLS"), QStringLiteral("VseOplatiLS.frf"),
                                                          office.file(QStringLiteral("paid.pdf")));
        const double paidCpu = benchclock::cpuSeconds() - cpu;
        cpu = benchclock::cpuSeconds();
        const benchlist::Floor paidFloor = benchlist::timeFloor(
            nach, {paidQuery},
            paid.pages, office.file(QStringLiteral("plain2.pdf")));
        const double paidFloorCpu = benchclock::cpuSeconds() - cpu;
        benchlist::printFigures(QStringLiteral("VseOplatiLS over the period: %1 accounts paid").arg(paidFloor.rows), paid,
                                paidFloor);
        printCpu(paidCpu, paidFloorCpu);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

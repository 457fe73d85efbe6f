// The benefit-loss export for the city subsidy centre over a generated
// office, against the floor of reading the same rows in one joined SELECT
// and writing them as plain lines; then the correction build of one
// recalculated month and its files, against the same floor over its rows.
//
//   bench_lossexport [accounts] [services]
//
// The office of benchoffice.h (10,000 accounts x 12 services unless given);
// on the payer of one account in ten a benefit with three documents and a
// loss row per service, and for March 2007 a take-back and a new row per
// benefit and service. Prints the seconds of the export (files, checks,
// report data), of the correction (build and files), of their floors, and
// the ratios.
#include "benchoffice.h"
#include "platform/fbdb.h"
#include "platform/reportvariables.h"
#include "platform/schema.h"
#include "reports/lossexport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void addBenefits(fb::Database &main, int services)
{
    static const int codes[] = {2, 3, 1, 4, 5, 6, 7, 15, 20, 42, 43, 45, 46, 16, 33, 36};
    for (int s = 1; s <= services; ++s)
        fb::execute(main, QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS) values (?, ?)"),
                    {s, codes[(s - 1) % 16]});
    fb::execute(main, QStringLiteral("insert into S_RAION (RAION_NPP, RAION_ID) values (1, 3)"));
    fb::execute(main, QStringLiteral("update T_ADRES set ADRES_RAION_ID = 1"));
    fb::execute(main, QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_TIPGILFOND_ID) values (1, 1)"));
    fb::execute(main, QStringLiteral("insert into S_DOCLGS (DOCLGS_NPP, DOCLGS_ID, DOCLGS_NAME) values (1, 11, 'Удостоверение')"));
    fb::execute(main, QStringLiteral("insert into S_DOCLGS (DOCLGS_NPP, DOCLGS_ID, DOCLGS_NAME) values (2, 12, 'Справка')"));
    fb::execute(main, QStringLiteral("insert into S_DOCLGS (DOCLGS_NPP, DOCLGS_ID, DOCLGS_NAME) values (3, 13, 'Решение')"));
    fb::execute(main, QStringLiteral("insert into S_LG (LG_NPP, LG_KODLG_GCGS, LG_NAZVLG) values (1, 10, 'Ветеран труда')"));
    fb::execute(main, QStringLiteral(
        "insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
        " LGOTU_DOCLGS1_ID, LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_DATEVID1, LGOTU_DOC_ORG1, "
        " LGOTU_DOCLGS2_ID, LGOTU_SERIA2, LGOTU_NOMER2, LGOTU_DOC_DATEVID2, LGOTU_DOC_ORG2, "
        " LGOTU_DOCLGS3_ID, LGOTU_SERIA3, LGOTU_NOMER3, LGOTU_DOC_DATEVID3, LGOTU_DOC_ORG3) "
        "select GILEC_NOMLS_ID, GILEC_NPP, 1, 1, 1, 'АБ', GILEC_NPP, '2005-01-10', 'Соцзащита', "
        " 2, 'В', GILEC_NPP, '2006-02-11', 'МСЭ', 3, 'Р', GILEC_NPP, '2007-03-12', 'Управа' "
        "from T_GILEC where GILEC_EPD = 1 and mod(GILEC_NOMLS_ID, 10) = 0"));
    fb::execute(main, QStringLiteral(
        "insert into T_LGPOTERIFULL (LGPOTERIFULL_LGOTU_ID, LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_NOMLS_ID, "
        " LGPOTERIFULL_GILEC_ID, LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF, LGPOTERIFULL_SUMMA, "
        " LGPOTERIFULL_VIDNACH_ID) "
        "select LGOTU_NPP, USLUGS_ID, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, 10 + USLUGS_ID, 12.5 + USLUGS_ID, "
        " (10 + USLUGS_ID) * (12.5 + USLUGS_ID) / 2, mod(USLUGS_ID, 3) from T_LGOTU cross join S_USLUGS"));
    // The corrected month: the old loss taken back, a new one a little larger.
    for (int pass = 0; pass < 2; ++pass)
        fb::execute(main, QStringLiteral(
            "insert into T_LGPOTERIFULLPER (LGPOTERIFULLPER_LGOTU_ID, LGPOTERIFULLPER_USLUGS_ID, "
            " LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_GILEC_ID, LGPOTERIFULLPER_NASKOLKONACH, "
            " LGPOTERIFULLPER_TARIF, LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_SUMMAOLD, LGPOTERIFULLPER_SUMMANEW, "
            " LGPOTERIFULLPER_VIDNACH_ID, LGPOTERIFULLPER_MONTH_A, LGPOTERIFULLPER_YEAR_A, "
            " LGPOTERIFULLPER_NAMEPERIOD_A) "
            "select LGOTU_NPP, USLUGS_ID, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, 10 + USLUGS_ID, 12.5 + USLUGS_ID, "
            " iif(? = 0, -1, 1.1) * (10 + USLUGS_ID) * (12.5 + USLUGS_ID) / 2, "
            " iif(? = 0, -(10 + USLUGS_ID) * (12.5 + USLUGS_ID) / 2, 0), "
            " iif(? = 0, -(10 + USLUGS_ID) * (12.5 + USLUGS_ID) / 2, 1.1 * (10 + USLUGS_ID) * (12.5 + USLUGS_ID) / 2), "
            " mod(USLUGS_ID, 3), 3, 2007, 'Март 2007' from T_LGOTU cross join S_USLUGS"),
            {pass, pass, pass});
}

// One joined SELECT of the rows the export reads (`table` T_LGPOTERIFULL, or
// T_LGPOTERIFULLPER of the corrected month), written as plain lines.
qint64 floorRun(fb::Database &main, const QString &path, const QString &table = QStringLiteral("T_LGPOTERIFULL"))
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    fb::Query q(&main);
    const QString t = table.mid(2) + QLatin1Char('_');
    QString sql = QStringLiteral(
        "select LS_NOMLS, LS_KODPAY, LS_OP, LS_GP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, "
        " ADRES_DOM_CIFRA, STREET_ID, RAION_ID, LG_KODLG_GCGS, LGOTU_SERIA1, LGOTU_NOMER1, LGOTU_DOC_ORG1, "
        " D1.DOCLGS_ID, LGOTU_SERIA2, LGOTU_NOMER2, D2.DOCLGS_ID, LGOTU_SERIA3, LGOTU_NOMER3, D3.DOCLGS_ID, "
        " USLUGS_ID_GCJS, LGPOTERIFULL_SUMMA, LGPOTERIFULL_NASKOLKONACH, LGPOTERIFULL_TARIF "
        "from T_LGPOTERIFULL "
        " join T_LGOTU on (LGPOTERIFULL_LGOTU_ID = LGOTU_NPP) "
        " join T_GILEC on (LGOTU_GILEC_ID = GILEC_NPP) "
        " left join T_LS on (GILEC_NOMLS_ID = LS_NPP) "
        " left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
        " left join S_RAION on (ADRES_RAION_ID = RAION_NPP) "
        " left join S_STREET on (ADRES_STREET_ID = STREET_NPP) "
        " left join S_LG on (LGOTU_LG_ID = LG_NPP) "
        " left join S_DOCLGS D1 on (LGOTU_DOCLGS1_ID = D1.DOCLGS_NPP) "
        " left join S_DOCLGS D2 on (LGOTU_DOCLGS2_ID = D2.DOCLGS_NPP) "
        " left join S_DOCLGS D3 on (LGOTU_DOCLGS3_ID = D3.DOCLGS_NPP) "
        " left join S_USLUGS on (LGPOTERIFULL_USLUGS_ID = USLUGS_ID) "
        "order by LS_ADRES_ID, LS_KW_CIFRA, LGOTU_NPP, LGPOTERIFULL_USLUGS_ID");
    sql.replace(QStringLiteral("LGPOTERIFULL_"), t).replace(QStringLiteral("T_LGPOTERIFULL "), table + QLatin1Char(' '));
    if (table != QLatin1String("T_LGPOTERIFULL"))
        sql.replace(QStringLiteral("order by"),
                    QStringLiteral("where LGPOTERIFULLPER_MONTH_A = 3 and LGPOTERIFULLPER_YEAR_A = 2007 order by"));
    q.setSql(sql);
    qint64 rows = 0;
    q.openEach([&](const QVector<fb::Value> &row) {
        QStringList cells;
        for (const fb::Value &v : row)
            cells << v.toString();
        out.write(cells.join(QLatin1Char('|')).toUtf8() + "\r\n");
        ++rows;
    });
    q.transaction()->commit();
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    try {
        benchoffice::ReportOffice office(benchoffice::argOr(argc, argv, 1, 10000), benchoffice::argOr(argc, argv, 2, 12));
        fb::Database &main = office.set.main;
        const QString folder = office.folder;
        const int accounts = office.accounts, services = office.services;
        addBenefits(main, services);

        // Warm the cache once, as the floor and the export read the same pages.
        floorRun(main, office.file(QStringLiteral("warm.txt")));

        QElapsedTimer t;
        t.start();
        const qint64 rows = floorRun(main, office.file(QStringLiteral("floor.txt")));
        const double floorSec = t.nsecsElapsed() / 1e9;

        LossExportState state;
        report::Variables vars;
        lossexport::RunContext ctx{main, state, vars, folder, 1, {}, {}};
        LossExportArgs args;
        args.contractNo = QStringLiteral("1234");
        args.byResidents = true;
        t.restart();
        const LossExportResult r = lossexport::writeRun(args, ctx);
        const double exportSec = t.nsecsElapsed() / 1e9;

        std::printf("accounts %d, services %d: %lld loss rows\n", accounts, services, rows);
        std::printf("export: %.3f s (%d holders, %d benefits, %d service records, %d error lines)\n", exportSec,
                    r.holders, r.benefits, r.services, r.errorLines);
        std::printf("floor (one joined select written as lines): %.3f s\n", floorSec);
        std::printf("ratio export/floor: %.2f (goal at most 3)\n", floorSec > 0 ? exportSec / floorSec : 0.0);

        // The correction of March 2007: the build and its three files.
        floorRun(main, office.file(QStringLiteral("warm2.txt")), QStringLiteral("T_LGPOTERIFULLPER"));
        t.restart();
        const qint64 korrRows = floorRun(main, office.file(QStringLiteral("floor2.txt")), QStringLiteral("T_LGPOTERIFULLPER"));
        const double korrFloorSec = t.nsecsElapsed() / 1e9;
        LossCorrectionArgs korr;
        korr.contractNo = QStringLiteral("1234");
        korr.correctedMonth = 3;
        korr.correctedYear = 2007;
        t.restart();
        const LossExportResult k = lossexport::buildCorrection(korr, ctx);
        QStringList paths;
        lossexport::writeRunFolder(QDir(folder).filePath(QStringLiteral("Logs/CorrectPoteri")), QDate::currentDate(),
                                   10000, [&](int n) {
                                       return QList<lossexport::FolderFile>{
                                           {QStringLiteral("korr_%1.txt").arg(n), state.LossExportLines, true},
                                           {QStringLiteral("Error/errors_%1_err.txt").arg(n), state.LossExportErrors, false},
                                           {QStringLiteral("Error/predupr_%1_pred.txt").arg(n), state.LossExportWarnings, false}};
                                   }, &paths);
        const double korrSec = t.nsecsElapsed() / 1e9;
        std::printf("correction rows of the month: %lld\n", korrRows);
        std::printf("correction: %.3f s (%d holders, %d benefits, %d service records)\n", korrSec, k.holders, k.benefits,
                    k.services);
        std::printf("floor (one joined select of the month written as lines): %.3f s\n", korrFloorSec);
        std::printf("ratio correction/floor: %.2f (goal at most 3)\n", korrFloorSec > 0 ? korrSec / korrFloorSec : 0.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The consumer, charges and family files for the city subsidy centre over a
// generated office, against the floor of reading the same rows by one joined
// SELECT per file plus one grouped SELECT of the earlier months on the
// charges database, written as plain tab-joined lines.
//
//   bench_consumerexport [accounts] [services]
//
// The office of benchoffice.h (10,000 accounts x 12 services, two residents
// each unless given), a charge row for every account and service, a loss
// row on every tenth account, a share for every payer, and ledger lines of
// the four previous months. Prints the seconds of the export, of the floor,
// and their ratio.
#include "benchoffice.h"
#include "platform/fbdb.h"
#include "platform/reportvariables.h"
#include "reports/gcjsconsumerexport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace {

// Times the subsidy centre export against four plain selects over the same generated rows. addRows
// completes the office with charges, losses, shares and a ledger, and has to run before either
// side is timed. floorRun passes each select to writeRows, which streams the rows into one file
// and adds to a shared row count. The floor runs first, once untimed and once timed, so the export
// also starts on a database that has already been read. Seconds and their ratio are printed, and a
// missed goal does not change the exit code.
void addRows(fb::Database &main, fb::Database &nach, int accounts, int services)
{
    // Services take these codes in order and start again after the fifteenth: service 12 gets 6,
    // service 16 gets 2 again. With more than 15 services several of them therefore share a code.
    static const int codes[] = {2, 43, 45, 1, 3, 16, 42, 5, 36, 15, 20, 6, 4, 10, 8};
    for (int s = 1; s <= services; ++s)
        fb::execute(main, QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS) values (?, ?)"),
                    {s, codes[(s - 1) % 15]});
    fb::execute(main, QStringLiteral("insert into S_RAION (RAION_NPP, RAION_ID, RAION_NAME) values (1, 3, 'Район')"));
    // Addresses point to the district's RAION_NPP, which is 1, not to its RAION_ID, which is 3;
    // the floor joins on the first and reads the second.
    fb::execute(main, QStringLiteral("update T_ADRES set ADRES_RAION_ID = 1"));
    fb::execute(main, QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_TIPGILFOND_ID, ASSIST_NAMEENG) "
                                     "values (1, 1, 'bench')"));
    // One charge per account and service, 120,000 rows at the default size. All values follow from
    // the service number: service 2 gets quantity 12, tariff 14.5 and sum 174. Every sum is
    // positive, so the floor's condition NACHFULL_SUMMA > 0 drops none of these rows.
    fb::execute(main, QStringLiteral(
        "insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUGS_ID, NACHFULL_ZACHTONACH_ID, "
        " NACHFULL_NASKOLKONACH, NACHFULL_TARIF, NACHFULL_SUMMA, NACHFULL_VIDNACH_ID) "
        "select LS_NPP, USLUGS_ID, 1 + mod(USLUGS_ID, 3), 10 + USLUGS_ID, 12.5 + USLUGS_ID, "
        " (10 + USLUGS_ID) * (12.5 + USLUGS_ID), mod(USLUGS_ID, 3) from T_LS cross join S_USLUGS"));
    // Accounts whose number divides by ten get one loss of 20 per service, 12,000 rows at the
    // default size. The ZACHTONACH expression is the same as for the charges, so a loss and its
    // charge agree in that column.
    fb::execute(main, QStringLiteral(
        "insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_USLUGS_ID, LGPOTERIFULL_ZACHTONACH_ID, "
        " LGPOTERIFULL_SUMMA) "
        "select LS_NPP, USLUGS_ID, 1 + mod(USLUGS_ID, 3), 20 from T_LS cross join S_USLUGS where mod(LS_NPP, 10) = 0"));
    // Only residents with GILEC_EPD = 1 get a share, so the family select has to reach T_DOLI by a
    // left join to keep the others.
    fb::execute(main, QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_OP) "
                                     "select GILEC_NOMLS_ID, GILEC_NPP, 20 from T_GILEC where GILEC_EPD = 1"));
    // The ledger of February, January, December and November before March 2010.
    fb::execute(nach, QStringLiteral(
        "execute block as declare a integer = 1; declare m integer; begin "
        " while (a <= %1) do begin "
        "  m = 0; "
        "  while (m < 4) do begin "
        "   insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
        "    KOPLATE_SUMM_USLUG, KOPLATE_SALDO_IN, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
        "   values (:a, case :m when 0 then 1 when 1 then 0 when 2 then 11 else 10 end, "
        "    case when :m < 2 then 2010 else 2009 end, 1000 + :m, 2500, 0, 0, 0); "
        "   m = m + 1; "
        "  end "
        "  a = a + 1; "
        " end "
        "end").arg(accounts));
}

// Writes each row as it arrives instead of collecting the result first, so memory use does not
// grow with the office. The count is added to the caller's total, which runs on over several
// selects.
void writeRows(fb::Query &q, QFile &out, qint64 &rows)
{
    q.openEach([&](const QVector<fb::Value> &row) {
        QStringList cells;
        for (const fb::Value &v : row)
            cells << v.toString();
        out.write(cells.join(QLatin1Char('\t')).toUtf8() + "\r\n");
        ++rows;
    });
    // Ends the read transaction, after which floorRun gives the same query object its next
    // statement.
    q.transaction()->commit();
}

// Returns the number of rows written by all four selects together, or -1 when the file cannot be
// opened. The file object is destroyed on return, so the last buffered bytes are flushed within
// the caller's timing.
qint64 floorRun(fb::Database &main, fb::Database &nach, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    qint64 rows = 0;
    fb::Query q(&main);
    // Left joins keep an account that lacks a street, a flat type or a payer. The payer join gives
    // one line per account only while at most one resident has GILEC_EPD = 1.
    q.setSql(QStringLiteral(
        "select LS_NPP, LS_NOMLS, LS_KODPAY, RAION_ID, STREET_ID, STREET_NAME, ADRES_DOM_CIFRA, ADRES_KORPUS_CIFRA, "
        " LS_KW_CIFRA, FORMASOBSTV_ID, TIPKW_ID, LS_KPROG_ALL, LS_KVVIB_ALL, LS_OP, LS_GP, LS_TIPZU_ID, LS_PLITA_ID, "
        " GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO "
        "from T_LS left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) left join S_RAION on (ADRES_RAION_ID=RAION_NPP) "
        " left join S_STREET on (ADRES_STREET_ID=STREET_NPP) left join S_TIPKW on (LS_TIPKW_ID=TIPKW_NPP) "
        " left join S_FORMASOBSTV on (LS_FORMASOBSTV_ID=FORMASOBSTV_NPP) "
        " left join T_GILEC on (GILEC_NOMLS_ID=LS_NPP and GILEC_EPD=1) "
        "order by LS_ADRES_ID, LS_KW_CIFRA, LS_KW_BUKVA, LS_NPP"));
    writeRows(q, out, rows);
    // Losses are summed per account and service before the join. Joined row by row, an account
    // with two losses for a service would have its charge listed twice. Charges without a loss
    // stay, with LOST null.
    q.setSql(QStringLiteral(
        "select NACHFULL_NOMLS_ID, LS_NOMLS, LS_KODPAY, USLUGS_ID_GCJS, NACHFULL_ZACHTONACH_ID, NACHFULL_SUMMA, "
        " NACHFULL_NASKOLKONACH, NACHFULL_TARIF, NACHFULL_VIDNACH_ID, L.LOST "
        "from T_NACHFULL join T_LS on (LS_NPP=NACHFULL_NOMLS_ID) left join S_USLUGS on (USLUGS_ID=NACHFULL_USLUGS_ID) "
        " left join (select LGPOTERIFULL_NOMLS_ID as LS, LGPOTERIFULL_USLUGS_ID as US, sum(LGPOTERIFULL_SUMMA) as LOST "
        "  from T_LGPOTERIFULL group by 1, 2) L on (L.LS = NACHFULL_NOMLS_ID and L.US = NACHFULL_USLUGS_ID) "
        "where NACHFULL_SUMMA > 0 order by NACHFULL_NOMLS_ID, NACHFULL_USLUGS_ID, NACHFULL_NPP"));
    writeRows(q, out, rows);
    // "is distinct from 1" also keeps residents whose archive mark is null, which "<> 1" would
    // drop.
    q.setSql(QStringLiteral(
        "select GILEC_NOMLS_ID, LS_NOMLS, LS_KODPAY, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, RODSTVO_NAME, "
        " GILEC_PRVLAD, DOLI_OP, LS_OP "
        "from T_GILEC join T_LS on (LS_NPP=GILEC_NOMLS_ID) left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) "
        " left join T_DOLI on (DOLI_GILEC_ID=GILEC_NPP) where GILEC_ARHIVE is distinct from 1 "
        "order by GILEC_NOMLS_ID, GILEC_NPP"));
    writeRows(q, out, rows);
    // The ledger is in the other database, so it needs a query of its own.
    fb::Query n(&nach);
    // Months count from zero: below 2 in 2010 is January and February, above 9 in 2009 is November
    // and December. addRows writes one line per account and month, so the groups come to 40,000 at
    // the default size.
    n.setSql(QStringLiteral(
        "select KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH, sum(KOPLATE_SUMM_USLUG), "
        " sum(KOPLATE_SALDO_IN) from T_KOPLATE where (KOPLATE_SETTINGS_YEAR = 2010 and KOPLATE_SETTINGS_MONTH < 2) "
        " or (KOPLATE_SETTINGS_YEAR = 2009 and KOPLATE_SETTINGS_MONTH > 9) "
        "group by KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_YEAR, KOPLATE_SETTINGS_MONTH"));
    writeRows(n, out, rows);
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    try {
        benchoffice::ReportOffice office(benchoffice::argOr(argc, argv, 1, 10000), benchoffice::argOr(argc, argv, 2, 12));
        fb::Database &main = office.set.main;
        fb::Database &nach = office.set.nach;
        addRows(main, nach, office.accounts, office.services);

        // An untimed pass to fill the caches, so that the timed floor is not charged for the first
        // read from disk.
        floorRun(main, nach, office.file(QStringLiteral("warm.txt")));
        QElapsedTimer t;
        t.start();
        const qint64 rows = floorRun(main, nach, office.file(QStringLiteral("floor.txt")));
        const double floorSec = t.nsecsElapsed() / 1e9;

        LossExportState state;
        report::Variables vars;
        // The fields are filled by position, so this list depends on their order in RunContext.
        gcjs::RunContext ctx{main, nach, state, vars, office.folder, 1, {}};
        gcjs::ConsumerArgs args;
        args.kodGcjs = 77;
        // Restarted only after the context and arguments are ready, so the figure covers writeRun
        // alone.
        t.restart();
        const gcjs::ConsumerResult r = gcjs::writeRun(args, ctx);
        const double exportSec = t.nsecsElapsed() / 1e9;

        // This count comes from the floor's selects, not from the export, whose own line counts
        // are printed next.
        std::printf("accounts %d, services %d: %lld source rows\n", office.accounts, office.services, rows);
        std::printf("export: %.3f s (%d consumer, %d charges, %d family lines, %d error lines)\n", exportSec,
                    r.consumerLines, r.chargesLines, r.familyLines, r.errorLines);
        std::printf("floor (one joined select per file and one grouped select of the months, as lines): %.3f s\n",
                    floorSec);
        // A floor time of zero prints a ratio of 0.0 instead of dividing by it.
        std::printf("ratio export/floor: %.2f (goal at most 3)\n", floorSec > 0 ? exportSec / floorSec : 0.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

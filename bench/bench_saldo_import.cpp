// The import of opening balances from BAZA.dbf over a generated office: one
// record per account (debits, credits, both), entered as opening-balance
// entries spread over the services kept in balances, all in one transaction,
// then the accounts rebuilt once in parallel. Against the floor, in the same
// run: the same entries and parts written by one server-side INSERT ... SELECT
// each, and RebuildAmountsDue::runBulk over those accounts.
//
//   bench_saldo_import [accounts] [services] [threads] [folder]
//
// Prints records imported per second, the floor and the ratio (goal <= 2).
#include "billing/rebuildamountsdue.h"
#include "benchoffice.h"
#include "payments/saldoimport.h"
#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>


using benchoffice::count;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    const int threads = argc > 3 ? atoi(argv[3]) : 4;
    QTemporaryDir tmp;
    const QString folder = argc > 4 && argv[4][0] ? QString::fromLocal8Bit(argv[4]) : tmp.path() + QStringLiteral("/office");
    try {
        benchoffice::Set set(folder);
        fb::Database &main = set.main;
        fb::Database &nach = set.nach;
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(main, accounts, services);
        // The first service takes the kopecks a spread leaves.
        fb::execute(main, QStringLiteral("update S_USLUG set USLUG_KOP = 1 where USLUG_ID = 1"));
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
        QList<int> all;
        for (int a = 1; a <= accounts; ++a)
            all << a;
        {
            // The office's amounts due, as a full recalculation leaves them.
            billing::RebuildAmountsDue rebuild(main, nach, period);
            rebuild.runBulk(all);
        }
        std::printf("office: %d accounts x %d services generated and rebuilt in %.1f s\n", accounts, services,
                    t.elapsed() / 1000.0);

        // BAZA.dbf: debits, credits and both, in code page 866.
        const QString file = QDir(folder).filePath(QStringLiteral("BAZA.dbf"));
        {
            dbf::Writer w(file, dbf::CodePage::Cp866,
                          {{QStringLiteral("NOMLS"), dbf::Field::Text, 12, 0},
                           {QStringLiteral("DBIN"), dbf::Field::Number, 14, 2},
                           {QStringLiteral("KRIN"), dbf::Field::Number, 14, 2}});
            for (int a = accounts; a >= 1; --a) {
                const int r = w.addRecord();
                w.setText(r, 0, QString::number(100000 + a));
                const Decimal sum = Decimal::kopecks(1000 + (qint64(a) * 7919) % 300000);
                w.setNumber(r, 1, a % 3 == 1 ? Decimal::kopecks(0) : sum);
                w.setNumber(r, 2, a % 3 == 0 ? Decimal::kopecks(0) : Decimal::kopecks(500 + a % 997));
            }
            w.close();
        }

        payments::SaldoImport import(main, nach, period, folder);
        import.rebuildThreads = threads;
        payments::EntryDialogue dialogue;
        dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        double writtenAt = 0;
        import.midway = [&](const QString &step, int) {
            if (step == QLatin1String("committed"))
                writtenAt = t.nsecsElapsed() / 1e9;
        };
        t.restart();
        const payments::SaldoImportResult r = import.run(file, dialogue);
        const double importSec = t.nsecsElapsed() / 1e9;
        const qint64 parts = count(main, "select count(*) from T_SALDO_IN");
        std::printf("import: %d records, %d entries, %lld parts in %.1f s (entries committed at %.1f s): "
                    "%.0f records/s\n",
                    r.records, r.entered, static_cast<long long>(parts), importSec, writtenAt, r.records / importSec);

        // The floor: the same rows by the server alone, then the accounts
        // rebuilt one after the other.
        fb::execute(main, QStringLiteral("delete from T_SALDO_IN"));
        fb::execute(main, QStringLiteral("delete from T_SALDO_IN_LS"));
        t.restart();
        fb::execute(main, QStringLiteral(
            "insert into T_SALDO_IN_LS (SALDO_IN_LS_NOMLS_ID, SALDO_IN_LS_SUMM, SALDO_IN_LS_DOLA_ID, "
            "SALDO_IN_LS_SPRAVKI_ID, SALDO_IN_LS_STAVKIPER_ID, SALDO_IN_LS_MONTH, SALDO_IN_LS_YEAR) "
            "select LS_NPP, mod(LS_NPP * 7919, 300000) / 100.0, -1, -1, -1, 2, 2010 from T_LS"));
        fb::execute(main, QStringLiteral(
            "insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, "
            "SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID) "
            "select SALDO_IN_LS_NOMLS_ID, USLUG_NPP, SALDO_IN_LS_SUMM / 4, -1, SALDO_IN_LS_NPP, -1, -1 "
            "from T_SALDO_IN_LS cross join S_USLUG where mod(USLUG_NPP, 3) = 1"));
        const double insertSec = t.nsecsElapsed() / 1e9;
        {
            billing::RebuildAmountsDue rebuild(main, nach, period);
            rebuild.runBulk(all, 100, false);
        }
        const double floorSec = t.nsecsElapsed() / 1e9;
        std::printf("floor: %lld parts by INSERT ... SELECT in %.1f s, with runBulk of %d accounts %.1f s\n",
                    static_cast<long long>(count(main, "select count(*) from T_SALDO_IN")), insertSec, accounts,
                    floorSec);
        std::printf("ratio import / floor: %.2f (goal <= 2)\n", importSec / floorSec);
    } catch (const fb::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    } catch (const dbf::Error &e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

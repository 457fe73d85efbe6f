// The report account list and the mass change over a generated office,
// against the server doing the same writes by itself.
//
//   bench_selections [accounts] [services] [folder]
//
// Prints the time to build both lists (main and charges database) for a
// selection of every account by an account condition and by an amounts-due
// condition, the time of the same rows written into each database's list by
// one INSERT ... SELECT each, the mass change of "Тип зоны" over all accounts
// against one UPDATE of the column, and the ratios. Best of three runs each.
#include "benchoffice.h"
#include "billing/rebuildamountsdue.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "selections/fieldcatalogue.h"
#include "selections/masschange.h"
#include "selections/reportaccounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace selections;

namespace {

constexpr int kUser = 1;

void emptyList(fb::Database &main, fb::Database &nach)
{
    fb::execute(main, QStringLiteral("execute procedure T_OTBORLS_REPORT_D_ALL(?)"), {kUser});
    fb::execute(nach, QStringLiteral("execute procedure T_OTBORLS_REPORT_D_ALL(?)"), {kUser});
    // The deleted versions are cleaned before the next run, not during it.
    for (fb::Database *db : {&main, &nach}) {
        fb::Query q(db);
        q.setSql(QStringLiteral("select count(*) from T_OTBORLS_REPORT"));
        q.open();
        q.transaction()->commit();
    }
}

double best(const std::function<void()> &prepare, const std::function<void()> &work)
{
    double sec = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        sec = qMin(sec, t.nsecsElapsed() / 1e9);
    }
    return sec;
}

int addSelection(fb::Database &main, const QString &name, const QString &column, const QString &op, const fb::Value &v)
{
    const CatalogueField *f = fieldByColumn(column);
    fb::Query q(&main);
    q.setSql(QStringLiteral("insert into T_OTBOR (OTBOR_NAME, OTBOR_SVAS) values (?, 0) returning OTBOR_NPP"));
    q.setParam(0, name);
    q.open();
    const int key = int(q.field(0).toInt());
    q.close();
    q.setSql(QStringLiteral("insert into T_OTBORUSL (OTBORUSL_OTBOR_ID, OTBORUSL_NAME, OTBORUSL_FIELD, OTBORUSL_ZNAKE, "
                            "OTBORUSL_VIBOR, OTBORUSL_KOPLATE, OTBORUSL_INTEGER, OTBORUSL_DOUBLE) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?)"));
    q.setParam(0, key);
    q.setParam(1, f->caption);
    q.setParam(2, f->column);
    q.setParam(3, op);
    q.setParam(4, int(f->kind));
    q.setParam(5, f->amountsDue() ? 1 : 0);
    q.setParam(6, f->kind == ValueKind::Integer ? v : fb::Value(0));
    q.setParam(7, f->kind == ValueKind::Fraction ? v : fb::Value(Decimal()));
    q.exec();
    q.transaction()->commit();
    return key;
}


} // namespace

using benchoffice::count;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int accounts = argc > 1 ? atoi(argv[1]) : 10000;
    const int services = argc > 2 ? atoi(argv[2]) : 12;
    QTemporaryDir tmp;
    const QString folder = argc > 3 && argv[3][0] ? QString::fromLocal8Bit(argv[3]) : tmp.path() + QStringLiteral("/office");
    try {
        benchoffice::Set set(folder);
        fb::Database &main = set.main;
        fb::Database &nach = set.nach;
        QElapsedTimer t;
        t.start();
        benchoffice::installOffice(main, accounts, services);
        const billing::LedgerPeriod period{2, 2010, QStringLiteral("Март 2010")};
        QList<int> all;
        for (int a = 1; a <= accounts; ++a)
            all << a;
        billing::RebuildAmountsDue(main, nach, period).runBulk(all);
        std::printf("office: %d accounts x %d services, ledger of %d lines, made in %.1f s\n", accounts, services,
                    int(count(nach, QStringLiteral("select count(*) from T_KOPLATE"))), t.elapsed() / 1000.0);

        const int byAccount = addSelection(main, QStringLiteral("Все по коду"), QStringLiteral("LS_NPP"),
                                           QStringLiteral(">"), 0);
        const int byDue = addSelection(main, QStringLiteral("Все по начислениям"), QStringLiteral("KOPLATE_SUMM_USLUG"),
                                       QStringLiteral(">"), Decimal(-1000000, 2));
        ReportAccountList list(main, nach);
        auto clear = [&] { emptyList(main, nach); };

        int listed = 0;
        const double accountFill = best(clear, [&] { listed = list.fill(byAccount, kUser).accounts; });
        const int accountListed = listed;
        const double dueFill = best(clear, [&] { listed = list.fill(byDue, kUser).accounts; });
        const int dueListed = listed;
        const int inCharges = int(count(nach, QStringLiteral("select count(*) from T_OTBORLS_REPORT")));

        // The floor: the same rows by the server alone, one statement in each
        // database (the charges database from its own copy of the accounts,
        // or from the amounts due).
        auto serverWrite = [&](const QString &mainSql, const QString &nachSql) {
            fb::Transaction tr(&main);
            tr.addDatabase(&nach);
            tr.start();
            fb::Query m(&main, &tr), n(&nach, &tr);
            m.setSql(mainSql);
            m.exec();
            n.setSql(nachSql);
            n.exec();
            tr.commit();
            listed = m.rowsAffected();
        };
        const QString insert = QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, "
                                              "OTBORLS_REPORT_OTBOR_ID) ");
        const double accountFloor = best(clear, [&] {
            serverWrite(insert + QStringLiteral("select 1, LS_NPP, 0 from T_LS where LS_NPP > 0"),
                        insert + QStringLiteral("select 1, LS_NPP, 0 from T_LS where LS_SETTINGS_YEAR = 2010 "
                                                "and LS_SETTINGS_MONTH = 2 and LS_NPP > 0"));
        });
        const double dueFloor = best(clear, [&] {
            serverWrite(insert + QStringLiteral("select 1, LS_NPP, 0 from T_LS"),
                        insert + QStringLiteral("select distinct 1, KOPLATE_NOMLS_ID, 0 from T_KOPLATE "
                                                "where KOPLATE_SUMM_USLUG > -10000"));
        });

        // The mass change of the zone over every account, and one UPDATE.
        int zone = 0;
        MassChangeRequest change;
        change.mode = ChangeMode::Every;
        change.values.resize(changeRows().size());
        int changed = 0;
        const double massChange = best([&] { ++zone; }, [&] {
            change.values[0] = {true, -1, zone};
            changed = runMassChange(main, change).rows.first().changed;
        });
        const double updateFloor = best([&] { ++zone; }, [&] {
            fb::Transaction tr(&main);
            tr.start();
            fb::Query u(&main, &tr);
            u.setSql(QStringLiteral("update T_LS set LS_ZONA_ID = ?"));
            u.setParam(0, zone);
            u.exec();
            tr.commit();
        });
        // The same over the user's list of every account.
        list.fill(byAccount, kUser, ListTargets::MainOnly);
        change.throughList = true;
        change.userId = kUser;
        const double listChange = best([&] { ++zone; }, [&] {
            change.values[0] = {true, -1, zone};
            runMassChange(main, change);
        });

        std::printf("lists of a selection by an account condition: %d accounts (%d in the charges list) in %.3f s\n",
                    accountListed, inCharges, accountFill);
        std::printf("lists of a selection by an amounts-due condition: %d accounts in %.3f s\n", dueListed, dueFill);
        std::printf("server INSERT ... SELECT into both lists: by accounts %.3f s, by amounts due %.3f s\n",
                    accountFloor, dueFloor);
        std::printf("ratio fill / server: by accounts %.2f, by amounts due %.2f (goal: at most 3)\n",
                    accountFill / accountFloor, dueFill / dueFloor);
        std::printf("mass change of the zone: %d accounts in %.3f s; server UPDATE %.3f s; ratio %.2f (goal: at most 1.5)\n",
                    changed, massChange, updateFloor, massChange / updateFloor);
        std::printf("mass change of the zone through the list of every account: %.3f s (ratio %.2f)\n", listChange,
                    listChange / updateFloor);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

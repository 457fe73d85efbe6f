// The per-account recalculation over all accounts on the real calculation
// (services with rates, norms and a social-norm split, a percent service,
// meters, benefits, accounts reckoned by shares, spreads to shares by rules,
// a closed account): a run of accounts to one server call leaves what one
// call per account leaves, row for row; a key range that takes in an account
// the caller did not list is undone; the progress follows the accounts; a
// run killed during the accounts' calls or the transfer leaves the old
// ledger whole, and the next run the right one.
#include "billing/fullrecalc.h"
#include "billing/indexswitching.h"
#include "billing/recalclock.h"
#include "dbtest.h"
#include "killchild.h"
#include "platform/fbdb.h"
#include "shell/appcontext.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QtTest>
#include <algorithm>

using testsupport::dump;
using testsupport::run;
using testsupport::scalar;

namespace {

const billing::LedgerPeriod kPeriod{2, 2010, QStringLiteral("Март 2010")};

// The books: maintenance by area split at the social norm (its surplus rate
// numbered 2, a bank percentage), heating by area, water by persons and its
// norm, a percent service of the first two's charges less benefits, one
// benefit of a half.
struct Service {
    const char *name;
    int type;     // 1: a percent service
    int basis;    // 1 area, 2 persons; 0: no calculation settings
    int split;    // by the social norm
    int category; // of benefits
    const char *bank;
    QList<QPair<int, const char *>> rates; // code, tariff
};
const Service kServices[] = {
    {"ТО", 0, 1, 1, 1, "1.5", {{1, "14.37"}, {2, "19.84"}}},
    {"Отопление", 0, 1, 0, 3, "0", {{1, "17.52"}}},
    {"ХВС", 0, 2, 0, 4, "0", {{1, "21.60"}}},
    {"Комиссия", 1, 0, 0, 0, "0", {{1, "2"}}},
};

void addBooks(fb::Database &db)
{
    run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 2, GLOBAL_SETTINGS_YEAR = 2010, "
                       "GLOBAL_SETTINGS_KOLDNEY = 31"),
        {}, &db);
    for (int i = 0; i < int(std::size(kServices)); ++i) {
        const Service &u = kServices[i];
        const int npp = i + 1;
        run(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP, "
                           "USLUG_BANKPROCENT) values (?, ?, ?, -1, ?, ?, ?)"),
            {npp, npp + 1, QString::fromUtf8(u.name), u.type == 1 ? 0 : 1, u.type, QString::fromLatin1(u.bank)}, &db);
        run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (?, ?, ?)"),
            {10 + npp, QString::fromUtf8(u.name), npp}, &db);
        if (u.basis)
            run(QStringLiteral("insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, "
                               "USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) values (?, ?, 1, ?, ?)"),
                {npp, u.basis, u.split, u.category}, &db);
        for (const auto &r : u.rates)
            run(QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) "
                               "values (?, ?, ?, 1)"),
                {r.first, QString::fromLatin1(r.second), npp}, &db);
    }
    run(QStringLiteral("insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) "
                       "values (1, 6.935, 3, 1)"),
        {}, &db);
    for (int member : {11, 12})
        run(QStringLiteral("insert into S_USLUG_USL (USLUG_USL_ID, USLUG_USL_USLUG_ID, USLUG_USL_NACH, USLUG_USL_LGOT) "
                           "values (?, 4, 1, ?)"),
            {member, member == 11 ? 1 : 0}, &db);
    run(QStringLiteral("insert into S_LG (LG_NPP, LG_NAZVLG, LG_TEHOB_PLOSHAD_ID, LG_TEHOB, LG_OPLG_PLOSHAD_ID, "
                       "LG_OTOPL_PLOSHAD_ID, LG_KU_CHEL_ID, LG_KU) values (1, 'Ветеран труда', 1, 0.5, 1, 1, 1, 0.5)"),
        {}, &db);
}

// Accounts 1..n over three houses; every fifth with two shares, every tenth
// reckoned by them, the other fives with a spread of maintenance to a share
// by a rule, every
// fourth (and every twentieth from the fifteenth) with a benefit, every sixth with a flat meter for water, every
// seventh with the percent service, the eleventh closed.
void buildOffice(fb::Database &db, int accounts)
{
    addBooks(db);
    for (int h = 1; h <= 3; ++h)
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (?, ?)"), {h, h}, &db);
    fb::Transaction tr(&db);
    fb::inTransaction(tr, [&] {
        fb::Query q(&db, &tr);
        auto exec = [&](const QString &sql, const QList<fb::Value> &params) {
            q.setSql(sql);
            for (int i = 0; i < params.size(); ++i)
                q.setParam(i, params[i]);
            q.exec();
        };
        for (int a = 1; a <= accounts; ++a) {
            const int persons = 1 + a % 4;
            // Every tenth reckoned by its shares; the other fives spread
            // part of their maintenance to a share by a rule.
            const bool shares = a % 5 == 0;
            const bool byShares = a % 10 == 0;
            exec(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_GP, LS_KPROG, "
                                "LS_KPROG_ALL, LS_RASCHETDOLI, LS_ZAS) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {a, QString::number(5000 + a), 1 + a % 3, a, Decimal(300000 + a * 731 % 400000, 4),
                  Decimal(200000 + a * 377 % 300000, 4), byShares ? 1 : persons, persons, byShares ? 1 : 0,
                  a == 11 ? 1 : 0});
            for (int u = 1; u <= 3; ++u)
                exec(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                                    "values (?, ?, ?)"),
                     {a, u, u == 3 && a % 6 == 0 ? 2 : 0});
            if (a % 7 == 0)
                exec(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                                    "values (?, 4, 0)"),
                     {a});
            if (a % 6 == 0)
                exec(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                                    "SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (?, ?, 3, 2, ?, ?)"),
                     {1 + a % 3, a, Decimal(1000 + a, 1), Decimal(1000 + a + 50 + a % 90, 1)});
            exec(QStringLiteral("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_TIPPROG_ID, GILEC_PRVLAD) "
                                "values (?, ?, ?, 0, 1)"),
                 {a, a, QStringLiteral("Жилец%1").arg(a)});
            if (a % 4 == 0 || a % 20 == 15)
                exec(QStringLiteral("insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, "
                                    "LGOTU_KOLVOCHEL, LGOTU_DATNLG) values (?, ?, ?, 1, ?, '2009-01-01')"),
                     {a, a, a, persons});
            if (shares) {
                for (int s = 0; s < 2; ++s)
                    exec(QStringLiteral("insert into T_DOLI (DOLI_NPP, DOLI_NOMLS_ID, DOLI_OP, DOLI_PPROG) values (?, ?, ?, 1)"),
                         {a * 10 + s, a, Decimal(100000 + s * 23457 + a, 4)});
                if (!byShares)
                    exec(QStringLiteral("insert into T_NACHPERDOLA (NACHPERDOLA_NOMLS_ID, NACHPERDOLA_USLUGS_ID, "
                                        "NACHPERDOLA_PROCENT, NACHPERDOLA_DOLI_ID1, NACHPERDOLA_DOLI_ID2, NACHPERDOLA_NACH, "
                                        "NACHPERDOLA_LG) values (?, 11, 33.3, -1, ?, 1, 1)"),
                         {a, a * 10});
            }
        }
    });
}

// What the run leaves: the charges database's ledger of the period and the
// main database's charges, benefits, balances and account flags, each table
// without its generated key, sorted.
QStringList runResult(fb::Database &main, fb::Database &nach)
{
    auto rows = [](fb::Database &db, const QString &table, const QString &key) {
        fb::Query q(&db);
        q.setSql(QStringLiteral("select * from %1").arg(table));
        QStringList out;
        q.openEach([&](const QVector<fb::Value> &row) {
            QStringList cells;
            for (int c = 0; c < row.size(); ++c)
                if (q.columns()[c].name != key)
                    cells << q.columns()[c].name + QLatin1Char('=')
                                 + (row[c].isNull() ? QStringLiteral("<null>") : row[c].toString());
            out << cells.join(QLatin1Char('|'));
        });
        q.transaction()->commit();
        std::sort(out.begin(), out.end());
        return QStringList{QStringLiteral("# ") + table} + out;
    };
    QStringList out;
    for (const char *t : {"T_KOPLATE", "T_KOPLATEOPLAT", "T_PENI", "T_PENI_NACH"}) {
        const QString table = QString::fromLatin1(t);
        out << rows(nach, table, table.mid(2) + QStringLiteral("_NPP"));
    }
    out << rows(nach, QStringLiteral("T_LS"), QString());
    for (const char *t : {"T_NACHFULL", "T_LGPOTERIFULL", "T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT",
                          "T_PENI_OUT"}) {
        const QString table = QString::fromLatin1(t);
        out << rows(main, table, table.mid(2) + QStringLiteral("_NPP"));
    }
    out << rows(main, QStringLiteral("T_LS"), QString());
    return out;
}

void openSet(const QStringList &paths)
{
    AppContext &a = app();
    const QList<fb::Database *> dbs{&a.IBDatabase1, &a.IBDatabaseNach, &a.IBDatabaseArhive};
    for (int i = 0; i < dbs.size(); ++i) {
        dbs[i]->setDatabaseName(paths.value(i));
        dbs[i]->setParams({QStringLiteral("lc_ctype=UTF8")});
        dbs[i]->open();
    }
    a.CurrentPeriodMonth = kPeriod.month0;
    a.CurrentPeriodYear = kPeriod.year;
    a.CurrentPeriodName = kPeriod.name;
}

// The whole run over all accounts, the accounts a call each or by runs.
void runPipeline(billing::FullRecalc &engine, bool callPerAccount)
{
    engine.pernach_begin(true);
    if (callPerAccount)
        for (int a : engine.accounts())
            engine.pernachnewnew(a, true);
    else
        engine.pernachnewnew(engine.accounts(), true);
    engine.pernach_end(true);
}

// The child of the kill tests: the run over all accounts by runs of accounts
// on the set given, switching the indexes or not, killed at the logged step
// named, or once the accounts' progress passes the number named.
int childPipeline(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QStringList args = qa.arguments();
    openSet(args.mid(2, 3));
    app().UserFio = QStringLiteral("Сидоров С.С.");
    const QString step = args.value(6);
    const auto die = testsupport::dieAt(step);
    billing::FullRecalc engine;
    engine.PipelineIndexSwitching = args.value(5) == QLatin1String("1");
    engine.log = die;
    engine.progress = [&](int done, int) {
        if (done >= step.toInt() && step.toInt() > 0)
            die(step);
    };
    runPipeline(engine, false);
    return 0;
}

} // namespace

class TestRecalcPipeline : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;

    fb::Database &main() { return app().IBDatabase1; }
    fb::Database &nach() { return app().IBDatabaseNach; }
    QStringList paths() const { return {m_set->mainPath(), m_set->chargesPath(), m_set->calcPath()}; }

private slots:
    void init()
    {
        m_set = new testsupport::TempDatabaseSet;
        QVERIFY(m_set->isValid());
        openSet(paths());
        app().UserFio = QStringLiteral("Петрова А.А.");
        billing::recalcHooks() = {};
    }
    void cleanup()
    {
        app().closeConnections();
        delete m_set;
        m_set = nullptr;
    }

    // Two full runs and a part (230 accounts, runs of 100): everything the
    // run writes is as one call per account writes it, and the progress
    // goes by runs to the number of accounts.
    void aRunOfAccountsPerCallLeavesWhatACallPerAccountLeaves()
    {
        buildOffice(main(), 230);
        QStringList perAccount;
        {
            billing::FullRecalc engine(main(), nach(), kPeriod);
            runPipeline(engine, true);
            perAccount = runResult(main(), nach());
        }
        // The office is what the test means it to be.
        QVERIFY(scalar(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_USLUG_ID = 4")) > 10);
        QVERIFY(scalar(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_DOLI_ID = -1")) > 10);
        // Spread by the rules: a third of maintenance moved to the share.
        QVERIFY(scalar(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_DOLI_ID > 0 and "
                                      "mod(NACHFULL_NOMLS_ID, 10) = 5")) > 10);
        QVERIFY(scalar(QStringLiteral("select count(*) from T_LGPOTERIFULL where LGPOTERIFULL_DOLI_ID > 0 and "
                                      "mod(LGPOTERIFULL_NOMLS_ID, 10) = 5")) > 2);
        QVERIFY(scalar(QStringLiteral("select count(*) from T_LGPOTERIFULL")) > 10);
        QVERIFY(scalar(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_VIDNACH_ID = 2")) > 10);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULL where NACHFULL_NOMLS_ID = 11")), 0);
        QVERIFY(scalar(QStringLiteral("select count(*) from T_KOPLATE"), {}, &nach()) > 230 * 3);
        QVERIFY(scalar(QStringLiteral("select count(*) from T_LS where LS_ESTLGOTI_ID = 1")) > 10);

        QList<int> seen;
        billing::FullRecalc engine(main(), nach(), kPeriod);
        engine.pernach_begin(true);
        engine.progress = [&](int done, int total) {
            QCOMPARE(total, 230);
            seen << done;
        };
        engine.pernachnewnew(engine.accounts(), true);
        engine.progress = nullptr;
        engine.pernach_end(true);
        QCOMPARE(seen, (QList<int>{100, 200, 230}));
        const QStringList byRuns = runResult(main(), nach());
        QCOMPARE(byRuns.size(), perAccount.size());
        for (int i = 0; i < byRuns.size(); ++i)
            QCOMPARE(byRuns[i], perAccount[i]);
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
    }

    // A list that leaves out an account between two of its keys would make
    // the range take it in as well: the call is undone and the run fails,
    // naming the keys.
    void aRangeTakingInAnAccountNotListedIsUndone()
    {
        buildOffice(main(), 12);
        billing::FullRecalc engine(main(), nach(), kPeriod);
        engine.pernach_begin(true);
        QList<int> list = engine.accounts();
        list.removeAt(5);
        try {
            engine.pernachnewnew(list, true);
            QFAIL("the run went through");
        } catch (const fb::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("1..12")), qPrintable(e.message()));
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE_LINE_BUFFER")), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULL")), 0);
        engine.pernachnewnew(engine.accounts(), true);
        QVERIFY(scalar(QStringLiteral("select count(*) from T_KOPLATE_LINE_BUFFER")) > 12 * 3);
        engine.pernach_end(true);
    }

    // The run killed (kill -9 of a child process) between two runs of
    // accounts, in the transfer, and, with the indexes switched, in the
    // transfer and where they go on again: the ledger is the old one, whole,
    // until the transfer commits; the lock is left stale; the next start
    // switches on what was left off; the next run leaves what an unbroken
    // run leaves.
    void aKilledRunLeavesTheOldLedger_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("switching");
        QTest::addColumn<bool>("committed");
        const QString transfer = QStringLiteral("Переносим буфферные таблицы из базы в нач");
        QTest::newRow("between runs of accounts") << QStringLiteral("100") << false << false;
        QTest::newRow("transfer") << transfer << false << false;
        QTest::newRow("transfer, indexes switched") << transfer << true << false;
        QTest::newRow("indexes on again") << QStringLiteral("делаем индексы таблицы T_koplate активынми") << true << true;
    }
    void aKilledRunLeavesTheOldLedger()
    {
        QFETCH(QString, step);
        QFETCH(bool, switching);
        QFETCH(bool, committed);
        buildOffice(main(), 230);
        QStringList whole;
        {
            billing::FullRecalc engine(main(), nach(), kPeriod);
            runPipeline(engine, false);
            whole = runResult(main(), nach());
        }
        // The killed run has new amounts to write.
        run(QStringLiteral("update T_STAVKI set STAVKI_TARIF = STAVKI_TARIF + 1"));
        const int charges = int(whole.indexOf(QStringLiteral("# T_NACHFULL")));
        app().closeConnections();
        const QString why = testsupport::runKilledChild(paths() << QString::number(int(switching)), step);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        openSet(paths());
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Stale);
        const QStringList left = runResult(main(), nach()).mid(0, charges);
        if (!committed)
            QCOMPARE(left, whole.mid(0, charges));
        QCOMPARE(billing::switchedOffIndexes(nach()), billing::inactiveIndexes(nach()));
        QCOMPARE(billing::inactiveIndexes(nach()).isEmpty(), !switching);
        // What the next start's repair does.
        QCOMPARE(billing::restoreSwitchedIndexes(main(), nach()), switching);
        QVERIFY(billing::inactiveIndexes(nach()).isEmpty());

        billing::FullRecalc engine(main(), nach(), kPeriod);
        runPipeline(engine, false);
        const QStringList next = runResult(main(), nach());
        QVERIFY(next != whole);
        if (committed)
            QCOMPARE(left, next.mid(0, charges));
        run(QStringLiteral("update T_STAVKI set STAVKI_TARIF = STAVKI_TARIF - 1"));
        billing::FullRecalc again(main(), nach(), kPeriod);
        runPipeline(again, false);
        QCOMPARE(runResult(main(), nach()), whole);
    }

    // The run over all accounts keeps the indexes on unless told to switch
    // them, and says so in its log. The run window attaches again after
    // every run, as here: a procedure the engine compiled while an index was
    // on fails once the index is off ("index unexpectedly deleted") for as
    // long as the database stays attached.
    void theIndexesStayOnUnlessSwitched()
    {
        buildOffice(main(), 3);
        for (bool switching : {false, true}) {
            app().closeConnections();
            openSet(paths());
            QStringList log;
            billing::FullRecalc engine(main(), nach(), kPeriod);
            engine.PipelineIndexSwitching = switching;
            QStringList offDuringTransfer;
            engine.log = [&](const QString &line) {
                log << line;
                if (line == QStringLiteral("Переносим буфферные таблицы из базы в нач"))
                    offDuringTransfer = billing::inactiveIndexes(nach());
            };
            runPipeline(engine, false);
            QCOMPARE(offDuringTransfer.contains(QStringLiteral("T_KOPLATE_PERIOD_LS")), switching);
            QCOMPARE(log.contains(QStringLiteral("Индексы таблиц Nach остаются активными")), !switching);
            QCOMPARE(log.contains(QStringLiteral("делаем индексы таблицы T_koplate активынми")), switching);
            QVERIFY(billing::inactiveIndexes(nach()).isEmpty());
        }
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return childPipeline(argc, argv);
    QCoreApplication qa(argc, argv);
    TestRecalcPipeline t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_recalcpipeline.moc"

// A recalculation stopped between its two commits, whichever way it runs
// (all accounts at once, the per-account pipeline, the old variant account
// by account, one account): a failed second commit is told as what it is,
// and a failure or a kill there leaves the accounts concerned marked for
// their rebuild; the first reader (a document, the month change) rebuilds
// them from what the main database kept, and the next run gives a quiet
// run's month. A reader beside another user's "Рассчитать Новый" between its
// commits stands aside. A month closed over an account waiting for its
// rebuild carries and archives the rebuilt ledger, with the recalculation
// before it or without.
#include "engineoffice.h"
#include "tablerows.h"
#include "accounts/residentrecount.h"
#include "billing/fullrecalc.h"
#include "billing/fullrecalcwindows.h"
#include "billing/monthchange.h"
#include "billing/recalclock.h"
#include "billing/waitingrebuilds.h"
#include "fbserver.h"
#include "killchild.h"
#include "payments/paymentstore.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace {

const billing::LedgerPeriod kMarch{2, 2010, QStringLiteral("Март 2010")};
constexpr int kAccounts = 24;
// The account of the runs of one account: two shares, others before and after it.
constexpr int kOneAccount = 20;

enum Way { Full, Pipeline, Old, One };
const char *const kWayNames[] = {"all accounts", "pipeline", "old variant", "one account"};

// The old variant's step once its charges are committed.
const QString kOldLedgerStep = QStringLiteral("Записываем начисления к оплате");
const QString kBetweenCommits = QStringLiteral("между фиксациями");

using testsupport::scalarOf;

const testsupport::AccountTables &kMainTables = testsupport::recalcMainTables();
const testsupport::AccountTables &kChargesTables = testsupport::recalcChargesTables();
using testsupport::monthOf;

// Closing (or opening) balances by account, service and share.
QStringList balancesOf(fb::Database &db, const QString &prefix, int account = 0)
{
    const QString sql = QStringLiteral("select %1_NOMLS_ID || '|' || %1_USLUG_ID || '|' || %1_DOLI_ID || '|' || %1_SUMMA "
                                       "from T_%1 %2 order by %1_NOMLS_ID, %1_USLUG_ID, %1_DOLI_ID, %1_SUMMA")
                            .arg(prefix, account ? QStringLiteral("where %1_NOMLS_ID = %2").arg(prefix).arg(account)
                                                 : QString());
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).toString();
    q.transaction()->commit();
    return out;
}

void openApp(const QStringList &names)
{
    testsupport::openAppSet(names, kMarch);
}
QStringList namesOf(const testsupport::TempDatabaseSet &set)
{
    return {set.mainPath(), set.chargesPath(), set.calcPath()};
}

void runWay(billing::FullRecalc &engine, int way)
{
    switch (way) {
    case Full: engine.RecalcAllAccountsFull(); break;
    case Pipeline:
        engine.pernach_begin(true);
        engine.pernachnewnew(engine.accounts(), true);
        engine.pernach_end(true);
        break;
    case Old: engine.RecalcAllAccountsOld(); break;
    default: engine.recalcOneAccount(kOneAccount); break;
    }
}

// `stop` called between the way's two commits: after the charges database's
// (the old variant: after the main database's, as the ledger's rebuild
// begins).
void stopBetweenCommits(billing::FullRecalc &engine, int way, const std::function<void()> &stop)
{
    if (way == Old)
        engine.stepText = [stop](const QString &step) {
            if (step == kOldLedgerStep)
                stop();
        };
    else
        engine.afterChargesCommit = stop;
}

// A rate changed since the last run: the next charges differ.
void changeRate(fb::Database &main)
{
    fb::execute(main, QStringLiteral("update T_STAVKI set STAVKI_TARIF = STAVKI_TARIF + 1.07 "
                                     "where STAVKI_ID = 1 and STAVKI_USLUG_ID = 1"));
}

// "--child <main> <charges> <calc> <way> <step>": the way's run, killed
// (SIGKILL) between its two commits.
int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QStringList args = qa.arguments();
    openApp(args.mid(2, 3));
    accounts::registerRecountAndShareWindows();
    billing::FullRecalc engine;
    const auto die = testsupport::dieAt(args.value(6));
    stopBetweenCommits(engine, args.value(5).toInt(), [die] { die(kBetweenCommits); });
    runWay(engine, args.value(5).toInt());
    return 0;
}

} // namespace

class TestRecalcBetweenCommits : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_prepared;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // The month a quiet run of each way gives after the rate's change.
    std::map<int, QStringList> m_quiet;
    testsupport::FirebirdServer m_server;

    fb::Database &main() { return app().IBDatabase1; }
    fb::Database &nach() { return app().IBDatabaseNach; }
    QStringList mainMonth() { return monthOf(main(), kMainTables); }
    QStringList ledgerMonth() { return monthOf(nach(), kChargesTables); }
    QStringList month() { return mainMonth() + ledgerMonth(); }
    QStringList accountMonth(int account)
    {
        return monthOf(main(), kMainTables, account) + monthOf(nach(), kChargesTables, account);
    }
    int marks() { return int(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT"))); }
    QString numberOf(int account)
    {
        fb::Query q(&main());
        q.setSql(QStringLiteral("select trim(LS_NOMLS) from T_LS where LS_NPP = ?"));
        q.setParam(0, account);
        q.open();
        const QString number = q.field(0).toString();
        q.close();
        q.transaction()->commit();
        return number;
    }
    static void compareMonths(const QStringList &got, const QStringList &want)
    {
        for (int i = 0; i < std::min(got.size(), want.size()); ++i)
            QCOMPARE(got[i], want[i]);
        QCOMPARE(got.size(), want.size());
    }
    static void addWays(const QList<int> &ways)
    {
        QTest::addColumn<int>("way");
        for (int w : ways)
            QTest::newRow(kWayNames[w]) << w;
    }
    // The way run again, quietly: a quiet run's month, nothing marked.
    void nextRunIsQuiet(int way)
    {
        billing::FullRecalc engine;
        runWay(engine, way);
        QCOMPARE(marks(), 0);
        compareMonths(month(), m_quiet.at(way));
    }

private slots:
    void initTestCase()
    {
        accounts::registerRecountAndShareWindows();
        m_prepared = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_prepared->isValid());
        openApp(namesOf(*m_prepared));
        fb::execute(main(), QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                    {kMarch.month0, kMarch.year});
        testsupport::installEngineOffice(main(), kAccounts);
        // The month as the last run over all accounts left it.
        billing::FullRecalc().RecalcAllAccountsFull();
        app().closeConnections();
        for (int way : {Full, Pipeline, Old, One}) {
            testsupport::TempDatabaseSet quiet(m_prepared->folder());
            openApp(namesOf(quiet));
            changeRate(main());
            billing::FullRecalc engine;
            runWay(engine, way);
            m_quiet[way] = month();
            app().closeConnections();
        }
    }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>(m_prepared->folder());
        QVERIFY(m_set->isValid());
        openApp(namesOf(*m_set));
        formRichText()->clearLines();
    }
    void cleanup()
    {
        app().closeConnections();
        m_set.reset();
    }

    // The second commit fails (the main database refuses the run's commit;
    // for the old variant the ledger's rebuild fails after the charges'
    // commit): the command says that one database holds the run's work and
    // the other not, and that the accounts are marked, never "Начисления не
    // изменены"; the accounts concerned are marked, and the first reader
    // rebuilds them from the main database's charges; the next run is a
    // quiet run's.
    void aFailedSecondCommitIsToldAndTheFirstReaderRebuilds_data() { addWays({Full, Pipeline, Old, One}); }
    void aFailedSecondCommitIsToldAndTheFirstReaderRebuilds()
    {
        QFETCH(int, way);
        changeRate(main());
        const QStringList mainBefore = mainMonth(), ledgerBefore = ledgerMonth();
        fb::Database &faulty = way == Old ? nach() : main();
        fb::executeDdl(faulty, QStringLiteral("CREATE EXCEPTION TEST_FAULT 'сбой проверки'"));
        if (way == Old) {
            fb::executeDdl(faulty, QStringLiteral("CREATE TRIGGER TEST_FAULT FOR T_KOPLATE BEFORE INSERT AS "
                                                  "BEGIN EXCEPTION TEST_FAULT; END"));
        } else {
            // Only the run's own transaction sees the new charges.
            const QString sum = QString::number(scalarOf(
                main(), QStringLiteral("select cast(coalesce(sum(NACHFULL_SUMMA), 0) * 100 as bigint) from T_NACHFULL")));
            fb::executeDdl(faulty, QStringLiteral("CREATE TRIGGER TEST_FAULT ON TRANSACTION COMMIT AS BEGIN "
                                                  "IF ((SELECT CAST(COALESCE(SUM(NACHFULL_SUMMA), 0) * 100 AS BIGINT) "
                                                  "FROM T_NACHFULL) <> %1) THEN EXCEPTION TEST_FAULT; END")
                                       .arg(sum));
        }
        QStringList memo;
        msg::Script script;
        bool done = true;
        switch (way) {
        case Full: done = billing::runRecalcAllAccountsFull(); break;
        case Pipeline: done = billing::runRecalcPipeline(); break;
        case Old: done = billing::runRecalcAllAccountsOld(); break;
        default: done = billing::runRecalcOneAccount(main(), kOneAccount, memo); break;
        }
        QVERIFY(!done);
        QCOMPARE(script.texts().size(), 1);
        const QString told = script.texts().first();
        QVERIFY2(told.startsWith(billing::kRecalcFailedText) && !told.contains(billing::kRecalcUnchangedText)
                     && told.contains(QStringLiteral("Лицевые счета отмечены")) && !told.contains(QStringLiteral("сбой")),
                 qPrintable(told));
        QVERIFY2(told.contains(way == Old ? QStringLiteral("Начисления записаны")
                                          : QStringLiteral("суммы к оплате в базе начислений этот перерасчет уже записал")),
                 qPrintable(told));
        fb::executeDdl(faulty, QStringLiteral("DROP TRIGGER TEST_FAULT"));
        fb::executeDdl(faulty, QStringLiteral("DROP EXCEPTION TEST_FAULT"));
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Free);
        QCOMPARE(marks(), way == One ? 1 : kAccounts);
        if (way == Old) {
            // The charges are in, the ledger is the old one.
            QVERIFY(mainMonth() != mainBefore);
            compareMonths(ledgerMonth(), ledgerBefore);
        } else {
            compareMonths(mainMonth(), mainBefore);
            QVERIFY(ledgerMonth() != ledgerBefore);
        }
        // The first reader: the ledger agrees with the charges kept.
        script.clear();
        QVERIFY(billing::ledgerReadyToRead());
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(marks(), 0);
        compareMonths(month(), way == Old ? m_quiet.at(Old) : mainBefore + ledgerBefore);
        nextRunIsQuiet(way);
    }

    // Killed between its two commits: the lock is left stale and the
    // accounts marked; the first reader, a document or the month change,
    // rebuilds them (the month change carries and archives the rebuilt
    // balances); after a document the next run is a quiet run's.
    void aKillBetweenTheCommitsLeavesTheAccountsToTheFirstReader_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("monthChange");
        for (int way : {Full, Pipeline, Old, One})
            for (bool change : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QString::fromLatin1(kWayNames[way]),
                                                                       change ? QStringLiteral("month change")
                                                                              : QStringLiteral("document"))))
                    << way << change;
    }
    void aKillBetweenTheCommitsLeavesTheAccountsToTheFirstReader()
    {
        QFETCH(int, way);
        QFETCH(bool, monthChange);
        changeRate(main());
        const QStringList mainBefore = mainMonth(), ledgerBefore = ledgerMonth();
        // The engine of this process holds the files while it has them open.
        app().closeConnections();
        const QString killed = testsupport::runKilledChild(
            {m_set->mainPath(), m_set->chargesPath(), m_set->calcPath(), QString::number(way)}, kBetweenCommits);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        openApp(namesOf(*m_set));
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Stale);
        QCOMPARE(marks(), way == One ? 1 : kAccounts);
        if (way == Old)
            QVERIFY(mainMonth() != mainBefore);
        else
            compareMonths(mainMonth(), mainBefore);
        const QStringList want = way == Old ? m_quiet.at(Old) : mainBefore + ledgerBefore;
        if (!monthChange) {
            msg::Script script;
            QVERIFY(billing::ledgerReadyToRead());
            QVERIFY(script.texts().isEmpty());
            QCOMPARE(marks(), 0);
            compareMonths(month(), want);
            nextRunIsQuiet(way);
            return;
        }
        // The closing balances the rebuilt ledger holds.
        QStringList closing;
        {
            app().closeConnections();
            testsupport::TempDatabaseSet rebuilt(m_set->folder());
            openApp(namesOf(rebuilt));
            QVERIFY(billing::ledgerReadyToRead());
            compareMonths(month(), want);
            closing = balancesOf(main(), QStringLiteral("SALDO_OUT"));
            app().closeConnections();
            openApp(namesOf(*m_set));
        }
        QVERIFY(!closing.isEmpty());
        billing::MonthChange change(main(), billing::DatabaseLocation::forLocalFile(m_set->mainPath()));
        change.charges = &nach();
        change.ledgerPeriod = kMarch;
        QCOMPARE(change.run(billing::MonthChangeOptions{}), billing::MonthChange::Result::Done);
        QCOMPARE(marks(), 0);
        QCOMPARE(billing::readOpenPeriod(main()), (billing::Period{3, 2010}));
        QCOMPARE(balancesOf(main(), QStringLiteral("SALDO_IN")), closing);
        fb::Database archive(QDir(m_set->folder()).filePath(billing::Period{2, 2010}.archiveFileName()));
        archive.setParams({QStringLiteral("lc_ctype=UTF8")});
        archive.open();
        QCOMPARE(balancesOf(archive, QStringLiteral("SALDO_OUT")), closing);
        archive.close();
    }

    // Another user's "Рассчитать Новый" of an account never charged before,
    // between its two commits (its new ledger in, its charges not yet): a
    // reader of the ledger (a document, the payments list) rebuilds nothing
    // beside it and says who runs what; the run's ledger stays, and the
    // account owes what a quiet run says. Embedded and through a server.
    void aReaderStandsAsideWhileAnotherUsersRunIsBetweenItsCommits_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("embedded") << false;
        QTest::newRow("server") << true;
    }
    void aReaderStandsAsideWhileAnotherUsersRunIsBetweenItsCommits()
    {
        QFETCH(bool, onServer);
        QStringList names = namesOf(*m_set);
        if (onServer) {
            REQUIRE_FIREBIRD_SERVER(m_server);
            for (QString &n : names)
                n = m_server.remoteName(n);
            app().closeConnections();
            openApp(names);
        }
        // Never charged: no charges, balances or ledger of the month.
        for (const char *t : {"T_NACHFULL", "T_LGPOTERIFULL", "T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT"})
            fb::execute(main(), QStringLiteral("delete from %1 where %2 = ?")
                                    .arg(QLatin1String(t), QLatin1String(t).mid(2) + QStringLiteral("_NOMLS_ID")),
                        {kOneAccount});
        for (const auto &[table, column] : kChargesTables)
            fb::execute(nach(), QStringLiteral("delete from %1 where %2 = ?").arg(QLatin1String(table), QLatin1String(column)),
                        {kOneAccount});
        // The reader's program: connections of its own.
        fb::Database otherMain(names[0]), otherNach(names[1]);
        for (fb::Database *d : {&otherMain, &otherNach}) {
            d->setParams(testsupport::anotherProgram());
            d->open();
        }
        payments::PaymentWriter otherLists(otherMain, otherNach, kMarch);
        app().UserFio = QStringLiteral("Петрова А.А.");
        billing::FullRecalc engine;
        bool met = false;
        engine.afterChargesCommit = [&] {
            met = true;
            QCOMPARE(scalarOf(otherMain, QStringLiteral("select count(*) from T_REBUILD_WAIT where REBUILD_WAIT_NOMLS_ID = ?"),
                              {kOneAccount}),
                     qint64(1));
            const billing::WaitingRebuilds left = billing::rebuildWaitingAccounts(otherMain, otherNach, kMarch);
            QVERIFY(left.otherUsersRun);
            QVERIFY(!left.whole());
            const QString words = billing::ledgerHeldRefusal(otherMain, left);
            QVERIFY2(words.startsWith(QStringLiteral("Документ не сформирован")) && words.contains(QStringLiteral(
                         "Пересчет начислений сейчас выполняет пользователь Петрова А.А. (\"Рассчитать Новый\"")),
                     qPrintable(words));
            otherLists.finishWaitingRebuilds();
            QCOMPARE(scalarOf(otherMain, QStringLiteral("select count(*) from T_REBUILD_WAIT")), qint64(1));
        };
        engine.recalcOneAccount(kOneAccount);
        QVERIFY(met);
        QCOMPARE(marks(), 0);
        const QStringList got = accountMonth(kOneAccount);
        QVERIFY(scalarOf(nach(), QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ?"), {kOneAccount}) > 0);
        // The reader now finds nothing waiting; a quiet run over all accounts
        // gives the account the same month.
        {
            msg::Script script;
            QVERIFY(billing::ledgerReadyToRead());
            QVERIFY(script.texts().isEmpty());
        }
        compareMonths(accountMonth(kOneAccount), got);
        billing::FullRecalc quiet;
        runWay(quiet, Pipeline);
        compareMonths(accountMonth(kOneAccount), got);
    }

    // A payment list opened the moment another user's "Рассчитать Новый"
    // begins, whichever takes its turn first. The list looks at the lock,
    // the run takes it and commits its ledger, then the list would rebuild:
    // it stands aside (an account never charged before has no row the run
    // holds that would stop it). Or the list's rebuild is under way when the
    // run takes the lock: the run waits for it to end. Either way the
    // account's ledger is what its charges in the main database give, and
    // nothing is left waiting once the run is over.
    void aListBesideRecalculatingOneAccountNeverOverwritesTheRun_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<bool>("rebuildFirst");
        for (bool server : {false, true}) {
            const char *where = server ? "server" : "embedded";
            QTest::newRow(qPrintable(QStringLiteral("%1: the list looks, the run commits its ledger, the list "
                                                    "rebuilds").arg(QLatin1String(where))))
                << server << false;
            QTest::newRow(qPrintable(QStringLiteral("%1: the list's rebuild under way, the run takes the lock")
                                         .arg(QLatin1String(where))))
                << server << true;
        }
    }
    void aListBesideRecalculatingOneAccountNeverOverwritesTheRun()
    {
        QFETCH(bool, onServer);
        QFETCH(bool, rebuildFirst);
        QStringList names = namesOf(*m_set);
        if (onServer) {
            REQUIRE_FIREBIRD_SERVER(m_server);
            for (QString &n : names)
                n = m_server.remoteName(n);
            app().closeConnections();
            openApp(names);
        }
        changeRate(main());
        // The list's rebuild stands at the account's first line, its old
        // ledger taken away and its old charges read: a run beside it would
        // meet those rows, or be written over by what the list read.
        if (!rebuildFirst) {
            // Never charged: no charges, balances or ledger of the month.
            for (const char *t : {"T_NACHFULL", "T_LGPOTERIFULL", "T_SALDO_OUT", "T_LG_SALDO_OUT", "T_SUBSID_SALDO_OUT"})
                fb::execute(main(), QStringLiteral("delete from %1 where %2 = ?")
                                        .arg(QLatin1String(t), QLatin1String(t).mid(2) + QStringLiteral("_NOMLS_ID")),
                            {kOneAccount});
            for (const auto &[table, column] : kChargesTables)
                fb::execute(nach(), QStringLiteral("delete from %1 where %2 = ?").arg(QLatin1String(table), QLatin1String(column)),
                            {kOneAccount});
        }
        // A cashier's payment left the account waiting for the list.
        fb::execute(main(), QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?)"), {kOneAccount});

        std::mutex m;
        std::condition_variable cv;
        bool looked = false, inside = false, goOn = false, listDone = false, runOver = false;
        QString listFailure, runFailure;
        const auto waitFor = [&](const bool &flag) {
            std::unique_lock<std::mutex> lock(m);
            return cv.wait_for(lock, std::chrono::milliseconds(testsupport::waitGuardMs), [&] { return flag; });
        };
        const auto set = [&](bool &flag) {
            std::lock_guard<std::mutex> lock(m);
            flag = true;
            cv.notify_all();
        };
        // The list's program on another computer: connections of its own.
        QThread *list = QThread::create([&] {
            try {
                fb::Database otherMain(names[0]), otherNach(names[1]);
                for (fb::Database *d : {&otherMain, &otherNach}) {
                    d->setParams(testsupport::anotherProgram());
                    d->open();
                }
                payments::PaymentWriter lists(otherMain, otherNach, kMarch);
                billing::WaitingRebuildOptions options;
                bool once = false;
                if (rebuildFirst)
                    options.beforeLine = [&](int) {
                        if (std::exchange(once, true))
                            return;
                        set(inside);
                        waitFor(goOn);
                    };
                else
                    options.progress = [&](int done, int) {
                        if (done != 0 || std::exchange(once, true))
                            return;
                        set(looked);
                        waitFor(goOn);
                    };
                lists.finishWaitingRebuilds(options);
            } catch (const std::exception &e) {
                listFailure = QString::fromUtf8(e.what());
            }
            set(listDone);
        });
        list->start();
        billing::FullRecalc engine;
        // A run that met the list's rows would give up after two long waits.
        engine.lockWaitSeconds = 60;
        engine.lockAttempts = 2;
        if (!rebuildFirst) {
            QVERIFY(waitFor(looked));
            // Between the run's commits the list goes on and must stand aside.
            engine.afterChargesCommit = [&] {
                set(goOn);
                waitFor(listDone);
            };
            engine.recalcOneAccount(kOneAccount);
            QVERIFY(list->wait(testsupport::waitGuardMs));
        } else {
            QVERIFY(waitFor(inside));
            QThread *runner = QThread::create([&] {
                try {
                    engine.recalcOneAccount(kOneAccount);
                } catch (const std::exception &e) {
                    runFailure = QString::fromUtf8(e.what());
                }
                set(runOver);
            });
            runner->start();
            // The run waits for the list's rebuild to end before it begins
            // (or, were it not to, it would be over by itself).
            fb::Database watch(names[0]);
            watch.setParams({QStringLiteral("lc_ctype=UTF8")});
            watch.open();
            const auto runWaits = [&] {
                return scalarOf(watch, QStringLiteral("select count(*) from MON$STATEMENTS "
                                                      "where MON$STATE = 1 and MON$SQL_TEXT containing 'T_REBUILD_ACTIVE' "
                                                      "and MON$ATTACHMENT_ID <> current_connection"))
                       > 0;
            };
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    if (runOver)
                        break;
                }
                if (runWaits())
                    break;
                QThread::msleep(20);
            }
            set(goOn);
            QVERIFY(list->wait(testsupport::waitGuardMs));
            QVERIFY(runner->wait(testsupport::waitGuardMs));
            delete runner;
        }
        delete list;
        QVERIFY2(listFailure.isEmpty(), qPrintable(listFailure));
        QVERIFY2(runFailure.isEmpty(), qPrintable(runFailure));
        QVERIFY(engine.halfDone().isEmpty());
        // The run's charges are in the ledger: a rebuild now changes nothing,
        // and nothing waits.
        QCOMPARE(marks(), 0);
        QVERIFY(scalarOf(nach(), QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_NOMLS_ID = ?"), {kOneAccount}) > 0);
        const QStringList got = accountMonth(kOneAccount);
        billing::RebuildAmountsDue(main(), nach(), kMarch).run(kOneAccount, false);
        compareMonths(accountMonth(kOneAccount), got);
        // And they are a quiet run's.
        billing::FullRecalc quiet;
        runWay(quiet, Pipeline);
        compareMonths(accountMonth(kOneAccount), got);
    }

    // Every account marked by a run killed between its two commits: the
    // first reader rebuilds them in bulk, a commit every few accounts, on one
    // thread or more, its progress told after each part. An account another
    // user holds is named and keeps its mark, every other is rebuilt; a run
    // that another user begins midway keeps the marks of what was not yet
    // in. The next reader, with nothing held and no run, leaves the month a
    // quiet run would.
    void theFirstReaderRebuildsEveryAccountInBulk_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<int>("threads");
        for (int threads : {1, 2}) {
            const QString on = QStringLiteral(", %1 thread(s)").arg(threads);
            QTest::newRow(qPrintable(QStringLiteral("nobody") + on)) << QString() << threads;
            QTest::newRow(qPrintable(QStringLiteral("an account held") + on)) << QStringLiteral("held") << threads;
            QTest::newRow(qPrintable(QStringLiteral("a run begins midway") + on)) << QStringLiteral("run") << threads;
        }
    }
    void theFirstReaderRebuildsEveryAccountInBulk()
    {
        QFETCH(QString, beside);
        QFETCH(int, threads);
        constexpr int perCommit = 5;
        // Progress is told after each part of `threads` commits.
        const int part = perCommit * threads;
        QList<int> everyPart{0};
        for (int done = part; done < kAccounts + part; done += part)
            everyPart << std::min(done, kAccounts);
        changeRate(main());
        const QStringList want = mainMonth() + ledgerMonth();
        QMap<int, QStringList> wantByAccount;
        for (int account = 1; account <= kAccounts; ++account)
            wantByAccount[account] = accountMonth(account);
        app().closeConnections();
        const QString killed = testsupport::runKilledChild(
            {m_set->mainPath(), m_set->chargesPath(), m_set->calcPath(), QString::number(Full)}, kBetweenCommits);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        openApp(namesOf(*m_set));
        QCOMPARE(marks(), kAccounts);
        QVERIFY(month() != want);

        const int heldAccount = 7;
        testsupport::RowHold hold(m_set->mainPath());
        if (beside == QLatin1String("held"))
            hold.take(QStringLiteral("delete from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = ?"), heldAccount);
        // The other user's run: connections of its own.
        fb::Database otherMain(m_set->mainPath());
        otherMain.setParams(testsupport::anotherProgram());
        otherMain.open();
        std::unique_ptr<billing::RecalcLock> run;
        QList<int> told;
        billing::WaitingRebuildOptions options;
        options.perCommit = perCommit;
        options.threads = threads;
        options.progress = [&](int done, int total) {
            QCOMPARE(total, kAccounts);
            told << done;
            if (beside == QLatin1String("run") && done == part)
                run = std::make_unique<billing::RecalcLock>(otherMain, QStringLiteral("Рассчитать Новый"));
        };
        const billing::WaitingRebuilds left = billing::rebuildWaitingAccounts(main(), nach(), kMarch, options);
        if (beside == QLatin1String("run")) {
            QVERIFY(left.otherUsersRun);
            QVERIFY(left.held.isEmpty());
            QCOMPARE(told, (QList<int>{0, part}));
            QCOMPARE(marks(), kAccounts - part);
            run->release();
        } else if (beside == QLatin1String("held")) {
            QVERIFY(!left.otherUsersRun);
            QCOMPARE(left.held, QList<int>{heldAccount});
            QCOMPARE(told, everyPart);
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT where REBUILD_WAIT_NOMLS_ID = ?"),
                              {heldAccount}),
                     qint64(1));
            QCOMPARE(marks(), 1);
            const QString words = billing::ledgerHeldRefusal(main(), left);
            QVERIFY2(words.contains(QStringLiteral("л/с %1 ждут пересчета").arg(numberOf(heldAccount))), qPrintable(words));
            // Every other account is as the main database says.
            for (int account = 1; account <= kAccounts; ++account)
                if (account != heldAccount)
                    compareMonths(accountMonth(account), wantByAccount.value(account));
            hold.rollback();
        } else {
            QVERIFY(left.whole());
            QCOMPARE(told, everyPart);
            QCOMPARE(marks(), 0);
        }
        msg::Script script;
        QVERIFY(billing::ledgerReadyToRead());
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(marks(), 0);
        compareMonths(month(), want);
        nextRunIsQuiet(Full);
    }

    // Another user's recalculation holds its lock while accounts wait: the
    // refusal offers to wait; asked to, the reader waits under a window
    // naming who runs what, and once the run has let the lock go rebuilds
    // them; "Отмена" there, or the refusal's first answer, refuses with the
    // marks kept. The plain function waits while its caller says so.
    void aReaderWaitsForAnotherUsersRun_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("plain, the run over") << false << false;
        QTest::newRow("plain, stands aside") << false << true;
        QTest::newRow("window, the run over") << true << false;
        QTest::newRow("window, cancelled") << true << true;
        QTest::newRow("not waited for") << true << true;
    }
    void aReaderWaitsForAnotherUsersRun()
    {
        QFETCH(bool, window);
        QFETCH(bool, cancel);
        const QStringList want = month();
        // Two accounts wait, their ledger spoilt.
        for (int account : {3, 11}) {
            fb::execute(main(), QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?)"), {account});
            fb::execute(nach(), QStringLiteral("delete from T_KOPLATE where KOPLATE_NOMLS_ID = ?"), {account});
        }
        const QString command = QStringLiteral("Пересчитать начисления всех л.с");
        // The other user's run: a connection of its own.
        fb::Database otherMain(m_set->mainPath());
        otherMain.setParams(testsupport::anotherProgram());
        otherMain.open();
        const QString reader = app().UserFio;
        app().UserFio = QStringLiteral("Петрова А.А.");
        auto run = std::make_unique<billing::RecalcLock>(otherMain, command);
        app().UserFio = reader;
        const QString who = QStringLiteral("Петрова А.А. (\"%1\"").arg(command);

        if (!window) {
            QStringList seen;
            billing::WaitingRebuildOptions options;
            options.waitForRun = [&](const billing::RecalcLockHolder &h) {
                seen << h.user + QLatin1Char('|') + h.command;
                if (cancel)
                    return false;
                run->release();
                return true;
            };
            const billing::WaitingRebuilds left = billing::rebuildWaitingAccounts(main(), nach(), kMarch, options);
            QCOMPARE(seen, QStringList{QStringLiteral("Петрова А.А.|") + command});
            if (cancel) {
                QVERIFY(left.otherUsersRun);
                const QString words = billing::ledgerHeldRefusal(main(), left);
                QVERIFY2(words.startsWith(QStringLiteral("Документ не сформирован: суммы к оплате пересчитываются"))
                             && words.contains(who),
                         qPrintable(words));
                QCOMPARE(marks(), 2);
            } else {
                QVERIFY(left.whole());
                QCOMPARE(marks(), 0);
                compareMonths(month(), want);
            }
            return;
        }

        // The window's user: once the window names the run, the run ends or
        // the user gives up.
        QString shown;
        QTimer user;
        user.setInterval(10);
        connect(&user, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("WaitCancel") || !w->isVisible())
                    continue;
                auto *text = w->findChild<QLabel *>(QStringLiteral("Text"));
                auto *button = w->findChild<QPushButton *>(QStringLiteral("Cancel"));
                if (!text || !button || !text->text().contains(who) || !button->isEnabled())
                    return;
                shown = text->text();
                user.stop();
                if (cancel)
                    button->click();
                else
                    run->release();
                return;
            }
        });
        const bool waited = QByteArray(QTest::currentDataTag()) != "not waited for";
        if (waited)
            user.start();
        msg::Script script;
        if (waited)
            script.answer(msg::Button::Yes);
        const bool ready = billing::ledgerReadyToRead();
        user.stop();
        // First the refusal, with its offer to wait.
        QVERIFY(!script.texts().isEmpty());
        QVERIFY2(script.texts().first().startsWith(
                     QStringLiteral("Документ не сформирован: суммы к оплате пересчитываются"))
                     && script.texts().first().contains(who) && script.texts().first().contains(QStringLiteral("«Да»")),
                 qPrintable(script.texts().first()));
        if (!waited) {
            QVERIFY(!ready);
            QVERIFY(shown.isEmpty());
            QCOMPARE(script.texts().size(), 1);
            QCOMPARE(marks(), 2);
            return;
        }
        QVERIFY2(shown.startsWith(QStringLiteral("Пересчет начислений выполняет пользователь ") + who), qPrintable(shown));
        if (cancel) {
            QVERIFY(!ready);
            QCOMPARE(script.texts().size(), 2);
            const QString words = script.texts().last();
            QVERIFY2(words.startsWith(QStringLiteral("Документ не сформирован: суммы к оплате пересчитываются"))
                         && words.contains(who) && !words.contains(QStringLiteral("«Да»")),
                     qPrintable(words));
            QCOMPARE(marks(), 2);
        } else {
            QVERIFY(ready);
            QCOMPARE(script.texts().size(), 1);
            QCOMPARE(marks(), 0);
            compareMonths(month(), want);
        }
    }

    // A cashier deletes a payment of 150.00 while another user holds the
    // account: the delete is saved, its rebuild waits. The hold ends and
    // the month is closed, with the recalculation before it or without:
    // the next month opens owing what the account owes without the
    // payment, and the archive keeps that ledger.
    void aMonthClosedOverAWaitingAccountCarriesTheRebuiltLedger_data()
    {
        QTest::addColumn<bool>("recalculation");
        QTest::newRow("recalculation off") << false;
        QTest::newRow("recalculation on") << true;
    }
    void aMonthClosedOverAWaitingAccountCarriesTheRebuiltLedger()
    {
        QFETCH(bool, recalculation);
        const int account = 3;
        const QStringList owed = balancesOf(main(), QStringLiteral("SALDO_OUT"), account);
        QVERIFY(!owed.isEmpty());
        const auto sumOf = [&](const QString &prefix) {
            return scalarOf(main(), QStringLiteral("select cast(sum(%1_SUMMA) * 100 as bigint) from T_%1 where %1_NOMLS_ID = ?")
                                        .arg(prefix),
                            {account});
        };
        const qint64 owedSum = sumOf(QStringLiteral("SALDO_OUT"));

        payments::PaymentWriter writer(main(), nach(), kMarch);
        payments::Payment payment;
        payment.registerKey = int(scalarOf(main(), QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE) "
                                                                  "values ('7', '2010-03-15') returning PAY_REESTR_NPP")));
        payment.account = account;
        payment.month = kMarch.month0;
        payment.year = kMarch.year;
        payment.periodName = kMarch.name;
        payment.amount = Decimal(15000, 2);
        payment.slice = accounts::DueSlice{QString(), -1, -1, -1};
        payment.date = QDate(2010, 3, 15);
        payments::MarkBook book;
        payments::SaveDialogue dialogue;
        QStringList told;
        dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        dialogue.refuse = [&told](const QString &t) { told << t; };
        dialogue.notice = [&told](const QString &t) { told << t; };
        QCOMPARE(writer.save(payment, book, dialogue), payments::SaveResult::Saved);
        QCOMPARE(told, QStringList());
        QCOMPARE(sumOf(QStringLiteral("SALDO_OUT")), owedSum - 15000);

        {
            testsupport::RowHold other(m_set->mainPath());
            other.take(QStringLiteral("delete from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = ?"), account);
            writer.deletePayment(payment.npp, [&told](const QString &t) { told << t; });
            other.rollback();
        }
        QCOMPARE(told.size(), 1);
        QCOMPARE(marks(), 1);
        QCOMPARE(sumOf(QStringLiteral("SALDO_OUT")), owedSum - 15000); // the stale ledger

        if (recalculation)
            billing::FullRecalc().RecalcAllAccountsFull();
        billing::MonthChange change(main(), billing::DatabaseLocation::forLocalFile(m_set->mainPath()));
        change.charges = &nach();
        change.ledgerPeriod = kMarch;
        QCOMPARE(change.run(billing::MonthChangeOptions{}), billing::MonthChange::Result::Done);
        QCOMPARE(marks(), 0);
        QCOMPARE(sumOf(QStringLiteral("SALDO_IN")), owedSum);
        QStringList opening = balancesOf(main(), QStringLiteral("SALDO_IN"), account);
        QCOMPARE(opening, owed);
        fb::Database archive(QDir(m_set->folder()).filePath(billing::Period{2, 2010}.archiveFileName()));
        archive.setParams({QStringLiteral("lc_ctype=UTF8")});
        archive.open();
        QCOMPARE(balancesOf(archive, QStringLiteral("SALDO_OUT"), account), owed);
        archive.close();
    }

    // Without the charges database the change refuses over a waiting
    // account, naming it, and changes nothing.
    void aMonthChangeWithoutTheLedgerRefusesOverAWaitingAccount()
    {
        fb::execute(main(), QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?)"), {kOneAccount});
        fb::Query q(&main());
        q.setSql(QStringLiteral("select trim(LS_NOMLS) from T_LS where LS_NPP = ?"));
        q.setParam(0, kOneAccount);
        q.open();
        const QString number = q.field(0).toString();
        q.close();
        q.transaction()->commit();
        billing::MonthChange change(main(), billing::DatabaseLocation::forLocalFile(m_set->mainPath()));
        QCOMPARE(change.run(billing::MonthChangeOptions{}), billing::MonthChange::Result::Failed);
        QVERIFY2(change.error.startsWith(QStringLiteral("Месяц не закрыт: суммы к оплате л/с %1 ждут пересчета").arg(number)),
                 qPrintable(change.error));
        QCOMPARE(billing::readOpenPeriod(main()), (billing::Period{2, 2010}));
        QVERIFY(!QFileInfo::exists(QDir(m_set->folder()).filePath(billing::Period{2, 2010}.archiveFileName())));
        QCOMPARE(marks(), 1);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 7 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QApplication qa(argc, argv);
    TestRecalcBetweenCommits t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_recalcbetweencommits.moc"

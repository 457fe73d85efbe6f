// One account's recalculation (the account editor's "Рассчитать Новый") on
// the engine office: it changes the account's charges, closing balances and
// ledger all together or not at all. A failure at any step, a failure of the
// server's calculation or of the transfer, and a kill of the program at any
// step leave the month as it was (a failure between the two databases'
// commits leaves the account marked, and the first reader rebuilds it back);
// the next run gives what a quiet run gives. Another user holding the
// account's rows is waited for; held for good, nothing changes and the
// message names the account.
#include "engineoffice.h"
#include "tablerows.h"
#include "accounts/residentrecount.h"
#include "billing/fullrecalc.h"
#include "billing/fullrecalcwindows.h"
#include "billing/recalclock.h"
#include "billing/waitingrebuilds.h"
#include "fbserver.h"
#include "killchild.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "testsupport.h"

#include <QApplication>
#include <QtTest>
#include <algorithm>

namespace {

const billing::LedgerPeriod kMarch{2, 2010, QStringLiteral("Март 2010")};
constexpr int kAccounts = 24;

// The step headings of one account's recalculation, in order.
const char *const kSteps[] = {"берем текущий месяц",
                              "Добавляем информацию по домовым счетчикам",
                              "Удаляем все данные из таблицы t_ls_buffer",
                              "Удаляем все данные из таблицы T_KOPLATE_BUFFER",
                              "Удаляем все данные из таблицы T_KOPLATEOPLAT_BUFFER",
                              "Удаляем все данные из таблицы T_PENI_NACH_BUFFER",
                              "Удаляем все данные из таблицы T_PENI_BUFFER",
                              "ищем периоды в таблице периодов и если не находим, то записываем",
                              "записываем таблицу только расчитываемых услуг",
                              "удаляем л.с. из базы NACH bиз таблицы T_LS",
                              "удаляем л.с. из базы NACH bиз таблицы T_KOPLATE",
                              "удаляем л.с. из базы NACH bиз таблицы T_KOPLATEOPLAT",
                              "удаляем л.с. из базы NACH bиз таблицы T_PENI_NACH",
                              "удаляем л.с. из базы NACH bиз таблицы T_PENI",
                              "Удаляем л.с. из таблицы t_nachfull_buf",
                              "Удаляем л.с. из таблицы t_lgpoterifull_buf",
                              "Удаляем все данные из таблицы T_SALDO_OUT",
                              "Удаляем все данные из таблицы T_LG_SALDO_OUT",
                              "Удаляем все данные из таблицы T_SUBSID_SALDO_OUT",
                              "Выполняем процедуру SelectGilecDoli_OK для л.с.",
                              "проставим период в л.с.",
                              "Обнуляем из базы NACH таблицу t_ls_buffer",
                              "Обнуляем из базы NACH таблицу T_KOPLATE",
                              "Обнуляем из базы NACH таблицу T_KOPLATEOPLAT",
                              "Обнуляем из базы NACH таблицу T_PENI_NACH_BUFFER",
                              "Обнуляем из базы NACH таблицу T_PENI_BUFFER",
                              "Переносим буфферные таблицы из базы в нач"};

// Where a run is stopped besides its step headings: a row of a buffer's
// transfer, and between the charges database's commit and the main one's.
const QString kBetweenCommits = QStringLiteral("между фиксациями");
QString transferRow(const QString &table, int row) { return QStringLiteral("строка %1 %2").arg(table).arg(row); }

using testsupport::scalarOf;

const testsupport::AccountTables &kMainTables = testsupport::recalcMainTables();
const testsupport::AccountTables &kChargesTables = testsupport::recalcChargesTables();
using testsupport::monthOf;

// The program's databases on `set`, in-process or through `server`.
void openApp(const testsupport::TempDatabaseSet &set, const testsupport::FirebirdServer *server = nullptr)
{
    QStringList names{set.mainPath(), set.chargesPath(), set.calcPath()};
    if (server)
        for (QString &n : names)
            n = server->remoteName(n);
    testsupport::openAppSet(names, kMarch);
}

// Stops the engine at `at` (a step heading, a transfer row or between the
// commits) by calling `stop` there.
void stopAt(billing::FullRecalc &engine, const QString &at, const std::function<void(const QString &)> &stop)
{
    engine.log = [at, stop](const QString &line) {
        if (line == at)
            stop(at);
    };
    engine.beforeTransferRow = [at, stop](const QString &table, int row) {
        if (transferRow(table, row) == at)
            stop(at);
    };
    engine.afterChargesCommit = [at, stop] {
        if (at == kBetweenCommits)
            stop(at);
    };
}

// "--child <main> <charges> <calc> <account> <where>": one account's
// recalculation killed (SIGKILL) where it is told.
int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QStringList args = qa.arguments();
    testsupport::openAppSet(args.mid(2, 3), kMarch);
    billing::recalcHooks().recountResidents = [](fb::Database &db, int account) {
        accounts::SelectGilecDoli_OK(db, account);
    };
    billing::FullRecalc engine;
    stopAt(engine, args.value(6), testsupport::dieAt(args.value(6)));
    engine.recalcOneAccount(args.value(5).toInt());
    return 0;
}

// What another user's transaction holds of the account: its closing
// balances (as a payment's rebuild does), its charges, its ledger.
const QString kHoldBalances = QStringLiteral("delete from T_SALDO_OUT where SALDO_OUT_NOMLS_ID = ?");
const QString kHoldCharges =
    QStringLiteral("update T_NACHFULL set NACHFULL_SUMMA = NACHFULL_SUMMA where NACHFULL_NOMLS_ID = ?");
const QString kHoldLedger =
    QStringLiteral("update T_KOPLATE set KOPLATE_NACHFULL = KOPLATE_NACHFULL where KOPLATE_NOMLS_ID = ?");

using Hold = testsupport::RowHold;

} // namespace

class TestRecalcOneAccount : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_prepared;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_account = 0;
    testsupport::FirebirdServer m_server;

    fb::Database &main() { return app().IBDatabase1; }
    fb::Database &nach() { return app().IBDatabaseNach; }

    // The whole month of both databases.
    QStringList month() { return monthOf(main(), kMainTables) + monthOf(nach(), kChargesTables); }
    // The account's month.
    QStringList accountMonth(int account)
    {
        return monthOf(main(), kMainTables, account) + monthOf(nach(), kChargesTables, account);
    }
    int marks() { return int(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT"))); }

    // A rate changed since the last run: the account's next charges differ.
    void changeRate()
    {
        fb::execute(main(), QStringLiteral("update T_STAVKI set STAVKI_TARIF = STAVKI_TARIF + 1.07 "
                                           "where STAVKI_ID = 1 and STAVKI_USLUG_ID = 1"));
    }
    // The account's month a quiet run over all accounts gives.
    QStringList quietMonthOf(int account)
    {
        billing::FullRecalc engine;
        engine.pernach_begin(true);
        engine.pernachnewnew(engine.accounts(), true);
        engine.pernach_end(true);
        return accountMonth(account);
    }
    // The account recalculated again, quietly: then its month is a quiet run's.
    void recalcAgainIsQuietRun()
    {
        QStringList memo;
        msg::Script script;
        QVERIFY2(billing::runRecalcOneAccount(main(), m_account, memo), qPrintable(script.texts().join('\n')));
        QVERIFY(script.texts().isEmpty());
        const QStringList got = accountMonth(m_account);
        QCOMPARE(marks(), 0);
        QCOMPARE(got, quietMonthOf(m_account));
    }
    void compareMonths(const QStringList &got, const QStringList &want)
    {
        for (int i = 0; i < std::min(got.size(), want.size()); ++i)
            QCOMPARE(got[i], want[i]);
        QCOMPARE(got.size(), want.size());
    }

private slots:
    void initTestCase()
    {
        accounts::registerRecountAndShareWindows();
        m_prepared = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_prepared->isValid());
        openApp(*m_prepared);
        fb::execute(main(), QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                    {kMarch.month0, kMarch.year});
        testsupport::installEngineOffice(main(), kAccounts);
        // The month as the last run over all accounts left it.
        billing::FullRecalc().RecalcAllAccountsFull();
        app().closeConnections();
    }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>(m_prepared->folder());
        QVERIFY(m_set->isValid());
        openApp(*m_set);
        // Short waits: a hold the test keeps is given up after two of them.
        billing::recalcWaiting() = billing::RecalcWaiting{1, 2, {}};
        formRichText()->clearLines();
        // An account with two shares, among others before and after it.
        m_account = int(scalarOf(main(), QStringLiteral("select LS_NPP from T_LS where LS_NPP = 20")));
        QVERIFY(m_account > 0);
        changeRate();
    }
    void cleanup()
    {
        billing::recalcWaiting() = billing::RecalcWaiting();
        app().closeConnections();
        m_set.reset();
    }

    // A quiet run: the memo has every step, the account takes the changed
    // rate, the other accounts keep their month, no mark is left, and the
    // result is what a run over all accounts gives the account.
    void aQuietRunChangesTheAccountAlone()
    {
        const int other = m_account + 1;
        const QStringList before = accountMonth(m_account), otherBefore = accountMonth(other);
        QStringList memo;
        msg::Script script;
        QVERIFY(billing::runRecalcOneAccount(main(), m_account, memo));
        QVERIFY(script.texts().isEmpty());
        QStringList headings;
        for (int i = 1; i + 1 < memo.size(); ++i)
            if (memo[i - 1].isEmpty() && memo[i + 1].startsWith(QStringLiteral("Начало: ")))
                headings << memo[i];
        QStringList want;
        for (const char *s : kSteps)
            want << QString::fromUtf8(s);
        QCOMPARE(headings, want);
        const QStringList got = accountMonth(m_account);
        QVERIFY(got != before);
        QCOMPARE(accountMonth(other), otherBefore);
        QCOMPARE(marks(), 0);
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Free);
        compareMonths(got, quietMonthOf(m_account));
    }

    // A failure at any step (the log's heading, a transfer row, the
    // server's calculation, the charges database's insert) leaves both
    // databases' month as it was, unmarked and unlocked; the next run is a
    // quiet run's.
    void aFailureAtAnyStepLeavesTheMonthAsItWas_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("trigger");
        for (const char *s : kSteps)
            QTest::newRow(s) << QString::fromUtf8(s) << QString();
        QTest::newRow("first amount-due row") << transferRow(QStringLiteral("T_KOPLATE_BUFFER"), 0) << QString();
        QTest::newRow("second amount-due row") << transferRow(QStringLiteral("T_KOPLATE_BUFFER"), 1) << QString();
        QTest::newRow("the account's card") << transferRow(QStringLiteral("T_LS_BUFFER"), 0) << QString();
        QTest::newRow("the server's calculation")
            << QString() << QStringLiteral("main:CREATE TRIGGER TEST_FAULT FOR T_NACHFULL BEFORE INSERT AS "
                                           "BEGIN IF (NEW.NACHFULL_NOMLS_ID = %1) THEN EXCEPTION TEST_FAULT; END");
        QTest::newRow("the charges database's insert")
            << QString() << QStringLiteral("nach:CREATE TRIGGER TEST_FAULT FOR T_KOPLATE BEFORE INSERT AS "
                                           "BEGIN IF (NEW.KOPLATE_NOMLS_ID = %1) THEN EXCEPTION TEST_FAULT; END");
    }
    void aFailureAtAnyStepLeavesTheMonthAsItWas()
    {
        QFETCH(QString, at);
        QFETCH(QString, trigger);
        const QStringList before = month();
        if (!trigger.isEmpty()) {
            fb::Database &db = trigger.startsWith(QLatin1String("main:")) ? main() : nach();
            fb::executeDdl(db, QStringLiteral("CREATE EXCEPTION TEST_FAULT 'сбой проверки'"));
            fb::executeDdl(db, trigger.section(QLatin1Char(':'), 1).arg(m_account));
            // Told by the command as the runs over all accounts tell it.
            QStringList memo;
            msg::Script script;
            QVERIFY(!billing::runRecalcOneAccount(main(), m_account, memo));
            QCOMPARE(script.texts().size(), 1);
            QVERIFY2(script.texts()[0].startsWith(billing::kRecalcUnchangedText)
                         && script.texts()[0].contains(QStringLiteral("сбой проверки")),
                     qPrintable(script.texts()[0]));
            QVERIFY(memo.contains(billing::kRecalcFailedText));
            fb::executeDdl(db, QStringLiteral("DROP TRIGGER TEST_FAULT"));
        } else {
            billing::FullRecalc engine;
            stopAt(engine, at, [](const QString &where) { throw fb::Error(QStringLiteral("сбой у ") + where); });
            QVERIFY_THROWS_EXCEPTION(fb::Error, engine.recalcOneAccount(m_account));
            QVERIFY(engine.unchanged());
        }
        compareMonths(month(), before);
        QCOMPARE(marks(), 0);
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Free);
        recalcAgainIsQuietRun();
    }

    // The charges database committed and the main one's commit failed: the
    // account's charges and balances are as they were and the account is
    // marked; the first reader rebuilds its ledger back to match them.
    void aFailureBetweenTheCommitsIsRebuiltBeforeAnyReading()
    {
        const QStringList before = month(), mainBefore = monthOf(main(), kMainTables),
                          ledgerBefore = monthOf(nach(), kChargesTables);
        {
            billing::FullRecalc engine;
            stopAt(engine, kBetweenCommits, [](const QString &) { throw fb::Error(QStringLiteral("связь потеряна")); });
            QVERIFY_THROWS_EXCEPTION(fb::Error, engine.recalcOneAccount(m_account));
        }
        compareMonths(monthOf(main(), kMainTables), mainBefore);
        QVERIFY(monthOf(nach(), kChargesTables) != ledgerBefore);
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT where REBUILD_WAIT_NOMLS_ID = ?"),
                          {m_account}),
                 qint64(1));
        QVERIFY(billing::ledgerReadyToRead());
        QCOMPARE(marks(), 0);
        compareMonths(month(), before);
        recalcAgainIsQuietRun();
    }

    // The program killed at any step: the month is as it was (killed
    // between the commits, the account waits for its rebuild, which the
    // first reader does); the next run takes the stale lock over and gives
    // a quiet run's month.
    void aKillAtAnyStepLeavesTheMonthAsItWas_data()
    {
        QTest::addColumn<QString>("at");
        for (const char *s : kSteps)
            QTest::newRow(s) << QString::fromUtf8(s);
        QTest::newRow("amount-due rows midway") << transferRow(QStringLiteral("T_KOPLATE_BUFFER"), 1);
        QTest::newRow("the account's card") << transferRow(QStringLiteral("T_LS_BUFFER"), 0);
        QTest::newRow("between the commits") << kBetweenCommits;
    }
    void aKillAtAnyStepLeavesTheMonthAsItWas()
    {
        QFETCH(QString, at);
        const QStringList before = month(), mainBefore = monthOf(main(), kMainTables);
        // The engine of this process holds the files while it has them open.
        app().closeConnections();
        const QString killed = testsupport::runKilledChild(
            {m_set->mainPath(), m_set->chargesPath(), m_set->calcPath(), QString::number(m_account)}, at);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        openApp(*m_set);
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Stale);
        compareMonths(monthOf(main(), kMainTables), mainBefore);
        if (at == kBetweenCommits) {
            QCOMPARE(marks(), 1);
            QVERIFY(billing::ledgerReadyToRead());
        }
        QCOMPARE(marks(), 0);
        compareMonths(month(), before);
        recalcAgainIsQuietRun();
    }

    // Another user's transaction holds the account's closing balances,
    // charges or ledger. Released after the run met it, the run waits and
    // goes on to a quiet run's month; held for good, nothing changed and the
    // message names the account.
    void aHeldAccountIsWaitedForOrNothingChanges_data()
    {
        QTest::addColumn<bool>("inCharges");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("release");
        const struct {
            const char *name;
            bool inCharges;
            QString sql;
        } holds[] = {{"balances", false, kHoldBalances},
                     {"charges", false, kHoldCharges},
                     {"ledger", true, kHoldLedger}};
        for (const auto &h : holds)
            for (const char *release : {"commit", "rollback", "keep"})
                QTest::newRow(QByteArray(h.name) + ", " + release) << h.inCharges << h.sql
                                                                   << QString::fromLatin1(release);
    }
    void aHeldAccountIsWaitedForOrNothingChanges()
    {
        QFETCH(bool, inCharges);
        QFETCH(QString, hold);
        QFETCH(QString, release);
        checkHeld(inCharges, hold, release, nullptr);
    }

    // The same through a Firebird server, where both databases are on one
    // host.
    void onAServerAHeldAccountIsWaitedForOrNothingChanges_data()
    {
        QTest::addColumn<bool>("inCharges");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("release");
        QTest::newRow("quiet") << false << QString() << QString();
        QTest::newRow("balances, kept") << false << kHoldBalances << QStringLiteral("keep");
        QTest::newRow("ledger, committed") << true << kHoldLedger << QStringLiteral("commit");
        QTest::newRow("ledger, kept") << true << kHoldLedger << QStringLiteral("keep");
    }
    void onAServerAHeldAccountIsWaitedForOrNothingChanges()
    {
        QFETCH(bool, inCharges);
        QFETCH(QString, hold);
        QFETCH(QString, release);
        REQUIRE_FIREBIRD_SERVER(m_server);
        app().closeConnections();
        openApp(*m_set, &m_server);
        checkHeld(inCharges, hold, release, &m_server);
    }

private:
    // Runs the command while `hold` (none when empty) holds the account's
    // rows in the main or the charges database, released after the run met
    // it ("commit", "rollback") or kept ("keep").
    void checkHeld(bool inCharges, const QString &hold, const QString &release,
                   const testsupport::FirebirdServer *server)
    {
        const QStringList before = month();
        const QString number =
            textOfAccount(m_account).isEmpty() ? QString::number(m_account) : textOfAccount(m_account);
        const QString file = inCharges ? m_set->chargesPath() : m_set->mainPath();
        Hold other(server ? server->remoteName(file) : file);
        if (!hold.isEmpty())
            other.take(hold, m_account);
        QStringList met;
        billing::recalcWaiting().onLockWait = [&](const QString &step, int) {
            met << step;
            if (release == QLatin1String("commit"))
                other.commit();
            else if (release == QLatin1String("rollback"))
                other.rollback();
        };
        QStringList memo;
        msg::Script script;
        const bool done = billing::runRecalcOneAccount(main(), m_account, memo);
        other.rollback();
        billing::recalcWaiting().onLockWait = nullptr;
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Free);
        QCOMPARE(marks(), 0);
        if (release == QLatin1String("keep")) {
            QVERIFY(!done);
            QCOMPARE(met.size(), 1); // waited twice, then gave up
            QCOMPARE(script.texts().size(), 1);
            const QString text = script.texts().first();
            QVERIFY2(text.startsWith(billing::kRecalcUnchangedText
                                     + QStringLiteral("л/с %1 сейчас сохраняет другой пользователь").arg(number)),
                     qPrintable(text));
            QVERIFY(memo.contains(billing::kRecalcFailedText));
            compareMonths(month(), before);
            recalcAgainIsQuietRun();
            return;
        }
        QVERIFY2(done, qPrintable(script.texts().join('\n')));
        QCOMPARE(met.isEmpty(), hold.isEmpty());
        QVERIFY(script.texts().isEmpty());
        const QStringList got = accountMonth(m_account);
        QCOMPARE(marks(), 0);
        compareMonths(got, quietMonthOf(m_account));
    }

    QString textOfAccount(int account)
    {
        fb::Query q(&main());
        q.setSql(QStringLiteral("select LS_NOMLS from T_LS where LS_NPP = ?"));
        q.setParam(0, account);
        q.open();
        const QString v = q.eof() ? QString() : q.field(0).toString().trimmed();
        q.transaction()->commit();
        return v;
    }
};

int main(int argc, char **argv)
{
    if (argc >= 7 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QApplication qa(argc, argv);
    TestRecalcOneAccount t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_recalconeaccount.moc"

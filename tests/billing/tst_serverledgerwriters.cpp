// The full recalculation on a server, where the ledger's rows go into the
// charges database on several connections at once, each in a transaction of
// its own, all under the user's own login (no administrator): the run writes
// the month a run in the program's own engine writes; a writer that fails
// leaves the month as it was; a failure after one of the writers' commits
// (between two of them, or before the run's own) leaves every account's
// ledger whole, old or new, and every account marked, and the first reader
// rebuilds them; another user's ledger rows held in the charges database
// are waited for, or the run gives up with the month as it was.
#include "accounts/residentrecount.h"
#include "billing/fullrecalc.h"
#include "billing/fullrecalcwindows.h"
#include "billing/waitingrebuilds.h"
#include "engineoffice.h"
#include "billing/recalclock.h"
#include "fbserver.h"
#include "killchild.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/logins.h"
#include "shell/richtextwindow.h"
#include "tablerows.h"
#include "testsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

const billing::LedgerPeriod kMarch{2, 2010, QStringLiteral("Март 2010")};
// More runs of accounts than writers.
constexpr int kAccounts = billing::FullRecalc::kServerLedgerWriters * billing::FullRecalc::kAccountsPerCall + 30;
const QString kLogin = QStringLiteral("DS_BOOKER");
const QString kPassword = QStringLiteral("booker7");

using testsupport::monthOf;
using testsupport::scalarOf;
const testsupport::AccountTables &kMainTables = testsupport::recalcMainTables();
const testsupport::AccountTables &kChargesTables = testsupport::recalcChargesTables();

// A rate changed since the last run: the next charges differ.
void changeRate(fb::Database &main)
{
    fb::execute(main, QStringLiteral("update T_STAVKI set STAVKI_TARIF = STAVKI_TARIF + 1.07 "
                                     "where STAVKI_ID = 1 and STAVKI_USLUG_ID = 1"));
}

// The rows of a month (as monthOf gives them) by their account.
QMap<int, QStringList> byAccount(const QStringList &rows)
{
    QMap<int, QStringList> out;
    for (const QString &row : rows) {
        const QString table = row.section(QLatin1Char(':'), 0, 0);
        for (const auto &[t, column] : kChargesTables) {
            if (table != QLatin1String(t))
                continue;
            const QString cells = QLatin1Char('|') + row.section(QLatin1Char(':'), 1);
            const QString key = QStringLiteral("|%1=").arg(QLatin1String(column));
            const int at = int(cells.indexOf(key));
            out[at < 0 ? -1 : cells.mid(at + key.size()).section(QLatin1Char('|'), 0, 0).toInt()] << row;
        }
    }
    return out;
}

void compareMonths(const QStringList &got, const QStringList &want)
{
    for (int i = 0; i < std::min(got.size(), want.size()); ++i)
        QCOMPARE(got[i], want[i]);
    QCOMPARE(got.size(), want.size());
}

const QString kBetweenCommits = QStringLiteral("между фиксациями");

// "--child <main> <charges> <calc> <step>": the full recalculation on the
// server, killed (SIGKILL) right after the first writer's commit.
int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QStringList args = qa.arguments();
    testsupport::openAppSet(args.mid(2, 3), kMarch);
    accounts::registerRecountAndShareWindows();
    billing::FullRecalc engine;
    const auto die = testsupport::dieAt(args.value(5));
    engine.afterChargesCommit = [die] { die(kBetweenCommits); };
    engine.RecalcAllAccountsFull();
    return 0;
}

} // namespace

class TestServerLedgerWriters : public QObject {
    Q_OBJECT
    testsupport::FirebirdServer server;
    std::unique_ptr<testsupport::TempDatabaseSet> m_prepared;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    std::unique_ptr<testsupport::ServerLogin> m_login;
    // The month the program's own engine writes after the rate's change.
    QStringList m_inProcess;

    fb::Database &main() { return app().IBDatabase1; }
    fb::Database &nach() { return app().IBDatabaseNach; }
    QString chargesName() const { return server.remoteName(m_set->chargesPath()); }
    QStringList mainMonth() { return monthOf(main(), kMainTables); }
    QStringList ledgerMonth() { return monthOf(nach(), kChargesTables); }
    QStringList month() { return mainMonth() + ledgerMonth(); }
    int marks() { return int(scalarOf(main(), QStringLiteral("select count(*) from T_REBUILD_WAIT"))); }

    // The attachments to the charges database of the login, `probe` left out.
    static int chargesAttachments(fb::Database &probe)
    {
        return int(scalarOf(probe, QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> "
                                                  "current_connection and MON$SYSTEM_FLAG = 0")));
    }
    // An administrator's connection, for what the office's login may not do.
    std::unique_ptr<fb::Database> asAdministrator(const QString &name)
    {
        auto db = std::make_unique<fb::Database>(name);
        db->setParams({QStringLiteral("lc_ctype=UTF8"), QStringLiteral("user_name=") + server.user(),
                       QStringLiteral("password=") + server.password()});
        db->open();
        return db;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        billing::registerFullRecalc();
        accounts::registerRecountAndShareWindows();
        m_prepared = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_prepared->isValid());
        {
            fb::Database db(m_prepared->mainPath());
            db.setParams({QStringLiteral("lc_ctype=UTF8")});
            db.open();
            fb::execute(db, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = ?, GLOBAL_SETTINGS_YEAR = ?"),
                        {kMarch.month0, kMarch.year});
            testsupport::installEngineOffice(db, kAccounts);
        }
        // The month as the last run left it, then the run of the program's
        // own engine after the rate's change.
        testsupport::openAppSet({m_prepared->mainPath(), m_prepared->chargesPath(), m_prepared->calcPath()}, kMarch);
        billing::FullRecalc().RecalcAllAccountsFull();
        app().closeConnections();
        {
            testsupport::TempDatabaseSet inProcess(m_prepared->folder());
            testsupport::openAppSet({inProcess.mainPath(), inProcess.chargesPath(), inProcess.calcPath()}, kMarch);
            changeRate(main());
            billing::FullRecalc().RecalcAllAccountsFull();
            m_inProcess = month();
            app().closeConnections();
        }
        QString error;
        QVERIFY2(server.createLogin(kLogin, kPassword, &error), qPrintable(error));
        const logins::GrantResult r = logins::grantLogin(server.remoteName(m_prepared->folder()), kLogin, false);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
    }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>(m_prepared->folder());
        QVERIFY(m_set->isValid());
        // The office's login for the whole case, as the program has it.
        m_login = std::make_unique<testsupport::ServerLogin>(server, kLogin, kPassword);
        testsupport::openAppSet({server.remoteName(m_set->mainPath()), chargesName(), server.remoteName(m_set->calcPath())},
                                kMarch);
        // Short waits: a hold the test keeps is given up after two of them.
        billing::recalcWaiting() = billing::RecalcWaiting{1, 2, {}};
        formRichText()->clearLines();
        changeRate(main());
    }
    void cleanup()
    {
        billing::recalcWaiting() = billing::RecalcWaiting();
        formRichText()->hide();
        app().closeConnections();
        m_login.reset();
        m_set.reset();
    }

    // The run writes what the program's own engine writes, with every
    // writer's connection open under the office's login while it commits,
    // and none of them left once it is done.
    void theRunWritesWhatTheProgramsOwnEngineWrites()
    {
        fb::Database probe(chargesName());
        probe.setParams({QStringLiteral("lc_ctype=UTF8")});
        probe.open();
        QCOMPARE(scalarOf(probe, QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID = "
                                                "current_connection and trim(MON$USER) = ?"),
                          {kLogin}),
                 1);
        QList<int> open;
        billing::FullRecalc engine;
        engine.afterChargesCommit = [&] { open << chargesAttachments(probe); };
        engine.RecalcAllAccountsFull();
        QCOMPARE(open, QList<int>(billing::FullRecalc::kServerLedgerWriters, billing::FullRecalc::kServerLedgerWriters));
        QCOMPARE(chargesAttachments(probe), 1);
        QCOMPARE(marks(), 0);
        compareMonths(month(), m_inProcess);
    }

    // A writer's insert fails (the charges database refuses one account's
    // line): the run is told as not done, the month is as it was, nothing
    // is marked and no writer's connection stays.
    void aWriterThatFailsLeavesTheMonthAsItWas()
    {
        const QStringList before = month();
        const int last = int(scalarOf(main(), QStringLiteral("select max(LS_NPP) from T_LS")));
        {
            const auto admin = asAdministrator(chargesName());
            fb::executeDdl(*admin, QStringLiteral("CREATE EXCEPTION TEST_FAULT 'сбой проверки'"));
            fb::executeDdl(*admin, QStringLiteral("GRANT USAGE ON EXCEPTION TEST_FAULT TO PUBLIC"));
            fb::executeDdl(*admin, QStringLiteral("CREATE TRIGGER TEST_FAULT FOR T_KOPLATE BEFORE INSERT AS BEGIN "
                                                  "IF (NEW.KOPLATE_NOMLS_ID = %1) THEN EXCEPTION TEST_FAULT; END")
                                       .arg(last));
        }
        msg::Script script;
        QVERIFY(!billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts().first().startsWith(billing::kRecalcUnchangedText)
                     && script.texts().first().contains(QStringLiteral("сбой проверки")),
                 qPrintable(script.texts().first()));
        {
            const auto admin = asAdministrator(chargesName());
            fb::executeDdl(*admin, QStringLiteral("DROP TRIGGER TEST_FAULT"));
            fb::executeDdl(*admin, QStringLiteral("DROP EXCEPTION TEST_FAULT"));
        }
        QCOMPARE(marks(), 0);
        compareMonths(month(), before);
        fb::Database probe(chargesName());
        probe.setParams({QStringLiteral("lc_ctype=UTF8")});
        probe.open();
        QCOMPARE(chargesAttachments(probe), 1);
        billing::FullRecalc().RecalcAllAccountsFull();
        compareMonths(month(), m_inProcess);
    }

private:
    // Each account's ledger is its old one or its new one, whole; the
    // charges are the old ones and every account is marked. The first
    // reader rebuilds the ledger from the old charges, and the next run
    // writes the new month.
    void leftWholeAndMarked(const QStringList &mainBefore, const QStringList &ledgerBefore, bool allNew)
    {
        const QMap<int, QStringList> oldRows = byAccount(ledgerBefore);
        const QMap<int, QStringList> newRows = byAccount(m_inProcess.mid(mainBefore.size()));
        QCOMPARE(marks(), int(scalarOf(main(), QStringLiteral("select count(*) from T_LS"))));
        compareMonths(mainMonth(), mainBefore);
        const QStringList ledger = ledgerMonth();
        const QMap<int, QStringList> now = byAccount(ledger);
        for (auto it = oldRows.cbegin(); it != oldRows.cend(); ++it) {
            const QStringList rows = now.value(it.key());
            QVERIFY2(rows == it.value() || rows == newRows.value(it.key()), qPrintable(QString::number(it.key())));
        }
        QCOMPARE(now.keys(), oldRows.keys());
        // Which runs of accounts the first writer took is the writers' race;
        // after the last writer's commit the ledger is all new.
        if (allNew)
            compareMonths(ledger, m_inProcess.mid(mainBefore.size()));
        msg::Script script;
        QVERIFY(billing::ledgerReadyToRead());
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(marks(), 0);
        compareMonths(month(), mainBefore + ledgerBefore);
        billing::FullRecalc().RecalcAllAccountsFull();
        QCOMPARE(marks(), 0);
        compareMonths(month(), m_inProcess);
    }

private slots:
    // A failure after a writer's commit: between the first two of them, or
    // after the last, before the run's own. Each account's ledger is whole,
    // its old rows or its new ones, the charges are the old ones, and every
    // account is marked; the first reader rebuilds the ledger from the old
    // charges, and the next run writes the new month.
    void aFailureAfterAWritersCommitLeavesEveryAccountWholeAndMarked_data()
    {
        QTest::addColumn<int>("failAfter");
        QTest::newRow("between two writers' commits") << 1;
        QTest::newRow("before the run's commit") << int(billing::FullRecalc::kServerLedgerWriters);
    }
    void aFailureAfterAWritersCommitLeavesEveryAccountWholeAndMarked()
    {
        QFETCH(int, failAfter);
        const QStringList mainBefore = mainMonth(), ledgerBefore = ledgerMonth();
        int commits = 0;
        billing::FullRecalc engine;
        engine.afterChargesCommit = [&] {
            if (++commits == failAfter)
                throw fb::Error(QStringLiteral("сбой проверки"));
        };
        QVERIFY_THROWS_EXCEPTION(fb::Error, engine.RecalcAllAccountsFull());
        QVERIFY2(engine.halfDone().contains(QStringLiteral("Лицевые счета отмечены")), qPrintable(engine.halfDone()));
        leftWholeAndMarked(mainBefore, ledgerBefore, failAfter == billing::FullRecalc::kServerLedgerWriters);
    }

    // The program killed right after the first writer's commit: the
    // server undoes the others and the run's; the lock is left stale, each
    // account whole and marked for the first reader.
    void aKillAfterTheFirstWritersCommitLeavesEveryAccountToTheFirstReader()
    {
        const QStringList mainBefore = mainMonth(), ledgerBefore = ledgerMonth();
        const QString killed = testsupport::runKilledChild(
            {server.remoteName(m_set->mainPath()), chargesName(), server.remoteName(m_set->calcPath())}, kBetweenCommits);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        QCOMPARE(billing::RecalcLock::state(main()), billing::RecalcLock::State::Stale);
        leftWholeAndMarked(mainBefore, ledgerBefore, false);
    }

    // Another user's transaction holds an account's ledger rows in the
    // charges database (as a cashier's rebuild of it does). Let go once the
    // run met it, the run waits and writes the new month; held for good, the
    // run gives up and the month is as it was.
    void aCashiersLedgerRowsAreWaitedForOrTheMonthStays_data()
    {
        QTest::addColumn<bool>("letGo");
        QTest::newRow("let go") << true;
        QTest::newRow("held") << false;
    }
    void aCashiersLedgerRowsAreWaitedForOrTheMonthStays()
    {
        QFETCH(bool, letGo);
        const QStringList before = month();
        // An account in the middle: a writer other than the first meets it.
        const int account = int(scalarOf(main(), QStringLiteral("select LS_NPP from T_LS order by LS_NPP rows %1 to %1")
                                                     .arg(kAccounts / 2)));
        testsupport::RowHold cashier(chargesName());
        cashier.take(QStringLiteral("update T_KOPLATE set KOPLATE_NOMLS_ID = KOPLATE_NOMLS_ID where KOPLATE_NOMLS_ID = ? "
                                    "and KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_SETTINGS_YEAR = 2010"),
                     account);
        int waits = 0;
        billing::recalcWaiting().onLockWait = [&](const QString &, int) {
            ++waits;
            if (letGo)
                cashier.commit();
        };
        msg::Script script;
        const bool done = billing::runRecalcAllAccountsFull();
        cashier.rollback();
        QVERIFY(waits >= 1);
        QCOMPARE(marks(), 0);
        if (letGo) {
            QVERIFY2(done, qPrintable(script.texts().join(u'\n')));
            compareMonths(month(), m_inProcess);
            return;
        }
        QVERIFY(!done);
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts().first().startsWith(billing::kRecalcUnchangedText
                                                   + QStringLiteral("данные л/с сейчас сохраняет другой пользователь")),
                 qPrintable(script.texts().first()));
        compareMonths(month(), before);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QApplication a(argc, argv);
    TestServerLedgerWriters t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_serverledgerwriters.moc"

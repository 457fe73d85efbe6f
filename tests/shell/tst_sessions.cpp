// Sessions of logins on one set of databases: every connection here is a
// program on a computer of its own (a run with its own token), as two
// programs on two computers are; a program may hold several attachments, and
// reopen them, and stays one session. An administrator's login sees every
// attachment and judges a session by whether its program is still attached
// or its stamp fresh; a clerk's login (an account of her own) sees only her
// own and goes by the session's stamp.
#include "billing/monthchange.h"
#include "platform/fbdb.h"
#include "shell/sessions.h"
#include "testsupport.h"

#include <QtTest>
#include <latch>
#include <thread>

namespace {

int count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

int rows(fb::Database &db) { return count(db, QStringLiteral("select count(*) from T_USERSSESION")); }

bool hasRow(fb::Database &db, int key)
{
    return count(db, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = %1").arg(key)) == 1;
}

// Moves a session's server stamp into the past.
void age(fb::Database &db, int key, int seconds)
{
    fb::execute(db, QStringLiteral("update T_USERSSESION set USERSSESION_STAMP = "
                                   "dateadd(second, cast(? as integer), current_timestamp) where USERSSESION_NPP = ?"),
                {-seconds, key});
}

} // namespace

class TestSessions : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDatabaseSet> set;
    std::unique_ptr<fb::Database> first;  // the first computer
    std::unique_ptr<fb::Database> second; // the second computer
    int user = -1;

    std::unique_ptr<fb::Database> attach(const QStringList &params)
    {
        auto db = std::make_unique<fb::Database>(set->mainPath());
        db->setParams(params);
        db->open();
        return db;
    }
    // A clerk's program: an account of her own, which sees her own
    // attachments alone.
    std::unique_ptr<fb::Database> clerk()
    {
        return attach(testsupport::anotherProgram({QStringLiteral("user_name=DS_CLERK"), QStringLiteral("lc_ctype=UTF8")}));
    }

private slots:
    void init()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        first = attach(testsupport::anotherProgram());
        second = attach(testsupport::anotherProgram());
        fb::StoredProc sp(first.get());
        user = sessions::addUser(sp, QStringLiteral("Бухгалтер"), QString(), QStringLiteral("Бухгалтер"), QString());
        // What the login uses, granted to the clerk.
        for (const char *g : {"GRANT ALL ON T_USERSSESION TO DS_CLERK", "GRANT ALL ON T_USERSSESION_GATE TO DS_CLERK",
                              "GRANT SELECT ON T_USERS TO DS_CLERK", "GRANT USAGE ON SEQUENCE GEN_T_USERSSESION TO DS_CLERK",
                              "GRANT EXECUTE ON PROCEDURE T_USERSSESION_ENTER TO DS_CLERK",
                              "GRANT EXECUTE ON PROCEDURE T_USERSSESION_D_GONE TO DS_CLERK",
                              "GRANT EXECUTE ON PROCEDURE T_USERSSESION_RENEW TO DS_CLERK",
                              "GRANT EXECUTE ON FUNCTION PROGRAM_RUN TO DS_CLERK",
                              "GRANT EXECUTE ON FUNCTION PROGRAM_RUN_ALIVE TO DS_CLERK",
                              "GRANT EXECUTE ON FUNCTION PROGRAM_RUN_HELD TO DS_CLERK",
                              "GRANT ALL ON T_PROGRAM_RUN TO DS_CLERK", "GRANT USAGE ON EXCEPTION E_RUN_PROBE TO DS_CLERK"})
            fb::executeDdl(*first, QString::fromLatin1(g));
    }
    void cleanup()
    {
        first.reset();
        second.reset();
        set.reset();
    }

    void oneLoginOnTwoComputersKeepsTwoRows()
    {
        sessions::Session a, b;
        QCOMPARE(sessions::enter(*first, user, false, &a), sessions::Entry::Entered);
        QCOMPARE(sessions::enter(*second, user, false, &b), sessions::Entry::Entered);
        QVERIFY(a.isValid() && b.isValid() && a.key != b.key);
        QCOMPARE(rows(*first), 2);
        QCOMPARE(count(*first, QStringLiteral("select count(distinct USERSSESION_ATTACHMENT) from T_USERSSESION")), 2);

        // Each stamp renews its own row only.
        age(*first, a.key, 100);
        age(*first, b.key, 100);
        QCOMPARE(sessions::stamp(*first, a), sessions::Entry::Entered);
        QCOMPARE(count(*first, QStringLiteral("select count(*) from T_USERSSESION where "
                                              "datediff(second, USERSSESION_STAMP, current_timestamp) < 10")),
                 1);
        QVERIFY(hasRow(*first, a.key));

        // The same login again on the first computer replaces only its own row.
        sessions::Session again;
        QCOMPARE(sessions::enter(*first, user, false, &again), sessions::Entry::Entered);
        QVERIFY(!hasRow(*first, a.key));
        QVERIFY(hasRow(*first, b.key));
        QVERIFY(hasRow(*first, again.key));

        sessions::leave(*second, b);
        QVERIFY(!b.isValid());
        QCOMPARE(rows(*first), 1);
    }

    // A session's stamp decides only for a login that cannot see its
    // program's attachments (a clerk): younger than three stamps it is
    // alive, older it is gone. An administrator sees the program attached
    // and counts it alive whatever its stamp.
    void staleIsJudgedByTheServerClock_data()
    {
        QTest::addColumn<bool>("byClerk");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("stale");
        for (bool byClerk : {true, false}) {
            const QString who = byClerk ? QStringLiteral("clerk: ") : QStringLiteral("administrator: ");
            QTest::newRow(qPrintable(who + QStringLiteral("just stamped"))) << byClerk << 0 << false;
            QTest::newRow(qPrintable(who + QStringLiteral("two intervals")))
                << byClerk << 2 * sessions::kStampIntervalMs / 1000 << false;
            QTest::newRow(qPrintable(who + QStringLiteral("nearly three")))
                << byClerk << sessions::kStaleAfterSeconds - 5 << false;
            QTest::newRow(qPrintable(who + QStringLiteral("past three")))
                << byClerk << sessions::kStaleAfterSeconds + 5 << byClerk;
            QTest::newRow(qPrintable(who + QStringLiteral("a day"))) << byClerk << 86400 << byClerk;
        }
    }
    void staleIsJudgedByTheServerClock()
    {
        QFETCH(bool, byClerk);
        QFETCH(int, ageSeconds);
        QFETCH(bool, stale);
        sessions::Session a, b;
        QCOMPARE(sessions::enter(*first, user, false, &a), sessions::Entry::Entered);
        age(*first, a.key, ageSeconds);
        auto judge = byClerk ? clerk() : attach(testsupport::anotherProgram());
        // A live session refuses an exclusive entry and stays; a stale one is
        // deleted and refuses nothing.
        QCOMPARE(sessions::enter(*judge, user, true, &b),
                 stale ? sessions::Entry::Entered : sessions::Entry::OthersPresent);
        QCOMPARE(hasRow(*first, a.key), !stale);
        QCOMPARE(b.isValid(), stale);
    }

    void exclusiveRefusedBothWays()
    {
        using E = sessions::Entry;
        sessions::Session a, b;
        // An exclusive session refuses every other login, and keeps its row.
        QCOMPARE(sessions::enter(*first, user, true, &a), E::Entered);
        QCOMPARE(sessions::enter(*second, user, false, &b), E::ExclusiveUserPresent);
        QCOMPARE(sessions::enter(*second, user, true, &b), E::ExclusiveUserPresent);
        QVERIFY(!b.isValid());
        QVERIFY(hasRow(*first, a.key));
        QCOMPARE(rows(*first), 1);
        QCOMPARE(sessions::refusalText(E::ExclusiveUserPresent),
                 QStringLiteral("Другой пользователь работает в монопольном режиме! Вход невозможен."));
        sessions::leave(*first, a);

        // A normal session refuses an exclusive login.
        QCOMPARE(sessions::enter(*first, user, false, &a), E::Entered);
        QCOMPARE(sessions::enter(*second, user, true, &b), E::OthersPresent);
        QVERIFY(hasRow(*first, a.key));
        QCOMPARE(rows(*first), 1);
        QCOMPARE(sessions::refusalText(E::OthersPresent),
                 QStringLiteral("Другие пользователи работает в программе! Монопольный вход невозможен."));
    }

    // While long work holds the program's connection, the stamp goes through
    // another attachment of the same program: it keeps the row young and
    // never registers anew.
    void renewalThroughAnotherAttachmentKeepsTheRow()
    {
        sessions::Session a;
        QCOMPARE(sessions::enter(*first, user, false, &a), sessions::Entry::Entered);
        age(*first, a.key, sessions::kStaleAfterSeconds + 10);
        auto again = attach(first->params());
        QVERIFY(sessions::renew(*again, a));
        // Young again: a clerk's login does not judge it stale.
        sessions::Session b;
        auto judge = clerk();
        QCOMPARE(sessions::enter(*judge, user, false, &b), sessions::Entry::Entered);
        QVERIFY(hasRow(*first, a.key));

        fb::execute(*first, QStringLiteral("delete from T_USERSSESION where USERSSESION_NPP = ?"), {a.key});
        QVERIFY(!sessions::renew(*again, a));
        QCOMPARE(rows(*first), 1);
    }

    void stampOfAVanishedRowRegistersAgain()
    {
        using E = sessions::Entry;
        sessions::Session a, b;
        QCOMPARE(sessions::enter(*first, user, false, &a), E::Entered);
        // The first computer slept: its row was judged stale by a clerk's
        // login, which cannot see it attached.
        age(*first, a.key, sessions::kStaleAfterSeconds + 10);
        auto judge = clerk();
        QCOMPARE(sessions::enter(*judge, user, false, &b), E::Entered);
        QVERIFY(!hasRow(*first, a.key));
        const int old = a.key;
        QCOMPARE(sessions::stamp(*first, a), E::Entered);
        QVERIFY(a.isValid());
        QVERIFY(a.key != old);
        QVERIFY(hasRow(*first, a.key));
        QCOMPARE(rows(*first), 2);

        // Once an exclusive session holds the base, the stamp says so and
        // registers nothing.
        age(*first, a.key, sessions::kStaleAfterSeconds + 10);
        age(*first, b.key, sessions::kStaleAfterSeconds + 10);
        sessions::Session x;
        QCOMPARE(sessions::enter(*judge, user, true, &x), E::Entered);
        QCOMPARE(sessions::stamp(*first, a), E::ExclusiveUserPresent);
        QVERIFY(!a.isValid());
        QCOMPARE(rows(*first), 1);
    }

    void simultaneousExclusiveLoginsLetExactlyOneIn()
    {
        using E = sessions::Entry;
        for (int trial = 0; trial < 40; ++trial) {
            fb::execute(*first, QStringLiteral("delete from T_USERSSESION"));
            E results[2] = {E::Entered, E::Entered};
            QString errors[2];
            std::latch start(2);
            auto login = [&](int i, fb::Database *db) {
                start.arrive_and_wait();
                try {
                    results[i] = sessions::enter(*db, user, true);
                } catch (const fb::Error &e) {
                    errors[i] = e.message();
                }
            };
            std::thread t1(login, 0, first.get());
            std::thread t2(login, 1, second.get());
            t1.join();
            t2.join();
            QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(), qPrintable(errors[0] + errors[1]));
            const int entered = int(results[0] == E::Entered) + int(results[1] == E::Entered);
            QVERIFY2(entered == 1, qPrintable(QStringLiteral("trial %1: %2 entered").arg(trial).arg(entered)));
            QCOMPARE(results[0] == E::Entered ? results[1] : results[0], E::ExclusiveUserPresent);
            QCOMPARE(rows(*first), 1);
        }
    }

    void simultaneousNormalLoginsBothEnter()
    {
        using E = sessions::Entry;
        for (int trial = 0; trial < 10; ++trial) {
            fb::execute(*first, QStringLiteral("delete from T_USERSSESION"));
            E results[2] = {E::OthersPresent, E::OthersPresent};
            std::latch start(2);
            auto login = [&](int i, fb::Database *db) {
                start.arrive_and_wait();
                try {
                    results[i] = sessions::enter(*db, user, false);
                } catch (const fb::Error &) {
                }
            };
            std::thread t1(login, 0, first.get());
            std::thread t2(login, 1, second.get());
            t1.join();
            t2.join();
            QCOMPARE(results[0], E::Entered);
            QCOMPARE(results[1], E::Entered);
            QCOMPARE(rows(*first), 2);
        }
    }
    // A session whose program is gone (killed, the server stopped and started
    // again) counts as nobody once its stamp is old: an exclusive login and
    // a month change's exclusive mark then go in. A session of a live
    // program still counts, also once the program has reopened its
    // connection (the attachment that logged in is gone, the program is not).
    void aSessionOfAGoneAttachmentIsNoUser_data()
    {
        QTest::addColumn<bool>("monthChange");
        QTest::addColumn<bool>("reconnected");
        QTest::newRow("exclusive login") << false << false;
        QTest::newRow("month change") << true << false;
        QTest::newRow("exclusive login, the program reconnected") << false << true;
        QTest::newRow("month change, the program reconnected") << true << true;
    }
    void aSessionOfAGoneAttachmentIsNoUser()
    {
        QFETCH(bool, monthChange);
        QFETCH(bool, reconnected);
        auto othersKeepOut = [&] {
            if (!monthChange)
                return sessions::enter(*first, user, true) != sessions::Entry::Entered;
            sessions::current() = sessions::Session{};
            billing::ExclusiveMark mark(*first);
            const bool refused = !mark.take();
            mark.release();
            return refused;
        };
        sessions::Session b;
        QCOMPARE(sessions::enter(*second, user, false, &b), sessions::Entry::Entered);
        QVERIFY(othersKeepOut());
        QVERIFY(hasRow(*first, b.key));
        if (reconnected) {
            second->close();
            second->open();
            QVERIFY(othersKeepOut());
            QVERIFY(hasRow(*first, b.key));
            // It goes on stamping through its new attachment.
            QCOMPARE(sessions::stamp(*second, b), sessions::Entry::Entered);
            QVERIFY(othersKeepOut());
            QVERIFY(hasRow(*first, b.key));
        }
        // Gone without leaving: its row stays, stamped a moment ago, and
        // waits for it while the stamp is fresh (a program cut off by a
        // server restart comes back within that time).
        second->close();
        QVERIFY(othersKeepOut());
        QVERIFY(hasRow(*first, b.key));
        // Not back within the stale time: nobody.
        age(*first, b.key, sessions::kStaleAfterSeconds + 5);
        QVERIFY(!othersKeepOut());
        QVERIFY(!hasRow(*first, b.key));
    }

    // The runs a judge that needs the set to itself counts beside the
    // attachments it sees: another program cut off a moment ago (its
    // attachment gone, its stamp fresh) is one, named; one attached is among
    // the attachments already, one whose stamp is old is gone, and this
    // program's own session is no other user.
    void aRunCutOffAMomentAgoIsAliveOutOfSight_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("named");
        QTest::newRow("cut off, stamp fresh") << false << 0 << false << true;
        QTest::newRow("cut off, stamp nearly stale") << false << sessions::kStaleAfterSeconds - 10 << false << true;
        QTest::newRow("cut off, stamp old") << false << sessions::kStaleAfterSeconds + 5 << false << false;
        QTest::newRow("attached") << true << 0 << false << false;
        QTest::newRow("attached, stamp old") << true << sessions::kStaleAfterSeconds + 5 << false << false;
        QTest::newRow("this program's own") << true << 0 << true << false;
    }
    void aRunCutOffAMomentAgoIsAliveOutOfSight()
    {
        QFETCH(bool, attached);
        QFETCH(int, ageSeconds);
        QFETCH(bool, own);
        QFETCH(bool, named);
        sessions::Session b;
        QCOMPARE(sessions::enter(own ? *first : *second, user, false, &b), sessions::Entry::Entered);
        age(*first, b.key, ageSeconds);
        if (!attached)
            second->close();
        QCOMPARE(sessions::aliveOutOfSight(*first), named ? QStringList{QStringLiteral("Бухгалтер")} : QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"

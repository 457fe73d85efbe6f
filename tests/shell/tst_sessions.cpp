// Sessions of logins on one set of databases: every attachment stands for one
// computer, as two programs on two computers hold two attachments.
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

private slots:
    void init()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        first = std::make_unique<fb::Database>(set->mainPath());
        second = std::make_unique<fb::Database>(set->mainPath());
        first->open();
        second->open();
        fb::StoredProc sp(first.get());
        user = sessions::addUser(sp, QStringLiteral("Бухгалтер"), QString(), QStringLiteral("Бухгалтер"), QString());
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

    void staleIsJudgedByTheServerClock_data()
    {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("stale");
        QTest::newRow("just stamped") << 0 << false;
        QTest::newRow("two intervals") << 2 * sessions::kStampIntervalMs / 1000 << false;
        QTest::newRow("nearly three") << sessions::kStaleAfterSeconds - 5 << false;
        QTest::newRow("past three") << sessions::kStaleAfterSeconds + 5 << true;
        QTest::newRow("a day") << 86400 << true;
    }
    void staleIsJudgedByTheServerClock()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, stale);
        sessions::Session a, b;
        QCOMPARE(sessions::enter(*first, user, false, &a), sessions::Entry::Entered);
        age(*first, a.key, ageSeconds);
        // A live session refuses an exclusive entry and stays; a stale one is
        // deleted and refuses nothing.
        QCOMPARE(sessions::enter(*second, user, true, &b),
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
    // another attachment: it keeps the row young and never registers anew.
    void renewalThroughAnotherAttachmentKeepsTheRow()
    {
        sessions::Session a;
        QCOMPARE(sessions::enter(*first, user, false, &a), sessions::Entry::Entered);
        age(*first, a.key, sessions::kStaleAfterSeconds + 10);
        QVERIFY(sessions::renew(*second, a));
        // Young again: another login does not judge it stale.
        sessions::Session b;
        QCOMPARE(sessions::enter(*second, user, false, &b), sessions::Entry::Entered);
        QVERIFY(hasRow(*first, a.key));

        fb::execute(*first, QStringLiteral("delete from T_USERSSESION where USERSSESION_NPP = ?"), {a.key});
        QVERIFY(!sessions::renew(*second, a));
        QCOMPARE(rows(*first), 1);
    }

    void stampOfAVanishedRowRegistersAgain()
    {
        using E = sessions::Entry;
        sessions::Session a, b;
        QCOMPARE(sessions::enter(*first, user, false, &a), E::Entered);
        // The first computer slept: its row was judged stale by another login.
        age(*first, a.key, sessions::kStaleAfterSeconds + 10);
        QCOMPARE(sessions::enter(*second, user, false, &b), E::Entered);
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
        QCOMPARE(sessions::enter(*second, user, true, &x), E::Entered);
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
    // A session row whose attachment is gone (its program killed, the server
    // stopped and started again) counts as nobody, fresh stamp or not: an
    // exclusive login and a month change's exclusive mark go in at once. A
    // session of a live attachment still counts.
    void aSessionOfAGoneAttachmentIsNoUser_data()
    {
        QTest::addColumn<bool>("monthChange");
        QTest::newRow("exclusive login") << false;
        QTest::newRow("month change") << true;
    }
    void aSessionOfAGoneAttachmentIsNoUser()
    {
        QFETCH(bool, monthChange);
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
        // Gone without leaving: its row stays, stamped a moment ago.
        second->close();
        QVERIFY(hasRow(*first, b.key));
        QVERIFY(!othersKeepOut());
        QVERIFY(!hasRow(*first, b.key));
    }
};

QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"

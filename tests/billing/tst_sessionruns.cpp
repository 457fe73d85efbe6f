// A session is the program's run, not the attachment that logged in: a
// program that reopens its main connection while it works (a reconnect, a
// page of a closed month, the copies a recalculation computes in) stays a
// user at work for every other program on the set, whichever login judges.
// Tried on a server of the tests' own with an office's accountant, clerk and
// administrator, each program a run of its own (its own token in the process
// name): the accountant logs in, takes the recalculation lock and reopens his
// connection; an administrator's login then leaves his session alone, cannot
// take the lock beside him and cannot go in exclusively; once his program is
// cut off, every judge waits for him while his stamp is fresh and finds him
// gone once it is old. A run whose heartbeat holds its row is alive for
// every login, whatever its stamp: the month change and "Рассчитать Новый"
// hold the window's thread for longer than the stale time.
#include "billing/monthchange.h"
#include "billing/recalclock.h"
#include "fbserver.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/heartbeat.h"
#include "shell/sessions.h"
#include "tablerows.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <memory>

namespace {

const QStringList kClerk{QStringLiteral("user_name=DS_CLERK"), QStringLiteral("password=clerk5"),
                         QStringLiteral("lc_ctype=UTF8")};
// The accountant's own server account, no administrator either: neither he
// nor the clerk sees the other's attachments.
const QStringList kAccountant{QStringLiteral("user_name=DS_BUH"), QStringLiteral("password=buh5"),
                              QStringLiteral("lc_ctype=UTF8")};
const QStringList kAdmin{QStringLiteral("lc_ctype=UTF8")}; // the server's account from the environment

// One program on one computer: its connection to the main database and its
// session; every connection it opens carries the same run.
struct Program {
    QStringList params;
    std::unique_ptr<fb::Database> db;
    sessions::Session session;
    int userId = 0;
    QString fio;

    Program(const QString &mainName, bool clerk, int user, const QString &name)
        : Program(mainName, clerk ? kClerk : kAdmin, user, name)
    {
    }
    Program(const QString &mainName, const QStringList &login, int user, const QString &name)
        : params(testsupport::anotherProgram(login)), userId(user), fio(name)
    {
        db = std::make_unique<fb::Database>(mainName);
        db->setParams(params);
        db->open();
    }
    sessions::Entry login(bool exclusive)
    {
        return sessions::enter(*db, userId, exclusive, &session);
    }
    // The program's own state, as a command it runs sees it.
    void makeCurrent()
    {
        sessions::current() = session;
        app().CurrentUserId = userId;
        app().UserFio = fio;
    }
    // The program reopens its main connection and goes on.
    void reconnect()
    {
        db->close();
        db->open();
    }
};

qint64 scalar(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
{
    return testsupport::scalarOf(db, sql, params);
}

} // namespace

class TestSessionRuns : public QObject {
    Q_OBJECT

    testsupport::FirebirdServer server;
    QString folder;
    QString mainName;
    int accountant = 0, clerkUser = 0;

    std::unique_ptr<fb::Database> admin()
    {
        auto db = std::make_unique<fb::Database>(mainName);
        db->setParams(kAdmin);
        db->open();
        return db;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        folder = server.dataFolder() + QStringLiteral("/office");
        QString why;
        mainName = server.placeNewSet(QStringLiteral("office"), &why);
        QVERIFY2(!mainName.isEmpty(), qPrintable(why));
        // An office's clerk: a server account of her own, neither SYSDBA nor
        // the owner, granted what the program uses.
        auto db = admin();
        fb::execute(*db, QStringLiteral("CREATE USER DS_CLERK PASSWORD 'clerk5'"));
        fb::execute(*db, QStringLiteral("CREATE USER DS_BUH PASSWORD 'buh5'"));
        QStringList grants;
        for (const QString &login : {QStringLiteral("DS_CLERK"), QStringLiteral("DS_BUH")}) {
            fb::Query q(db.get());
            q.setSql(QStringLiteral(
                "select 'GRANT ALL ON \"' || trim(rdb$relation_name) || '\" TO %1' from rdb$relations "
                " where coalesce(rdb$system_flag, 0) = 0 "
                "union all select 'GRANT EXECUTE ON PROCEDURE \"' || trim(rdb$procedure_name) || '\" TO %1' "
                " from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 "
                "union all select 'GRANT EXECUTE ON FUNCTION \"' || trim(rdb$function_name) || '\" TO %1' "
                " from rdb$functions where coalesce(rdb$system_flag, 0) = 0 "
                "union all select 'GRANT USAGE ON SEQUENCE \"' || trim(rdb$generator_name) || '\" TO %1' "
                " from rdb$generators where coalesce(rdb$system_flag, 0) = 0 "
                "union all select 'GRANT USAGE ON EXCEPTION \"' || trim(rdb$exception_name) || '\" TO %1' "
                " from rdb$exceptions where coalesce(rdb$system_flag, 0) = 0").arg(login));
            q.open();
            for (; !q.eof(); q.next())
                grants << q.field(0).toString();
            q.transaction()->commit();
        }
        for (const QString &g : std::as_const(grants))
            fb::execute(*db, g);
        fb::StoredProc sp(db.get());
        accountant = sessions::addUser(sp, QStringLiteral("Иванов И.И."), QStringLiteral("Бухгалтер"),
                                       QStringLiteral("Бухгалтер"), QString());
        clerkUser = sessions::addUser(sp, QStringLiteral("Петрова А.А."), QStringLiteral("Паспортист"),
                                      QStringLiteral("Паспортист"), QString());
    }

    void cleanup()
    {
        if (mainName.isEmpty())
            return;
        auto db = admin();
        fb::execute(*db, QStringLiteral("delete from T_USERSSESION"));
        fb::execute(*db, QStringLiteral("delete from T_PROGRAM_RUN"));
        fb::execute(*db, QStringLiteral("update T_RECALC_LOCK set LOCK_TOKEN = null, LOCK_RUN = null, "
                                        "LOCK_ATTACHMENT = null"));
        sessions::current() = sessions::Session{};
    }

    // The accountant's program logs in, takes the recalculation lock and
    // reopens its connection (twice: the copies of a run, a reconnect). Every
    // other program, an administrator's that sees every attachment or a
    // clerk's that sees her own alone, finds him at work: his session stays,
    // the lock stays his, an exclusive login is refused. Once his program is
    // gone (killed: nothing left), the administrator finds him gone at once;
    // the clerk, who cannot see his attachments, only once his stamp is
    // older than three stamps, never while it is fresh.
    void aSessionThatReconnectsStaysAliveForEveryJudge_data()
    {
        QTest::addColumn<bool>("holderClerk");
        QTest::addColumn<bool>("judgeClerk");
        QTest::newRow("accountant, administrator judges") << false << false;
        QTest::newRow("accountant, clerk judges") << false << true;
        QTest::newRow("clerk, administrator judges") << true << false;
        QTest::newRow("clerk, another clerk's program judges") << true << true;
    }
    void aSessionThatReconnectsStaysAliveForEveryJudge()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        QFETCH(bool, holderClerk);
        QFETCH(bool, judgeClerk);
        using E = sessions::Entry;
        using State = billing::RecalcLock::State;

        auto holder = std::make_unique<Program>(mainName, holderClerk, accountant, QStringLiteral("Иванов И.И."));
        QCOMPARE(holder->login(false), E::Entered);
        holder->makeCurrent();
        auto lock = std::make_unique<billing::RecalcLock>(*holder->db, QStringLiteral("Рассчитать Новый"));
        QVERIFY(lock->owns());
        holder->reconnect();
        holder->reconnect();
        // His own program still holds the lock as its own.
        QCOMPARE(billing::RecalcLock::state(*holder->db), State::Mine);
        QCOMPARE(sessions::stamp(*holder->db, holder->session), E::Entered);
        const int holderKey = holder->session.key;

        // Another program: an exclusive login is refused, a normal one goes
        // in and leaves his session alone.
        Program judge(mainName, judgeClerk, clerkUser, QStringLiteral("Петрова А.А."));
        QCOMPARE(judge.login(true), E::OthersPresent);
        QCOMPARE(judge.login(false), E::Entered);
        auto db = admin();
        QCOMPARE(scalar(*db, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = ?"),
                        {holderKey}),
                 qint64(1));
        // The lock is his: the judge's "Рассчитать Новый" is refused naming him.
        judge.makeCurrent();
        billing::RecalcLockHolder seen;
        QCOMPARE(billing::RecalcLock::state(*judge.db, &seen), State::Held);
        QCOMPARE(seen.user, QStringLiteral("Иванов И.И."));
        try {
            billing::RecalcLock taken(*judge.db, QStringLiteral("Рассчитать Новый"));
            QFAIL("the lock was taken beside its live holder");
        } catch (const billing::RecalcLockBusy &busy) {
            QVERIFY2(busy.message().contains(QStringLiteral("Иванов И.И.")), qPrintable(busy.message()));
        }
        // A third program, exclusive: refused while both work.
        Program third(mainName, judgeClerk, clerkUser, QStringLiteral("Петрова А.А."));
        QCOMPARE(third.login(true), E::OthersPresent);
        sessions::leave(*judge.db, judge.session);

        // His program is cut off: no attachment of his run is left, its
        // session row and its lock stay as he left them. While his stamp is
        // fresh he may come back (a server restarted, a dropped attachment):
        // alive for every judge, the administrator too.
        holder->db->close();
        lock.reset(); // its release finds no connection: the row stays his
        holder.reset();
        judge.makeCurrent();
        QCOMPARE(billing::RecalcLock::state(*judge.db), State::Held);
        QCOMPARE(third.login(true), E::OthersPresent);
        QCOMPARE(scalar(*db, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = ?"),
                        {holderKey}),
                 qint64(1));
        // Nothing of his run came back within the stale time: gone for
        // every judge.
        fb::execute(*db, QStringLiteral("update T_USERSSESION set USERSSESION_STAMP = "
                                        "dateadd(second, ?, current_timestamp) where USERSSESION_NPP = ?"),
                    {-(sessions::kStaleAfterSeconds + 10), holderKey});
        QCOMPARE(billing::RecalcLock::state(*judge.db), State::Stale);
        QCOMPARE(third.login(true), E::Entered);
        QCOMPARE(scalar(*db, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = ?"),
                        {holderKey}),
                 qint64(0));
        billing::RecalcLock taken(*judge.db, QStringLiteral("Рассчитать Новый"));
        QVERIFY(taken.owns());
    }

    // The accountant's program on a server keeps its heartbeat (a thread
    // with an attachment of its own); its window's thread is held up by the
    // month change's gbak or by "Рассчитать Новый" waiting for a rebuild
    // longer than the stale time, so its stamp is old. A cashier's login (a
    // server account that sees no attachment of his) and the
    // administrator's still find him at work: the exclusive mark refuses
    // their login and stays, the lock stays his and is refused naming him.
    // The change's own mark went in beside its own heartbeat. Once his
    // program is killed (the heartbeat's attachment gone with it) and his
    // stamp is old, every judge finds him gone.
    void aRunAtWorkIsAliveWhateverItsStamp_data()
    {
        QTest::addColumn<bool>("monthChange");
        QTest::newRow("exclusive month change") << true;
        QTest::newRow("recalculation lock") << false;
    }
    void aRunAtWorkIsAliveWhateverItsStamp()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        QFETCH(bool, monthChange);
        using E = sessions::Entry;
        using State = billing::RecalcLock::State;
        auto holder = std::make_unique<Program>(mainName, kAccountant, accountant, QStringLiteral("Иванов И.И."));
        QCOMPARE(holder->login(false), E::Entered);
        holder->makeCurrent();
        const int holderKey = holder->session.key;
        auto beat = std::make_unique<sessions::Heartbeat>();
        beat->start(mainName, holder->params, holder->session, sessions::attachmentOf(*holder->db));
        QVERIFY(beat->health().attached);
        std::unique_ptr<billing::ExclusiveMark> mark;
        std::unique_ptr<billing::RecalcLock> lock;
        if (monthChange) {
            mark = std::make_unique<billing::ExclusiveMark>(*holder->db);
            QVERIFY2(mark->take(), qPrintable(QStringLiteral("%1 sessions, %2 attachments")
                                                  .arg(mark->otherSessions)
                                                  .arg(mark->otherAttachments)));
        } else {
            lock = std::make_unique<billing::RecalcLock>(*holder->db, QStringLiteral("Рассчитать Новый"));
            QVERIFY(lock->owns());
        }
        auto db = admin();
        auto age = [&](int seconds) {
            fb::execute(*db, QStringLiteral("update T_USERSSESION set USERSSESION_STAMP = "
                                            "dateadd(second, ?, current_timestamp) where USERSSESION_NPP = ?"),
                        {-seconds, holderKey});
        };
        auto holderRows = [&] {
            return scalar(*db, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = ?"),
                          {holderKey});
        };
        age(sessions::kStaleAfterSeconds + 30);
        for (const bool clerkJudge : {true, false}) {
            Program cashier(mainName, clerkJudge, clerkUser, QStringLiteral("Петрова А.А."));
            if (monthChange) {
                QCOMPARE(cashier.login(false), E::ExclusiveUserPresent);
                QCOMPARE(cashier.login(true), E::ExclusiveUserPresent);
                QVERIFY(!cashier.session.isValid());
            } else {
                QCOMPARE(cashier.login(false), E::Entered);
                cashier.makeCurrent();
                billing::RecalcLockHolder seen;
                QCOMPARE(billing::RecalcLock::state(*cashier.db, &seen), State::Held);
                QCOMPARE(seen.user, QStringLiteral("Иванов И.И."));
                try {
                    billing::RecalcLock taken(*cashier.db, QStringLiteral("Рассчитать Новый"));
                    QFAIL("the lock was taken beside its live holder");
                } catch (const billing::RecalcLockBusy &busy) {
                    QVERIFY2(busy.message().contains(QStringLiteral("Иванов И.И.")), qPrintable(busy.message()));
                }
                sessions::leave(*cashier.db, cashier.session);
            }
            QCOMPARE(holderRows(), qint64(1));
        }
        // The heartbeat's stamp is its own: it renews the session whatever
        // the window's thread is doing.
        beat->beatNow();
        QCOMPARE(scalar(*db, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = ? and "
                                            "datediff(second, USERSSESION_STAMP, current_timestamp) < 10"),
                        {holderKey}),
                 qint64(1));
        age(sessions::kStaleAfterSeconds + 30);

        // His program killed: its heartbeat's attachment goes with it; its
        // rows stay as it left them.
        beat->stop(false);
        beat.reset();
        holder->db->close();
        mark.reset();
        lock.reset();
        holder.reset();
        Program cashier(mainName, true, clerkUser, QStringLiteral("Петрова А.А."));
        cashier.makeCurrent();
        if (monthChange) {
            QCOMPARE(cashier.login(false), E::Entered);
        } else {
            QCOMPARE(billing::RecalcLock::state(*cashier.db), State::Stale);
            billing::RecalcLock taken(*cashier.db, QStringLiteral("Рассчитать Новый"));
            QVERIFY(taken.owns());
            QCOMPARE(cashier.login(false), E::Entered);
        }
        QCOMPARE(holderRows(), qint64(0));
        // The gone run's heartbeat row went with its session.
        QCOMPARE(scalar(*db, QStringLiteral("select count(*) from T_PROGRAM_RUN")), qint64(0));
    }

    // The month change's exclusive mark goes by the same rule: beside a
    // program that has reopened its connection it is refused, and the
    // program's session stays.
    void theMonthChangesExclusiveMarkSeesAReconnectedProgram()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        Program holder(mainName, true, accountant, QStringLiteral("Иванов И.И."));
        QCOMPARE(holder.login(false), sessions::Entry::Entered);
        holder.reconnect();
        const int holderKey = holder.session.key;
        auto db = admin();
        // The change's own program (the administrator's) sees the session
        // of a live run, whichever attachment of it is there now.
        sessions::current() = sessions::Session{};
        app().CurrentUserId = clerkUser;
        billing::ExclusiveMark mark(*db);
        QVERIFY(!mark.take());
        QCOMPARE(mark.otherSessions, 1);
        QCOMPARE(scalar(*db, QStringLiteral("select count(*) from T_USERSSESION where USERSSESION_NPP = ?"),
                        {holderKey}),
                 qint64(1));
    }
};

QTEST_GUILESS_MAIN(TestSessionRuns)
#include "tst_sessionruns.moc"

// fb::inTransaction runs a piece of work in a transaction: committed when it
// succeeds, rolled back when the work or the commit fails, with that failure
// passed on unchanged, also when the connection is gone by then.
#include "platform/fbdb.h"
#include "fbserver.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the work throws: the server's refusal of a statement, an error of the
// program, or nothing (the commit is refused instead).
enum class Failure { Statement, Program, Commit };

int rowCount(fb::Database &db, const QString &name)
{
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral("select count(*) from T_W where W_NAME = ?"));
    q.setParam(0, name);
    q.open();
    const int n = int(q.field(0).toInt());
    tr.commit();
    return n;
}

void insertRow(fb::Database &db, fb::Transaction &tr, const QString &name)
{
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral("insert into T_W (W_NAME) values (?)"));
    q.setParam(0, name);
    q.exec();
}

} // namespace

class TestTransactionScope : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    fb::Database m_db;

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("SCOPE.FDB"));
        fb::Database::create(path, false);
        m_db.setDatabaseName(path);
        m_db.open();
        fb::executeDdl(m_db, QStringLiteral("create table T_W (W_NAME varchar(20))"));
        fb::executeDdl(m_db, QStringLiteral("create exception E_REFUSED 'commit refused'"));
        // A transaction that asked for it is refused at its commit.
        fb::executeDdl(m_db, QStringLiteral(
            "create trigger T_REFUSE on transaction commit as begin "
            "if (rdb$get_context('USER_TRANSACTION', 'REFUSE') = '1') then exception E_REFUSED; end"));
    }

    void commitsWhatTheWorkDidAndReturnsItsResult()
    {
        fb::Transaction tr(&m_db);
        fb::Transaction *given = nullptr;
        bool running = false;
        const int got = fb::inTransaction(tr, [&](fb::Transaction &t) {
            given = &t;
            running = t.inTransaction();
            insertRow(m_db, t, QStringLiteral("committed"));
            return 42;
        });
        QCOMPARE(got, 42);
        QCOMPARE(given, &tr);
        QVERIFY(running);
        QVERIFY(!tr.inTransaction());
        QCOMPARE(rowCount(m_db, QStringLiteral("committed")), 1);

        // A transaction already running is the one used and committed; the
        // work may also take nothing.
        tr.start();
        insertRow(m_db, tr, QStringLiteral("before"));
        fb::inTransaction(tr, [&] { insertRow(m_db, tr, QStringLiteral("inside")); });
        QVERIFY(!tr.inTransaction());
        QCOMPARE(rowCount(m_db, QStringLiteral("before")), 1);
        QCOMPARE(rowCount(m_db, QStringLiteral("inside")), 1);
    }

    void workThatRollsBackItselfLeavesNothingToCommit()
    {
        fb::Transaction tr(&m_db);
        const bool written = fb::inTransaction(tr, [&] {
            insertRow(m_db, tr, QStringLiteral("refused"));
            tr.rollback();
            return false;
        });
        QVERIFY(!written);
        QVERIFY(!tr.inTransaction());
        QCOMPARE(rowCount(m_db, QStringLiteral("refused")), 0);
    }

    void failureRollsBackAndPassesTheErrorOn_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("statement refused") << Failure::Statement << QStringLiteral("T_NOWHERE");
        QTest::newRow("program error") << Failure::Program << QStringLiteral("the program gave up");
        QTest::newRow("commit refused") << Failure::Commit << QStringLiteral("commit refused");
    }

    void failureRollsBackAndPassesTheErrorOn()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, expected);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).left(20);
        fb::Transaction tr(&m_db);
        QString caught;
        bool afterThrow = false;
        try {
            fb::inTransaction(tr, [&](fb::Transaction &t) {
                insertRow(m_db, t, name);
                fb::Query q(&m_db, &t);
                switch (failure) {
                case Failure::Statement:
                    q.setSql(QStringLiteral("insert into T_NOWHERE values (1)"));
                    q.exec();
                    break;
                case Failure::Program:
                    throw std::runtime_error("the program gave up");
                case Failure::Commit:
                    q.setSql(QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'REFUSE', '1') from rdb$database"));
                    q.open();
                    break;
                }
                afterThrow = failure != Failure::Commit;
            });
            QFAIL("no error came out");
        } catch (const fb::Error &e) {
            QVERIFY(failure != Failure::Program);
            caught = e.message();
        } catch (const std::runtime_error &e) {
            QCOMPARE(failure, Failure::Program);
            caught = QString::fromUtf8(e.what());
        }
        QVERIFY(!afterThrow);
        QVERIFY2(caught.contains(expected), qPrintable(caught));
        QVERIFY(!tr.inTransaction());
        QCOMPARE(rowCount(m_db, name), 0);
    }

    // The rollback after the server went cannot reach it: what comes out is
    // the work's own error, not one of the lost connection. (The client
    // library ends such a transaction without reporting a failure, and the
    // engine ignores what a rollback trigger raises, so no real rollback can
    // be made to fail here; this is the nearest case.)
    void theWorksErrorSurvivesALostConnection()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        const QString name = server.remoteName(server.dataFolder() + QStringLiteral("/SCOPE.FDB"));
        fb::Database::create(name, false);
        fb::Database db(name);
        db.open();
        fb::Transaction tr(&db);
        try {
            fb::inTransaction(tr, [&] {
                fb::Query q(&db, &tr);
                q.setSql(QStringLiteral("select 1 from rdb$database"));
                q.open();
                server.kill();
                throw std::runtime_error("the work failed first");
            });
            QFAIL("no error came out");
        } catch (const fb::Error &e) {
            QFAIL(qPrintable(QStringLiteral("the rollback's error came out: ") + e.message()));
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("the work failed first"));
        }
        QVERIFY(!tr.inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestTransactionScope)
#include "tst_fbtransactionscope.moc"

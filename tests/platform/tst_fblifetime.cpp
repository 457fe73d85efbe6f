// A connection closed or destroyed before the transactions, queries and
// procedure calls made on it leaves none of them pointing at freed memory:
// using one afterwards raises an Error. Also built with the address
// sanitizer, which catches any such use that the plain build survives.
#include "platform/fbdb.h"

#include <QTemporaryDir>
#include <QtTest>

class TestLifetime : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    std::unique_ptr<fb::Database> openDb()
    {
        auto db = std::make_unique<fb::Database>(m_path);
        db->open();
        return db;
    }

private slots:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("LIFE.FDB"));
        fb::Database::create(m_path, false);
        auto db = openDb();
        fb::executeDdl(*db, QStringLiteral("create table T_L (L_ID integer, L_NAME varchar(10))"));
        fb::executeDdl(*db, QStringLiteral(
            "create procedure P_L (A integer) returns (B integer) as begin B = A + 1; end"));
        fb::execute(*db, QStringLiteral("insert into T_L values (1, 'one')"));
    }

    void destroyingTheDatabaseFirst()
    {
        auto db = openDb();
        fb::Transaction tr(db.get());
        fb::Query shared(db.get(), &tr);
        fb::Query own(db.get());
        fb::StoredProc sp(db.get());
        shared.setSql(QStringLiteral("select L_NAME from T_L"));
        shared.open(); // a prepared statement and a running transaction
        own.setSql(QStringLiteral("insert into T_L values (:I, 'x')"));
        own.setParam(QStringLiteral("I"), 2);
        own.exec(); // its own transaction, left open
        sp.setProcName(QStringLiteral("P_L"));
        sp.setParam(QStringLiteral("A"), 1);
        sp.execProc();
        QCOMPARE(sp.output(QStringLiteral("B")).toInt(), 2);
        QVERIFY(tr.inTransaction());

        db.reset();

        QVERIFY(!tr.inTransaction());
        // The rows already fetched stay readable.
        QCOMPARE(shared.field(0).toString(), QStringLiteral("one"));
        QVERIFY_THROWS_EXCEPTION(fb::Error, shared.open());
        QVERIFY_THROWS_EXCEPTION(fb::Error, own.exec());
        QVERIFY_THROWS_EXCEPTION(fb::Error, sp.execProc());
        QVERIFY_THROWS_EXCEPTION(fb::Error, tr.start());
        tr.commit();
        tr.rollback();

        // Given a database again, they work again.
        auto again = openDb();
        tr.setDefaultDatabase(again.get());
        shared.setDatabase(again.get());
        shared.open();
        QCOMPARE(shared.rowCount(), 1); // the insert was rolled back with the database
        tr.commit();
        sp.setDatabase(again.get());
        sp.execCommit();
        QCOMPARE(sp.output(QStringLiteral("B")).toInt(), 2);
    }

    void closingTheDatabaseFirst()
    {
        auto db = openDb();
        fb::Query q(db.get());
        q.setSql(QStringLiteral("select count(*) from T_L"));
        q.open();
        fb::StoredProc sp(db.get());
        sp.setProcName(QStringLiteral("P_L"));
        sp.setParam(QStringLiteral("A"), 5);
        sp.execProc();
        db->close();
        QVERIFY(!q.transaction()->inTransaction());
        QVERIFY_THROWS_EXCEPTION(fb::Error, q.open());
        QVERIFY_THROWS_EXCEPTION(fb::Error, sp.execProc());
        db->open();
        q.open();
        QCOMPARE(q.field(0).toInt(), 1);
        sp.execProc();
        QCOMPARE(sp.output(QStringLiteral("B")).toInt(), 6);
    }

    // A transaction destroyed before the queries and calls running in it.
    void destroyingTheTransactionFirst()
    {
        auto db = openDb();
        auto tr = std::make_unique<fb::Transaction>(db.get());
        fb::Query q(db.get(), tr.get());
        fb::StoredProc sp(db.get(), tr.get());
        q.setSql(QStringLiteral("select L_ID from T_L"));
        q.open();
        sp.setProcName(QStringLiteral("P_L"));
        sp.execProc();
        tr.reset();
        QVERIFY_THROWS_EXCEPTION(fb::Error, q.open());
        QVERIFY_THROWS_EXCEPTION(fb::Error, sp.execProc());
        QVERIFY_THROWS_EXCEPTION(fb::Error, q.execCommit());
    }

    // Objects going away in any order: the database in the middle.
    void destructionOrders()
    {
        for (int order = 0; order < 3; ++order) {
            auto db = openDb();
            auto tr = std::make_unique<fb::Transaction>(db.get());
            auto q = std::make_unique<fb::Query>(db.get(), tr.get());
            auto sp = std::make_unique<fb::StoredProc>(db.get(), tr.get());
            q->setSql(QStringLiteral("select L_ID from T_L"));
            q->open();
            sp->setProcName(QStringLiteral("P_L"));
            sp->execProc();
            if (order == 0) { db.reset(); q.reset(); sp.reset(); tr.reset(); }
            if (order == 1) { tr.reset(); db.reset(); sp.reset(); q.reset(); }
            if (order == 2) { q.reset(); db.reset(); tr.reset(); sp.reset(); }
        }
    }
};

QTEST_GUILESS_MAIN(TestLifetime)
#include "tst_fblifetime.moc"

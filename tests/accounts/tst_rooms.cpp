// Rooms of an account: the write and the delete each recount the account's
// number of rooms in the same transaction.
#include "accounts/rooms.h"
#include "dbfixture.h"

#include <QtTest>

using namespace accounts;

class TestRooms : public QObject {
    Q_OBJECT
    AccountsFixture f;

    Card room(int account, int number)
    {
        Card c;
        c[QStringLiteral("NUMLS_KOMNAT_NOMLS_ID")] = account;
        c[QStringLiteral("NUMLS_KOMNAT_NOMERCIFRA")] = number;
        c[QStringLiteral("NUMLS_KOMNAT_GP")] = *Decimal::parse(QStringLiteral("12.35"));
        return c;
    }
    int komls(int a) { return f.count(QStringLiteral("select LS_KOMLS from T_LS where LS_NPP = ?"), {a}); }
    int rows(int a) { return f.count(QStringLiteral("select count(*) from T_NUMLS_KOMNAT where NUMLS_KOMNAT_NOMLS_ID = ?"), {a}); }

private slots:
    void init() { QVERIFY(f.open()); }
    void cleanup() { f.close(); }

    void procedureInputsInOrder()
    {
        QStringList names;
        for (const QString &r : f.dump(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters where "
                                                      "rdb$procedure_name = 'T_NUMLS_KOMNAT_I' and rdb$parameter_type = 0 "
                                                      "order by rdb$parameter_number")))
            names << r.trimmed();
        QCOMPARE(names, roomColumns());
    }

    void countFollowsAddsAndDeletes()
    {
        const int a = f.account();
        const int other = f.account();
        const int r1 = writeRoom(*f.main, room(a, 1), -1);
        QCOMPARE(komls(a), 1);
        const int r2 = writeRoom(*f.main, room(a, 2), -1);
        writeRoom(*f.main, room(other, 1), -1);
        QCOMPARE(komls(a), 2);
        QCOMPARE(komls(a), rows(a));
        // No type chosen: stored -1.
        QCOMPARE(f.count(QStringLiteral("select NUMLS_KOMNAT_TIPKOMNAT_ID from T_NUMLS_KOMNAT where NUMLS_KOMNAT_NPP = ?"), {r1}), -1);
        deleteRoom(*f.main, r2);
        QCOMPARE(komls(a), 1);
        QCOMPARE(komls(a), rows(a));
        QCOMPARE(komls(other), 1);
    }

    void failureLeavesRoomsAndCount()
    {
        const int a = f.account();
        const int r = writeRoom(*f.main, room(a, 1), -1);
        QVERIFY_THROWS_EXCEPTION(fb::Error, writeRoom(*f.main, room(a, 2), -1, failHere));
        QCOMPARE(rows(a), 1);
        QVERIFY_THROWS_EXCEPTION(fb::Error, deleteRoom(*f.main, r, failHere));
        QCOMPARE(rows(a), 1);
        QCOMPARE(komls(a), 1);
    }
};

QTEST_GUILESS_MAIN(TestRooms)
#include "tst_rooms.moc"

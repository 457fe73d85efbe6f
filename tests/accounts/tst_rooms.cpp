// Rooms of an account: the write and the delete each recount the account's
// number of rooms in the same transaction.
#include "accounts/rooms.h"
#include "dbfixture.h"
#include "testsupport.h"
#include "accounts/residentswindows.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "shell/numberedit.h"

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

    void openApp()
    {
        f.ensureBooks({"S_TIPKOMNAT", "S_POL", "S_TIPPROG", "S_RODSTVO"});
        testsupport::openMainOn(*f.set);
    }
    template <typename T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }
    void closeWindows(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            if (auto *w = windows::instance(QString::fromLatin1(n))) {
                if (auto *e = qobject_cast<refbooks::BookEditor *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
            }
        app().IBDatabase1.close();
    }

private slots:
    void initTestCase() { accounts::registerResidentWindows(); }
    void init() { QVERIFY(f.open()); }
    void cleanup()
    {
        closeWindows({"A_T_NUMLS_KOMNAT_E", "A_T_NUMLS_KOMNAT"});
        f.close();
    }

    void windowsAddAndDeleteKeepTheCount()
    {
        const int a = f.account();
        openApp();
        QWidget host;
        auto *l = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_NUMLS_KOMNAT"));
        l->dock(&host, a);
        host.show();
        auto *e = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_NUMLS_KOMNAT_E"));
        for (int n : {1, 2}) {
            e->EditNpp = -1;
            e->CallerCaption = QStringLiteral("Комнаты");
            e->ParentKey = a;
            e->Caller = l;
            e->show();
            child<IntegerEdit>(e, "NUMLS_KOMNAT_NOMERCIFRA")->setValue(n);
            child<QLineEdit>(e, "NUMLS_KOMNAT_GP")->setText(QStringLiteral("14.5"));
            QVERIFY(e->save());
            e->CloseWithoutAsking = true;
            e->close();
            QCOMPARE(komls(a), n);
        }
        QCOMPARE(l->rowCount(), 2);
        QCOMPARE(f.dump(QStringLiteral("select NUMLS_KOMNAT_NOMERCIFRA, NUMLS_KOMNAT_GP, NUMLS_KOMNAT_TIPKOMNAT_ID from "
                                       "T_NUMLS_KOMNAT order by 1")),
                 (QStringList{"1|14.5000|-1", "2|14.5000|-1"}));
        msg::Script script;
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(script.texts(), QStringList{"Удалить текущую запись?"});
        QCOMPARE(komls(a), 1);
        QCOMPARE(komls(a), rows(a));
        QCOMPARE(l->rowCount(), 1);
    }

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

QTEST_MAIN(TestRooms)
#include "tst_rooms.moc"

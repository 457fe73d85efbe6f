// A book's row deleted from its list while another user, at another
// computer, gives it to an account, on a Firebird server: whichever comes
// first, no account is left naming a deleted row, and the one who comes
// second is told in words. The clerk's save is paused between the account's
// rows and the hold of the rows it gives, or between the hold and its
// commit; the delete is made from the list as a user makes it, or is in
// progress at another connection while the save comes.
#include "accounts/accountrecord.h"
#include "accounts/accountstore.h"
#include "dbtest.h"
#include "fbserver.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"
#include "tablerows.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using testsupport::scalarOf;

const accounts::Period kPeriod{2, 2010, QStringLiteral("Март 2010")};
const QString kQuestion = QStringLiteral("Удалить текущую запись?");

// A clerk at another computer saving a new account that names the book's
// row, on a connection of his own and a thread of his own; his save may
// stop at one of its steps until the test lets it go on.
class Clerk {
public:
    explicit Clerk(const QString &name) : m_db(name)
    {
        m_db.setParams({QStringLiteral("lc_ctype=UTF8")});
        m_db.open();
        attachment = scalarOf(m_db, QStringLiteral("select current_connection from rdb$database"));
    }
    ~Clerk()
    {
        release();
        if (m_thread.joinable())
            m_thread.join();
    }

    void save(accounts::Card card, const QString &pauseAt)
    {
        m_pauseAt = pauseAt;
        m_thread = std::thread([this, card] {
            try {
                written = accounts::writeAccount(m_db, card, -1, true, accounts::ShareStep::None, kPeriod,
                                                 [this](const QString &step) { pause(step); });
            } catch (const fb::Error &e) {
                refusal = e.message();
            }
        });
    }
    // Waits until the save stands at its step.
    bool waitPaused()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(testsupport::waitGuardMs), [this] { return m_paused; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }
    void finish()
    {
        release();
        m_thread.join();
    }

    qint64 attachment = 0;
    int written = -1;
    QString refusal;

private:
    void pause(const QString &step)
    {
        if (step != m_pauseAt)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_paused = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_released; });
    }
    fb::Database m_db;
    std::thread m_thread;
    QString m_pauseAt;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_paused = false, m_released = false;
};

} // namespace

class TestBookDeleteRace : public QObject {
    Q_OBJECT
    testsupport::FirebirdServer server;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_house = 0;
    int m_department = 0;

    fb::Database &main() { return app().IBDatabase1; }
    QString mainName() const { return server.remoteName(m_set->mainPath()); }

    accounts::Card card()
    {
        accounts::Card c = accounts::newAccountCard(main());
        c[QStringLiteral("LS_ADRES_ID")] = m_house;
        c[QStringLiteral("LS_NOMLS")] = QStringLiteral("501");
        c[QStringLiteral("LS_GCJS_ID")] = m_department;
        return c;
    }
    qint64 departmentRows() { return scalarOf(main(), QStringLiteral("select count(*) from S_GCJS where GCJS_NPP = ?"), {m_department}); }
    qint64 accountsNamingIt()
    {
        return scalarOf(main(), QStringLiteral("select count(*) from T_LS where LS_GCJS_ID = ?"), {m_department});
    }
    // Accounts naming a department that is no longer there.
    qint64 danglingAccounts()
    {
        return scalarOf(main(), QStringLiteral("select count(*) from T_LS where LS_GCJS_ID > 0 "
                                               "and not exists (select 1 from S_GCJS where GCJS_NPP = LS_GCJS_ID)"));
    }
    // The department's delete from its list, as a user makes it.
    QStringList deleteFromTheList()
    {
        refbooks::BookList *list = windows::instanceAs<refbooks::BookList>(QStringLiteral("A_S_GCJS"));
        list->show();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->value(r, QStringLiteral("GCJS_NPP")).toInt() == m_department)
                list->setCurrentRow(r);
        msg::Script script;
        script.answer(msg::Button::Yes);
        list->deleteRow();
        list->hide();
        return script.texts();
    }
    QString goneText() const
    {
        return QStringLiteral("Элемент справочника \"Отделы ГЦЖС\" под кодом %1 удален другим пользователем. "
                              "Изменения не записаны: выберите другой элемент.")
            .arg(m_department);
    }

private slots:
    void initTestCase() { REQUIRE_FIREBIRD_SERVER(server); }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppSet({mainName(), server.remoteName(m_set->chargesPath()), server.remoteName(m_set->calcPath())},
                                {kPeriod.month0, kPeriod.year, kPeriod.name});
        app().AdminSetupMode = false;
        refbooks::registerBooks();
        m_house = int(scalarOf(main(), QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP")));
        m_department = int(scalarOf(main(), QStringLiteral("insert into S_GCJS (GCJS_NAME) values ('Северный') "
                                                           "returning GCJS_NPP")));
    }
    void cleanup()
    {
        app().closeConnections();
        m_set.reset();
    }

    // The delete from the list while the clerk's save stands at a step:
    // past its account's rows but before the hold, the delete finds no use
    // and goes, and the save, meeting it, is refused in words; holding the
    // row, the save makes the delete refuse in words, and goes on.
    void aDeleteBesideASave_data()
    {
        QTest::addColumn<QString>("pauseAt");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("the save has written the account") << "written" << true;
        QTest::newRow("the save holds the row") << "held" << false;
    }
    void aDeleteBesideASave()
    {
        QFETCH(QString, pauseAt);
        QFETCH(bool, deleted);
        Clerk clerk(mainName());
        clerk.save(card(), pauseAt);
        QVERIFY(clerk.waitPaused());

        const QStringList told = deleteFromTheList();
        clerk.finish();
        if (deleted) {
            QCOMPARE(told, QStringList{kQuestion});
            QCOMPARE(departmentRows(), 0);
            QCOMPARE(clerk.refusal, goneText());
            QCOMPARE(clerk.written, -1);
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_LS")), 0);
        } else {
            QCOMPARE(told, (QStringList{kQuestion, usage::busyElementText()}));
            QCOMPARE(clerk.refusal, QString());
            QCOMPARE(departmentRows(), 1);
            QCOMPARE(accountsNamingIt(), 1);
            // Deleted again, it is refused as used, in words naming the account.
            QStringList shown;
            testsupport::onNextModal([&](QWidget *w) {
                if (auto *m = qobject_cast<MessageWindow *>(w))
                    shown = m->lines();
                w->close();
            });
            QCOMPARE(deleteFromTheList(), QStringList{});
            QCOMPARE(shown.value(0),
                     QStringLiteral("Внимание! Удаление невозможно, т.к. этот элемент справочника используется в л.с.:"));
            QVERIFY(shown.value(2).startsWith(QStringLiteral("л/с 501")));
            QCOMPARE(departmentRows(), 1);
        }
        QCOMPARE(danglingAccounts(), 0);
    }

    // The save while another user's delete of the row is in progress: it
    // waits for him; committed, the save is refused in words and writes
    // nothing; undone, the save goes on and the account names the row.
    void aSaveBesideADeleteInProgress_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("the delete committed") << true;
        QTest::newRow("the delete undone") << false;
    }
    void aSaveBesideADeleteInProgress()
    {
        QFETCH(bool, committed);
        testsupport::RowHold deleting(mainName());
        deleting.take(QStringLiteral("delete from S_GCJS where GCJS_NPP = ?"), m_department);

        Clerk clerk(mainName());
        const auto waits = [&] {
            return scalarOf(main(), QStringLiteral("select coalesce(sum(r.MON$RECORD_WAITS), 0) + "
                                                   " coalesce(sum(r.MON$RECORD_CONFLICTS), 0) from MON$ATTACHMENTS a "
                                                   "join MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID "
                                                   "where a.MON$ATTACHMENT_ID = ?"),
                            {clerk.attachment});
        };
        const qint64 before = waits();
        clerk.save(card(), QString());
        // The save has met the delete (it waits for its end).
        QTRY_VERIFY_WITH_TIMEOUT(waits() > before, testsupport::waitGuardMs);
        if (committed)
            deleting.commit();
        else
            deleting.rollback();
        clerk.finish();
        if (committed) {
            QCOMPARE(clerk.refusal, goneText());
            QCOMPARE(departmentRows(), 0);
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from T_LS")), 0);
        } else {
            QCOMPARE(clerk.refusal, QString());
            QVERIFY(clerk.written > 0);
            QCOMPARE(accountsNamingIt(), 1);
        }
        QCOMPARE(danglingAccounts(), 0);
    }
};

QTEST_MAIN(TestBookDeleteRace)
#include "tst_bookdeleterace.moc"

// The check of what the full recalculation could not charge runs inside the
// recalculation's wait window, with the accounts as its bar: the window keeps
// painting and says what is going on until the check ends.
#include "billing/calculationgaps.h"
#include "billing/fullrecalcwindows.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>


// Runs the full recalculation on a temporary database where the procedure that checks one account
// is replaced by a slow one, so the test can look at the wait window while the check is still
// busy. The two sides meet in two probe tables: the procedure adds a row to T_PROBE_STARTED, a
// timer in the test sees it, reads the window and adds a row to T_PROBE_GO, and the procedure then
// reports one gap and ends. init must finish its fixture before the application's connections
// open. The closing message and the log are compared after the recalculation returns.
class TestFullRecalcGaps : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

private slots:
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        fb::Database db(m_set->mainPath());
        db.setParams({QStringLiteral("lc_ctype=UTF8")});
        db.open();
        const int street = int(testsupport::scalar(
            QStringLiteral("insert into S_STREET (STREET_NAME) values ('Садовая') returning STREET_NPP"), {}, &db));
        // Street, house 14 and flat 5 of account 1001 come back at the end of the test, in the log
        // line that names the account.
        const int house = int(testsupport::scalar(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA) "
                                                                  "values (?, 14) returning ADRES_NPP"),
                                                   {street}, &db));
        fb::execute(db, QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KPROG_ALL, LS_KVPROG_ALL) "
                                       "values ('1001', ?, 5, 1, 0)"),
                    {house});
        // The check of an account tells the test that it runs, then waits
        // until the test has looked at the screen (at most 20 s).
        fb::execute(db, QStringLiteral("create table T_PROBE_STARTED (N integer)"));
        fb::execute(db, QStringLiteral("create table T_PROBE_GO (N integer)"));
        // The autonomous transaction commits the started row at once, so another connection sees
        // it while the procedure is still running. The loop also opens a new one on each pass,
        // because a single snapshot would not show a go row committed later. cast('NOW') gives the
        // running clock; CURRENT_TIMESTAMP stands still inside the procedure and the 20 s limit
        // would not work.
        fb::execute(db, QStringLiteral(
            "create or alter procedure RASHET_CHECK_LS (NOMLS_ID integer) "
            "returns (USLUG_NPP integer, USLUG_NAME varchar(150), PRICHINA varchar(100)) as "
            "declare variable n integer = 0; "
            "declare variable since timestamp; "
            "begin "
            "  in autonomous transaction do insert into T_PROBE_STARTED (N) values (:NOMLS_ID); "
            "  since = cast('NOW' as timestamp); "
            "  while (n = 0 and datediff(second from since to cast('NOW' as timestamp)) < 20) do "
            "    in autonomous transaction do select count(*) from T_PROBE_GO into :n; "
            "  USLUG_NPP = 1; USLUG_NAME = 'Газ'; PRICHINA = 'нет тарифа'; "
            "  suspend; "
            "end"));
        db.close();
        AppContext &a = app();
        const QList<QPair<fb::Database *, QString>> dbs{{&a.IBDatabase1, m_set->mainPath()},
                                                        {&a.IBDatabaseNach, m_set->chargesPath()},
                                                        {&a.IBDatabaseArhive, m_set->calcPath()}};
        for (const auto &d : dbs) {
            d.first->setDatabaseName(d.second);
            d.first->setParams({QStringLiteral("lc_ctype=UTF8")});
            d.first->open();
        }
        // The month counts from 0, so 0 with 2024 is January 2024.
        testsupport::setOpenPeriod(0, 2024, QStringLiteral("Январь 2024"));
        a.ArchiveMode = false;
        // The log window outlives a single run, so old lines go first and a match later can come
        // from this recalculation alone.
        formRichText()->clearLines();
    }

    void cleanup()
    {
        // The connections close before the set that holds their databases is destroyed.
        app().closeConnections();
        m_set.reset();
    }

    void theCheckRunsUnderTheWaitWindowWithItsBar()
    {
        // What the screen shows while the check of the account runs.
        fb::Database watch(m_set->mainPath());
        watch.setParams({QStringLiteral("lc_ctype=UTF8")});
        // The timer gets a connection of its own, because the application's are busy with the
        // recalculation while it polls.
        watch.open();
        bool looked = false;
        bool working = false;
        QString text;
        bool bar = false;
        QTimer tick;
        tick.setInterval(10);
        // Fires while runRecalcAllAccountsFull is still on the stack, which works because the wait
        // keeps handling events. The locals it captures by reference outlive the last tick, as the
        // timer is stopped before the comparisons.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (looked || testsupport::scalar(QStringLiteral("select count(*) from T_PROBE_STARTED"), {}, &watch) == 0)
                return;
            working = ThreadWindow::workRunning();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *wait = qobject_cast<WaitWidget *>(w); wait && wait->isVisible()) {
                    text = wait->text();
                    bar = wait->hasBar();
                }
            // The window appears after its delay: looked at once it is there.
            if (text.isEmpty() && working)
                return;
            // This is reached with no text too if no work is running. The procedure is then
            // released instead of waiting out its limit, and the checks below report the failure.
            looked = true;
            fb::execute(watch, QStringLiteral("insert into T_PROBE_GO (N) values (1)"));
        });
        tick.start();
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        tick.stop();
        // The probe procedure returns one row for the one account, hence a notice for 1 gap,
        // joined to the usual closing text in a single message.
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText + u'\n' + billing::calculationGapsNotice(1)});
        QVERIFY(looked);
        QVERIFY(working);
        QVERIFY2(text.startsWith(billing::kRecalcWaitText), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("не начислено")), qPrintable(text));
        QVERIFY(bar);
        // And what it found is in the log.
        const QStringList lines = formRichText()->lines();
        QVERIFY2(lines.contains(QStringLiteral("Л/с 1001 (Садовая д.14 кв.5): услуга \"Газ\": нет тарифа")),
                 qPrintable(lines.join(u'\n')));
    }
};

int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestFullRecalcGaps t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_fullrecalcgaps.moc"

// The calculation database's triggers around a transfer killed halfway: the
// real transfer runs in a child process that dies by SIGKILL at each step;
// whatever it left switched off is switched on again by the next transfer,
// and by the program's start unless a recalculation by certificate (which
// transfers) holds its lock. Without that, the key triggers stay off and
// every later recalculation fails on a row without its key.
#include "certificates/certificaterun.h"
#include "dbtest.h"
#include "killchild.h"
#include "platform/fbdb.h"
#include "program/registerall.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/mainform.h"
#include "shell/startuprepairs.h"
#include "shell/transferdb.h"
#include "testsupport.h"

#include <QApplication>
#include <QtTest>

namespace {

QStringList inactiveTriggers(fb::Database &db)
{
    return testsupport::dump(QStringLiteral("select trim(rdb$trigger_name) from rdb$triggers where "
                                            "coalesce(rdb$system_flag, 0) = 0 and rdb$trigger_inactive = 1 order by 1"),
                             {}, &db);
}

// A charge row without its key, as the server's charge procedures write it:
// the key trigger must fill it in.
QString chargeWithoutKey(fb::Database &db)
{
    try {
        fb::execute(db, QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID) values (1)"));
    } catch (const fb::Error &e) {
        return e.message();
    }
    return {};
}

// The child: one transfer of account 1 from the main database into the
// calculation database, killed at the step.
int runChild(const QStringList &args)
{
    fb::Database source(args.value(2));
    fb::Database dest(args.value(3));
    transferdb::Options opt;
    opt.midway = testsupport::dieAt(args.value(4));
    transferdb::transferAccount(source, dest, 1, opt);
    return 3; // the step never came
}

} // namespace

class TestTransferTriggers : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> set;

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }

    void init()
    {
        set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(set->isValid());
        fb::Database main(set->mainPath());
        main.open();
        fb::execute(main, QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS) values (1, '001')"));
        // One trigger the office had switched off itself: it stays off.
        fb::Database calc(set->calcPath());
        calc.open();
        fb::executeDdl(calc, QStringLiteral(
            "CREATE TRIGGER TR_WAS_OFF FOR T_GILEC INACTIVE BEFORE INSERT AS BEGIN NEW.GILEC_NOMLS_ID = -5; END"));
    }

    void cleanup()
    {
        app().closeConnections();
        set.reset();
    }

    void killedTransferIsMended_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("mendedBy");
        for (const char *step : {"recorded", "off", "copied", "on"})
            for (const char *by : {"next transfer", "start"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(step), QLatin1String(by))))
                    << QString::fromLatin1(step) << QString::fromLatin1(by);
    }
    void killedTransferIsMended()
    {
        QFETCH(QString, step);
        QFETCH(QString, mendedBy);
        const QString killed = testsupport::runKilledChild({set->mainPath(), set->calcPath()}, step);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));

        fb::Database calc(set->calcPath());
        calc.open();
        // What the kill left: the record of every trigger it switched off.
        QVERIFY(transferdb::switchedOffTriggers(calc).contains(QStringLiteral("T_NACHFULL_BI")));
        QVERIFY(!transferdb::switchedOffTriggers(calc).contains(QStringLiteral("TR_WAS_OFF")));
        if (step == QLatin1String("off") || step == QLatin1String("copied"))
            QVERIFY(!chargeWithoutKey(calc).isEmpty()); // the fault the office met
        calc.close();

        if (mendedBy == QLatin1String("next transfer")) {
            fb::Database source(set->mainPath());
            transferdb::transferAccount(source, calc, 1);
        } else {
            QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
            startup::runRepairs();
            app().closeConnections();
        }
        calc.open();
        QCOMPARE(inactiveTriggers(calc), QStringList{QStringLiteral("TR_WAS_OFF")});
        QVERIFY(transferdb::switchedOffTriggers(calc).isEmpty());
        const QString fault = chargeWithoutKey(calc);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A recalculation by certificate that is on (its lock held by another
    // connection) keeps its triggers off: the start leaves them alone.
    void startLeavesARunningTransferAlone()
    {
        const QString killed = testsupport::runKilledChild({set->mainPath(), set->calcPath()}, QStringLiteral("off"));
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        fb::Database other(set->mainPath());
        other.open();
        const certificates::CertificateRunLock running(other);
        QVERIFY(running.held());
        QCOMPARE(connection::connectPath(set->mainPath()), connection::Outcome::Connected);
        startup::runRepairs();
        QVERIFY(!transferdb::switchedOffTriggers(app().IBDatabaseArhive).isEmpty());
        QVERIFY(inactiveTriggers(app().IBDatabaseArhive).contains(QStringLiteral("T_NACHFULL_BI")));
    }
};

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args);
    TestTransferTriggers t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_transfertriggers.moc"

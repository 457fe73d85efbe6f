// Saving the settings of the open period: the caption, the archive mode and
// the archive guard follow the row at once.
#include "billing/globalsettings.h"
#include "billing/monthchange.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "testsupport.h"

#include <QtTest>

// Follows the settings row from the database to the application's state and back:
// readGlobalSettings fills a struct, a test alters and saves it, and RefreshCurrentPeriod reads
// the row again, fills the period fields and returns the caption. The application context is
// shared by the tests, so init opens it on fresh temporary databases and sets both mode flags to
// false. Those flags decide whether a save is taken: ArchiveMode makes it refuse, and
// AdminSetupMode lifts that refusal.
class TestGlobalSettings : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;

private slots:
    void init()
    {
        m_set = new testsupport::TempDatabaseSet;
        QVERIFY(m_set->isValid());
        AppContext &a = app();
        // Connections left open by anything earlier are dropped before the context is pointed at
        // the new databases.
        a.closeConnections();
        testsupport::openAppOn(*m_set);
        // The flags live in the context, not in the test object. A test that ends with an archive
        // and the administrator mode on would otherwise hand both to the next one.
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
    }
    void cleanup()
    {
        app().closeConnections();
        delete m_set;
    }

    void refreshReadsThePeriod()
    {
        // The call comes first because it also fills the CurrentPeriod fields compared below.
        const QString caption = RefreshCurrentPeriod();
        // The test databases are made for February 2008.
        QCOMPARE(app().CurrentPeriodMonth, 1);
        QCOMPARE(app().CurrentPeriodYear, 2008);
        // The context holds the name with a capital letter, while the row and the caption keep it
        // in lower case.
        QCOMPARE(app().CurrentPeriodName, QStringLiteral("Февраль 2008"));
        QVERIFY(caption.startsWith(QStringLiteral("Орвета:Домсчёт. Период: ")));
        QVERIFY(!caption.endsWith(QStringLiteral(". АРХИВ")));
        QVERIFY(!app().ArchiveMode);
    }

    // The name of the first period is written as the month change writes the
    // next one's; the caption tells the administrator mode while it lasts.
    void periodNameAndModeInTheCaption()
    {
        QCOMPARE(billing::readGlobalSettings().name, billing::monthNameLower(1) + QStringLiteral(" 2008"));
        app().AdminSetupMode = true;
        // The mode is read when the caption is built, so switching the flag needs no save to show
        // up or to vanish.
        QCOMPARE(RefreshCurrentPeriod(),
                 QStringLiteral("Орвета:Домсчёт. Период: февраль 2008 (+) РЕЖИМ НАСТРОЙКИ АДМИНИСТРАТОРОМ!"));
        app().AdminSetupMode = false;
        QCOMPARE(RefreshCurrentPeriod(), QStringLiteral("Орвета:Домсчёт. Период: февраль 2008"));
    }

    void archiveFlagFollowsTheSave()
    {
        msg::Script script;
        billing::GlobalSettings s = billing::readGlobalSettings();
        // A key of 1 or more shows that a row was really read.
        QVERIFY(s.npp >= 1);
        s.name = QStringLiteral("декабрь 2015");
        // Months count from 0 here, so 11 is December.
        s.month0 = 11;
        s.year = 2015;
        s.days = 31;
        s.archive = 1;
        s.refinancingRate = *Decimal::parse(QStringLiteral("8.250"));
        // The save that turns the archive on is itself accepted, since the refusal looks at the
        // session's ArchiveMode, still false here, and not at the value being written.
        QVERIFY(billing::saveGlobalSettings(s));
        const QString archived = RefreshCurrentPeriod();
        QCOMPARE(archived, QStringLiteral("Орвета:Домсчёт. Период: декабрь 2015. АРХИВ"));
        QVERIFY(app().ArchiveMode);
        QCOMPARE(app().CurrentPeriodMonth, 11);
        QCOMPARE(app().CurrentPeriodYear, 2015);
        QCOMPARE(app().CurrentPeriodName, QStringLiteral("Декабрь 2015"));
        QVERIFY(script.shown().isEmpty());

        // From now on every change is refused, the settings save included.
        QVERIFY(ArchiveRefusesChange());
        s.archive = 0;
        // Asking for archive 0 does not help, because the mode is already on for the session. The
        // two messages compared next come from the guard call and from this save, in that order.
        QVERIFY(!billing::saveGlobalSettings(s));
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("В архивной базе нельзя делать изменения"),
                                              QStringLiteral("В архивной базе нельзя делать изменения")}));
        QCOMPARE(script.shown().last().caption, QStringLiteral("Внимание"));
        QCOMPARE(billing::readGlobalSettings().archive, 1);

        // The archive chord clears the mode for the session; saving "нет"
        // then clears the flag in the database, and caption and guard follow.
        script.clear();
        // The mode has to be lifted before the save; in the other order the save is refused as
        // above.
        app().ArchiveMode = false;
        QVERIFY(billing::saveGlobalSettings(s));
        const QString plain = RefreshCurrentPeriod();
        QCOMPARE(plain, QStringLiteral("Орвета:Домсчёт. Период: декабрь 2015"));
        QVERIFY(!app().ArchiveMode);
        QVERIFY(!ArchiveRefusesChange());
        QVERIFY(script.shown().isEmpty());
        const billing::GlobalSettings back = billing::readGlobalSettings();
        QCOMPARE(back.archive, 0);
        QCOMPARE(back.days, 31);
        // The rate was written as 8.250 and equals 8.25, so the trailing zero plays no part in the
        // comparison.
        QCOMPARE(back.refinancingRate, *Decimal::parse(QStringLiteral("8.25")));
    }

    void administratorMayChangeAnArchive()
    {
        msg::Script script;
        billing::GlobalSettings s = billing::readGlobalSettings();
        s.archive = 1;
        QVERIFY(billing::saveGlobalSettings(s));
        // RefreshCurrentPeriod is not called in this test: the save alone updates the context,
        // both the mode here and the year below.
        QVERIFY(app().ArchiveMode);
        app().AdminSetupMode = true;
        s.year = 2009;
        QVERIFY(billing::saveGlobalSettings(s));
        QCOMPARE(app().CurrentPeriodYear, 2009);
        QVERIFY(script.shown().isEmpty());
    }

    // The month change sets the archive flag alone through its own procedure.
    void archiveFlagProcedure()
    {
        const billing::GlobalSettings before = billing::readGlobalSettings();
        // The procedure writes to the database behind the application's back, so the context
        // learns of the flag through the refresh on the next line. The name, month and year are
        // compared to show that it leaves them alone.
        fb::execute(app().IBDatabase1, QStringLiteral("execute procedure T_GLOBAL_SETTINGS_U_ARH(1)"));
        QVERIFY(RefreshCurrentPeriod().endsWith(QStringLiteral(". АРХИВ")));
        billing::GlobalSettings after = billing::readGlobalSettings();
        QCOMPARE(after.archive, 1);
        after.archive = before.archive;
        QCOMPARE(after.name, before.name);
        QCOMPARE(after.month0, before.month0);
        QCOMPARE(after.year, before.year);
        fb::execute(app().IBDatabase1, QStringLiteral("execute procedure T_GLOBAL_SETTINGS_U_ARH(0)"));
        QVERIFY(!RefreshCurrentPeriod().endsWith(QStringLiteral(". АРХИВ")));
        QVERIFY(!app().ArchiveMode);
    }

    void theSavePreparesTheLedgerInserts()
    {
        // With the definitions emptied first, the 102 found below must have been put there by the
        // save. The row itself is saved unchanged.
        app().IBStoredProcKOPLATEINSRT.clearParams();
        billing::GlobalSettings s = billing::readGlobalSettings();
        QVERIFY(billing::saveGlobalSettings(s));
        const auto &defs = app().IBStoredProcKOPLATEINSRT.paramDefs();
        QCOMPARE(defs.size(), 102);
        // Money and quantities go as exact numbers.
        for (const auto &d : defs)
            QVERIFY2(d.type != fb::StoredProc::ParamType::Float, qPrintable(d.name));
        QCOMPARE(app().IBStoredProcKOPLATEINSRT.procName(), QStringLiteral("T_KOPLATE_I"));
        QCOMPARE(app().IBStoredProcOPLATINSRT.procName(), QStringLiteral("T_KOPLATEOPLAT_I"));
    }
};

QTEST_MAIN(TestGlobalSettings)
#include "tst_globalsettings.moc"

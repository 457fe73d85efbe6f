// Going back a month killed at every step: the real step runs in a child
// process (this program started again with "--child"), which stops at the
// step and is killed with SIGKILL. BAZA.GDB is then always there and never
// an archive; the next start (or the next run) undoes what was left before
// the switch and finishes what was left after it, and says which.
#include "tst_monthchangekill_support.h"

#include "billing/monthchangewindows.h"
#include "platform/messages.h"
#include "shell/currentperiod.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"

#include <QDateTime>

using namespace billing;
using killtest::kDecember;
using killtest::kJanuary;
using killtest::snapshot;
using testsupport::run;
using testsupport::scalar;

class TestMonthBackKill : public QObject {
    Q_OBJECT
    killtest::Case m_case;
    killtest::Fixture &m_f = m_case.f;

    QString archive(const Period &p) const { return m_f.archive(p); }
    DatabaseLocation where() const { return m_f.where(); }
    QStringList leftovers() const { return m_f.leftovers(); }
    PeriodMark markOfMain() const { return m_f.markOfMain(); }
    int forcedWrites() const { return m_f.forcedWrites(); }
    void openSet() { m_f.openSet(); }
    void killChildAt(const QString &kind, const QString &step) { m_f.killChildAt(kind, step); }

private slots:
    void initTestCase() { QVERIFY(m_case.prepare()); }
    void init() { QVERIFY(m_case.begin()); }
    void cleanup() { m_case.end(); }

    void killedGoingBack_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("atStart");
        for (const QString &s : MonthBack::stepNames())
            QTest::newRow(qPrintable(s)) << s << true;
        QTest::newRow("switch, then the next run") << QStringLiteral("switch") << false;
        QTest::newRow("charges, then the next run") << QStringLiteral("charges") << false;
    }

    void killedGoingBack()
    {
        QFETCH(QString, step);
        QFETCH(bool, atStart);
        // December closed into its archive (as the month change leaves it:
        // a copy flagged as an archive); January's work in both databases.
        app().IBDatabase1.close();
        QVERIFY(QFile::copy(m_f.mainPath(), archive(kDecember)));
        {
            fb::Database a(archive(kDecember));
            a.open();
            run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_ARHIVE = 1"), {}, &a);
            a.close();
        }
        app().IBDatabase1.open();
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 0, GLOBAL_SETTINGS_YEAR = 2016, "
                           "GLOBAL_SETTINGS_NAME = 'январь 2016'"));
        run(QStringLiteral("delete from T_NACHFULL"));
        fb::Database &nach = app().IBDatabaseNach;
        const int ls = int(scalar(QStringLiteral("select min(LS_NPP) from T_LS")));
        run(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_SUMMA) values (?, 1, 900)"),
            {ls});
        for (const Period &p : {kDecember, kJanuary}) {
            run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values ('м', ?, ?)"),
                {p.month0, p.year}, &nach);
            run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) "
                               "values (?, ?, ?)"),
                {ls, p.month0, p.year}, &nach);
        }
        const QString january = snapshot(app().IBDatabase1);
        killChildAt(QStringLiteral("back"), step);
        if (QTest::currentTestFailed())
            return;

        // The main file is there, and never an archive.
        QVERIFY(QFileInfo::exists(m_f.mainPath()));
        const PeriodMark left = markOfMain();
        QVERIFY(!left.archive);
        const QStringList steps = MonthBack::stepNames();
        const bool switched = steps.indexOf(step) >= steps.indexOf(QStringLiteral("charges"));
        QCOMPARE(left.period, switched ? kDecember : kJanuary);

        openSet();
        QString told;
        if (atStart) {
            msg::Script script;
            startup::afterDatabaseChoice()();
            told = script.texts().join(QLatin1Char('\n'));
        } else {
            MonthBack back(app().IBDatabase1, nach, where());
            const MonthBack::Result r = back.run();
            told = back.repaired.join(QLatin1Char('\n'));
            // Finished: December is open and its archive is gone; undone:
            // going back runs again as asked.
            QCOMPARE(r, switched ? MonthBack::Result::NoArchive : MonthBack::Result::Done);
        }
        if (step == QLatin1String("copy"))
            QCOMPARE(told, QString()); // killed before anything was written
        else
            QVERIFY2(told.contains(switched ? QStringLiteral("прерван и завершён") : QStringLiteral("прерван и отменён")),
                     qPrintable(told));
        QCOMPARE(leftovers(), QStringList());
        if (switched || !atStart) {
            QCOMPARE(readPeriodMark(app().IBDatabase1).period, kDecember);
            QVERIFY(!readPeriodMark(app().IBDatabase1).archive);
            QVERIFY(!QFileInfo::exists(archive(kDecember)));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE where KOPLATE_SETTINGS_YEAR = 2016"), {}, &nach), 0);
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_PERIODS where PERIODS_YEAR = 2016"), {}, &nach), 0);
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE"), {}, &nach), 1);
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_NACHFULL")), 2);
        } else {
            QCOMPARE(snapshot(app().IBDatabase1), january);
            QVERIFY(QFileInfo::exists(archive(kDecember)));
            QCOMPARE(scalar(QStringLiteral("select count(*) from T_KOPLATE"), {}, &nach), 2);
            // And going back runs again.
            MonthBack back(app().IBDatabase1, nach, where());
            QCOMPARE(back.run(), MonthBack::Result::Done);
            QCOMPARE(readOpenPeriod(app().IBDatabase1), kDecember);
            QCOMPARE(leftovers(), QStringList());
        }
    }};

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0)
        return killtest::childMain(argc, argv);
    QApplication qa(argc, argv);
    TestMonthBackKill tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_monthbackkill.moc"

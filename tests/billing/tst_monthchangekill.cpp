// The month change killed at every step: the real change runs in a child
// process (this program started again with "--child"), which stops at the
// step and is killed with SIGKILL. The main file is then in one period and
// never an archive; the switch of forced writes is on record from the moment
// it was made; and the next start (or the next change) undoes what a change
// that did not commit left, or tidies one that did, says which, and switches
// forced writes on again. An archive of the month still open is replaced.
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

class TestMonthChangeKill : public QObject {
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

    void startHookIsRegistered() { QVERIFY(bool(startup::afterDatabaseChoice())); }

    void killedMonthChange_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("atStart"); // repaired by the next start, else by the next change
        for (const QString &s : MonthChange::stepNames())
            QTest::newRow(qPrintable(s)) << s << true;
        QTest::newRow("meters, then the next change") << QStringLiteral("meters") << false;
        QTest::newRow("commit, then the next change") << QStringLiteral("commit") << false;
    }

    void killedMonthChange()
    {
        QFETCH(QString, step);
        QFETCH(bool, atStart);
        const QString december = snapshot(app().IBDatabase1);
        killChildAt(QStringLiteral("change"), step);
        if (QTest::currentTestFailed())
            return;

        // What the kill left: the main file in one period, never an archive;
        // the switch of forced writes on record from the moment it was made.
        const bool committed = step == QLatin1String("tidy up");
        const bool cached = step != QLatin1String("backup");
        const PeriodMark left = markOfMain();
        QVERIFY(!left.archive);
        QCOMPARE(left.period, committed ? kJanuary : kDecember);
        QCOMPARE(forcedWritesMarked(where()), cached);
        // Killed between the archive's name and the commit: an archive of the
        // month that is still open.
        if (step == QLatin1String("commit"))
            QVERIFY(QFileInfo::exists(archive(kDecember)));

        openSet();
        if (atStart) {
            msg::Script script;
            startup::afterDatabaseChoice()();
            const QString told = script.texts().join(QLatin1Char('\n'));
            if (!cached)
                QCOMPARE(told, QString());
            else {
                QVERIFY2(told.contains(QStringLiteral("Принудительная запись")), qPrintable(told));
                QVERIFY2(told.contains(committed ? QStringLiteral("выполнен до конца") : QStringLiteral("прерван и отменён")),
                         qPrintable(told));
            }
            QCOMPARE(forcedWrites(), 1);
            QVERIFY(!forcedWritesMarked(where()));
            QCOMPARE(leftovers(), QStringList());
            QCOMPARE(QFileInfo::exists(archive(kDecember)), committed);
            if (!committed)
                QCOMPARE(snapshot(app().IBDatabase1), december);
        }
        // The next change goes through (and mends first what the start did
        // not): after a kill that left the archive of the open month, and
        // where nothing was mended before it.
        if (committed || (atStart && step != QLatin1String("commit")))
            return;
        MonthChange change(app().IBDatabase1, where());
        QCOMPARE(change.closing, kDecember);
        QCOMPARE(change.run({}), MonthChange::Result::Done);
        if (!atStart)
            QVERIFY2(change.repaired.join(' ').contains(QStringLiteral("прерван и отменён")),
                     qPrintable(change.repaired.join('\n')));
        QCOMPARE(readOpenPeriod(app().IBDatabase1), kJanuary);
        QCOMPARE(forcedWrites(), 1);
        QVERIFY(!forcedWritesMarked(where()));
        QCOMPARE(leftovers(), QStringList());
        fb::Database a(archive(kDecember));
        a.open();
        QCOMPARE(readPeriodMark(a).period, kDecember);
        QVERIFY(readPeriodMark(a).archive);
        a.close();
    }

    // A restart of the computer while writes went through the system's
    // cache: the backup made before the change is kept for the user.
    void aRestartDuringTheChangeKeepsItsBackup()
    {
        killChildAt(QStringLiteral("change"), QStringLiteral("balances"));
        if (QTest::currentTestFailed())
            return;
        qint64 boot = 0;
        QFile stat(QStringLiteral("/proc/stat"));
        QVERIFY(stat.open(QIODevice::ReadOnly));
        for (const QByteArray &line : stat.readAll().split('\n'))
            if (line.startsWith("btime "))
                boot = line.mid(6).trimmed().toLongLong();
        QVERIFY(boot > 0);
        {
            QFile mark(leftovers::forcedWritesMark(where()));
            QVERIFY(mark.open(QIODevice::ReadWrite));
            QVERIFY(mark.setFileTime(QDateTime::fromSecsSinceEpoch(boot - 3600), QFileDevice::FileModificationTime));
        }
        openSet();
        msg::Script script;
        startup::afterDatabaseChoice()();
        const QString told = script.texts().join(QLatin1Char('\n'));
        const QString kept = archive(kDecember) + QStringLiteral(".fbk");
        QVERIFY2(told.contains(QStringLiteral("перезапущен")) && told.contains(QDir::toNativeSeparators(kept)), qPrintable(told));
        QVERIFY(QFileInfo(kept).size() > 0);
        QCOMPARE(forcedWrites(), 1);
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(readOpenPeriod(app().IBDatabase1), kDecember);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0)
        return killtest::childMain(argc, argv);
    QApplication qa(argc, argv);
    TestMonthChangeKill tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_monthchangekill.moc"

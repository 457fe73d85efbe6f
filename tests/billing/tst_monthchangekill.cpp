// The month change killed at every step: the real change runs in a child
// process (this program started again with "--child"), which stops at the
// step and is killed with SIGKILL. The main file is then in one period and
// never an archive; the backup lock of the archive's copy and the switch of
// forced writes are on record while they are on; and the next start (or the
// next change) ends the lock, undoes what a change that did not commit left
// (a copy made in part included), or tidies one that did, says which, and
// switches forced writes on again. An archive of the month still open is
// replaced.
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
    // The main file's backup lock (MON$BACKUP_STATE), read by an attachment
    // of its own.
    int backupState() const
    {
        fb::Database db(m_f.mainPath());
        db.open();
        fb::Query q(&db);
        q.setSql(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE"));
        q.open();
        const int state = int(q.field(0).toInt());
        q.transaction()->commit();
        q.close();
        db.close();
        return state;
    }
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
        QTest::newRow("copying, then the next change") << QStringLiteral("copying") << false;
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
        // the backup lock of the copy and the switch of forced writes on
        // record while they are on.
        const QStringList steps = MonthChange::stepNames();
        const bool committed = step == QLatin1String("tidy up");
        const bool locked = steps.indexOf(step) >= steps.indexOf(QStringLiteral("copy"))
                            && steps.indexOf(step) <= steps.indexOf(QStringLiteral("end backup"));
        const bool copied = steps.indexOf(step) >= steps.indexOf(QStringLiteral("copying"));
        const bool cached = steps.indexOf(step) > steps.indexOf(QStringLiteral("archive flag"));
        const PeriodMark left = markOfMain();
        QVERIFY(!left.archive);
        QCOMPARE(left.period, committed ? kJanuary : kDecember);
        QCOMPARE(forcedWritesMarked(where()), cached);
        QCOMPARE(QFileInfo::exists(leftovers::backupLockMark(where())), locked);
        QCOMPARE(QFileInfo::exists(leftovers::backupDelta(where())), locked);
        QCOMPARE(backupState(), locked ? 1 : 0);
        // Killed during the copy: a part of the file is there.
        if (step == QLatin1String("copying"))
            QVERIFY(QFileInfo(archive(kDecember) + QStringLiteral(".new~")).size() > 0);
        // Killed between the archive's name and the commit: an archive of the
        // month that is still open.
        if (step == QLatin1String("commit"))
            QVERIFY(QFileInfo::exists(archive(kDecember)));

        openSet();
        if (atStart) {
            msg::Script script;
            startup::afterDatabaseChoice()();
            const QString told = script.texts().join(QLatin1Char('\n'));
            if (!locked && !copied)
                QCOMPARE(told, QString());
            else {
                QCOMPARE(told.contains(QStringLiteral("Принудительная запись")), cached);
                QVERIFY2(told.contains(committed ? QStringLiteral("выполнен до конца") : QStringLiteral("прерван и отменён")),
                         qPrintable(told));
            }
            QCOMPARE(forcedWrites(), 1);
            QVERIFY(!forcedWritesMarked(where()));
            QCOMPARE(backupState(), 0);
            QVERIFY(!QFileInfo::exists(leftovers::backupDelta(where())));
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
        QCOMPARE(backupState(), 0);
        QVERIFY(!QFileInfo::exists(leftovers::backupDelta(where())));
        QCOMPARE(leftovers(), QStringList());
        fb::Database a(archive(kDecember));
        a.open();
        QCOMPARE(readPeriodMark(a).period, kDecember);
        QVERIFY(readPeriodMark(a).archive);
        a.close();
    }

    // A restart of the computer while writes went through the system's
    // cache: the copy of the main file made before the change is kept for
    // the user, a main database of December as it was (no archive), also
    // where the copy had its archive's name already.
    void aRestartDuringTheChangeKeepsItsBackup_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("balances") << QStringLiteral("balances");
        QTest::newRow("commit") << QStringLiteral("commit");
    }
    void aRestartDuringTheChangeKeepsItsBackup()
    {
        QFETCH(QString, step);
        killChildAt(QStringLiteral("change"), step);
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
        const QString kept = archive(kDecember) + QStringLiteral(".copy");
        QVERIFY2(told.contains(QStringLiteral("перезапущен")) && told.contains(QDir::toNativeSeparators(kept)), qPrintable(told));
        QCOMPARE(forcedWrites(), 1);
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(!QFileInfo::exists(archive(kDecember)));
        QCOMPARE(readOpenPeriod(app().IBDatabase1), kDecember);
        fb::Database copy(kept);
        copy.open();
        const PeriodMark held = readPeriodMark(copy);
        QCOMPARE(held.period, kDecember);
        QVERIFY(!held.archive);
        QCOMPARE(snapshot(copy), snapshot(app().IBDatabase1));
        copy.close();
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

// The month change and going back a month killed at every step: the real
// step runs in a child process (this program started again with "--child"),
// which stops at the step and is killed with SIGKILL. The main file is then
// always there, in one period and never an archive, and the next start (or
// the next run) finishes or undoes what was left, says which, and switches
// forced writes on again.
#include "dbtest.h"
#include "testsupport.h"

#include "billing/monthchange.h"
#include "billing/monthchangerepair.h"
#include "billing/monthchangewindows.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/dbadmin.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace billing;
using testsupport::run;
using testsupport::scalar;
using testsupport::text;

namespace {

// ------------------------------------------------------------ the child

// "--child change|back <folder> <step>": runs the step on the set in
// <folder> and stops for good at <step>, after telling the parent.
int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QString kind = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QString stop = QString::fromLocal8Bit(argv[4]);
    const QString mainPath = QDir(folder).filePath(schema::kMainFile);
    fb::Database main(mainPath);
    fb::Database charges(QDir(folder).filePath(schema::kChargesFile));
    main.open();
    charges.open();
    auto pauseAt = [stop](const QString &step) {
        if (step != stop)
            return;
        std::printf("at %s\n", qPrintable(step));
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
    const DatabaseLocation where = DatabaseLocation::forLocalFile(mainPath);
    QString outcome;
    if (kind == QLatin1String("change")) {
        MonthChange change(main, where);
        change.midway = pauseAt;
        outcome = change.run({}) == MonthChange::Result::Done ? QStringLiteral("done") : change.error;
    } else {
        MonthBack back(main, charges, where);
        back.midway = pauseAt;
        outcome = back.run() == MonthBack::Result::Done ? QStringLiteral("done") : back.error;
    }
    std::printf("finished: %s\n", qPrintable(outcome));
    return 0;
}

// The programs still working on files of `folder` (a restore that the
// killed change had started goes on by itself).
QList<qint64> strays(const QString &folder)
{
    QList<qint64> out;
    const QByteArray needle = QFile::encodeName(folder);
    for (const QFileInfo &fi : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = fi.fileName().toLongLong(&isPid);
        if (!isPid || pid == qint64(::getpid()))
            continue;
        QFile cmd(fi.filePath() + QStringLiteral("/cmdline"));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(needle))
            out << pid;
    }
    return out;
}

QStringList filesOf(const QString &folder)
{
    QStringList out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        out << fi.fileName();
    return out;
}

// The month's data that no interrupted change may alter.
QString snapshot(fb::Database &db)
{
    QStringList out;
    for (const char *sql :
         {"select MON$FORCED_WRITES from MON$DATABASE",
          "select GLOBAL_SETTINGS_NAME, GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_ARHIVE from T_GLOBAL_SETTINGS",
          "select SALDO_IN_NOMLS_ID, SALDO_IN_SUMMA from T_SALDO_IN order by 1, 2",
          "select SALDO_OUT_NOMLS_ID, SALDO_OUT_SUMMA from T_SALDO_OUT order by 1, 2",
          "select PENI_IN_NOMLS_ID, PENI_IN_SUMMA from T_PENI_IN order by 1, 2",
          "select PENI_OUT_NOMLS_ID, PENI_OUT_SUMMA from T_PENI_OUT order by 1, 2",
          "select NACHFULL_NOMLS_ID, NACHFULL_SUMMA from T_NACHFULL order by 1, 2",
          "select SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW from T_SHETCHIK order by 1"}) {
        fb::Query q(&db);
        q.setSql(QString::fromLatin1(sql));
        q.open();
        for (; !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.columns().size(); ++i)
                row << q.field(i).toString();
            out << row.join(QLatin1Char('|'));
        }
        q.transaction()->commit();
        out << QStringLiteral("--");
    }
    return out.join(QLatin1Char('\n'));
}

const Period kDecember{11, 2015};
const Period kJanuary{0, 2016};

} // namespace

class TestMonthChangeKill : public QObject {
    Q_OBJECT
    QTemporaryDir m_work;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    std::unique_ptr<MainForm> m_main;

    QString archive(const Period &p) const { return QDir(m_set->folder()).filePath(p.archiveFileName()); }
    DatabaseLocation where() const { return DatabaseLocation::forLocalFile(m_set->mainPath()); }

    // The program's three connections on the set, as the database choice opens them.
    void openSet()
    {
        AppContext &a = app();
        a.IBDatabase1.setDatabaseName(m_set->mainPath());
        a.IBDatabaseNach.setDatabaseName(m_set->chargesPath());
        a.IBDatabaseArhive.setDatabaseName(m_set->calcPath());
        a.IBDatabaseNach.open();
        a.IBDatabaseArhive.open();
        a.IBDatabase1.open();
        a.DbFolder = m_set->folder();
        a.connection = dblist::target(m_set->mainPath());
    }

    PeriodMark markOfMain()
    {
        fb::Database db(m_set->mainPath());
        db.open();
        const PeriodMark m = readPeriodMark(db);
        db.close();
        return m;
    }

    int forcedWrites() { return int(scalar(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"))); }

    // Starts the child, waits until it stands at `step`, kills it, and waits
    // for what it had started.
    void killChildAt(const QString &kind, const QString &step)
    {
        // The engine opens a local file for one process only.
        app().closeConnections();
        QProcess child;
        // The same lock folder as this test (FIREBIRD_LOCK), by inheritance.
        child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), kind, m_set->folder(), step});
        QVERIFY(child.waitForStarted());
        const QByteArray wanted = "at " + step.toUtf8() + '\n';
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains(wanted) && t.elapsed() < 120000) {
            if (!child.waitForReadyRead(500) && child.state() == QProcess::NotRunning)
                break;
            out += child.readAllStandardOutput();
        }
        QVERIFY2(out.contains(wanted), (out + child.readAllStandardError()).constData());
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        t.restart();
        while (!strays(m_set->folder()).isEmpty() && t.elapsed() < 120000)
            QThread::msleep(50);
        QVERIFY(strays(m_set->folder()).isEmpty());
    }

    // Forced writes on, as in an office's database.
    void forcedWritesOn()
    {
        app().IBDatabase1.close();
        QVERIFY(dbadmin::runAndWait(dbadmin::toolPath(QStringLiteral("gfix"), QString()),
                                    {QStringLiteral("-write"), QStringLiteral("sync"), m_set->mainPath()})
                    .ok());
        app().IBDatabase1.open();
        QCOMPARE(forcedWrites(), 1);
    }

    void fillDecember()
    {
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 11, GLOBAL_SETTINGS_YEAR = 2015, "
                           "GLOBAL_SETTINGS_NAME = 'декабрь 2015'"));
        for (int n = 1; n <= 2; ++n) {
            const int ls = int(scalar(QStringLiteral("insert into T_LS (LS_NOMLS) values (?) returning LS_NPP"), {n}));
            run(QStringLiteral("insert into T_SALDO_OUT (SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA, "
                               "SALDO_OUT_USLUGS_ID, SALDO_OUT_DOLI_ID) values (?, 1, ?, 11, 0)"),
                {ls, QStringLiteral("%1.15").arg(100 * n)});
            run(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                               "SALDO_IN_USLUGS_ID, SALDO_IN_DOLI_ID) values (?, 1, 17.40, 11, 0)"),
                {ls});
            run(QStringLiteral("insert into T_PENI_OUT (PENI_OUT_NOMLS_ID, PENI_OUT_SUMMA, PENI_OUT_DOLI_ID) values (?, 3.21, 0)"),
                {ls});
            run(QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_SUMMA) values (?, 1, 500)"),
                {ls});
            run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_NOMLS_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) "
                               "values (?, 112.4, 127.65)"),
                {ls});
        }
    }

    QStringList leftovers() const { return filesOf(m_set->folder()).filter(QStringLiteral("~")); }

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        app().ProgramFolder = m_work.path();
        app().CurrentFolder = m_work.path();
    }

    void init()
    {
        m_main = std::make_unique<MainForm>();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        openSet();
        app().ArchiveMode = false;
        windows::setDefaultParent(m_main.get());
        registerMonthChangeWindows();
        dbadmin::tools().gbak.clear();
        fillDecember();
        RefreshCurrentPeriod();
    }

    void cleanup()
    {
        for (const char *n : {kMonthNextCommand, kMonthBackCommand, kExpiredDatesCommand, kMonthNextWindow})
            windows::unregister(QString::fromLatin1(n));
        startup::afterDatabaseChoice() = {};
        app().closeConnections();
        app().connection = {};
        m_main.reset();
        m_set.reset();
    }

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
        forcedWritesOn();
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
        forcedWritesOn();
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
        QVERIFY(QFile::copy(m_set->mainPath(), archive(kDecember)));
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
        QVERIFY(QFileInfo::exists(m_set->mainPath()));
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
    }
};

// Every row kills a real run; on a busy machine the functions of many rows
// need more than the default five minutes.
int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1200000");
    QApplication qa(argc, argv);
    TestMonthChangeKill tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_monthchangekill.moc"

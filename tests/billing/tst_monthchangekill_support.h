#pragma once
// What the kill tests of the month change and of going back share: the
// child (the test program started again with "--child"), which runs the real
// step on a set of databases and stops for good at a named step; the parent's
// side that waits for it there, kills it with SIGKILL and waits for what it
// had started; and a December office with forced writes on, made once per
// program and copied for every row.
#include "dbtest.h"
#include "testsupport.h"

#include "billing/monthchange.h"
#include "billing/monthchangerepair.h"
#include "billing/monthchangewindows.h"
#include "shell/currentperiod.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/dbadmin.h"
#include "waitguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace killtest {

using namespace billing;

inline const Period kDecember{11, 2015};
inline const Period kJanuary{0, 2016};

// "--child change|back <folder> <step>": runs the step on the set in
// <folder> and stops at <step> for good, after telling the parent.
inline int childMain(int argc, char **argv)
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
inline QList<qint64> strays(const QString &folder)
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

inline QStringList filesOf(const QString &folder)
{
    QStringList out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        out << fi.fileName();
    return out;
}

// The month's data that no interrupted change may alter.
inline QString snapshot(fb::Database &db)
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

const QStringList kFiles{schema::kMainFile, schema::kChargesFile, schema::kCalcFile};

// The set of one row: a copy of the December office, on the program's
// connections as the database choice opens them.
class Fixture {
public:
    // Made once: December 2015 with balances, charges and readings, forced
    // writes on as in an office's database.
    bool prepare()
    {
        testsupport::TempDatabaseSet set;
        if (!set.isValid())
            return false;
        fb::Database db(set.mainPath());
        db.open();
        auto run = [&db](const QString &sql, const QList<fb::Value> &params = {}) { fb::execute(db, sql, params); };
        run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 11, GLOBAL_SETTINGS_YEAR = 2015, "
                           "GLOBAL_SETTINGS_NAME = 'декабрь 2015'"));
        for (int n = 1; n <= 2; ++n) {
            fb::Query q(&db);
            q.setSql(QStringLiteral("insert into T_LS (LS_NOMLS) values (?) returning LS_NPP"));
            q.setParam(0, n);
            q.open();
            const int ls = int(q.field(0).toInt());
            q.transaction()->commit();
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
        db.close();
        schema::setForcedWrites(set.mainPath(), true);
        for (const QString &f : kFiles)
            if (!QFile::copy(QDir(set.folder()).filePath(f), m_prepared.filePath(f)))
                return false;
        return true;
    }

    // A fresh copy for the row, opened.
    bool fresh()
    {
        m_row = std::make_unique<QTemporaryDir>();
        for (const QString &f : kFiles)
            if (!QFile::copy(m_prepared.filePath(f), m_row->filePath(f)))
                return false;
        openSet();
        return true;
    }
    void release()
    {
        app().closeConnections();
        app().connection = {};
        m_row.reset();
    }

    QString folder() const { return m_row->path(); }
    QString mainPath() const { return m_row->filePath(schema::kMainFile); }
    QString archive(const Period &p) const { return m_row->filePath(p.archiveFileName()); }
    DatabaseLocation where() const { return DatabaseLocation::forLocalFile(mainPath()); }
    QStringList leftovers() const { return filesOf(folder()).filter(QStringLiteral("~")); }

    void openSet()
    {
        AppContext &a = app();
        a.IBDatabase1.setDatabaseName(mainPath());
        a.IBDatabaseNach.setDatabaseName(m_row->filePath(schema::kChargesFile));
        a.IBDatabaseArhive.setDatabaseName(m_row->filePath(schema::kCalcFile));
        a.IBDatabaseNach.open();
        a.IBDatabaseArhive.open();
        a.IBDatabase1.open();
        a.DbFolder = folder();
        a.connection = dblist::target(mainPath());
    }

    PeriodMark markOfMain() const
    {
        fb::Database db(mainPath());
        db.open();
        const PeriodMark m = readPeriodMark(db);
        db.close();
        return m;
    }

    int forcedWrites() const { return int(testsupport::scalar(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"))); }

    // Starts the child, waits until it stands at `step`, kills it, and waits
    // for what it had started. Check QTest::currentTestFailed() after.
    void killChildAt(const QString &kind, const QString &step)
    {
        // The engine opens a local file for one process only.
        app().closeConnections();
        QProcess child;
        // The same lock folder as this test (FIREBIRD_LOCK), by inheritance.
        child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), kind, folder(), step});
        QVERIFY(child.waitForStarted());
        const QByteArray wanted = "at " + step.toUtf8() + '\n';
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains(wanted) && t.elapsed() < testsupport::waitGuardMs) {
            if (!child.waitForReadyRead(500) && child.state() == QProcess::NotRunning)
                break;
            out += child.readAllStandardOutput();
        }
        QVERIFY2(out.contains(wanted), (out + child.readAllStandardError()).constData());
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        t.restart();
        while (!strays(folder()).isEmpty() && t.elapsed() < testsupport::waitGuardMs)
            QThread::msleep(50);
        QVERIFY(strays(folder()).isEmpty());
    }

private:
    QTemporaryDir m_prepared;
    std::unique_ptr<QTemporaryDir> m_row;
};

// The set-up both kill programs run around every case: a main window over a
// fresh copy of the prepared office, the period commands registered, and all
// of it taken down again so that the next row starts from nothing.
class Case {
public:
    Fixture f;

    bool prepare()
    {
        MainForm::showSplash = false;
        app().ProgramFolder = m_work.path();
        app().CurrentFolder = m_work.path();
        return f.prepare();
    }

    bool begin()
    {
        m_main = std::make_unique<MainForm>();
        if (!f.fresh())
            return false;
        app().ArchiveMode = false;
        windows::setDefaultParent(m_main.get());
        billing::registerMonthChangeWindows();
        dbadmin::tools().gbak.clear();
        RefreshCurrentPeriod();
        return true;
    }

    void end()
    {
        for (const char *n : {billing::kMonthNextCommand, billing::kMonthBackCommand,
                              billing::kExpiredDatesCommand, billing::kMonthNextWindow})
            windows::unregister(QString::fromLatin1(n));
        startup::afterDatabaseChoice() = {};
        f.release();
        m_main.reset();
    }

    MainForm *mainWindow() const { return m_main.get(); }

private:
    QTemporaryDir m_work;
    std::unique_ptr<MainForm> m_main;
};

} // namespace killtest

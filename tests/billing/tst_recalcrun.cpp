// The working place of the recalculations over closed months: the run folder,
// full copies by gbak of an archive and of the main database (held by this
// process), copies of a copy, each on a connection of its own; the sources
// stay as they were, a finished run leaves nothing, a killed run's folder and
// server copies go with the next run.
#include "billing/recalcrun.h"
#include "fbserver.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QtTest>

using namespace billing;

namespace {

const QStringList kParams{QStringLiteral("lc_ctype=UTF8")};

int scalar(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

// What a database holds, as far as the copies could change it (every
// attachment moves the header's counters, so the file's bytes are no test).
QString contents(const QString &path)
{
    fb::Database db(path);
    db.setParams(kParams);
    db.open();
    fb::Query q(&db);
    q.setSql(QStringLiteral("select GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR, "
                            "(select count(*) from T_LS), (select count(*) from RDB$RELATIONS) from T_GLOBAL_SETTINGS"));
    q.open();
    QStringList cells;
    for (int c = 0; c < q.columns().size(); ++c)
        cells << q.field(c).toString();
    q.transaction()->commit();
    return cells.join('|');
}

// A run folder that a dead process holds, as a killed run leaves it.
void leaveKilledRun(const QString &folder)
{
    QVERIFY(QDir().mkpath(folder));
    QFile lock(QDir(folder).filePath(QStringLiteral(".run.lock")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // No process has this number (above the kernel's limit of 2^22).
    lock.write(QStringLiteral("9999999\nkilled\n%1\n").arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();
    QFile junk(QDir(folder).filePath(QStringLiteral("full_122011.gdb")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("half a copy");
}

} // namespace

class TestRecalcRun : public QObject {
    Q_OBJECT

private slots:
    void folderNames()
    {
        QCOMPARE(runFolderName(QDate(2008, 3, 5), 0), QStringLiteral("532008_0"));
        QCOMPARE(runFolderName(QDate(2011, 12, 13), 2), QStringLiteral("13122011_2"));
    }

    // An archive and the live main database (held by this process) copied in
    // full, a copy of the detached copy, each attached on its own; the
    // sources unchanged, the folder gone with the run.
    void localCopies()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        const QString archive = QDir(set.folder()).filePath(QStringLiteral("122011.gdb"));
        QVERIFY(QFile::copy(set.mainPath(), archive));
        QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner);
        {
            fb::Database a(archive);
            a.setParams(kParams);
            a.open();
            fb::execute(a, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 11"));
        }
        const QString archiveBefore = contents(archive);

        fb::Database main(set.mainPath());
        main.setParams(kParams);
        main.open();
        fb::execute(main, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 4"));
        int released = 0, retaken = 0;
        RecalcRunOptions o;
        o.where = DatabaseLocation::forLocalFile(set.mainPath());
        o.dbFolder = set.folder();
        o.params = kParams;
        o.day = QDate(2011, 12, 13);
        o.releaseMain = [&] {
            ++released;
            main.close();
        };
        o.retakeMain = [&] {
            ++retaken;
            main.open();
        };
        QString folder;
        {
            RecalcRunFolder run(o);
            run.create();
            folder = run.folder();
            QCOMPARE(folder, QDir(set.folder()).filePath(QStringLiteral("Rashet/13122011_0")));
            const QString full = run.fullCopy(QStringLiteral("122011.gdb"), QStringLiteral("full_122011.gdb"));
            QCOMPARE(full, QDir(folder).filePath(QStringLiteral("full_122011.gdb")));
            QCOMPARE(released, 0); // an archive is not held
            run.fullCopy(QStringLiteral("BAZA.GDB"), QStringLiteral("full_main.gdb"));
            QCOMPARE(released, 1);
            QCOMPARE(retaken, 1);
            QVERIFY(main.isOpen());

            {
                auto copy = run.attach(QStringLiteral("full_122011.gdb"));
                QCOMPARE(scalar(*copy, QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 11);
                fb::execute(*copy, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 7"));
            }
            run.copyOfCopy(QStringLiteral("full_122011.gdb"), QStringLiteral("interval_1.gdb"));
            auto interval = run.attach(QStringLiteral("interval_1.gdb"));
            QCOMPARE(scalar(*interval, QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 7);
            fb::execute(*interval, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 9"));
            auto current = run.attach(QStringLiteral("full_main.gdb"));
            QCOMPARE(scalar(*current, QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 4);
            interval.reset();
            current.reset();

            // A second run the same day takes the next number.
            RecalcRunFolder second(o);
            second.create();
            QCOMPARE(second.name(), QStringLiteral("13122011_1"));
        }
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(contents(archive), archiveBefore);
        QCOMPARE(scalar(main, QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 4);
    }

    // A failing gbak is told with what it copied; the main database is taken
    // back all the same.
    void failedCopy()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        RecalcRunOptions o;
        o.where = DatabaseLocation::forLocalFile(set.mainPath());
        o.dbFolder = set.folder();
        o.params = kParams;
        RecalcRunFolder run(o);
        run.create();
        try {
            run.fullCopy(QStringLiteral("112011.gdb"), QStringLiteral("full_112011.gdb"));
            QFAIL("a missing archive was copied");
        } catch (const RecalcRunError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("112011.gdb")), qPrintable(e.text()));
        }
    }

    void killedRunRemoved()
    {
        QTemporaryDir dir;
        const QString killed = QDir(dir.path()).filePath(QStringLiteral("Rashet/13122011_0"));
        leaveKilledRun(killed);
        const QString foreign = QDir(dir.path()).filePath(QStringLiteral("Rashet/notes"));
        QVERIFY(QDir().mkpath(foreign)); // no lock: not a run's, kept
        RecalcRunOptions o;
        o.dbFolder = dir.path();
        o.day = QDate(2011, 12, 13);
        RecalcRunFolder run(o);
        run.create();
        QVERIFY(!QFileInfo::exists(QDir(killed).filePath(QStringLiteral("full_122011.gdb"))));
        QCOMPARE(run.name(), QStringLiteral("13122011_0"));
        QVERIFY(QFileInfo::exists(foreign));
        // A living run's folder is left alone.
        QCOMPARE(RecalcRunFolder::removeInterruptedRuns(dir.path(), {}), 0);
        QVERIFY(QFileInfo::exists(run.folder()));
    }

    // On a server the copies are made by the server in the set's folder,
    // dropped at the end; what a killed run listed is dropped by the next.
    void serverCopies()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        QVERIFY(server.start());
        const QString folder = server.dataFolder() + QStringLiteral("/office");
        QVERIFY(QDir().mkpath(folder));
        const QString tpl = schema::templateFolder();
        for (const QString &f : {QStringLiteral("BAZA.GDB"), QStringLiteral("122011.gdb")}) {
            QVERIFY(QFile::copy(tpl + '/' + schema::kMainFile, folder + '/' + f));
            QFile::setPermissions(folder + '/' + f, QFile::ReadOwner | QFile::WriteOwner);
        }
        QTemporaryDir local;
        RecalcRunOptions o;
        o.where = DatabaseLocation::of(server.remoteName(folder + QStringLiteral("/BAZA.GDB")));
        QVERIFY(o.where.remote());
        o.dbFolder = local.path();
        o.params = kParams;
        o.day = QDate(2011, 12, 13);
        auto onServer = [&](const QString &file) { return QFileInfo::exists(folder + '/' + file); };
        fb::Database main(o.where.mainName());
        main.setParams(kParams);
        main.open(); // a live main database is read through the server
        QString stem;
        {
            RecalcRunFolder run(o);
            run.create();
            const QString full = run.fullCopy(QStringLiteral("122011.gdb"), QStringLiteral("full.gdb"));
            stem = run.serverStem();
            QVERIFY2(stem.startsWith(QStringLiteral("Rashet_13122011_0_")) && stem.size() > 20, qPrintable(stem));
            QCOMPARE(full, server.remoteName(folder + '/' + stem + QStringLiteral("full.gdb")));
            run.fullCopy(QStringLiteral("BAZA.GDB"), QStringLiteral("main.gdb"));
            {
                auto copy = run.attach(QStringLiteral("full.gdb"));
                fb::execute(*copy, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 7"));
            }
            run.copyOfCopy(QStringLiteral("full.gdb"), QStringLiteral("interval.gdb"));
            {
                auto interval = run.attach(QStringLiteral("interval.gdb"));
                QCOMPARE(scalar(*interval, QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), 7);
            }
            QVERIFY(onServer(stem + QStringLiteral("interval.gdb")));
            run.removeCopy(QStringLiteral("interval.gdb"));
            QVERIFY(!onServer(stem + QStringLiteral("interval.gdb")));
        }
        QVERIFY(!onServer(stem + QStringLiteral("full.gdb")));
        QVERIFY(!onServer(stem + QStringLiteral("main.gdb")));

        // A killed run: its list names a copy the server made.
        const QString killed = QDir(local.path()).filePath(QStringLiteral("Rashet/13122011_0"));
        leaveKilledRun(killed);
        QVERIFY(QFile::copy(tpl + '/' + schema::kMainFile, folder + QStringLiteral("/Rashet_13122011_0_full.gdb")));
        QFile::setPermissions(folder + QStringLiteral("/Rashet_13122011_0_full.gdb"), QFile::ReadOwner | QFile::WriteOwner);
        {
            QFile list(QDir(killed).filePath(QStringLiteral("server-copies.txt")));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write((server.remoteName(folder + QStringLiteral("/Rashet_13122011_0_full.gdb")) + '\n').toUtf8());
        }
        QVERIFY(onServer(QStringLiteral("Rashet_13122011_0_full.gdb")));
        QCOMPARE(RecalcRunFolder::removeInterruptedRuns(local.path(), kParams), 1);
        QVERIFY(!onServer(QStringLiteral("Rashet_13122011_0_full.gdb")));
    }
};

QTEST_GUILESS_MAIN(TestRecalcRun)
#include "tst_recalcrun.moc"

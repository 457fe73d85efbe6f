// Opening a set of another schema version: a newer set is refused with both
// versions and left alone; an older one is offered the update, which backs
// the set up, is refused while another user works with it (on a server
// too), and survives a kill at every step (the next open finishes it, or
// the set is as it was). domschet-createdb --keep-existing registers an
// older set and tells it, and updates it with --update.
#include "fbserver.h"
#include "killchild.h"
#include "oldschema.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/databaselist.h"
#include "shell/dbadmin.h"
#include "platform/waitwindow.h"
#include "shell/logowindow.h"
#include "shell/setupdate.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QProcess>
#include <QtTest>
#include <cstdio>

namespace {

QString createdbTool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/domschet-createdb"); }

int versionOf(const QString &name)
{
    fb::Database db(name);
    db.open();
    return schema::databaseVersion(db, QFileInfo(name).fileName().startsWith(QLatin1String("NACH")) ? QStringLiteral("nach")
                                                                                                    : QStringLiteral("main"))
        .version;
}

setupdate::Where whereOf(const testsupport::TempDatabaseSet &set, const QString &programFolder)
{
    return {set.mainPath(), set.chargesPath(), set.calcPath(), programFolder};
}

// The period: what an update must leave as it found.
QString dataSnapshot(const QString &mainPath)
{
    fb::Database db(mainPath);
    db.open();
    fb::Query q(&db);
    q.setSql(QStringLiteral("select GLOBAL_SETTINGS_MONTH || '.' || GLOBAL_SETTINGS_YEAR || ' ' || "
                            "GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS"));
    q.open();
    const QString s = q.field(0).toString();
    q.transaction()->commit();
    return s;
}

bool forcedWrites(const QString &path)
{
    fb::Database db(path);
    db.open();
    fb::Query q(&db);
    q.setSql(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"));
    q.open();
    const bool on = q.field(0).toInt() == 1;
    q.transaction()->commit();
    return on;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "--child update <folder> <programFolder> <step>": the update of the set in
// <folder>, killed at <step>.
int childMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QString programFolder = QString::fromLocal8Bit(argv[4]);
    const QString step = QString::fromLocal8Bit(argv[5]);
    setupdate::Where w{QDir(folder).filePath(schema::kMainFile), QDir(folder).filePath(schema::kChargesFile),
                       QDir(folder).filePath(schema::kCalcFile), programFolder};
    setupdate::Options o;
    o.hook = testsupport::dieAt(step);
    const QString failed = setupdate::updateSet(w, false, o);
    std::printf("finished: %s\n", qPrintable(failed));
    return 0;
}

} // namespace

class TestSetUpdate : public QObject {
    Q_OBJECT
    // The program's folder: its Backup folder takes the copies.
    std::unique_ptr<QTemporaryDir> m_programFolder;
    QString programFolder() const { return m_programFolder->path(); }
    QString backupsFolder() const { return m_programFolder->filePath(QStringLiteral("Backup")); }

private slots:
    void initTestCase()
    {
        // This user's copies of the archives go to a folder of the test's own.
        static QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    }

    void init()
    {
        m_programFolder = std::make_unique<QTemporaryDir>();
        app().ProgramFolder = m_programFolder->path();
    }
    void cleanup() { app().closeConnections(); }

    void newerSetIsRefusedAndLeftAlone()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        {
            fb::Database db(set.calcPath());
            db.open();
            fb::executeDdl(db, QStringLiteral("update T_SCHEMA_VERSION set SCHEMA_VERSION_NUMBER = %1")
                                   .arg(schema::programVersion() + 1));
        }
        msg::Script script;
        QCOMPARE(connection::connectPath(set.mainPath()), connection::Outcome::Refused);
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("База данных создана более новой версией программы (версия %1, "
                                            "программа — версия %2); обновите программу.")
                                 .arg(schema::programVersion() + 1)
                                 .arg(schema::programVersion())});
        QVERIFY(!app().BaseConnected);
        QVERIFY(!app().IBDatabase1.isOpen());
        QCOMPARE(versionOf(set.mainPath()), schema::programVersion());
    }

    void olderSetIsOfferedTheUpdate_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("agree");
        QTest::newRow("v1, updated") << 1 << true;
        QTest::newRow("v2, updated") << 2 << true;
        QTest::newRow("v1, declined") << 1 << false;
    }

    void olderSetIsOfferedTheUpdate()
    {
        QFETCH(int, version);
        QFETCH(bool, agree);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(version));
        QVERIFY(set.isValid());
        const QString data = dataSnapshot(set.mainPath());
        msg::Script script;
        script.answer(agree ? msg::Button::Yes : msg::Button::No);
        const connection::Outcome out = connection::connectPath(set.mainPath());
        const QStringList told = script.texts();
        QVERIFY2(!told.isEmpty(), "nothing was asked");
        QVERIFY2(told.first().contains(QStringLiteral("версия схемы %1").arg(version))
                     && told.first().contains(QStringLiteral("версия %1").arg(schema::programVersion())),
                 qPrintable(told.first()));
        QCOMPARE(script.shown().first().buttons, int(msg::Button::Yes) | int(msg::Button::No));
        if (!agree) {
            QCOMPARE(out, connection::Outcome::Refused);
            QCOMPARE(versionOf(set.mainPath()), version);
            QVERIFY(!QDir(backupsFolder()).exists());
            return;
        }
        QCOMPARE(out, connection::Outcome::Connected);
        QVERIFY(app().BaseConnected);
        // "О программе" names the program's version and the open set's.
        {
            LogoWindow about;
            QString shown;
            bool whole = false;
            QTimer::singleShot(0, &about, [&] {
                const QLabel *line = about.findChild<QLabel *>(QStringLiteral("LSchemaVersion"));
                shown = line->text();
                // The line is read whole: wrapped within the window, as tall as it needs.
                const QRect box = line->contentsRect();
                const QRect need = line->fontMetrics().boundingRect(box, Qt::TextWordWrap | int(line->alignment()), shown);
                whole = line->geometry().right() < about.width() && need.width() <= box.width() &&
                        need.height() <= box.height();
                about.close();
            });
            about.showAbout();
            QCOMPARE(shown, QStringLiteral("версия схемы базы данных %1, открытая база данных — версия %1")
                                .arg(schema::programVersion()));
            QVERIFY(whole);
        }
        app().closeConnections();
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()})
            QCOMPARE(versionOf(p), schema::programVersion());
        QCOMPARE(schema::checkSet(set.folder()), QString());
        // The copies: one per database, named by the version, in the day's
        // backup folder that the message names.
        const QDir day(QDir(backupsFolder())
                           .filePath(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        const QStringList copies = day.entryList({QStringLiteral("*.fbk")}, QDir::Files, QDir::Name);
        QCOMPARE(copies.size(), 3);
        for (const QString &c : copies)
            QVERIFY2(c.contains(QStringLiteral("_версия%1_").arg(version)), qPrintable(c));
        QVERIFY2(told.last().contains(QDir::toNativeSeparators(day.path())), qPrintable(told.last()));
        QCOMPARE(dataSnapshot(set.mainPath()), data);
    }

    // The update fails halfway (a step the database refuses): the set is put
    // back from its copy and the reason told.
    void aFailedUpdateLeavesTheSetAsItWas()
    {
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        // A table of the step's name in the charges database already: its
        // step cannot run there (after the main database was updated).
        {
            fb::Database db(set.chargesPath());
            db.open();
            fb::executeDdl(db, QStringLiteral("create table T_LEDGER_BUILT (X integer)"));
        }
        setupdate::Options o;
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        o.ask = false;
        QCOMPARE(setupdate::ensureCurrent(whereOf(set, programFolder()), o), setupdate::Result::Refused);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("возвращены")) && told.first().contains(QStringLiteral("T_LEDGER_BUILT")),
                 qPrintable(told.first()));
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()})
            QCOMPARE(versionOf(p), 1);
        fb::Database db(set.mainPath());
        db.open();
        fb::Query q(&db);
        q.setSql(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name in "
                                "('T_SCHEMA_VERSION', 'T_LEDGER_CHANGED')"));
        q.open();
        QCOMPARE(q.field(0).toInt(), 0);
        q.transaction()->commit();
    }

    void killedUpdateIsFinishedOrNeverBegun_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("begun");
        QTest::newRow("backup") << QStringLiteral("backup") << false;
        QTest::newRow("begun") << QStringLiteral("begun") << true;
        for (const char *s : {"BAZA.GDB: begun", "BAZA.GDB: step 0002_ledger_marks.sql", "BAZA.GDB: code dropped",
                              "BAZA.GDB: code made", "BAZA.GDB: finished", "NACH.GDB: step 0002_ledger_built.sql",
                              "NACH.GDB: code dropped", "RASCHET.GDB: step 0003_schema_version_names.sql",
                              "RASCHET.GDB: code made"})
            QTest::newRow(s) << QString::fromUtf8(s) << true;
    }

    void killedUpdateIsFinishedOrNeverBegun()
    {
        QFETCH(QString, step);
        QFETCH(bool, begun);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const QString killed = testsupport::runKilledChild({QStringLiteral("update"), set.folder(), programFolder()}, step);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        const auto dbs = schema::setDatabases(set.mainPath(), set.chargesPath(), set.calcPath());
        const schema::SetVersion left = schema::setVersion(dbs);
        QCOMPARE(left.problem, QString());
        QCOMPARE(left.interrupted, begun);
        QVERIFY(left.older());
        if (!begun)
            QCOMPARE(left.version, 1);

        // The next open: a set never touched is asked again; one left midway
        // is finished without a question.
        msg::Script script;
        if (!begun)
            script.answer(msg::Button::Yes);
        QCOMPARE(connection::connectPath(set.mainPath()), connection::Outcome::Connected);
        const QStringList told = script.texts();
        QCOMPARE(told.size(), begun ? 1 : 2);
        if (begun)
            QVERIFY2(told.first().contains(QStringLiteral("Прерванное обновление")), qPrintable(told.first()));
        app().closeConnections();
        QCOMPARE(schema::checkSet(set.folder()), QString());
    }

    // A set whose files write through to the disk: the update makes the
    // code with forced writes off (a mark beside the file says so), and a
    // kill midway leaves them off only until the next open finishes the
    // update; after it every file writes through again and no mark is left.
    void forcedWritesComeBackOnAfterAKill_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("offWhenKilled");
        QTest::newRow("code dropped") << QStringLiteral("BAZA.GDB: code dropped") << true;
        QTest::newRow("code made") << QStringLiteral("BAZA.GDB: code made") << false;
    }
    void forcedWritesComeBackOnAfterAKill()
    {
        QFETCH(QString, step);
        QFETCH(bool, offWhenKilled);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const QStringList files{set.mainPath(), set.chargesPath(), set.calcPath()};
        for (const QString &p : files)
            schema::setForcedWrites(p, true);
        const QString killed = testsupport::runKilledChild({QStringLiteral("update"), set.folder(), programFolder()}, step);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        const QString mark = set.mainPath() + QStringLiteral(".forcedwrites-update~");
        QCOMPARE(QFileInfo::exists(mark), offWhenKilled);
        QCOMPARE(forcedWrites(set.mainPath()), !offWhenKilled);

        msg::Script script;
        QCOMPARE(connection::connectPath(set.mainPath()), connection::Outcome::Connected);
        QVERIFY2(script.texts().value(0).contains(QStringLiteral("Прерванное обновление")),
                 qPrintable(script.texts().join('|')));
        app().closeConnections();
        for (const QString &p : files) {
            QVERIFY2(forcedWrites(p), qPrintable(p));
            QVERIFY2(!QFileInfo::exists(p + QStringLiteral(".forcedwrites-update~")), qPrintable(p));
        }
        QCOMPARE(schema::checkSet(set.folder()), QString());
    }

    // An archive of the program's version opens itself, as it always did.
    void anArchiveOfTheProgramsVersionOpensItself()
    {
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        const QString archive = QDir(set.folder()).filePath(QStringLiteral("112025.gdb"));
        QVERIFY(QFile::copy(set.mainPath(), archive));
        QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner);
        msg::Script script;
        QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
        QCOMPARE(app().IBDatabase1.databaseName(), archive);
        QCOMPARE(script.texts(), QStringList());
    }

    // A month archive of the older version beside the set: whether the set
    // is brought up to date before or on the archive's opening, the archive
    // opens (from a copy at the program's version) and its file stays byte
    // for byte as it was. Opened again, the copy made the first time serves.
    void anArchiveOpensFromAnUpdatedCopyAndIsNeverWritten_data()
    {
        QTest::addColumn<bool>("setFirst");
        QTest::newRow("set updated before") << true;
        QTest::newRow("set updated on opening the archive") << false;
    }
    void anArchiveOpensFromAnUpdatedCopyAndIsNeverWritten()
    {
        QFETCH(bool, setFirst);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const QString archive = QDir(set.folder()).filePath(QStringLiteral("112025.gdb"));
        QVERIFY(QFile::copy(set.mainPath(), archive));
        QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = fileBytes(archive);
        QVERIFY(!before.isEmpty());
        if (setFirst) {
            msg::Script script;
            script.answer(msg::Button::Yes);
            QCOMPARE(connection::connectPath(set.mainPath()), connection::Outcome::Connected);
            app().closeConnections();
        }
        QString copy;
        for (int round = 0; round < 2; ++round) {
            msg::Script script;
            if (!setFirst && round == 0)
                script.answer(msg::Button::Yes);
            QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
            QVERIFY(app().BaseConnected);
            QCOMPARE(app().connection.mainName, archive);
            const QString opened = app().IBDatabase1.databaseName();
            QVERIFY2(opened != archive, qPrintable(opened));
            QCOMPARE(schema::databaseVersion(app().IBDatabase1, QStringLiteral("main")).version,
                     schema::programVersion());
            if (round == 0)
                copy = opened;
            else
                QCOMPARE(opened, copy);
            // Asked (and told) about the set only, once.
            QCOMPARE(script.texts().size(), !setFirst && round == 0 ? 2 : 0);
            app().closeConnections();
            QVERIFY(fileBytes(archive) == before);
        }
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()})
            QCOMPARE(versionOf(p), schema::programVersion());
    }

    // On a server the archive is reached only through the server: an older
    // one opens from a copy the server keeps beside it, brought up to date,
    // while the archive keeps its version.
    void anOlderArchiveOnAServerOpensFromACopyThere()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const QString folder = server.dataFolder() + QStringLiteral("/archives");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile})
            QVERIFY(QFile::copy(QDir(set.folder()).filePath(f), QDir(folder).filePath(f)));
        QVERIFY(QFile::copy(set.mainPath(), QDir(folder).filePath(QStringLiteral("112025.gdb"))));
        const QString archive = server.remoteName(folder + QStringLiteral("/112025.gdb"));
        msg::Script script;
        script.answer(msg::Button::Yes);
        QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
        QCOMPARE(app().IBDatabase1.databaseName(), archive + QStringLiteral(".copy~"));
        QCOMPARE(schema::databaseVersion(app().IBDatabase1, QStringLiteral("main")).version, schema::programVersion());
        app().closeConnections();
        QCOMPARE(versionOf(archive), 1);
        QCOMPARE(versionOf(server.remoteName(folder + QStringLiteral("/BAZA.GDB"))), schema::programVersion());
    }

    // gbak cannot write the update's backup (the disk takes no more: it
    // asks for another file on its input) and ends at once, since it has
    // nothing to read: the user reads which folder and how much space, and
    // the set is as it was, no piece of a copy left. Once with a script that
    // asks as gbak does (an answer would make it ask again), once with the
    // real gbak whose writes stop at a file size limit, as on a full disk.
    void aBackupThatCannotBeWrittenIsToldAndTheSetLeftAsItWas_data()
    {
        QTest::addColumn<bool>("realGbak");
        QTest::newRow("a tool that asks as gbak does") << false;
        QTest::newRow("the real gbak, its writes refused") << true;
    }
    void aBackupThatCannotBeWrittenIsToldAndTheSetLeftAsItWas()
    {
        QFETCH(bool, realGbak);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        QTemporaryDir tools;
        const QString fake = tools.filePath(QStringLiteral("gbak"));
        {
            QFile f(fake);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (realGbak) {
                const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), QString());
                QVERIFY(!gbak.isEmpty());
                // About 1.5 MB: more than the engine's lock files, less than
                // the main database's backup. The signal of a write beyond
                // it is ignored, so that the write fails as on a full disk.
                f.write(QStringLiteral("#!/bin/sh\ntrap '' XFSZ\nulimit -f 2900\nexec '%1' \"$@\"\n").arg(gbak).toUtf8());
            } else {
                f.write("#!/bin/sh\n"
                        "for last; do :; done\n"
                        "printf 'partial' > \"$last\"\n"
                        "printf 'Done with volume #0, \"%s\"\\tPress return to reopen that file, or type a new\\n"
                        "\\tname followed by return to open a different file.  Name: ' \"$last\"\n"
                        "while read -r answer; do printf 'Name: '; done\n"
                        "printf '\\n\\nERROR: Backup incomplete'\n"
                        "exit 1\n");
            }
        }
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dbadmin::tools().gbak = fake;
        setupdate::Options o;
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        o.ask = false;
        const setupdate::Result r = setupdate::ensureCurrent(whereOf(set, programFolder()), o);
        dbadmin::tools().gbak.clear();
        QCOMPARE(r, setupdate::Result::Refused);
        QCOMPARE(told.size(), 1);
        const QString day = QDir(backupsFolder()).filePath(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        QVERIFY2(told.first().contains(QStringLiteral("не хватает места"))
                     && told.first().contains(QDir::toNativeSeparators(day))
                     && told.first().contains(QStringLiteral("копии нужно до"))
                     && told.first().contains(QStringLiteral("не изменены")),
                 qPrintable(told.first()));
        QCOMPARE(QDir(day).entryList(QDir::Files), QStringList());
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()})
            QCOMPARE(versionOf(p), 1);
    }

    // While the update runs, the wait window is on screen and names the
    // step and the database it is at.
    void theWaitWindowNamesTheStepAndTheDatabase()
    {
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        // At each hook: the database, and the words the window must show.
        const QList<QPair<QString, QStringList>> expected{
            {QStringLiteral("backup"), {QStringLiteral("Резервная копия баз данных")}},
            {QStringLiteral("BAZA.GDB: code dropped"), {QStringLiteral("BAZA.GDB"), QStringLiteral("удаление процедур")}},
            {QStringLiteral("NACH.GDB: step 0002_ledger_built.sql"),
             {QStringLiteral("NACH.GDB"), QStringLiteral("0002_ledger_built.sql")}},
            {QStringLiteral("RASCHET.GDB: code made"), {QStringLiteral("RASCHET.GDB")}}};
        QStringList seen;
        setupdate::Options o;
        o.ask = false;
        o.hook = [&](const QString &step) {
            for (const auto &e : expected) {
                if (e.first != step)
                    continue;
                ThreadWindow *w = connection::updateWaitWindow();
                QString shown;
                auto matches = [&] {
                    for (const QString &word : e.second)
                        if (!shown.contains(word))
                            return false;
                    return true;
                };
                QElapsedTimer guard;
                guard.start();
                // The window appears after its delay and follows the text
                // on the GUI thread: waited for, never timed.
                while (guard.elapsed() < testsupport::waitGuardMs) {
                    ThreadWindow::runOnGui([&] { shown = w && w->window() ? w->window()->text() : QString(); });
                    if (matches())
                        break;
                    QThread::msleep(20);
                }
                seen << (matches() ? e.first : step + QStringLiteral(" → ") + shown);
            }
        };
        msg::Script script;
        QCOMPARE(connection::ensureCurrentWaiting(whereOf(set, programFolder()), o), setupdate::Result::Current);
        QStringList wanted;
        for (const auto &e : expected)
            wanted << e.first;
        QCOMPARE(seen, wanted);
        QVERIFY(!connection::updateWaitWindow());
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts().first().contains(QStringLiteral("обновлены")), qPrintable(script.texts().first()));
    }

    void createdbRegistersAnOlderSetAndUpdatesItWhenAsked()
    {
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        QTemporaryDir home;
        auto run = [&](const QStringList &more, QString *out, QString *err) {
            QProcess p;
            p.start(createdbTool(), QStringList{set.folder(), QStringLiteral("--register"), home.path(),
                                                QStringLiteral("--keep-existing"), QStringLiteral("--quiet")}
                                        + more);
            p.waitForFinished(testsupport::waitGuardMs);
            *out = QString::fromUtf8(p.readAllStandardOutput());
            *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitCode();
        };
        QString out, err;
        QCOMPARE(run({}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("версия схемы 1")) && out.contains(QStringLiteral("--update")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("kept older")), qPrintable(out));
        QCOMPARE(dblist::load(home.path()).size(), 1);
        QCOMPARE(versionOf(set.mainPath()), 1);
        QCOMPARE(run({QStringLiteral("--update")}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("обновлены")), qPrintable(out + err));
        QCOMPARE(schema::checkSet(set.folder()), QString());
        QCOMPARE(dblist::load(home.path()).size(), 1);
    }

    void updateIsRefusedWhileAnotherUserWorksOnAServerSet()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const QString folder = server.dataFolder() + QStringLiteral("/office");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile})
            QVERIFY(QFile::copy(QDir(set.folder()).filePath(f), QDir(folder).filePath(f)));
        const setupdate::Where w{server.remoteName(folder + QStringLiteral("/BAZA.GDB")),
                                 server.remoteName(folder + QStringLiteral("/NACH.GDB")),
                                 server.remoteName(folder + QStringLiteral("/RASCHET.GDB")), programFolder()};
        {
            // Another user works in the charges database.
            fb::Database other(w.chargesName);
            other.open();
            setupdate::Options o;
            QStringList told;
            o.tell = [&](const QString &t, bool) { told << t; };
            o.ask = false;
            QCOMPARE(setupdate::ensureCurrent(w, o), setupdate::Result::Refused);
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().contains(QStringLiteral("работают другие пользователи"))
                         && told.first().contains(QStringLiteral("SYSDBA")),
                     qPrintable(told.first()));
            QCOMPARE(versionOf(w.mainName), 1);
            QVERIFY(!QDir(backupsFolder()).exists());
        }
        // Once alone, the update goes through the server.
        setupdate::Options o;
        o.ask = false;
        o.tell = [](const QString &, bool) {};
        QCOMPARE(setupdate::ensureCurrent(w, o), setupdate::Result::Current);
        QCOMPARE(versionOf(w.mainName), schema::programVersion());
        QCOMPARE(versionOf(w.chargesName), schema::programVersion());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QApplication qa(argc, argv);
    TestSetUpdate tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_setupdate.moc"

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
#include "shell/logowindow.h"
#include "shell/setupdate.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QDir>
#include <QLabel>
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

// A set of databases made on a Firebird server by domschet-createdb: the
// files are created through the server (so they are the server's), carry the
// schema's mark and the period, and are registered; what a failed creation
// made is dropped through the server again.
#include "fbserver.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "shell/appcontext.h"
#include "shell/application.h"
#include "shell/connection.h"
#include "shell/databaselist.h"
#include "waitguard.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {

// The path is relative to the folder of the test binary, so the build tree must keep the tools
// folder beside that one. applicationDirPath needs the application object, which main creates
// before any test runs.
QString createdbTool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/domschet-createdb"); }

// One finished run of the tool. A code of -1 stands for a run that crashed or was killed, so it
// matches neither the 0 nor the 1 that the tests expect.
struct Run {
    int code = -1;
    QString out, err;
};

Run runTool(const QStringList &args)
{
    QProcess p;
    p.start(createdbTool(), args);
    Run r;
    // A tool that hangs is killed once the guard time is over. The second wait lets the process
    // really end, so that the exit status read below is settled; a killed run then gives -1.
    if (!p.waitForFinished(testsupport::waitGuardMs)) {
        p.kill();
        p.waitForFinished();
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Returns the first column of the first row, so the query must yield at least one row. The value
// is read before the commit, which ends the query's transaction and leaves none open on the
// caller's connection.
qint64 value(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const qint64 v = q.field(0).toInt();
    q.transaction()->commit();
    return v;
}

// Looks at the disk directly, not through the server. Hidden files are listed too, so a stray one
// fails the comparisons, and sorting by name gives the fixed order they rely on. A folder that
// does not exist gives an empty list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// All tests share one server, and each works in subfolders of its own in the server's data folder,
// so the files of one never show up in another's listing.
class TestServerSet : public QObject {
    Q_OBJECT

    testsupport::FirebirdServer server;

private slots:
    void initTestCase() { REQUIRE_FIREBIRD_SERVER(server); }

    void createdbMakesAndRegistersASetOnTheServer()
    {
        const QString folder = server.dataFolder() + QStringLiteral("/office");
        QVERIFY(QDir().mkpath(folder));
        // The same folder under two names: the local path serves to create and list it, the remote
        // name is what the tool and the connections use.
        const QString remote = server.remoteName(folder);
        const QString mainPath = remote + QStringLiteral("/BAZA.GDB");
        QTemporaryDir home;
        const Run r = runTool({remote, QStringLiteral("--register"), home.path(), QStringLiteral("--name"),
                               QStringLiteral("Офис"), QStringLiteral("--quiet")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("created ") + mainPath);
        QCOMPARE(filesIn(folder), (QStringList{QStringLiteral("BAZA.GDB"), QStringLiteral("NACH.GDB"),
                                               QStringLiteral("RASCHET.GDB")}));
        // The set is registered as a single entry that points at the main database; the other two
        // files get none.
        QCOMPARE(dblist::load(home.path()), (QList<DatabaseEntry>{{QStringLiteral("Офис"), mainPath}}));

        // Each file is whole, of this schema, written synchronously, and the
        // main database opens the current month.
        for (const auto &[file, kind] : {std::pair{QStringLiteral("BAZA.GDB"), QStringLiteral("main")},
                                         std::pair{QStringLiteral("NACH.GDB"), QStringLiteral("nach")},
                                         std::pair{QStringLiteral("RASCHET.GDB"), QStringLiteral("main")}}) {
            fb::Database db(remote + '/' + file);
            db.open();
            QCOMPARE(schema::databaseMark(db), schema::expectedMark(kind));
            QCOMPARE(value(db, QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")), 1);
        }
        fb::Database main(mainPath);
        main.open();
        const QDate today = QDate::currentDate();
        QCOMPARE(value(main, QStringLiteral("select GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS")), today.year());
        // The stored month counts from zero: in March month() is 3 and the setting holds 2, in
        // January it holds 0.
        QCOMPARE(value(main, QStringLiteral("select GLOBAL_SETTINGS_MONTH from T_GLOBAL_SETTINGS")), today.month() - 1);
        main.close();

        // The registered entry is what the program connects.
        {
            msg::Script script;
            app().CurrentFolder = home.path();
            QCOMPARE(connection::connectPath(dblist::load(home.path()).first().path), connection::Outcome::Connected);
            QCOMPARE(value(app().IBDatabase1, QStringLiteral("select count(*) from T_USERS")), 1);
            app().closeConnections();
        }

        // Asked again: a whole set is kept and registered once; without
        // --keep-existing it is refused and left as it is.
        Run again = runTool({remote, QStringLiteral("--register"), home.path(), QStringLiteral("--keep-existing"),
                             QStringLiteral("--quiet")});
        QVERIFY2(again.code == 0, qPrintable(again.err));
        QCOMPARE(again.out.trimmed(), QStringLiteral("kept ") + mainPath);
        QCOMPARE(dblist::load(home.path()).size(), 1);
        // Neither --keep-existing nor --register is given here, so the files already present are
        // themselves the reason for the refusal.
        again = runTool({remote, QStringLiteral("--quiet")});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(QStringLiteral("уже")), qPrintable(again.err));
        // A new connection shows that the refused run left the main database in place with its
        // mark.
        fb::Database still(mainPath);
        still.open();
        QCOMPARE(schema::databaseMark(still), schema::expectedMark(QStringLiteral("main")));
    }

    void keepExistingRefusesAnIncompleteSetOnTheServer()
    {
        const QString folder = server.dataFolder() + QStringLiteral("/half");
        QVERIFY(QDir().mkpath(folder));
        const QString remote = server.remoteName(folder);
        // A main database alone, not made by the program.
        fb::Database::create(remote + QStringLiteral("/BAZA.GDB"), false);
        QTemporaryDir home;
        const Run r = runTool({remote, QStringLiteral("--register"), home.path(), QStringLiteral("--keep-existing"),
                               QStringLiteral("--quiet")});
        QCOMPARE(r.code, 1);
        // The set is wrong in two ways, an unmarked main database and missing companions, so a
        // message naming either file will do.
        QVERIFY2(r.err.contains(QStringLiteral("BAZA.GDB")) || r.err.contains(QStringLiteral("NACH.GDB")),
                 qPrintable(r.err));
        QVERIFY(dblist::load(home.path()).isEmpty());
    }

    void missingFolderOrRefusedAccountIsToldAndLeavesNothing()
    {
        QTemporaryDir home;
        const QString absent = server.dataFolder() + QStringLiteral("/absent");
        Run r = runTool({server.remoteName(absent), QStringLiteral("--register"), home.path(), QStringLiteral("--quiet")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(absent) && r.err.contains(QStringLiteral("папк")), qPrintable(r.err));
        // The tool must not create the missing folder itself.
        QVERIFY(!QDir(absent).exists());
        QVERIFY(dblist::load(home.path()).isEmpty());

        const QString folder = server.dataFolder() + QStringLiteral("/refused");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray good = qgetenv("DOMSCHET_DB_PASSWORD");
        qputenv("DOMSCHET_DB_PASSWORD", "wrong");
        r = runTool({server.remoteName(folder), QStringLiteral("--register"), home.path(), QStringLiteral("--quiet")});
        // The tool inherits this variable from the test process. The password is put back before
        // the first check, because a failed check returns from the function at once and would
        // leave the wrong password to the tests that follow.
        qputenv("DOMSCHET_DB_PASSWORD", good);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Не удалось подключиться к серверу ") + server.host()), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("имя пользователя или пароль")), qPrintable(r.err));
        QVERIFY(filesIn(folder).isEmpty());
        QVERIFY(dblist::load(home.path()).isEmpty());
    }

    // A creation that fails half-way (here: when the calculation database
    // is being filled) drops through the server what it had made.
    void failedCreationDropsWhatItMade()
    {
        const QString folder = server.dataFolder() + QStringLiteral("/broken");
        QVERIFY(QDir().mkpath(folder));
        schema::CreateOptions opt;
        opt.byStatements = true;
        // The callback throws at the first step whose text begins with RASCHET.GDB. This needs a
        // call inside the test process, since the tool run as a separate program could not be
        // given such a callback.
        opt.progress = [](const QString &step) {
            if (step.startsWith(QLatin1String("RASCHET.GDB")))
                throw fb::Error(QStringLiteral("stopped by the test"));
        };
        QVERIFY_THROWS_EXCEPTION(fb::Error, schema::createDatabaseSet(server.remoteName(folder), opt));
        QCOMPARE(filesIn(folder), QStringList());
    }
};

int main(int argc, char **argv)
{
    // Declared before the test object, so it exists when the server member is constructed and is
    // destroyed only after it.
    Application qa(argc, argv);
    TestServerSet t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_serverset.moc"

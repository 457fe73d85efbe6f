// Month archives chosen in the database choice, on this computer and on a
// server: a correction made after the archive-edit chord reaches an archive
// of the program's version; an older archive, open from a copy, refuses the
// chord in words before anything is typed and nothing is written; two
// programs open one older archive at once, each on a copy of its own, and
// what a killed one left goes at the next opening while a live one's copy
// stays; a copy that does not open is made anew and the user told in words;
// domschet-createdb --update-archive brings an older archive up to date, after
// which it is corrected as any other.
#include "fbserver.h"
#include "oldschema.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "shell/appcontext.h"
#include "shell/archivecopy.h"
#include "shell/connection.h"
#include "shell/currentperiod.h"
#include "shell/mainform.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const QString kArchiveFile = QStringLiteral("112025.gdb");

QString createdbTool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/domschet-createdb"); }

int versionOf(const QString &name)
{
    fb::Database db(name);
    db.open();
    return schema::databaseVersion(db, QStringLiteral("main")).version;
}

int registers(const QString &name, int npp)
{
    fb::Database db(name);
    db.open();
    fb::Query q(&db);
    q.setSql(QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_NPP = :NPP and PAY_REESTR_SUMMA = 1500.00"));
    q.setParam(QStringLiteral("NPP"), npp);
    q.open();
    const int n = int(q.field(0).toInt());
    q.transaction()->commit();
    return n;
}

// The correction a clerk makes: a register of 1500.00, committed.
void correct(fb::Database &db, int npp)
{
    fb::execute(db, QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NPP, PAY_REESTR_DATE, PAY_REESTR_SUMMA) "
                                   "values (?, current_date, 1500.00)"),
                {npp});
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the child's output until it holds `text`; what it read.
QString waitForOutput(QProcess &child, const QString &text)
{
    QString out;
    while (!out.contains(text)) {
        if (!child.waitForReadyRead(testsupport::waitGuardMs))
            break;
        out += QString::fromUtf8(child.readAllStandardOutput());
    }
    return out;
}

// "--child archive <archive> <programFolder> <full|copy>": another program
// opens the archive (full: as the database choice does; copy: only the
// archive itself, for on this computer a set's charges and calculation
// databases are one program's at a time), says "opened <outcome> <what its
// main connection opened>", then answers
// "read" with "read <rows of the settings>" and ends at "quit", saying
// "closed" once its copy is let go.
int childArchiveMain(int argc, char **argv)
{
    QApplication qa(argc, argv);
    app().ProgramFolder = QString::fromLocal8Bit(argv[4]);
    msg::Script script;
    const QString archive = QString::fromLocal8Bit(argv[3]);
    connection::Outcome out = connection::Outcome::Connected;
    if (qstrcmp(argv[5], "full") == 0) {
        out = connection::connectPath(archive);
    } else {
        try {
            app().IBDatabase1.setDatabaseName(archivecopy::openable(archive, app().ProgramFolder));
            app().IBDatabase1.open();
        } catch (const fb::Error &e) {
            std::printf("opened 1 %s|\n", qPrintable(e.message()));
            std::fflush(stdout);
            return 1;
        }
    }
    std::printf("opened %d %s|%s\n", int(out), qPrintable(app().IBDatabase1.databaseName()),
                qPrintable(script.texts().join(QLatin1Char('|'))));
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "read", 4) == 0) {
            int rows = -1;
            try {
                fb::Query q(&app().IBDatabase1);
                q.setSql(QStringLiteral("select count(*) from T_GLOBAL_SETTINGS"));
                q.open();
                rows = int(q.field(0).toInt());
                q.transaction()->commit();
            } catch (const fb::Error &) {
            }
            std::printf("read %d\n", rows);
            std::fflush(stdout);
        } else if (std::strncmp(line, "quit", 4) == 0) {
            break;
        }
    }
    app().closeConnections();
    archivecopy::release();
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestArchiveCopy : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_programFolder;
    std::unique_ptr<testsupport::FirebirdServer> m_server;
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    QString m_folder; // where the set and its archive lie (on the server: its path there)

    QString programFolder() const { return m_programFolder->path(); }

    // A set of the program's version with the month archive 112025.gdb
    // beside it, of `archiveVersion` (0: the program's), marked as an
    // archive; locally or in a folder of the loopback server (started by the
    // test). The archive's
    // name as the database choice gives it.
    QString placeArchive(bool onServer, int archiveVersion)
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        if (!m_set->isValid())
            return {};
        const QString source = archiveVersion == 0
            ? m_set->mainPath()
            : QDir(testsupport::olderSetTemplate(archiveVersion)).filePath(schema::kMainFile);
        m_folder = m_set->folder();
        if (onServer) {
            if (!m_server || !m_server->isRunning())
                return {};
            m_folder = m_server->dataFolder() + QStringLiteral("/office");
            if (!QDir().mkpath(m_folder))
                return {};
            for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile})
                if (!QFile::copy(QDir(m_set->folder()).filePath(f), QDir(m_folder).filePath(f)))
                    return {};
        }
        const QString file = QDir(m_folder).filePath(kArchiveFile);
        if (!QFile::copy(source, file))
            return {};
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        {
            // Marked as the month change marks its archive (an older file is
            // reached here as a file of the tests', before it is an archive).
            fb::Database db(file);
            db.open();
            fb::execute(db, QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_ARHIVE = 1"));
        }
        return onServer ? m_server->remoteName(file) : file;
    }
    // The archive's file (on the server: in its data folder).
    QString archiveFile() const { return QDir(m_folder).filePath(kArchiveFile); }
    // The copies of the archive on the server.
    QStringList serverCopies() const
    {
        return QDir(m_folder).entryList({kArchiveFile + QStringLiteral(".*.copy~")}, QDir::Files);
    }

    bool startChild(QProcess &child, const QString &archive)
    {
        child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("archive"), archive, programFolder(),
                     fb::Database::isRemoteName(archive) ? QStringLiteral("full") : QStringLiteral("copy")});
        return child.waitForStarted(testsupport::waitGuardMs);
    }
    // What the child's main connection opened, once it did.
    static QString openedBy(QProcess &child)
    {
        const QString out = waitForOutput(child, QStringLiteral("\n"));
        if (!out.startsWith(QStringLiteral("opened 0 ")))
            return QStringLiteral("not opened: ") + out + QString::fromUtf8(child.readAllStandardError());
        return out.mid(9).section(QLatin1Char('|'), 0, 0);
    }
    static bool childReads(QProcess &child)
    {
        child.write("read\n");
        return waitForOutput(child, QStringLiteral("\n")).startsWith(QStringLiteral("read 1"));
    }
    static bool childEnds(QProcess &child)
    {
        child.write("quit\n");
        const bool said = waitForOutput(child, QStringLiteral("closed")).contains(QStringLiteral("closed"));
        return child.waitForFinished(testsupport::waitGuardMs) && said && child.exitCode() == 0;
    }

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
        app().AdminSetupMode = false;
    }
    void cleanup()
    {
        app().closeConnections();
        archivecopy::release();
        app().AdminSetupMode = false;
        m_set.reset();
        m_server.reset();
    }

    // An archive of the program's version opens itself: after the chord a
    // correction is written into the archive, as it always was.
    void aCorrectionAfterTheChordReachesACurrentArchive_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("on this computer") << false;
        QTest::newRow("on a server") << true;
    }
    void aCorrectionAfterTheChordReachesACurrentArchive()
    {
        QFETCH(bool, onServer);
        if (onServer) {
            m_server = std::make_unique<testsupport::FirebirdServer>();
            REQUIRE_FIREBIRD_SERVER(*m_server);
        }
        const QString archive = placeArchive(onServer, 0);
        QVERIFY(!archive.isEmpty());
        msg::Script script;
        MainForm main;
        QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
        QCOMPARE(app().IBDatabase1.databaseName(), archive);
        RefreshCurrentPeriod();
        QVERIFY(app().ArchiveMode);
        main.archiveEditChord();
        QVERIFY(!app().ArchiveMode);
        QVERIFY(main.windowTitle().endsWith(QStringLiteral(" (+) РЕЖИМ РЕДАКТИРОВАНИЯ АРХИВА")));
        QVERIFY(!ArchiveRefusesChange());
        correct(app().IBDatabase1, 910001);
        app().closeConnections();
        QCOMPARE(registers(archive, 910001), 1);
        QCOMPARE(script.texts(), QStringList());
    }

    // An older archive opens from a copy: the chord is refused in words
    // that say why and how the archive is brought up to date, before
    // anything is typed; the archive stays as it was, also for the
    // administrator, and the copy is gone once the archive is let go.
    void anOlderArchiveRefusesTheChordInWordsAndNothingIsWritten_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("on this computer") << false;
        QTest::newRow("on a server") << true;
    }
    void anOlderArchiveRefusesTheChordInWordsAndNothingIsWritten()
    {
        QFETCH(bool, onServer);
        if (onServer) {
            m_server = std::make_unique<testsupport::FirebirdServer>();
            REQUIRE_FIREBIRD_SERVER(*m_server);
        }
        const QString archive = placeArchive(onServer, 1);
        QVERIFY(!archive.isEmpty());
        const QByteArray before = fileBytes(archiveFile());
        // The one copy all users shared before (its program gone) goes too.
        const QString shared = archiveFile() + QStringLiteral(".copy~");
        if (onServer)
            QVERIFY(QFile::copy(archiveFile(), shared));
        msg::Script script;
        MainForm main;
        QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
        const QString copy = app().IBDatabase1.databaseName();
        QVERIFY(copy != archive);
        QVERIFY(!QFileInfo::exists(shared));
        QCOMPARE(script.texts(), QStringList());
        RefreshCurrentPeriod();
        QVERIFY(app().ArchiveMode);
        const QString title = main.windowTitle();

        main.archiveEditChord();
        QVERIFY(app().ArchiveMode);
        QCOMPARE(main.windowTitle(), title);
        QCOMPARE(script.texts().size(), 1);
        const QString refusal = script.texts().first();
        for (const QString &words :
             {kArchiveFile, QStringLiteral("версии 1"), QStringLiteral("версией %1").arg(schema::programVersion()),
              QStringLiteral("только для просмотра"), QStringLiteral("domschet-createdb --update-archive"),
              QDir::toNativeSeparators(onServer ? archiveFile() : archive)})
            QVERIFY2(refusal.contains(words), qPrintable(words + QStringLiteral(" → ") + refusal));
        // Never a copy's name nor its folder.
        QVERIFY2(!refusal.contains(QStringLiteral("archives/")) && !refusal.contains(QStringLiteral("copy~")),
                 qPrintable(refusal));
        // Every changing command stays refused, the administrator's too.
        script.clear();
        QVERIFY(ArchiveRefusesChange());
        main.adminChord();
        QVERIFY(ArchiveRefusesChange());
        QCOMPARE(script.texts().size(), 2);
        QCOMPARE(script.texts().last(), refusal);

        app().closeConnections();
        archivecopy::release();
        if (!onServer)
            QVERIFY(fileBytes(archiveFile()) == before);
        QCOMPARE(versionOf(archive), 1);
        // The opening's copy went with it.
        if (onServer)
            QCOMPARE(serverCopies(), QStringList());
        else
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
    }

    // Two programs open one older archive at once, each on a copy of its
    // own (on this computer the other program opens the archive alone: the
    // set's other databases are one program's at a time there); one that
    // ends takes only its copy away. A program killed with the
    // archive open leaves its copy, which the next opening removes, while
    // the copy of a program still working stays and still serves it.
    void twoProgramsOpenOneOlderArchiveAtOnce_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("on this computer") << false;
        QTest::newRow("on a server") << true;
    }
    void twoProgramsOpenOneOlderArchiveAtOnce()
    {
        QFETCH(bool, onServer);
        if (onServer) {
            m_server = std::make_unique<testsupport::FirebirdServer>();
            REQUIRE_FIREBIRD_SERVER(*m_server);
        }
        const QString archive = placeArchive(onServer, 1);
        QVERIFY(!archive.isEmpty());
        auto exists = [&](const QString &copy) {
            return onServer ? QFileInfo::exists(copy.section(QLatin1Char(':'), 1)) : QFileInfo::exists(copy);
        };

        QProcess first;
        QVERIFY(startChild(first, archive));
        const QString firstCopy = openedBy(first);
        QVERIFY2(exists(firstCopy), qPrintable(firstCopy));

        // This program, while the first works on the archive.
        msg::Script script;
        QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
        const QString mine = app().IBDatabase1.databaseName();
        QVERIFY(mine != firstCopy && mine != archive);
        QCOMPARE(versionOf(mine), schema::programVersion());
        QVERIFY(childReads(first));

        // A third, killed with the archive open.
        QProcess killed;
        QVERIFY(startChild(killed, archive));
        const QString killedCopy = openedBy(killed);
        QVERIFY2(exists(killedCopy), qPrintable(killedCopy));
        ::kill(pid_t(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished(testsupport::waitGuardMs));
        QVERIFY(exists(killedCopy));

        // The next opening removes what the killed one left (on a server as
        // soon as the server has let its attachment go); the first's copy
        // stays and serves it.
        QElapsedTimer guard;
        guard.start();
        do {
            app().closeConnections();
            QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
        } while (exists(killedCopy) && guard.elapsed() < testsupport::waitGuardMs);
        QVERIFY2(!exists(killedCopy), qPrintable(killedCopy));
        QVERIFY(exists(firstCopy));
        QVERIFY(childReads(first));
        QCOMPARE(script.texts(), QStringList());

        QVERIFY(childEnds(first));
        QVERIFY(!exists(firstCopy));
        const QString last = app().IBDatabase1.databaseName();
        app().closeConnections();
        archivecopy::release();
        QVERIFY(!exists(last));
        if (onServer)
            QCOMPARE(serverCopies(), QStringList());
        QCOMPARE(versionOf(archive), 1);
    }

    // This user's updated copy of an older archive, cut by a power loss
    // (shorter than it was made) or with its pages lost (as long, but
    // zeros): the archive opens all the same from a copy made anew, and the
    // user reads so in words, never the path of a folder of copies.
    void aDamagedCopyIsMadeAnewAndTold_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut short") << true;
        QTest::newRow("pages lost") << false;
    }
    void aDamagedCopyIsMadeAnewAndTold()
    {
        QFETCH(bool, cut);
        const QString archive = placeArchive(false, 1);
        QVERIFY(!archive.isEmpty());
        {
            msg::Script script;
            QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
            QCOMPARE(script.texts(), QStringList());
            app().closeConnections();
            archivecopy::release();
        }
        const QString kept = QDir(archivecopy::copyFolder(archive)).filePath(kArchiveFile);
        QVERIFY(QFileInfo::exists(kept));
        const qint64 size = QFileInfo(kept).size();
        {
            QFile f(kept);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (cut) {
                QVERIFY(f.resize(size / 2));
            } else {
                QVERIFY(f.seek(0));
                QVERIFY(f.write(QByteArray(int(size), '\0')) == size);
            }
        }
        for (int round = 0; round < 2; ++round) {
            msg::Script script;
            QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
            QCOMPARE(app().statusTexts[0], connection::kConnectedText);
            QCOMPARE(versionOf(app().IBDatabase1.databaseName()), schema::programVersion());
            {
                fb::Query q(&app().IBDatabase1);
                q.setSql(QStringLiteral("select count(*) from T_GLOBAL_SETTINGS"));
                q.open();
                QCOMPARE(int(q.field(0).toInt()), 1);
                q.transaction()->commit();
            }
            if (round == 0) {
                QCOMPARE(script.texts().size(), 1);
                const QString told = script.texts().first();
                QVERIFY2(told.contains(kArchiveFile) && told.contains(QStringLiteral("сделана заново")),
                         qPrintable(told));
                QVERIFY2(!told.contains(QLatin1Char('/')) && !told.contains(QLatin1Char('\\')), qPrintable(told));
            } else {
                // Made anew once, then it serves.
                QCOMPARE(script.texts(), QStringList());
            }
            for (const QString &status : app().statusTexts)
                QVERIFY2(!status.contains(QStringLiteral("archives")), qPrintable(status));
            app().closeConnections();
            archivecopy::release();
        }
        QCOMPARE(QFileInfo(kept).size(), size);
        QCOMPARE(versionOf(archive), 1);
    }

    // What the refusal tells the office to do: domschet-createdb
    // --update-archive brings the archive to the program's version, keeps
    // the archive as it was beside it, and from then on the archive opens
    // itself and a correction after the chord reaches it.
    void anArchiveBroughtUpToDateByTheToolIsCorrectedAsAnyOther()
    {
        const QString archive = placeArchive(false, 1);
        QVERIFY(!archive.isEmpty());
        // The archive as the server's account made it: its owner and group
        // (when this runs as the administrator), read and written by them.
        if (::geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(archive).constData(), 65534, 65534), 0);
        QVERIFY(QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                   | QFile::WriteGroup | QFile::ReadOther));
        const QFileInfo made(archive);
        const QByteArray before = fileBytes(archive);
        QProcess tool;
        tool.start(createdbTool(), {QStringLiteral("--update-archive"), archive, QStringLiteral("--quiet")});
        QVERIFY(tool.waitForFinished(testsupport::waitGuardMs));
        QVERIFY2(tool.exitCode() == 0, qPrintable(QString::fromUtf8(tool.readAllStandardError())));
        QCOMPARE(versionOf(archive), schema::programVersion());
        const QString kept = archive + QStringLiteral(".версия1~");
        QVERIFY(fileBytes(kept) == before);
        // The kept archive and the updated one reach the server as the
        // archive did: put back by a rename, it opens as it always did.
        for (const QString &f : {kept, archive}) {
            const QFileInfo now(f);
            QCOMPARE(now.ownerId(), made.ownerId());
            QCOMPARE(now.groupId(), made.groupId());
            QCOMPARE(now.permissions(), made.permissions());
        }
        QCOMPARE(QDir(m_folder).entryList({QStringLiteral("*.update~")}, QDir::Files), QStringList());

        msg::Script script;
        MainForm main;
        QCOMPARE(connection::connectPath(archive), connection::Outcome::Connected);
        QCOMPARE(app().IBDatabase1.databaseName(), archive);
        RefreshCurrentPeriod();
        QVERIFY(app().ArchiveMode);
        main.archiveEditChord();
        QVERIFY(!app().ArchiveMode);
        correct(app().IBDatabase1, 910002);
        app().closeConnections();
        QCOMPARE(registers(archive, 910002), 1);
        QCOMPARE(script.texts(), QStringList());
    }

    // The tool while two programs have an older archive of a server open
    // (each on a copy of its own beside it): refused, the archive left as it
    // was. Given the archive's name on the server, it names them; given the
    // file's path, it says how to learn who; given a server elsewhere, it
    // says where to run it. Once they let go, the server's name serves.
    void theToolRefusesWhileAnyoneHasTheArchiveOpen()
    {
        m_server = std::make_unique<testsupport::FirebirdServer>();
        REQUIRE_FIREBIRD_SERVER(*m_server);
        const QString archive = placeArchive(true, 1);
        QVERIFY(!archive.isEmpty());
        auto tool = [&](const QString &given, QString *said) {
            QProcess p;
            p.start(createdbTool(), {QStringLiteral("--update-archive"), given, QStringLiteral("--quiet")});
            p.waitForFinished(testsupport::waitGuardMs);
            *said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QProcess first, second;
        QVERIFY(startChild(first, archive));
        const QString firstCopy = openedBy(first);
        QVERIFY2(firstCopy.endsWith(QStringLiteral(".copy~")), qPrintable(firstCopy));
        QVERIFY(startChild(second, archive));
        const QString secondCopy = openedBy(second);
        QVERIFY2(secondCopy.endsWith(QStringLiteral(".copy~")), qPrintable(secondCopy));
        // As the openings left it (their attachments wrote its header).
        const QByteArray before = fileBytes(archiveFile());

        QString said;
        QCOMPARE(tool(archive, &said), 1);
        QVERIFY2(said.startsWith(QStringLiteral("Архив %1 сейчас открыт (2): SYSDBA").arg(kArchiveFile))
                     && said.count(QStringLiteral("SYSDBA")) == 2 && said.contains(QStringLiteral("Архив не изменён")),
                 qPrintable(said));
        QCOMPARE(tool(archiveFile(), &said), 1);
        QVERIFY2(said.startsWith(QStringLiteral("Архив %1 сейчас открыт (открыто копий архива для просмотра: 2)")
                                     .arg(kArchiveFile))
                     && said.contains(QStringLiteral("--update-archive <сервер>:%1").arg(archiveFile())),
                 qPrintable(said));
        QCOMPARE(tool(QStringLiteral("192.0.2.1/3050:") + archiveFile(), &said), 1);
        QVERIFY2(said.contains(QStringLiteral("на компьютере сервера 192.0.2.1"))
                     && said.contains(QStringLiteral("--update-archive %1").arg(archiveFile())),
                 qPrintable(said));
        QVERIFY(fileBytes(archiveFile()) == before);
        QVERIFY(childReads(first));
        QVERIFY(childReads(second));

        QVERIFY(childEnds(first));
        QVERIFY(childEnds(second));
        QCOMPARE(tool(archive, &said), 0);
        QCOMPARE(versionOf(archive), schema::programVersion());
        QVERIFY(fileBytes(archiveFile() + QStringLiteral(".версия1~")) == before);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0 && qstrcmp(argv[2], "archive") == 0)
        return childArchiveMain(argc, argv);
    QApplication qa(argc, argv);
    TestArchiveCopy tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_archivecopy.moc"

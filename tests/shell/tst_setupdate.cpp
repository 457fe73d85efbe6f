// Opening a set of another schema version: a newer set is refused with both
// versions and left alone; an older one is offered the update, which backs
// the set up, is refused while another user works with it (on a server
// too), and survives a kill at every step (the next open finishes it, or
// the set is as it was). domschet-createdb --keep-existing registers an
// older set and tells it, and updates it with --update.
#include "fbserver.h"
#include "killchild.h"
#include "screenfit.h"
#include "oldschema.h"
#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "shell/appcontext.h"
#include "shell/archivecopy.h"
#include "shell/dbadmin.h"
#include "shell/connection.h"
#include "shell/databaselist.h"
#include "shell/dbadmin.h"
#include "platform/waitwindow.h"
#include "shell/logins.h"
#include "shell/logowindow.h"
#include "shell/sessions.h"
#include "shell/setupdate.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QSysInfo>
#include <QUuid>
#include <QTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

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

// The set's files copied into a folder `name` of the server's, as an office
// keeps its set there; an empty place when a copy fails.
setupdate::Where serverCopy(const testsupport::FirebirdServer &server, const testsupport::TempDatabaseSet &set,
                            const QString &name, const QString &programFolder)
{
    const QString folder = server.dataFolder() + QLatin1Char('/') + name;
    if (!QDir().mkpath(folder))
        return {};
    for (const QString &f : {schema::kMainFile, schema::kChargesFile, schema::kCalcFile})
        if (!QFile::copy(QDir(set.folder()).filePath(f), QDir(folder).filePath(f)))
            return {};
    return setupdate::Where{server.remoteName(folder + QStringLiteral("/BAZA.GDB")),
                            server.remoteName(folder + QStringLiteral("/NACH.GDB")),
                            server.remoteName(folder + QStringLiteral("/RASCHET.GDB")), programFolder};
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

// Another program's attachment: `identity` is the process name it gives
// (empty: none, as the program did before versions; "<exe> {domschet NNNN
// <token>}" as a program of version NNNN on another computer does).
// `npp`, when not 0, is the key of a register of 1500.00 it then commits in
// the main database. Empty when it attached (and committed), else the
// sentence the set refused it with, or the server's text.
// `login` (user_name=, password=) is a server account other than the one
// the environment gives.
QString attachAs(const QString &name, const QString &identity, int npp = 0, const QStringList &login = {})
{
    try {
        fb::Database db(name);
        db.setParams(QStringList{QStringLiteral("process_name=") + identity} + login);
        db.open();
        if (npp != 0)
            fb::execute(db, QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NPP, PAY_REESTR_DATE, "
                                           "PAY_REESTR_SUMMA) values (?, current_date, 1500.00)"),
                        {npp});
        db.close();
        return {};
    } catch (const fb::Error &e) {
        const QString refused = schema::attachmentRefusal(e);
        return refused.isEmpty() ? e.message() : refused;
    }
}

// What the attachment the server makes itself for a statement of this
// program's attachment to `mainName` (EXECUTE STATEMENT ... ON EXTERNAL DATA
// SOURCE, as the ledger's transfer makes into the charges database) meets in
// the database `pathOnServer`: empty when it was let in, else the server's text.
QString throughServer(const QString &mainName, const QString &pathOnServer, const QStringList &login = {})
{
    try {
        fb::Database db(mainName);
        db.setParams(login);
        db.open();
        fb::Query q(&db);
        q.setSql(QStringLiteral("EXECUTE BLOCK (DST VARCHAR(2000) = ?) RETURNS (N INTEGER) AS BEGIN "
                                "EXECUTE STATEMENT 'SELECT COUNT(*) FROM RDB$DATABASE' ON EXTERNAL DATA SOURCE :DST "
                                "INTO :N; SUSPEND; END"));
        q.setParam(0, pathOnServer);
        q.open();
        const bool one = !q.isEmpty() && q.field(0).toInt() == 1;
        q.transaction()->commit();
        return one ? QString() : QStringLiteral("no row");
    } catch (const fb::Error &e) {
        return e.message();
    }
}

// What an older program is told by an updated set.
QString olderProgramText()
{
    return QStringLiteral(
               "Базы данных переведены на новую версию программы «Домсчёт» (версия схемы %1), а на этом компьютере "
               "программа старой версии. Работать с этими базами данных она не может: установите на этом компьютере "
               "новую версию программы.")
        .arg(schema::programVersion());
}

QString versionProgram(int version)
{
    return QStringLiteral("domschet.exe {domschet %1 %2}")
        .arg(version, 4, 10, QLatin1Char('0'))
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// How the program from before version 5 comes to a server: it names nothing
// itself, and the client library names it by its executable.
QString programBeforeVersionsOnAServer() { return QStringLiteral("C:\\Program Files\\Домсчёт\\domschet.exe"); }

// An office's clerk: a server account of her own, neither SYSDBA nor the
// owner, who may write registers (and read the version table, once the set
// has one, as the check of the program's version needs).
const QStringList kClerk{QStringLiteral("user_name=DS_CLERK"), QStringLiteral("password=clerk5")};
void grantClerk(const setupdate::Where &w, bool versionTable)
{
    {
        fb::Database admin(w.mainName);
        admin.open();
        try {
            fb::execute(admin, QStringLiteral("CREATE USER DS_CLERK PASSWORD 'clerk5'"));
        } catch (const fb::Error &) {
            // made for another set of the same server
        }
    }
    for (const QString &name : {w.mainName, w.chargesName, w.calcName}) {
        fb::Database db(name);
        db.open();
        if (name == w.mainName) {
            fb::execute(db, QStringLiteral("GRANT ALL ON T_PAY_REESTR TO DS_CLERK"));
            fb::execute(db, QStringLiteral("GRANT USAGE ON SEQUENCE GEN_T_PAY_REESTR TO DS_CLERK"));
        }
        if (versionTable)
            fb::execute(db, QStringLiteral("GRANT SELECT ON T_SCHEMA_VERSION TO DS_CLERK"));
    }
}

// Everything the program uses, granted to the clerk directly in each
// database of the set: its tables and views, procedures and sequences.
void grantClerkEverything(const setupdate::Where &w)
{
    for (const QString &name : {w.mainName, w.chargesName, w.calcName}) {
        fb::Database db(name);
        db.open();
        fb::execute(db, QStringLiteral(
                            "execute block as declare n varchar(63); begin "
                            "for select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                            "into :n do execute statement 'grant all on ' || n || ' to DS_CLERK'; "
                            "for select trim(rdb$procedure_name) from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 "
                            "into :n do execute statement 'grant execute on procedure ' || n || ' to DS_CLERK'; "
                            "for select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) = 0 "
                            "into :n do execute statement 'grant usage on sequence ' || n || ' to DS_CLERK'; "
                            "end"));
    }
}

// The clerk's program, of this version, opening the set under her own
// login, as at her computer: what it came to, and what it said.
connection::Outcome clerkOpens(const testsupport::FirebirdServer &server, const QString &mainName, QStringList *told)
{
    qputenv("DOMSCHET_DB_USER", "DS_CLERK");
    qputenv("DOMSCHET_DB_PASSWORD", "clerk5");
    msg::Script script;
    const connection::Outcome out = connection::connectPath(mainName);
    app().closeConnections();
    qputenv("DOMSCHET_DB_USER", server.user().toUtf8());
    qputenv("DOMSCHET_DB_PASSWORD", server.password().toUtf8());
    *told = script.texts();
    return out;
}

// This computer's user, as the system knows it whatever the environment.
QString systemUser()
{
    const passwd *pw = ::getpwuid(::getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// A server tool run on the set: its exit code 0 or what it said.
QString runTool(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessEnvironment(dbadmin::toolEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(testsupport::waitGuardMs))
        return program + QStringLiteral(" did not start");
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(testsupport::waitGuardMs);
    const QString out = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !out.contains(QLatin1String("exception"))
        ? QString()
        : out;
}

int scalar(const QString &name, const QString &sql)
{
    fb::Database db(name);
    db.open();
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const int v = q.isEmpty() ? -1 : int(q.field(0).toInt());
    q.transaction()->commit();
    return v;
}

bool holdLeft(const QString &name)
{
    fb::Database db(name);
    db.open();
    return schema::hasHold(db);
}

// The pages of database files, byte for byte, but for the two kinds the
// engine writes on every attachment, even one its trigger refuses: the
// header (its attachment counter) and the transaction inventory.
QByteArray filesHash(const QStringList &paths)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString &p : paths) {
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = f.readAll();
        const int pageSize = quint8(data.at(16)) | (quint8(data.at(17)) << 8);
        if (pageSize < 1024)
            return {};
        for (qsizetype at = 0; at < data.size(); at += pageSize) {
            const char type = data.at(at);
            if (type != 1 && type != 3)
                h.addData(QByteArrayView(data.constData() + at, std::min<qsizetype>(pageSize, data.size() - at)));
        }
    }
    return h.result();
}

// What of the wait window's text is not read whole on the laptop screen
// (kLaptopScreen): a line wrapped or cut, or the window off the screen;
// empty when all reads.
QString cutOnTheLaptop(const WaitWidget *w)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (screen.size() != testsupport::kLaptopScreen)
        return QStringLiteral(" [the screen is %1×%2]").arg(screen.width()).arg(screen.height());
    if (!screen.contains(w->geometry()))
        return QStringLiteral(" [off the screen]");
    const QRect box = w->textRect();
    const QStringList lines = w->text().split(QLatin1Char('\n'));
    const QRect need = w->fontMetrics().boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, w->text());
    if (!box.contains(need))
        return QStringLiteral(" [cut: %1×%2 in %3×%4]").arg(need.width()).arg(need.height()).arg(box.width()).arg(box.height());
    for (const QString &line : lines)
        if (w->fontMetrics().horizontalAdvance(line) > box.width())
            return QStringLiteral(" [wrapped: %1]").arg(line);
    return {};
}

// "--child set <main> <charges> <calc> <programFolder> <step|->": the
// update of the set of those names; at <step> it says "at <step>" and waits
// for a line on its input. It ends saying "finished: <what updateSet said>".
int childSetMain(char **argv)
{
    const setupdate::Where w{QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                             QString::fromLocal8Bit(argv[5]), QString::fromLocal8Bit(argv[6])};
    const QString pauseAt = QString::fromLocal8Bit(argv[7]);
    setupdate::Options o;
    o.hook = [pauseAt](const QString &step) {
        if (step != pauseAt)
            return;
        std::printf("at %s\n", qPrintable(step));
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            std::exit(3);
    };
    const QString failed = setupdate::updateSet(w, false, o);
    std::printf("finished: %s\n", failed.simplified().toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

// The error log of a program folder, for a failure's message: the server's
// own words for what an update was refused are only there (the log is
// kept in the office's code page).
QString errorLogOf(const QString &programFolder)
{
    QFile f(errorlog::filePath(programFolder));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("\nerror log:\n") + cp::fromCp1251(f.readAll());
}

// Reads the child's output until it holds `text`; what it read.
// The update of a set whose holder was killed, run by another program
// without questions: the killed holder's attachments may linger on the
// server until it sees the process gone, and the hold then still says who
// updates; tried again until it does not. `told` gets the last try's words.
setupdate::Result updateOnceTheHolderIsGone(const setupdate::Where &w, QStringList *told)
{
    setupdate::Options o;
    o.ask = false;
    o.tell = [told](const QString &t, bool) { *told << t; };
    setupdate::Result r = setupdate::Result::Refused;
    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < testsupport::waitGuardMs) {
        told->clear();
        r = setupdate::ensureCurrent(w, o);
        if (r == setupdate::Result::Current || told->isEmpty()
            || !told->first().contains(QStringLiteral("обновляет до версии")))
            break;
        QThread::msleep(100);
    }
    return r;
}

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

// "--child hold <main> <charges> <calc> <step>": holds the three databases
// for an update, as an update's program does, and dies there (SIGKILL).
int childHoldMain(int argc, char **argv)
{
    QCoreApplication qa(argc, argv);
    for (int i = 3; i < 6; ++i) {
        fb::Database db(QString::fromLocal8Bit(argv[i]));
        db.open();
        schema::holdDatabase(db, QStringLiteral("Базы данных сейчас обновляет до версии %1 пользователь hold на "
                                                "компьютере %2 (начато 01.02.2027 10:00). Пока обновление не закончится, "
                                                "работать с ними нельзя.")
                                     .arg(schema::programVersion())
                                     .arg(QSysInfo::machineHostName()));
        db.close();
    }
    testsupport::dieAt(QString::fromLocal8Bit(argv[6]))(QString::fromLocal8Bit(argv[6]));
    return 0;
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
        QVERIFY2(out == connection::Outcome::Connected, qPrintable(told.join(u'\n')));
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
        // The user is told where it failed in words; the server's text is
        // in the error log, which the sentence names.
        QVERIFY2(told.first().contains(QStringLiteral("возвращены")) && told.first().contains(QStringLiteral("0002_ledger_built.sql"))
                     && told.first().contains(errorlog::filePath(set.folder())),
                 qPrintable(told.first()));
        QVERIFY2(!told.first().contains(QStringLiteral("CREATE")), qPrintable(told.first()));
        {
            QFile log(errorlog::filePath(set.folder()));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains("T_LEDGER_BUILT"));
        }
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()})
            QVERIFY(!holdLeft(p));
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
        QTest::newRow("checked") << QStringLiteral("checked") << false;
        QTest::newRow("held") << QStringLiteral("held") << false;
        QTest::newRow("backup") << QStringLiteral("backup") << false;
        QTest::newRow("begun") << QStringLiteral("begun") << true;
        for (const char *s : {"BAZA.GDB: begun", "BAZA.GDB: step 0002_ledger_marks.sql", "BAZA.GDB: code dropped",
                              "BAZA.GDB: code made", "NACH.GDB: step 0002_ledger_built.sql",
                              "NACH.GDB: code dropped", "RASCHET.GDB: step 0003_schema_version_names.sql",
                              "RASCHET.GDB: code made", "RASCHET.GDB: finished"})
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
        const connection::Outcome out = connection::connectPath(set.mainPath());
        const QStringList told = script.texts();
        if (out != connection::Outcome::Connected) {
            // The program's own log, which the message names.
            const QString said = told.join('\n');
            const QString log = said.section(QStringLiteral("журнале ошибок "), 1).section(QStringLiteral(".txt"), 0, 0);
            QFile f(log + QStringLiteral(".txt"));
            const QString logged = f.open(QIODevice::ReadOnly) ? cp::fromCp1251(f.readAll()) : QString();
            QFAIL(qPrintable(said + QStringLiteral("\n") + logged));
        }
        QCOMPARE(told.size(), begun ? 1 : 2);
        if (begun)
            QVERIFY2(told.first().contains(QStringLiteral("Прерванное обновление")), qPrintable(told.first()));
        app().closeConnections();
        QCOMPARE(schema::checkSet(set.folder()), QString());
        // The dead program's hold was taken over and let go.
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()})
            QVERIFY(!holdLeft(p));
    }

    // Another program at each point of an update: before the hold it works
    // (what it commits is in the copy, so a failure keeps it; what it has
    // not committed is turned out); from the hold on, a program of the old
    // version and one of this version on another computer cannot even
    // attach: the old one is told to install the new program, the other who
    // updates. The update then fails and only its
    // own work is undone.
    void anotherProgramBesideTheUpdateLosesNothing_data()
    {
        QTest::addColumn<QString>("step");
        for (const char *st : {"checked", "held", "backup", "begun", "BAZA.GDB: code dropped",
                               "NACH.GDB: step 0002_ledger_built.sql", "RASCHET.GDB: begun"})
            QTest::newRow(st) << QString::fromUtf8(st);
    }

    void anotherProgramBesideTheUpdateLosesNothing()
    {
        QFETCH(QString, step);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const bool beforeHold = step == QLatin1String("checked");
        QStringList seen;
        std::unique_ptr<fb::Database> lingering;
        std::unique_ptr<fb::Transaction> lingeringTr;
        setupdate::Options o;
        o.ask = false;
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        o.hook = [&](const QString &at) {
            if (at == step) {
                int npp = 900001;
                for (const QString &who : {QString(), versionProgram(schema::programVersion())}) {
                    seen << attachAs(set.mainPath(), who, npp++);
                    seen << attachAs(set.chargesPath(), who);
                }
                if (beforeHold) {
                    // One more stays attached with a register not committed.
                    lingering = std::make_unique<fb::Database>(set.mainPath());
                    lingering->setParams({QStringLiteral("process_name=")});
                    lingering->open();
                    lingeringTr = std::make_unique<fb::Transaction>(lingering.get());
                    lingeringTr->start();
                    fb::Query q(lingering.get(), lingeringTr.get());
                    q.setSql(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NPP, PAY_REESTR_SUMMA) values (900009, 1500.00)"));
                    q.exec();
                }
            }
            if (at == QLatin1String("RASCHET.GDB: code made"))
                throw fb::Error(QStringLiteral("RASCHET.GDB: the disk failed"));
        };
        QCOMPARE(setupdate::ensureCurrent(whereOf(set, programFolder()), o), setupdate::Result::Refused);
        QCOMPARE(seen.size(), 4);
        for (int i = 0; i < seen.size(); ++i) {
            const QString &said = seen.at(i);
            if (beforeHold)
                QCOMPARE(said, QString());
            else if (i < 2) // the program from before versions: older than the update's target
                QCOMPARE(said, olderProgramText());
            else if (i == 3 && said.isEmpty())
                // The databases are brought up to date side by side and each
                // lets go as it finishes, the main one last: the charges may
                // be done by another database's step. This program comes to
                // the main database first, and that one is held (i == 2).
                QVERIFY(step.startsWith(QLatin1String("BAZA.GDB")) || step.startsWith(QLatin1String("RASCHET.GDB")));
            else
                QVERIFY2(said.startsWith(QStringLiteral("Базы данных сейчас обновляет до версии %1 пользователь")
                                             .arg(schema::programVersion()))
                             && said.contains(QSysInfo::machineHostName()),
                         qPrintable(said));
        }
        if (lingering) {
            // It was turned out: its register never reaches the set.
            QVERIFY_THROWS_EXCEPTION(fb::Error, lingeringTr->commit());
            lingeringTr.reset();
            lingering.reset();
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("возвращены")), qPrintable(told.first()));
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()}) {
            QCOMPARE(versionOf(p), 1);
            QVERIFY(!holdLeft(p));
        }
        QCOMPARE(scalar(set.mainPath(), QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_NPP in "
                                                       "(900001, 900002) and PAY_REESTR_SUMMA = 1500.00")),
                 beforeHold ? 2 : 0);
        QCOMPARE(scalar(set.mainPath(), QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_NPP = 900009")), 0);
        // Once back, the old program works with the set again.
        QCOMPARE(attachAs(set.mainPath(), QString(), 900003), QString());
    }

    // An update killed after its copies, whose finish then fails: the
    // first run's copy is put back and named.
    void aFailedFinishPutsBackTheFirstRunsCopy()
    {
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const QString data = dataSnapshot(set.mainPath());
        const QString killed = testsupport::runKilledChild({QStringLiteral("update"), set.folder(), programFolder()},
                                                           QStringLiteral("BAZA.GDB: code dropped"));
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        const QDir day(QDir(backupsFolder()).filePath(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        QCOMPARE(day.entryList({QStringLiteral("*.fbk")}, QDir::Files).size(), 3);
        setupdate::Options o;
        o.ask = false;
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        // The main database, cut in its code, is the one the finish surely
        // goes through again: the others may have finished before the kill.
        o.hook = [](const QString &at) {
            if (at == QLatin1String("BAZA.GDB: begun"))
                throw fb::Error(QStringLiteral("BAZA.GDB: the disk failed"));
        };
        QCOMPARE(setupdate::ensureCurrent(whereOf(set, programFolder()), o), setupdate::Result::Refused);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("возвращены"))
                     && told.first().contains(QDir::toNativeSeparators(day.path())),
                 qPrintable(told.first()));
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()}) {
            QCOMPARE(versionOf(p), 1);
            QVERIFY(!holdLeft(p));
        }
        QCOMPARE(scalar(set.mainPath(), QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = "
                                                       "'T_SCHEMA_VERSION'")),
                 0);
        QCOMPARE(dataSnapshot(set.mainPath()), data);
    }

    // A set an update of a later version holds, or made newer: refused and
    // not written at all (every page as it was, but those the engine itself
    // writes on attaching).
    void aNewerSetIsNeverWritten_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("version") << QStringLiteral("SCHEMA_VERSION_NUMBER");
        QTest::newRow("update target") << QStringLiteral("SCHEMA_VERSION_TARGET");
    }

    void aNewerSetIsNeverWritten()
    {
        QFETCH(QString, column);
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        {
            fb::Database db(set.chargesPath());
            db.open();
            fb::executeDdl(db, QStringLiteral("update T_SCHEMA_VERSION set %1 = %2").arg(column).arg(schema::programVersion() + 1));
        }
        const QStringList files{set.mainPath(), set.chargesPath(), set.calcPath()};
        // The row's old version is swept away first, as any later reader
        // would: what is compared is what the program writes.
        const QString gfix = dbadmin::toolPath(QStringLiteral("gfix"), programFolder());
        for (const QString &f : files) {
            const dbadmin::RunResult r = dbadmin::runAndWait(gfix, {QStringLiteral("-sweep"), f}, dbadmin::toolEnvironment());
            QVERIFY2(r.ok(), qPrintable(r.output));
        }
        const QByteArray before = filesHash(files);
        QVERIFY(!before.isEmpty());
        for (bool finishing : {false, true}) {
            setupdate::Options o;
            o.ask = false;
            QStringList told;
            o.tell = [&](const QString &t, bool) { told << t; };
            QCOMPARE(setupdate::ensureCurrent(whereOf(set, programFolder()), o), setupdate::Result::Refused);
            QCOMPARE(told, QStringList{schema::newerSetText(schema::programVersion() + 1)});
            QCOMPARE(setupdate::updateSet(whereOf(set, programFolder()), finishing, o),
                     schema::newerSetText(schema::programVersion() + 1));
        }
        QCOMPARE(filesHash(files), before);
        QVERIFY(!QDir(backupsFolder()).exists());
    }

    // The updated set turns away a program older than it at attachment, in
    // the office's words (on a local file, the program from before versions
    // comes nameless); a program of its version works; gbak, gfix and isql
    // still reach it, without switches.
    void anOlderProgramIsTurnedAwayByTheUpdatedSet()
    {
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(2));
        QVERIFY(set.isValid());
        setupdate::Options o;
        o.ask = false;
        o.tell = [](const QString &, bool) {};
        QCOMPARE(setupdate::ensureCurrent(whereOf(set, programFolder()), o), setupdate::Result::Current);
        const QString office = olderProgramText();
        for (const QString &p : {set.mainPath(), set.chargesPath(), set.calcPath()}) {
            QCOMPARE(attachAs(p, QString(), p == set.mainPath() ? 900001 : 0), office);
            QCOMPARE(attachAs(p, versionProgram(schema::programVersion() - 1)), office);
            QCOMPARE(attachAs(p, versionProgram(schema::programVersion())), QString());
        }
        QCOMPARE(scalar(set.mainPath(), QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_NPP = 900001")), 0);
        const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), programFolder());
        const QString gfix = dbadmin::toolPath(QStringLiteral("gfix"), programFolder());
        QVERIFY(!gbak.isEmpty() && !gfix.isEmpty());
        QTemporaryDir tmp;
        const QString copy = tmp.filePath(QStringLiteral("BAZA.fbk"));
        dbadmin::RunResult r = dbadmin::runAndWait(gbak, {QStringLiteral("-b"), set.mainPath(), copy},
                                                   dbadmin::toolEnvironment());
        QVERIFY2(r.ok(), qPrintable(r.output));
        r = dbadmin::runAndWait(gbak, {QStringLiteral("-c"), copy, tmp.filePath(QStringLiteral("BAZA.GDB"))},
                                dbadmin::toolEnvironment());
        QVERIFY2(r.ok(), qPrintable(r.output));
        r = dbadmin::runAndWait(gfix, {QStringLiteral("-sweep"), set.mainPath()}, dbadmin::toolEnvironment());
        QVERIFY2(r.ok(), qPrintable(r.output));
        const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        QVERIFY(!isql.isEmpty());
        QCOMPARE(runTool(isql, {QStringLiteral("-q"), set.mainPath()}, "select count(*) from T_SCHEMA_VERSION;\n"),
                 QString());
        // The copy gbak made is the set's own: it turns the old program away too.
        QCOMPARE(attachAs(tmp.filePath(QStringLiteral("BAZA.GDB")), QString()), office);
    }

    // The copies an update names are the databases as they were: put back
    // with gbak -c (as an office goes back to its previous program), each
    // opens in the program of the set's version (unnamed, as before
    // versions, or naming that version) and carries no trace of the hold,
    // on this computer and for a set on a server (whose copies the server
    // streams here) alike.
    void theUpdatesCopiesOpenInThePreviousProgram_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<int>("version");
        QTest::newRow("local, v1") << false << 1;
        QTest::newRow("local, v2") << false << 2;
        QTest::newRow("server, v2") << true << 2;
    }

    void theUpdatesCopiesOpenInThePreviousProgram()
    {
        QFETCH(bool, onServer);
        QFETCH(int, version);
        std::unique_ptr<testsupport::FirebirdServer> server;
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(version));
        QVERIFY(set.isValid());
        const QString data = dataSnapshot(set.mainPath());
        setupdate::Where w = whereOf(set, programFolder());
        if (onServer) {
            server = std::make_unique<testsupport::FirebirdServer>();
            REQUIRE_FIREBIRD_SERVER(*server);
            w = serverCopy(*server, set, QStringLiteral("copies"), programFolder());
            QVERIFY(!w.mainName.isEmpty());
        }
        setupdate::Options o;
        o.ask = false;
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        QCOMPARE(setupdate::ensureCurrent(w, o), setupdate::Result::Current);
        QCOMPARE(told.size(), 1);
        const QString folder = told.first().section(QStringLiteral("Резервная копия прежних баз данных: "), 1).trimmed();
        const QStringList copies = QDir(folder).entryList({QStringLiteral("*.fbk")}, QDir::Files, QDir::Name);
        QCOMPARE(copies.size(), 3);
        // Nothing of the cleaning is left beside them.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
        const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), programFolder());
        QVERIFY(!gbak.isEmpty());
        QTemporaryDir back;
        for (const QString &c : copies) {
            const QString restored = back.filePath(c.section(QLatin1Char('_'), 0, 0) + QStringLiteral(".GDB"));
            const dbadmin::RunResult r = dbadmin::runAndWait(
                gbak, {QStringLiteral("-c"), QDir(folder).filePath(c), restored}, dbadmin::toolEnvironment());
            QVERIFY2(r.ok(), qPrintable(r.output));
            const QString logged = errorLogOf(programFolder()) + errorLogOf(set.folder());
            QVERIFY2(attachAs(restored, QString()).isEmpty(), qPrintable(attachAs(restored, QString()) + logged));
            QCOMPARE(attachAs(restored, versionProgram(version)), QString());
            QVERIFY(!holdLeft(restored));
            QCOMPARE(versionOf(restored), version);
            QCOMPARE(scalar(restored, QStringLiteral("select count(*) from rdb$exceptions where rdb$exception_name in "
                                                     "('E_DOMSCHET_HOLD', 'E_PROGRAM_OLDER_THAN_SET')")),
                     0);
        }
        QCOMPARE(dataSnapshot(back.filePath(QStringLiteral("BAZA.GDB"))), data);
        // The set itself is updated and held by nothing.
        for (const QString &name : {w.mainName, w.chargesName, w.calcName}) {
            QCOMPARE(versionOf(name), schema::programVersion());
            QVERIFY(!holdLeft(name));
        }
    }

    // A set whose files write through to the disk: the update runs its
    // steps and makes the code with forced writes off (its version row says
    // so), and a kill midway leaves them off only until the next open
    // finishes the update; after it every file writes through again and no
    // mark is left.
    void forcedWritesComeBackOnAfterAKill_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("offWhenKilled");
        QTest::newRow("a step") << QStringLiteral("BAZA.GDB: step 0002_ledger_marks.sql") << true;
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
        QCOMPARE(scalar(set.mainPath(), QStringLiteral("select count(*) from T_SCHEMA_VERSION where "
                                                       "SCHEMA_VERSION_FORCED_WRITES = 1")),
                 offWhenKilled ? 1 : 0);
        QCOMPARE(forcedWrites(set.mainPath()), !offWhenKilled);

        msg::Script script;
        QCOMPARE(connection::connectPath(set.mainPath()), connection::Outcome::Connected);
        QVERIFY2(script.texts().value(0).contains(QStringLiteral("Прерванное обновление")),
                 qPrintable(script.texts().join('|')));
        app().closeConnections();
        for (const QString &p : files) {
            QVERIFY2(forcedWrites(p), qPrintable(p));
            QCOMPARE(scalar(p, QStringLiteral("select count(*) from T_SCHEMA_VERSION where "
                                              "SCHEMA_VERSION_FORCED_WRITES is not null")),
                     0);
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
    // for byte as it was. Opened again, the updated copy made the first time
    // serves (each opening works on a copy of its own, made from it).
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
        const QString updated = QDir(archivecopy::copyFolder(archive)).filePath(QStringLiteral("112025.gdb"));
        QDateTime made;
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
            if (round == 0) {
                copy = opened;
                made = QFileInfo(updated).lastModified();
                QVERIFY(made.isValid());
            } else {
                QVERIFY(opened != copy);
                QVERIFY(!QFileInfo::exists(copy));
                QCOMPARE(QFileInfo(updated).lastModified(), made);
            }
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
        const QString copy = app().IBDatabase1.databaseName();
        QVERIFY2(copy.startsWith(archive + QLatin1Char('.')) && copy.endsWith(QStringLiteral(".copy~")), qPrintable(copy));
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
    // step and the database it is at (a line for each database), each line
    // whole on a laptop's screen: none wrapped, none cut, the window within
    // the screen.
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
                QString cut;
                while (guard.elapsed() < testsupport::waitGuardMs) {
                    ThreadWindow::runOnGui([&] {
                        shown = w && w->window() ? w->window()->text() : QString();
                        cut = w && w->window() ? cutOnTheLaptop(w->window()) : QString();
                    });
                    if (matches())
                        break;
                    QThread::msleep(20);
                }
                seen << (matches() && cut.isEmpty() ? e.first : step + QStringLiteral(" → ") + shown + cut);
            }
        };
        msg::Script script;
        QCOMPARE(connection::ensureCurrentWaiting(whereOf(set, programFolder()), o), setupdate::Result::Current);
        QStringList wanted;
        for (const auto &e : expected)
            wanted << e.first;
        // The databases are updated at once: their steps come in any order.
        seen.sort();
        wanted.sort();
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

    // A clerk's program cut off a moment ago (the server restarted, her
    // connection dropped: no attachment, her session stamped a minute ago)
    // still works with the set: it comes back with her windows' input, and
    // an updated set would turn her older program away. The update is
    // refused naming her; once her stamp is old she is gone and it goes
    // through.
    void updateWaitsForAUserCutOffAMomentAgo_data()
    {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("refused");
        QTest::newRow("stamped a minute ago") << 60 << true;
        QTest::newRow("stamp old") << sessions::kStaleAfterSeconds + 60 << false;
    }
    void updateWaitsForAUserCutOffAMomentAgo()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, refused);
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const setupdate::Where w = serverCopy(server, set, QStringLiteral("cutoff"), programFolder());
        QVERIFY(!w.mainName.isEmpty());
        {
            // Her program's session as it left it, its attachment gone.
            fb::Database clerks(w.mainName);
            clerks.setParams({QStringLiteral("lc_ctype=UTF8")});
            clerks.open();
            fb::execute(clerks, QStringLiteral("insert into T_USERS (USERS_NPP, USERS_FIO, USERS_LOGIN) "
                                               "values (77, 'Петрова А.А.', 'pasp')"));
            fb::execute(clerks, QStringLiteral("insert into T_USERSSESION (USERSSESION_NPP, USERS_ID, TIME_OBNOVL, "
                                               "USERSSESION_MON, USERSSESION_STAMP, USERSSESION_ATTACHMENT) "
                                               "values (78, 77, current_time, 0, "
                                               "dateadd(second, cast(? as integer), current_timestamp), "
                                               "current_connection)"),
                        {-ageSeconds});
        }
        setupdate::Options o;
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        o.ask = false;
        if (!refused) {
            QCOMPARE(setupdate::ensureCurrent(w, o), setupdate::Result::Current);
            QCOMPARE(versionOf(w.mainName), schema::programVersion());
            return;
        }
        QCOMPARE(setupdate::ensureCurrent(w, o), setupdate::Result::Refused);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("работают другие пользователи: Петрова А.А. (")),
                 qPrintable(told.first()));
        QCOMPARE(versionOf(w.mainName), 1);
        QVERIFY(!QDir(backupsFolder()).exists());
    }

    void updateIsRefusedWhileAnotherUserWorksOnAServerSet()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const setupdate::Where w = serverCopy(server, set, QStringLiteral("office"), programFolder());
        QVERIFY(!w.mainName.isEmpty());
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
            // The person is named (login, computer), not the connection's port.
            QVERIFY2(told.first().contains(QStringLiteral("работают другие пользователи"))
                         && told.first().contains(QStringLiteral("SYSDBA ("))
                         && !told.first().contains(QStringLiteral("/%1").arg(server.port()).left(2) + QLatin1Char(')')),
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
        // An older program is turned away by every database of the server's
        // set as by a local one, under SYSDBA and under an office's own login
        // alike (one that may read the version table, as its set's owner
        // may); the program of this version is let in, and so is the
        // attachment the server makes itself for its statements (the ledger's
        // transfer), into each database of the set.
        grantClerk(w, true);
        const QString office = olderProgramText();
        for (const QStringList &login : {QStringList(), kClerk}) {
            const QString who = login.isEmpty() ? QStringLiteral("SYSDBA") : login.first();
            for (const QString &name : {w.mainName, w.chargesName, w.calcName}) {
                QCOMPARE(attachAs(name, programBeforeVersionsOnAServer(), 0, login), office);
                QCOMPARE(attachAs(name, versionProgram(schema::programVersion() - 1), 0, login), office);
                // Another client, named by the client library, comes in.
                QCOMPARE(attachAs(name, QString(), 0, login), QString());
                QCOMPARE(attachAs(name, versionProgram(schema::programVersion()), 0, login), QString());
                const QString through = throughServer(w.mainName, name.section(QLatin1Char(':'), 1), login);
                QVERIFY2(through.isEmpty(), qPrintable(who + QStringLiteral(": ") + through));
            }
        }
        // The administrator's nightly backup through the service manager,
        // and isql, reach every database without switches.
        const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), programFolder());
        const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        QVERIFY(!gbak.isEmpty() && !isql.isEmpty());
        for (const QString &name : {w.mainName, w.chargesName, w.calcName}) {
            const QString path = name.section(QLatin1Char(':'), 1);
            const QString copy = path + QStringLiteral(".nightly.fbk");
            QCOMPARE(runTool(gbak, {QStringLiteral("-b"), QStringLiteral("-se"), server.host() + QStringLiteral(":service_mgr"),
                                    path, copy}),
                     QString());
            QVERIFY(QFileInfo(copy).size() > 0);
            QCOMPARE(runTool(gbak, {QStringLiteral("-b"), name, path + QStringLiteral(".direct.fbk")}), QString());
            const QString counted = runTool(isql, {QStringLiteral("-q"), name},
                                            "select count(*) from T_SCHEMA_VERSION;\n");
            QCOMPARE(counted, QString());
        }
    }

    // A clerk with a server login of her own, running the program of this
    // version, at every step of an update on a server: from the hold on she
    // cannot attach at all, and is told who updates; what she committed
    // before it is in the copy and stays when the update fails and the copy
    // is put back.
    void aClerkOfHerOwnLoginIsHeldOutAtEveryStep()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const setupdate::Where w = serverCopy(server, set, QStringLiteral("clerk"), programFolder());
        QVERIFY(!w.mainName.isEmpty());
        grantClerk(w, false);
        const QString today = versionProgram(schema::programVersion());
        QStringList steps, said;
        int npp = 910000;
        setupdate::Options o;
        o.ask = false;
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        o.hook = [&](const QString &step) {
            steps << step;
            said << attachAs(w.mainName, today, ++npp, kClerk);
            said.last() = step + QStringLiteral(" → ") + said.last();
            if (step == QLatin1String("RASCHET.GDB: code made"))
                throw fb::Error(QStringLiteral("RASCHET.GDB: the disk failed"));
        };
        QCOMPARE(setupdate::ensureCurrent(w, o), setupdate::Result::Refused);
        QVERIFY(steps.contains(QStringLiteral("BAZA.GDB: code dropped")));
        for (const QString &line : std::as_const(said)) {
            if (line.startsWith(QLatin1String("checked")))
                QCOMPARE(line, QStringLiteral("checked → "));
            else
                QVERIFY2(line.contains(QStringLiteral("Базы данных сейчас обновляет до версии %1").arg(schema::programVersion())),
                         qPrintable(line));
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("возвращены")), qPrintable(told.first()));
        // Her register of the check is there; none of the later ones was ever written.
        QCOMPARE(scalar(w.mainName, QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_NPP = 910001")), 1);
        QCOMPARE(scalar(w.mainName, QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_NPP > 910001")), 0);
        QCOMPARE(attachAs(w.mainName, today, 919999, kClerk), QString());
    }

    // A clerk of her own login (neither SYSDBA nor the owner) opening an
    // older set on a server, nobody else attached: told before any question
    // that only the administrator or the owner updates it, and the command
    // the administrator runs; never sent to other users who are not there.
    // The set is left as it was; the tool under her login says the same.
    void aClerkIsToldWhoUpdatesAnOlderSet()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const setupdate::Where w = serverCopy(server, set, QStringLiteral("older"), programFolder());
        QVERIFY(!w.mainName.isEmpty());
        // The program's rights, as the administrator gave them to her.
        grantClerk(w, false);
        grantClerkEverything(w);
        const QString command = QStringLiteral("domschet-createdb %1 --keep-existing --update")
                                    .arg(logins::setFolderOf(w.mainName));
        auto realReason = [&](const QString &said) {
            return said.contains(QStringLiteral("обновить их может только администратор сервера (SYSDBA) или "
                                                "владелец баз данных"))
                && said.contains(QStringLiteral("учетной записью DS_CLERK")) && said.contains(command)
                && said.contains(QStringLiteral("версия схемы 1,"))
                && !said.contains(QStringLiteral("другие пользователи")) && !said.contains(QStringLiteral("Обновить базы данных?"));
        };
        QStringList told;
        const connection::Outcome opened = clerkOpens(server, w.mainName, &told);
        QVERIFY2(opened == connection::Outcome::Refused, qPrintable(told.join('|')));
        QCOMPARE(told.size(), 1);
        QVERIFY2(realReason(told.first()), qPrintable(told.first()));

        qputenv("DOMSCHET_DB_USER", "DS_CLERK");
        qputenv("DOMSCHET_DB_PASSWORD", "clerk5");
        const QString failed = setupdate::updateSet(w, false, setupdate::Options{});
        qputenv("DOMSCHET_DB_USER", server.user().toUtf8());
        qputenv("DOMSCHET_DB_PASSWORD", server.password().toUtf8());
        QVERIFY2(realReason(failed), qPrintable(failed));

        for (const QString &name : {w.mainName, w.chargesName, w.calcName}) {
            QCOMPARE(versionOf(name), 1);
            QVERIFY(!holdLeft(name));
        }
        QVERIFY(!QDir(backupsFolder()).exists());
    }

    // The update on a server killed at a step (the program's process gone):
    // the set stays closed to programs older than the update's target (told
    // the plain sentence), a clerk of her own login is still held out, and
    // the program of this version under the owner's account finishes the
    // update or, before it began, makes it anew.
    void aKilledServerUpdateKeepsOlderProgramsOut_data()
    {
        QTest::addColumn<QString>("step");
        for (const char *st : {"held", "begun", "BAZA.GDB: code dropped", "RASCHET.GDB: code made"})
            QTest::newRow(st) << QString::fromUtf8(st);
    }
    void aKilledServerUpdateKeepsOlderProgramsOut()
    {
        QFETCH(QString, step);
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const setupdate::Where w = serverCopy(server, set, QStringLiteral("killed"), programFolder());
        QVERIFY(!w.mainName.isEmpty());
        grantClerk(w, false);
        for (const auto &d : schema::setDatabases(w.mainName, w.chargesName, w.calcName))
            schema::setForcedWrites(d.name, true);
        {
            QProcess child;
            child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), QStringLiteral("set"), w.mainName, w.chargesName, w.calcName,
                         w.programFolder, step});
            QVERIFY(child.waitForStarted(testsupport::waitGuardMs));
            const QString at = waitForOutput(child, QStringLiteral("at ") + step);
            QVERIFY2(at.contains(QStringLiteral("at ") + step),
                     qPrintable(at + child.readAllStandardError() + errorLogOf(w.programFolder)));
            child.kill();
            child.waitForFinished(testsupport::waitGuardMs);
        }
        // The server learns of the dead attachments when it next looks: the
        // older programs are turned away by the hold whether or not it knows.
        const QString office = olderProgramText();
        for (const QString &name : {w.mainName, w.chargesName, w.calcName}) {
            QCOMPARE(attachAs(name, programBeforeVersionsOnAServer(), 920001), office);
            QCOMPARE(attachAs(name, versionProgram(schema::programVersion() - 1), 920002), office);
            // The databases are brought up to date side by side and each lets
            // go of its hold as it finishes, the main one last: a clerk's
            // program, which comes to the main database first, is held out
            // until the whole set is done.
            if (name != w.mainName)
                continue;
            const QString clerk = attachAs(name, versionProgram(schema::programVersion()), 0, kClerk);
            QVERIFY2(clerk.startsWith(QStringLiteral("Базы данных сейчас обновляет до версии %1").arg(schema::programVersion())),
                     qPrintable(clerk));
        }
        QStringList told;
        const setupdate::Result r = updateOnceTheHolderIsGone(w, &told);
        QVERIFY2(r == setupdate::Result::Current, qPrintable(told.join('\n') + errorLogOf(w.programFolder)));
        for (const auto &d : schema::setDatabases(w.mainName, w.chargesName, w.calcName)) {
            QCOMPARE(versionOf(d.name), schema::programVersion());
            QVERIFY(!holdLeft(d.name));
            QVERIFY2(forcedWrites(d.name), qPrintable(d.name));
        }
        QCOMPARE(scalar(w.mainName, QStringLiteral("select count(*) from T_PAY_REESTR where PAY_REESTR_NPP > 920000")), 0);
        grantClerk(w, true);
        QCOMPARE(attachAs(w.mainName, versionProgram(schema::programVersion()), 920003, kClerk), QString());
        QCOMPARE(attachAs(w.mainName, programBeforeVersionsOnAServer()), office);
    }

    // Two programs on two computers update one server set: one updates, the
    // other is told who does, and no copy is put back over the work of the
    // first. Once with the first held at its backup while the second tries;
    // once both let go at the same moment.
    // The server stopped while the update makes the code anew: the user
    // reads in plain words that the update was cut and will be finished
    // (no statement text, nothing said of copies not put back), and the
    // next open once the server is back finishes it.
    void aServerStoppedDuringTheUpdateIsToldInPlainWords()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const setupdate::Where where = serverCopy(server, set, QStringLiteral("stopped"), programFolder());
        QVERIFY(!where.mainName.isEmpty());
        setupdate::Options o;
        o.askYes = [](const QString &) { return true; };
        QStringList told;
        o.tell = [&](const QString &t, bool) { told << t; };
        bool stopped = false;
        o.hook = [&](const QString &step) {
            if (!stopped && step.endsWith(QStringLiteral(": code dropped"))) {
                stopped = true;
                server.kill();
            }
        };
        QCOMPARE(setupdate::ensureCurrent(where, o), setupdate::Result::Refused);
        QVERIFY(stopped);
        QVERIFY(!told.isEmpty());
        const QString text = told.last();
        QVERIFY2(text.startsWith(QStringLiteral("Обновление баз данных до версии %1 прервано: прервалась связь с "
                                                "сервером баз данных.")
                                     .arg(schema::programVersion())),
                 qPrintable(text));
        for (const QString &raw : {QStringLiteral("CREATE"), QStringLiteral("PROCEDURE"), QStringLiteral("SQL"),
                                   QStringLiteral("не удалось вернуть")})
            QVERIFY2(!text.contains(raw, Qt::CaseInsensitive), qPrintable(text));
        QVERIFY2(text.count(QLatin1Char('\n')) < 3, qPrintable(text));

        QVERIFY(server.start());
        o.hook = {};
        told.clear();
        QCOMPARE(setupdate::ensureCurrent(where, o), setupdate::Result::Current);
        for (const auto &d : schema::setDatabases(where.mainName, where.chargesName, where.calcName))
            QCOMPARE(versionOf(d.name), schema::programVersion());
    }

    void twoUpdatesOfAServerSetMakeOne()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        auto serverSet = [&](const QString &name) { return serverCopy(server, set, name, programFolder()); };
        auto startChild = [&](QProcess &child, const setupdate::Where &w, const QString &pauseAt) {
            child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), QStringLiteral("set"), w.mainName, w.chargesName, w.calcName,
                         w.programFolder, pauseAt});
            return child.waitForStarted(testsupport::waitGuardMs);
        };
        auto finished = [](QProcess &child, QString out) {
            out += waitForOutput(child, QStringLiteral("finished:"));
            child.waitForFinished(testsupport::waitGuardMs);
            out += QString::fromUtf8(child.readAllStandardOutput());
            return out.section(QStringLiteral("finished:"), 1).trimmed();
        };
        auto oneUpdate = [&](const setupdate::Where &w) {
            for (const auto &d : schema::setDatabases(w.mainName, w.chargesName, w.calcName)) {
                QCOMPARE(versionOf(d.name), schema::programVersion());
                const QList<schema::StepFile> steps = schema::upgradeSteps(d.kind);
                QCOMPARE(scalar(d.name, QStringLiteral("select count(*) from T_SCHEMA_STEP")), int(steps.size()));
                QVERIFY(!holdLeft(d.name));
            }
        };

        const setupdate::Where first = serverSet(QStringLiteral("held"));
        QVERIFY(!first.mainName.isEmpty());
        {
            QProcess a;
            QVERIFY(startChild(a, first, QStringLiteral("backup")));
            const QString at = waitForOutput(a, QStringLiteral("at backup"));
            QVERIFY2(at.contains(QStringLiteral("at backup")), qPrintable(at + a.readAllStandardError()));
            setupdate::Options o;
            o.ask = false;
            QStringList told;
            o.tell = [&](const QString &t, bool) { told << t; };
            QCOMPARE(setupdate::ensureCurrent(first, o), setupdate::Result::Refused);
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().startsWith(QStringLiteral("Базы данных сейчас обновляет до версии %1 пользователь")
                                                 .arg(schema::programVersion())),
                     qPrintable(told.first()));
            // Another client and this version's program are told who
            // updates; an older program, to install the new one.
            for (const QString &who : {QString(), versionProgram(schema::programVersion())})
                QCOMPARE(attachAs(first.chargesName, who), told.first());
            QCOMPARE(attachAs(first.chargesName, versionProgram(1)), olderProgramText());
            a.write("go\n");
            QCOMPARE(finished(a, at), QString());
        }
        oneUpdate(first);

        const setupdate::Where both = serverSet(QStringLiteral("both"));
        QVERIFY(!both.mainName.isEmpty());
        {
            QProcess a, b;
            // One after the other to their check: two checks at the same
            // moment see each other and both refuse, rightly.
            QVERIFY(startChild(a, both, QStringLiteral("checked")));
            const QString atA = waitForOutput(a, QStringLiteral("at checked"));
            QVERIFY2(atA.contains(QStringLiteral("at checked")), qPrintable(atA + a.readAllStandardError()));
            QVERIFY(startChild(b, both, QStringLiteral("checked")));
            const QString atB = waitForOutput(b, QStringLiteral("at checked"));
            QVERIFY2(atB.contains(QStringLiteral("at checked")), qPrintable(atB + b.readAllStandardError()));
            // Both found nobody else and go on together.
            a.write("go\n");
            b.write("go\n");
            const QStringList said{finished(a, atA), finished(b, atB)};
            QVERIFY2(said.contains(QString()), qPrintable(said.join(QLatin1Char('|'))));
            for (const QString &t : said)
                QVERIFY2(t.isEmpty() || t.contains(QStringLiteral("обновляет до версии")),
                         qPrintable(said.join(QLatin1Char('|'))));
        }
        oneUpdate(both);
    }

    // The update on a server killed at its last steps, then the clerk's
    // program under her own login (granted everything the program uses).
    // Killed after the commit that finishes the set (the main database's),
    // it leaves no hold: she gets in at once. Killed before it, the set is
    // midway and held: she is told who updates until the administrator's
    // program opens the set, which finishes the update; then she gets in.
    void anUpdateKilledAtItsLastStepsLeavesNoHoldOnTheClerk_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("the last database but the main one finished") << QStringLiteral("RASCHET.GDB: finished") << false;
        QTest::newRow("the main database's code made, its finish not committed")
            << QStringLiteral("BAZA.GDB: code made") << false;
        QTest::newRow("just after the main database's finish") << QStringLiteral("BAZA.GDB: finished") << true;
    }
    void anUpdateKilledAtItsLastStepsLeavesNoHoldOnTheClerk()
    {
        QFETCH(QString, step);
        QFETCH(bool, atOnce);
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const setupdate::Where w = serverCopy(server, set, QStringLiteral("last"), programFolder());
        QVERIFY(!w.mainName.isEmpty());
        grantClerk(w, false);
        {
            QProcess child;
            child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), QStringLiteral("set"), w.mainName, w.chargesName, w.calcName,
                         w.programFolder, step});
            QVERIFY(child.waitForStarted(testsupport::waitGuardMs));
            const QString at = waitForOutput(child, QStringLiteral("at ") + step);
            QVERIFY2(at.contains(QStringLiteral("at ") + step),
                     qPrintable(at + child.readAllStandardError() + errorLogOf(w.programFolder)));
            child.kill();
            child.waitForFinished(testsupport::waitGuardMs);
        }
        QStringList told;
        if (atOnce) {
            for (const auto &d : schema::setDatabases(w.mainName, w.chargesName, w.calcName)) {
                QCOMPARE(versionOf(d.name), schema::programVersion());
                QVERIFY2(!holdLeft(d.name), qPrintable(d.name));
            }
            grantClerkEverything(w);
            QCOMPARE(clerkOpens(server, w.mainName, &told), connection::Outcome::Connected);
            QCOMPARE(told, QStringList());
            return;
        }
        // Held and midway: she is told who updates, whatever her program.
        QCOMPARE(clerkOpens(server, w.mainName, &told), connection::Outcome::Refused);
        QVERIFY2(told.value(0).startsWith(QStringLiteral("Базы данных сейчас обновляет до версии %1 пользователь SYSDBA")
                                              .arg(schema::programVersion())),
                 qPrintable(told.join('|')));
        // The administrator's program finishes it (once the server has seen
        // the dead program's attachments go).
        QStringList said;
        const setupdate::Result r = updateOnceTheHolderIsGone(w, &said);
        QVERIFY2(r == setupdate::Result::Current, qPrintable(said.join('\n') + errorLogOf(w.programFolder)));
        for (const auto &d : schema::setDatabases(w.mainName, w.chargesName, w.calcName)) {
            QCOMPARE(versionOf(d.name), schema::programVersion());
            QVERIFY2(!holdLeft(d.name), qPrintable(d.name));
        }
        grantClerkEverything(w);
        QCOMPARE(clerkOpens(server, w.mainName, &told), connection::Outcome::Connected);
        QCOMPARE(told, QStringList());
    }

    // A hold left on a set that reads finished (its program died after the
    // set's last commit, as a build before this one could): the clerk is
    // turned away until the administrator's program of this version opens
    // the set, which lets go of it; then she gets in.
    void aHoldLeftOnAFinishedSetIsDroppedByTheAdministratorsProgram()
    {
        testsupport::FirebirdServer server;
        REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        const setupdate::Where w = serverCopy(server, set, QStringLiteral("left"), programFolder());
        QVERIFY(!w.mainName.isEmpty());
        grantClerk(w, true);
        grantClerkEverything(w);
        const QString killed = testsupport::runKilledChild(
            {QStringLiteral("hold"), w.mainName, w.chargesName, w.calcName}, QStringLiteral("held"));
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        QStringList told;
        QCOMPARE(clerkOpens(server, w.mainName, &told), connection::Outcome::Refused);
        QVERIFY2(told.value(0).contains(QStringLiteral("обновляет до версии")), qPrintable(told.join('|')));
        // The administrator's program: once the server has seen the dead
        // program's attachments go, it comes in and drops the hold, saying
        // nothing (there is nothing to do for anyone).
        connection::Outcome admin = connection::Outcome::Refused;
        QStringList adminTold;
        QElapsedTimer guard;
        guard.start();
        while (guard.elapsed() < testsupport::waitGuardMs) {
            msg::Script script;
            admin = connection::connectPath(w.mainName);
            app().closeConnections();
            adminTold = script.texts();
            if (admin == connection::Outcome::Connected)
                break;
            QThread::msleep(100);
        }
        QCOMPARE(admin, connection::Outcome::Connected);
        QCOMPARE(adminTold, QStringList());
        for (const auto &d : schema::setDatabases(w.mainName, w.chargesName, w.calcName))
            QVERIFY2(!holdLeft(d.name), qPrintable(d.name));
        QCOMPARE(clerkOpens(server, w.mainName, &told), connection::Outcome::Connected);
        QCOMPARE(told, QStringList());
    }

    // The hold names who updates: the server's login on a server, this
    // computer's user on a local set, whatever the environment says.
    void theHoldNamesWhoUpdates_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("local") << false;
        QTest::newRow("server") << true;
    }
    void theHoldNamesWhoUpdates()
    {
        QFETCH(bool, onServer);
        testsupport::FirebirdServer server;
        if (onServer)
            REQUIRE_FIREBIRD_SERVER(server);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const setupdate::Where w = onServer ? serverCopy(server, set, QStringLiteral("named"), programFolder())
                                            : whereOf(set, programFolder());
        QVERIFY(!w.mainName.isEmpty());
        const QByteArray user = qgetenv("USER"), username = qgetenv("USERNAME");
        qunsetenv("USER");
        qunsetenv("USERNAME");
        QString said;
        setupdate::Options o;
        o.ask = false;
        o.tell = [](const QString &, bool) {};
        o.hook = [&](const QString &step) {
            if (step == QLatin1String("held"))
                said = attachAs(w.chargesName, versionProgram(schema::programVersion()));
        };
        const setupdate::Result r = setupdate::ensureCurrent(w, o);
        qputenv("USER", user);
        qputenv("USERNAME", username);
        if (username.isEmpty())
            qunsetenv("USERNAME");
        QCOMPARE(r, setupdate::Result::Current);
        const QString who = onServer ? QStringLiteral("SYSDBA") : systemUser();
        QVERIFY(!who.isEmpty());
        QVERIFY2(said.startsWith(QStringLiteral("Базы данных сейчас обновляет до версии %1 пользователь %2 на компьютере %3 (")
                                     .arg(schema::programVersion())
                                     .arg(who, QSysInfo::machineHostName())),
                 qPrintable(said));
    }

    // An update killed after its hold, before it changed anything: the next
    // open asks again, saying the update was cut, by whom, and what "Нет"
    // does. "Да" updates; "Нет" lets go of the hold: the set stays at its
    // version, as it was, and the program of that version and the
    // administrator's gbak (no switches) work with it again.
    void theQuestionAfterAKilledUpdateSaysItWasCut_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("agree");
        for (const char *st : {"held", "backup"})
            for (bool agree : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(st), agree ? "Да" : "Нет")))
                    << QString::fromLatin1(st) << agree;
    }
    void theQuestionAfterAKilledUpdateSaysItWasCut()
    {
        QFETCH(QString, step);
        QFETCH(bool, agree);
        testsupport::TempDatabaseSet set(testsupport::olderSetTemplate(1));
        QVERIFY(set.isValid());
        const QString data = dataSnapshot(set.mainPath());
        const QString killed = testsupport::runKilledChild({QStringLiteral("update"), set.folder(), programFolder()}, step);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        const QStringList files{set.mainPath(), set.chargesPath(), set.calcPath()};
        for (const QString &p : files)
            QVERIFY(holdLeft(p));
        msg::Script script;
        script.answer(agree ? msg::Button::Yes : msg::Button::No);
        const connection::Outcome out = connection::connectPath(set.mainPath());
        app().closeConnections();
        const QStringList told = script.texts();
        QVERIFY(!told.isEmpty());
        const QString question = told.first();
        for (const QString &word : {QStringLiteral("было прервано"), QStringLiteral("до версии %1").arg(schema::programVersion()),
                                    QStringLiteral("на компьютере %1").arg(QSysInfo::machineHostName()),
                                    QStringLiteral("остались версии 1"), QStringLiteral("«Нет»")})
            QVERIFY2(question.contains(word), qPrintable(word + QStringLiteral(" → ") + question));
        QCOMPARE(script.shown().first().buttons, int(msg::Button::Yes) | int(msg::Button::No));
        for (const QString &p : files)
            QVERIFY2(!holdLeft(p), qPrintable(p));
        if (agree) {
            QCOMPARE(out, connection::Outcome::Connected);
            QCOMPARE(schema::checkSet(set.folder()), QString());
            QCOMPARE(dataSnapshot(set.mainPath()), data);
            return;
        }
        QCOMPARE(out, connection::Outcome::Refused);
        QCOMPARE(told.size(), 1);
        for (const QString &p : files)
            QCOMPARE(versionOf(p), 1);
        QCOMPARE(dataSnapshot(set.mainPath()), data);
        // The program of version 1 (nameless on a local file) and the
        // administrator's gbak, without switches.
        QCOMPARE(attachAs(set.mainPath(), QString(), 900101), QString());
        const QString gbak = dbadmin::toolPath(QStringLiteral("gbak"), programFolder());
        QTemporaryDir tmp;
        const dbadmin::RunResult r = dbadmin::runAndWait(
            gbak, {QStringLiteral("-b"), set.mainPath(), tmp.filePath(QStringLiteral("BAZA.fbk"))}, dbadmin::toolEnvironment());
        QVERIFY2(r.ok(), qPrintable(r.output));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 8 && qstrcmp(argv[1], "--child") == 0 && qstrcmp(argv[2], "set") == 0) {
        QCoreApplication qa(argc, argv);
        return childSetMain(argv);
    }
    if (argc >= 7 && qstrcmp(argv[1], "--child") == 0 && qstrcmp(argv[2], "hold") == 0)
        return childHoldMain(argc, argv);
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QTemporaryDir screen;
    if (!testsupport::useLaptopScreen(screen.path()))
        return 1;
    QApplication qa(argc, argv);
    TestSetUpdate tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_setupdate.moc"

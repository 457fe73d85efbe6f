/*
 * Runs a Firebird server of the tests' own on a loopback port, with its configuration, accounts,
 * locks and data in one temporary folder. start() lays the folder out once through prepare(),
 * launches the installed program against it and waits until the port answers, then puts the
 * server's account into DOMSCHET_DB_USER and DOMSCHET_DB_PASSWORD. Tests then place copies of the
 * template databases in the data folder and add logins, and a ServerLogin swaps those two
 * variables for its lifetime. stop() ends the process on request and kill() at once, the latter
 * also from another thread, which is why isRunning() looks at the process itself.
 */
#include "fbserver.h"
#include "waitguard.h"

#include "platform/fbdb.h"
#include "platform/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Where the package puts things; the environment may name others (a server
// unpacked elsewhere).
QString serverProgram()
{
    // A path given by the environment is returned as it stands; unavailableReason() is what checks
    // that it can be run.
    const QString given = qEnvironmentVariable("DOMSCHET_FB_SERVER");
    if (!given.isEmpty())
        return given;
    for (const QString &p : {QStringLiteral("/usr/sbin/firebird"), QStringLiteral("/opt/firebird/bin/firebird")})
        if (QFileInfo(p).isExecutable())
            return p;
    // Returned even when nothing was found, so that unavailableReason() has a path to name.
    return QStringLiteral("/usr/sbin/firebird");
}

QString isqlProgram()
{
    // Only the names with the fb suffix are looked for on the PATH, because a plain isql there may
    // be unixODBC's tool. An empty result means that none was found.
    for (const QString &name : {QStringLiteral("isql-fb"), QStringLiteral("isql-fb3")}) {
        const QString p = QStandardPaths::findExecutable(name);
        if (!p.isEmpty())
            return p;
    }
    const QString opt = QStringLiteral("/opt/firebird/bin/isql");
    return QFileInfo(opt).isExecutable() ? opt : QString();
}

// The installed root folder: the message file, the plugin list and the
// character-set module are taken from there.
QString systemRoot()
{
    const QString given = qEnvironmentVariable("DOMSCHET_FB_ROOT");
    if (!given.isEmpty())
        return given;
    QStringList candidates;
    // Packages may install under a folder per architecture, such as
    // /usr/lib/x86_64-linux-gnu/firebird/3.0, so every subfolder of /usr/lib gives a candidate,
    // tried before the fixed paths.
    for (const QFileInfo &arch : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << arch.absoluteFilePath() + QStringLiteral("/firebird/3.0");
    candidates << QStringLiteral("/usr/lib/firebird/3.0") << QStringLiteral("/opt/firebird");
    for (const QString &c : candidates)
        if (QFileInfo::exists(c + QStringLiteral("/firebird.msg")) && QFileInfo::exists(c + QStringLiteral("/intl")))
            return c;
    return {};
}

// Binding to port 0 makes the kernel choose a free port, and getsockname reads back which one. The
// socket is closed again so that the server can bind the number itself. 0 stands for failure.
quint16 freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Tells whether something listens on the port by opening a connection and dropping it at once;
// start() polls with it.
bool portTakesConnections(quint16 port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Makes an SQL string literal: the quotes inside are doubled, so ab'c becomes 'ab''c'.
QString quoted(const QString &text)
{
    QString t = text;
    t.replace('\'', QStringLiteral("''"));
    return '\'' + t + '\'';
}

bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    // Writing an empty text returns 0 and still counts as success; only a negative result is a
    // failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// A real copy: the engine loads its character-set module only from a
// regular file, not through a link.
bool copyFile(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(to);
    return QFile::copy(QFileInfo(from).canonicalFilePath(), to);
}

} // namespace

FirebirdServer::FirebirdServer() = default;

FirebirdServer::~FirebirdServer()
{
    // This body runs before the members are destroyed, so the server has ended while its folder
    // still exists.
    if (isRunning())
        stop();
}

// Names the first thing the machine lacks for running the server, or returns an empty text when
// all is there. prepare() stops on the same answer.
QString FirebirdServer::unavailableReason()
{
    const QString server = serverProgram();
    if (!QFileInfo(server).isExecutable())
        return QStringLiteral("%1 is missing").arg(server);
    if (systemRoot().isEmpty())
        return QStringLiteral("the Firebird 3 root folder (firebird.msg, intl) is missing");
    if (isqlProgram().isEmpty())
        return QStringLiteral("isql-fb is missing");
    return {};
}

QStringList FirebirdServer::environment() const
{
    QStringList env = QProcess::systemEnvironment();
    // Inherited values are dropped before ours are added, so that each variable occurs once. isql
    // and the server both get this environment and therefore share one configuration and one lock
    // folder.
    env.erase(std::remove_if(env.begin(), env.end(),
                             [](const QString &v) {
                                 return v.startsWith(QLatin1String("FIREBIRD=")) || v.startsWith(QLatin1String("FIREBIRD_LOCK="))
                                     || v.startsWith(QLatin1String("FIREBIRD_TMP="));
                             }),
              env.end());
    env << QStringLiteral("FIREBIRD=") + m_dir.filePath(QStringLiteral("root"))
        << QStringLiteral("FIREBIRD_LOCK=") + m_dir.filePath(QStringLiteral("lock"))
        << QStringLiteral("FIREBIRD_TMP=") + m_dir.filePath(QStringLiteral("tmp"));
    return env;
}

// Builds everything the server needs before its first launch. m_prepared is set only at the very
// end, so after a failed attempt start() comes here again.
bool FirebirdServer::prepare(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder for the server"));
    const QString why = unavailableReason();
    if (!why.isEmpty())
        return fail(why);
    const QDir dir(m_dir.path());
    for (const QString &sub : {QStringLiteral("root/intl"), QStringLiteral("lock"), QStringLiteral("data"),
                               QStringLiteral("tmp")})
        if (!dir.mkpath(sub))
            return fail(QStringLiteral("cannot make %1").arg(dir.filePath(sub)));
    // Other programs of the machine may run the same files through the
    // embedded engine; the server's data are its own.
    QFile::setPermissions(dir.filePath(QStringLiteral("data")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString sys = systemRoot();
    const QString root = dir.filePath(QStringLiteral("root"));
    for (const QString &f : {QStringLiteral("firebird.msg"), QStringLiteral("plugins.conf"),
                             QStringLiteral("intl/fbintl.conf"), QStringLiteral("intl/libfbintl.so")}) {
        const QString from = sys + '/' + f;
        // A file that the installation does not have is passed over; only a copy that fails stops
        // the preparation.
        if (QFileInfo::exists(from) && !copyFile(from, root + '/' + f))
            return fail(QStringLiteral("cannot copy %1").arg(from));
    }

    m_port = freeLoopbackPort();
    if (m_port == 0)
        return fail(QStringLiteral("no free loopback port"));
    // The number is padded to eight digits: 42 gives t00000042.
    m_password = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate() % 100000000, 8, 10, QChar('0'));
    const QString security = dir.filePath(QStringLiteral("security3.fdb"));
    // The security database lies in the temporary folder, so the accounts made here stay apart
    // from those of an installed server. The two paths go in by one arg() call, which replaces
    // both places in a single pass and leaves a percent sign inside a path alone.
    const QString conf = QStringLiteral("RemoteServicePort = %1\n"
                                        "RemoteBindAddress = 127.0.0.1\n"
                                        "ServerMode = Super\n"
                                        "SecurityDatabase = %2\n"
                                        "AuthServer = Srp\n"
                                        "UserManager = Srp\n"
                                        "WireCrypt = Enabled\n"
                                        "DatabaseAccess = Full\n"
                                        "TempDirectories = %3\n")
                             .arg(m_port)
                             .arg(security, dir.filePath(QStringLiteral("tmp")));
    // The alias security.db written here is the name by which createLogin() reaches the accounts.
    if (!writeFile(root + QStringLiteral("/firebird.conf"), conf)
        || !writeFile(root + QStringLiteral("/databases.conf"), QStringLiteral("security.db = %1\n").arg(security)))
        return fail(QStringLiteral("cannot write the server's configuration in %1").arg(root));

    // The security database with its one account, made by the utility
    // through the embedded engine under the server's configuration.
    QProcess isql;
    isql.setEnvironment(environment());
    isql.setWorkingDirectory(m_dir.path());
    // Error messages come in the same stream as the rest, so readAll() below can put them into the
    // reason.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(isqlProgram(), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")});
    if (!isql.waitForStarted(waitGuardMs))
        return fail(QStringLiteral("isql-fb did not start"));
    isql.write(QStringLiteral("create database %1;\n"
                              "create user SYSDBA password %2 using plugin Srp;\n"
                              "commit;\n"
                              "exit;\n")
                   .arg(quoted(security), quoted(m_password))
                   .toUtf8());
    // Closing the input sends what was written and then the end of file, so isql cannot sit
    // waiting for more statements.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(waitGuardMs) || isql.exitCode() != 0 || !QFileInfo::exists(security))
        return fail(QStringLiteral("cannot make the security database: %1").arg(QString::fromLocal8Bit(isql.readAll())));
    m_prepared = true;
    return true;
}

// Does nothing when the server already runs. The port, the password and the data outlive a stop,
// so a server started again is reached under the same names.
bool FirebirdServer::start(QString *error)
{
    if (isRunning())
        return true;
    if (!m_prepared && !prepare(error))
        return false;
    // The output is collected before the process is killed, and no half-started server is left
    // running after a failure.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why + QStringLiteral("\n") + output();
        if (m_proc && m_proc->state() != QProcess::NotRunning) {
            m_proc->kill();
            m_proc->waitForFinished(waitGuardMs);
        }
        return false;
    };
    m_proc = std::make_unique<QProcess>();
    m_proc->setEnvironment(environment());
    m_proc->setWorkingDirectory(m_dir.path());
    m_proc->setProcessChannelMode(QProcess::MergedChannels);
    // A test that dies leaves no server behind.
    m_proc->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Linux ties the death signal set above to the thread that launched the child, so the server
    // ends when the thread that called start() ends, even if the program goes on.
    m_proc->start(serverProgram(), {});
    if (!m_proc->waitForStarted(waitGuardMs))
        return fail(QStringLiteral("%1 did not start").arg(serverProgram()));
    QElapsedTimer t;
    t.start();
    // A launched process does not listen yet, so the port is tried every 20 ms until it answers or
    // waitGuardMs has passed.
    while (!portTakesConnections(m_port)) {
        if (m_proc->state() == QProcess::NotRunning)
            return fail(QStringLiteral("the server ended at once (code %1)").arg(m_proc->exitCode()));
        if (t.elapsed() > waitGuardMs)
            return fail(QStringLiteral("the server takes no connections on port %1").arg(m_port));
        QThread::msleep(20);
    }
    // Set only once the server answers. The variables belong to the whole test process, not to
    // this object.
    qputenv("DOMSCHET_DB_USER", user().toUtf8());
    qputenv("DOMSCHET_DB_PASSWORD", m_password.toUtf8());
    return true;
}

void FirebirdServer::stop()
{
    if (!isRunning())
        return;
    m_proc->terminate();
    // A server slow to end on the request is killed: the test is over.
    if (!m_proc->waitForFinished(30000)) {
        m_proc->kill();
        m_proc->waitForFinished(waitGuardMs);
    }
    // Kept in m_log because the next start() replaces m_proc together with its unread output.
    m_log += QString::fromLocal8Bit(m_proc->readAll());
}

namespace {

// Whether the process still runs: a zombie waiting to be reaped counts as gone.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state letter follows the program name, which stands in parentheses and may itself hold
    // spaces or parentheses. Hence the search for the last one: in "12 (a) b) S 1" the letter is
    // S, two places after it.
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return false;
    const char state = text.at(close + 2);
    return state != 'Z' && state != 'X';
}

} // namespace

// Ends the server with SIGKILL, giving it no chance to close its databases in order.
void FirebirdServer::kill()
{
    if (!m_proc || m_proc->state() == QProcess::NotRunning)
        return;
    if (QThread::currentThread() != m_proc->thread()) {
        // A hook on a worker thread may not touch the process object: signal the
        // server by its id and wait until it is gone; the owning thread reaps it.
        const qint64 pid = m_proc->processId();
        ::kill(pid_t(pid), SIGKILL);
        QElapsedTimer t;
        t.start();
        while (processAlive(pid) && t.elapsed() < waitGuardMs)
            QThread::msleep(5);
        // m_proc still counts the server as running at this point; isRunning() on the owning
        // thread puts that right.
        return;
    }
    m_proc->kill();
    m_proc->waitForFinished(waitGuardMs);
    m_log += QString::fromLocal8Bit(m_proc->readAll());
}

bool FirebirdServer::isRunning() const
{
    if (!m_proc || m_proc->state() == QProcess::NotRunning)
        return false;
    // Killed from another thread: the process object learns it only here.
    if (QThread::currentThread() == m_proc->thread() && !processAlive(m_proc->processId())) {
        // Lets QProcess reap the child and update its state, so that a following start() launches
        // a new server. On another thread the answer rests on the state alone.
        m_proc->waitForFinished(waitGuardMs);
        return false;
    }
    return true;
}

QString FirebirdServer::host() const { return QStringLiteral("127.0.0.1/%1").arg(m_port); }

// Takes a path on the server or an alias from databases.conf.
QString FirebirdServer::remoteName(const QString &pathOnServer) const { return host() + ':' + pathOnServer; }

QString FirebirdServer::dataFolder() const { return m_prepared ? m_dir.filePath(QStringLiteral("data")) : QString(); }

// Copies the template's main and charges files into a subfolder of the data folder and returns the
// main file's remote name, or an empty text on failure. The server must be prepared, as
// dataFolder() is empty before that, and the subfolder must not hold these files yet, since
// QFile::copy does not overwrite.
QString FirebirdServer::placeNewSet(const QString &subfolder, QString *error)
{
    const QString folder = dataFolder() + QLatin1Char('/') + subfolder;
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot make ") + folder;
        return {};
    }
    const QString tpl = schema::templateFolder();
    for (const QString &f : {schema::kMainFile, schema::kChargesFile}) {
        const QString to = folder + QLatin1Char('/') + f;
        if (!QFile::copy(tpl + QLatin1Char('/') + f, to)) {
            if (error)
                *error = QStringLiteral("cannot copy the template's %1 to %2").arg(f, to);
            return {};
        }
        // The copy takes over the template's permissions, which may be read-only, while the server
        // has to write to it.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    return remoteName(folder + QLatin1Char('/') + schema::kMainFile);
}

bool FirebirdServer::createLogin(const QString &login, const QString &password, QString *error)
{
    try {
        fb::Database security(remoteName(QStringLiteral("security.db")));
        security.setParams({QStringLiteral("user_name=") + user(), QStringLiteral("password=") + m_password,
                            QStringLiteral("role=")});
        security.open();
        // A login that exists gets the new password. The name goes in as a bare identifier, which
        // Firebird folds to upper case; the password is a string literal and keeps its case.
        fb::execute(security, QStringLiteral("CREATE OR ALTER USER %1 PASSWORD %2 USING PLUGIN Srp")
                                  .arg(login, quoted(password)));
        security.close();
        return true;
    } catch (const fb::Error &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

// Connections that read their login from the environment use this one until the object goes. It
// refers to the server again in its destructor, so the server must outlive it.
ServerLogin::ServerLogin(const FirebirdServer &server, const QString &login, const QString &password)
    : m_server(server)
{
    qputenv("DOMSCHET_DB_USER", login.toUtf8());
    qputenv("DOMSCHET_DB_PASSWORD", password.toUtf8());
}

ServerLogin::~ServerLogin()
{
    // Goes back to the server's own account, whatever the variables held before the constructor
    // ran.
    qputenv("DOMSCHET_DB_USER", m_server.user().toUtf8());
    qputenv("DOMSCHET_DB_PASSWORD", m_server.password().toUtf8());
}

// Joins the text kept from ended runs with what the present process has printed and nobody has
// read yet.
QString FirebirdServer::output() const
{
    QString out = m_log;
    if (m_proc)
        out += QString::fromLocal8Bit(m_proc->readAll());
    return out;
}

} // namespace testsupport

#pragma once
// A Firebird server of the tests' own: the server program of the
// firebird3.0-server package run as a child process on a free loopback port,
// with its own configuration, security database (one account, SYSDBA with a
// password made up for the run), lock folder and data folder, all in a
// temporary folder removed afterwards. It never touches the system's server
// (which scripts/deps leaves stopped) nor the embedded engine's files.
//
//   testsupport::FirebirdServer server;
//   REQUIRE_FIREBIRD_SERVER(server);            // skips where the package is missing
//   fb::Database db(server.remoteName(server.dataFolder() + "/X.FDB"));
//   server.stop(); ... server.start();          // same port, same files
//
// The data layer takes a server's account from the environment, so start()
// sets DOMSCHET_DB_USER and DOMSCHET_DB_PASSWORD for this process (and so for
// programs it starts). The server dies with the process that started it.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class FirebirdServer {
public:
    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer &) = delete;
    FirebirdServer &operator=(const FirebirdServer &) = delete;

    // Why no server can run on this machine (its program or the files it needs
    // are not installed), or empty when it can.
    static QString unavailableReason();

    // Starts the server and waits until it takes connections. The first start
    // picks a free port; later ones use the same port and files. False with
    // the reason in `error` when it did not come up.
    bool start(QString *error = nullptr);
    // Stops it as an administrator would (the server closes its attachments),
    // waiting until the process has ended.
    void stop();
    // Kills it at once, as a crash or a pulled cable would leave its clients.
    void kill();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    // "127.0.0.1/<port>", the host part of a database name on this server.
    QString host() const;
    // host():path, the name a connection opens.
    QString remoteName(const QString &pathOnServer) const;
    // A folder the server writes its databases into (empty before start()).
    QString dataFolder() const;
    QString user() const { return QStringLiteral("SYSDBA"); }
    QString password() const { return m_password; }
    // The server's own messages so far, for a failing test's output.
    QString output() const;

    // A login of an office's user on this server, made through SYSDBA in the
    // server's security database: no administrator, no rights in any
    // database until they are given. Made again (its password set) when it
    // is there. False with the reason in `error`.
    bool createLogin(const QString &login, const QString &password, QString *error = nullptr);
    // A new set's main and charges databases, copied from the schema's
    // template into `subfolder` of the data folder and readable by the server
    // alone (as an office's server keeps them). Returns the main database's
    // name as a connection opens it; empty with the reason in `error`.
    QString placeNewSet(const QString &subfolder, QString *error = nullptr);

private:
    bool prepare(QString *error);
    QStringList environment() const;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_proc;
    QString m_password;
    quint16 m_port = 0;
    bool m_prepared = false;
    QString m_log;
};

// The program's account on the server switched to an office's login for a
// scope (DOMSCHET_DB_USER and DOMSCHET_DB_PASSWORD, which every connection
// and tool of the program takes), and back to SYSDBA after it.
class ServerLogin {
public:
    ServerLogin(const FirebirdServer &server, const QString &login, const QString &password);
    ~ServerLogin();
    ServerLogin(const ServerLogin &) = delete;
    ServerLogin &operator=(const ServerLogin &) = delete;

private:
    const FirebirdServer &m_server;
};

} // namespace testsupport

// Skips the test where the server cannot be installed; fails it where the
// server is there but does not start.
#define REQUIRE_FIREBIRD_SERVER(server)                                                          \
    do {                                                                                         \
        const QString why_ = testsupport::FirebirdServer::unavailableReason();                   \
        if (!why_.isEmpty())                                                                     \
            QSKIP(qPrintable(QStringLiteral("no Firebird server on this machine: %1 "            \
                                            "(scripts/deps installs firebird3.0-server)")        \
                                 .arg(why_)));                                                   \
        QString err_;                                                                            \
        if (!(server).isRunning())                                                               \
            QVERIFY2((server).start(&err_), qPrintable(err_));                                   \
    } while (false)

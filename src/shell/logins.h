#pragma once
// The office's server logins: what the administrator gives a login once
// (domschet-createdb host:/folder --grant LOGIN [--admin]), and the words a
// command says when the login lacks a right, naming that command.
//
// --grant gives the login, in the set's three databases and in every month
// archive the main database lists, the program's role DOMSCHET
// (platform/grants.h: every right the program uses), and on the server the
// right to create databases (the copies the program computes in and opens
// archives from, the month archive). In the archives it also gives RDB$ADMIN:
// Firebird 3 lets only SYSDBA, the owner and that role copy a database, and
// an archive of an older version opens from a copy (the month change gives
// it in each new archive to every login of the program). --admin gives
// RDB$ADMIN in the three databases as well, for the commands that copy the
// main database: the month change, the recalculations over closed months and
// the database upkeep. The program names RDB$ADMIN only for its copies;
// every other attachment names the program's role.
#include <QString>
#include <QStringList>
#include <functional>

namespace fb {
class Database;
class Error;
} // namespace fb

namespace logins {

// The login the program gives a server (DOMSCHET_DB_USER, else ISC_USER).
QString configuredLogin();

// "host:/folder" of a database name on a server.
QString setFolderOf(const QString &databaseName);

// The administrator's command that gives `login` its rights on the set in
// `setFolder`, as the words print it.
QString grantCommand(const QString &setFolder, const QString &login, bool admin);

// gbak's switches for a copy of `databaseName`: on a server the role
// RDB$ADMIN, which a login given it copies under (SYSDBA and the owner
// copy as they are); nothing for a local file.
QStringList copyRoleArgs(const QString &databaseName);

// What is copied or made, for the words: "копию базы данных BAZA.GDB",
// "архив месяца 12027.gdb".
struct CopyWhat {
    QString text;        // what the user is told is made
    QString databaseName; // the database copied (host:/folder/FILE)
    bool mainDatabase = true; // a database of the set (the right comes with --admin), else an archive
};

// Empty when the login of `db` (an attachment to the database to copy) may
// copy it and, with `creates`, create a database; else the words naming what
// the administrator does.
QString copyRefusal(fb::Database &db, const CopyWhat &what, bool creates);

// The words for a gbak copy the server refused for want of a right (its
// owner rule, the right to create a database); empty for any other failure.
QString toolRefusal(const QString &toolOutput, const CopyWhat &what);

// The words for a database creation the server refused: the right to
// create, a folder it cannot write, a file that is there; the server's own
// text follows for any other cause.
QString createFailureText(const fb::Error &e, const QString &name, const CopyWhat &what);

// The words for a statement refused for want of a right (isc_no_priv):
// which login, and the command that gives it the program's rights; empty
// for any other error or a database on this computer.
QString missingRightText(const fb::Error &e, const QString &databaseName);

// The administrator's --grant on the set in `setFolder` ("host:/folder"),
// under SYSDBA or the owner: the lines of what was done, and what could not
// be done (an archive that did not open). Throws fb::Error when the set's
// own databases cannot be given the rights.
struct GrantResult {
    QStringList done;
    QStringList problems;
};
GrantResult grantLogin(const QString &setFolder, const QString &login, bool admin,
                       const std::function<void(const QString &)> &progress = {});

} // namespace logins

#pragma once
// The rights of the office's server logins on a set's databases.
//
// Every database of a set (and every month archive, a copy of the main one)
// carries the role DOMSCHET (fb::kProgramRole), which holds every right the
// program uses: all rights on every table and view, EXECUTE on every
// procedure and function, USAGE on every sequence and exception, and ALTER
// ANY TABLE (switching indexes and the calculation database's triggers). A
// login given the role works with the program as SYSDBA does; the program
// names the role at every attachment to a server (Firebird 3 uses a role
// only when the attachment names it), and a login without it comes in with
// its own rights as before.
//
// Dropping code drops every right on it. So an update keeps the rights of
// the set's logins and roles by one rule (T_SCHEMA_GRANT,
// db/common/s00c_schema_grants.sql): before its first step the rights on
// the code and the rights held on every object of a kind are written down;
// after the code is made again they are granted again (a right held on every
// object of a kind on every object of it, new ones too), and the role gets
// the program's rights anew. An update killed in between finds the rows and
// grants them at its finish.
#include <QString>
#include <QStringList>

namespace fb { class Database; }

namespace grants {

// Makes the program's role when the database lacks it and grants it every
// right the program uses that it does not hold yet, in one transaction.
void grantProgramRights(fb::Database &db);

// Writes down the rights the code remake would drop (see above), adding to
// what an earlier, interrupted run wrote. Makes the table in a database
// that has none. Call before the update's first step.
void keepBeforeRemake(fb::Database &db);

// After the code is made again: grants every right written down that is
// not held (the code the remake kept holds its own), gives the
// program's role its rights and clears the rows, in one transaction.
void restoreAfterRemake(fb::Database &db);

// What the attachment's login may do to copy the database with the
// server's tools.
struct LoginRights {
    QString login;           // CURRENT_USER
    bool administrator = false; // SYSDBA, the owner, or RDB$ADMIN at this attachment
    bool holdsAdminRole = false; // granted RDB$ADMIN in this database (gbak names it)
    bool mayCreate = false;  // may create a database on the server
    // gbak copies the database under this login (-role RDB$ADMIN where held).
    bool mayCopy() const { return administrator || holdsAdminRole; }
};
LoginRights loginRights(fb::Database &db);

// Gives `login` the program's role, and, with `adminRole`, RDB$ADMIN, in
// one transaction. The program's rights are granted to the role first.
void grantToLogin(fb::Database &db, const QString &login, bool adminRole);

// A month archive lets every login of the program copy it: each member of
// the program's role in it (the archive carries the main database's) is
// granted RDB$ADMIN there, since only the owner, SYSDBA or that role may copy
// a database in Firebird 3; so an archive of an older version opens from a
// copy for any of them. Call on the archive by its owner or SYSDBA.
void openArchiveToLogins(fb::Database &archive);

} // namespace grants

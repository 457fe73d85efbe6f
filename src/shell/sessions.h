#pragma once
// Users and their sessions: the login lookup, the seeding of the first user,
// the exclusive (monopoly) mode and the session stamp.
//
// A session is the program's run, not one of its attachments: its row keeps
// the run's token (the one every attachment of this process carries in its
// process name, fb::programToken()), so it follows every reconnect and every
// connection the program opens beside its main one. Whether a session is
// alive is one rule of the schema (PROGRAM_RUN_ALIVE, db/main/s01_shell.sql),
// the same for the login, the exclusive mode, the recalculation lock, the
// month change and the index switching: alive for every judge while its
// stamp is younger than three stamp intervals by the server's clock (a run
// cut off by a server restart comes back within that time), and while its
// program is attached, whatever the stamp: on a server the run's heartbeat
// (heartbeat.h) holds a row of its own that any login can try. The stamp is
// the heartbeat's on a server, so it goes on while a long command holds the
// window's thread; on a local file (one program only) the main window's
// timer stamps.
#include "platform/fbdb.h"

#include <QStringList>
#include <optional>

namespace sessions {

constexpr int kStampIntervalMs = 60000;
constexpr int kStaleAfterSeconds = 3 * kStampIntervalMs / 1000;

struct User {
    int id = -1;
    QString fio;
    QString position;
    QString login;
};

// Logins of all users ordered by USERS_FIO, as the login list shows them.
QStringList logins(fb::Database &db);

// The first program user when the table is empty: "Бухгалтер" with an empty
// password. Returns true when a user was written.
bool seedFirstUser(fb::Database &db, fb::StoredProc &proc);

// The user whose login and password match; typed text is only ever bound.
std::optional<User> findUser(fb::Database &db, const QString &login, const QString &password);

// Writes a user through T_USERS_I with the password hashed; returns the key.
int addUser(fb::StoredProc &proc, const QString &fio, const QString &position, const QString &login,
            const QString &password);

enum class Entry { Entered, ExclusiveUserPresent, OthersPresent };

// One login's row in T_USERSSESION. A user logged in on two computers has two
// sessions (two runs), each with its own key.
struct Session {
    int key = -1;
    int userId = -1;
    bool exclusive = false;
    bool isValid() const { return key > 0; }
};

// The session of this program, set by the login; the main window stamps and
// ends it.
Session &current();

// The login's session step, in one transaction that concurrent entries pass
// one after the other: drops the sessions of runs that are gone (above) and
// this run's own old session of the user, judges the live ones and registers
// the session when entry is allowed (then `session`, when given, is set to
// it). Other runs' live rows are never touched.
Entry enter(fb::Database &db, int userId, bool exclusive, Session *session = nullptr);

// The one-minute stamp. When the session's row is gone (another login judged
// it gone), the session registers again; the result is then a refusal when
// the base is now taken (an exclusive session, or others while this one was
// exclusive). A refused session keeps its user and mode without a key, and
// the next stamp tries to enter again; the caller keeps the program's
// windows and says why (connection::holdOut).
Entry stamp(fb::Database &db, Session &session);
// Renews the session's stamp and nothing else; false when its row is gone.
// Any attachment to the base will do, since the row is found by its key.
bool renew(fb::Database &db, const Session &session);

// Deletes the session's row and forgets its key.
void leave(fb::Database &db, Session &session);

QString refusalText(Entry e);

// The users of the other runs that are alive by the one rule above and have
// no attachment in this login's sight: runs cut off (a server restarted, a
// connection dropped) whose stamp is still fresh, which come back within
// the stale time with their windows' input. A judge that needs the set to
// itself (the update) counts them with the attachments it sees. On a set
// made before the rule was in its schema the fresh stamp alone tells (a run
// attached there is among the attachments); the program's own run is none
// of them. Names as the users' list has them (else the server login).
QStringList aliveOutOfSight(fb::Database &db);
// The same as a judge that needs the database to itself names them: "Петрова
// А.А. (связь с сервером прервана, программа вернется)". Only on a server:
// a local file is open to one program only, which holds it while it works,
// and a stamp is all a killed program left.
QStringList cutOffUsers(fb::Database &db);

} // namespace sessions

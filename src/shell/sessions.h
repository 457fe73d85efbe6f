#pragma once
// Users and their sessions: the login lookup, the seeding of the first user,
// the exclusive (monopoly) mode and the session stamp.
//
// A session is alive while its stamp, renewed every minute by the main window,
// is younger than three stamp intervals by the server's clock. (Reading the
// sessions twice a few seconds apart cannot tell a live session from a dead
// one when stamps come only once a minute, and would freeze the window.)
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

// The login's session step: drops the user's own old session and the stale
// ones, judges the live ones, and registers the session when entry is allowed.
Entry enter(fb::Database &db, fb::StoredProc &proc, int userId, bool exclusive);

// The one-minute stamp of the user's session.
void stamp(fb::StoredProc &proc, int userId);

// Deletes the user's session.
void leave(fb::StoredProc &proc, int userId);

QString refusalText(Entry e);

} // namespace sessions

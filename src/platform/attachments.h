#pragma once
// Who else is attached to a database, as far as this login can tell: the
// one rule for every judgement of "other users present" (index switching,
// the repair of an interrupted period change, the database upkeep, the
// update of the set).
//
// The server shows every attachment in MON$ATTACHMENTS only to SYSDBA, to a
// login holding RDB$ADMIN and to the database's owner; anyone else sees his
// own attachments alone. Such a login cannot tell that nobody else is
// there, so it counts others as present: a step that needs the database to
// itself is never taken on a blind "nobody".
#include <QString>

namespace fb { class Database; }

namespace attachments {

// The SQL condition, true when the current login sees every attachment; the
// update's hold lets in only such a login. The procedures of the schema
// that judge attachments (the gone sessions, the recalculation lock) hold
// the same test.
QString seesEverySql();

struct Others {
    int seen = 0;          // other attachments in sight (system ones not counted)
    bool seesEvery = false; // the login sees every attachment
    QString login;          // the login's name (CURRENT_USER)
    // Anyone else may be there: seen, or out of this login's sight.
    bool present() const { return seen > 0 || !seesEvery; }
};

// The program's own standing attachment to the database `databaseName`
// (the run's heartbeat, shell/heartbeat.h; 0 when it has none): one of this
// program's, never "someone else" to it.
void setOwn(const QString &databaseName, qint64 attachment);

// What `db`'s own attachment sees of the others (one short read, committed);
// the program's own standing attachment is none of them.
Others others(fb::Database &db);

// Whether anyone but this attachment may be attached to `db`.
inline bool othersPresent(fb::Database &db) { return others(db).present(); }

} // namespace attachments

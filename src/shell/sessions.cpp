/*
 * Keeps the T_USERSSESSION rows that tell who is working in the database, and looks up and adds
 * the users who log in. enter() asks a stored procedure for a row and may be refused, stamp()
 * renews the row or enters again when it is gone, and leave() deletes it. The Session passed
 * between them carries the key, the user and the mode, so a lost row can be entered anew in the
 * same way. Beside that, cutOffUsers() names users whose rows are still fresh though their
 * connection is not to be seen.
 */
#include "sessions.h"

#include "platform/passwordhash.h"

#include <QRandomGenerator>
#include <QThread>
#include <QTime>

namespace sessions {

QStringList logins(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringList{QStringLiteral(" select * "), QStringLiteral(" from "), QStringLiteral(" T_USERS "),
                         QStringLiteral(" ORDER BY USERS_FIO ")});
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(QStringLiteral("USERS_LOGIN")).toString();
    q.transaction()->commit();
    return out;
}

int addUser(fb::StoredProc &proc, const QString &fio, const QString &position, const QString &login,
            const QString &password)
{
    // The procedure object comes from the caller and may have served another call, so its old
    // parameters are dropped first.
    proc.clearParams();
    proc.setProcName(QStringLiteral("T_USERS_I"));
    proc.setParam(QStringLiteral("USERS_FIO"), fio);
    proc.setParam(QStringLiteral("USERS_DOLJ"), position);
    proc.setParam(QStringLiteral("USERS_LOGIN"), login);
    // The hash is what reaches the table; findUser() therefore has to check a password with
    // password::verify and cannot compare texts.
    proc.setParam(QStringLiteral("USERS_PASS"), password::hash(password));
    proc.execCommit();
    return int(proc.output(QStringLiteral("NPP_OUT")).toInt());
}

bool seedFirstUser(fb::Database &db, fb::StoredProc &proc)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select * from T_USERS ORDER BY USERS_FIO "));
    q.open();
    // Taken before the commit, which ends the transaction the rows are read in.
    const bool empty = q.isEmpty();
    q.transaction()->commit();
    if (!empty)
        return false;
    addUser(proc, QStringLiteral("ФИО Бухгалтера"), QStringLiteral("Бухгалтер"), QStringLiteral("Бухгалтер"),
            QString());
    return true;
}

std::optional<User> findUser(fb::Database &db, const QString &login, const QString &password)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select * from T_USERS where USERS_LOGIN = :LOGIN order by USERS_NPP "));
    q.setParam(QStringLiteral("LOGIN"), login);
    q.open();
    std::optional<User> found;
    // One login may stand in several rows, so they are tried in the order of USERS_NPP and the
    // first whose password fits is the user. Neither a wrong login nor a wrong password can be
    // told from the other by the empty result.
    for (; !q.eof() && !found; q.next()) {
        if (!password::verify(password, q.field(QStringLiteral("USERS_PASS")).toString()))
            continue;
        User u;
        u.id = int(q.field(QStringLiteral("USERS_NPP")).toInt());
        u.fio = q.field(QStringLiteral("USERS_FIO")).toString();
        u.position = q.field(QStringLiteral("USERS_DOLJ")).toString();
        u.login = login;
        found = u;
    }
    q.transaction()->commit();
    return found;
}

Session &current()
{
    static Session s;
    return s;
}

namespace {

// With nowait a locked row raises a conflict at once instead of blocking, which is what enter()
// retries on and renew() tolerates. Read committed with rec_version lets a statement read the last
// committed version of a row that is being changed.
const QStringList kParams{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};

// How long a login keeps trying while other logins pass the gate; each of
// them holds it only for the moment of its own entry.
constexpr int kGateTries = 200;

} // namespace

Entry enter(fb::Database &db, int userId, bool exclusive, Session *session)
{
    for (int attempt = 0;; ++attempt) {
        // A new transaction for each try, since the one that met a conflict has been rolled back.
        fb::Transaction tr(&db, kParams);
        fb::Query q(&db, &tr);
        q.setSql(QStringLiteral("select RESULT, NPP_OUT from T_USERSSESION_ENTER(:USER, :TIME, :MON, :STALE)"));
        q.setParam(QStringLiteral("USER"), userId);
        q.setParam(QStringLiteral("TIME"), QTime::currentTime());
        q.setParam(QStringLiteral("MON"), exclusive ? 1 : 0);
        q.setParam(QStringLiteral("STALE"), kStaleAfterSeconds);
        try {
            q.open();
            // Both results are read before the commit, and the transaction is committed on a
            // refusal too.
            const int result = int(q.field(QStringLiteral("RESULT")).toInt());
            const int key = int(q.field(QStringLiteral("NPP_OUT")).toInt());
            tr.commit();
            if (result == 1)
                return Entry::ExclusiveUserPresent;
            if (result == 2)
                return Entry::OthersPresent;
            // The caller's session is written on success only, so a refusal or an error leaves it
            // as it was.
            if (session)
                *session = Session{key, userId, exclusive};
            return Entry::Entered;
        } catch (const fb::Error &e) {
            fb::rollbackQuietly(tr);
            // Another entry holds the gate, or a session row being stamped:
            // wait for it to finish and judge again what it has left.
            if (!e.isLockConflict() || attempt + 1 >= kGateTries)
                throw;
            // The pause is 5 to 24 ms, and its random part keeps two waiting logins from colliding
            // in step. With 200 tries there are at most 199 pauses, about 1 to 4.8 seconds in all,
            // before the conflict is passed on.
            QThread::msleep(5 + QRandomGenerator::global()->bounded(20));
        }
    }
}

bool renew(fb::Database &db, const Session &session)
{
    // Nothing to renew is not a lost session, so false is kept for the one case where the row was
    // looked for and not found.
    if (!session.isValid())
        return true;
    fb::Transaction tr(&db, kParams);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral("select FOUND from T_USERSSESION_RENEW(:KEY, :TIME)"));
    q.setParam(QStringLiteral("KEY"), session.key);
    q.setParam(QStringLiteral("TIME"), QTime::currentTime());
    bool found = true;
    try {
        q.open();
        found = q.field(QStringLiteral("FOUND")).toInt() > 0;
        tr.commit();
    } catch (const fb::Error &e) {
        fb::rollbackQuietly(tr);
        // A login judging the sessions holds the row this moment: the next
        // tick comes long before the row could be judged stale.
        if (e.isLockConflict())
            return true;
        throw;
    }
    return found;
}

Entry stamp(fb::Database &db, Session &session)
{
    // Nobody has logged in yet, so there is neither a row to renew nor a user to enter again.
    if (!session.isValid() && session.userId < 0)
        return Entry::Entered;
    // Past this line the row is gone or an earlier try was refused, and both are cured by entering
    // again with the remembered user and mode. If user 7 is refused, the key becomes -1 but the 7
    // stays, and the next call tries for user 7 once more.
    if (session.isValid() && renew(db, session))
        return Entry::Entered;
    Session again;
    const Entry e = enter(db, session.userId, session.exclusive, &again);
    // Refused: the user and the mode stay, so that the next try enters
    // the same way once the base is free.
    session = e == Entry::Entered ? again : Session{-1, session.userId, session.exclusive};
    return e;
}

void leave(fb::Database &db, Session &session)
{
    if (session.isValid())
        fb::execute(db, QStringLiteral("delete from T_USERSSESION where USERSSESION_NPP = ?"), {session.key});
    // Reset after the delete, so that an error in it leaves the key in place for another try.
    session = Session{};
}

namespace {

bool schemaHas(fb::Database &db, const QString &sql, const QString &name, const QString &relation = {})
{
    fb::Transaction tr(&db, kParams);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    // Parameters go by position: the name fills the first question mark, the relation the second,
    // and a query with one mark must come without a relation. The system tables hold ordinary
    // names in capitals, so they have to be given that way.
    q.setParam(0, name);
    if (!relation.isEmpty())
        q.setParam(1, relation);
    q.open();
    const bool found = !q.isEmpty();
    q.close();
    tr.commit();
    return found;
}

bool hasColumn(fb::Database &db, const QString &table, const QString &column)
{
    // The column is passed before the table, because the query asks for the field name first.
    return schemaHas(db,
                     QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$FIELD_NAME = ? "
                                    "and RDB$RELATION_NAME = ?"),
                     column, table);
}

} // namespace

QStringList aliveOutOfSight(fb::Database &db)
{
    // Without the stamp column it cannot be judged how fresh a row is, so nobody is named.
    if (!hasColumn(db, QStringLiteral("T_USERSSESION"), QStringLiteral("USERSSESION_STAMP")))
        return {};
    // The query below is put together from what the database has: the stored rule if it is there,
    // else the plain stamp comparison, with or without the run column.
    const bool rule =
        schemaHas(db, QStringLiteral("select 1 from RDB$FUNCTIONS where RDB$FUNCTION_NAME = ?"),
                  QStringLiteral("PROGRAM_RUN_ALIVE"));
    const bool runs = hasColumn(db, QStringLiteral("T_USERSSESION"), QStringLiteral("USERSSESION_RUN"));
    // The name falls back from the user's full name to the database user, where that column
    // exists, and then to an empty text. The left join keeps session rows whose user is gone.
    QString sql = QStringLiteral("select distinct trim(coalesce(u.USERS_FIO, %1'')) "
                                 "from T_USERSSESION s left join T_USERS u on u.USERS_NPP = s.USERS_ID where ")
                      .arg(runs ? QStringLiteral("s.USERSSESION_DB_USER, ") : QString());
    QList<fb::Value> params;
    if (rule) {
        // The own run is left out. "is distinct from" also works for a null run, where a plain <>
        // would give unknown and drop the row.
        sql += QStringLiteral("s.USERSSESION_RUN is distinct from PROGRAM_RUN() and PROGRAM_RUN_ALIVE("
                              "s.USERSSESION_RUN, s.USERSSESION_DB_USER, s.USERSSESION_STAMP, ?) = 1 ");
        params << kStaleAfterSeconds;
    } else {
        // The rule's first half, as the set's own stamps tell it: the
        // second (attached) is what the attachments show.
        sql += QStringLiteral("datediff(second, s.USERSSESION_STAMP, current_timestamp) <= ? "
                              "and s.USERSSESION_ATTACHMENT is distinct from current_connection ");
        params << kStaleAfterSeconds;
        if (runs) {
            sql += QStringLiteral("and s.USERSSESION_RUN is distinct from ? ");
            // Must be added after the seconds, as its question mark comes later in the text.
            params << fb::programToken();
        }
    }
    // Leaves out sessions whose connection is in the attachment list, found by the run within the
    // process name or, without that column, by the attachment's number.
    sql += runs ? QStringLiteral("and not exists (select 1 from MON$ATTACHMENTS a "
                                 "where a.MON$REMOTE_PROCESS containing s.USERSSESION_RUN)")
                : QStringLiteral("and not exists (select 1 from MON$ATTACHMENTS a "
                                 "where a.MON$ATTACHMENT_ID = s.USERSSESION_ATTACHMENT)");
    fb::Transaction tr(&db, kParams);
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    QStringList out;
    q.openEach([&](const QVector<fb::Value> &row) {
        // An empty name means neither source had one, and there is nobody to show.
        const QString who = row.at(0).toString();
        if (!who.isEmpty())
            out << who;
    });
    tr.commit();
    return out;
}

QStringList cutOffUsers(fb::Database &db)
{
    QStringList out;
    // A connection cut off on the way to a server can happen with a remote database alone, so a
    // local one is not queried.
    if (!fb::Database::isRemoteName(db.databaseName()))
        return out;
    for (const QString &who : aliveOutOfSight(db))
        out << QStringLiteral("%1 (связь с сервером прервана, программа вернется)").arg(who);
    return out;
}

QString refusalText(Entry e)
{
    switch (e) {
    case Entry::ExclusiveUserPresent:
        return QStringLiteral("Другой пользователь работает в монопольном режиме! Вход невозможен.");
    case Entry::OthersPresent:
        return QStringLiteral("Другие пользователи работает в программе! Монопольный вход невозможен.");
    case Entry::Entered:
        break;
    }
    // Entered has no refusal, so its text is empty.
    return {};
}

} // namespace sessions

#include "sessions.h"

#include "platform/passwordhash.h"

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
    proc.clearParams();
    proc.setProcName(QStringLiteral("T_USERS_I"));
    proc.setParam(QStringLiteral("USERS_FIO"), fio);
    proc.setParam(QStringLiteral("USERS_DOLJ"), position);
    proc.setParam(QStringLiteral("USERS_LOGIN"), login);
    proc.setParam(QStringLiteral("USERS_PASS"), password::hash(password));
    proc.execCommit();
    return int(proc.output(QStringLiteral("NPP_OUT")).toInt());
}

bool seedFirstUser(fb::Database &db, fb::StoredProc &proc)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral(" select * from T_USERS ORDER BY USERS_FIO "));
    q.open();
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

void leave(fb::StoredProc &proc, int userId)
{
    proc.clearParams();
    proc.setProcName(QStringLiteral("T_USERSSESION_D_USER"));
    proc.setParam(QStringLiteral("USERS_ID"), userId);
    proc.execCommit();
}

void stamp(fb::StoredProc &proc, int userId)
{
    proc.clearParams();
    proc.setProcName(QStringLiteral("T_USERSSESION_U_TIME"));
    proc.setParam(QStringLiteral("USERS_ID"), userId);
    proc.setParam(QStringLiteral("TIME_OBNOVL"), QTime::currentTime());
    proc.execCommit();
}

Entry enter(fb::Database &db, fb::StoredProc &proc, int userId, bool exclusive)
{
    leave(proc, userId);

    fb::Query q(&db);
    q.setSql(QStringLiteral(
        " select USERS_ID, USERSSESION_MON, "
        " datediff(second, coalesce(USERSSESION_STAMP, timestamp '1900-01-01'), current_timestamp) as AGE "
        " from T_USERSSESION "));
    q.open();
    bool exclusivePresent = false, othersPresent = false;
    QList<int> stale;
    for (; !q.eof(); q.next()) {
        const int user = int(q.field(QStringLiteral("USERS_ID")).toInt());
        if (q.field(QStringLiteral("AGE")).toInt() > kStaleAfterSeconds) {
            if (!stale.contains(user))
                stale << user;
            continue;
        }
        if (q.field(QStringLiteral("USERSSESION_MON")).toInt() == 1)
            exclusivePresent = true;
        else
            othersPresent = true;
    }
    q.transaction()->commit();
    for (int user : stale)
        leave(proc, user);

    if (exclusivePresent)
        return Entry::ExclusiveUserPresent;
    if (othersPresent && exclusive)
        return Entry::OthersPresent;

    proc.clearParams();
    proc.setProcName(QStringLiteral("T_USERSSESION_I"));
    proc.setParam(QStringLiteral("USERS_ID"), userId);
    proc.setParam(QStringLiteral("TIME_OBNOVL"), QTime::currentTime());
    proc.setParam(QStringLiteral("USERSSESION_MON"), exclusive ? 1 : 0);
    proc.execCommit();
    return Entry::Entered;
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
    return {};
}

} // namespace sessions

/*
 * Counts a database's other attachments in one query and tells whether the login sees them all.
 * setOwn keeps the program's standing attachment by database name, under a mutex. others() leaves
 * that one and its own connection out of the count.
 */
#include "attachments.h"

#include "platform/fbdb.h"

#include <QHash>
#include <mutex>

namespace attachments {

QString seesEverySql()
{
    return QStringLiteral("(CURRENT_USER = 'SYSDBA' or CURRENT_ROLE = 'RDB$ADMIN' or CURRENT_USER = "
                          "(select trim(RDB$OWNER_NAME) from RDB$RELATIONS where RDB$RELATION_NAME = 'RDB$DATABASE'))");
}

namespace {

std::mutex g_ownMutex;
QHash<QString, qint64> g_own;

qint64 ownOn(const QString &databaseName)
{
    std::lock_guard<std::mutex> g(g_ownMutex);
    return g_own.value(databaseName, 0);
}

} // namespace

void setOwn(const QString &databaseName, qint64 attachment)
{
    std::lock_guard<std::mutex> g(g_ownMutex);
    if (attachment > 0)
        g_own.insert(databaseName, attachment);
    else
        g_own.remove(databaseName);
}

Others others(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select (select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                            "          and MON$ATTACHMENT_ID <> ? and coalesce(MON$SYSTEM_FLAG, 0) = 0), "
                            "  iif(%1, 1, 0), trim(CURRENT_USER) from RDB$DATABASE")
                 .arg(seesEverySql()));
    // With nothing recorded the parameter is 0, which matches no attachment, so only the current
    // connection and system ones are left out.
    q.setParam(0, ownOn(db.databaseName()));
    q.open();
    Others out;
    out.seen = int(q.field(0).toInt());
    out.seesEvery = q.field(1).toInt() != 0;
    out.login = q.field(2).toString();
    q.close();
    // MON$ tables keep one snapshot per transaction, so the commit lets a later call count afresh.
    q.transaction()->commit();
    return out;
}

} // namespace attachments

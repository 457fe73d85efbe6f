#include "attachments.h"

#include "platform/fbdb.h"

namespace attachments {

QString seesEverySql()
{
    return QStringLiteral("(CURRENT_USER = 'SYSDBA' or CURRENT_ROLE = 'RDB$ADMIN' or CURRENT_USER = "
                          "(select trim(RDB$OWNER_NAME) from RDB$RELATIONS where RDB$RELATION_NAME = 'RDB$DATABASE'))");
}

Others others(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select (select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                            "          and coalesce(MON$SYSTEM_FLAG, 0) = 0), "
                            "  iif(%1, 1, 0), trim(CURRENT_USER) from RDB$DATABASE")
                 .arg(seesEverySql()));
    q.open();
    Others out;
    out.seen = int(q.field(0).toInt());
    out.seesEvery = q.field(1).toInt() != 0;
    out.login = q.field(2).toString();
    q.close();
    q.transaction()->commit();
    return out;
}

} // namespace attachments

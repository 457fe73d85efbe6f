/*
 * Asks Firebird's monitoring tables which accounts other attachments are saving at this moment,
 * and words the answer for the user. savesInProgress turns each row of one query into a
 * SaveHolder, and saveHoldersText joins such records into a line without touching the database.
 * The two share no state, so the list can be read once and worded later.
 */
#include "saveholders.h"

#include "platform/fbdb.h"

#include <QStringList>

namespace billing {

QList<SaveHolder> savesInProgress(fb::Database &main)
{
    QList<SaveHolder> out;
    try {
        // Firebird freezes its monitoring tables at the first read in a transaction, so a repeated
        // call needs this new transaction to see saves that began or ended since.
        fb::Transaction tr(&main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                   QStringLiteral("nowait"), QStringLiteral("read")});
        tr.start();
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral(
            "select c.MON$VARIABLE_VALUE, "
            // The user of the run the attachment belongs to, whichever of its
            // attachments logged in.
            " (select first 1 u.USERS_FIO from T_USERSSESION s join T_USERS u on u.USERS_NPP = s.USERS_ID "
            "   where s.USERSSESION_ATTACHMENT = t.MON$ATTACHMENT_ID "
            "      or exists (select 1 from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
            "                 and a.MON$REMOTE_PROCESS containing s.USERSSESION_RUN) "
            "   order by s.USERSSESION_NPP desc), "
            " (select first 1 LS_NOMLS from T_LS where LS_NPP = cast(c.MON$VARIABLE_VALUE as integer)) "
            "from MON$CONTEXT_VARIABLES c "
            " join MON$TRANSACTIONS t on t.MON$TRANSACTION_ID = c.MON$TRANSACTION_ID "
            "where c.MON$VARIABLE_NAME = ? and t.MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
            "order by t.MON$TRANSACTION_ID"));
        q.setParam(0, kSavingAccountVariable);
        q.open();
        for (; !q.eof(); q.next()) {
            SaveHolder h;
            h.accountNpp = int(q.field(0).toInt());
            h.user = q.field(1).toString().trimmed();
            h.account = q.field(2).toString().trimmed();
            // The subquery gives null when no account has that key; key 57 is then shown as "57".
            if (h.account.isEmpty())
                h.account = QString::number(h.accountNpp);
            out << h;
        }
        q.close();
        tr.commit();
    } catch (const fb::Error &) {
        // Unknown: the caller says "another user".
    }
    // After a failure the list holds the rows read before it, so an empty list does not prove that
    // nobody is saving.
    return out;
}

QString saveHoldersText(const QList<SaveHolder> &holders)
{
    QStringList parts;
    for (const SaveHolder &h : holders)
        parts << (h.user.isEmpty() ? QStringLiteral("л/с %1 сохраняет другой пользователь").arg(h.account)
                                   : QStringLiteral("л/с %1 сохраняет пользователь %2").arg(h.account, h.user));
    // Two transactions of one user on the same account give equal words, which are kept once.
    parts.removeDuplicates();
    return parts.join(QStringLiteral("; "));
}

} // namespace billing

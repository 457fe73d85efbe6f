#include "indexswitching.h"

#include "platform/attachments.h"
#include "platform/fbdb.h"
#include "recalclock.h"
#include "shell/sessions.h"

namespace billing {
namespace {

const char *const kSwitchable =
    "select trim(i.rdb$index_name) from rdb$indices i "
    "where coalesce(i.rdb$system_flag, 0) = 0 "
    " and not exists(select 1 from rdb$relation_constraints c where c.rdb$index_name = i.rdb$index_name) "
    " and i.rdb$foreign_key is null %1 "
    "order by i.rdb$index_name";

QStringList names(fb::Database &db, const QString &extra)
{
    fb::Query q(&db);
    q.setSql(QString::fromLatin1(kSwitchable).arg(extra));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).toString();
    q.transaction()->commit();
    return out;
}

void setActive(fb::Database &db, const QString &index, bool active)
{
    // Index names come from the database's own metadata.
    QString quoted = index;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    fb::executeDdl(db, QStringLiteral(" ALTER index \"%1\" %2").arg(quoted, active ? QStringLiteral("ACTIVE")
                                                                                  : QStringLiteral("INACTIVE")));
}

} // namespace

QStringList switchableIndexes(fb::Database &db) { return names(db, QString()); }

QStringList inactiveIndexes(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select trim(rdb$index_name) from rdb$indices "
                            "where coalesce(rdb$system_flag, 0) = 0 and rdb$index_inactive = 1 order by 1"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).toString();
    q.transaction()->commit();
    return out;
}

QStringList switchedOffIndexes(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select trim(INDEX_NAME) from T_INDEX_SWITCHED_OFF order by 1"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).toString();
    q.transaction()->commit();
    return out;
}

QStringList switchIndexesOff(fb::Database &db)
{
    const QStringList list = names(db, QStringLiteral("and coalesce(i.rdb$index_inactive, 0) = 0"));
    // Written down before the first goes off, so that a run killed midway
    // leaves the record of what to switch on again.
    {
        fb::Transaction tr(&db);
        fb::inTransaction(tr, [&] {
            fb::Query q(&db, &tr);
            q.setSql(QStringLiteral("update or insert into T_INDEX_SWITCHED_OFF (INDEX_NAME, SWITCHED_AT) "
                                    "values (?, current_timestamp) matching (INDEX_NAME)"));
            for (const QString &n : list) {
                q.setParam(0, n);
                q.exec();
            }
        });
    }
    for (const QString &n : list)
        setActive(db, n, false);
    return list;
}

void switchIndexesOn(fb::Database &db)
{
    for (const QString &n : names(db, QStringLiteral("and i.rdb$index_inactive = 1")))
        setActive(db, n, true);
    fb::execute(db, QStringLiteral("delete from T_INDEX_SWITCHED_OFF"));
}

bool restoreSwitchedIndexes(fb::Database &main, fb::Database &charges)
{
    // What the record names, and any index a run left off before it kept
    // records.
    if (switchedOffIndexes(charges).isEmpty() && names(charges, QStringLiteral("and i.rdb$index_inactive = 1")).isEmpty())
        return false;
    // A run that still holds the lock switches them on itself.
    const RecalcLock::State st = RecalcLock::state(main);
    if (st == RecalcLock::State::Held || st == RecalcLock::State::Mine)
        return false;
    switchIndexesOn(charges);
    return true;
}

bool restoreSwitchedIndexesQuietly(fb::Database &main, fb::Database &charges)
{
    try {
        return restoreSwitchedIndexes(main, charges);
    } catch (const fb::Error &) {
        // Another user may be switching them at the same moment, or the
        // base may lack the record; the next write or start tries again.
        return false;
    }
}

IndexesOff::IndexesOff(fb::Database &db, bool active, fb::Database *main) : m_db(db)
{
    if (!active)
        return;
    // An index switched off under another user's attachment fails his
    // statements ("index unexpectedly deleted") and the switch itself meets
    // his use of the tables: with anyone else there the indexes stay on.
    bool others = true;
    try {
        others = attachments::othersPresent(db) || (main && !sessions::aliveOutOfSight(*main).isEmpty());
    } catch (const fb::Error &) {
        // Not told: as if someone were there.
    }
    if (others) {
        m_keptOn = true;
        return;
    }
    m_off = true;
    try {
        switchIndexesOff(db);
        // What this attachment compiled while they were on (the ledger's
        // procedures) fails once they are off ("index unexpectedly
        // deleted"): it attaches anew and compiles them again.
        db.close();
        db.open();
    } catch (const fb::Error &) {
        // Someone attached in the moment between: the run goes on with the
        // indexes on.
        try {
            switchIndexesOn(db);
        } catch (...) {
            // Left in the record: the next start switches them on.
        }
        m_off = false;
        m_keptOn = true;
    }
}

IndexesOff::~IndexesOff()
{
    if (!m_off)
        return;
    try {
        on();
    } catch (...) {
        // The run's own failure is what the user is told; the next run
        // with switching switches every index left off on again.
    }
}

void IndexesOff::on()
{
    if (!m_off)
        return;
    m_off = false;
    switchIndexesOn(m_db);
}

} // namespace billing

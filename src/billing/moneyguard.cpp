#include "billing/moneyguard.h"

#include "platform/messages.h"

namespace billing {

MoneyRun::MoneyRun(fb::Database &main, const QString &command) : m_lock(std::make_unique<RecalcLock>(main, command)) {}

MoneyRun::~MoneyRun()
{
    release();
}

void MoneyRun::release()
{
    if (!m_lock)
        return;
    try {
        m_lock->release();
    } catch (const fb::Error &) {
        // The row stays with this program's run: once the program is gone
        // the next run finds the lock stale and takes it over.
    }
    m_lock.reset();
}

MoneyWrite::MoneyWrite(fb::Database &main, fb::Transaction &tr) : m_query(&main, &tr)
{
    RecalcLock::enterRebuild(m_query);
    // A snapshot transaction reads the lock as it stood at its start: the
    // lock is read again as committed now, after the announcement, so that
    // a run that took it in between is seen (its wait for the announced
    // transactions began before the announcement and missed it).
    refuseBesideRun(main);
}

void MoneyWrite::leave()
{
    RecalcLock::leaveRebuild(m_query);
}

MoneyWrite::LeaveOnReturn::~LeaveOnReturn()
{
    if (std::uncaught_exceptions() != m_failures)
        return;
    try {
        m_guard.leave();
    } catch (const fb::Error &) {
        // The announcement is the transaction's own: it ends with it, and a
        // connection that cannot take it away fails the commit as well.
    }
}

QStringList moneyWriteParams()
{
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
}

void refuseBesideRun(fb::Database &main)
{
    RecalcLockHolder holder;
    if (RecalcLock::state(main, &holder) == RecalcLock::State::Held)
        throw RecalcLockBusy(holder);
}

void markForRebuild(fb::Database &main, int account)
{
    fb::execute(main, QStringLiteral("insert into T_REBUILD_WAIT (REBUILD_WAIT_NOMLS_ID) values (?)"), {account});
}

QString rebuildAfterWrite(fb::Database &main, fb::Database &charges, const LedgerPeriod &period, int account)
{
    try {
        RebuildAmountsDue rebuild(main, charges, period);
        rebuild.run(account, false);
    } catch (const RecalcLockBusy &busy) {
        markForRebuild(main, account);
        return busy.message();
    }
    return QString();
}

void tellRefusal(const RecalcLockBusy &busy, QWidget *parent)
{
    msg::show(QStringLiteral("Внимание"), busy.message(), msg::Icon::Warning, int(msg::Button::Ok), parent);
}

} // namespace billing

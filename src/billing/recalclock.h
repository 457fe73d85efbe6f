#pragma once
// The server-side lock of the recalculations that work through the shared
// buffer tables and switch the charges database's indexes (the full
// recalculations "N186", "N159", "NPerFull" and the account editor's
// "Рассчитать Новый") and of every other command over many accounts' money
// (billing::MoneyRun of billing/moneyguard.h): while one user's run holds
// it, another's is refused at once with a message naming who holds it,
// instead of the two taking or losing each other's rows.
//
// The lock is a row of T_RECALC_LOCK (db/main/s24b_recalclock.sql) taken and
// given up each in a committed transaction of its own, recording the user,
// the session, the command and the program's run (the token every attachment
// of this process carries: fb::programToken()). The holder is the run, not
// one attachment: it stays the holder while the program reopens its
// connections. A holder whose run is gone (a program killed or cut off) is
// stale: the next run takes the lock over. The same run may take it again
// inside its own work (a command that holds it calling another that takes
// it), through any of its connections; only the outermost holder gives it
// up.
//
// A rebuild of amounts due outside a run (billing::RebuildAmountsDue), and
// every other write of one account's money in one transaction (the money
// guard of billing/moneyguard.h), announces itself in its own transaction
// and then looks at the lock: it stands aside from a live run
// (RecalcLockBusy), and a run that takes the lock waits for every such
// transaction under way to end before it begins. So nothing ever writes an
// account's money beside another user's run, whichever of them looks first.
#include "platform/fbdb.h"
#include "shell/failurewords.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace billing {

struct RecalcLockHolder {
    QString user;    // the holder's name as the users' list has it
    QString command; // what the holder runs
    QDateTime since; // when it took the lock (server time)
};

// The lock is held by a live holder: the message names it. A refusal in
// words: a command that lets it go on is told it as it is.
class RecalcLockBusy : public failurewords::Refusal {
public:
    explicit RecalcLockBusy(const RecalcLockHolder &h);
    const RecalcLockHolder &holder() const { return m_holder; }

private:
    RecalcLockHolder m_holder;
};

// "Пересчет начислений сейчас выполняет пользователь <user> ..." for a holder.
QString recalcLockRefusal(const RecalcLockHolder &h);

// How a run that takes the lock waits for the rebuilds under way: rounds of
// `seconds`, `waiting` told after each round that ended with one still there
// (to say whose save it waits for); after `rounds` of them the take gives up
// with words telling to repeat.
struct RecalcRebuildWait {
    int seconds = 5;
    int rounds = 24;
    std::function<void(int round)> waiting;
};

class RecalcLock {
public:
    enum class State { Free, Held, Mine, Stale };
    using RebuildWait = RecalcRebuildWait;

    // Takes the lock of `name` on the main database `main` for `command`;
    // throws RecalcLockBusy when a live holder has it and fb::Error when the
    // server fails. The user and session are the program's (app(),
    // sessions::current()). Taken anew, it returns once no rebuild of
    // amounts due that began before it is under way any more.
    RecalcLock(fb::Database &main, const QString &command, const QString &name = defaultName(),
               const RebuildWait &wait = RebuildWait());
    // Gives the lock up unless it was already held by this attachment.
    ~RecalcLock();
    RecalcLock(const RecalcLock &) = delete;
    RecalcLock &operator=(const RecalcLock &) = delete;

    // Gives it up now (once); a failure here is passed on.
    void release();
    // True when this object took the lock (and is to give it up).
    bool owns() const { return m_token > 0; }

    // The state of the lock as seen from `main`'s attachment, and its holder.
    static State state(fb::Database &main, RecalcLockHolder *holder = nullptr, const QString &name = defaultName());
    // A number that grows whenever anyone takes a recalculation lock: equal
    // before and after a piece of work, no run began in between.
    static qint64 generation(fb::Database &main);

    // The lock of the recalculations.
    static QString defaultName() { return QStringLiteral("RECALC"); }

    // Work to do once this program's run has given the lock up (the
    // outermost holder's release), as a reader of the ledger would do it:
    // what a run leaves to be done after it (the accounts cashiers saved
    // while it held the lock). Run at once when this program holds no lock.
    // What it throws is swallowed: the marks it would have cleared stay for
    // the next reader.
    static void afterRelease(const std::function<void()> &work);

    // Inside a rebuild's own transaction, before it writes, through `q`, a
    // query on the main database in that transaction (kept prepared by the
    // caller): announces the rebuild to a run that takes the lock (which
    // then waits for the transaction to end) and throws RecalcLockBusy when
    // another user's live run holds the lock. leaveRebuild() takes the
    // announcement away again before the transaction commits.
    static void enterRebuild(fb::Query &q);
    static void leaveRebuild(fb::Query &q);

private:
    // Waits until no rebuild announced before the take is under way.
    void waitForRebuilds();

    fb::Database &m_main;
    QString m_name;
    RebuildWait m_wait;
    qint64 m_token = 0;
};

} // namespace billing

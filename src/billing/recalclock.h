#pragma once
// The server-side lock of the recalculations that work through the shared
// buffer tables and switch the charges database's indexes (the full
// recalculations "N186", "N159", "NPerFull" and the account editor's
// "Рассчитать Новый"): while one user's run holds it, another's is refused at
// once with a message naming who holds it, instead of the two taking or
// losing each other's buffer rows.
//
// The lock is a row of T_RECALC_LOCK (db/main/s24b_recalclock.sql) taken and
// given up each in a committed transaction of its own, recording the user,
// the session, the command and the attachment. A holder whose attachment is
// gone (a program killed or cut off) is stale: the next run takes the lock
// over. The same attachment may take it again inside its own run (a command
// that holds it calling another that takes it); only the outermost holder
// gives it up.
#include "platform/fbdb.h"

#include <QDateTime>
#include <QString>

namespace billing {

struct RecalcLockHolder {
    QString user;    // the holder's name as the users' list has it
    QString command; // what the holder runs
    QDateTime since; // when it took the lock (server time)
};

// The lock is held by a live holder: the message names it.
class RecalcLockBusy : public fb::Error {
public:
    explicit RecalcLockBusy(const RecalcLockHolder &h);
    const RecalcLockHolder &holder() const { return m_holder; }

private:
    RecalcLockHolder m_holder;
};

// "Пересчет начислений сейчас выполняет пользователь <user> ..." for a holder.
QString recalcLockRefusal(const RecalcLockHolder &h);

class RecalcLock {
public:
    enum class State { Free, Held, Mine, Stale };

    // Takes the lock of `name` on the main database `main` for `command`;
    // throws RecalcLockBusy when a live holder has it and fb::Error when the
    // server fails. The user and session are the program's (app(),
    // sessions::current()).
    RecalcLock(fb::Database &main, const QString &command, const QString &name = defaultName());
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

private:
    fb::Database &m_main;
    QString m_name;
    qint64 m_token = 0;
};

} // namespace billing

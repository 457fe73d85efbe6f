#include "recalclock.h"

#include "shell/appcontext.h"
#include "shell/sessions.h"

#include <QThread>
#include <mutex>

namespace billing {
namespace {

// This program's owning holders of a lock, and the work left for after the
// last of them has given it up.
std::mutex g_afterLock;
int g_owners = 0;
QList<std::function<void()>> g_afterRelease;

void runQuietly(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        // What it would have done is left for the next reader (the marks of
        // the waiting accounts stay).
    }
}

const QStringList kOwnTransaction{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                  QStringLiteral("nowait")};

QString sinceText(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
}

} // namespace

QString recalcLockRefusal(const RecalcLockHolder &h)
{
    QString text = QStringLiteral("Пересчет начислений сейчас выполняет пользователь %1")
                       .arg(h.user.trimmed().isEmpty() ? QStringLiteral("(без имени)") : h.user.trimmed());
    if (!h.command.trimmed().isEmpty())
        text += QStringLiteral(" (\"%1\"").arg(h.command.trimmed())
            + (h.since.isValid() ? QStringLiteral(", с %1)").arg(sinceText(h.since)) : QStringLiteral(")"));
    else if (h.since.isValid())
        text += QStringLiteral(" (с %1)").arg(sinceText(h.since));
    return text + QStringLiteral(".\nДождитесь окончания его работы и повторите.");
}

RecalcLockBusy::RecalcLockBusy(const RecalcLockHolder &h) : failurewords::Refusal(recalcLockRefusal(h)), m_holder(h) {}

RecalcLock::RecalcLock(fb::Database &main, const QString &command, const QString &name, const RebuildWait &wait)
    : m_main(main), m_name(name), m_wait(wait)
{
    const AppContext &a = app();
    const sessions::Session &s = sessions::current();
    // Two takers at the same moment: the second meets the first's row and
    // tries again once that short transaction is over.
    for (int attempt = 0;; ++attempt) {
        fb::Transaction tr(&m_main, kOwnTransaction);
        tr.start();
        try {
            fb::Query q(&m_main, &tr);
            q.setSql(QStringLiteral("select TOKEN, OWN, HOLDER_NAME, HOLDER_COMMAND, HOLDER_SINCE "
                                    "from RECALC_LOCK_TAKE(?, ?, ?, ?, ?, ?)"));
            q.setParam(0, m_name);
            q.setParam(1, a.CurrentUserId);
            q.setParam(2, a.UserFio.left(150));
            q.setParam(3, s.key);
            q.setParam(4, command.left(250));
            q.setParam(5, sessions::kStaleAfterSeconds);
            q.open();
            const fb::Value token = q.field(0);
            RecalcLockHolder h{q.field(2).toString(), q.field(3).toString(), q.field(4).toDateTime()};
            const bool own = q.field(1).toInt() != 0;
            q.close();
            tr.commit();
            if (token.isNull())
                throw RecalcLockBusy(h);
            if (!own) {
                m_token = token.toInt();
                {
                    std::lock_guard<std::mutex> g(g_afterLock);
                    ++g_owners;
                }
                try {
                    waitForRebuilds();
                } catch (...) {
                    try {
                        release();
                    } catch (...) {
                        // Stale once this program is gone.
                    }
                    throw;
                }
            }
            return;
        } catch (const fb::Error &e) {
            fb::rollbackQuietly(tr);
            if (dynamic_cast<const RecalcLockBusy *>(&e) || !e.isLockConflict() || attempt >= 20)
                throw;
        }
        QThread::msleep(50);
    }
}

RecalcLock::~RecalcLock()
{
    try {
        release();
    } catch (...) {
        // The row stays with this attachment's mark: once the attachment is
        // gone the next run finds the lock stale and takes it over.
    }
}

void RecalcLock::release()
{
    if (m_token <= 0)
        return;
    const qint64 token = m_token;
    m_token = 0;
    // Whatever the release meets, this object holds no more; the last
    // holder of the program does what was left for after the run.
    struct Given {
        ~Given()
        {
            QList<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> g(g_afterLock);
                if (--g_owners > 0)
                    return;
                work.swap(g_afterRelease);
            }
            for (const auto &w : std::as_const(work))
                runQuietly(w);
        }
    } given;
    fb::Transaction tr(&m_main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                 QStringLiteral("wait"), QStringLiteral("lock_timeout=10")});
    fb::inTransaction(tr, [&] {
        fb::Query q(&m_main, &tr);
        q.setSql(QStringLiteral("execute procedure RECALC_LOCK_RELEASE(?, ?)"));
        q.setParam(0, m_name);
        q.setParam(1, token);
        q.exec();
    });
}

void RecalcLock::afterRelease(const std::function<void()> &work)
{
    {
        std::lock_guard<std::mutex> g(g_afterLock);
        if (g_owners > 0) {
            g_afterRelease << work;
            return;
        }
    }
    runQuietly(work);
}

void RecalcLock::waitForRebuilds()
{
    // A rebuild under way holds its row of T_REBUILD_ACTIVE in its
    // uncommitted transaction; a read that takes no committed version of a
    // row another transaction is changing waits for that transaction to end.
    // The rebuilds are short and never wait themselves; rebuilds announced
    // after the take see the lock and stand aside. One that outlasts every
    // round (a computer cut off in the middle of it, which the server has
    // not noticed yet) makes the run give up rather than begin beside it.
    for (int round = 1;; ++round) {
        fb::Transaction tr(&m_main, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                     QStringLiteral("wait"),
                                     QStringLiteral("lock_timeout=%1").arg(qMax(1, m_wait.seconds)),
                                     QStringLiteral("read")});
        tr.start();
        try {
            fb::Query q(&m_main, &tr);
            q.setSql(QStringLiteral("select count(*) from T_REBUILD_ACTIVE"));
            q.open();
            q.close();
            tr.commit();
            return;
        } catch (const fb::Error &e) {
            fb::rollbackQuietly(tr);
            if (!e.isLockConflict())
                throw;
            if (round >= qMax(1, m_wait.rounds))
                throw fb::Error(QStringLiteral("Деньги лицевого счета сейчас записывает другой пользователь, и "
                                               "пересчет начислений не начат. Повторите, когда он закончит."));
            if (m_wait.waiting)
                m_wait.waiting(round);
        }
    }
}

void RecalcLock::enterRebuild(fb::Query &q)
{
    static const QString sql =
        QStringLiteral("select STATE, HOLDER_NAME, HOLDER_COMMAND, HOLDER_SINCE from REBUILD_ACTIVE_ENTER(?)");
    if (q.sql() != sql)
        q.setSql(sql);
    q.setParam(0, sessions::kStaleAfterSeconds);
    q.open();
    const int st = int(q.field(0).toInt());
    const RecalcLockHolder h{q.field(1).toString(), q.field(2).toString(), q.field(3).toDateTime()};
    q.close();
    if (st == 1)
        throw RecalcLockBusy(h);
}

void RecalcLock::leaveRebuild(fb::Query &q)
{
    static const QString sql = QStringLiteral("execute procedure REBUILD_ACTIVE_LEAVE");
    if (q.sql() != sql)
        q.setSql(sql);
    q.exec();
}

RecalcLock::State RecalcLock::state(fb::Database &main, RecalcLockHolder *holder, const QString &name)
{
    // Not read-only: the holder's heartbeat row is tried by an update
    // (PROGRAM_RUN_HELD), which a read-only transaction cannot make.
    fb::Transaction tr(&main, kOwnTransaction);
    tr.start();
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("select STATE, HOLDER_NAME, HOLDER_COMMAND, HOLDER_SINCE from RECALC_LOCK_STATE(?, ?)"));
    q.setParam(0, name);
    q.setParam(1, sessions::kStaleAfterSeconds);
    q.open();
    const int st = int(q.field(0).toInt());
    if (holder)
        *holder = RecalcLockHolder{q.field(1).toString(), q.field(2).toString(), q.field(3).toDateTime()};
    q.close();
    tr.commit();
    switch (st) {
    case 1: return State::Held;
    case 2: return State::Mine;
    case 3: return State::Stale;
    default: return State::Free;
    }
}

qint64 RecalcLock::generation(fb::Database &main)
{
    fb::Transaction tr(&main, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait"), QStringLiteral("read")});
    tr.start();
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("select gen_id(GEN_RECALC_LOCK_TOKEN, 0) from RDB$DATABASE"));
    q.open();
    const qint64 g = q.field(0).toInt();
    q.close();
    tr.commit();
    return g;
}

} // namespace billing

#include "heartbeat.h"

#include "platform/attachments.h"

#include <QElapsedTimer>
#include <QThread>
#include <chrono>

namespace sessions {

namespace {

const QStringList kBeatTransaction{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};

// Registers the run's row (committed, so that every judge sees it) and locks
// it in `hold`, which stays open. A judge trying the row at this moment
// holds it for the moment of its try: taken again a little later.
void takeRunRow(fb::Database &db, fb::Transaction &hold)
{
    for (int attempt = 0;; ++attempt) {
        fb::Transaction tr(&db, kBeatTransaction);
        try {
            tr.start();
            fb::Query q(&db, &tr);
            q.setSql(QStringLiteral("update or insert into T_PROGRAM_RUN (RUN_TOKEN, RUN_DB_USER, RUN_ATTACHMENT, "
                                    "RUN_TAKEN) values (PROGRAM_RUN(), CURRENT_USER, CURRENT_CONNECTION, "
                                    "CURRENT_TIMESTAMP) matching (RUN_TOKEN)"));
            q.exec();
            q.close();
            tr.commit();
            hold.start();
            fb::Query lock(&db, &hold);
            lock.setSql(QStringLiteral("select RUN_TOKEN from T_PROGRAM_RUN where RUN_TOKEN = PROGRAM_RUN() with lock"));
            lock.open();
            const bool held = !lock.eof();
            lock.close();
            if (held)
                return;
            // A judge took the row away between (a run it found gone):
            // registered again.
            hold.rollback();
        } catch (const fb::Error &e) {
            fb::rollbackQuietly(tr);
            fb::rollbackQuietly(hold);
            if (!e.isLockConflict() || attempt >= 200)
                throw;
        }
        QThread::msleep(20);
    }
}

// Whether the attachment is still on the server: the login sees its own
// attachments whatever its rights.
bool stillAttached(fb::Database &db, qint64 attachment)
{
    fb::Transaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                             QStringLiteral("read")});
    tr.start();
    fb::Query q(&db, &tr);
    q.setSql(attachment > 0
                 ? QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?")
                 : QStringLiteral("select count(*) + 1 from RDB$DATABASE where 0 = ?"));
    q.setParam(0, attachment);
    q.open();
    const bool there = q.field(0).toInt() > 0;
    q.close();
    tr.commit();
    return there;
}

} // namespace

Heartbeat::~Heartbeat()
{
    stop(true);
}

void Heartbeat::start(const QString &databaseName, const QStringList &params, const Session &session, qint64 watched)
{
    stop(true);
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stop = false;
        m_leave = true;
        m_started = false;
        m_beatsAsked = m_beatsDone = 0;
        m_session = session;
        m_health = Health{};
        m_health.running = true;
    }
    m_thread = std::thread(&Heartbeat::run, this, databaseName, params, watched);
    std::unique_lock<std::mutex> lk(m_mutex);
    m_ready.wait(lk, [this] { return m_started; });
}

void Heartbeat::stop(bool leave)
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stop = true;
        m_leave = leave;
    }
    m_wake.notify_all();
    m_thread.join();
    std::lock_guard<std::mutex> g(m_mutex);
    m_health.running = false;
    m_health.attached = false;
}

void Heartbeat::setSession(const Session &session)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_session = session;
    m_health.sessionGone = false;
}

bool Heartbeat::isRunning() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_health.running;
}

Heartbeat::Health Heartbeat::health() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_health;
}

void Heartbeat::beatNow()
{
    std::unique_lock<std::mutex> lk(m_mutex);
    if (!m_health.running)
        return;
    const int asked = ++m_beatsAsked;
    m_wake.notify_all();
    m_ready.wait(lk, [&] { return m_beatsDone >= asked || !m_health.running; });
}

void Heartbeat::run(QString name, QStringList params, qint64 watched)
{
    fb::Database db(name);
    db.setParams(params);
    fb::Transaction hold(&db, kBeatTransaction);
    auto tell = [this](auto change) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            change(m_health);
            m_started = true;
        }
        m_ready.notify_all();
    };
    qint64 me = 0;
    try {
        db.open();
        me = attachmentOf(db);
        takeRunRow(db, hold);
        attachments::setOwn(name, me);
        Session first;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            first = m_session;
        }
        const bool found = renew(db, first);
        QElapsedTimer sinceStamp;
        sinceStamp.start();
        tell([me, found](Health &h) {
            h.attached = true;
            h.attachment = me;
            h.sessionGone = !found;
        });
        for (;;) {
            Session session;
            int asked = 0;
            {
                std::unique_lock<std::mutex> lk(m_mutex);
                m_wake.wait_for(lk, std::chrono::milliseconds(kCheckIntervalMs),
                                [this] { return m_stop || m_beatsAsked > m_beatsDone; });
                if (m_stop)
                    break;
                asked = m_beatsAsked;
                session = m_session;
            }
            const bool forced = asked > 0 && asked != m_beatsDone;
            if (forced || sinceStamp.elapsed() >= kStampIntervalMs) {
                const bool found = renew(db, session);
                // The lock given up and taken again at once: no transaction
                // of the heartbeat lasts longer than a stamp interval.
                hold.commit();
                takeRunRow(db, hold);
                sinceStamp.restart();
                tell([found](Health &h) { h.sessionGone = !found; });
            }
            const bool mainThere = stillAttached(db, watched);
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_health.mainGone = !mainThere;
                m_beatsDone = asked;
            }
            m_ready.notify_all();
        }
        attachments::setOwn(name, 0);
        fb::rollbackQuietly(hold);
        bool leave = false;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            leave = m_leave;
        }
        if (leave) {
            try {
                fb::execute(db, QStringLiteral("delete from T_PROGRAM_RUN where RUN_TOKEN = PROGRAM_RUN()"));
            } catch (const fb::Error &) {
                // A judge trying the row this moment: it finds it free and
                // the run without a session, and takes it away itself.
            }
        }
        db.close();
    } catch (const fb::Error &e) {
        attachments::setOwn(name, 0);
        fb::rollbackQuietly(hold);
        try {
            db.close();
        } catch (const fb::Error &) {
        }
        tell([&e](Health &h) {
            h.failed = true;
            h.attached = false;
            h.error = e;
        });
    } catch (...) {
        // Nothing but the server's errors is expected here; the thread ends
        // all the same and the window's thread reconnects.
        attachments::setOwn(name, 0);
        tell([](Health &h) {
            h.failed = true;
            h.attached = false;
        });
    }
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_health.running = false;
        m_started = true;
    }
    m_ready.notify_all();
}

Heartbeat &heartbeat()
{
    static Heartbeat h;
    return h;
}

qint64 attachmentOf(fb::Database &db)
{
    fb::Query q(&db);
    q.setSql(QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE"));
    q.open();
    const qint64 id = q.field(0).toInt();
    q.close();
    q.transaction()->commit();
    return id;
}

} // namespace sessions

#pragma once
// The run's heartbeat on a server: a thread of the program with an
// attachment of its own to the main database, so that the run stays a user
// at work for every other login while the window's thread is held up by a
// long command (the month change waiting for gbak, "Рассчитать Новый"
// waiting for a rebuild).
//
// - It holds the run's row of T_PROGRAM_RUN locked for as long as its
//   attachment lives: any login, one that sees no other login's attachments
//   too, tells the run is attached by trying the row (PROGRAM_RUN_HELD,
//   db/main/s01_shell.sql).
// - It renews the session's stamp every kStampIntervalMs, and gives the
//   lock up and takes it again at the same moment, so that no transaction
//   of it stays open for long (the server's garbage collection waits for
//   the oldest one).
// - Every kCheckIntervalMs it looks at the connection: its own attachment
//   answering, and the program's main attachment still on the server. What
//   it found is read by the window's thread (health()), which reconnects
//   and registers the run again; the heartbeat never reconnects by itself.
//
// Only for a main database on a server: a local file is open to one
// program only.
#include "platform/fbdb.h"
#include "sessions.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace sessions {

// How often the heartbeat looks at the connection.
constexpr int kCheckIntervalMs = 3000;

class Heartbeat {
public:
    struct Health {
        bool running = false;      // started, its thread at work
        bool attached = false;     // its attachment opened and holds the run's row
        bool failed = false;       // its attachment failed (the server gone, the attachment dropped)
        bool mainGone = false;     // the watched attachment is no longer on the server
        bool sessionGone = false;  // the session's row was gone at the last stamp
        std::optional<fb::Error> error; // what failed, the server's text
        qint64 attachment = 0;     // the heartbeat's own attachment
    };

    Heartbeat() = default;
    ~Heartbeat();
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    // Starts anew on `databaseName` (a connection of the run: `params` carry
    // its process name), stamping `session` and watching the attachment
    // `watched` (0: none). Returns once its row is held or it failed.
    void start(const QString &databaseName, const QStringList &params, const Session &session, qint64 watched);
    // Stops: its transaction undone, its row deleted (`leave`) or left as a
    // killed program leaves it, its attachment closed.
    void stop(bool leave = true);
    // The session it stamps from now on (registered again after a refusal).
    void setSession(const Session &session);
    bool isRunning() const;
    Health health() const;
    // Stamps at once and looks at the connection (tests, instead of waiting
    // for a tick); returns once done.
    void beatNow();

private:
    void run(QString name, QStringList params, qint64 watched);
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ready;
    std::thread m_thread;
    bool m_stop = false;
    bool m_leave = true;
    bool m_started = false;
    int m_beatsAsked = 0;
    int m_beatsDone = 0;
    Session m_session;
    Health m_health;
};

// The program's own heartbeat.
Heartbeat &heartbeat();

// The attachment `db` is on the server (CURRENT_CONNECTION).
qint64 attachmentOf(fb::Database &db);

} // namespace sessions

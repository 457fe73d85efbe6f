#pragma once
// Connections of their own for work run beside the program's connections,
// on threads of its own: one attachment is used by one thread at a time, so
// a read or a write that is to run while the program's own connection works
// needs a second attachment.
#include "fbdb.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace fb {

using PendingConnection = std::shared_future<std::shared_ptr<Database>>;

// A connection to the database of `like`, with its parameters, opened on a
// thread of its own; get() waits for it and throws what the open threw.
// `ready`, when given, runs on the new connection on the same thread before
// the connection is handed over: an attachment loads the metadata of
// each table, trigger and procedure the first time a statement of it names
// them, so statements prepared there (and dropped) take that load off the
// work that follows. A failure of `ready` is left to that work to meet.
inline PendingConnection openBeside(const Database &like, std::function<void(Database &)> ready = {})
{
    return std::async(std::launch::async, [name = like.databaseName(), params = like.params(), ready = std::move(ready)] {
               auto db = std::make_shared<Database>(name);
               db->setParams(params);
               db->open();
               try {
                   if (ready)
                       ready(*db);
               } catch (...) {
               }
               return db;
           }).share();
}

// Prepares (and drops) each statement on `db`, in a transaction of its own
// that ends with the statements, and runs none of them: see openBeside.
inline void prepareOnly(Database &db, const QStringList &statements)
{
    Transaction tr(&db);
    tr.start();
    for (const QString &sql : statements) {
        Query q(&db, &tr);
        q.setSql(sql);
        q.prepareStatement();
    }
    tr.rollback();
}

namespace detail {
// The closes still running; the program's end waits for them.
struct Closing {
    std::mutex mutex;
    std::vector<std::future<void>> running;
    ~Closing()
    {
        for (std::future<void> &f : running)
            if (f.valid())
                f.wait();
    }
};
inline Closing &closing()
{
    static Closing c;
    return c;
}
} // namespace detail

// Closes the connection of `pending` on a thread of its own once it is open
// (one that failed to open closes nothing), so that the caller does not wait
// for the detach. Only when nothing else uses the connection any more.
inline void closeBeside(PendingConnection pending)
{
    if (!pending.valid())
        return;
    detail::Closing &c = detail::closing();
    const std::lock_guard<std::mutex> lock(c.mutex);
    std::erase_if(c.running, [](std::future<void> &f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    c.running.push_back(std::async(std::launch::async, [pending = std::move(pending)] {
        try {
            if (const std::shared_ptr<Database> db = pending.get())
                db->close();
        } catch (...) {
            // Closed or not, the connection goes with its last holder.
        }
    }));
}

} // namespace fb

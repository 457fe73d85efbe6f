#pragma once
// Connections of their own for work run beside the program's connections,
// on threads of its own: one attachment is used by one thread at a time, so
// a read or a write that is to run while the program's own connection works
// needs a second attachment.
#include "fbdb.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace fb {

using PendingConnection = std::shared_future<std::shared_ptr<Database>>;

// A connection to the database of `like`, with its parameters, opened on a
// thread of its own; get() waits for it and throws what the open threw.
inline PendingConnection openBeside(const Database &like)
{
    return std::async(std::launch::async, [name = like.databaseName(), params = like.params()] {
               auto db = std::make_shared<Database>(name);
               db->setParams(params);
               db->open();
               return db;
           }).share();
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

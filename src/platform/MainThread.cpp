/*
 * Main-thread calls go to the installed dispatcher, or to the main queue while none is installed.
 * A waiting call shares a Rendezvous with the wrapper it posts: the wrapper marks it started, runs
 * it, then marks it finished. The waiter may abandon it only before it has started.
 */
#include "platform/MainThread.h"

#include "platform/MainQueue.h"
#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::atomic<MainThreadDispatcher*> installed{nullptr};
std::atomic<bool> quitting{false};

MainThreadDispatcher& dispatcher()
{
    MainThreadDispatcher* d = installed.load();
    return d ? *d : mainQueue();
}

// What a waiting worker and the main thread share for one call.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    bool abandoned = false;
};

} // namespace

void setMainThreadDispatcher(MainThreadDispatcher* d)
{
    installed.store(d);
}

void performOnMainThread(std::function<void()> call)
{
    dispatcher().post(std::move(call));
}

bool performOnMainThreadAndWait(std::function<void()> call)
{
    if (Thread::isMainThread()) {
        call();
        return true;
    }
    // Shared, so the wrapper still holds the Rendezvous when it runs after an abandoning waiter
    // has returned.
    auto meeting = std::make_shared<Rendezvous>();
    dispatcher().post([meeting, call = std::move(call)] {
        {
            std::lock_guard lock(meeting->mutex);
            // The waiter has already returned false, so the call must not run.
            if (meeting->abandoned)
                return;
            meeting->started = true;
        }
        call();
        {
            std::lock_guard lock(meeting->mutex);
            meeting->finished = true;
        }
        meeting->done.notify_all();
    });

    const Thread& self = Thread::current();
    std::unique_lock lock(meeting->mutex);
    while (!meeting->finished) {
        // Both this check and the wrapper's setting of started happen under the same mutex, so the
        // call either starts and is waited for, or is abandoned and never runs.
        if (!meeting->started && (self.isCancelled() || quitting.load())) {
            meeting->abandoned = true;
            return false;
        }
        // The cancelled flag has no way to wake us: look again soon.
        meeting->done.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

void quitMainThreadWaits()
{
    quitting.store(true);
}

void resetMainThreadWaits()
{
    quitting.store(false);
}

} // namespace platform

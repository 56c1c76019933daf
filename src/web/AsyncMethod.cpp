/*
 * Runs a handler on a queue and blocks the caller until it ends or the limit passes. The caller
 * and the queued task share only a WaitState, held through a shared pointer copied into the task,
 * so the state outlives a caller that stopped waiting. The task sets done under the mutex and
 * notifies, and each wait's predicate reads done under that same mutex.
 */
#include "web/AsyncMethod.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace {

// Shared by the caller and its task: a caller that gave up waiting may be
// gone when the handler ends.
struct WaitState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

} // namespace

// Each call makes a new object; none is shared.
std::shared_ptr<AsyncMethod> AsyncMethod::instance()
{
    return std::make_shared<AsyncMethod>();
}

platform::OperationQueue& AsyncMethod::sharedQueue()
{
    static platform::OperationQueue* queue = [] {
        auto* made = new platform::OperationQueue;
        made->setMaxConcurrentOperationCount(1);
        return made;
    }();
    return *queue;
}

bool AsyncMethod::asyncCallMethod(std::function<void()> handler, uint64_t limit)
{
    return asyncCallMethod(std::move(handler), limit, sharedQueue());
}

bool AsyncMethod::asyncCallMethod(std::function<void()> handler, uint64_t limit,
                                  platform::OperationQueue& queue)
{
    auto state = std::make_shared<WaitState>();
    try {
        queue.addOperation([state, handler = std::move(handler)] {
            if (handler)
                handler();
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->finished.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }

    using Clock = std::chrono::steady_clock;
    using Unit = std::chrono::duration<int64_t, std::ratio<LimitUnitSeconds>>;
    const Clock::time_point now = Clock::now();
    const auto room = std::chrono::duration_cast<Unit>(Clock::time_point::max() - now);
    std::unique_lock lock(state->mutex);
    // The room is how many limit units remain before the clock's largest time point. A limit at or
    // past it is waited out with no deadline, since now + Unit(limit) would overflow.
    if (limit >= static_cast<uint64_t>(room.count())) {
        state->finished.wait(lock, [&] { return state->done; });
        return true;
    }
    // With a limit of 0 the deadline is now, so only the predicate decides: true only if done is
    // already set.
    return state->finished.wait_until(lock, now + Unit(limit), [&] { return state->done; });
}

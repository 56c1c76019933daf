/*
 * One epoll instance per thread watches an eventfd for wake-ups and each added descriptor, tagged
 * by id in epoll's user data. runOnce collects the ready ids and looks each up again before
 * calling it; run, runUntil and dispatchPending all go through it. stop sets an atomic flag and
 * writes the eventfd, so a wait on the loop's thread returns.
 */
#include "platform/RunLoop.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// epoll's user data for the wake-up descriptor; sources start at 1.
constexpr uint64_t WakeId = 0;
} // namespace

RunLoop& RunLoop::current()
{
    // thread_local gives each thread its own loop, destroyed when that thread exits.
    thread_local RunLoop loop;
    return loop;
}

RunLoop::RunLoop()
    : epoll_(epoll_create1(EPOLL_CLOEXEC))
    , wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!isValid())
        return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = WakeId;
    if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &event) != 0)
        wake_.reset();
}

RunLoop::~RunLoop() = default;

std::optional<RunLoop::SourceId> RunLoop::addReadSource(int fd, Callback callback)
{
    if (!isValid() || fd < 0 || !callback)
        return std::nullopt;
    SourceId id = nextId_++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0)
        return std::nullopt;
    sources_.emplace(id, Source{fd, std::make_shared<Callback>(std::move(callback))});
    return id;
}

void RunLoop::removeSource(SourceId id)
{
    auto found = sources_.find(id);
    if (found == sources_.end())
        return;
    epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, found->second.fd, nullptr);
    sources_.erase(found);
}

bool RunLoop::runOnce(int timeoutMs)
{
    // A stop asked between runs ends this one before it waits, and clears the flag.
    if (stopRequested_.exchange(false))
        return true;
    epoll_event events[32];
    int count = epoll_wait(epoll_.get(), events, 32, timeoutMs);
    if (count < 0)
        return false; // EINTR: the caller waits again
    std::vector<SourceId> ready;
    for (int i = 0; i < count; ++i) {
        if (events[i].data.u64 == WakeId) {
            uint64_t value;
            // The read empties the eventfd counter; left unread, level-triggered epoll would
            // report it again on every wait.
            while (read(wake_.get(), &value, sizeof value) < 0 && errno == EINTR) {
            }
            continue;
        }
        ready.push_back(events[i].data.u64);
    }
    for (SourceId id : ready) {
        // A callback may remove any source, itself included: look each up
        // again and keep the callback alive while it runs.
        auto found = sources_.find(id);
        if (found == sources_.end())
            continue;
        std::shared_ptr<Callback> callback = found->second.callback;
        (*callback)();
    }
    return stopRequested_.exchange(false);
}

void RunLoop::run()
{
    if (!isValid())
        return;
    while (!runOnce(-1)) {
    }
}

bool RunLoop::runUntil(std::chrono::steady_clock::time_point deadline)
{
    if (!isValid())
        return false;
    for (;;) {
        // Rounding up means 0.4 ms left waits 1 ms instead of spinning with a timeout of 0.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return stopRequested_.exchange(false);
        // Clamping to 2^30 ms keeps the cast to int from overflowing; the loop then waits again.
        if (runOnce(static_cast<int>(std::min<int64_t>(left.count(), 1 << 30))))
            return true;
    }
}

void RunLoop::stop()
{
    stopRequested_.store(true);
    uint64_t one = 1;
    while (write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace platform

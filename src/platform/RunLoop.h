#pragma once
// A per-thread event loop over epoll: descriptor sources whose callbacks run
// on the loop's thread, and only while that thread runs its loop. Its epoll
// descriptor can itself be watched by an outer loop (Qt's) to drive it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/UniqueFd.h"

namespace platform {

class RunLoop {
public:
    using SourceId = uint64_t;
    using Callback = std::function<void()>;

    // The loop of the calling thread, made on first use.
    static RunLoop& current();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // false when epoll or its wake-up descriptor could not be made.
    bool isValid() const { return epoll_.valid() && wake_.valid(); }
    int descriptor() const { return epoll_.get(); }

    // Calls callback whenever fd is readable (level-triggered: it should
    // read what is there). nullopt when epoll refuses the descriptor or
    // already has it. Loop's thread only.
    [[nodiscard]] std::optional<SourceId> addReadSource(int fd, Callback callback);
    // Safe inside any callback, its own included; nothing of a removed
    // source is called afterwards.
    void removeSource(SourceId id);

    // Runs until stop().
    void run();
    // Runs until deadline or stop(); true when stopped.
    bool runUntil(std::chrono::steady_clock::time_point deadline);
    // Any thread: ends the run in progress, or the next one when none is.
    void stop();

    // Handles what is ready now without waiting; for an outer loop that saw
    // descriptor() readable.
    void dispatchPending() { (void)runOnce(0); }

private:
    struct Source {
        int fd;
        std::shared_ptr<Callback> callback;
    };
    // Waits up to timeoutMs (-1 for ever) and runs the ready callbacks;
    // true when a stop was asked.
    bool runOnce(int timeoutMs);

    UniqueFd epoll_;
    UniqueFd wake_;
    std::atomic<bool> stopRequested_{false};
    SourceId nextId_ = 1;
    std::map<SourceId, Source> sources_;
};

} // namespace platform

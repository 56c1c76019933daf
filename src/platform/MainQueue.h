#pragma once
// The main thread's queue when no event loop feeds it: calls posted from any
// thread wait here until the main thread runs them. Tests and headless
// drivers drain it; the application installs its own dispatcher instead.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/MainThread.h"

namespace platform {

class MainQueue : public MainThreadDispatcher {
public:
    void post(std::function<void()> call) override;

    // Runs the calls waiting now, and those they post, until none is left.
    void drain();
    // Runs calls as they come until `done` answers true (checked after each
    // call and at least every few milliseconds) or the timeout passes;
    // answers what `done` answered last.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    bool runOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
};

// The queue calls go to while no other dispatcher is installed.
MainQueue& mainQueue();

} // namespace platform

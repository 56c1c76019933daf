#pragma once
// A worker thread with a cancelled flag that the code running on it can
// read without being handed the thread: long operations poll
// Thread::current().isCancelled() per entry and per chunk.

#include <atomic>
#include <functional>
#include <thread>

namespace platform {

class Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) : body_(std::move(body)) {}
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs the body on a new thread; Thread::current() there is this object.
    void start();
    void join();

    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }

    // The Thread of the calling thread. Threads not started through this
    // class (the main thread, a pool's threads) get an object of their own
    // that nobody else holds, so it is never cancelled unless they cancel it.
    static Thread& current();
    static bool isMainThread();

private:
    std::function<void()> body_;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

} // namespace platform

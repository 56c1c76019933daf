/*
 * Posted calls wait in a deque under mutex_, and each post wakes any waiter. runOne pops one call
 * and runs it with the lock released, so the call itself may post more.
 */
#include "platform/MainQueue.h"

namespace platform {

void MainQueue::post(std::function<void()> call)
{
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    posted_.notify_all();
}

bool MainQueue::runOne(std::unique_lock<std::mutex>& lock)
{
    if (calls_.empty())
        return false;
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    // Released while the call runs, so the call and other threads can post without blocking on
    // mutex_.
    lock.unlock();
    call();
    // Destroyed before the lock is taken again: what it captured may post.
    call = nullptr;
    lock.lock();
    return true;
}

void MainQueue::drain()
{
    std::unique_lock lock(mutex_);
    while (runOne(lock)) {
    }
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        while (runOne(lock)) {
            lock.unlock();
            const bool finished = done();
            lock.lock();
            if (finished)
                return true;
        }
        lock.unlock();
        if (done())
            return true;
        lock.lock();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Wakes on a post or after 5 ms, so a `done` that turns true without any post is still
        // seen.
        posted_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

MainQueue& mainQueue()
{
    static MainQueue queue;
    return queue;
}

} // namespace platform

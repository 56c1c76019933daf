/*
 * Runs one extraction body on several threads while the calling thread passes their progress on,
 * and keeps failures ordered by archive index. runWith() counts the threads it started under
 * doneLock, runs the caller's part, then waits in ProgressInterval slices, flushing the driver's
 * progress after each, until the count is zero and every thread is joined. stopAt(), fail() and
 * isStopped() share endIndex_ under lock_. error() prefers the driver's stop error, then the
 * failure that ended the extraction, then the latest one.
 */
#include "Archive/extraction/ExtractionWorkers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "Archive/extraction/ExtractionDriver.h"
#include "platform/Thread.h"

namespace {

// How often the workers' bytes are handed to the engine's progress: often
// enough for a progress bar, rarely enough to cost nothing.
constexpr std::chrono::milliseconds ProgressInterval(50);

} // namespace

ExtractionWorkers::ExtractionWorkers(ExtractionDriver& driver)
    : driver_(driver), owner_(platform::Thread::current()), endIndex_(std::numeric_limits<std::size_t>::max())
{
}

void ExtractionWorkers::run(unsigned count, const Work& work)
{
    runWith(count, work, [&work](bool anyStarted) {
        if (!anyStarted)
            work(0);
    });
}

void ExtractionWorkers::runBeside(unsigned count, const Work& work, const std::function<void()>& own)
{
    runWith(count, work, [&own](bool) { own(); });
}

void ExtractionWorkers::runWith(unsigned count, const Work& work, const std::function<void(bool anyStarted)>& onCaller)
{
    std::mutex doneLock;
    std::condition_variable done;
    unsigned running = 0;
    std::vector<std::thread> threads;
    for (unsigned worker = 0; worker < count; ++worker) {
        // The lock is held across starting the thread, so ++running always comes before that
        // thread's --running and the count never drops below zero.
        std::lock_guard<std::mutex> guard(doneLock);
        try {
            threads.emplace_back([&work, worker, &doneLock, &done, &running] {
                work(worker);
                std::lock_guard<std::mutex> finished(doneLock);
                --running;
                done.notify_one();
            });
            ++running;
        } catch (const std::system_error&) {
            break; // the workers already running take the share of the others
        }
    }
    onCaller(!threads.empty());

    // Progress reaches the engine on this thread, as with no worker at all.
    std::unique_lock<std::mutex> guard(doneLock);
    // On each timeout with workers still running, progress is flushed with the lock released, so
    // finishing workers are not held up.
    while (!done.wait_for(guard, ProgressInterval, [&] { return running == 0; })) {
        guard.unlock();
        driver_.flushProgress();
        guard.lock();
    }
    guard.unlock();
    // A worker past its notify may still be returning, so every thread is joined.
    for (std::thread& thread : threads)
        thread.join();
    // Delivers the bytes written after the last timed flush.
    driver_.flushProgress();
}

bool ExtractionWorkers::isStopped(std::size_t index) const
{
    return owner_.isCancelled() || driver_.isStopped() || index >= endIndex_.load();
}

void ExtractionWorkers::stopAt(std::size_t index)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The lower index wins: a later call with a larger index cannot bring back entries already
    // left alone.
    endIndex_ = std::min(endIndex_.load(), index);
}

void ExtractionWorkers::fail(std::size_t index, platform::Error error, bool ends)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A failure at or past endIndex_, or after a cancel, is dropped.
    if (isStopped(index))
        return;
    if (ends) {
        // Not stopped: this entry comes before any that ended it so far.
        endingFailure_ = Failure {index, std::move(error)};
        endIndex_ = index;
    } else if (!latestFailure_ || index >= latestFailure_->index) {
        latestFailure_ = Failure {index, std::move(error)};
    }
}

std::optional<platform::Error> ExtractionWorkers::error() const
{
    // A destination that stopped the extraction outranks every failure kept here.
    if (auto stopped = driver_.stopError())
        return stopped;
    std::lock_guard<std::mutex> guard(lock_);
    if (endingFailure_)
        return endingFailure_->error;
    if (latestFailure_)
        return latestFailure_->error;
    return std::nullopt;
}

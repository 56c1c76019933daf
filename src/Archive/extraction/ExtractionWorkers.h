#pragma once
// What the engines that extract several entries at once share: the workers'
// threads, progress reaching the engine on the calling thread, and the error
// one worker going through the archive in order would have left.
//
// Workers meet entries out of order in time, so each failure is kept with
// the entry's place in the archive, and the place decides, not the time: a
// failure that ends the extraction wins, else the one at the latest entry.
// What has to happen in archive order (taking the next entry, making its
// file, folder or link, ending it) is the engine's to do under a lock of its
// own; this class only keeps the order of the outcome.
//
// Cancelling the calling thread stops every worker (isStopped), and no
// worker outlives run().

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/Error.h"

class ExtractionDriver;
namespace platform {
class Thread;
}

class ExtractionWorkers {
public:
    // A worker's body, told which worker it is (0 to count - 1).
    using Work = std::function<void(unsigned worker)>;

    // Made on the thread that extracts; its cancelling stops the workers.
    explicit ExtractionWorkers(ExtractionDriver& driver);
    ExtractionWorkers(const ExtractionWorkers&) = delete;
    ExtractionWorkers& operator=(const ExtractionWorkers&) = delete;

    // Runs the work once on each of `count` threads (fewer when the system
    // starts no more; on the calling thread as worker 0 when it starts none)
    // and returns once every one has ended. Meanwhile the calling thread
    // hands their progress to the engine.
    void run(unsigned count, const Work& work);
    // The same, with `own` run on the calling thread beside the workers
    // (alone when the system starts none): the calling thread's progress
    // and cancelling then act on what it does at once, as with no worker.
    // The workers' progress reaches the engine when the calling thread
    // flushes the driver's, and once `own` has returned.
    void runBeside(unsigned count, const Work& work, const std::function<void()>& own);

    // Whether the entry at `index` is to be left alone: the calling thread
    // was cancelled, or the extraction ended before it.
    [[nodiscard]] bool isStopped(std::size_t index) const;
    // No entry from `index` on is wanted (the last one was found).
    void stopAt(std::size_t index);
    // The entry at `index` failed; `ends` ends the extraction there. A
    // failure at an entry already stopped is not kept: its worker failed
    // because of the stop.
    void fail(std::size_t index, platform::Error error, bool ends);

    // The error one worker would have left, once run() has returned.
    [[nodiscard]] std::optional<platform::Error> error() const;

private:
    // Starts the workers, runs `onCaller` (told whether any started), then
    // hands progress on until every worker has ended.
    void runWith(unsigned count, const Work& work, const std::function<void(bool anyStarted)>& onCaller);

    struct Failure {
        std::size_t index;
        platform::Error error;
    };

    ExtractionDriver& driver_;
    platform::Thread& owner_;
    mutable std::mutex lock_;
    std::optional<Failure> endingFailure_;
    std::optional<Failure> latestFailure_;
    // Entries from this one on are left alone.
    std::atomic<std::size_t> endIndex_;
};

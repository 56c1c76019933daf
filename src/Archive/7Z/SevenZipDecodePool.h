#pragma once
// Decodes the folders one extraction pass wants on up to a worker per core
// (platform::workerCount()), ahead of the pass that reads them in order.
//
// Work is cut in jobs as SevenZipDecodePlanner says: a whole folder, or a
// run of a large folder's LZMA2 stream. Folders are planned as the workers
// come to them, a few at a time, never all before the first byte: a chunk
// scan runs on a worker and stops when the pass's thread is cancelled.
// Workers take jobs in archive order, small ones several at once; the pass
// reads the jobs' output in the same order, so what it sees, failures
// included, is what one decoder would have given. Threads wake only for
// what they wait on: the pass for its job, a worker when there is room
// again or its job is the one being read.
//
// Memory: the pieces the pool holds, reserved, decoded and waiting, or
// spare, stay within a budget scaled to the work: half the largest job, and
// four more for each worker beyond the first, within two pieces and 64 MiB
// (a piece of a few bytes counts as a kibibyte, so a run of tiny folders
// stays a bounded window of jobs). Whole pieces are reused, never handed
// to another thread's allocator. Each busy worker adds its decoder, mostly
// its dictionary; there are never more workers than half the machine's
// memory allows at that cost, than there are jobs, or than the budget has
// pieces for. The pool stops and joins its workers when it goes: the pass,
// which polls its thread's cancelling per piece, drops it when cancelled.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Archive/7Z/SevenZipDatabase.h"
#include "Archive/7Z/SevenZipDecodePlanner.h"
#include "Archive/7Z/SevenZipError.h"
#include "Archive/7Z/SevenZipFolderReader.h"
#include "platform/OperationQueue.h"

namespace platform {
class Thread;
}

class SevenZipDecodePool {
public:
    // A folder the pass reads, and how much of its output it needs.
    struct Wanted {
        uint32_t folder = 0;
        uint64_t limit = 0;
    };

    // wanted: in increasing folder order. The descriptor and the database
    // stay the caller's and must outlive the pool. The calling thread's
    // cancelling stops the chunk scans.
    SevenZipDecodePool(int fd, const SevenZipDatabase& database, std::vector<Wanted> wanted);
    ~SevenZipDecodePool();
    SevenZipDecodePool(const SevenZipDecodePool&) = delete;
    SevenZipDecodePool& operator=(const SevenZipDecodePool&) = delete;

    // The next wanted folder's output, asked for in order. Nothing, with
    // openError set, when its coders cannot be set up (as a decoder of its
    // own would say). Dropping the reader drops what is left of the folder.
    std::unique_ptr<SevenZipFolderReader> open(uint32_t folder, SevenZipError& openError);

    // How many workers decode.
    unsigned workers() const { return workers_; }

private:
    struct Piece;
    struct Job;
    struct Planned;
    class Output;

    Job& job(size_t index);
    void start();
    void work();
    // Plans the next few wanted folders, the lock let go meanwhile.
    void planAhead(std::unique_lock<std::mutex>& lock);
    void run(size_t index);
    // Waits for room for a piece of the job; false when it is to stop.
    bool reserve(std::unique_lock<std::mutex>& lock, Job& job, size_t index, size_t size, Piece& piece);
    void finish(Job& job, size_t index, const SevenZipError& error);

    // The pass's side, all under the lock.
    template <typename Ready>
    void await(std::unique_lock<std::mutex>& lock, size_t index, Ready ready);
    std::vector<uint8_t> take(Job& job);
    void recycle(std::vector<uint8_t>& bytes);
    // A piece no job holds any more: kept as a spare or let go.
    void giveBack(Piece& piece);
    void advance(size_t head);
    // The pass is done with the jobs [first, end).
    void release(size_t first, size_t end);

    void unhold(uint64_t charge);
    void wakeWorkers();
    void wakeReader(size_t index);

    int borrowedFd_;
    const SevenZipDatabase& database_;
    const std::vector<Wanted> wanted_;
    SevenZipDecodePlanner planner_;
    platform::Thread& caller_;
    unsigned workers_ = 0;
    uint64_t budget_ = 0;
    // Workers waiting for room are woken once the pieces are down to this,
    // not at every piece read.
    uint64_t lowMark_ = 0;

    std::mutex mutex_;
    std::condition_variable readable_;
    std::condition_variable room_;
    // The job the pass waits for, ForPlan or NoOne.
    static constexpr size_t NoOne = SIZE_MAX;
    static constexpr size_t ForPlan = SIZE_MAX - 1;
    size_t readerWaitsFor_ = NoOne;
    unsigned workersWaiting_ = 0;
    // The jobs from firstJob_ on: those the pass is done with and no worker
    // holds are let go.
    std::deque<Job> jobs_;
    size_t firstJob_ = 0;
    // Plans of wanted folders the pass has not opened yet.
    std::deque<Planned> plans_;
    size_t planned_ = 0;
    size_t nextPlan_ = 0;
    bool planning_ = false;
    bool noThreads_ = false;
    // The next job no worker took, and the first one not read to its end.
    size_t nextJob_ = 0;
    size_t head_ = 0;
    // What the pieces the pool holds count for: reserved, decoded and not
    // yet read, or spare.
    uint64_t held_ = 0;
    std::vector<std::vector<uint8_t>> spare_;
    // Read by the chunk scans without the lock.
    std::atomic<bool> stop_{false};

    // Last: its threads are joined before the rest goes.
    platform::OperationQueue queue_;
};

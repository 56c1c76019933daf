#pragma once
// Decodes the folders one extraction pass wants on up to a worker per core
// (platform::workerCount()), ahead of the pass that reads them in order.
//
// Work is cut in jobs: a whole folder, or, for a folder whose LZMA2 stream
// restarts its dictionary now and then (SevenZipLzma2Segments), a run of
// that stream; its branch and delta filters are then applied in order, as
// the pass reads. Workers take jobs in archive order; the pass reads the
// jobs' output in the same order, so what it sees, failures included, is
// what one decoder would have given.
//
// Memory: the decoded pieces, waiting, being read or kept for reuse, hold
// at most 64 MiB all jobs together; each busy worker adds its decoder,
// mostly its dictionary. There are never more
// workers than half the machine's memory allows at that cost. The pool
// stops and joins its workers when it goes: the pass, which polls its
// thread's cancelling per piece, drops it when cancelled.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Archive/7Z/SevenZipDatabase.h"
#include "Archive/7Z/SevenZipError.h"
#include "Archive/7Z/SevenZipFolderReader.h"
#include "Archive/7Z/SevenZipLzmaStream.h"
#include "platform/OperationQueue.h"

class SevenZipDecodePool {
public:
    // A folder the pass reads, and how much of its output it needs.
    struct Wanted {
        uint32_t folder = 0;
        uint64_t limit = 0;
    };

    // wanted: in increasing folder order. The descriptor and the database
    // stay the caller's and must outlive the pool.
    SevenZipDecodePool(int fd, const SevenZipDatabase& database, const std::vector<Wanted>& wanted);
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
    struct Job;
    struct Plan;
    class Output;

    void plan(const Wanted& wanted, bool segments);
    void start();
    void work();
    void run(size_t index);
    // Waits for room for one more piece of the job; false when it is to stop.
    bool reserve(std::unique_lock<std::mutex>& lock, size_t index, std::vector<uint8_t>& piece);
    void finish(size_t index, const SevenZipError& error);
    // The reader of the jobs [first, end) is done with them.
    void release(size_t first, size_t end);

    int fd_;
    const SevenZipDatabase& database_;
    std::vector<Job> jobs_;
    std::vector<Plan> plans_;
    size_t nextPlan_ = 0;
    unsigned workers_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    // The next job no worker took, and the first one not read to its end.
    size_t nextJob_ = 0;
    size_t head_ = 0;
    // Pieces taken by jobs and not yet read.
    size_t held_ = 0;
    std::vector<std::vector<uint8_t>> spare_;
    bool stop_ = false;

    // Last: its threads are joined before the rest goes.
    platform::OperationQueue queue_;
};

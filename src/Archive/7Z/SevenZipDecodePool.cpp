#include "Archive/7Z/SevenZipDecodePool.h"

#include "Archive/7Z/SevenZipFolderDecoder.h"
#include "Archive/7Z/SevenZipPackStream.h"
#include "Archive/7Z/SevenZipStoredLzma2Stream.h"
#include "platform/Thread.h"
#include "platform/WorkerCount.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace {

constexpr size_t PieceSize = SevenZipFolderReader::PieceSize;
constexpr uint64_t MinBudget = 2 * PieceSize;
constexpr uint64_t MaxBudget = uint64_t(64) << 20;
// How many jobs each worker beyond the first may have decoded ahead.
constexpr uint64_t JobsAheadPerWorker = 4;
// What a piece of a few bytes counts for: its job and its allocation.
constexpr uint64_t MinCharge = 1 << 10;
// The job being read may always hold this many, so it never waits for
// later jobs to be read.
constexpr size_t HeadPieces = 1;
// A worker takes up to this many jobs at once, of this much output
// together: a job of a few bytes costs less than the locking around it.
constexpr size_t BatchJobs = 32;
constexpr uint64_t BatchBytes = 256 << 10;
// Folders planned at once, and their output together.
constexpr size_t PlanFolders = 256;
constexpr uint64_t PlanBytes = 16 << 20;

uint64_t chargeOf(size_t size)
{
    return size > PieceSize / 2 ? PieceSize : std::max<uint64_t>(size, MinCharge);
}

// What a job's pieces charge the budget together. A job of no bytes still
// holds a piece while it runs; past twice the largest budget the figure
// changes nothing the pool derives from it, and stays clear of overflow.
uint64_t chargeOfJob(uint64_t size)
{
    size = std::clamp<uint64_t>(size, 1, 2 * MaxBudget);
    return chargeOf(static_cast<size_t>(std::min<uint64_t>(size, PieceSize))) * ((size + PieceSize - 1) / PieceSize);
}

// Cutting a shorter stream pays only when no other folder gives the other
// workers their work: they would otherwise share the pieces' budget among
// more decoders for no gain.
SevenZipDecodePlanner::Cutting cuttingFor(size_t folders)
{
    using Cutting = SevenZipDecodePlanner::Cutting;
    if (platform::workerCount() <= 1)
        return Cutting::None;
    return folders == 1 ? Cutting::AnyStream : Cutting::LongStreams;
}

uint64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

// A cut LZMA2 stream has no end mark of its own: one is added.
class EndMarkedStream : public SevenZipInStream {
public:
    explicit EndMarkedStream(std::unique_ptr<SevenZipInStream> input) : input_(std::move(input)) {}

    std::optional<size_t> read(uint8_t* buffer, size_t size) override
    {
        if (marked_ || size == 0)
            return 0;
        const std::optional<size_t> got = input_->read(buffer, size);
        if (got && *got == 0) {
            buffer[0] = 0x00;
            marked_ = true;
            return 1;
        }
        return got;
    }

private:
    std::unique_ptr<SevenZipInStream> input_;
    bool marked_ = false;
};

// Reads exactly size bytes of a cut stream; filled says how many are good
// when it fails.
bool readExactly(SevenZipLzmaStream& stream, uint8_t* buffer, size_t size, size_t& filled, SevenZipError& error)
{
    for (filled = 0; filled < size;) {
        const std::optional<size_t> got = stream.read(buffer + filled, size - filled);
        if (!got)
            return false;
        if (*got == 0) {
            if (!error)
                error = {SevenZipErrorKind::DataError, "data error in the 7z archive (data ends early)"};
            return false;
        }
        filled += *got;
    }
    return true;
}

} // namespace

struct SevenZipDecodePool::Piece {
    std::vector<uint8_t> bytes;
    uint64_t charge = 0;
};

struct SevenZipDecodePool::Job {
    explicit Job(const SevenZipDecodeJob& spec) : spec(spec) {}

    SevenZipDecodeJob spec;
    // Decoded and not yet read: ready[taken] on.
    std::vector<Piece> ready;
    size_t taken = 0;
    // Its decoder was set up, or failed to be (openFailed).
    bool opened = false;
    bool openFailed = false;
    bool finished = false;
    // Its reader is done with it.
    bool dropped = false;
    // Its worker waits for room.
    bool waiting = false;
    SevenZipError error;

    size_t waitingPieces() const { return ready.size() - taken; }
};

struct SevenZipDecodePool::Planned {
    SevenZipFolderPlan plan;
    size_t firstJob = 0;
    size_t endJob = 0;
};

SevenZipDecodePool::Job& SevenZipDecodePool::job(size_t index)
{
    return jobs_[index - firstJob_];
}

// Reads the jobs of one folder in order, and drops them when it goes.
class SevenZipDecodePool::Output : public SevenZipInStream {
public:
    Output(SevenZipDecodePool& pool, size_t first, size_t end, SevenZipError& error)
        : pool_(pool), first_(first), job_(first), end_(end), error_(error)
    {
    }
    ~Output() override
    {
        std::lock_guard<std::mutex> lock(pool_.mutex_);
        pool_.recycle(current_);
        pool_.release(first_, end_);
    }

    std::optional<size_t> read(uint8_t* buffer, size_t size) override
    {
        for (;;) {
            if (position_ < current_.size()) {
                const size_t count = std::min(size, current_.size() - position_);
                std::copy_n(current_.data() + position_, count, buffer);
                position_ += count;
                return count;
            }
            if (job_ == end_)
                return 0;
            std::unique_lock<std::mutex> lock(pool_.mutex_);
            Job& job = pool_.job(job_);
            pool_.await(lock, job_, [&job] { return job.waitingPieces() > 0 || job.finished; });
            if (job.waitingPieces() > 0) {
                pool_.recycle(current_);
                current_ = pool_.take(job);
                position_ = 0;
                continue;
            }
            if (job.error) {
                // The output ends where the fault is: a filter standing on
                // it decodes what came before, and the reader fails at the
                // piece where one decoder of the whole folder would have.
                if (!error_)
                    error_ = job.error;
                return 0;
            }
            pool_.advance(++job_);
        }
    }

    bool take(std::vector<uint8_t>& piece, size_t size) override
    {
        if (position_ < current_.size())
            return false;
        std::unique_lock<std::mutex> lock(pool_.mutex_);
        for (; job_ != end_; pool_.advance(++job_)) {
            Job& job = pool_.job(job_);
            pool_.await(lock, job_, [&job] { return job.waitingPieces() > 0 || job.finished; });
            if (job.waitingPieces() == 0 && !job.error)
                continue;
            if (job.waitingPieces() == 0 || job.ready[job.taken].bytes.size() != size)
                return false;
            pool_.recycle(piece);
            piece = pool_.take(job);
            return true;
        }
        return false;
    }

private:
    SevenZipDecodePool& pool_;
    size_t first_;
    size_t job_;
    size_t end_;
    SevenZipError& error_;
    std::vector<uint8_t> current_;
    size_t position_ = 0;
};

SevenZipDecodePool::SevenZipDecodePool(int fd, const SevenZipDatabase& database, std::vector<Wanted> wanted)
    : borrowedFd_(fd), database_(database), wanted_(std::move(wanted)), planner_(fd, database, cuttingFor(wanted_.size())),
      caller_(platform::Thread::current())
{
    if (wanted_.empty())
        return;
    const unsigned cores = platform::workerCount();
    uint64_t memory = 1;
    uint64_t largest = 0;
    uint64_t jobs = 0;
    for (const Wanted& folder : wanted_) {
        const SevenZipDecodePlanner::Estimate estimate = planner_.estimate(folder.folder, folder.limit);
        memory = std::max(memory, estimate.memory);
        largest = std::max(largest, chargeOfJob(estimate.largestJob));
        jobs += estimate.jobs;
    }
    const uint64_t usable = physicalMemory() / 2;
    const uint64_t byMemory = usable > MaxBudget ? (usable - MaxBudget) / memory : 0;
    // The decoders beyond the first together cost no more than the most
    // the pieces may: with dictionaries that large, a decoder running
    // ahead would double the memory of the pass for the little it gains.
    const uint64_t byDictionary = 1 + MaxBudget / memory;
    const uint64_t workers = std::clamp<uint64_t>(std::min({byMemory, byDictionary, jobs}), 1, cores);
    // One decoder needs to stay only half a job ahead of the pass, which
    // writes and checks faster than it decodes. Beside it, each other
    // worker may run a few jobs ahead: workers end their jobs out of
    // order and the pass takes them in order, so with less room they wait
    // for it whenever it meets a slow stretch of writing.
    budget_ = std::clamp<uint64_t>(largest / 2 + (workers - 1) * largest * JobsAheadPerWorker, MinBudget, MaxBudget);
    // A busy worker holds a piece: more than the budget has pieces for
    // would only wait, each keeping its decoder's memory in its thread.
    workers_ = static_cast<unsigned>(std::clamp<uint64_t>(budget_ / std::min<uint64_t>(largest, PieceSize), 1, workers));
    lowMark_ = budget_ - budget_ / 4;
    start();
}

SevenZipDecodePool::~SevenZipDecodePool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    queue_.waitUntilAllOperationsAreFinished();
}

void SevenZipDecodePool::start()
{
    queue_.setMaxConcurrentOperationCount(static_cast<int>(workers_));
    unsigned started = 0;
    for (; started < workers_; ++started) {
        try {
            queue_.addOperation([this] { work(); });
        } catch (const std::system_error&) {
            break; // the workers already running take the share of the others
        }
    }
    if (started > 0)
        return;
    // The system has no thread to give: nothing can be decoded, which the
    // reader learns at its first read.
    std::lock_guard<std::mutex> lock(mutex_);
    noThreads_ = true;
}

void SevenZipDecodePool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stop_)
            return;
        const size_t end = firstJob_ + jobs_.size();
        if (nextJob_ < end) {
            const size_t first = nextJob_;
            uint64_t bytes = job(nextJob_++).spec.size;
            while (nextJob_ < end && nextJob_ - first < BatchJobs && bytes + job(nextJob_).spec.size <= BatchBytes)
                bytes += job(nextJob_++).spec.size;
            const size_t last = nextJob_;
            lock.unlock();
            for (size_t index = first; index < last; ++index)
                run(index);
            lock.lock();
        } else if (!planning_ && planned_ < wanted_.size()) {
            planAhead(lock);
        } else if (!planning_) {
            return;
        } else {
            ++workersWaiting_;
            room_.wait(lock);
            --workersWaiting_;
        }
    }
}

void SevenZipDecodePool::planAhead(std::unique_lock<std::mutex>& lock)
{
    planning_ = true;
    const size_t first = planned_;
    lock.unlock();
    const auto cancelled = [this] { return stop_.load(std::memory_order_relaxed) || caller_.isCancelled(); };
    std::vector<SevenZipFolderPlan> made;
    uint64_t bytes = 0;
    for (size_t index = first; index < wanted_.size() && made.size() < PlanFolders && bytes < PlanBytes; ++index) {
        made.push_back(planner_.plan(wanted_[index].folder, wanted_[index].limit, cancelled));
        bytes += made.back().limit;
    }
    lock.lock();
    for (SevenZipFolderPlan& plan : made) {
        Planned planned;
        planned.firstJob = firstJob_ + jobs_.size();
        for (const SevenZipDecodeJob& spec : plan.jobs) {
            Job& job = jobs_.emplace_back(spec);
            if (noThreads_) {
                job.opened = job.finished = true;
                job.error = {SevenZipErrorKind::OutOfResources, "no thread could be started to decode the 7z archive"};
            }
        }
        planned.endJob = firstJob_ + jobs_.size();
        plan.jobs = {};
        planned.plan = std::move(plan);
        plans_.push_back(std::move(planned));
    }
    if (noThreads_)
        nextJob_ = firstJob_ + jobs_.size();
    planned_ += made.size();
    planning_ = false;
    wakeWorkers();
    wakeReader(ForPlan);
}

bool SevenZipDecodePool::reserve(std::unique_lock<std::mutex>& lock, Job& job, size_t index, size_t size,
                                 Piece& piece)
{
    const uint64_t charge = chargeOf(size);
    const auto roomy = [&] {
        return stop_ || job.dropped || held_ + charge <= budget_ ||
               (index == head_ && job.waitingPieces() < HeadPieces);
    };
    if (!roomy()) {
        job.waiting = true;
        ++workersWaiting_;
        room_.wait(lock, roomy);
        --workersWaiting_;
        job.waiting = false;
    }
    if (stop_ || job.dropped)
        return false;
    held_ += charge;
    piece.charge = charge;
    if (charge == PieceSize && !spare_.empty()) {
        piece.bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    return true;
}

void SevenZipDecodePool::finish(Job& job, size_t index, const SevenZipError& error)
{
    job.opened = true;
    job.finished = true;
    if (error && !job.error)
        job.error = error;
    wakeReader(index);
}

void SevenZipDecodePool::run(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Job& job = this->job(index);
    // Room for the first piece comes before the decoder: a worker waiting
    // for room holds no dictionary.
    uint64_t offset = job.spec.unpackOffset;
    const auto pieceAt = [&offset](uint64_t left) {
        return static_cast<size_t>(std::min<uint64_t>(left, PieceSize - offset % PieceSize));
    };
    Piece piece;
    if (job.spec.size > 0 && !reserve(lock, job, index, pieceAt(job.spec.size), piece)) {
        finish(job, index, {});
        return;
    }
    lock.unlock();
    SevenZipError error;
    std::unique_ptr<SevenZipFolderDecoder> folder;
    std::unique_ptr<SevenZipLzmaStream> segment;
    bool opened = false;
    if (job.spec.whole) {
        folder = std::make_unique<SevenZipFolderDecoder>(borrowedFd_, database_, job.spec.folder);
        opened = folder->open();
        if (!opened)
            error = folder->error();
    } else {
        auto packed = std::make_unique<SevenZipPackStream>(borrowedFd_, job.spec.packOffset, job.spec.packSize, error);
        segment = std::make_unique<SevenZipLzmaStream>(std::make_unique<EndMarkedStream>(std::move(packed)), error);
        opened = segment->init({{LZMA_FILTER_LZMA2, *job.spec.properties, job.spec.size}});
    }
    lock.lock();
    if (!opened) {
        giveBack(piece);
        job.openFailed = true;
        finish(job, index, error);
        return;
    }
    job.opened = true;
    wakeReader(index);
    // Pieces of a cut stream end where the folder's pieces do, so a fault
    // falls in the same piece as for one decoder of the whole folder.
    for (uint64_t left = job.spec.size; left > 0;) {
        const size_t size = pieceAt(left);
        if (piece.charge == 0 && !reserve(lock, job, index, size, piece)) {
            finish(job, index, {});
            return;
        }
        lock.unlock();
        piece.bytes.resize(size);
        size_t good = size;
        const bool decoded = folder ? folder->read(piece.bytes.data(), size, good)
                                    : readExactly(*segment, piece.bytes.data(), size, good, error);
        lock.lock();
        if (job.dropped || (!decoded && good == 0)) {
            giveBack(piece);
        } else {
            // What was decoded before a fault is handed on: the entries it
            // holds whole are checked by their own CRCs.
            piece.bytes.resize(good);
            job.ready.push_back(std::move(piece));
            piece = {};
        }
        if (job.dropped || !decoded) {
            finish(job, index, job.dropped ? SevenZipError() : folder ? folder->error() : error);
            return;
        }
        left -= size;
        offset += size;
        wakeReader(index);
    }
    finish(job, index, {});
}

template <typename Ready>
void SevenZipDecodePool::await(std::unique_lock<std::mutex>& lock, size_t index, Ready ready)
{
    if (ready())
        return;
    readerWaitsFor_ = index;
    readable_.wait(lock, ready);
    readerWaitsFor_ = NoOne;
}

std::vector<uint8_t> SevenZipDecodePool::take(Job& job)
{
    Piece piece = std::move(job.ready[job.taken++]);
    if (job.taken == job.ready.size()) {
        job.ready.clear();
        job.taken = 0;
    }
    unhold(piece.charge);
    if (job.waiting)
        wakeWorkers();
    return std::move(piece.bytes);
}

void SevenZipDecodePool::recycle(std::vector<uint8_t>& bytes)
{
    // Every whole piece is kept: a new one is made only when all are in
    // use, so there are never more than the budget and the pass hold, and
    // none goes back to the allocator of a thread that did not make it,
    // where it would lie unused.
    if (bytes.capacity() == PieceSize)
        spare_.push_back(std::move(bytes));
    bytes = {};
}

void SevenZipDecodePool::giveBack(Piece& piece)
{
    unhold(piece.charge);
    recycle(piece.bytes);
    piece = {};
}

void SevenZipDecodePool::advance(size_t head)
{
    if (head <= head_)
        return;
    head_ = head;
    if (head_ < firstJob_ + jobs_.size() && job(head_).waiting)
        wakeWorkers();
}

void SevenZipDecodePool::release(size_t first, size_t end)
{
    bool wake = false;
    for (size_t index = std::max(first, firstJob_); index < end; ++index) {
        Job& job = this->job(index);
        job.dropped = true;
        wake = wake || job.waiting;
        for (; job.taken < job.ready.size(); ++job.taken)
            giveBack(job.ready[job.taken]);
        job.ready = {};
        job.taken = 0;
    }
    advance(end);
    // Let go of the jobs nobody needs any more: read, and finished or
    // never taken.
    while (!jobs_.empty() && firstJob_ < head_ && jobs_.front().dropped &&
           (jobs_.front().finished || firstJob_ >= nextJob_)) {
        jobs_.pop_front();
        ++firstJob_;
        nextJob_ = std::max(nextJob_, firstJob_);
    }
    if (wake)
        wakeWorkers();
}

void SevenZipDecodePool::unhold(uint64_t charge)
{
    held_ -= charge;
    if (held_ <= lowMark_)
        wakeWorkers();
}

void SevenZipDecodePool::wakeWorkers()
{
    if (workersWaiting_ > 0)
        room_.notify_all();
}

void SevenZipDecodePool::wakeReader(size_t index)
{
    if (readerWaitsFor_ == index)
        readable_.notify_one();
}

std::unique_ptr<SevenZipFolderReader> SevenZipDecodePool::open(uint32_t folder, SevenZipError& openError)
{
    const auto asked = std::find_if(wanted_.begin() + static_cast<std::ptrdiff_t>(nextPlan_), wanted_.end(),
                                    [folder](const Wanted& wanted) { return wanted.folder == folder; });
    if (asked == wanted_.end()) {
        openError = {SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged"};
        return nullptr;
    }
    Planned planned;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (noThreads_ && !planning_ && planned_ == nextPlan_)
                planAhead(lock);
            await(lock, ForPlan, [this] { return planned_ > nextPlan_; });
            planned = std::move(plans_.front());
            plans_.pop_front();
            // A wanted folder not asked for is not read: its jobs go.
            if (wanted_[nextPlan_++].folder == folder)
                break;
            release(planned.firstJob, planned.endJob);
        }
    }
    const SevenZipFolderPlan& plan = planned.plan;
    auto reader = std::make_unique<SevenZipFolderReader>(plan.limit);
    if (!plan.segmented) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            Job& job = this->job(planned.firstJob);
            await(lock, planned.firstJob, [&job] { return job.opened; });
            if (job.openFailed) {
                openError = job.error;
                release(planned.firstJob, planned.endJob);
                return nullptr;
            }
        }
        reader->setSource(std::make_unique<Output>(*this, planned.firstJob, planned.endJob, reader->errorTarget()));
        return reader;
    }
    // The coders are checked as one decoder of the whole folder would.
    SevenZipFolderDecoder check(borrowedFd_, database_, folder);
    if (!check.open()) {
        openError = check.error();
        std::lock_guard<std::mutex> lock(mutex_);
        release(planned.firstJob, planned.endJob);
        return nullptr;
    }
    std::unique_ptr<SevenZipInStream> source =
        std::make_unique<Output>(*this, planned.firstJob, planned.endJob, reader->errorTarget());
    if (!plan.filters.empty()) {
        std::vector<SevenZipFilterSpec> chain = plan.filters;
        chain.push_back({LZMA_FILTER_LZMA2, {SevenZipStoredLzma2Stream::Properties}, plan.streamSize});
        auto filtered = std::make_unique<SevenZipLzmaStream>(
            std::make_unique<SevenZipStoredLzma2Stream>(std::move(source)), reader->errorTarget());
        if (!filtered->init(chain)) {
            openError = reader->error();
            return nullptr;
        }
        source = std::move(filtered);
    }
    reader->setSource(std::move(source));
    return reader;
}

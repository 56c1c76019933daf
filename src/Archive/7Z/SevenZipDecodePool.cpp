#include "Archive/7Z/SevenZipDecodePool.h"

#include "Archive/7Z/SevenZipFolderDecoder.h"
#include "Archive/7Z/SevenZipLzma2Segments.h"
#include "Archive/7Z/SevenZipMethods.h"
#include "Archive/7Z/SevenZipPackStream.h"
#include "Archive/7Z/SevenZipStoredLzma2Stream.h"
#include "platform/WorkerCount.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

using SevenZipMethods::Kind;

namespace {

constexpr size_t PieceSize = SevenZipFolderReader::PieceSize;
// Decoded pieces waiting to be read, all jobs together: with the pieces
// below and the two the reader holds, 64 MiB.
constexpr size_t BudgetPieces = 52;
// The job being read may always hold this many, so it never waits for
// later jobs to be read.
constexpr size_t HeadPieces = 2;
// Pieces kept for reuse rather than given back.
constexpr size_t SparePieces = 8;
// A job of a cut LZMA2 stream decodes at least this much: setting up a
// decoder costs far less.
constexpr uint64_t SegmentJobBytes = 4 << 20;
// ... and of at least this many bytes of the archive, so that the jobs of a
// stream stay few next to its size, whatever its headers claim.
constexpr uint64_t SegmentJobPackBytes = 64 << 10;
// Branch filters hold back a few bytes until they see what follows: the
// output a little past the limit is decoded too.
constexpr uint64_t FilterLookahead = 64;
constexpr uint64_t BudgetBytes = uint64_t(64) << 20;

// The dictionary a coder's properties ask for, as far as the output needs.
uint64_t dictionaryCost(const SevenZipCoder& coder, uint64_t outSize)
{
    const Kind kind = SevenZipMethods::find(coder.methodId).kind;
    uint64_t dictionary = 0;
    if (kind == Kind::Lzma2 && !coder.properties.empty()) {
        const uint8_t bits = coder.properties[0];
        dictionary = bits >= 40 ? 0xFFFFFFFFull : uint64_t(2 | (bits & 1)) << (bits / 2 + 11);
    } else if (kind == Kind::Lzma && coder.properties.size() >= 5) {
        for (int i = 4; i >= 1; --i)
            dictionary = (dictionary << 8) | coder.properties[static_cast<size_t>(i)];
    }
    return std::min(dictionary, outSize);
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
        if (!got) {
            filled += stream.partialOutput();
            return false;
        }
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

struct SevenZipDecodePool::Job {
    uint32_t folder = 0;
    // A whole folder, or a run of its LZMA2 stream.
    bool whole = true;
    uint64_t packOffset = 0;
    uint64_t packSize = 0;
    // Where its output starts in the folder's LZMA2 stream.
    uint64_t unpackOffset = 0;
    std::vector<uint8_t> properties;
    // The bytes it puts out.
    uint64_t size = 0;
    // What its decoder costs, about.
    uint64_t memory = 0;

    std::deque<std::vector<uint8_t>> ready;
    // Its decoder was set up, or failed to be (openFailed).
    bool opened = false;
    bool openFailed = false;
    bool finished = false;
    // Its reader is done with it.
    bool dropped = false;
    SevenZipError error;
};

struct SevenZipDecodePool::Plan {
    uint32_t folder = 0;
    uint64_t limit = 0;
    size_t firstJob = 0;
    size_t endJob = 0;
    // The LZMA2 stream is cut; these filters, outermost first, stand on it.
    bool segmented = false;
    std::vector<SevenZipFilterSpec> filters;
    uint64_t streamSize = 0;
};

// Reads the jobs of one folder in order, and drops them when it goes.
class SevenZipDecodePool::Output : public SevenZipInStream {
public:
    Output(SevenZipDecodePool& pool, size_t first, size_t end, SevenZipError& error)
        : pool_(pool), first_(first), job_(first), end_(end), error_(error)
    {
    }
    ~Output() override { pool_.release(first_, end_); }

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
            Job& job = pool_.jobs_[job_];
            pool_.changed_.wait(lock, [&job] { return !job.ready.empty() || job.finished; });
            if (!job.ready.empty()) {
                if (current_.capacity() > 0 && pool_.spare_.size() < SparePieces)
                    pool_.spare_.push_back(std::move(current_));
                current_ = std::move(job.ready.front());
                job.ready.pop_front();
                position_ = 0;
                --pool_.held_;
                pool_.changed_.notify_all();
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
            ++job_;
            pool_.head_ = std::max(pool_.head_, job_);
            pool_.changed_.notify_all();
        }
    }

    bool take(std::vector<uint8_t>& piece, size_t size) override
    {
        if (position_ < current_.size())
            return false;
        std::unique_lock<std::mutex> lock(pool_.mutex_);
        for (; job_ != end_; ++job_) {
            pool_.head_ = std::max(pool_.head_, job_);
            Job& job = pool_.jobs_[job_];
            pool_.changed_.wait(lock, [&job] { return !job.ready.empty() || job.finished; });
            if (job.ready.empty() && !job.error)
                continue;
            if (job.ready.empty() || job.ready.front().size() != size)
                return false;
            if (piece.capacity() > 0 && pool_.spare_.size() < SparePieces)
                pool_.spare_.push_back(std::move(piece));
            piece = std::move(job.ready.front());
            job.ready.pop_front();
            --pool_.held_;
            pool_.changed_.notify_all();
            return true;
        }
        pool_.head_ = std::max(pool_.head_, job_);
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

SevenZipDecodePool::SevenZipDecodePool(int fd, const SevenZipDatabase& database, const std::vector<Wanted>& wanted)
    : fd_(fd), database_(database)
{
    const unsigned cores = platform::workerCount();
    for (const Wanted& folder : wanted)
        plan(folder, cores > 1);
    if (jobs_.empty())
        return;
    uint64_t memory = 1;
    for (const Job& job : jobs_)
        memory = std::max(memory, job.memory);
    const uint64_t usable = physicalMemory() / 2;
    const uint64_t byMemory = usable > BudgetBytes ? (usable - BudgetBytes) / memory : 0;
    workers_ = static_cast<unsigned>(std::clamp<uint64_t>(std::min<uint64_t>(byMemory, jobs_.size()), 1, cores));
    start();
}

SevenZipDecodePool::~SevenZipDecodePool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    queue_.waitUntilAllOperationsAreFinished();
}

void SevenZipDecodePool::plan(const Wanted& wanted, bool segments)
{
    const SevenZipFolder& folder = database_.streams.folders.at(wanted.folder);
    Plan plan;
    plan.folder = wanted.folder;
    plan.limit = std::min(wanted.limit, folder.unpackSize());
    plan.firstJob = jobs_.size();

    // Cut only a chain of one-stream filters ending in LZMA2 over the
    // folder's one packed stream: anything else is decoded whole.
    std::vector<uint32_t> firstIn;
    std::vector<uint32_t> firstOut;
    uint32_t in = 0;
    uint32_t out = 0;
    for (const SevenZipCoder& coder : folder.coders) {
        firstIn.push_back(in);
        firstOut.push_back(out);
        in += coder.numInStreams;
        out += coder.numOutStreams;
    }
    const auto ownerOf = [&firstOut](uint32_t outIndex) {
        return static_cast<size_t>(std::upper_bound(firstOut.begin(), firstOut.end(), outIndex) - firstOut.begin() - 1);
    };
    const std::optional<uint32_t> mainOut = folder.mainOutStream();
    std::optional<size_t> lzma2;
    for (std::optional<size_t> coder = mainOut ? std::optional<size_t>(ownerOf(*mainOut)) : std::nullopt;
         segments && coder && plan.filters.size() < folder.coders.size();) {
        const SevenZipCoder& spec = folder.coders[*coder];
        if (spec.numInStreams != 1 || spec.numOutStreams != 1 || firstOut[*coder] >= folder.unpackSizes.size() ||
            folder.unpackSizes[firstOut[*coder]] != folder.unpackSize())
            break;
        const SevenZipMethods::Method method = SevenZipMethods::find(spec.methodId);
        if (method.kind == Kind::Lzma2) {
            lzma2 = *coder;
            break;
        }
        if (method.kind != Kind::Filter)
            break;
        plan.filters.push_back({method.filter, spec.properties, folder.unpackSize()});
        const uint32_t inIndex = firstIn[*coder];
        coder.reset();
        for (const SevenZipBindPair& pair : folder.bindPairs) {
            if (pair.inIndex == inIndex && pair.outIndex < out)
                coder = ownerOf(pair.outIndex);
        }
    }
    std::optional<std::vector<SevenZipLzma2Segment>> cut;
    if (lzma2 && plan.filters.size() + 1 == folder.coders.size() && plan.filters.size() < LZMA_FILTERS_MAX &&
        folder.packedStreams.size() == 1 && folder.packedStreams[0] == firstIn[*lzma2] &&
        folder.firstPackStream < database_.packStreamOffsets.size()) {
        const uint64_t pack = folder.firstPackStream;
        cut = SevenZipLzma2Segments::find(fd_, database_.packStreamOffsets[pack], database_.streams.packSizes[pack],
                                          folder.unpackSize(), SegmentJobBytes, SegmentJobPackBytes);
    }
    if (cut && cut->size() > 1) {
        plan.segmented = true;
        plan.streamSize = folder.unpackSize();
        const uint64_t needed = plan.filters.empty() ? plan.limit : plan.limit + FilterLookahead;
        const SevenZipCoder& coder = folder.coders[*lzma2];
        for (const SevenZipLzma2Segment& segment : *cut) {
            if (segment.unpackOffset >= needed && segment.unpackOffset > 0)
                break;
            Job job;
            job.folder = wanted.folder;
            job.whole = false;
            job.packOffset = segment.packOffset;
            job.packSize = segment.packSize;
            job.unpackOffset = segment.unpackOffset;
            job.properties = coder.properties;
            job.size = segment.unpackSize;
            job.memory = dictionaryCost(coder, segment.unpackSize);
            jobs_.push_back(std::move(job));
        }
    } else {
        plan.filters.clear();
        Job job;
        job.folder = wanted.folder;
        job.size = plan.limit;
        for (uint32_t coder = 0; coder < folder.coders.size(); ++coder) {
            if (firstOut[coder] < folder.unpackSizes.size())
                job.memory += dictionaryCost(folder.coders[coder], folder.unpackSizes[firstOut[coder]]);
        }
        jobs_.push_back(std::move(job));
    }
    plan.endJob = jobs_.size();
    plans_.push_back(std::move(plan));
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
    for (Job& job : jobs_) {
        job.opened = job.finished = true;
        job.error = {SevenZipErrorKind::OutOfResources, "no thread could be started to decode the 7z archive"};
    }
}

void SevenZipDecodePool::work()
{
    for (;;) {
        size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_ || nextJob_ == jobs_.size())
                return;
            index = nextJob_++;
        }
        run(index);
    }
}

bool SevenZipDecodePool::reserve(std::unique_lock<std::mutex>& lock, size_t index, std::vector<uint8_t>& piece)
{
    Job& job = jobs_[index];
    changed_.wait(lock, [&] {
        return stop_ || job.dropped || held_ < BudgetPieces || (index == head_ && job.ready.size() < HeadPieces);
    });
    if (stop_ || job.dropped)
        return false;
    if (!spare_.empty()) {
        piece = std::move(spare_.back());
        spare_.pop_back();
    }
    ++held_;
    return true;
}

void SevenZipDecodePool::finish(size_t index, const SevenZipError& error)
{
    Job& job = jobs_[index];
    job.opened = true;
    job.finished = true;
    if (error && !job.error)
        job.error = error;
    changed_.notify_all();
}

void SevenZipDecodePool::run(size_t index)
{
    Job& job = jobs_[index];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || job.dropped) {
            finish(index, {});
            return;
        }
    }
    SevenZipError error;
    std::unique_ptr<SevenZipFolderDecoder> folder;
    std::unique_ptr<SevenZipLzmaStream> segment;
    bool opened = false;
    if (job.whole) {
        folder = std::make_unique<SevenZipFolderDecoder>(fd_, database_, job.folder);
        opened = folder->open();
        if (!opened)
            error = folder->error();
    } else {
        auto packed = std::make_unique<SevenZipPackStream>(fd_, job.packOffset, job.packSize, error);
        segment = std::make_unique<SevenZipLzmaStream>(std::make_unique<EndMarkedStream>(std::move(packed)), error);
        opened = segment->init({{LZMA_FILTER_LZMA2, job.properties, job.size}});
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened) {
            job.openFailed = true;
            finish(index, error);
            return;
        }
        job.opened = true;
        changed_.notify_all();
    }
    // Pieces of a cut stream end where the folder's pieces do, so a fault
    // falls in the same piece as for one decoder of the whole folder.
    uint64_t offset = job.unpackOffset;
    for (uint64_t left = job.size; left > 0;) {
        std::vector<uint8_t> piece;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!reserve(lock, index, piece)) {
                finish(index, {});
                return;
            }
        }
        piece.resize(static_cast<size_t>(std::min<uint64_t>(left, PieceSize - offset % PieceSize)));
        size_t good = piece.size();
        const bool decoded = folder ? folder->read(piece.data(), piece.size())
                                    : readExactly(*segment, piece.data(), piece.size(), good, error);
        std::lock_guard<std::mutex> lock(mutex_);
        if (job.dropped) {
            --held_;
            finish(index, {});
            return;
        }
        if (!decoded) {
            // What a cut stream decoded before the fault is good.
            if (folder || good == 0) {
                --held_;
            } else {
                piece.resize(good);
                job.ready.push_back(std::move(piece));
            }
            finish(index, folder ? folder->error() : error);
            return;
        }
        left -= piece.size();
        offset += piece.size();
        job.ready.push_back(std::move(piece));
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finish(index, {});
}

void SevenZipDecodePool::release(size_t first, size_t end)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t index = first; index < end; ++index) {
        Job& job = jobs_[index];
        job.dropped = true;
        held_ -= job.ready.size();
        job.ready.clear();
    }
    head_ = std::max(head_, end);
    changed_.notify_all();
}

std::unique_ptr<SevenZipFolderReader> SevenZipDecodePool::open(uint32_t folder, SevenZipError& openError)
{
    // A wanted folder not asked for is not read: its jobs go.
    while (nextPlan_ < plans_.size() && plans_[nextPlan_].folder != folder) {
        release(plans_[nextPlan_].firstJob, plans_[nextPlan_].endJob);
        ++nextPlan_;
    }
    if (nextPlan_ == plans_.size()) {
        openError = {SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged"};
        return nullptr;
    }
    const Plan& plan = plans_[nextPlan_++];
    auto reader = std::make_unique<SevenZipFolderReader>(plan.limit);
    if (!plan.segmented) {
        Job& job = jobs_[plan.firstJob];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&job] { return job.opened; });
            if (job.openFailed)
                openError = job.error;
        }
        if (openError) {
            release(plan.firstJob, plan.endJob);
            return nullptr;
        }
        reader->setSource(std::make_unique<Output>(*this, plan.firstJob, plan.endJob, reader->errorTarget()));
        return reader;
    }
    // The coders are checked as one decoder of the whole folder would.
    SevenZipFolderDecoder check(fd_, database_, folder);
    if (!check.open()) {
        openError = check.error();
        release(plan.firstJob, plan.endJob);
        return nullptr;
    }
    std::unique_ptr<SevenZipInStream> source =
        std::make_unique<Output>(*this, plan.firstJob, plan.endJob, reader->errorTarget());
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

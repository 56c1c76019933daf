#include "Archive/RarExtraction.h"

#include "platform/WorkerCount.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <system_error>
#include <thread>

#include "Archive/ArchiveBase.h"
#include "base/FileUtil.h"
#include "platform/Thread.h"
#include "platform/Wipe.h"

namespace {

// How often decoded bytes are handed to the engine's progress: often enough
// for a progress bar, rarely enough to cost nothing.
constexpr std::chrono::milliseconds ProgressInterval(50);

} // namespace

// One reader and what the library asks it, on the reader's own thread.
class RarExtraction::Worker : public RarReader::Client {
public:
    explicit Worker(RarExtraction& extraction) : reader(*this), extraction_(extraction) {}

    bool shouldStop() override { return extraction_.isStopped(index); }
    std::string passwordRequested() override
    {
        extraction_.passwordRequested_ = true;
        return extraction_.request_.password;
    }

    RarReader reader;
    // The entry whose header the reader read last.
    size_t index = 0;

private:
    RarExtraction& extraction_;
};

struct RarExtraction::Taken {
    std::string name;
    // Nothing when the entry could not be begun at all.
    std::optional<ExtractionDriver::Entry> entry;
};

std::string RarExtraction::selectionKey(std::string_view name)
{
    const size_t first = name.find_first_not_of('/');
    if (first == std::string_view::npos)
        return std::string();
    return std::string(name.substr(first, name.find_last_not_of('/') - first + 1));
}

RarExtraction::RarExtraction(Request request, ExtractionDriver& driver)
    : request_(std::move(request)), driver_(driver), owner_(platform::Thread::current()),
      endIndex_(std::numeric_limits<size_t>::max())
{
    // A short password moved out of a string still sits in its own buffer.
    platform::wipe(request.password);
}

RarExtraction::~RarExtraction()
{
    platform::wipe(request_.password);
}

bool RarExtraction::isStopped(size_t index) const
{
    return owner_.isCancelled() || index >= endIndex_.load();
}

RarExtraction::Outcome RarExtraction::run()
{
    workers_.push_back(std::make_unique<Worker>(*this));
    if (!workers_.front()->reader.open(request_.archivePath, RarReader::OpenMode::Extract)) {
        Outcome failed;
        failed.openFailed = true;
        failed.passwordRequested = passwordRequested_;
        return failed;
    }
    const unsigned available = platform::workerCount();
    const unsigned readers = workers_.front()->reader.isSolid() ? 1 : std::min(available, MaximumReaders);
    while (workers_.size() < readers)
        workers_.push_back(std::make_unique<Worker>(*this));

    std::mutex doneLock;
    std::condition_variable done;
    size_t running = 0;
    std::vector<std::thread> threads;
    for (auto& worker : workers_) {
        std::lock_guard<std::mutex> guard(doneLock);
        try {
            threads.emplace_back([this, &worker, &doneLock, &done, &running] {
                work(*worker);
                std::lock_guard<std::mutex> finished(doneLock);
                --running;
                done.notify_one();
            });
            ++running;
        } catch (const std::system_error&) {
            break; // the readers already running take the share of the others
        }
    }
    if (threads.empty())
        work(*workers_.front());

    // Progress reaches the engine on this thread, as with one reader here.
    std::unique_lock<std::mutex> guard(doneLock);
    while (!done.wait_for(guard, ProgressInterval, [&] { return running == 0; })) {
        guard.unlock();
        driver_.flushProgress();
        guard.lock();
    }
    guard.unlock();
    for (std::thread& thread : threads)
        thread.join();
    driver_.flushProgress();
    return outcome();
}

void RarExtraction::work(Worker& worker)
{
    RarReader& reader = worker.reader;
    // A reader that cannot open the archive leaves its share to the others.
    if (!reader.isOpen() && !reader.open(request_.archivePath, RarReader::OpenMode::Extract))
        return;
    // Passing over an entry split across volumes reads a header for each of
    // its parts, decoding it reads one: only first parts count as entries.
    bool continues = false;
    for (size_t index = 0; !isStopped(index);) {
        worker.index = index;
        const int code = reader.readHeader();
        if (code == RarReader::EndOfArchive)
            return;
        if (code != RarReader::Success) {
            fail(index, archiveIssuesError(), true);
            return;
        }
        const bool isContinuation = continues && reader.isSplitBefore();
        continues = reader.isSplitAfter();
        std::optional<Taken> taken;
        if (!isContinuation)
            taken = take(reader, index++);
        if (taken && taken->entry && taken->entry->wantsData()) {
            if (!decode(reader, *taken, index - 1))
                return;
        } else if (!reader.skip()) {
            fail(index - 1, archiveIssuesError(), true);
        }
    }
}

std::optional<RarExtraction::Taken> RarExtraction::take(RarReader& reader, size_t index)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Every reader sees the headers in the same order, so a reader at an
    // entry nobody took is the first to reach it.
    if (index != nextIndex_ || isStopped(index))
        return std::nullopt;
    ++nextIndex_;
    std::string name = request_.decodeName(reader.name());
    std::string target = name;
    if (Selection* selection = request_.selection) {
        const auto chosen = selection->find(selectionKey(name));
        if (chosen == selection->end())
            return std::nullopt;
        target = chosen->second;
        selection->erase(chosen);
        if (selection->empty())
            endIndex_ = std::min(endIndex_.load(), index + 1);
    }
    return begin(reader, index, std::move(name), target);
}

RarExtraction::Taken RarExtraction::begin(RarReader& reader, size_t index, std::string name,
                                          const std::string& target)
{
    ExtractionDriver::Item item;
    item.name = target;
    item.date = reader.date();
    item.mode = reader.mode();
    item.size = reader.unpackedSize();
    if (reader.isDirectory()) {
        item.kind = ExtractionDriver::Kind::Folder;
    } else {
        switch (reader.redirect()) {
        case RarReader::Redirect::None:
            break;
        case RarReader::Redirect::SymbolicLink:
            item.kind = ExtractionDriver::Kind::SymbolicLink;
            item.linkTarget = reader.redirectTarget();
            break;
        case RarReader::Redirect::Unsupported:
            record(index, archiveFailedToCreateFileError(FileUtil::getFileName(name)));
            return {std::move(name), std::nullopt};
        }
    }
    Taken taken {std::move(name), driver_.begin(item)};
    if (const auto& failed = taken.entry->error())
        record(index, *failed);
    return taken;
}

bool RarExtraction::decode(RarReader& reader, Taken& taken, size_t index)
{
    ExtractionDriver::Entry& entry = *taken.entry;
    const int result = reader.test([&entry](const void* data, size_t length) { return entry.write(data, length); });
    std::optional<platform::Error> failed;
    {
        // Under the lock: a later entry of the same name may be taking the name.
        std::lock_guard<std::mutex> guard(lock_);
        entry.end(result == RarReader::Success);
        failed = entry.error();
    }
    if (result == RarReader::Success) {
        if (failed)
            fail(index, std::move(*failed), false);
        return true;
    }
    if (failed) {
        // A refused piece stops the library inside the entry's data, where
        // it cannot read the next header from; opening the archive again
        // would pass over every entry before it once more, for each such
        // failure. The extraction ends here, as it would for one reader.
        fail(index, std::move(*failed), true);
        return false;
    }
    if (RarReader::isEntryFailure(result)) {
        fail(index, archiveFailedToCreateFileError(FileUtil::getFileName(taken.name)), false);
        return true;
    }
    fail(index, archiveIssuesError(), true);
    return false;
}

void RarExtraction::fail(size_t index, platform::Error error, bool ends)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A reader stopped by cancelling or by an earlier failure fails for that
    // reason, not for one of its own.
    if (isStopped(index))
        return;
    if (!ends) {
        record(index, std::move(error));
        return;
    }
    // Not stopped: this entry comes before any that ended it so far.
    endingFailure_ = Failure {index, std::move(error)};
    endIndex_ = index;
}

void RarExtraction::record(size_t index, platform::Error error)
{
    if (!latestFailure_ || index >= latestFailure_->index)
        latestFailure_ = Failure {index, std::move(error)};
}

RarExtraction::Outcome RarExtraction::outcome()
{
    Outcome result;
    result.passwordRequested = passwordRequested_;
    if (endingFailure_)
        result.error = std::move(endingFailure_->error);
    else if (latestFailure_)
        result.error = std::move(latestFailure_->error);
    return result;
}

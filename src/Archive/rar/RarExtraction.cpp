#include "Archive/rar/RarExtraction.h"

#include <algorithm>
#include <tuple>
#include <variant>

#include "Archive/core/ArchiveBase.h"
#include "Archive/rar/Rar4LinkTarget.h"
#include "base/core/BasicBundle.h"
#include "base/files/FileUtil.h"
#include "platform/WorkerCount.h"
#include "platform/Wipe.h"

// One reader and what the library asks it, on the reader's own thread.
class RarExtraction::Worker : public RarReader::Client {
public:
    explicit Worker(RarExtraction& extraction) : reader(*this), extraction_(extraction) {}

    bool shouldStop() override { return extraction_.workers_.isStopped(index); }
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
    // The library has already gone through the entry's data (a link whose
    // target is its data, as rar 4 keeps links).
    bool dataRead = false;
    // After a failure there, whether the next header can still be read.
    bool canGoOn = true;
};

platform::Error RarExtraction::entryError(int result, const std::string& name, bool isEncrypted)
{
    const std::string fileName = FileUtil::getFileName(name);
    if (RarReader::isWrongPassword(result))
        return archiveWrongPasswordError(fileName);
    if (RarReader::isMissingPassword(result))
        return archiveFailedToCreateFileError(fileName, basicLocalizedString("a password is needed"));
    // Encrypted data decoded with a wrong key fails its checksum: rar 4
    // keeps nothing else to tell a wrong password by.
    if (RarReader::isBadData(result))
        return isEncrypted ? archiveWrongPasswordError(fileName) : archiveDamagedEntryError(fileName);
    return archiveFailedToCreateFileError(fileName);
}

std::string RarExtraction::selectionKey(std::string_view name)
{
    const size_t first = name.find_first_not_of('/');
    if (first == std::string_view::npos)
        return std::string();
    return std::string(name.substr(first, name.find_last_not_of('/') - first + 1));
}

unsigned RarExtraction::readersFor(bool solid, uint64_t entries, uint64_t bytes, unsigned available)
{
    // Below this many bytes an entry, on average, a reader spends more on
    // the headers of the entries it passes over than it saves the others.
    constexpr uint64_t SmallEntryBytes = 1024;
    if (solid || (entries > 0 && bytes / entries < SmallEntryBytes))
        return 1;
    return std::clamp(available, 1u, MaximumReaders);
}

RarExtraction::RarExtraction(Request request, ExtractionDriver& driver)
    : request_(std::move(request)), driver_(driver), workers_(driver)
{
    // A short password moved out of a string still sits in its own buffer.
    platform::wipe(request.password);
}

RarExtraction::~RarExtraction()
{
    platform::wipe(request_.password);
}

RarExtraction::Outcome RarExtraction::run()
{
    readers_.push_back(std::make_unique<Worker>(*this));
    if (!readers_.front()->reader.open(request_.archivePath, RarReader::OpenMode::Extract)) {
        Outcome failed;
        failed.openFailed = true;
        failed.openCause = readers_.front()->reader.failureCause(readers_.front()->reader.openResult());
        failed.passwordRequested = passwordRequested_;
        return failed;
    }
    const bool solid = readers_.front()->reader.isSolid();
    const unsigned available = platform::workerCount();
    auto [entries, bytes] = std::pair(request_.entries, request_.bytes);
    if (entries == 0 && !solid && available > 1)
        std::tie(entries, bytes) = probe();
    const unsigned readers = readersFor(solid, entries, bytes, available);
    while (readers_.size() < readers)
        readers_.push_back(std::make_unique<Worker>(*this));
    workers_.run(readers, [this](unsigned reader) { work(*readers_[reader]); });
    return outcome();
}

std::pair<uint64_t, uint64_t> RarExtraction::probe()
{
    RarReader probe(*readers_.front());
    uint64_t entries = 0;
    uint64_t bytes = 0;
    // Headers only: continued parts of split entries are passed over.
    if (!probe.open(request_.archivePath, RarReader::OpenMode::List))
        return {entries, bytes};
    while (entries < ProbedEntries && !workers_.isStopped(0) && probe.readHeader() == RarReader::Success) {
        ++entries;
        bytes += probe.unpackedSize();
        if (!probe.skip())
            break;
    }
    return {entries, bytes};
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
    bool anyHeader = false;
    for (size_t index = 0; !workers_.isStopped(index);) {
        worker.index = index;
        const int code = reader.readHeader();
        // rar writes no archive without entries: one that ends before its
        // first readable header is damaged, not empty.
        if (code == RarReader::EndOfArchive && !anyHeader && !passwordRequested_)
            workers_.fail(index, archiveIssuesError(ArchiveCause::Truncated), true);
        if (code == RarReader::EndOfArchive)
            return;
        anyHeader = true;
        if (code != RarReader::Success) {
            workers_.fail(index, archiveErrorWithCause(archiveIssuesError(), reader.failureCause(code)), true);
            return;
        }
        const bool isContinuation = continues && reader.isSplitBefore();
        std::optional<Taken> taken;
        // A part whose entry began in a volume before the one opened.
        const bool beganEarlier = !continues && reader.isSplitBefore();
        continues = reader.isSplitAfter();
        if (!isContinuation)
            taken = take(worker, index++, beganEarlier);
        if (taken && taken->dataRead) {
            if (!taken->canGoOn)
                return;
        } else if (taken && taken->entry && taken->entry->wantsData()) {
            if (!decode(reader, *taken, index - 1))
                return;
        } else if (!reader.skip()) {
            workers_.fail(index - 1, archiveErrorWithCause(archiveIssuesError(), reader.skipFailureCause()), true);
        }
    }
}

std::optional<RarExtraction::Taken> RarExtraction::take(Worker& worker, size_t index, bool beganEarlier)
{
    RarReader& reader = worker.reader;
    // Most entries are other readers': that is seen without waiting for the
    // lock, which the reader taking the next entry holds while it makes the
    // entry's file. The answer is one the lock could have given a moment later.
    if (index != nextIndex_.load())
        return std::nullopt;
    std::lock_guard<std::mutex> guard(lock_);
    // Every reader sees the headers in the same order, so a reader at an
    // entry nobody took is the first to reach it.
    if (index != nextIndex_ || workers_.isStopped(index))
        return std::nullopt;
    ++nextIndex_;
    std::string name = request_.decodeName(reader.name(), worker);
    std::string target = name;
    if (Selection* selection = request_.selection) {
        const auto chosen = selection->find(selectionKey(name));
        if (chosen == selection->end())
            return std::nullopt;
        target = chosen->second;
        selection->erase(chosen);
        if (selection->empty())
            workers_.stopAt(index + 1);
    }
    if (beganEarlier) {
        const std::string cause = basicLocalizedString("it begins in an earlier volume, which is needed");
        workers_.fail(index, archiveFailedToCreateFileError(FileUtil::getFileName(name), cause), false);
        return std::nullopt;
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
            if (item.linkTarget.empty())
                return beginLink(reader, index, std::move(name), item);
            break;
        case RarReader::Redirect::Junction:
        case RarReader::Redirect::Unsupported:
            const char* cause = reader.redirect() == RarReader::Redirect::Junction
                                    ? "it is a Windows junction, which is not extracted"
                                    : "its kind of link is not supported";
            workers_.fail(index, archiveFailedToCreateFileError(FileUtil::getFileName(name), basicLocalizedString(cause)),
                          false);
            return {std::move(name), std::nullopt};
        }
    }
    Taken taken {std::move(name), driver_.begin(item)};
    if (const auto& failed = taken.entry->error())
        workers_.fail(index, *failed, false);
    return taken;
}

bool RarExtraction::decode(RarReader& reader, Taken& taken, size_t index)
{
    ExtractionDriver::Entry& entry = *taken.entry;
    const int result = reader.test([&entry](const void* data, size_t length) { return entry.write(data, length); });
    entry.end(result == RarReader::Success);
    std::optional<platform::Error> failed = entry.error();
    if (result == RarReader::Success) {
        if (failed)
            workers_.fail(index, std::move(*failed), false);
        return true;
    }
    if (failed) {
        // A refused piece stops the library inside the entry's data, where
        // it cannot read the next header from; opening the archive again
        // would pass over every entry before it once more, for each such
        // failure. The extraction ends here, as it would for one reader.
        workers_.fail(index, std::move(*failed), true);
        return false;
    }
    return failDecoding(reader, taken.name, result, index);
}

bool RarExtraction::failDecoding(RarReader& reader, const std::string& name, int result, size_t index)
{
    // A volume the set needs is not there: nothing from it on can be read.
    if (reader.lacksVolume()) {
        workers_.fail(index, archiveErrorWithCause(archiveIssuesError(), reader.failureCause(result)), true);
        return false;
    }
    const bool goesOn = RarReader::isEntryFailure(result);
    // A missing password leaves the library inside the entry's data: nothing
    // after it can be read, but the entry still says why.
    if (goesOn || RarReader::isMissingPassword(result))
        workers_.fail(index, entryError(result, name, reader.isEncrypted()), !goesOn);
    else
        workers_.fail(index, archiveErrorWithCause(archiveIssuesError(), reader.failureCause(result)), true);
    return goesOn;
}

RarExtraction::Taken RarExtraction::beginLink(RarReader& reader, size_t index, std::string name,
                                              ExtractionDriver::Item& item)
{
    // Read here, under the lock, so that the link is made in its turn: a
    // later entry below its name must meet it.
    const int result = reader.linkTarget(item.linkTarget);
    Taken taken {std::move(name), std::nullopt, true};
    if (RarReader::isRefusedLink(result)) {
        // The library makes no link whose target leaves its folder; the
        // driver's rule for links is the one every format follows.
        const Rar4LinkTarget::Result read =
            Rar4LinkTarget::read(request_.archivePath, index, reader.crc(), reader.unpackedSize());
        if (const auto* cause = std::get_if<const char*>(&read)) {
            workers_.fail(index,
                          archiveFailedToCreateFileError(FileUtil::getFileName(taken.name), basicLocalizedString(*cause)),
                          false);
            return taken;
        }
        item.linkTarget = std::get<std::string>(read);
    } else if (result != RarReader::Success) {
        taken.canGoOn = failDecoding(reader, taken.name, result, index);
        return taken;
    }
    taken.entry.emplace(driver_.begin(item));
    if (const auto& failed = taken.entry->error())
        workers_.fail(index, *failed, false);
    return taken;
}

RarExtraction::Outcome RarExtraction::outcome()
{
    Outcome result;
    result.passwordRequested = passwordRequested_;
    result.error = workers_.error();
    return result;
}

#include "Archive/zip/ZipExtraction.h"

#include <algorithm>
#include <sys/resource.h>

#include "Archive/core/ArchiveBase.h"
#include "Archive/zip/ZipDataReader.h"
#include "Archive/zip/ZipEntryAttributes.h"
#include "Archive/zip/ZipReader.h"
#include "base/files/FileUtil.h"
#include "platform/WorkerCount.h"

using namespace zipcontainer;

namespace {

constexpr std::size_t ChunkSize = 64 * 1024;
// Longer than any path the system takes: not a link target.
constexpr std::uint64_t MaxLinkTargetSize = 4096;
// A worker takes entries until it holds this much data to write: taking
// them one at a time, workers would spend their time handing the lock over
// rather than in it.
constexpr std::uint64_t BatchBytes = 1 << 20;
constexpr std::size_t MaxBatchEntries = 32;
constexpr std::size_t MaxHeldFiles = 256;
// Small entries keep two workers busy: one makes files under the lock while
// the other writes; each this many bytes of an entry, on average, keep one
// more busy.
constexpr unsigned SmallEntryWorkers = 2;
constexpr std::uint64_t BytesPerWorker = 16 * 1024;

// Files the workers may hold open between taking and writing them, all
// together: two descriptors each, a quarter of the descriptors the process
// may open, so that no file fails for want of one.
std::size_t heldFiles()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return MaxHeldFiles;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 8), 1, MaxHeldFiles);
}

// The causes the reader finds that every engine words alike.
struct EntryCause {
    ZipResult result;
    ArchiveCause cause;
};

constexpr EntryCause EntryCauses[] = {
    {ZipResult::DataError, ArchiveCause::BadData},
    {ZipResult::ShorterThanDeclared, ArchiveCause::ShorterThanHeader},
    {ZipResult::LongerThanDeclared, ArchiveCause::LongerThanHeader},
    {ZipResult::StrongEncryption, ArchiveCause::StrongEncryption},
    {ZipResult::PasswordRequired, ArchiveCause::PasswordNeeded},
    {ZipResult::OverlappingEntries, ArchiveCause::EntriesOverlap},
};

// What the user reads when an entry's data cannot be had: the one cause the
// reader found.
platform::Error entryError(const std::string& name, ZipResult result, std::uint16_t method)
{
    switch (result) {
    case ZipResult::WrongPassword:
        return archiveWrongPasswordError(name);
    case ZipResult::CrcMismatch:
    case ZipResult::AuthenticationFailed:
        return archiveDamagedEntryError(name);
    case ZipResult::UnsupportedMethod:
        return archiveUnsupportedMethodError(name, zipMethodText(method));
    default:
        break;
    }
    for (const EntryCause& known : EntryCauses)
        if (known.result == result)
            return archiveFailedToCreateFileError(name, archiveCauseText(known.cause));
    return archiveFailedToCreateFileError(name, zipResultText(result));
}

} // namespace

struct ZipExtraction::Taken {
    std::size_t index;
    std::string name;
    // What the entry declares it holds.
    std::uint64_t size;
    ExtractionDriver::Entry entry;
    std::unique_ptr<ZipDataReader> data;
    // The entry's compression method, for a failure's message.
    std::uint16_t method;
};

ZipExtraction::ZipExtraction(Request request, ExtractionDriver& driver)
    : request_(std::move(request)), driver_(driver), workers_(driver)
{
}

std::optional<platform::Error> ZipExtraction::run()
{
    const unsigned count = workersFor(request_.entries, request_.bytes, platform::workerCount());
    batchEntries_ = std::clamp<std::size_t>(heldFiles() / count, 1, MaxBatchEntries);
    std::vector<std::vector<std::uint8_t>> buffers(count);
    workers_.run(count, [this, &buffers](unsigned worker) { work(buffers[worker]); });
    return workers_.error();
}

unsigned ZipExtraction::workersFor(std::size_t entries, std::uint64_t bytes, unsigned available)
{
    const std::uint64_t average = bytes / std::max<std::size_t>(entries, 1);
    const std::uint64_t gaining = SmallEntryWorkers + average / BytesPerWorker;
    const std::uint64_t wanted = std::min<std::uint64_t>({gaining, entries, available});
    return static_cast<unsigned>(std::max<std::uint64_t>(wanted, 1));
}

void ZipExtraction::work(std::vector<std::uint8_t>& buffer)
{
    std::vector<Taken> batch;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            std::uint64_t bytes = 0;
            while (batch.size() < batchEntries_ && bytes < BatchBytes && !workers_.isStopped(nextIndex_)) {
                if (std::optional<Taken> taken = take(nextIndex_++, batch, buffer)) {
                    bytes += taken->size;
                    batch.push_back(std::move(*taken));
                }
            }
        }
        if (batch.empty())
            return;
        writeAll(batch, buffer);
    }
}

void ZipExtraction::writeAll(std::vector<Taken>& batch, std::vector<std::uint8_t>& buffer)
{
    for (Taken& taken : batch) {
        // Once cancelled, the files not begun go (as they go away unended);
        // only the one being written when it came is kept.
        if (workers_.isStopped(taken.index))
            break;
        write(taken, buffer);
    }
    batch.clear();
}

std::optional<ZipExtraction::Taken> ZipExtraction::take(std::size_t index, std::vector<Taken>& batch,
                                                        std::vector<std::uint8_t>& buffer)
{
    Step step = request_.walk(index);
    switch (step.kind) {
    case Step::Kind::End:
        workers_.stopAt(index);
        return std::nullopt;
    case Step::Kind::Failed:
        workers_.fail(index, archiveIssuesError(ArchiveCause::BadHeader), true);
        return std::nullopt;
    case Step::Kind::Skip:
        return std::nullopt;
    case Step::Kind::Refused:
        if (step.refusal)
            workers_.fail(index, std::move(*step.refusal), false);
        return std::nullopt;
    case Step::Kind::Entry:
        break;
    }
    // What becomes of a file this worker holds may decide what becomes of
    // this entry, as it would for one worker: the file is written first.
    if (!batch.empty() && driver_.isBegunHere(step.name))
        writeAll(batch, buffer);
    const ZipFileInfo& info = step.info;
    ExtractionDriver::Item item;
    item.name = step.name;
    item.date = zipEntryDate(info);
    item.mode = zipEntryMode(info, step.isFolder ? ZipEntryType::Folder : zipEntryType(info));
    item.size = info.uncompressedSize;
    if (step.isFolder) {
        item.kind = ExtractionDriver::Kind::Folder;
        noteFailure(index, driver_.begin(item));
        return std::nullopt;
    }
    std::unique_ptr<ZipDataReader> data;
    if (const ZipResult opened = request_.reader.openCurrentData(request_.password, data); opened != ZipResult::Ok) {
        failEntry(index, item.name, opened, zipEntryMethod(info));
        return std::nullopt;
    }
    // Opening read the local header, whose timestamp wins over the listed one.
    if (const std::optional<ZipFileInfo> opened = request_.reader.currentFileInfo())
        item.date = zipEntryDate(*opened);
    if (zipEntryType(info) == ZipEntryType::SymbolicLink) {
        makeLink(index, item, *data, info);
        return std::nullopt;
    }
    ExtractionDriver::Entry entry = driver_.begin(item);
    if (!entry.wantsData()) {
        noteFailure(index, entry);
        return std::nullopt;
    }
    return Taken {index, std::move(item.name), item.size, std::move(entry), std::move(data), zipEntryMethod(info)};
}

void ZipExtraction::makeLink(std::size_t index, ExtractionDriver::Item& item, ZipDataReader& data,
                             const ZipFileInfo& info)
{
    if (info.uncompressedSize > MaxLinkTargetSize) {
        failEntry(index, item.name, ZipResult::BadArchive, zipEntryMethod(info));
        return;
    }
    std::vector<std::uint8_t> target(static_cast<std::size_t>(info.uncompressedSize) + 1);
    std::size_t length = 0;
    for (;;) {
        std::size_t got = 0;
        if (const ZipResult read = data.read(target.data() + length, target.size() - length, got);
            read != ZipResult::Ok) {
            failEntry(index, item.name, read, zipEntryMethod(info));
            return;
        }
        if (got == 0)
            break;
        length += got;
    }
    if (length == 0)
        return;
    item.kind = ExtractionDriver::Kind::SymbolicLink;
    item.linkTarget = request_.decodeText(target.data(), length);
    noteFailure(index, driver_.begin(item));
}

void ZipExtraction::write(Taken& taken, std::vector<std::uint8_t>& buffer)
{
    buffer.resize(ChunkSize);
    ZipResult read = ZipResult::Ok;
    bool written = true;
    for (;;) {
        std::size_t got = 0;
        if ((read = taken.data->read(buffer.data(), buffer.size(), got)) != ZipResult::Ok)
            break;
        if (got == 0)
            break;
        if (!taken.entry.write(buffer.data(), got)) {
            written = false;
            break;
        }
    }
    // Its buffers go now, not with the rest of the batch.
    taken.data.reset();
    // Wrong password or damaged data: nothing half-decoded stays behind. A
    // cancelled extraction keeps what it wrote so far.
    taken.entry.end(read == ZipResult::Ok && written);
    noteFailure(taken.index, taken.entry);
    if (read != ZipResult::Ok)
        failEntry(taken.index, taken.name, read, taken.method);
}

void ZipExtraction::noteFailure(std::size_t index, const ExtractionDriver::Entry& entry)
{
    if (const std::optional<platform::Error>& failed = entry.error())
        workers_.fail(index, *failed, false);
}

void ZipExtraction::failEntry(std::size_t index, const std::string& name, ZipResult result, std::uint16_t method)
{
    workers_.fail(index, entryError(FileUtil::getFileName(name), result, method), false);
}

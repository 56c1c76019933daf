/*
 * Lists and extracts a compressed file in one of two ways, chosen by isTar from the name the
 * decoded stream would have. For a tar, one lazily made UTarManager does the work and reads
 * decoded bytes through the TarStreamSource its source opener creates; after the run, how that
 * source ended decides the error. Otherwise CompressedStream is read directly: listing decodes it
 * all to count its size and adds one entry, and extraction writes it into one file.
 */
#include "Archive/stream/TarCompressedArchive.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sys/stat.h>

#include "confined/ExtractionWriter.h"
#include "Archive/stream/StreamCodec.h"
#include "base/files/FileUtil.h"

namespace {

// Listing only counts decoded bytes, so its buffer size only sets how often progress is reported;
// extraction writes each filled buffer in one call.
constexpr size_t DecodeBufferSize = 256 * 1024;
constexpr size_t CopyBufferSize = 1024 * 1024;

// The lambda takes unsigned char so bytes above 127 reach std::tolower as non-negative values, as
// it requires; TGZ then compares equal to tgz.
std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

TarCompressedArchive::TarCompressedArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry,
                                           IActionProgress* actionDelegate, std::string password,
                                           uint64_t fileEncoding)
    : ArchiveBase(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password), fileEncoding)
{
}

void TarCompressedArchive::listFiles()
{
    setError(std::nullopt);
    if (isTar())
        runTar([this] { tarManager_->listFiles(); }, true);
    else
        listSingleFile();
}

void TarCompressedArchive::unArchivePath(const std::string& destination)
{
    unArchivePath(nullptr, destination);
}

void TarCompressedArchive::unArchivePath(const ZipEntry* entry, const std::string& destination)
{
    setError(std::nullopt);
    if (isTar())
        runTar([&] { tarManager_->unArchivePath(entry, destination); }, false);
    else
        extractSingleFile(destination);
}

// A tar's chosen entries all go to one runTar call, so the stream is decoded once for them all;
// other streams use the base class's handling.
void TarCompressedArchive::unArchivePaths(const std::vector<const ZipEntry*>& entries, const std::string& destination)
{
    if (!isTar()) {
        ArchiveBase::unArchivePaths(entries, destination);
        return;
    }
    setError(std::nullopt);
    runTar([&] { tarManager_->unArchivePaths(entries, destination); }, false);
}

// The inner manager exists only after the first tar run and takes these settings when made, so
// later changes must be passed on here too.
void TarCompressedArchive::setActionDelegate(IActionProgress* delegate)
{
    ArchiveBase::setActionDelegate(delegate);
    if (tarManager_)
        tarManager_->setActionDelegate(delegate);
}

void TarCompressedArchive::setFileEncoding(uint64_t encoding)
{
    ArchiveBase::setFileEncoding(encoding);
    if (tarManager_)
        tarManager_->setFileEncoding(encoding);
}

void TarCompressedArchive::setIsArchiveFileTime(bool value)
{
    ArchiveBase::setIsArchiveFileTime(value);
    if (tarManager_)
        tarManager_->setIsArchiveFileTime(value);
}

std::optional<platform::Error> TarCompressedArchive::archiveError() const
{
    if (auto own = ArchiveBase::archiveError())
        return own;
    return tarManager_ ? tarManager_->archiveError() : std::nullopt;
}

// Example: for a.TGZ, when isTarAbbreviation accepts tgz, decodedName gives a.tar, whose extension
// is tar, so the inner tar engine is used.
bool TarCompressedArchive::isTar() const
{
    return lowercased(FileUtil::getFileExtension(decodedName())) == "tar";
}

std::string TarCompressedArchive::decodedName() const
{
    const std::string extension = lowercased(FileUtil::getFileExtension(filePath()));
    const std::string name = FileUtil::getFileNameNoExtension(filePath());
    return isTarAbbreviation(extension) ? name + ".tar" : name;
}

void TarCompressedArchive::runTar(const std::function<void()>& run, bool reportsPositions)
{
    makeTarManager();
    setProgressSize(0);
    // Reset so the previous run's ending cannot decide this run's error; the default outcome,
    // Reading, matches neither branch after run().
    streamReport_ = {};
    TarStreamSource::Progress progress;
    if (reportsPositions)
        progress = [this](uint64_t decoded, uint64_t position) { reportPosition(decoded, position); };
    // Each source gets &streamReport_ and writes its ending there when destroyed, so after run()
    // the report holds the ending of the last source destroyed by then.
    tarManager_->setSourceOpener([this, progress]() -> std::unique_ptr<TarSource> {
        auto source = std::make_unique<TarStreamSource>(filePath(), codec(), progress, &streamReport_);
        // A failed start leaves the source Failed with ReadError, which its destructor still
        // writes to the report, so the run ends in an EIO error.
        if (!source->start())
            return nullptr;
        return source;
    });
    run();
    // What broke the stream is the cause, whatever the tar engine made of
    // the bytes it had before.
    if (isCurrentThreadCancelled() || streamReport_.outcome == TarStreamSource::Outcome::Cancelled)
        errorCancelOpertion();
    else if (streamReport_.outcome == TarStreamSource::Outcome::Failed)
        setStreamError(streamReport_.failure);
}

void TarCompressedArchive::listSingleFile()
{
    setProgressSize(0);
    CompressedStream stream(codec());
    stream.stopWhen([] { return isCurrentThreadCancelled(); });
    if (!stream.open(filePath())) {
        errorFailedOpenFile();
        return;
    }
    std::vector<uint8_t> buffer(DecodeBufferSize);
    uint64_t size = 0;
    for (;;) {
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return;
        }
        // A read of 0 ends the loop; whether that was the stream's end or a failure is told by
        // failure() afterwards.
        const size_t got = stream.read(buffer.data(), buffer.size());
        if (got == 0)
            break;
        size += got;
        reportPosition(got, stream.compressedPosition());
    }
    if (stream.failure() != CompressedStream::Failure::None) {
        setStreamError(stream.failure());
        return;
    }
    auto entry = std::make_shared<ZipEntry>(ZipEntry::Record {.path = decodedName(),
                                                              .compressedSize = FileUtil::getFileSize(filePath()),
                                                              .uncompressedSize = size,
                                                              .date = singleFileDate()});
    entry->addToRootEntry(*rootEntry());
}

// Decodes in full buffers and writes each to one file, abandoning the file whenever the stream
// fails partway.
void TarCompressedArchive::extractSingleFile(const std::string& destination)
{
    setProgressSize(0);
    CompressedStream stream(codec());
    stream.stopWhen([] { return isCurrentThreadCancelled(); });
    if (!stream.open(filePath())) {
        errorFailedOpenFile();
        return;
    }
    // A stream that fails at once makes no file.
    std::vector<uint8_t> buffer(CopyBufferSize);
    // readFull fills the buffer unless the stream ends or fails first, so a short count means
    // nothing more will come.
    size_t got = stream.readFull(buffer.data(), buffer.size());
    if (stream.failure() != CompressedStream::Failure::None) {
        setStreamError(stream.failure());
        return;
    }
    const std::string name = decodedName();
    const std::string target = FileUtil::getCreateFileName(destination, FileUtil::getFileNameNoExtension(name),
                                                           FileUtil::getFileExtension(name));
    ExtractionWriter writer(destination);
    ExtractionFile file = writer.createFile(FileUtil::getFileName(target));
    if (!file.isOpen()) {
        setError(file.error());
        return;
    }
    while (got > 0) {
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return;
        }
        if (auto failed = file.write(buffer.data(), got)) {
            setError(failed);
            return;
        }
        addProgress(static_cast<uint64_t>(got));
        got = stream.readFull(buffer.data(), buffer.size());
    }
    if (stream.failure() != CompressedStream::Failure::None) {
        // A shorter file would pass for the whole one.
        file.abandon();
        setStreamError(stream.failure());
        return;
    }
    // A file that cannot be finished is abandoned as well, as with a failed stream.
    if (auto failed = file.finish()) {
        file.abandon();
        setError(failed);
        return;
    }
    // The date is set only when archive dates are wanted: the header's stored one, else the
    // archive file's modification time.
    if (!isArchiveFileTime())
        return;
    if (auto failed = file.setAttributes(singleFileDate(), std::nullopt))
        setError(failed);
}

// Format problems become archive causes, read and allocation failures carry EIO or ENOMEM as
// system causes, Stopped reports a cancel, and None sets nothing.
void TarCompressedArchive::setStreamError(CompressedStream::Failure failure)
{
    switch (failure) {
    case CompressedStream::Failure::None:
        return;
    case CompressedStream::Failure::NotThisKind:
        errorArchive(ArchiveCause::NotThisKind);
        return;
    case CompressedStream::Failure::Truncated:
        errorArchive(ArchiveCause::Truncated);
        return;
    case CompressedStream::Failure::BadData:
        errorArchive(ArchiveCause::BadData);
        return;
    case CompressedStream::Failure::ReadError:
        setError(archiveErrorWithCause(archiveIssuesError(), archiveSystemCause(EIO)));
        return;
    case CompressedStream::Failure::NoMemory:
        setError(archiveErrorWithCause(archiveIssuesError(), archiveSystemCause(ENOMEM)));
        return;
    case CompressedStream::Failure::Stopped:
        errorCancelOpertion();
        return;
    }
}

// Decoded bytes accumulate in the progress batch; only when add returns nonzero is the delegate
// told, and then with the compressed position rather than a decoded total.
void TarCompressedArchive::reportPosition(uint64_t decodedBytes, uint64_t compressedPosition)
{
    if (progressBatch().add(decodedBytes) != 0 && actionDelegate())
        actionDelegate()->progressUpdateCurrentSize(compressedPosition);
}

// A date from the stream's header wins; without one, the archive file's modification time is used
// with its nanoseconds, and a failed stat gives no date.
std::optional<ArchiveBase::Date> TarCompressedArchive::singleFileDate() const
{
    if (auto stored = storedDate())
        return stored;
    struct stat st {};
    if (::stat(filePath().c_str(), &st) != 0)
        return std::nullopt;
    return DateTime::fromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
}

// Made once and kept across runs; the file-time setting is copied because the constructor does not
// take it.
void TarCompressedArchive::makeTarManager()
{
    if (tarManager_)
        return;
    tarManager_ = std::make_unique<UTarManager>(filePath(), rootEntry(), actionDelegate(), password(), fileEncoding());
    tarManager_->setIsArchiveFileTime(isArchiveFileTime());
}

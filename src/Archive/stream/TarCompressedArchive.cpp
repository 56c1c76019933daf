#include "Archive/stream/TarCompressedArchive.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "confined/ExtractionWriter.h"
#include "Archive/stream/StreamCodec.h"
#include "Archive/stream/TarCompressedInput.h"
#include "Archive/stream/TarTemporaryFile.h"
#include "base/core/BasicBundle.h"
#include "base/files/FileUtil.h"
#include "platform/FileSystem.h"
#include "platform/PathString.h"
#include "platform/StandardPaths.h"
#include "platform/UniqueFd.h"

namespace {

constexpr size_t CopyBufferSize = 1024 * 1024;
constexpr size_t DecodeBufferSize = 256 * 1024;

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

TarCompressedArchive::~TarCompressedArchive()
{
    removeTempFile();
}

void TarCompressedArchive::listFiles()
{
    setError(std::nullopt);
    if (!generateTempFile())
        return;
    if (isTar()) {
        makeTarManager();
        tarManager_->listFiles();
        return;
    }
    auto entry = std::make_shared<ZipEntry>(ZipEntry::Record {.path = FileUtil::getFileName(tempFile_),
                                                              .compressedSize = FileUtil::getFileSize(filePath()),
                                                              .uncompressedSize = FileUtil::getFileSize(tempFile_),
                                                              .date = singleFileDate()});
    entry->addToRootEntry(*rootEntry());
}

void TarCompressedArchive::unArchivePath(const std::string& destination)
{
    unArchivePath(nullptr, destination);
}

void TarCompressedArchive::unArchivePath(const ZipEntry* entry, const std::string& destination)
{
    setError(std::nullopt);
    if (!generateTempFile())
        return;
    if (!isTar()) {
        unArchiveNoTarFormat(destination);
        return;
    }
    makeTarManager();
    tarManager_->unArchivePath(entry, destination);
}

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

bool TarCompressedArchive::generateTempFile()
{
    if (!tempFile_.empty() && FileUtil::isReguralFilePath(tempFile_))
        return true;
    setProgressSize(0);
    TarCompressedInput input;
    if (!input.open(filePath())) {
        errorFailedOpenFile();
        return false;
    }
    removeTempFile();
    const std::string folder = tempItemDirectory();
    if (folder.empty()) {
        setError(tempItemDirectoryError());
        return false;
    }
    const std::string name = temporaryName();
    TarTemporaryFile output(freeSpaceMargin_);
    if (!output.create(platform::appendingPathComponent(folder, name))) {
        const int number = errno;
        FileUtil::deleteFile(folder);
        setError(archiveErrorWithCause(archiveFailedToCreateFileError(name), archiveSystemCause(number)));
        return false;
    }
    tempFile_ = platform::appendingPathComponent(folder, name);
    const bool decoded = decompress(input, output);
    const bool closed = output.close();
    if (decoded && !closed)
        errorFailedToCreateFile(name);
    if (!decoded || !closed) {
        // A partial result is of no use and may be large.
        removeTempFile();
        return false;
    }
    return true;
}

bool TarCompressedArchive::isTar() const
{
    return lowercased(FileUtil::getFileExtension(tempFile_)) == "tar";
}

void TarCompressedArchive::unArchiveNoTarFormat(const std::string& destination)
{
    setProgressSize(0);
    platform::UniqueFd source(::open(tempFile_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) {
        errorFailedOpenFile();
        return;
    }
    const std::string name = FileUtil::getFileName(tempFile_);
    const std::string target = FileUtil::getCreateFileName(destination, FileUtil::getFileNameNoExtension(name),
                                                           FileUtil::getFileExtension(name));
    ExtractionWriter writer(destination);
    ExtractionFile file = writer.createFile(FileUtil::getFileName(target));
    if (!file.isOpen()) {
        setError(file.error());
        return;
    }
    std::vector<uint8_t> buffer(CopyBufferSize);
    for (;;) {
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return;
        }
        const auto n = platform::readSome(source.get(), buffer.data(), buffer.size());
        if (!n) {
            errorArchive();
            return;
        }
        if (*n == 0)
            break;
        if (auto failed = file.write(buffer.data(), *n)) {
            setError(failed);
            return;
        }
        addProgress(static_cast<uint64_t>(*n));
    }
    if (auto failed = file.finish()) {
        file.abandon();
        setError(failed);
        return;
    }
    if (!isArchiveFileTime())
        return;
    if (auto failed = file.setAttributes(singleFileDate(), std::nullopt))
        setError(failed);
}

void TarCompressedArchive::removeTempFile()
{
    if (tempFile_.empty())
        return;
    FileUtil::deleteFile(FileUtil::getFileDirectory(tempFile_));
    tempFile_.clear();
    // It reads the file just removed; a new one gets a new reader.
    tarManager_.reset();
}

bool TarCompressedArchive::decompress(TarCompressedInput& input, TarTemporaryFile& output)
{
    const StreamCodec& format = codec();
    std::vector<uint8_t> buffer(DecodeBufferSize);
    std::unique_ptr<StreamDecoder> decoder;
    bool decodedOne = false;
    for (;;) {
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return false;
        }
        if (!decoder) {
            if (!input.fill(format.magic.size())) {
                setError(archiveErrorWithCause(archiveIssuesError(), archiveSystemCause(EIO)));
                return false;
            }
            if (!input.startsWith(format.magic)) {
                // The end, or trailing bytes that start no stream; a file
                // with no stream at all is not in this format.
                if (!decodedOne)
                    errorArchive(ArchiveCause::NotThisKind);
                return decodedOne;
            }
            decoder = format.open();
            if (!decoder) {
                setError(archiveErrorWithCause(archiveIssuesError(), archiveSystemCause(ENOMEM)));
                return false;
            }
        }
        if (!input.fill(1)) {
            setError(archiveErrorWithCause(archiveIssuesError(), archiveSystemCause(EIO)));
            return false;
        }
        const StreamDecoder::Step step = decoder->step(input.data(), input.available(), buffer.data(), buffer.size());
        input.consume(step.consumed);
        if (step.produced > 0 && !emit(output, buffer.data(), step.produced, input.position()))
            return false;
        switch (step.status) {
        case StreamDecoder::Status::StreamEnd:
            decoder.reset();
            decodedOne = true;
            break;
        case StreamDecoder::Status::Running:
            // A decoder that neither takes nor gives has run out of input
            // inside its stream: the stream is cut short.
            if (step.consumed == 0 && step.produced == 0) {
                errorArchive(ArchiveCause::Truncated);
                return false;
            }
            break;
        case StreamDecoder::Status::Corrupt:
            errorArchive(ArchiveCause::BadData);
            return false;
        }
    }
}

bool TarCompressedArchive::emit(TarTemporaryFile& output, const uint8_t* data, size_t length,
                                uint64_t compressedPosition)
{
    switch (output.write(data, length)) {
    case TarTemporaryFile::Result::Written:
        break;
    case TarTemporaryFile::Result::NoSpace:
        // The folder is named: the user may free room there or point
        // $TMPDIR elsewhere.
        setError(platform::Error(ArchiveErrorDomain, ArchiveErrorFailedToCreateFile,
                                 basicLocalizedString("Not enough free disk space to decompress") + " " +
                                     FileUtil::getFileName(filePath()) + " " + basicLocalizedString("in") + " " +
                                     platform::temporaryParent()));
        return false;
    case TarTemporaryFile::Result::Failed:
        errorFailedToCreateFile(FileUtil::getFileName(tempFile_));
        return false;
    }
    if (progressBatch().add(length) != 0 && actionDelegate())
        actionDelegate()->progressUpdateCurrentSize(compressedPosition);
    return true;
}

std::optional<ArchiveBase::Date> TarCompressedArchive::singleFileDate() const
{
    if (auto stored = storedDate())
        return stored;
    struct stat st {};
    if (::stat(filePath().c_str(), &st) != 0)
        return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                           std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::string TarCompressedArchive::temporaryName() const
{
    const std::string extension = lowercased(FileUtil::getFileExtension(filePath()));
    const std::string name = FileUtil::getFileNameNoExtension(filePath());
    return isTarAbbreviation(extension) ? name + ".tar" : name;
}

void TarCompressedArchive::makeTarManager()
{
    if (tarManager_)
        return;
    tarManager_ = std::make_unique<UTarManager>(tempFile_, rootEntry(), actionDelegate(), password(), fileEncoding());
    tarManager_->setIsArchiveFileTime(isArchiveFileTime());
}

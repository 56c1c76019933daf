#include "Archive/U7ZArchive.h"

#include "Archive/7Z/Archive7ZText.h"
#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/core/ZipEntry.h"
#include "base/core/BasicBundle.h"
#include "base/files/FileUtil.h"

#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>

namespace {

// A stored time as a date: whole seconds, as the listing shows it, or to
// the tick, as extraction with 7z tools gives it. Nothing after the year 9999.
std::optional<ArchiveBase::Date> dateOfFileTime(uint64_t fileTime, bool withFraction)
{
    return DateTime::fromUnix(archive7ZFileTimeToUnixSeconds(fileTime),
                              withFraction ? static_cast<uint32_t>(fileTime % 10000000 * 100) : 0);
}

// Only entries whose time the listing shows get a date.
std::optional<ArchiveBase::Date> entryDate(const SevenZipEntry& entry)
{
    if (!entry.modificationTime || !archive7ZFileTimeToString(*entry.modificationTime))
        return std::nullopt;
    return dateOfFileTime(*entry.modificationTime, true);
}

// Archives made on Unix keep the file's mode in the upper half of the
// attributes, flagged by 0x8000; nothing otherwise.
std::optional<uint32_t> unixMode(const SevenZipEntry& entry)
{
    if (!entry.attributes || !(*entry.attributes & 0x8000) || (*entry.attributes >> 16) == 0)
        return std::nullopt;
    return *entry.attributes >> 16;
}

// The DOS attribute of a file that is not to be written.
constexpr uint32_t DosReadOnly = 0x01;

// Without a Unix mode, a read-only entry loses its write bits, as unzip
// reads DOS attributes; nothing otherwise, so that the writer's defaults
// apply under the umask (0666 for files, 0777 for folders), as for zip and
// rar: an archive made on Windows never makes a file executable.
std::optional<uint32_t> dosMode(const SevenZipEntry& entry)
{
    if (!entry.attributes || !(*entry.attributes & DosReadOnly))
        return std::nullopt;
    return entry.isDir ? 0555 : 0444;
}

bool isSymbolicLink(const std::optional<uint32_t>& mode)
{
    return mode && (*mode & 0170000) == 0120000;
}

// A link's data is its target: a path, never more than a page.
constexpr size_t MaxLinkTarget = 4096;

// Folders get their dates only when dates are kept and a failed or
// cancelled file leaves nothing behind. A cancelled whole extraction ends
// without an error; a cancelled choice ends with one. Progress goes out with
// every piece written (at most Archive7ZChunkSize bytes).
constexpr ExtractionDriver::Rules WholeRules {false, false, false, true};
constexpr ExtractionDriver::Rules ChosenRules {false, false, true, true};

// Hands what the extract driver decodes to the extraction driver.
class DriverSink : public SevenZipSink {
public:
    // names: the file name to use for each archive index; without it, the
    // entries' own names.
    DriverSink(ExtractionDriver& driver, const std::unordered_map<uint32_t, std::string>* names)
        : driver_(driver), names_(names)
    {
    }

    bool begin(uint32_t fileIndex, const SevenZipEntry& entry) override
    {
        item_ = ExtractionDriver::Item();
        item_.name = entry.name;
        if (names_) {
            const auto named = names_->find(fileIndex);
            if (named == names_->end()) {
                driver_.failArchive();
                return false;
            }
            item_.name = named->second;
        }
        item_.date = entryDate(entry);
        item_.mode = unixMode(entry);
        if (!item_.mode)
            item_.mode = dosMode(entry);
        item_.size = entry.size;
        if (entry.isDir) {
            item_.kind = ExtractionDriver::Kind::Folder;
            return !driver_.begin(item_).error();
        }
        if (isSymbolicLink(item_.mode)) {
            // Made at the end, once its target is read.
            item_.kind = ExtractionDriver::Kind::SymbolicLink;
            if (entry.size > MaxLinkTarget) {
                driver_.failEntry(item_.name);
                return false;
            }
            return true;
        }
        file_.emplace(driver_.begin(item_));
        if (!file_->wantsData()) {
            file_.reset();
            return false;
        }
        return true;
    }

    bool write(const uint8_t* data, size_t size) override
    {
        if (item_.kind == ExtractionDriver::Kind::File)
            return file_->write(data, size);
        item_.linkTarget.append(reinterpret_cast<const char*>(data), size);
        return true;
    }

    bool end(bool ok) override
    {
        switch (item_.kind) {
        case ExtractionDriver::Kind::Folder:
        case ExtractionDriver::Kind::HardLink:
        case ExtractionDriver::Kind::Fifo:
            return true;
        case ExtractionDriver::Kind::SymbolicLink:
            return !ok || !driver_.begin(item_).error();
        case ExtractionDriver::Kind::File:
            break;
        }
        file_->end(ok);
        const bool finished = !file_->error();
        file_.reset();
        return !ok || finished;
    }

    bool stopped() const override { return driver_.isStopped(); }

private:
    ExtractionDriver& driver_;
    const std::unordered_map<uint32_t, std::string>* names_;
    ExtractionDriver::Item item_;
    std::optional<ExtractionDriver::Entry> file_;
};

} // namespace

U7ZArchive::U7ZArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                       std::string password, uint64_t fileEncoding)
    : ArchiveBase(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password), fileEncoding)
{
    initParameter();
}

void U7ZArchive::initParameter()
{
    listParameter_.item = this;
    progressParameter_.item = this;
}

int U7ZArchive::archive7ZListEntryCallback(Archive7ZListParameter* parameter)
{
    auto* engine = static_cast<U7ZArchive*>(parameter->item);
    const size_t length = std::strlen(parameter->filename);
    std::string name = engine->charToNSString(reinterpret_cast<const uint8_t*>(parameter->filename), length);
    if (!name.empty()) {
        // The time text's date, taken from the stored time itself: parsing
        // the text costs more than the rest of the listing.
        std::optional<Date> date;
        if (parameter->time[0] != '\0')
            date = dateOfFileTime(parameter->fileTime, false);
        if (parameter->isdir && name.back() != '/')
            name += '/';
        // The index is how the entry is found again at extraction.
        auto node = std::make_shared<ZipEntry>(ZipEntry::Record {.path = name,
                                                                 .file_pos = {0, parameter->index},
                                                                 .compressedSize = parameter->hasPackedSize
                                                                     ? std::optional<uint64_t>(parameter->packedSize)
                                                                     : std::nullopt,
                                                                 .uncompressedSize = parameter->size,
                                                                 .date = date});
        node->addToRootEntry(*engine->rootEntry());
    }
    return isCurrentThreadCancelled() ? 1 : 0;
}

int U7ZArchive::archive7ZProgressCallback(Archive7ZProgressParameter* /*parameter*/)
{
    // Progress is the extraction driver's, counted as the bytes are written.
    return isCurrentThreadCancelled() ? 1 : 0;
}

namespace {

// Where the reader found the archive damaged, as its message says.
struct DamageWord {
    const char* word;
    ArchiveCause cause;
};

constexpr DamageWord DamageWords[] = {
    {"truncated", ArchiveCause::Truncated},
    {"CRC error", ArchiveCause::BadChecksum},
};

// An entry's failure, with how many chosen files after it were left out:
// past damage in a solid block nothing can be decoded.
platform::Error withEntriesAfter(const platform::Error& error, uint64_t count)
{
    if (count == 0)
        return error;
    std::string text = basicLocalizedString(count == 1 ? "and %@ file after it was not extracted"
                                                        : "and %@ files after it were not extracted");
    text.replace(text.find("%@"), 2, std::to_string(count));
    return platform::Error(error.domain(), error.code(), error.localizedDescription() + ", " + text);
}

ArchiveCause damageCause(const SevenZipError& error)
{
    for (const DamageWord& known : DamageWords)
        if (error.message.find(known.word) != std::string::npos)
            return known.cause;
    return ArchiveCause::BadHeader;
}

} // namespace

void U7ZArchive::setDriverError(const SevenZipError& error, bool listing)
{
    const auto describe = [this](const char* text) {
        setError(platform::Error(ArchiveErrorDomain, ArchiveErrorArchive, basicLocalizedString(text)));
    };
    switch (error.kind) {
    case SevenZipErrorKind::OpenFailed:
        if (listing)
            errorFailedOpenFile();
        else
            setError(archiveErrorWithCause(archiveIssuesError(), fileOpenCause(filePath())));
        return;
    case SevenZipErrorKind::NotArchive:
        if (listing)
            errorFailedOpenFile(archiveCauseText(ArchiveCause::NotThisKind));
        else
            errorArchive(ArchiveCause::NotThisKind);
        return;
    case SevenZipErrorKind::Corrupt:
        errorArchive(damageCause(error));
        return;
    case SevenZipErrorKind::OutOfResources:
        setError(archiveErrorWithCause(archiveIssuesError(), error.message));
        return;
    case SevenZipErrorKind::Encrypted:
        describe("Encrypted 7z archives are not supported");
        return;
    case SevenZipErrorKind::UnsupportedMethod:
        if (!error.entry.empty() && !error.method.empty())
            setError(withEntriesAfter(archiveUnsupportedMethodError(FileUtil::getFileName(error.entry), error.method),
                                      error.entriesAfter));
        else
            describe("The 7z archive uses a compression method that is not supported");
        return;
    case SevenZipErrorKind::CrcError:
    case SevenZipErrorKind::DataError:
        if (!error.entry.empty())
            setError(withEntriesAfter(archiveDamagedEntryError(FileUtil::getFileName(error.entry)),
                                      error.entriesAfter));
        else
            errorArchive(error.kind == SevenZipErrorKind::CrcError ? ArchiveCause::BadChecksum
                                                                   : ArchiveCause::BadHeader);
        return;
    default:
        setError(archiveErrorWithCause(archiveIssuesError(), error.message));
        return;
    }
}

void U7ZArchive::listFiles()
{
    setError(std::nullopt);
    SevenZipError error;
    if (archive7ZList(filePath(), archive7ZListEntryCallback, &listParameter_, &error) != 0)
        setDriverError(error, true);
}

void U7ZArchive::unArchivePath(const std::string& destination)
{
    setError(std::nullopt);
    ExtractionDriver driver(*this, destination, WholeRules);
    DriverSink sink(driver, nullptr);
    SevenZipError error;
    const int result = archive7ZExtract(filePath(), nullptr, sink, archive7ZProgressCallback, &progressParameter_,
                                        &error);
    setExtractionError(result, error);
    driver.finish();
}

void U7ZArchive::unArchivePath(const ZipEntry* entry, const std::string& destination)
{
    if (!entry) {
        unArchivePath(destination);
        return;
    }
    setError(std::nullopt);
    extractSubtree(*entry, destination);
}

void U7ZArchive::setExtractionError(int result, const SevenZipError& error)
{
    // What the writer could not do is already the driver's error 5.
    if (result != 0 && error.kind != SevenZipErrorKind::OutputFailed)
        setDriverError(error, false);
}

void U7ZArchive::extractSubtree(const ZipEntry& entry, const std::string& destination)
{
    ExtractionDriver driver(*this, destination, ChosenRules);
    if (driver.shouldStop())
        return;
    std::unordered_map<uint32_t, std::string> names;
    std::vector<uint32_t> indexes;
    for (const ExtractionDriver::Chosen& chosen : driver.choose(entry)) {
        const auto index = static_cast<uint32_t>(chosen.entry->getFilePos().num_of_file);
        if (names.emplace(index, chosen.name).second)
            indexes.push_back(index);
    }
    DriverSink sink(driver, &names);
    SevenZipError error;
    const int result = indexes.empty() ? 0
                                       : archive7ZExtract(filePath(), &indexes, sink, archive7ZProgressCallback,
                                                          &progressParameter_, &error);
    setExtractionError(result, error);
    driver.finish();
    // The pass may have stopped before any byte was written.
    if (isCurrentThreadCancelled())
        errorCancelOpertion();
}

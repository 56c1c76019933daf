#include "Archive/U7ZArchive.h"

#include "Archive/7Z/Archive7ZText.h"
#include "Archive/ExtractionWriter.h"
#include "Archive/ZipEntry.h"
#include "base/BasicBundle.h"

#include <cstring>
#include <functional>
#include <unordered_map>

namespace {

// Every extracted file with a stored time gets all permissions (the
// writer applies the umask), as the engine always did.
constexpr uint32_t FullPermissions = 0777;

// A stored time as a date: whole seconds, as the listing shows it, or to
// the tick, as extraction with 7z tools gives it. Nothing outside the
// clock's range (64-bit nanoseconds: years 1678 to 2262).
std::optional<ArchiveBase::Date> dateOfFileTime(uint64_t fileTime, bool withFraction)
{
    constexpr int64_t ClockRange = 9000000000;
    const int64_t seconds = archive7ZFileTimeToUnixSeconds(fileTime);
    if (seconds < -ClockRange || seconds > ClockRange)
        return std::nullopt;
    const auto fraction = std::chrono::nanoseconds(withFraction ? (fileTime % 10000000) * 100 : 0);
    return ArchiveBase::Date(std::chrono::seconds(seconds)) +
           std::chrono::duration_cast<ArchiveBase::Date::duration>(fraction);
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

bool isSymbolicLink(const std::optional<uint32_t>& mode)
{
    return mode && (*mode & 0170000) == 0120000;
}

// A link's data is its target: a path, never more than a page.
constexpr size_t MaxLinkTarget = 4096;

// Writes what the extract driver hands over through the one safe writer.
class WriterSink : public SevenZipSink {
public:
    // names: the file name to use for each archive index; without it, the
    // entries' own names.
    WriterSink(ExtractionWriter& writer, bool isArchiveFileTime,
               const std::unordered_map<uint32_t, std::string>* names)
        : writer_(writer), isArchiveFileTime_(isArchiveFileTime), names_(names)
    {
    }

    bool begin(uint32_t fileIndex, const SevenZipEntry& entry) override
    {
        name_ = entry.name;
        if (names_) {
            const auto named = names_->find(fileIndex);
            if (named == names_->end())
                return false;
            name_ = named->second;
        }
        date_ = entryDate(entry);
        mode_ = unixMode(entry);
        isDir_ = entry.isDir;
        isLink_ = !isDir_ && isSymbolicLink(mode_);
        linkTarget_.clear();
        if (isDir_) {
            if (writer_.makeFolder(name_, isArchiveFileTime_ ? date_ : std::nullopt))
                return false;
            if (mode_)
                writer_.setAttributes(name_, std::nullopt, *mode_);
            return true;
        }
        if (isLink_)
            return entry.size <= MaxLinkTarget;
        file_ = writer_.createFile(name_);
        file_.setDeclaredSize(entry.size);
        return file_.isOpen();
    }

    bool write(const uint8_t* data, size_t size) override
    {
        if (!isLink_)
            return !file_.write(data, size);
        if (linkTarget_.size() + size > MaxLinkTarget)
            return false;
        linkTarget_.append(reinterpret_cast<const char*>(data), size);
        return true;
    }

    bool end(bool ok) override
    {
        if (isDir_)
            return true;
        if (isLink_) {
            if (!ok || writer_.makeSymbolicLink(name_, linkTarget_))
                return !ok;
            if (date_ && isArchiveFileTime_)
                writer_.setAttributes(name_, date_, std::nullopt);
            return true;
        }
        // A failed entry goes, and so does one that cannot be finished.
        const bool finished = ok && !file_.finish();
        if (!finished)
            file_.abandon();
        // The stored mode when the archive kept one; otherwise, as for every
        // file with a stored time, full permissions (the umask applies).
        else if (mode_ || date_)
            file_.setAttributes(isArchiveFileTime_ ? date_ : std::nullopt, mode_.value_or(FullPermissions));
        file_ = ExtractionFile();
        return finished || !ok;
    }

private:
    ExtractionWriter& writer_;
    bool isArchiveFileTime_;
    const std::unordered_map<uint32_t, std::string>* names_;
    std::string name_;
    std::optional<ArchiveBase::Date> date_;
    std::optional<uint32_t> mode_;
    bool isDir_ = false;
    bool isLink_ = false;
    std::string linkTarget_;
    ExtractionFile file_;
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
        auto node = std::make_shared<ZipEntry>(name, unz_file_pos_s{0, parameter->index}, 0, 0, parameter->size, 0,
                                               std::nullopt, date);
        node->addToRootEntry(*engine->rootEntry());
    }
    return isCurrentThreadCancelled() ? 1 : 0;
}

int U7ZArchive::archive7ZProgressCallback(Archive7ZProgressParameter* parameter)
{
    auto* engine = static_cast<U7ZArchive*>(parameter->item);
    if (parameter->size != 0 && engine->actionDelegate())
        engine->actionDelegate()->progressFinished(parameter->size);
    return isCurrentThreadCancelled() ? 1 : 0;
}

void U7ZArchive::setDriverError(const SevenZipError& error, bool listing)
{
    const auto describe = [this](const char* text) {
        setError(platform::Error(ArchiveErrorDomain, ArchiveErrorArchive, basicLocalizedString(text)));
    };
    switch (error.kind) {
    case SevenZipErrorKind::OpenFailed:
    case SevenZipErrorKind::NotArchive:
        if (listing)
            errorFailedOpenFile();
        else
            errorArchive();
        return;
    case SevenZipErrorKind::Encrypted:
        describe("Encrypted 7z archives are not supported");
        return;
    case SevenZipErrorKind::UnsupportedMethod:
        describe("The 7z archive uses a compression method that is not supported");
        return;
    default:
        errorArchive();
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
    ExtractionWriter writer(destination);
    WriterSink sink(writer, isArchiveFileTime(), nullptr);
    SevenZipError error;
    const int result = archive7ZExtract(filePath(), nullptr, sink, archive7ZProgressCallback, &progressParameter_,
                                        &error);
    writer.finishFolders();
    // A cancelled whole extraction ends without an error.
    if (result != 0)
        setDriverError(error, false);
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

void U7ZArchive::extractSubtree(const ZipEntry& entry, const std::string& destination)
{
    ExtractionWriter writer(destination);
    std::unordered_map<uint32_t, std::string> names;
    std::vector<uint32_t> indexes;
    bool folderFailed = false;
    const std::function<void(const ZipEntry&, const std::string&)> gather = [&](const ZipEntry& node,
                                                                                const std::string& name) {
        if (node.isLeaf()) {
            const auto index = static_cast<uint32_t>(node.getFilePos().num_of_file);
            if (names.emplace(index, name).second)
                indexes.push_back(index);
            return;
        }
        folderFailed |= writer.makeFolder(name, isArchiveFileTime() ? node.date() : std::nullopt).has_value();
        for (const auto& child : node.childEntries())
            gather(*child, name + "/" + child->name());
    };
    gather(entry, entry.name());

    WriterSink sink(writer, isArchiveFileTime(), &names);
    SevenZipError error;
    const int result = indexes.empty() ? 0
                                       : archive7ZExtract(filePath(), &indexes, sink, archive7ZProgressCallback,
                                                          &progressParameter_, &error);
    writer.finishFolders();
    if (result != 0)
        setDriverError(error, false);
    else if (folderFailed)
        errorArchive();
    if (!entry.isLeaf() && isCurrentThreadCancelled())
        errorCancelOpertion();
}

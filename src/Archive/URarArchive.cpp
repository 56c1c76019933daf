/*
 * Lists and extracts RAR archives for the shared archive base, reading headers through `reader_`
 * and handing extraction to `RarExtraction`. Listing walks every header first, merging the volume
 * parts of split entries and collecting raw non-Unicode names for charset detection, and only then
 * decodes the names and builds the entry tree. `isEncrypted` opens in header-only mode and stops
 * at the first encrypted header. Extraction of a subtree maps each archive path to a target
 * relative to the chosen entry's parent and treats any wanted file still selected afterwards as
 * not created. Each operation that opens the archive closes it again through `OpenedArchive`.
 */
#include "Archive/URarArchive.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

#include "Archive/ExtractionWriter.h"
#include "Archive/RarExtraction.h"
#include "Archive/ZipEntry.h"
#include "base/FileUtil.h"
#include "base/StringEncoding.h"

namespace {

// Names collected for charset detection stop growing past this.
constexpr size_t MaximumCollectedNames = 1048576;

// The path of a node below the folder `base` (both without outer slashes).
std::string relativeTo(const std::string& path, const std::string& base)
{
    // An empty base means the node is already relative.
    if (base.empty())
        return path;
    // The slash test keeps a sibling sharing a prefix from matching: with base "a/b", "a/b/c.txt"
    // becomes "c.txt", but "a/bc/d" is returned whole.
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
        return path.substr(base.size() + 1);
    return path;
}

// Closes the engine's archive when the operation that opened it returns.
class OpenedArchive {
public:
    explicit OpenedArchive(URarArchive& engine) : engine_(engine) {}
    // Closing on scope exit means early breaks and errors inside the loop still release the
    // archive.
    ~OpenedArchive() { engine_.closeArchive(); }
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

private:
    URarArchive& engine_;
};

} // namespace

// One listed header, kept until the names can be decoded: detection needs
// all the raw names first.
struct URarArchive::ListedRecord {
    // Raw header bytes, undecoded, so the same bytes can feed detection now and decoding later.
    std::string nameBytes;
    bool isUnicode = false;
    bool isDirectory = false;
    uint32_t crc = 0;
    // For a split entry this is the sum over all its volume parts.
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    uint16_t flags = 0;
    std::optional<Date> date;
};

URarArchive::URarArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding)
    : ArchiveBase(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password), fileEncoding),
      reader_(*this)
{
}

URarArchive::~URarArchive()
{
    // The archive may still be open if an operation was interrupted by an exception.
    closeArchive();
}

bool URarArchive::openArchive(const std::string& path, OpenMode mode)
{
    // Each open clears the previous error and closes any archive left open, so calls can follow
    // one another freely.
    setError(std::nullopt);
    closeArchive();
    setProgressSize(0);
    if (!reader_.open(path, mode)) {
        errorFailedOpenFile();
        return false;
    }
    // The flag is only ever raised here; callers reset it before opening.
    if (reader_.hasEncryptedHeaders())
        encryptedHeaders_ = true;
    return true;
}

void URarArchive::closeArchive()
{
    // The lock keeps two closes, from the destructor and an `OpenedArchive`, from working on
    // `reader_` at the same time.
    std::lock_guard<std::mutex> lock(closeLock_);
    reader_.close();
}

bool URarArchive::shouldStop()
{
    return isCurrentThreadCancelled();
}

std::string URarArchive::passwordRequested()
{
    // Asking for a password both marks the archive as protected and records that the question came
    // up, which `listFiles` uses to tell a missing password from a damaged archive; the answer is
    // the stored password.
    setContainsPassowrd(true);
    passwordRequested_ = true;
    return password();
}

void URarArchive::unpacked(uint64_t bytes)
{
    addProgress(bytes);
}

std::string URarArchive::decodeName(const std::string& bytes, bool isUnicode) const
{
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string text = bytes;
    // Non-Unicode names go through the detector-aware conversion; Unicode names stay as given
    // unless the user chose a charset, and a failed decode keeps the original bytes.
    if (!isUnicode)
        text = ArchiveBase::charToNSString(raw, bytes.size());
    else if (fileEncoding() != NoEncoding)
        if (auto decoded = StringEncoding::decode(raw, bytes.size(), fileEncoding()))
            text = std::move(*decoded);
    // Replaced after decoding, so a multibyte character containing the backslash byte is not
    // split.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string URarArchive::charToNSString(const RARHeaderDataEx& header) const
{
    const RarReader::Name name = RarReader::nameOf(header);
    return decodeName(name.bytes, name.isUnicode);
}

URarArchive::Date URarArchive::MSDOSDateTimeToNSDate(uint32_t value)
{
    // An empty zone name selects the default time zone in the overload below.
    return MSDOSDateTimeToNSDate(value, "");
}

URarArchive::Date URarArchive::MSDOSDateTimeToNSDate(uint32_t value, std::string_view timeZone)
{
    // The calendar takes ownership of this zone object.
    icu::TimeZone* zone = timeZone.empty()
                              ? icu::TimeZone::createDefault()
                              : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                                    icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size()))));
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone, status);
    // Clearing first drops the current time so milliseconds stay zero.
    calendar.clear();
    // DOS packs the fields into bits: year since 1980 from bit 25, month from bit 21, day from 16,
    // hour from 11, minute from 5, and seconds halved in the low five bits. A year field of 45
    // gives 2025, a month field of 3 becomes ICU's 2 because ICU months start at 0, and a seconds
    // field of 10 gives 20.
    calendar.set(static_cast<int32_t>((value >> 25) + 1980), static_cast<int32_t>((value >> 21) & 0xF) - 1,
                 static_cast<int32_t>((value >> 16) & 0x1F), static_cast<int32_t>((value >> 11) & 0x1F),
                 static_cast<int32_t>((value >> 5) & 0x3F), static_cast<int32_t>((value & 0x1F) * 2));
    const UDate milliseconds = calendar.getTime(status);
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::milliseconds(static_cast<int64_t>(milliseconds))));
}

bool URarArchive::isRarPart(std::string_view path)
{
    // The extension before the last one, lowercased, must begin with "part"; a name with a single
    // extension yields an empty inner extension and fails.
    std::string inner = FileUtil::getFileExtension(FileUtil::getFileNameNoExtension(path));
    std::transform(inner.begin(), inner.end(), inner.begin(), [](unsigned char c) { return std::tolower(c); });
    return inner.rfind("part", 0) == 0;
}

// --- listing ----------------------------------------------------------------

void URarArchive::listFiles()
{
    // Both flags are reset so the outcome reflects only this listing.
    passwordRequested_ = false;
    encryptedHeaders_ = false;
    // The split-aware mode lets the walk see the headers of later volumes.
    if (!openArchive(filePath(), OpenMode::ListIncludingSplit)) {
        if (passwordRequested_) {
            setIsEncryptedFileName(true);
            // Without a password this is the question the caller has to ask,
            // not a failure; with one, the password was wrong.
            if (!hasPassword())
                setError(std::nullopt);
        }
        return;
    }
    // Records outlive the open archive: names are decoded only after it is closed and detection
    // has run.
    std::vector<ListedRecord> records;
    {
        OpenedArchive opened(*this);
        int code = RarReader::Success;
        // A cancel ends the loop with a Success code, so it reports no archive error.
        while ((code = reader_.readHeader()) == RarReader::Success && !isCurrentThreadCancelled()) {
            RarReader::Name name = reader_.name();
            // A part is merged only into the record just before it with identical raw name bytes;
            // otherwise it becomes a record of its own.
            if (reader_.isSplitBefore() && !records.empty() && records.back().nameBytes == name.bytes) {
                // The next volume's part of a split entry: only its packed size adds up.
                records.back().packedSize += reader_.packedSize();
            } else {
                // The size is checked before appending, so the collected data may exceed the limit
                // by one name.
                if (!name.isUnicode && encodingData() && encodingData()->size() <= MaximumCollectedNames)
                    appendDataToEncodingData(reinterpret_cast<const uint8_t*>(name.bytes.data()), name.bytes.size());
                if (reader_.isEncrypted())
                    setContainsPassowrd(true);
                records.push_back({std::move(name.bytes), name.isUnicode, reader_.isDirectory(), reader_.crc(),
                                   reader_.packedSize(), reader_.unpackedSize(), reader_.flags(), reader_.date()});
            }
            // A skip failure after a cancel is expected and not reported.
            if (!reader_.skip()) {
                if (!isCurrentThreadCancelled())
                    errorArchive();
                break;
            }
        }
        // Any code other than end of archive is reported, but the records read so far are still
        // listed.
        if (code != RarReader::Success && code != RarReader::EndOfArchive && !isCurrentThreadCancelled())
            errorArchive();
    }
    // Runs after the archive is closed, on all names collected.
    convertDetectorEncoding();
    addListedNodes(records);
    // A password request during the walk also marks file names as encrypted.
    if (passwordRequested_ || encryptedHeaders_)
        setIsEncryptedFileName(true);
}

void URarArchive::addListedNodes(std::vector<ListedRecord>& records)
{
    for (ListedRecord& record : records) {
        // Decoded here rather than during the walk, after detection has settled the charset.
        std::string path = decodeName(record.nameBytes, record.isUnicode);
        if (path.empty())
            continue;
        // A folder is known by its header, so it meets the folder its
        // entries made under the same name instead of standing beside it.
        if (record.isDirectory && path.back() != '/')
            path += '/';
        // The position is left empty: RAR extraction finds entries by name, not by offset.
        auto node = std::make_shared<ZipEntry>(path, unz_file_pos_s {}, record.crc, record.packedSize,
                                               record.unpackedSize, record.flags, std::nullopt, record.date);
        node->addToRootEntry(*rootEntry());
    }
}

// --- encryption test ----------------------------------------------------------

bool URarArchive::isEncrypted()
{
    // A known answer, or a password already seen, ends the test without opening the archive.
    if (containsPassowrd_ || isCheckContainsPassword())
        return containsPassowrd_;
    encryptedHeaders_ = false;
    // Headers only: nothing is decompressed to find out.
    if (openArchive(filePath(), OpenMode::List)) {
        OpenedArchive opened(*this);
        // Encrypted headers are recorded by `openArchive`; the header loop is then skipped
        // entirely.
        if (encryptedHeaders_)
            setContainsPassowrd(true);
        while (!containsPassowrd_ && reader_.readHeader() == RarReader::Success) {
            if (isCurrentThreadCancelled()) {
                errorCancelOpertion();
                break;
            }
            if (reader_.isEncrypted()) {
                setContainsPassowrd(true);
                break;
            }
            if (!reader_.skip()) {
                errorArchive();
                break;
            }
        }
    } else if (!containsPassowrd_) {
        return false;
    }
    setIsContainsPassword(containsPassowrd_);
    setIsCheckContainsPassword(true);
    return containsPassowrd_;
}

// --- extraction ---------------------------------------------------------------

void URarArchive::unArchivePath(const std::string& destination)
{
    setError(std::nullopt);
    ExtractionWriter writer(destination);
    extractEntries(writer, nullptr);
    // A folder failure is reported only when extraction left no error of its own.
    if (auto failed = writer.finishFolders(); failed && !archiveError())
        setError(failed);
}

void URarArchive::unArchivePath(const ZipEntry* entry, const std::string& destination)
{
    if (!entry) {
        unArchivePath(destination);
        return;
    }
    setError(std::nullopt);
    // For an entry "docs/img/a.png" the base is "docs/img", so the file is written as "a.png" in
    // the destination.
    const std::string path = RarExtraction::selectionKey(entry->path());
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? std::string() : path.substr(0, slash);

    ExtractionWriter writer(destination);
    Selection selection;
    std::vector<std::string> wantedFiles;
    unArchiveAssignDetailPath(*entry, base, writer, selection, wantedFiles);
    // An empty selection would mean everything, so nothing is extracted in that case.
    if (!selection.empty())
        extractEntries(writer, &selection);
    if (!archiveError()) {
        // Only the first wanted file still in the selection after the run is reported, and only
        // without an archive error.
        for (const std::string& name : wantedFiles)
            if (selection.count(name)) {
                errorFailedToCreateFile(FileUtil::getFileName(name));
                break;
            }
    }
    if (auto failed = writer.finishFolders(); failed && !archiveError())
        setError(failed);
}

void URarArchive::unArchiveAssignDetailPath(const ZipEntry& entry, const std::string& base, ExtractionWriter& writer,
                                            Selection& selection, std::vector<std::string>& wantedFiles)
{
    const std::string path = RarExtraction::selectionKey(entry.path());
    const std::string target = relativeTo(path, base);
    if (entry.isLeaf()) {
        // The key maps to the target name, relative to the base.
        selection.emplace(path, target);
        wantedFiles.push_back(path);
        return;
    }
    if (!target.empty()) {
        // Folders the listing made have no header: they are made here.
        if (auto failed = writer.makeFolder(target, isArchiveFileTime() ? entry.date() : std::nullopt))
            setError(failed);
        // Selected too, so the folder's own header, if any, maps to the same target.
        selection.emplace(path, target);
    }
    for (const auto& child : entry.childEntries())
        unArchiveAssignDetailPath(*child, base, writer, selection, wantedFiles);
}

void URarArchive::extractEntries(ExtractionWriter& writer, Selection* selection)
{
    // Extraction progress starts from zero whatever listing counted.
    setProgressSize(0);
    if (isCurrentThreadCancelled()) {
        errorCancelOpertion();
        return;
    }
    RarExtraction::Request request;
    request.archivePath = filePath();
    request.password = password();
    request.keepDates = isArchiveFileTime();
    // The same decoding as the listing, so selection keys and archive names agree.
    request.decodeName = [this](const RarReader::Name& name) { return decodeName(name.bytes, name.isUnicode); };
    request.selection = selection;
    RarExtraction extraction(std::move(request), writer);
    const RarExtraction::Outcome outcome = extraction.run([this](uint64_t bytes) { addProgress(bytes); });
    // Recorded so later callers know the archive needs a password.
    if (outcome.passwordRequested)
        setContainsPassowrd(true);
    if (outcome.openFailed)
        errorFailedOpenFile();
    else if (outcome.error)
        setError(outcome.error);
    // Checked after the run so a cancel during extraction overrides other outcomes.
    if (isCurrentThreadCancelled())
        errorCancelOpertion();
}

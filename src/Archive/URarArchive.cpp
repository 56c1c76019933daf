#include "Archive/URarArchive.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "Archive/ExtractionWriter.h"
#include "Archive/ZipEntry.h"
#include "base/FileUtil.h"
#include "base/StringEncoding.h"

// Last: its platform macros (LONG, HANDLE, UINT...) would break other headers.
#include <unrar/dll.hpp>

static_assert(static_cast<unsigned>(URarArchive::OpenMode::List) == RAR_OM_LIST);
static_assert(static_cast<unsigned>(URarArchive::OpenMode::Extract) == RAR_OM_EXTRACT);
static_assert(static_cast<unsigned>(URarArchive::OpenMode::ListIncludingSplit) == RAR_OM_LIST_INCSPLIT);
static_assert(sizeof(LPARAM) >= sizeof(void*));

namespace {

// Names collected for charset detection stop growing past this.
constexpr size_t MaximumCollectedNames = 1048576;
// The library marks a wide name it could not make from the raw bytes with
// this character, followed by the bytes mapped to private-use characters.
constexpr wchar_t UnconvertedNameMark = 0xFFFE;
// Host systems whose attributes are Unix modes.
constexpr unsigned HostUnix = 3;
// Link kinds of a header's redirection.
constexpr unsigned RedirectUnixSymlink = 1;
constexpr unsigned RedirectWindowsSymlink = 2;
// Seconds between 1601-01-01 (Windows file times) and 1970-01-01.
constexpr int64_t FileTimeEpochOffset = 11644473600LL;

// Results of RARProcessFile that fail the entry but leave the archive
// readable: the next header can still be read.
constexpr std::array<int, 3> EntryFailures = {ERAR_BAD_DATA, ERAR_BAD_PASSWORD, ERAR_MISSING_PASSWORD};

bool isEntryFailure(int result)
{
    return std::find(EntryFailures.begin(), EntryFailures.end(), result) != EntryFailures.end();
}

int CALLBACK rarCallback(UINT message, LPARAM userData, LPARAM parameter1, LPARAM parameter2)
{
    auto* engine = reinterpret_cast<URarArchive*>(userData);
    return engine->handleCallback(message, parameter1, parameter2);
}

// Closes the engine's archive when the operation that opened it returns.
class OpenedArchive {
public:
    explicit OpenedArchive(URarArchive& engine) : engine_(engine) {}
    ~OpenedArchive() { engine_.closeArchive(); }
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

private:
    URarArchive& engine_;
};

template <typename Char>
size_t boundedLength(const Char* text, size_t capacity)
{
    size_t length = 0;
    while (length < capacity && text[length] != 0)
        ++length;
    return length;
}

// wchar_t holds UTF-32 here; invalid code points become U+FFFD.
std::string wideToUtf8(const wchar_t* text, size_t length)
{
    std::vector<UChar32> points(text, text + length);
    std::string utf8;
    icu::UnicodeString::fromUTF32(points.data(), static_cast<int32_t>(points.size())).toUTF8String(utf8);
    return utf8;
}

// The archive's own bytes of a name: the Unicode name as UTF-8, or the raw
// 8-bit name when the library could not convert it.
struct RarName {
    std::string bytes;
    bool isUnicode = false;
};

RarName rarName(const RARHeaderDataEx& header)
{
    const wchar_t* wide = header.FileNameW;
    const size_t wideLength = boundedLength(wide, std::size(header.FileNameW));
    if (wideLength > 0 && std::find(wide, wide + wideLength, UnconvertedNameMark) == wide + wideLength)
        return {wideToUtf8(wide, wideLength), true};
    return {std::string(header.FileName, boundedLength(header.FileName, std::size(header.FileName))), false};
}

std::string trimmedSlashes(std::string_view path)
{
    const size_t first = path.find_first_not_of('/');
    if (first == std::string_view::npos)
        return std::string();
    return std::string(path.substr(first, path.find_last_not_of('/') - first + 1));
}

// The path of a node below the folder `base` (both without outer slashes).
std::string relativeTo(const std::string& path, const std::string& base)
{
    if (base.empty())
        return path;
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
        return path.substr(base.size() + 1);
    return path;
}

// Copies the password into the library's buffer of `capacity` characters.
template <typename Char>
void copyPassword(const std::basic_string<Char>& password, Char* buffer, long capacity)
{
    if (capacity <= 0)
        return;
    const size_t count = std::min(password.size(), static_cast<size_t>(capacity - 1));
    std::copy_n(password.begin(), count, buffer);
    buffer[count] = 0;
}

std::wstring utf8ToWide(const std::string& text)
{
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::vector<UChar32> points(static_cast<size_t>(unicode.countChar32()) + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unicode.toUTF32(points.data(), static_cast<int32_t>(points.size()), status);
    if (U_FAILURE(status))
        return std::wstring();
    return std::wstring(points.begin(), points.begin() + length);
}

} // namespace

// One listed header, kept until the names can be decoded: detection needs
// all the raw names first.
struct URarArchive::ListedRecord {
    std::string nameBytes;
    bool isUnicode = false;
    bool isDirectory = false;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    uint16_t flags = 0;
    std::optional<Date> date;
};

URarArchive::URarArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding)
    : ArchiveBase(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password), fileEncoding),
      redirectBuffer_(4096)
{
}

URarArchive::~URarArchive()
{
    closeArchive();
}

bool URarArchive::openArchive(const std::string& path, OpenMode mode)
{
    setError(std::nullopt);
    closeArchive();
    header_ = std::make_unique<RARHeaderDataEx>();
    flags_ = std::make_unique<RAROpenArchiveDataEx>();
    arcName_ = path;
    flags_->ArcName = arcName_.data();
    flags_->ArcNameW = nullptr;
    flags_->OpenMode = static_cast<unsigned>(mode);
    flags_->CmtBuf = nullptr;
    // Encrypted headers are decrypted while opening: the password must be
    // reachable through the callback already.
    flags_->Callback = rarCallback;
    flags_->UserData = reinterpret_cast<LPARAM>(this);
    setProgressSize(0);
    rarFile_ = RAROpenArchiveEx(flags_.get());
    if (!rarFile_ || flags_->OpenResult != ERAR_SUCCESS) {
        errorFailedOpenFile();
        closeArchive();
        return false;
    }
    if (flags_->Flags & ROADF_ENCHEADERS)
        encryptedHeaders_ = true;
    header_->CmtBuf = nullptr;
    return true;
}

void URarArchive::closeArchive()
{
    std::lock_guard<std::mutex> lock(closeLock_);
    if (rarFile_)
        RARCloseArchive(rarFile_);
    rarFile_ = nullptr;
    flags_.reset();
    header_.reset();
}

int URarArchive::readHeader()
{
    header_->CmtBuf = nullptr;
    redirectBuffer_[0] = 0;
    header_->RedirName = redirectBuffer_.data();
    header_->RedirNameSize = static_cast<unsigned>(redirectBuffer_.size());
    return RARReadHeaderEx(rarFile_, header_.get());
}

bool URarArchive::skipEntry()
{
    return RARProcessFile(rarFile_, RAR_SKIP, nullptr, nullptr) == ERAR_SUCCESS;
}

int URarArchive::handleCallback(unsigned message, long parameter1, long parameter2)
{
    if (isCurrentThreadCancelled())
        return -1;
    switch (message) {
    case UCM_NEEDPASSWORDW:
    case UCM_NEEDPASSWORD:
        setContainsPassowrd(true);
        passwordRequested_ = true;
        if (!hasPassword())
            return -1;
        if (message == UCM_NEEDPASSWORDW)
            copyPassword(utf8ToWide(password()), reinterpret_cast<wchar_t*>(parameter1), parameter2);
        else
            copyPassword(password(), reinterpret_cast<char*>(parameter1), parameter2);
        return 1;
    case UCM_PROCESSDATA:
        if (sink_)
            sink_->write(reinterpret_cast<const void*>(parameter1), static_cast<size_t>(parameter2));
        addProgress(static_cast<uint64_t>(parameter2));
        return 1;
    case UCM_CHANGEVOLUME:
    case UCM_CHANGEVOLUMEW:
        // Asked for a volume that is not there: nobody will supply it.
        return parameter2 == RAR_VOL_ASK ? -1 : 1;
    default:
        return 0;
    }
}

std::string URarArchive::decodeName(const std::string& bytes, bool isUnicode) const
{
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string text = bytes;
    if (!isUnicode)
        text = ArchiveBase::charToNSString(raw, bytes.size());
    else if (fileEncoding() != NoEncoding)
        if (auto decoded = StringEncoding::decode(raw, bytes.size(), fileEncoding()))
            text = std::move(*decoded);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string URarArchive::charToNSString(const RARHeaderDataEx& header) const
{
    const RarName name = rarName(header);
    return decodeName(name.bytes, name.isUnicode);
}

URarArchive::Date URarArchive::MSDOSDateTimeToNSDate(uint32_t value)
{
    return MSDOSDateTimeToNSDate(value, "");
}

URarArchive::Date URarArchive::MSDOSDateTimeToNSDate(uint32_t value, std::string_view timeZone)
{
    icu::TimeZone* zone = timeZone.empty()
                              ? icu::TimeZone::createDefault()
                              : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                                    icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size()))));
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone, status);
    calendar.clear();
    calendar.set(static_cast<int32_t>((value >> 25) + 1980), static_cast<int32_t>((value >> 21) & 0xF) - 1,
                 static_cast<int32_t>((value >> 16) & 0x1F), static_cast<int32_t>((value >> 11) & 0x1F),
                 static_cast<int32_t>((value >> 5) & 0x3F), static_cast<int32_t>((value & 0x1F) * 2));
    const UDate milliseconds = calendar.getTime(status);
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::milliseconds(static_cast<int64_t>(milliseconds))));
}

bool URarArchive::isRarPart(std::string_view path)
{
    std::string inner = FileUtil::getFileExtension(FileUtil::getFileNameNoExtension(path));
    std::transform(inner.begin(), inner.end(), inner.begin(), [](unsigned char c) { return std::tolower(c); });
    return inner.rfind("part", 0) == 0;
}

std::optional<URarArchive::Date> URarArchive::headerDate() const
{
    const uint64_t fileTime = (static_cast<uint64_t>(header_->MtimeHigh) << 32) | header_->MtimeLow;
    if (fileTime != 0) {
        const auto since1601 = std::chrono::duration_cast<Date::duration>(
            std::chrono::nanoseconds(static_cast<int64_t>(fileTime % 10000000) * 100));
        const auto seconds = std::chrono::seconds(static_cast<int64_t>(fileTime / 10000000) - FileTimeEpochOffset);
        return Date(std::chrono::duration_cast<Date::duration>(seconds) + since1601);
    }
    if (header_->FileTime != 0)
        return MSDOSDateTimeToNSDate(header_->FileTime);
    return std::nullopt;
}

std::optional<uint32_t> URarArchive::headerMode() const
{
    if (header_->HostOS != HostUnix)
        return std::nullopt;
    return header_->FileAttr & 07777;
}

uint64_t URarArchive::unpackedSize() const
{
    return (static_cast<uint64_t>(header_->UnpSizeHigh) << 32) | header_->UnpSize;
}

uint64_t URarArchive::packedSize() const
{
    return (static_cast<uint64_t>(header_->PackSizeHigh) << 32) | header_->PackSize;
}

std::string URarArchive::redirectTarget() const
{
    std::string target = wideToUtf8(redirectBuffer_.data(), boundedLength(redirectBuffer_.data(), redirectBuffer_.size()));
    if (header_->RedirType == RedirectWindowsSymlink)
        std::replace(target.begin(), target.end(), '\\', '/');
    return target;
}

// --- listing ----------------------------------------------------------------

void URarArchive::listFiles()
{
    passwordRequested_ = false;
    encryptedHeaders_ = false;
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
    std::vector<ListedRecord> records;
    {
        OpenedArchive opened(*this);
        int code = ERAR_SUCCESS;
        while ((code = readHeader()) == ERAR_SUCCESS && !isCurrentThreadCancelled()) {
            RarName name = rarName(*header_);
            if ((header_->Flags & RHDF_SPLITBEFORE) && !records.empty() && records.back().nameBytes == name.bytes) {
                // The next volume's part of a split entry: only its packed size adds up.
                records.back().packedSize += packedSize();
            } else {
                if (!name.isUnicode && encodingData() && encodingData()->size() <= MaximumCollectedNames)
                    appendDataToEncodingData(reinterpret_cast<const uint8_t*>(name.bytes.data()), name.bytes.size());
                if (header_->Flags & RHDF_ENCRYPTED)
                    setContainsPassowrd(true);
                records.push_back({std::move(name.bytes), name.isUnicode, (header_->Flags & RHDF_DIRECTORY) != 0, header_->FileCRC,
                                   packedSize(), unpackedSize(), static_cast<uint16_t>(header_->Flags & 0xFFFF),
                                   headerDate()});
            }
            if (!skipEntry()) {
                if (!isCurrentThreadCancelled())
                    errorArchive();
                break;
            }
        }
        if (code != ERAR_SUCCESS && code != ERAR_END_ARCHIVE && !isCurrentThreadCancelled())
            errorArchive();
    }
    convertDetectorEncoding();
    addListedNodes(records);
    if (passwordRequested_ || encryptedHeaders_)
        setIsEncryptedFileName(true);
}

void URarArchive::addListedNodes(std::vector<ListedRecord>& records)
{
    for (ListedRecord& record : records) {
        std::string path = decodeName(record.nameBytes, record.isUnicode);
        if (path.empty())
            continue;
        // A folder is known by its header, so it meets the folder its
        // entries made under the same name instead of standing beside it.
        if (record.isDirectory && path.back() != '/')
            path += '/';
        auto node = std::make_shared<ZipEntry>(path, unz_file_pos_s {}, record.crc, record.packedSize,
                                               record.unpackedSize, record.flags, std::nullopt, record.date);
        node->addToRootEntry(*rootEntry());
    }
}

// --- encryption test ----------------------------------------------------------

bool URarArchive::isEncrypted()
{
    if (containsPassowrd_ || isCheckContainsPassword())
        return containsPassowrd_;
    encryptedHeaders_ = false;
    // Headers only: nothing is decompressed to find out.
    if (openArchive(filePath(), OpenMode::List)) {
        OpenedArchive opened(*this);
        if (encryptedHeaders_)
            setContainsPassowrd(true);
        while (!containsPassowrd_ && readHeader() == ERAR_SUCCESS) {
            if (isCurrentThreadCancelled()) {
                errorCancelOpertion();
                break;
            }
            if (header_->Flags & RHDF_ENCRYPTED) {
                setContainsPassowrd(true);
                break;
            }
            if (!skipEntry()) {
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
    const std::string path = trimmedSlashes(entry->path());
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? std::string() : path.substr(0, slash);

    ExtractionWriter writer(destination);
    Selection selection;
    std::vector<std::string> wantedFiles;
    unArchiveAssignDetailPath(*entry, base, writer, selection, wantedFiles);
    if (!selection.empty())
        extractEntries(writer, &selection);
    if (!archiveError()) {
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
    const std::string path = trimmedSlashes(entry.path());
    const std::string target = relativeTo(path, base);
    if (entry.isLeaf()) {
        selection.emplace(path, target);
        wantedFiles.push_back(path);
        return;
    }
    if (!target.empty()) {
        // Folders the listing made have no header: they are made here.
        if (auto failed = writer.makeFolder(target, isArchiveFileTime() ? entry.date() : std::nullopt))
            setError(failed);
        selection.emplace(path, target);
    }
    for (const auto& child : entry.childEntries())
        unArchiveAssignDetailPath(*child, base, writer, selection, wantedFiles);
}

void URarArchive::extractEntries(ExtractionWriter& writer, Selection* selection)
{
    if (!openArchive(filePath(), OpenMode::Extract))
        return;
    OpenedArchive opened(*this);
    int code = ERAR_SUCCESS;
    while ((code = readHeader()) == ERAR_SUCCESS) {
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return;
        }
        const std::string name = charToNSString(*header_);
        Step step = Step::Next;
        if (!selection) {
            step = extractEntry(writer, name, name);
        } else if (auto chosen = selection->find(trimmedSlashes(name)); chosen != selection->end()) {
            const std::string target = chosen->second;
            selection->erase(chosen);
            step = extractEntry(writer, name, target);
        } else if (!skipEntry()) {
            step = failedToRead();
        }
        if (step == Step::Stop || (selection && selection->empty()))
            return;
    }
    if (code != ERAR_END_ARCHIVE)
        failedToRead();
}

URarArchive::Step URarArchive::failedToRead()
{
    if (isCurrentThreadCancelled())
        errorCancelOpertion();
    else
        errorArchive();
    return Step::Stop;
}

URarArchive::Step URarArchive::extractEntry(ExtractionWriter& writer, const std::string& name,
                                            const std::string& target)
{
    const std::optional<Date> date = isArchiveFileTime() ? headerDate() : std::nullopt;
    if (header_->Flags & RHDF_DIRECTORY) {
        if (!skipEntry())
            return failedToRead();
        if (auto failed = writer.makeFolder(target, date))
            setError(failed);
        else
            writer.setAttributes(target, date, headerMode());
        return Step::Next;
    }
    if (header_->RedirType == 0)
        return extractFile(writer, name, target);

    if (!skipEntry())
        return failedToRead();
    if (header_->RedirType != RedirectUnixSymlink && header_->RedirType != RedirectWindowsSymlink) {
        // Hard links, junctions and file copies point at other entries or at
        // another system's paths: nothing sound to make here.
        errorFailedToCreateFile(FileUtil::getFileName(name));
        return Step::Next;
    }
    if (auto failed = writer.makeSymbolicLink(target, redirectTarget()))
        setError(failed);
    else
        writer.setAttributes(target, date, std::nullopt);
    return Step::Next;
}

URarArchive::Step URarArchive::extractFile(ExtractionWriter& writer, const std::string& name,
                                           const std::string& target)
{
    ExtractionFile file = writer.createFile(target);
    if (!file.isOpen()) {
        setError(file.error());
        return skipEntry() ? Step::Next : failedToRead();
    }
    file.setDeclaredSize(unpackedSize());
    // Test mode decodes and checks the entry without the library writing
    // anything: the bytes reach the file through the callback.
    sink_ = &file;
    const int result = RARProcessFile(rarFile_, RAR_TEST, nullptr, nullptr);
    sink_ = nullptr;
    if (result != ERAR_SUCCESS) {
        file.abandon();
        if (isCurrentThreadCancelled() || !isEntryFailure(result))
            return failedToRead();
        errorFailedToCreateFile(FileUtil::getFileName(name));
        return Step::Next;
    }
    if (auto failed = file.finish()) {
        file.abandon();
        setError(failed);
        return Step::Next;
    }
    file.setAttributes(isArchiveFileTime() ? headerDate() : std::nullopt, headerMode());
    return Step::Next;
}

#include "Archive/rar/RarReader.h"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/DosDateTime.h"
#include "base/core/BasicBundle.h"
#include "base/text/WindowsFileTime.h"
#include "platform/Wipe.h"

// Last: its platform macros (LONG, HANDLE, UINT...) would break other headers.
#include <unrar/dll.hpp>

static_assert(static_cast<unsigned>(RarReader::OpenMode::List) == RAR_OM_LIST);
static_assert(static_cast<unsigned>(RarReader::OpenMode::Extract) == RAR_OM_EXTRACT);
static_assert(static_cast<unsigned>(RarReader::OpenMode::ListIncludingSplit) == RAR_OM_LIST_INCSPLIT);
static_assert(RarReader::Success == ERAR_SUCCESS && RarReader::EndOfArchive == ERAR_END_ARCHIVE);
static_assert(sizeof(LPARAM) >= sizeof(void*));

// The library makes every header's DOS time with localtime, whose one result
// buffer the C library shares between all threads, and our readers read
// headers on several threads at once. Taking turns would cost much: on an
// archive with quick-open data a header read re-reads the library's copy of
// the headers. So the link routes the library's localtime here (--wrap), to
// a buffer of the calling thread's own.
extern "C" struct tm* __wrap_localtime(const time_t* when)
{
    thread_local struct tm local;
    return localtime_r(when, &local);
}

namespace {

// The library marks a wide name it could not make from the raw bytes with
// this character, followed by the bytes mapped to private-use characters.
constexpr wchar_t UnconvertedNameMark = 0xFFFE;
// Host systems whose attributes are Unix modes.
constexpr unsigned HostUnix = 3;
// The DOS attribute of a file that is not to be written.
constexpr unsigned DosReadOnly = 0x01;
// Link kinds of a header's redirection.
constexpr unsigned RedirectUnixSymlink = 1;
constexpr unsigned RedirectWindowsSymlink = 2;
constexpr unsigned RedirectJunction = 3;
// Room for a link target, in characters.
constexpr size_t RedirectCapacity = 4096;
// The library's room for a volume's path, in characters.
constexpr size_t VolumeNameCapacity = 2048;

// Results of RARProcessFile that fail the entry but leave the archive
// readable: the next header can still be read. A missing password is not
// one: the library stays inside the entry's data.
constexpr std::array<int, 2> EntryFailures = {ERAR_BAD_DATA, ERAR_BAD_PASSWORD};

int CALLBACK rarCallback(UINT message, LPARAM userData, LPARAM parameter1, LPARAM parameter2)
{
    auto* reader = reinterpret_cast<RarReader*>(userData);
    return reader->handleCallback(message, parameter1, parameter2);
}

template <typename Char>
size_t boundedLength(const Char* text, size_t capacity)
{
    size_t length = 0;
    while (length < capacity && text[length] != 0)
        ++length;
    return length;
}

// wchar_t holds UTF-32 here, but a rar 4 name comes as the UTF-16 units it
// was stored in, a character beyond U+FFFF as two halves: those are joined.
// Invalid code points and halves standing alone become U+FFFD.
std::string wideToUtf8(const wchar_t* text, size_t length)
{
    icu::UnicodeString units;
    for (size_t at = 0; at < length; ++at) {
        const auto point = static_cast<uint32_t>(text[at]);
        if (U_IS_SURROGATE(point))
            units.append(static_cast<UChar>(point));
        else
            units.append(static_cast<UChar32>(point <= 0x10FFFF ? point : 0xFFFD));
    }
    std::string utf8;
    units.toUTF8String(utf8);
    return utf8;
}

// Copies the password into the library's buffer of `capacity` characters.
void copyPassword(const std::string& password, char* buffer, long capacity)
{
    if (capacity <= 0)
        return;
    const size_t count = std::min(password.size(), static_cast<size_t>(capacity - 1));
    std::copy_n(password.begin(), count, buffer);
    buffer[count] = 0;
}

// The same for the library's wide buffer, decoding the UTF-8 straight into
// it: no other copy of the password is made.
void copyPassword(const std::string& password, wchar_t* buffer, long capacity)
{
    if (capacity <= 0)
        return;
    const auto* text = reinterpret_cast<const uint8_t*>(password.data());
    const auto length = static_cast<int32_t>(password.size());
    size_t count = 0;
    for (int32_t at = 0; at < length && count + 1 < static_cast<size_t>(capacity);) {
        UChar32 point = 0;
        U8_NEXT(text, at, length, point);
        buffer[count++] = static_cast<wchar_t>(point < 0 ? 0xFFFD : point);
    }
    buffer[count] = 0;
}

} // namespace

RarReader::RarReader(Client& client) : client_(client), redirectBuffer_(RedirectCapacity) {}

RarReader::~RarReader()
{
    close();
}

bool RarReader::open(const std::string& path, OpenMode mode)
{
    close();
    volumeCause_.clear();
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
    handle_ = RAROpenArchiveEx(flags_.get());
    if (!handle_ || flags_->OpenResult != ERAR_SUCCESS) {
        openResult_ = handle_ ? flags_->OpenResult : (flags_->OpenResult ? flags_->OpenResult : ERAR_EOPEN);
        close();
        return false;
    }
    openResult_ = ERAR_SUCCESS;
    header_->CmtBuf = nullptr;
    // A later volume holds only the ends of the entries begun before it:
    // the set is read from its first volume, when that is there.
    if ((flags_->Flags & ROADF_VOLUME) && !(flags_->Flags & ROADF_FIRSTVOLUME)) {
        const std::optional<std::string> first = firstVolumePath(path);
        std::error_code error;
        if (first && *first != path && std::filesystem::is_regular_file(*first, error))
            return open(*first, mode);
    }
    return true;
}

std::optional<std::string> RarReader::firstVolumePath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const std::string name = lower(path.substr(nameStart));
    // name.partN.rar: the first has the same number of digits, ending in 1.
    if (name.ends_with(".rar")) {
        const size_t digitsEnd = name.size() - 4;
        size_t digitsStart = digitsEnd;
        while (digitsStart > 0 && std::isdigit(static_cast<unsigned char>(name[digitsStart - 1])))
            --digitsStart;
        if (digitsStart == digitsEnd || digitsStart < 5 || name.compare(digitsStart - 5, 5, ".part") != 0)
            return std::nullopt;
        std::string first = path;
        const size_t digits = digitsEnd - digitsStart;
        first.replace(nameStart + digitsStart, digits, std::string(digits - 1, '0') + "1");
        return first;
    }
    // name.r00, name.r01...: the first is name.rar.
    if (name.size() > 4 && name.compare(name.size() - 4, 2, ".r") == 0 &&
        std::isdigit(static_cast<unsigned char>(name[name.size() - 2])) &&
        std::isdigit(static_cast<unsigned char>(name.back()))) {
        std::string first = path;
        first.replace(first.size() - 3, 3, path[path.size() - 3] == 'R' ? "RAR" : "rar");
        return first;
    }
    return std::nullopt;
}

bool RarReader::isMissingPassword(int result)
{
    return result == ERAR_MISSING_PASSWORD;
}

bool RarReader::isWrongPassword(int result)
{
    return result == ERAR_BAD_PASSWORD;
}

bool RarReader::isBadData(int result)
{
    return result == ERAR_BAD_DATA;
}

void RarReader::close()
{
    if (handle_)
        RARCloseArchive(handle_);
    handle_ = nullptr;
    flags_.reset();
    header_.reset();
}

bool RarReader::hasEncryptedHeaders() const
{
    return flags_ && (flags_->Flags & ROADF_ENCHEADERS);
}

bool RarReader::isSolid() const
{
    return flags_ && (flags_->Flags & ROADF_SOLID);
}

int RarReader::readHeader()
{
    header_->CmtBuf = nullptr;
    redirectBuffer_[0] = 0;
    header_->RedirName = redirectBuffer_.data();
    header_->RedirNameSize = static_cast<unsigned>(redirectBuffer_.size());
    return RARReadHeaderEx(handle_, header_.get());
}

bool RarReader::skip()
{
    return RARProcessFile(handle_, RAR_SKIP, nullptr, nullptr) == ERAR_SUCCESS;
}

int RarReader::test(const Sink& sink)
{
    sink_ = &sink;
    const int result = RARProcessFile(handle_, RAR_TEST, nullptr, nullptr);
    sink_ = nullptr;
    return result;
}

int RarReader::linkTarget(std::string& target)
{
    // Only the library's own extraction reads a link that keeps its target
    // as data (testing passes over it): it makes the link in a private
    // folder, where it is read and removed.
    const std::string folder = ArchiveBase::tempItemDirectory();
    if (folder.empty())
        return ERAR_ECREATE;
    std::string path = folder + "/link";
    int result = RARProcessFile(handle_, RAR_EXTRACT, nullptr, path.data());
    std::vector<char> buffer(RedirectCapacity);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (result == ERAR_SUCCESS && length <= 0)
        result = ERAR_ECREATE;
    else if (length > 0)
        target.assign(buffer.data(), static_cast<size_t>(length));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

std::string RarReader::passwordCause(int result) const
{
    if (result == ERAR_MISSING_PASSWORD)
        return "a password is needed";
    if (result == ERAR_BAD_PASSWORD || (result == ERAR_BAD_DATA && hasEncryptedHeaders()))
        return "the password is wrong";
    return std::string();
}

namespace {

struct ResultCause {
    int result;
    ArchiveCause cause;
};

constexpr ResultCause ResultCauses[] = {
    {ERAR_BAD_DATA, ArchiveCause::BadHeader},
    {ERAR_BAD_ARCHIVE, ArchiveCause::NotThisKind},
    {ERAR_END_ARCHIVE, ArchiveCause::Truncated},
};

} // namespace

std::string RarReader::failureCause(int result) const
{
    if (lacksVolume())
        return volumeCause_;
    if (std::string cause = passwordCause(result); !cause.empty())
        return cause;
    for (const ResultCause& known : ResultCauses)
        if (known.result == result)
            return archiveCauseText(known.cause);
    if (result == ERAR_NO_MEMORY)
        return archiveSystemCause(ENOMEM);
    if (result == ERAR_EREAD)
        return archiveSystemCause(EIO);
    return std::string();
}

std::string RarReader::skipFailureCause() const
{
    return lacksVolume() ? volumeCause_ : archiveCauseText(ArchiveCause::BadData);
}

bool RarReader::isRefusedLink(int result)
{
    return result == ERAR_ECREATE;
}

bool RarReader::isEntryFailure(int result)
{
    return std::find(EntryFailures.begin(), EntryFailures.end(), result) != EntryFailures.end();
}

int RarReader::handleCallback(unsigned message, long parameter1, long parameter2)
{
    if (client_.shouldStop())
        return -1;
    switch (message) {
    case UCM_NEEDPASSWORDW:
    case UCM_NEEDPASSWORD: {
        std::string password = client_.passwordRequested();
        if (password.empty())
            return -1;
        if (message == UCM_NEEDPASSWORDW) {
            copyPassword(password, reinterpret_cast<wchar_t*>(parameter1), parameter2);
        } else {
            copyPassword(password, reinterpret_cast<char*>(parameter1), parameter2);
        }
        platform::wipe(password);
        return 1;
    }
    case UCM_PROCESSDATA:
        // A refused piece stops this entry's decoding: nothing more of it
        // could be kept.
        if (sink_ && !(*sink_)(reinterpret_cast<const void*>(parameter1), static_cast<size_t>(parameter2)))
            return -1;
        return 1;
    case UCM_CHANGEVOLUMEW:
        // Asked for a volume that is not there: nobody will supply it. The
        // 8-bit question that follows a refused wide one never comes.
        if (parameter2 != RAR_VOL_ASK)
            return 1;
        noteUnopenedVolume(wideToUtf8(reinterpret_cast<const wchar_t*>(parameter1),
                                      boundedLength(reinterpret_cast<const wchar_t*>(parameter1), VolumeNameCapacity)));
        return -1;
    case UCM_CHANGEVOLUME:
        if (parameter2 != RAR_VOL_ASK)
            return 1;
        noteUnopenedVolume(std::string(reinterpret_cast<const char*>(parameter1),
                                       boundedLength(reinterpret_cast<const char*>(parameter1), VolumeNameCapacity)));
        return -1;
    default:
        return 0;
    }
}

void RarReader::noteUnopenedVolume(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        volumeCause_ = archiveCauseText(ArchiveCause::MissingVolume, name);
        return;
    }
    volumeCause_ = archiveCauseText(ArchiveCause::UnopenableVolume, name);
    if (const std::string why = ArchiveBase::fileOpenCause(path); !why.empty())
        volumeCause_ += ": " + basicLocalizedString(why);
}

RarReader::Name RarReader::nameOf(const RARHeaderDataEx& header)
{
    const wchar_t* wide = header.FileNameW;
    const size_t wideLength = boundedLength(wide, std::size(header.FileNameW));
    if (wideLength > 0 && std::find(wide, wide + wideLength, UnconvertedNameMark) == wide + wideLength)
        return {wideToUtf8(wide, wideLength), true};
    return {std::string(header.FileName, boundedLength(header.FileName, std::size(header.FileName))), false};
}

bool RarReader::isDirectory() const
{
    // A link to a folder is marked as one too; it is a link all the same.
    return (header_->Flags & RHDF_DIRECTORY) && header_->RedirType == 0;
}

bool RarReader::isEncrypted() const
{
    return header_->Flags & RHDF_ENCRYPTED;
}

bool RarReader::isSplitBefore() const
{
    return header_->Flags & RHDF_SPLITBEFORE;
}

bool RarReader::isSplitAfter() const
{
    return header_->Flags & RHDF_SPLITAFTER;
}

uint32_t RarReader::crc() const
{
    return header_->FileCRC;
}

uint16_t RarReader::flags() const
{
    return static_cast<uint16_t>(header_->Flags & 0xFFFF);
}

uint64_t RarReader::packedSize() const
{
    return (static_cast<uint64_t>(header_->PackSizeHigh) << 32) | header_->PackSize;
}

uint64_t RarReader::unpackedSize() const
{
    return (static_cast<uint64_t>(header_->UnpSizeHigh) << 32) | header_->UnpSize;
}

std::optional<RarReader::Date> RarReader::date() const
{
    const uint64_t fileTime = (static_cast<uint64_t>(header_->MtimeHigh) << 32) | header_->MtimeLow;
    // The library fills the precise time from every rar 4 header; a rar 5
    // header may store none, and the DOS time it is then given is made of
    // nothing.
    if (fileTime == 0)
        return std::nullopt;
    // A time past the year 9999 leaves the DOS one.
    if (const auto date = WindowsFileTime::toDate(fileTime))
        return date;
    if (header_->FileTime != 0)
        return DosDateTime::toLocalDate(header_->FileTime);
    return std::nullopt;
}

std::optional<uint32_t> RarReader::mode() const
{
    if (header_->HostOS == HostUnix)
        return header_->FileAttr & 07777;
    // Other systems keep DOS attributes: only read-only says anything of
    // the mode, as unzip reads it.
    if (header_->FileAttr & DosReadOnly)
        return isDirectory() ? 0555 : 0444;
    return std::nullopt;
}

RarReader::Redirect RarReader::redirect() const
{
    switch (header_->RedirType) {
    case 0:
        return Redirect::None;
    case RedirectUnixSymlink:
    case RedirectWindowsSymlink:
        return Redirect::SymbolicLink;
    case RedirectJunction:
        return Redirect::Junction;
    default:
        // Hard links, junctions and file copies point at other entries or at
        // another system's paths: nothing sound to make here.
        return Redirect::Unsupported;
    }
}

std::string RarReader::redirectTarget() const
{
    std::string target = wideToUtf8(redirectBuffer_.data(), boundedLength(redirectBuffer_.data(), redirectBuffer_.size()));
    if (header_->RedirType == RedirectWindowsSymlink)
        std::replace(target.begin(), target.end(), '\\', '/');
    return target;
}

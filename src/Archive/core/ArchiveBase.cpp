/*
 * Gives the archive engines their common state and behaviour. It builds errors in
 * ArchiveErrorDomain, with English texts that are localized and joined to a cause. It decodes raw
 * entry names, first collecting them so that a charset can be chosen once, then decoding each name
 * through a chain of fallbacks. It makes private temporary folders and keeps per-thread details of
 * why making one failed. It caches whether the archive is encrypted, and it wipes the passwords it
 * holds.
 */
#include "Archive/core/ArchiveBase.h"

#include "Archive/core/DosDateTime.h"
#include "Archive/core/RawNameCharset.h"
#include "base/core/BasicBundle.h"
#include "base/text/DetectorCharacter.h"
#include "base/text/EncodingUtil.h"
#include "base/files/FileUtil.h"
#include "base/text/StringEncoding.h"
#include "base/text/StringUtil.h"
#include "confined/ExtractionSafety.h"
#include "platform/PathString.h"
#include "platform/StandardPaths.h"
#include "platform/Thread.h"
#include "platform/Wipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

namespace {

platform::Error makeArchiveError(ArchiveErrorCode code, const std::string& englishText)
{
    // The English text is passed to the localizer, and the code becomes the error's code in the
    // archive domain.
    return platform::Error(ArchiveErrorDomain, code, basicLocalizedString(englishText));
}

// A final NUL means "the name ends at its first NUL"; otherwise every byte counts.
size_t nameLength(const uint8_t* bytes, uint64_t length)
{
    // The caller must pass a length of at least one. For "a\0b\0" with length 4 the result is 1;
    // for "a\0b" with length 3 all three bytes are kept.
    if (bytes[length - 1] != 0)
        return static_cast<size_t>(length);
    return static_cast<size_t>(std::find(bytes, bytes + length, 0) - bytes);
}

// ASCII reads the same in every charset a name can be in.
bool isAscii(std::string_view name)
{
    // The cast to unsigned char matters because a plain char may be signed, and then non-ASCII
    // bytes would compare as negative.
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

platform::Error archiveFailedToCreateFileError(const std::string& name)
{
    return ExtractionSafety::failedToCreateFile(name);
}

platform::Error archiveFailedToCreateFileError(const std::string& name, const std::string& cause)
{
    return ExtractionSafety::failedToCreateFile(name, cause);
}

namespace {

struct CauseText {
    ArchiveCause cause;
    const char* text;
};

// These are English texts found by their cause and localized when they are used; "%@" marks where
// the two-argument archiveCauseText puts its subject.
constexpr CauseText CauseTexts[] = {
    {ArchiveCause::Truncated, "the archive is damaged (it ends too early)"},
    {ArchiveCause::BadChecksum, "the archive is damaged (header checksum mismatch)"},
    {ArchiveCause::BadHeader, "the archive is damaged (a header is broken)"},
    {ArchiveCause::BadData, "the archive is damaged (its compressed data does not decode)"},
    {ArchiveCause::NotThisKind, "it is not an archive of this kind"},
    {ArchiveCause::PasswordNeeded, "a password is needed"},
    {ArchiveCause::EntriesOverlap, "its data overlaps another entry in the archive"},
    {ArchiveCause::SplitArchive, "split archives are not supported"},
    {ArchiveCause::NameTooLong, "its name is too long for this file system"},
    {ArchiveCause::MissingVolume, "volume %@ is missing"},
    {ArchiveCause::UnopenableVolume, "volume %@ cannot be opened"},
    {ArchiveCause::ShorterThanHeader, "it is shorter than its header says"},
    {ArchiveCause::LongerThanHeader, "it is longer than its header says"},
    {ArchiveCause::StrongEncryption, "PKWARE strong encryption is not supported"},
    {ArchiveCause::UnnamedEntry, "entry %@ has no name"},
};

} // namespace

const char* archiveCauseText(ArchiveCause cause)
{
    for (const CauseText& entry : CauseTexts)
        if (entry.cause == cause)
            return entry.text;
    // A cause that is not in the table gives an empty text.
    return "";
}

std::string archiveCauseText(ArchiveCause cause, std::string_view subject)
{
    std::string text = basicLocalizedString(archiveCauseText(cause));
    // Only the first "%@" is replaced; in a text without one, the subject is dropped.
    if (const size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, subject);
    return text;
}

platform::Error archiveErrorWithCause(const platform::Error& error, std::string_view cause)
{
    return ExtractionSafety::withCause(error, cause);
}

platform::Error archiveErrorWithCause(const platform::Error& error, ArchiveCause cause)
{
    return archiveErrorWithCause(error, archiveCauseText(cause));
}

platform::Error archiveIssuesError(ArchiveCause cause)
{
    return archiveErrorWithCause(archiveIssuesError(), cause);
}

platform::Error archiveUnnamedEntryError(uint64_t position)
{
    // The position is written in decimal, so entry 3 reads "entry 3 has no name".
    return archiveErrorWithCause(archiveIssuesError(),
                                 archiveCauseText(ArchiveCause::UnnamedEntry, std::to_string(position)));
}

std::string archiveSystemCause(int errorNumber)
{
    return ExtractionSafety::causeOfSystemError(errorNumber);
}

platform::Error archiveWrongPasswordError(const std::string& name)
{
    return archiveFailedToCreateFileError(name, basicLocalizedString("the password is wrong"));
}

platform::Error archiveDamagedEntryError(const std::string& name)
{
    return archiveFailedToCreateFileError(name, basicLocalizedString("its data is damaged (checksum mismatch)"));
}

platform::Error archiveUnsupportedMethodError(const std::string& name, const std::string& method)
{
    return archiveFailedToCreateFileError(
        name, basicLocalizedString("its compression method is not supported:") + " " + method);
}

platform::Error archiveIssuesError()
{
    return makeArchiveError(ArchiveErrorArchive, "Archive issues");
}

ArchiveBase::~ArchiveBase()
{
    // Both passwords are wiped here, because nothing else clears them before their memory is
    // freed.
    platform::wipe(password_);
    platform::wipe(correctPwd_);
}

void ArchiveBase::setPassword(const std::string& password)
{
    platform::wipe(password_);
    password_ = password;
}

void ArchiveBase::setCorrectPwd(std::string password)
{
    platform::wipe(correctPwd_);
    // The parameter is taken by value and moved in, so the caller's copy is not touched here.
    correctPwd_ = std::move(password);
    // The contents of a moved-from string are unspecified, so the parameter is wiped as well.
    platform::wipe(password);
}

ArchiveBase::ArchiveBase(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding)
    : rootEntry_(std::move(rootEntry)),
      password_(std::move(password)),
      filePath_(std::move(filePath)),
      relativeDate_(dateFor1980()),
      encoding_(EncodingUtil::convertStringToNSStringEncoding("utf-8")),
      fileEncoding_(fileEncoding),
      actionDelegate_(actionDelegate)
{
}

bool ArchiveBase::isIgnore(std::string_view path)
{
    const std::string name = FileUtil::getFileName(path);
    // The two file names must match exactly, while "__MACOSX/" matches anywhere in the path, as in
    // "a/__MACOSX/b".
    return name == ".DS_Store" || name == "Thumbs.db" || path.find("__MACOSX/") != std::string_view::npos;
}

void ArchiveBase::appendDataToEncodingData(const uint8_t* bytes, uint64_t length, NameOrigin origin)
{
    // Once a charset has been chosen, encodingData_ is empty, so names listed after that are not
    // collected.
    if (!encodingData_ || !bytes)
        return;
    encodingData_->insert(encodingData_->end(), bytes, bytes + length);
    // The ends are cumulative offsets: names of 3 and 5 bytes give ends 3 and 8.
    encodingNameEnds_.push_back(encodingData_->size());
    // A single NotDos name clears the flag for the rest of the collection.
    encodingNamesMaybeDos_ = encodingNamesMaybeDos_ && origin == NameOrigin::MaybeDos;
}

std::vector<uint8_t> ArchiveBase::detectionSample(std::vector<uint8_t> bytes)
{
    return RawNameCharset::detectionSample(std::move(bytes));
}

void ArchiveBase::convertDetectorEncoding()
{
    if (!encodingData_ || encodingData_->empty())
        return;
    const std::string name = RawNameCharset::choose(
        {*encodingData_, encodingNameEnds_, encodingNamesMaybeDos_},
        {[this](const std::string& detected) { return charsetForDetected(detected); }, charsetsWhenUndecided()});
    // The charset is chosen once per engine: later listings keep it.
    encodingData_.reset();
    encodingNameEnds_ = {};
    // An empty answer means no charset was chosen, and encoding_ stays as it was, which is UTF-8
    // unless set otherwise.
    if (name.empty())
        return;
    encodingName_ = name;
    encoding_ = EncodingUtil::convertStringToNSStringEncoding(name);
}

std::string ArchiveBase::charToNSString(const uint8_t* bytes, uint64_t length) const
{
    // An empty or null name decodes to "", which also keeps nameLength from reading bytes[-1].
    if (!bytes || length == 0)
        return std::string();
    const size_t used = nameLength(bytes, length);
    const std::string_view raw(reinterpret_cast<const char*>(bytes), used);
    if (isAscii(raw))
        return std::string(raw);
    // The user's encoding is tried only when one was chosen and it reads ASCII bytes as ASCII.
    if (fileEncoding_ != NoEncoding && StringEncoding::readsAsciiAsAscii(fileEncoding_))
        if (auto text = StringEncoding::decode(bytes, used, fileEncoding_))
            return *text;
    // encoding_ holds the charset chosen by convertDetectorEncoding, or UTF-8 when none was
    // chosen.
    if (auto text = StringEncoding::decode(bytes, used, encoding_))
        return *text;
    // Detection over this name alone.
    const std::vector<std::string> candidates = chosenCharsets(DetectorCharacter::detectorNameEncoding(bytes, used));
    // The detector's candidates for this name alone pass through the engine's charsetForDetected
    // mapping before they are tried.
    if (auto text = EncodingUtil::detectWithCharsetsAndChar(candidates, std::string(raw).c_str()))
        return *text;
    // No decoding succeeded, so invalid bytes are replaced and the entry keeps a name.
    return StringUtil::toValidUtf8(raw);
}

std::vector<std::string> ArchiveBase::chosenCharsets(std::vector<std::string> detected) const
{
    for (std::string& name : detected)
        name = charsetForDetected(name);
    return detected;
}

ArchiveBase::Date ArchiveBase::dateFor1980()
{
    // The earliest DOS date: DosDateTime's default fields.
    return DosDateTime::toLocalDate(DosDateTime::encode({}));
}

ArchiveBase::Date ArchiveBase::dateFor1970()
{
    return Date();
}

std::optional<ArchiveBase::Date> ArchiveBase::getDateWithInterval(int64_t seconds) const
{
    // Zero is taken to mean no date. With the 1980 base, 86400 seconds gives one day later.
    if (seconds == 0)
        return std::nullopt;
    return relativeDate_ + std::chrono::seconds(seconds);
}

std::string ArchiveBase::tempRootDirectory()
{
    return FileUtil::tempDirectory();
}

namespace {

// Kept per thread, as errno is: the job that asked for the folder tells why.
thread_local ArchiveBase::TempFailure lastTempFailure;

} // namespace

std::string ArchiveBase::tempItemDirectory()
{
    const std::string root = tempRootDirectory();
    if (root.empty()) {
        // errno is whatever tempRootDirectory left behind, and the folder recorded is the parent
        // the root would have been made in.
        lastTempFailure = {platform::temporaryParent(), errno};
        return std::string();
    }
    // Each folder gets a fresh UUID name, so two jobs do not share a folder; mkdir fails rather
    // than reuse one that already exists.
    const std::string item = platform::appendingPathComponent(root, StringUtil::stringWithUUID());
    // Previews and zips in progress are the user's data: keep them private,
    // whatever the umask says.
    if (::mkdir(item.c_str(), 0700) != 0) {
        lastTempFailure = {root, errno};
        return std::string();
    }
    ::chmod(root.c_str(), 0700);
    ::chmod(item.c_str(), 0700);
    return item;
}

ArchiveBase::TempFailure ArchiveBase::tempItemDirectoryFailure()
{
    return lastTempFailure;
}

platform::Error ArchiveBase::tempItemDirectoryError()
{
    const TempFailure failure = tempItemDirectoryFailure();
    // This reads, for example, "Failed to create file <root>: <errno text>", using this thread's
    // last failure.
    return archiveErrorWithCause(archiveFailedToCreateFileError(failure.folder),
                                 archiveSystemCause(failure.errorNumber));
}

void ArchiveBase::errorFailedOpenFile()
{
    // When the file opens after all, the cause is empty and the error carries no cause.
    errorFailedOpenFile(fileOpenCause(filePath_));
}

std::string ArchiveBase::fileOpenCause(const std::string& path)
{
    // The file is opened again only to learn why it cannot be used; a folder can be opened
    // read-only, so fstat is needed to find it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return archiveSystemCause(errno);
    struct stat st {};
    const bool isFolder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return isFolder ? archiveSystemCause(EISDIR) : std::string();
}

void ArchiveBase::errorFailedOpenFirstFile()
{
    error_ = makeArchiveError(ArchiveErrorFailedOpenFirstFile, "Failed to open first file in archive file");
}

void ArchiveBase::errorFailedOpenFile(std::string_view cause)
{
    error_ = archiveErrorWithCause(makeArchiveError(ArchiveErrorFailedOpenFile, "Failed to open archive file"), cause);
}

void ArchiveBase::errorArchive(ArchiveCause cause)
{
    error_ = archiveIssuesError(cause);
}

void ArchiveBase::errorParameter()
{
    error_ = makeArchiveError(ArchiveErrorParameter, "Parameter error");
}

void ArchiveBase::errorArchive()
{
    error_ = archiveIssuesError();
}

void ArchiveBase::errorFailedToCreateFile(const std::string& name)
{
    error_ = archiveFailedToCreateFileError(name);
}

void ArchiveBase::errorCancelOpertion()
{
    error_ = makeArchiveError(ArchiveErrorCancel, "The operation is canceled");
}

bool ArchiveBase::rememberedEncryption(const std::function<std::optional<bool>()>& scan)
{
    // Once a scan has succeeded, its answer is returned without scanning again.
    if (isCheckContainsPassword_)
        return isContainsPassword_;
    const std::optional<bool> found = scan();
    // A failed scan is not remembered, so the next call scans again.
    if (!found)
        return false;
    isContainsPassword_ = *found;
    isCheckContainsPassword_ = true;
    return *found;
}

bool ArchiveBase::isCurrentThreadCancelled()
{
    // This checks the cancel flag of the platform thread running the caller; it is static, so code
    // without an engine at hand can call it too.
    return platform::Thread::current().isCancelled();
}

#pragma once
// What every archive engine shares: the archive path, the entry tree it
// fills, the password, the progress receiver, the last error, the decoding
// of raw entry names, the entries never shown, temporary folders and the
// date bases of the formats.

#include "Archive/core/IArchive.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archive/core/ProgressBatch.h"
#include "base/core/DateTime.h"
#include "base/files/IActionProgress.h"

inline constexpr const char* ArchiveErrorDomain = "ArchiveErrorDomain";

enum ArchiveErrorCode : int64_t {
    ArchiveErrorFailedOpenFile = 1,
    ArchiveErrorFailedOpenFirstFile = 2,
    ArchiveErrorParameter = 3,
    ArchiveErrorArchive = 4,
    ArchiveErrorFailedToCreateFile = 5,
    ArchiveErrorCancel = 100,
};

// The error the engines report for a file they could not write: code 5,
// "Failed to create file <name>".
platform::Error archiveFailedToCreateFileError(const std::string& name);
// The same code with the cause after the name, so the user reads why:
// "Failed to create file <name>: <cause>". The three causes every engine
// meets have their own texts below.
platform::Error archiveFailedToCreateFileError(const std::string& name, const std::string& cause);
platform::Error archiveWrongPasswordError(const std::string& name);
platform::Error archiveDamagedEntryError(const std::string& name);
// `method` names the method as a user would look it up ("Deflate64 (9)").
platform::Error archiveUnsupportedMethodError(const std::string& name, const std::string& method);
// The error of an archive that cannot be read on: code 4, "Archive issues".
platform::Error archiveIssuesError();

// Why an archive or an entry failed, as the engines tell it after the
// error's own text ("Archive issues: the archive is damaged (...)").
enum class ArchiveCause {
    Truncated,
    BadChecksum,
    BadHeader,
    BadData,
    NotThisKind,
    PasswordNeeded,
    EntriesOverlap,
    SplitArchive,
    NameTooLong,
    // A volume of a set, named in the text.
    MissingVolume,
    UnopenableVolume,
    // An entry's data ends before, or goes on past, the size its header
    // gives, though it decodes.
    ShorterThanHeader,
    LongerThanHeader,
    StrongEncryption,
    // An entry, by its place in the archive counted from 1, named in the text.
    UnnamedEntry,
};
const char* archiveCauseText(ArchiveCause cause);
// The localized text of a cause that names something ("%@" in it), named.
std::string archiveCauseText(ArchiveCause cause, std::string_view subject);
// The one way every engine adds a cause: the error's text, ": " and the
// localized cause. An empty cause leaves the error as it is.
platform::Error archiveErrorWithCause(const platform::Error& error, std::string_view cause);
platform::Error archiveErrorWithCause(const platform::Error& error, ArchiveCause cause);
platform::Error archiveIssuesError(ArchiveCause cause);
// An entry that cannot be listed or extracted for want of a name: error 4,
// naming its place in the archive (the first entry is 1).
platform::Error archiveUnnamedEntryError(uint64_t position);
// What the system's errno means for an archive that cannot be opened.
std::string archiveSystemCause(int errorNumber);

class ArchiveBase : public IArchive {
public:
    using Date = DateTime;
    static constexpr uint64_t NoEncoding = 0xFFFFFFFF;
    // Bytes written between two progress reports.
    static constexpr uint64_t ProgressThreshold = 4048000;

    ArchiveBase(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                std::string password, uint64_t fileEncoding = NoEncoding);

    // IArchive, with the base's answers.
    // The passwords held are wiped when they are replaced and at the end.
    ~ArchiveBase() override;
    void setPassword(const std::string& password) override;
    void listFiles() override {}
    void unArchivePath(const std::string& /*destination*/) override {}
    void unArchivePath(const ZipEntry* /*entry*/, const std::string& /*destination*/) override {}
    bool isEncrypted() override { return false; }
    void setFileEncoding(uint64_t encoding) override { fileEncoding_ = encoding; }
    std::optional<platform::Error> archiveError() const override { return error_; }
    bool isEncryptedFileName() const override { return isEncryptedFileName_; }
    bool isProgressListFiles() const override { return false; }
    void setIsArchiveFileTime(bool value) override { isArchiveFileTime_ = value; }
    void setActionDelegate(IActionProgress* delegate) override { actionDelegate_ = delegate; }

    // Entries never shown or extracted: ".DS_Store", "Thumbs.db" and anything
    // under a "__MACOSX/" folder.
    static bool isIgnore(std::string_view path);

    // What an archive says of where a raw name was written: nothing, or a
    // system whose names are in a charset of its own, not a DOS code page
    // (a zip entry made on Unix).
    enum class NameOrigin { MaybeDos, NotDos };
    // One raw name collected for choosing the charset; nothing once it is
    // chosen.
    void appendDataToEncodingData(const uint8_t* bytes, uint64_t length, NameOrigin origin = NameOrigin::MaybeDos);
    // Chooses the charset of raw names from the collected ones, once
    // (RawNameCharset).
    void convertDetectorEncoding();
    // The bytes detection looks at: repeated until there are at least 100.
    static std::vector<uint8_t> detectionSample(std::vector<uint8_t> bytes);
    // One raw name as text: ASCII as it is, in every charset; otherwise with
    // the user's encoding, else the detected one, else by detection over this
    // name alone, and as a last resort as UTF-8 with U+FFFD for what no
    // charset decodes, so no entry is ever lost for its name. A charset in
    // which ASCII is not ASCII (UTF-16, UTF-32, EBCDIC) is never used for a
    // name, even when the user chose it. A final NUL ends the name at its
    // first NUL.
    std::string charToNSString(const uint8_t* bytes, uint64_t length) const;
    // The name-collection hook of the engines that detect charsets.
    virtual void detectorEncoding() {}

    static Date dateFor1980();
    static Date dateFor1970();
    // relativeDate plus the seconds; nothing for 0.
    std::optional<Date> getDateWithInterval(int64_t seconds) const;

    // This process's temporary root (private to the user, removed when the
    // process ends normally) and a fresh folder inside it, created before it
    // is returned ("" when it cannot be). The first call in a process also
    // removes the roots this user's processes that no longer run left behind.
    static std::string tempRootDirectory();
    static std::string tempItemDirectory();
    // Why tempItemDirectory() last answered "" on this thread: the folder it
    // was to be made in and the system's error number.
    struct TempFailure {
        std::string folder;
        int errorNumber = 0;
    };
    static TempFailure tempItemDirectoryFailure();
    // That failure as an engine tells it: "Failed to create file FOLDER: why".
    static platform::Error tempItemDirectoryError();

    // The error operations: each replaces the last error.
    void errorFailedOpenFile();
    // Why the file at the path cannot be read at all ("No such file or
    // directory", a folder); "" when it opens.
    static std::string fileOpenCause(const std::string& path);
    // The same codes with why after their texts; errorFailedOpenFile()
    // says why the file cannot be opened, when it cannot.
    void errorFailedOpenFile(std::string_view cause);
    void errorArchive(ArchiveCause cause);
    void errorFailedOpenFirstFile();
    void errorParameter();
    void errorArchive();
    void errorFailedToCreateFile(const std::string& name);
    void errorCancelOpertion();
    void setError(std::optional<platform::Error> error) { error_ = std::move(error); }

    // Adds written bytes and reports them to the delegate each time more
    // than ProgressThreshold have gathered.
    void addProgress(uint64_t bytes) { progress_.addAndReport(bytes, actionDelegate_); }
    static bool isCurrentThreadCancelled();

    const std::shared_ptr<ZipEntry>& rootEntry() const { return rootEntry_; }
    const std::string& password() const { return password_; }
    bool hasPassword() const { return !password_.empty(); }
    const std::string& filePath() const { return filePath_; }
    const std::optional<std::string>& encodingName() const { return encodingName_; }
    uint64_t encoding() const { return encoding_; }
    uint64_t fileEncoding() const { return fileEncoding_; }
    const std::vector<uint8_t>* encodingData() const { return encodingData_ ? &*encodingData_ : nullptr; }
    Date relativeDate() const { return relativeDate_; }
    void setRelativeDate(Date date) { relativeDate_ = date; }
    void setIsEncryptedFileName(bool value) { isEncryptedFileName_ = value; }
    IActionProgress* actionDelegate() const { return actionDelegate_; }
    uint64_t progressSize() const { return progress_.gathered(); }
    void setProgressSize(uint64_t size) { progress_.restart(size); }
    // The batching behind addProgress, for a step reported another way.
    ProgressBatch& progressBatch() { return progress_; }
    bool isArchiveFileTime() const { return isArchiveFileTime_; }
    bool isContainsPassword() const { return isContainsPassword_; }
    void setIsContainsPassword(bool value) { isContainsPassword_ = value; }
    bool isCheckContainsPassword() const { return isCheckContainsPassword_; }
    void setIsCheckContainsPassword(bool value) { isCheckContainsPassword_ = value; }
    // isEncrypted's answer, worked out by `scan` the first time only: scan
    // answers whether an entry is encrypted, or nothing when the archive
    // could not be read (then false, and the next call scans again).
    bool rememberedEncryption(const std::function<std::optional<bool>()>& scan);
    const std::string& correctPwd() const { return correctPwd_; }
    void setCorrectPwd(std::string password);

protected:
    // The charset names are decoded with once detection has named one:
    // an engine whose writers never use some charset puts the one they use
    // in its place.
    virtual std::string charsetForDetected(const std::string& detected) const { return detected; }
    // The charsets names are decoded with when detection finds nothing that
    // stands out (a few short names seldom settle it): the first that reads
    // every name as names of its own script is taken, else the first that
    // reads them at all; none leaves each name to be read on its own.
    virtual std::vector<std::string> charsetsWhenUndecided() const { return {}; }

private:
    std::vector<std::string> chosenCharsets(std::vector<std::string> detected) const;

    std::optional<platform::Error> error_;
    std::shared_ptr<ZipEntry> rootEntry_;
    std::string password_;
    std::string filePath_;
    std::optional<std::vector<uint8_t>> encodingData_ = std::vector<uint8_t>();
    // Where each collected name ends, and whether all may be in a DOS code page.
    std::vector<size_t> encodingNameEnds_;
    bool encodingNamesMaybeDos_ = true;
    std::optional<std::string> encodingName_ = std::string("utf-8");
    Date relativeDate_;
    uint64_t encoding_ = 4;
    uint64_t fileEncoding_ = NoEncoding;
    bool isEncryptedFileName_ = false;
    IActionProgress* actionDelegate_ = nullptr;
    ProgressBatch progress_ { ProgressThreshold };
    bool isArchiveFileTime_ = true;
    bool isContainsPassword_ = false;
    bool isCheckContainsPassword_ = false;
    std::string correctPwd_;
};

/*
 * Writes one extracted archive entry through a descriptor created in a folder, checking the bytes
 * against the size the archive declares. Writing and skipping happen while Open. finish() moves
 * the file to Finished, and setAttributes() must come before close(), since it needs the
 * descriptor. abandon() unlinks the file only if its name still refers to the same device and
 * inode. The first failure is kept in error_ and returned by later calls.
 */
#include "confined/ExtractionFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "confined/ExtractionSafety.h"
#include "platform/FileSystem.h"

// mode_ keeps only the permission bits (07777). The device and inode remember which file was
// created, for abandon().
ExtractionFile::ExtractionFile(Folder folder, int fd, const struct stat& made, std::string leafName,
                               std::string entryName)
    : state_(State::Open), folder_(std::move(folder)), fd_(fd), device_(made.st_dev), inode_(made.st_ino),
      mode_(made.st_mode & 07777), leafName_(std::move(leafName)), entryName_(std::move(entryName))
{
}

// An object that only holds an error: write and skip return it instead of touching any file.
ExtractionFile::ExtractionFile(platform::Error error) : error_(std::move(error)) {}

// A file still Open here was never finished, so its partial contents are removed.
ExtractionFile::~ExtractionFile()
{
    if (state_ == State::Open)
        abandon();
    release();
}

// The source is left Closed with no descriptor, so its destructor neither unlinks nor closes
// anything.
ExtractionFile::ExtractionFile(ExtractionFile&& other) noexcept
    : state_(std::exchange(other.state_, State::Closed)), folder_(std::move(other.folder_)),
      fd_(std::exchange(other.fd_, -1)), device_(other.device_), inode_(other.inode_), mode_(other.mode_),
      leafName_(std::move(other.leafName_)), entryName_(std::move(other.entryName_)), written_(other.written_),
      endsInHole_(other.endsInHole_), declaredSize_(other.declaredSize_), error_(std::move(other.error_))
{
}

ExtractionFile& ExtractionFile::operator=(ExtractionFile&& other) noexcept
{
    if (this != &other) {
        // This object's own file is dealt with first, as in the destructor.
        if (state_ == State::Open)
            abandon();
        release();
        state_ = std::exchange(other.state_, State::Closed);
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
        mode_ = other.mode_;
        leafName_ = std::move(other.leafName_);
        entryName_ = std::move(other.entryName_);
        written_ = other.written_;
        endsInHole_ = other.endsInHole_;
        declaredSize_ = other.declaredSize_;
        error_ = std::move(other.error_);
    }
    return *this;
}

platform::Error ExtractionFile::failure() const
{
    return ExtractionSafety::failedToCreateFile(entryName_);
}

void ExtractionFile::fail(std::string_view cause)
{
    // Keeps the first error, so later causes are dropped.
    if (!error_)
        error_ = ExtractionSafety::failedToCreateFile(entryName_, cause);
}

void ExtractionFile::failWithSystemError()
{
    if (error_)
        return;
    // errno is read before anything else can change it.
    systemError_ = errno;
    fail(ExtractionSafety::causeOfSystemError(systemError_));
}

namespace {

constexpr const char* kHoldsMore = "it holds more bytes than the archive declares";
constexpr const char* kHoldsFewer = "it holds fewer bytes than the archive declares";
constexpr const char* kNotOpen = "it is not open for writing";

} // namespace

std::optional<platform::Error> ExtractionFile::write(const void* data, size_t length)
{
    if (state_ != State::Open || error_) {
        fail(kNotOpen);
        return error_;
    }
    // An entry that holds more than it declares is lying about itself; what
    // it says is not to be trusted any further.
    if (declaredSize_ && (written_ > *declaredSize_ || length > *declaredSize_ - written_)) {
        // Comparing length with the room left cannot overflow, unlike written_ + length. Example:
        // with 100 declared and 90 written, a 20-byte write fails because 20 > 10.
        fail(kHoldsMore);
        return error_;
    }
    if (!platform::writeAll(fd_, data, length)) {
        failWithSystemError();
        return error_;
    }
    written_ += length;
    // A write after a skip means the file no longer ends in skipped space.
    endsInHole_ = false;
    return std::nullopt;
}

std::optional<platform::Error> ExtractionFile::skip(uint64_t length)
{
    if (state_ != State::Open || error_) {
        fail(kNotOpen);
        return error_;
    }
    // Besides the declared size, this keeps written_ + length within INT64_MAX.
    if ((declaredSize_ && (written_ > *declaredSize_ || length > *declaredSize_ - written_)) ||
        length > static_cast<uint64_t>(INT64_MAX) - written_) {
        fail(kHoldsMore);
        return error_;
    }
    // Seeking past the end writes nothing. The gap only becomes part of the file when later data
    // or ftruncate extends it.
    if (::lseek(fd_, static_cast<off_t>(length), SEEK_CUR) < 0) {
        failWithSystemError();
        return error_;
    }
    written_ += length;
    // A zero-length skip leaves the flag as it was.
    endsInHole_ = endsInHole_ || length > 0;
    return std::nullopt;
}

std::optional<platform::Error> ExtractionFile::finish(Flush flush)
{
    if (state_ != State::Open)
        return error_;
    // A shortfall is recorded, but finish carries on: the truncate and flush still run, and the
    // state still becomes Finished.
    if (declaredSize_ && written_ != *declaredSize_)
        fail(kHoldsFewer);
    // Extends the file to written_ when its last bytes were skipped. Example: 10 bytes written,
    // then 90 skipped, gives a 100-byte file.
    if (endsInHole_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0)
        failWithSystemError();
    // Closing a second descriptor of the file reports what a network file
    // system could not write, while ours stays open: it keeps the file (and
    // its inode number) ours until abandon() or the end of this object.
    if (flush == Flush::Now) {
        const int probe = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (probe < 0 || ::close(probe) != 0)
            failWithSystemError();
    }
    // Finished even after a failure, so abandon() can still remove the file.
    state_ = State::Finished;
    return error_;
}

std::optional<platform::Error> ExtractionFile::close()
{
    // Before finish, this returns the kept error, or a generic failure for the entry.
    if (state_ != State::Finished)
        return error_ ? error_ : failure();
    // Its own close reports what the file system could not write, dates and
    // modes given through it included. The identity kept tells the file
    // apart from another of its name for abandon().
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0)
        failWithSystemError();
    return error_;
}

std::optional<platform::Error> ExtractionFile::setAttributes(std::optional<DateTime> date,
                                                             std::optional<uint32_t> mode)
{
    if (state_ != State::Finished)
        return failure();
    // A given mode passes through safeMode. Without one the current mode is kept, and fchmod is
    // skipped when nothing changes.
    const mode_t wanted = mode ? ExtractionSafety::safeMode(*mode, false) : mode_;
    const bool modeApplied = wanted == mode_ || ::fchmod(fd_, wanted) == 0;
    if (modeApplied)
        mode_ = wanted;
    // The first time is access, left alone by UTIME_OMIT. The second is modification, set only
    // when a date is given.
    const struct timespec times[2] = {{0, UTIME_OMIT}, date ? date->toTimespec() : timespec{0, UTIME_OMIT}};
    const bool dateApplied = !date || ::futimens(fd_, times) == 0;
    if (!modeApplied || !dateApplied)
        return ExtractionSafety::failedToCreateFile(entryName_, ExtractionSafety::causeOfSystemError(errno));
    return std::nullopt;
}

void ExtractionFile::abandon()
{
    // Runs once: abandoned or moved-from objects do nothing.
    if (state_ != State::Open && state_ != State::Finished)
        return;
    struct stat st {};
    // -1 is not a valid descriptor, so without a folder a relative leaf name cannot be looked up
    // and nothing is unlinked.
    const int folder = folder_ ? folder_->get() : -1;
    // Not following links and matching device and inode mean that a file or link put under this
    // name since is left in place.
    if (::fstatat(folder, leafName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device_ &&
        st.st_ino == inode_)
        ::unlinkat(folder, leafName_.c_str(), 0);
    release();
    state_ = State::Abandoned;
}

void ExtractionFile::release()
{
    // The close result is ignored here, and calling release again does nothing.
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    folder_.reset();
}

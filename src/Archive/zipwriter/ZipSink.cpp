/*
 * Buffers appends in 256 KiB pieces, patches bytes already written either in the buffer or in the
 * file, and cuts the file back, with position_ as the logical end and the buffer always holding
 * the last buffer_.size() bytes before it. open makes the hidden file beside the target name,
 * write, patch and truncate keep position_ and the buffer in step, and close flushes, closes and
 * moves the file into place. Failures go through fail, so status_ keeps the first one and every
 * later call answers it.
 */
#include "Archive/zipwriter/ZipSink.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zipcontainer {

namespace {

// Appends smaller than this gather in the buffer; one this size or larger is written straight to
// the file once the buffer ahead of it is flushed.
constexpr std::size_t BufferSize = 256 * 1024;

} // namespace

ZipSink::~ZipSink()
{
    close();
}

ZipResult ZipSink::open(const std::string& path)
{
    // A file still open is ended first, which gives it its name when it had no failure.
    close();
    position_ = 0;
    buffer_.clear();
    openError_ = 0;
    // Set before any check, so each early return below answers OpenFailed.
    status_ = ZipResult::OpenFailed;
    // The folder is the user's choice, opened once; the name is looked at
    // and written beneath it only.
    auto parent = platform::HeldFolder::parentOf(path);
    if (!parent) {
        openError_ = errno;
        return status_;
    }
    folder_ = std::move(parent->first);
    name_ = std::move(parent->second);
    struct stat there {};
    const bool exists = platform::listedStatus(folder_->fd(), name_, there);
    if (exists && !platform::HeldFolder::mayReplace(there)) {
        openError_ = S_ISLNK(there.st_mode) ? ELOOP : EEXIST;
        folder_.reset();
        return status_;
    }
    // A file rewritten keeps its permission bits; a new one has the umask's.
    fd_ = folder_->createHidden(name_, 0666, made_);
    // The creation error and the fchmod error both reach openError_ through errno, and discard
    // then unlinks any hidden file already made, so a failed open leaves nothing behind.
    if (!fd_ || (exists && ::fchmod(fd_.get(), there.st_mode & 0777) != 0)) {
        openError_ = errno;
        discard();
        return status_;
    }
    status_ = ZipResult::Ok;
    buffer_.reserve(BufferSize);
    return status_;
}

void ZipSink::discard()
{
    fd_.reset();
    if (folder_ && !made_.empty())
        (void)::unlinkat(folder_->fd(), made_.c_str(), 0);
    made_.clear();
    folder_.reset();
}

ZipResult ZipSink::fail(ZipResult result)
{
    if (status_ == ZipResult::Ok)
        status_ = result;
    return status_;
}

ZipResult ZipSink::flush()
{
    if (status_ != ZipResult::Ok)
        return status_;
    if (!buffer_.empty() && !platform::writeAll(fd_.get(), buffer_.data(), buffer_.size()))
        return fail(ZipResult::WriteFailed);
    buffer_.clear();
    return ZipResult::Ok;
}

ZipResult ZipSink::write(const std::uint8_t* data, std::size_t length)
{
    if (!fd_)
        return fail(ZipResult::BadCall);
    if (status_ != ZipResult::Ok)
        return status_;
    // For example, 200 KiB buffered plus a 100 KiB write exceeds 256 KiB: the 200 KiB is flushed
    // and the 100 KiB is buffered; a 300 KiB write instead goes out directly after the flush.
    if (buffer_.size() + length > BufferSize && flush() != ZipResult::Ok)
        return status_;
    if (length >= BufferSize) {
        if (!platform::writeAll(fd_.get(), data, length))
            return fail(ZipResult::WriteFailed);
    } else {
        buffer_.insert(buffer_.end(), data, data + length);
    }
    position_ += length;
    return ZipResult::Ok;
}

ZipResult ZipSink::patch(std::uint64_t offset, const std::uint8_t* data, std::size_t length)
{
    if (!fd_)
        return fail(ZipResult::BadCall);
    if (offset > position_ || length > position_ - offset)
        return fail(ZipResult::BadCall);
    if (status_ != ZipResult::Ok)
        return status_;
    // A small entry's header is still in the buffer: no system call for it.
    const std::uint64_t buffered = position_ - buffer_.size();
    if (offset >= buffered) {
        std::copy(data, data + length, buffer_.begin() + static_cast<std::ptrdiff_t>(offset - buffered));
        return ZipResult::Ok;
    }
    // A patch that starts before the buffer: the buffer is written first, so the positioned write
    // lands on bytes already in the file.
    if (flush() != ZipResult::Ok)
        return status_;
    if (!platform::writeAllAt(fd_.get(), data, length, offset))
        return fail(ZipResult::WriteFailed);
    return ZipResult::Ok;
}

ZipResult ZipSink::truncate(std::uint64_t offset)
{
    if (!fd_ || offset > position_)
        return fail(ZipResult::BadCall);
    if (status_ != ZipResult::Ok)
        return status_;
    const std::uint64_t buffered = position_ - buffer_.size();
    if (offset >= buffered) {
        buffer_.resize(static_cast<std::size_t>(offset - buffered));
    } else {
        buffer_.clear();
        // The seek moves the descriptor's offset back too; without it the next flush would write
        // at the old end and leave a hole.
        if (::ftruncate(fd_.get(), static_cast<off_t>(offset)) != 0 ||
            ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
            return fail(ZipResult::WriteFailed);
    }
    position_ = offset;
    return ZipResult::Ok;
}

ZipResult ZipSink::close()
{
    if (!fd_)
        return status_;
    // Its result is not needed here: a failure is kept in status_ and answered below.
    flush();
    // A failed close can be the first word of a full disk, so it is heard.
    if (::close(fd_.release()) != 0)
        fail(ZipResult::WriteFailed);
    buffer_.clear();
    buffer_.shrink_to_fit();
    if (status_ == ZipResult::Ok) {
        if (const int err = folder_->putInPlace(made_, name_); err != 0) {
            openError_ = err;
            fail(ZipResult::OpenFailed);
        } else {
            // Cleared so discard does not unlink the file that now carries the name.
            made_.clear();
        }
    }
    discard();
    return status_;
}

} // namespace zipcontainer

#include "base/find/FileTextWriter.h"

#include "platform/ExactAttributes.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr size_t BufferBytes = size_t{1} << 20;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The same file with the same contents, as far as its status tells. A
// write that puts the modification time back still moves the change time,
// which no one can set.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

// ".coffer-replace-" and six letters or digits, new each call.
std::string temporaryName()
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(ticks);
            ticks >>= 8;
        }
    }
    std::string name = ".coffer-replace-";
    for (const unsigned char byte : random)
        name.push_back(Letters[byte % (sizeof Letters - 1)]);
    return name;
}

} // namespace

FileTextWriter::FileTextWriter(FileInFolder target, const struct stat& read, WriteFunction write)
    : target_(std::move(target)), read_(read), write_(std::move(write))
{
    if (!write_)
        write_ = [](int fd, const char* data, size_t length) { return platform::writeAll(fd, data, length); };
    buffer_.reserve(BufferBytes + 2 * U8_MAX_LENGTH);
}

FileTextWriter::~FileTextWriter()
{
    if (!committed_)
        discard();
}

void FileTextWriter::discard()
{
    fd_.reset();
    if (!temporary_.empty()) {
        ::unlinkat(folder_->get(), temporary_.c_str(), 0);
        temporary_.clear();
    }
}

bool FileTextWriter::fail(FindTextError::Code code, const std::string& what, const std::string& reason)
{
    if (!error_)
        error_ = FindTextError::make(code, what + " " + target_.path.string() + ": " + reason);
    discard();
    return false;
}

bool FileTextWriter::failErrno(const std::string& what, int number)
{
    return fail(FindTextError::FileUnwritable, what, std::strerror(number));
}

bool FileTextWriter::open()
{
    if (error_)
        return false;
    if (fd_)
        return true;
    // Held from here to the end: the temporary file, the checks and the
    // rename all happen in this one folder.
    folder_ = target_.openFolder("rewrite", error_);
    if (!folder_)
        return false;
    // Made in the folder the walk listed, under a name no one else took.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName();
        fd_.reset(::openat(folder_->get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600));
        if (fd_) {
            temporary_ = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    return failErrno("cannot write the new text of", errno);
}

bool FileTextWriter::flush()
{
    if (!open())
        return false;
    errno = 0;
    if (!write_(fd_.get(), buffer_.data(), buffer_.size()))
        return failErrno("cannot write the new text of", errno ? errno : EIO);
    buffer_.clear();
    return true;
}

bool FileTextWriter::append(std::string_view bytes)
{
    if (error_)
        return false;
    if (buffer_.size() + bytes.size() <= BufferBytes) {
        buffer_.append(bytes);
        return true;
    }
    if (!flush())
        return false;
    if (bytes.size() <= BufferBytes) {
        buffer_.append(bytes);
        return true;
    }
    errno = 0;
    if (!write_(fd_.get(), bytes.data(), bytes.size()))
        return failErrno("cannot write the new text of", errno ? errno : EIO);
    return true;
}

bool FileTextWriter::append(std::u16string_view text)
{
    if (error_)
        return false;
    for (size_t i = 0; i < text.size();) {
        if (buffer_.size() >= BufferBytes && !flush())
            return false;
        // The buffer is reserved for one code point past its size.
        while (i < text.size() && buffer_.size() < BufferBytes) {
            const char16_t unit = text[i];
            if (unit < 0x80) {
                buffer_.push_back(static_cast<char>(unit));
                ++i;
                continue;
            }
            UChar32 c;
            U16_NEXT(text.data(), i, text.size(), c);
            if (U_IS_SURROGATE(c))
                c = 0xFFFD;
            char bytes[U8_MAX_LENGTH];
            int32_t length = 0;
            U8_APPEND_UNSAFE(bytes, length, c);
            buffer_.append(bytes, static_cast<size_t>(length));
        }
    }
    return true;
}

bool FileTextWriter::isStillAsRead()
{
    struct stat now {};
    if (::fstatat(folder_->get(), target_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return failErrno("cannot replace", errno);
    if (!sameFile(now, read_))
        return fail(FindTextError::FileChanged, "did not rewrite",
                    "it changed while its new text was written, and is left as it is now");
    if (now.st_nlink > 1)
        return fail(FindTextError::FileChanged, "did not rewrite",
                    "it has " + std::to_string(now.st_nlink) + " names, which would no longer share its text");
    return true;
}

bool FileTextWriter::takeOverAttributes()
{
    // The file itself, never a link put in its place.
    const platform::UniqueFd old(
        ::openat(folder_->get(), target_.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!old) {
        if (errno == ELOOP)
            return fail(FindTextError::FileChanged, "did not rewrite",
                        "it was replaced by a link, which is left as it is");
        return failErrno("cannot replace", errno);
    }
    if (::fstat(old.get(), &info) != 0)
        return failErrno("cannot replace", errno);
    if (!sameFile(info, read_))
        return fail(FindTextError::FileChanged, "did not rewrite",
                    "it changed while its new text was written, and is left as it is now");
    mode_t mode = info.st_mode & 07777;
    // A set-id program must not become one of whoever rewrote it.
    if (::fchown(fd_.get(), info.st_uid, info.st_gid) != 0)
        mode &= ~mode_t{S_ISUID | S_ISGID};
    // Exactly the old file's: the temporary file took its folder's default
    // ACL, which would open the file to whoever it names.
    if (!platform::matchExtendedAttributes(old.get(), fd_.get()))
        return failErrno("cannot keep the extended attributes of", errno);
    if (::fchmod(fd_.get(), mode) != 0)
        return failErrno("cannot replace", errno);
    return true;
}

bool FileTextWriter::commit()
{
    if (!flush() || !isStillAsRead() || !takeOverAttributes())
        return false;
    if (::close(fd_.release()) != 0)
        return failErrno("cannot write the new text of", errno);
    // Looked at once more as late as can be: what was written to the file
    // meanwhile would otherwise be lost without a word.
    if (!isStillAsRead())
        return false;
    if (::renameat(folder_->get(), temporary_.c_str(), folder_->get(), target_.name.c_str()) != 0)
        return failErrno("cannot replace", errno);
    temporary_.clear();
    committed_ = true;
    return true;
}
